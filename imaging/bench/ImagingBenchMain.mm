// Benchmark main of imaging_bench: the main thread is made known to the
// GNUstep runtime, and display-image pixmaps are made inside a pool.
#import <Foundation/Foundation.h>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    [NSThread currentThread];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        [pool release];
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    [pool release];
    return 0;
}
