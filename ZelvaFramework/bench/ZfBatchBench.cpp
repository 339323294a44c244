// A batch run of 12 model-0 sensor files (3296 x 2472) into JPEG at the
// "high" quality step, timed from ValidateAndPrepare to the batch's end
// (20034) with a progress view model in batch mode, beside the same 12 files
// opened and exported one by one directly through the document controller
// in the same process:
// - BM_Batch12: the batch run; counters "rss_file2_mb" and "rss_file12_mb"
//   (resident memory when the 2nd and the 12th document were closed) and
//   "quality" (the JPEG quality the step gave, for the peer in
//   bench/batch.sh), "cpu_ms" (CPU time of all threads of the process: a
//   figure a loaded machine disturbs less than the wall-clock time);
// - BM_Direct12: open, export, wait for the writer, close, per file; also
//   "cpu_ms";
// - BM_DirectSplit: the direct path in its parts, per file in ms: "read_ms"
//   (open), "develop_ms" (the full-size 8-bit output conversion),
//   "encode_ms" (the export once the output exists, flushes excluded) and
//   "replace_ms" (the flushes of the durable replacement).
// $ZF_BENCH_BATCH_TIFF_DIR: when set, the 12 files are first converted
// there into 8-bit TIFF by a batch run (the peer's input, same pixels).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PlatformReplaceFile.h"
#include "WjxBuilder.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentWriter.h"
#include "ZfNotificationManager.h"
#include "ZfTestPaths.h"
#include "ZfViewBatch.h"
#include "ZfViewProgress.h"
#include "ZfTimedFsync.h"

namespace {

constexpr int kFiles = 12;
constexpr int kHighStep = 2;

int TakeEverything(XpSharedPtr<ZfNotification>*, void*) { return 1; }

long ResidentMegabytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

// Answers what nobody else answered (the oldest observer but the
// application), counts the batch's ends and samples the resident memory at
// each close of a batch document.
class Watch : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        if (notification->IsWaitable() && !notification->IsAnswered()) (void)notification->SetAnswer(zfPromptYes);
        const int code = notification->GetCode();
        XpSharedPtr<ZfDocument> document = notification->GetDocument();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (code == zfNotifyBatchComplete) {
            ++m_ends;
            m_changed.notify_all();
        } else if (code == zfNotifyBatchItemFailed) {
            ++m_failed;
        } else if (code == zfNotifyDocumentClosed && document.get() != nullptr && document->IsBatchOwned()) {
            m_rss.push_back(ResidentMegabytes());
        }
        return 0;
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rss.clear();
        m_failed = 0;
    }
    // Waits for the batch end after `ends` earlier ones; true when no file failed.
    bool WaitForEnd(int ends) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ends > ends; });
        return m_failed == 0;
    }
    int Ends() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ends;
    }
    std::vector<long> Rss() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rss;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_ends = 0, m_failed = 0;
    std::vector<long> m_rss;
};

using zfbench::g_fsyncNanoseconds;
using zfbench::TimedFsync;

// CPU time of the whole process (every thread), in ms.
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Setup {
    xptest::TempDir dir;
    Watch watch;
    std::string sources;
    std::vector<std::string> names;
    int runs = 0;

    Setup() {
        ZfGetNotificationManager()->AddObserver(&watch);
        static const platform_layer::ReplaceSystemCalls timed = {TimedFsync, ::rename};
        platform_layer::SetReplaceSystemCalls(&timed);
        sources = dir.file("sources");
        ::mkdir(sources.c_str(), 0755);
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.width = 3296;
        plan.height = 2472;
        plan.modelIndex = 0;
        const std::vector<uint8_t> bytes = rawtest::BuildWjx(plan).bytes;
        for (int i = 1; i <= kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.WJX", i);
            names.push_back(name);
            rawtest::WriteBytes(sources + "/" + name, bytes);
        }
    }

    // A new, existing target folder for each run (so nothing is asked).
    std::string NextTarget() {
        const std::string target = dir.file("out" + std::to_string(++runs));
        ::mkdir(target.c_str(), 0755);
        return target;
    }

    zfBatchParameters Record(const std::string& target, int type) {
        zfBatchParameters record;
        record.sourceFolder = sources.c_str();
        record.targetFolder = target.c_str();
        record.exportParams.SetType(type);
        record.exportParams.SetQuality(kHighStep);
        record.exportParams.SetBitCount(8);
        record.exportParams.SetColorSpace(ZfExportParameters::kColorSpaceSRGB);
        return record;
    }

    // One batch run with a progress view model in batch mode; true when
    // every file was converted.
    bool RunBatch(const std::string& target, int type) {
        ZfViewProgress progress;
        const ZfViewProgress::ProgressPattern steps[] = {{zfCommandKindOpen, zfNotifyDocumentOpened, 1.0},
                                                         {zfCommandKindSave, zfNotifyDocumentSaved, 3.0}};
        progress.SetProgressPattern(steps, 2);
        progress.SetLoopCount(kFiles);
        progress.SetCommandType(zfCommandKindBatch);
        ZfViewBatch batch;
        progress.StartObserving();
        batch.StartObserving();
        zfBatchParameters record = Record(target, type);
        const int ends = watch.Ends();
        if (batch.ValidateAndPrepare(record) != 0 || record.sourcePathList.size() != size_t(kFiles)) return false;
        if (batch.Start(record) != 0) return false;
        progress.Start(true);
        return watch.WaitForEnd(ends);
    }
};

