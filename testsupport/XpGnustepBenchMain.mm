// Benchmark main for programs that touch GNUstep: the main thread is made
// known to the runtime before any benchmark starts threads that register with
// it, and everything runs inside one autorelease pool.
#import <Foundation/Foundation.h>
#include <benchmark/benchmark.h>

#include "XpAutoreleasePool.h"

int main(int argc, char** argv) {
    XpAutoreleasePool pool;
    [NSThread currentThread];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