Setup& TheSetup() {
    static Setup* setup = [] {
        ZfCreateApplication();
        ZfGetApplication()->Connect(TakeEverything, nullptr, nullptr);
        // The writers need the software name and the quality steps.
        (void)ZfGetApplication()->GetStringsManager()->Load(ZF_APP_STRINGS_FILE);
        auto* made = new Setup;
        if (const char* tiffs = std::getenv("ZF_BENCH_BATCH_TIFF_DIR")) {
            ::mkdir(tiffs, 0755);
            if (!made->RunBatch(tiffs, ZfExportParameters::kTypeTiff)) std::fprintf(stderr, "batch: TIFF run failed\n");
        }
        return made;
    }();
    return *setup;
}

void BM_Batch12(benchmark::State& state) {
    Setup& setup = TheSetup();
    std::vector<long> rss;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = setup.NextTarget();
        setup.watch.Reset();
        const double cpuStart = ProcessCpuMs();
        state.ResumeTiming();
        if (!setup.RunBatch(target, ZfExportParameters::kTypeJpeg)) {
            state.SkipWithError("batch run failed");
            break;
        }
        cpu += ProcessCpuMs() - cpuStart;
        rss = setup.watch.Rss();
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["quality"] = ZfDocumentController::JpegQualityOfStep(kHighStep);
    if (rss.size() == size_t(kFiles)) {
        state.counters["rss_file2_mb"] = double(rss[1]);
        state.counters["rss_file12_mb"] = double(rss[kFiles - 1]);
    }
}

// Opens the file and waits for nothing else; empty on failure.
XpSharedPtr<ZfDocument> Open(const std::string& path) {
    int error = -1;
    XpSharedPtr<ZfDocument> document = ZfGetDocumentController()->OpenDocument(path.c_str(), &error);
    return error == 0 ? document : XpSharedPtr<ZfDocument>();
}

// Exports and waits for the writer: its result, or the export's code.
int ExportAndWait(const XpSharedPtr<ZfDocument>& document, const std::string& target,
                  const ZfExportParameters& parameters) {
    ZfTransactionManager* transactions = ZfGetApplication()->GetTransactionManager();
    XpSharedPtr<ZfTransaction> writing = transactions->CreateTransaction(document);
    int result = ZfGetDocumentController()->Export(document, target.c_str(), parameters);
    XpSharedPtr<ZfDocumentWriter> writer = document->GetWriter();
    if (result == 0 && writer.get() != nullptr) {
        (void)writing->AddObject(XpStaticPtrCast<ZfTransactionObject>(writer));
        (void)writing->Wait(ZfTransaction::kWaitForever);
        result = writer->GetResult();
    }
    (void)transactions->RemoveTransaction(writing);
    return result;
}

void BM_Direct12(benchmark::State& state) {
    Setup& setup = TheSetup();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = setup.NextTarget();
        const zfBatchParameters record = setup.Record(target, ZfExportParameters::kTypeJpeg);
        const double cpuStart = ProcessCpuMs();
        state.ResumeTiming();
        for (const std::string& name : setup.names) {
            XpSharedPtr<ZfDocument> document = Open(setup.sources + "/" + name);
            const int result = document.get() != nullptr
                                   ? ExportAndWait(document, target + "/" + name.substr(0, 8) + ".JPG", record.exportParams)
                                   : -1;
            if (document.get() != nullptr) (void)ZfGetDocumentController()->CloseDocument(document);
            if (result != 0) {
                state.SkipWithError(("direct export failed: " + std::to_string(result)).c_str());
                return;
            }
        }
        cpu += ProcessCpuMs() - cpuStart;
    }
    state.counters["cpu_ms"] = cpu / double(state.iterations());
}

void BM_DirectSplit(benchmark::State& state) {
    Setup& setup = TheSetup();
    double read = 0, develop = 0, encode = 0, replace = 0;
    long files = 0;
    for (auto _ : state) {
        const std::string target = setup.NextTarget();
        const zfBatchParameters record = setup.Record(target, ZfExportParameters::kTypeJpeg);
        for (const std::string& name : setup.names) {
            auto start = std::chrono::steady_clock::now();
            XpSharedPtr<ZfDocument> document = Open(setup.sources + "/" + name);
            if (document.get() == nullptr) {
                state.SkipWithError("open failed");
                return;
            }
            read += MsSince(start);

            // The conversion the JPEG writer asks for, made beforehand.
            start = std::chrono::steady_clock::now();
            zfImageRequest request;
            request.m_pixmapType = ZF_PIXMAP_YCBCR444_8;
            request.m_colorSpace = ZfExportParameters::kColorSpaceSRGB;
            request.m_level = 3;
            request.m_singleLevel = 1;
            XpSharedPtr<ZfTransaction> conversion = ZfGetDocumentController()->RequestImage(document, request);
            if (conversion.get() != nullptr) (void)conversion->Wait(ZfTransaction::kWaitForever);
            develop += MsSince(start);

            g_fsyncNanoseconds = 0;
            start = std::chrono::steady_clock::now();
            const int result = ExportAndWait(document, target + "/" + name.substr(0, 8) + ".JPG", record.exportParams);
            const double flushes = double(g_fsyncNanoseconds.load()) / 1e6;
            encode += MsSince(start) - flushes;
            replace += flushes;
            (void)ZfGetDocumentController()->CloseDocument(document);
            if (result != 0) {
                state.SkipWithError("export failed");
                return;
            }
            ++files;
        }
    }
    if (files > 0) {
        state.counters["read_ms"] = read / double(files);
        state.counters["develop_ms"] = develop / double(files);
        state.counters["encode_ms"] = encode / double(files);
        state.counters["replace_ms"] = replace / double(files);
    }
}

BENCHMARK(BM_Batch12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Direct12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_DirectSplit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
