// Saving documents: what a failed or cancelled save leaves (the original
// byte for byte, no temporary file), what a good one writes (the document's
// pixels, Exif, the tags read back on request, the permission bits), the
// temporary names, concurrent saves, one save per document, raw saves,
// Abort, and the controller's close, save and export operations.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ImageFileFixtures.h"
#include "PlatformReplaceFile.h"
#include "WjxBuilder.h"
#include "XpFile.h"
#include "XpImageIoJpeg.h"
#include "XpImageIoTiff.h"
#include "XpImageIoWJX.h"
#include "XpPathUtil.h"
#include "XpPixmap.h"
#include "XpSyncObject.h"
#include "XpTestSupport.h"
#include "XpTiffTagIFD.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfConvertTestKit.h"
#include "ZfData.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfDocumentWriter.h"
#include "ZfExportParameters.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"
#include "ZfImageRequest.h"
#include "ZfNotificationManager.h"
#include "ZfTestPaths.h"

namespace {

constexpr int kSaved = 20006;
constexpr int kCancelled = 20029;
constexpr int kChanged = 20003;
constexpr int kClosed = 20004;
constexpr int kActivated = 20005;
constexpr int kSave = 10003;

// A writer that runs `hook` on its own thread at the first progress report
// of the encoder, and opens `cancelled` once an Abort reached it.
template <class Writer>
class HookedWriter : public Writer {
public:
    template <class... Args>
    explicit HookedWriter(std::function<void(HookedWriter*)> hook, Args... args)
        : Writer(args...), m_hook(std::move(hook)) {}
    ~HookedWriter() override { this->Stop(); }
    int OnProgress(int percent, int flag) override {
        if (!m_fired.exchange(true)) m_hook(this);
        return Writer::OnProgress(percent, flag);
    }
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        const int result = Writer::OnNotification(notification);
        if (this->IsCancelled()) cancelled.Open();
        return result;
    }
    zftest::Latch cancelled;

private:
    std::function<void(HookedWriter*)> m_hook;
    std::atomic<bool> m_fired{false};
};

XpSharedPtr<ZfNotification> Abort(const XpSharedPtr<ZfDocument>& document, int operation) {
    return XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
        document, zfNotifyAbortRequested,
        XpSharedPtr<ZfObject>(new ZfData<zfNotificationCode>(static_cast<zfNotificationCode>(operation))), false,
        true));
}

// Saves its document again from inside the delivery of each outcome (kind
// and code) of a save of it, as a user may once the progress dialog closed
// on that outcome, until a save is refused or `rounds` saves were asked
// for; keeps each Save's result.
class SaveAgainOnOutcome : public IZfNotificationObserver {
public:
    SaveAgainOnOutcome(const XpSharedPtr<ZfDocument>& document, int kind, int code, std::string target, size_t rounds)
        : m_document(document), m_kind(kind), m_code(code), m_target(std::move(target)), m_rounds(rounds) {}
    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        if (n->GetType() != m_kind || n->GetCode() != m_code || n->GetDocument().get() != m_document.get()) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_results.size() >= m_rounds || (!m_results.empty() && m_results.back() != 0)) return 0;
        m_results.push_back(
            ZfGetDocumentController()->SaveJPEG(0, m_document, m_target.c_str(), ZF_COLORSPACE_SRGB, 2));
        if (m_results.size() == m_rounds || m_results.back() != 0) done.Open();
        return 0;
    }
    std::vector<int> Results() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }
    zftest::Latch done;

private:
    const XpSharedPtr<ZfDocument> m_document;
    const int m_kind, m_code;
    const std::string m_target;
    const size_t m_rounds;
    std::mutex m_mutex;
    std::vector<int> m_results;
};

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// Mean absolute difference per sample, in 8-bit steps, between two 16-bit
// CrCbY stores of one size; -1 when the sizes differ.
double MeanDifference(const XpPixmapBase& a, const XpPixmapBase& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return -1;
    const auto* pa = reinterpret_cast<const uint16_t*>(a.GetBuffer());
    const auto* pb = reinterpret_cast<const uint16_t*>(b.GetBuffer());
    const size_t n = size_t(a.GetWidth()) * a.GetHeight() * 3;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += std::fabs(double(pa[i]) - double(pb[i])) / 257.0;
    return sum / double(n);
}

std::unique_ptr<XpPixmapBase> Decode(const std::string& path, bool tiff) {
    XpFile file(path.c_str());
    if (file.Open(XP_FILE_READ) != 0) return nullptr;
    if (tiff) {
        XpImageIoTiff io;
        return std::unique_ptr<XpPixmapBase>(io.ReadImage16(&file, 0, nullptr));
    }
    XpImageIoJpeg io;
    return std::unique_ptr<XpPixmapBase>(io.ReadImage16(&file, 0, nullptr));
}

class ZfDocumentWriterTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        ZfDocumentWriter::SetEncodeLimitForTests(-1);
        platform_layer::SetReplaceSystemCalls(nullptr);
        for (XpSharedPtr<ZfDocument>& d : m_documents) (void)Controller()->CloseDocument(d);
        m_documents.clear();
        zftest::FrameworkTest::TearDown();
    }

    static ZfDocumentController* Controller() { return ZfGetDocumentController(); }
    static ZfDocumentManager* Manager() { return ZfGetDocumentManager(); }

    // A document read through the manager (the open limit of five does not
    // apply), waited for by its 20001.
    XpSharedPtr<ZfDocument> Load(const std::string& path) {
        XpSharedPtr<ZfDocument> d = Manager()->CreateDocument(path.c_str(), true);
        EXPECT_NE(nullptr, d.get());
        if (d.get() == nullptr) return d;
        m_documents.push_back(d);
        EXPECT_EQ(0, Controller()->StartReading(d));
        EXPECT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyDocumentOpened, d.get()));
        EXPECT_TRUE(ZfDocumentController::IsValidDocument(d));
        return d;
    }
    XpSharedPtr<ZfDocument> LoadJpeg(const std::string& name, int width = 96, int height = 64) {
        zftest::JpegFixture jpeg;
        jpeg.width = width;
        jpeg.height = height;
        EXPECT_TRUE(zftest::WriteJpeg(m_dir.file(name), jpeg));
        return Load(m_dir.file(name));
    }
    XpSharedPtr<ZfDocument> LoadRaw() {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.modelIndex = 7;
        plan.width = 120;
        plan.height = 80;
        for (const auto& [tag, text] : {std::pair<uint16_t, std::string>{36867, "2026:12:01 08:09:10"},
                                        std::pair<uint16_t, std::string>{36868, "2026:12:01 08:09:11"}}) {
            rawtest::TiffEntry entry;
            entry.tag = tag;
            entry.type = 2;  // ASCII
            entry.count = static_cast<uint32_t>(text.size() + 1);
            entry.data.assign(text.begin(), text.end());
            entry.data.push_back(0);
            plan.exifEntries.push_back(entry);
        }
        EXPECT_TRUE(rawtest::WriteBytes(m_dir.file("r.wjx"), rawtest::BuildWjx(plan).bytes));
        return Load(m_dir.file("r.wjx"));
    }

    // Waits for the save's last notification (20003) and the writer's
    // result.
    int Finish(const XpSharedPtr<ZfDocument>& d) {
        EXPECT_TRUE(m_recorder.WaitFor(zfKindInternal, kChanged, d.get()));
        XpSharedPtr<ZfDocumentWriter> writer = d->GetWriter();
        EXPECT_NE(nullptr, writer.get());
        // Error prompts travel on the waiting queue.
        EXPECT_TRUE(zftest::Drain(m_recorder, true));
        EXPECT_TRUE(zftest::Drain(m_recorder));
        // The writer posts 20003 just before it marks itself finished: the
        // result, not the notification, says that it no longer runs.
        if (writer.get() == nullptr) return -1;
        writer->WaitForResult();
        return writer->GetResult();
    }
    int CountFor(const XpSharedPtr<ZfDocument>& d, int kind, int code) {
        int n = 0;
        for (const zftest::Record& r : m_recorder.Of(kind, code)) n += r.document == d.get();
        return n;
    }

    xptest::TempDir m_dir;
    std::vector<XpSharedPtr<ZfDocument>> m_documents;
};

// ---- a failed save never harms the original ----

int FailingRename(const char*, const char*) {
    errno = EIO;
    return -1;
}

TEST_F(ZfDocumentWriterTest, AFailedOrCancelledSaveLeavesTheOriginalAndNoTemporaryFile) {
    enum Fault { kNoPixmap, kNoTemporaryFile, kNameTooLong, kEncodeFails, kAbortDuringEncode, kRenameFails };
    struct Case {
        Fault fault;
        const char* name;
        int result;
    } const cases[] = {
        {kNoPixmap, "no output pixmap", 0x8401},
        {kNoTemporaryFile, "temporary file cannot be made", 0x8105},
        {kNameTooLong, "target name too long", 0x8101},
        {kEncodeFails, "encode fails halfway", 0x8109},
        {kAbortDuringEncode, "abort during encode", 0xC200},
        {kRenameFails, "rename fails", 0x8113},
    };
    const std::vector<unsigned char> original = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};
    int round = 0;
    for (const bool tiff : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tiff ? " (TIFF)" : " (JPEG)"));
            XpSharedPtr<ZfDocument> d = LoadJpeg("src" + std::to_string(round) + ".jpg");
            ASSERT_NE(nullptr, d.get());
            const std::string folder = m_dir.file("out" + std::to_string(round++));
            ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
            std::string target = folder + (tiff ? "/old.tif" : "/old.jpg");
            ASSERT_TRUE(xptest::WriteFile(target, original));
            std::string checked = target;  // the file that must stay as it was

            ZfDocumentWriter::SetEncodeLimitForTests(c.fault == kEncodeFails ? 1000 : -1);
            const platform_layer::ReplaceSystemCalls failingRename = {::fsync, FailingRename};
            platform_layer::SetReplaceSystemCalls(c.fault == kRenameFails ? &failingRename : nullptr);
            if (c.fault == kNoPixmap) {
                // Without the working pixmap nothing can be converted.
                ASSERT_EQ(0, d->LockWrite());
                d->GetImage(0)->RemoveLevel(3);
                d->UnlockWrite();
            }
            if (c.fault == kNoTemporaryFile) {
                // The target is a link into a folder that is gone: no
                // temporary file can be made beside the file it names.
                ASSERT_EQ(0, symlink((folder + "/gone/old").c_str(), (folder + "/link").c_str()));
                target = folder + "/link";
            }
            if (c.fault == kNameTooLong) target = folder + "/" + std::string(300, 'n') + (tiff ? ".tif" : ".jpg");
            XpSharedPtr<ZfDocumentWriter> writer;
            if (c.fault == kAbortDuringEncode) {
                auto hook = [d](auto* w) {
                    ZfPostNotification(Abort(d, kSave));
                    EXPECT_TRUE(w->cancelled.WaitFor(zftest::kWaitGuardSeconds));
                };
                if (tiff)
                    writer = XpSharedPtr<ZfDocumentWriter>(
                        new HookedWriter<ZfDocumentWriterTIFF>(hook, 1, ZF_COLORSPACE_SRGB, 8));
                else
                    writer = XpSharedPtr<ZfDocumentWriter>(
                        new HookedWriter<ZfDocumentWriterJPEG>(hook, 1, ZF_COLORSPACE_SRGB, 85));
            } else if (tiff) {
                writer = XpSharedPtr<ZfDocumentWriter>(new ZfDocumentWriterTIFF(1, ZF_COLORSPACE_SRGB, 8));
            } else {
                writer = XpSharedPtr<ZfDocumentWriter>(new ZfDocumentWriterJPEG(1, ZF_COLORSPACE_SRGB, 85));
            }
            const XpSharedPtr<XpTiffTagManager> tagsBefore = d->GetImageInformation()->GetTagData();
            m_recorder.Clear();
            ASSERT_EQ(0, Controller()->Save(d, writer, target.c_str()));
            EXPECT_EQ(c.result, Finish(d));
            platform_layer::SetReplaceSystemCalls(nullptr);

            EXPECT_EQ(original, xptest::ReadFile(checked));
            std::set<std::string> expected = {"old.jpg"};
            if (tiff) expected = {"old.tif"};
            if (c.fault == kNoTemporaryFile) expected.insert("link");
            EXPECT_EQ(expected, Entries(folder));
            EXPECT_EQ(1, CountFor(d, zfKindInternal, kChanged));
            EXPECT_EQ(0, CountFor(d, zfKindInternal, kSaved));
            const bool cancelled = c.fault == kAbortDuringEncode;
            EXPECT_EQ(cancelled ? 1 : 0, CountFor(d, zfKindInternal, kCancelled));
            EXPECT_EQ(cancelled ? 0 : 1, CountFor(d, zfKindError, kSave));
            // The tags of a save that did not complete are not read back.
            EXPECT_EQ(tagsBefore.get(), d->GetImageInformation()->GetTagData().get());
            // The output pixmap is gone after every attempt.
            EXPECT_FALSE(d->GetImage(0)->HasPixmap(writer->GetPixmapType(), 3));
            (void)Controller()->CloseDocument(d);
        }
    }
}

int NoUnnamedFiles(const char*, int, unsigned) {
    errno = EOPNOTSUPP;
    return -1;
}

TEST_F(ZfDocumentWriterTest, NothingAppearsBesideTheTargetUntilTheBytesAreReady) {
    // What the folder holds while the encoder runs (its first progress
    // report): the old target alone, on a file system with unnamed files and
    // on one without.
    int round = 0;
    for (const bool unnamed : {true, false}) {
        for (const bool tiff : {false, true}) {
            SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") + (tiff ? " TIFF" : " JPEG"));
            XpSharedPtr<ZfDocument> d = LoadJpeg("src" + std::to_string(round) + ".jpg");
            ASSERT_NE(nullptr, d.get());
            const std::string folder = m_dir.file("out" + std::to_string(round++));
            ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
            const std::string name = tiff ? "old.tif" : "old.jpg";
            ASSERT_TRUE(xptest::WriteFile(folder + "/" + name, {'o', 'l', 'd'}));
            const platform_layer::ReplaceSystemCalls named = {::fsync, ::rename, NoUnnamedFiles};
            platform_layer::SetReplaceSystemCalls(unnamed ? nullptr : &named);

            std::set<std::string> whileEncoding;
            auto hook = [&](auto*) { whileEncoding = Entries(folder); };
            XpSharedPtr<ZfDocumentWriter> writer;
            if (tiff)
                writer = XpSharedPtr<ZfDocumentWriter>(new HookedWriter<ZfDocumentWriterTIFF>(hook, 1, ZF_COLORSPACE_SRGB, 16));
            else
                writer = XpSharedPtr<ZfDocumentWriter>(new HookedWriter<ZfDocumentWriterJPEG>(hook, 1, ZF_COLORSPACE_SRGB, 85));
            ASSERT_EQ(0, Controller()->Save(d, writer, (folder + "/" + name).c_str()));
            EXPECT_EQ(0, Finish(d));
            platform_layer::SetReplaceSystemCalls(nullptr);
            EXPECT_EQ(std::set<std::string>{name}, whileEncoding);
            EXPECT_EQ(std::set<std::string>{name}, Entries(folder));
            EXPECT_NE(nullptr, Decode(folder + "/" + name, tiff).get());
            (void)Controller()->CloseDocument(d);
        }
    }
}

TEST_F(ZfDocumentWriterTest, ANotWritableTargetIsRefusedByItsName) {
    XpSharedPtr<ZfDocument> d = LoadJpeg("src.jpg");
    ASSERT_NE(nullptr, d.get());
    // A folder stands where the file would go: not writable as a file, even
    // for root.
    const std::string target = m_dir.file("taken.jpg");
    ASSERT_EQ(0, mkdir(target.c_str(), 0755));
    ASSERT_TRUE(xptest::WriteFile(target + "/inside", {'x'}));
    m_recorder.Clear();
    ASSERT_EQ(0, Controller()->SaveJPEG(1, d, target.c_str(), ZF_COLORSPACE_SRGB, 2));
    EXPECT_EQ(0x8108, Finish(d));
    const std::vector<zftest::Record> errors = m_recorder.Of(zfKindError, kSave);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("Errors/File/8", errors[0].message.substr(0, 13)) << errors[0].message;
    EXPECT_EQ(std::vector<unsigned char>({'x'}), xptest::ReadFile(target + "/inside"));
}

// ---- what a good save writes ----

TEST_F(ZfDocumentWriterTest, ASaveReplacesTheTargetWithTheDocumentsPixels) {
    struct Case {
        const char* name;
        bool tiff;
        int bits;  // TIFF: the bit count asked for
        int writtenBits;
        int update;
        double tolerance;  // mean difference in 8-bit steps
    } const cases[] = {
        {"jpeg.jpg", false, 0, 8, 1, 4.0},
        {"jpeg-no-update.jpg", false, 0, 8, 0, 4.0},
        {"eight.tif", true, 8, 8, 1, 1.0},
        {"sixteen.tif", true, 16, 16, 0, 1.0},
        {"twelve.tif", true, 12, 16, 1, 1.0},  // any other count writes 16
    };
    XpSharedPtr<ZfDocument> d = LoadJpeg("src.jpg", 700, 500);
    ASSERT_NE(nullptr, d.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = m_dir.file(c.name);
        ASSERT_TRUE(xptest::WriteFile(target, {'o', 'l', 'd'}));
        ASSERT_EQ(0, chmod(target.c_str(), 0640));
        const XpSharedPtr<XpTiffTagManager> tagsBefore = d->GetImageInformation()->GetTagData();
        const std::string pathBefore = d->GetPath().c_str(), nameBefore = d->GetName().c_str();
        m_recorder.Clear();
        const int started = c.tiff ? Controller()->SaveTIFF(c.update, d, target.c_str(), ZF_COLORSPACE_SRGB, c.bits)
                                   : Controller()->SaveJPEG(c.update, d, target.c_str(), ZF_COLORSPACE_SRGB, 2);
        ASSERT_EQ(0, started);
        EXPECT_EQ(0, Finish(d));
        EXPECT_EQ(1, CountFor(d, zfKindInternal, kSaved));
        EXPECT_EQ(0, CountFor(d, zfKindError, kSave));
        // Progress from 0 to an answered 100 %.
        const std::vector<zftest::Record> progress = m_recorder.Of(zfKindProgress, kSave);
        // One notification posted again and again: what a delivery shows
        // may be a later percentage, but the last one is the answered 100 %.
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(100, progress.back().percent);
        EXPECT_TRUE(progress.back().answered);

        struct stat st {};
        ASSERT_EQ(0, stat(target.c_str(), &st));
        EXPECT_EQ(0640u, st.st_mode & 07777);

        std::unique_ptr<XpPixmapBase> written = Decode(target, c.tiff);
        ASSERT_NE(nullptr, written.get());
        XpSharedPtr<ZfPixmap> working = d->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
        ASSERT_NE(nullptr, working.get());
        const double difference = MeanDifference(*working->GetPixelStore(), *written);
        EXPECT_GE(difference, 0.0);
        EXPECT_LE(difference, c.tolerance);

        // Exif is there; with the update flag the document now holds the
        // tags of the written file, without it the old ones.
        XpSharedPtr<XpTiffTagManager> fileTags;
        if (c.tiff) {
            XpImageIoTiff io;
            fileTags = io.XpImageIo::ReadTags(XpString(target.c_str()));
        } else {
            XpImageIoJpeg io;
            fileTags = io.ReadTags(XpString(target.c_str()));
        }
        ASSERT_NE(nullptr, fileTags.get());
        ASSERT_NE(nullptr, fileTags->GetIFD(0));
        if (c.tiff) {
            EXPECT_EQ(c.writtenBits, fileTags->GetIFD(0)->GetShort(258, false, 0));
        }
        // With it the written file is the document's from now on (its path
        // and name too); without it the document stays on its own file.
        const XpSharedPtr<XpTiffTagManager> tagsAfter = d->GetImageInformation()->GetTagData();
        if (c.update) {
            EXPECT_NE(tagsBefore.get(), tagsAfter.get());
            EXPECT_NE(nullptr, tagsAfter.get());
            EXPECT_EQ(target, d->GetPath().c_str());
            EXPECT_EQ(c.name, std::string(d->GetName().c_str()));
        } else {
            EXPECT_EQ(tagsBefore.get(), tagsAfter.get());
            EXPECT_EQ(pathBefore, d->GetPath().c_str());
            EXPECT_EQ(nameBefore, d->GetName().c_str());
        }
        // The next save converts afresh.
        EXPECT_FALSE(d->GetImage(0)->HasPixmap(c.tiff ? (c.writtenBits == 8 ? 1 : 2) : 4, 3));
    }
}

TEST_F(ZfDocumentWriterTest, ARawOfAKnownCameraWithASmallerMosaicSavesItsPictureArea) {
    // Model 0's picture area is that camera's (16, 6, 3280, 2454): here it
    // ends where development of the mosaic ends (8 columns and 6 rows short
    // of its edge), and the output is cropped to what is left.
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    plan.modelIndex = 0;
    plan.width = 120;
    plan.height = 80;
    ASSERT_TRUE(rawtest::WriteBytes(m_dir.file("small.wjx"), rawtest::BuildWjx(plan).bytes));
    XpSharedPtr<ZfDocument> d = Load(m_dir.file("small.wjx"));
    ASSERT_NE(nullptr, d.get());
    for (const bool tiff : {false, true}) {
        SCOPED_TRACE(tiff ? "TIFF" : "JPEG");
        const std::string target = m_dir.file(tiff ? "small.tif" : "small.jpg");
        m_recorder.Clear();
        ASSERT_EQ(0, tiff ? Controller()->SaveTIFF(0, d, target.c_str(), ZF_COLORSPACE_SRGB, 8)
                          : Controller()->SaveJPEG(0, d, target.c_str(), ZF_COLORSPACE_SRGB, 2));
        EXPECT_EQ(0, Finish(d));
        EXPECT_EQ(0, CountFor(d, zfKindError, kSave));
        std::unique_ptr<XpPixmapBase> written = Decode(target, tiff);
        ASSERT_NE(nullptr, written.get());
        EXPECT_EQ(120 - 8 - 16, written->GetWidth());
        EXPECT_EQ(80 - 6 - 6, written->GetHeight());
    }
}

TEST_F(ZfDocumentWriterTest, AnUnchangedJpegSavedAgainKeepsItsSamplesAndItsGreys) {
    // Flat patches of 64 x 64, greys and colours well inside the gamut; at
    // the highest quality a flat block codes its samples exactly, so the
    // blocks in the middle of each patch must come back as they were read.
    constexpr int kPatch = 64, kColumns = 4, kRows = 2;
    const unsigned char colours[kColumns * kRows][3] = {{128, 128, 128}, {200, 60, 40}, {30, 90, 200}, {240, 220, 180},
                                                         {20, 20, 20},    {100, 180, 90}, {128, 64, 200}, {230, 230, 230}};
    const int width = kPatch * kColumns, height = kPatch * kRows;
    filefix::Bytes rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::copy(colours[(y / kPatch) * kColumns + x / kPatch], colours[(y / kPatch) * kColumns + x / kPatch] + 3,
                      rgb.begin() + (ptrdiff_t(y) * width + x) * 3);
    ASSERT_TRUE(xptest::WriteFile(m_dir.file("patches.jpg"), filefix::EncodeJpeg(rgb, width, height, 100)));
    XpSharedPtr<ZfDocument> d = Load(m_dir.file("patches.jpg"));
    ASSERT_NE(nullptr, d.get());

    const std::string target = m_dir.file("saved.jpg");
    XpSharedPtr<ZfDocumentWriter> writer(new ZfDocumentWriterJPEG(0, ZF_COLORSPACE_SRGB, 100));
    ASSERT_EQ(0, Controller()->Save(d, writer, target.c_str()));
    ASSERT_EQ(0, Finish(d));

    std::unique_ptr<XpPixmapBase> before = Decode(m_dir.file("patches.jpg"), false);
    std::unique_ptr<XpPixmapBase> after = Decode(target, false);
    ASSERT_NE(nullptr, before.get());
    ASSERT_NE(nullptr, after.get());
    ASSERT_EQ(width, after->GetWidth());
    ASSERT_EQ(height, after->GetHeight());
    const auto* a = reinterpret_cast<const uint16_t*>(before->GetBuffer());
    const auto* b = reinterpret_cast<const uint16_t*>(after->GetBuffer());
    for (int patch = 0; patch < kColumns * kRows; ++patch) {
        SCOPED_TRACE(patch);
        const int left = (patch % kColumns) * kPatch, top = (patch / kColumns) * kPatch;
        int changed = 0;
        for (int y = top + 16; y < top + kPatch - 16; ++y)
            for (int x = left + 16; x < left + kPatch - 16; ++x)
                for (int c = 0; c < 3; ++c) changed += a[(size_t(y) * width + x) * 3 + c] != b[(size_t(y) * width + x) * 3 + c];
        EXPECT_EQ(0, changed) << "Cr, Cb, Y before " << a[(size_t(top + 32) * width + left + 32) * 3] << ", "
                              << a[(size_t(top + 32) * width + left + 32) * 3 + 1] << ", "
                              << a[(size_t(top + 32) * width + left + 32) * 3 + 2] << " after "
                              << b[(size_t(top + 32) * width + left + 32) * 3] << ", "
                              << b[(size_t(top + 32) * width + left + 32) * 3 + 1] << ", "
                              << b[(size_t(top + 32) * width + left + 32) * 3 + 2];
    }

    // As a TIFF the grey patches keep equal channels (chroma at the centre).
    const std::string tiff = m_dir.file("saved.tif");
    ASSERT_EQ(0, Controller()->SaveTIFF(0, d, tiff.c_str(), ZF_COLORSPACE_SRGB, 8));
    ASSERT_EQ(0, Finish(d));
    std::unique_ptr<XpPixmapBase> written = Decode(tiff, true);
    ASSERT_NE(nullptr, written.get());
    const auto* t = reinterpret_cast<const uint16_t*>(written->GetBuffer());
    for (int patch : {0, 4, 7}) {
        SCOPED_TRACE(patch);
        const int left = (patch % kColumns) * kPatch, top = (patch / kColumns) * kPatch;
        int tinted = 0;
        for (int y = top + 16; y < top + kPatch - 16; ++y)
            for (int x = left + 16; x < left + kPatch - 16; ++x)
                tinted += t[(size_t(y) * width + x) * 3] != 32768 || t[(size_t(y) * width + x) * 3 + 1] != 32768;
        EXPECT_EQ(0, tinted);
    }
}

// A JPEG of every Exif orientation, mirrored ones (2, 4, 5, 7) included, is
// saved as it is seen upright (ImageMagick's -auto-orient of the file), and
// after a rotation command as that picture turned a quarter anticlockwise.
TEST_F(ZfDocumentWriterTest, EveryOrientationIsSavedUprightAndTurnedFromThere) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
        filefix::JpegPlan plan;
        plan.width = 96;
        plan.height = 64;
        plan.quality = 95;
        plan.tags.orientation = static_cast<uint16_t>(orientation);
        const std::string source = m_dir.file("o" + std::to_string(orientation) + ".jpg");
        ASSERT_TRUE(xptest::WriteFile(source, filefix::BuildJpeg(plan)));
        XpSharedPtr<ZfDocument> d = Load(source);
        ASSERT_NE(nullptr, d.get());
        for (int turned = 0; turned <= 1; ++turned) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + (turned ? ", turned left" : ""));
            if (turned) {
                ASSERT_EQ(0, Controller()->RotateLeft90(d));
            }
            const std::string target = m_dir.file("o" + std::to_string(orientation) + "t" + std::to_string(turned) + ".tif");
            m_recorder.Clear();
            ASSERT_EQ(0, Controller()->SaveTIFF(0, d, target.c_str(), ZF_COLORSPACE_SRGB, 8));
            ASSERT_EQ(0, Finish(d));

            XpImageIoTiff io;
            std::unique_ptr<XpPixmapBase> saved(io.ReadImage(XpString(target.c_str()), 1));
            ASSERT_NE(nullptr, saved.get());
            const std::string upright = xptest::CommandOutput("convert-im6.q16 '" + source + "' -auto-orient" +
                                                           (turned ? " -rotate -90" : "") + " -depth 8 rgb:-");
            const int w = saved->GetWidth(), h = saved->GetHeight();
            ASSERT_EQ(size_t(w) * size_t(h) * 3, upright.size()) << w << " x " << h;
            const unsigned char* px = saved->GetBuffer();
            double difference = 0;
            for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
                for (int c = 0; c < 3; ++c)
                    difference += std::fabs(double(px[4 * i + c]) - double(static_cast<unsigned char>(upright[3 * i + c])));
            EXPECT_LE(difference / (double(w) * h * 3), 3.0);
        }
    }
}

TEST_F(ZfDocumentWriterTest, TemporaryNamesOfOthersAreNeverWrittenThrough) {
    XpSharedPtr<ZfDocument> d = LoadJpeg("src.jpg");
    ASSERT_NE(nullptr, d.get());
    const std::string folder = m_dir.file("out");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    const std::string target = folder + "/photo.jpg";
    // Files and dangling links under the names a save might pick.
    ASSERT_TRUE(xptest::WriteFile(folder + "/tmp_0.tmp", {'0'}));
    ASSERT_TRUE(xptest::WriteFile(folder + "/tmp_1.tmp", {'1'}));
    ASSERT_EQ(0, symlink(m_dir.file("victim-a").c_str(), (folder + "/tmp_2.tmp").c_str()));
    ASSERT_EQ(0, symlink(m_dir.file("victim-b").c_str(), (folder + "/.photo.jpg~0.tmp").c_str()));
    ASSERT_EQ(0, Controller()->SaveJPEG(0, d, target.c_str(), ZF_COLORSPACE_SRGB, 2));
    EXPECT_EQ(0, Finish(d));
    EXPECT_EQ(std::vector<unsigned char>({'0'}), xptest::ReadFile(folder + "/tmp_0.tmp"));
    EXPECT_EQ(std::vector<unsigned char>({'1'}), xptest::ReadFile(folder + "/tmp_1.tmp"));
    EXPECT_FALSE(xptest::FileExists(m_dir.file("victim-a")));
    EXPECT_FALSE(xptest::FileExists(m_dir.file("victim-b")));
    EXPECT_EQ(std::set<std::string>({"photo.jpg", "tmp_0.tmp", "tmp_1.tmp", "tmp_2.tmp", ".photo.jpg~0.tmp"}),
              Entries(folder));
    EXPECT_NE(nullptr, Decode(target, false).get());
}

TEST_F(ZfDocumentWriterTest, EightDocumentsSavedAtOnceIntoOneFolder) {
    constexpr int kCount = 8;
    std::vector<XpSharedPtr<ZfDocument>> documents;
    for (int i = 0; i < kCount; ++i) {
        documents.push_back(LoadJpeg("src" + std::to_string(i) + ".jpg", 64 + 8 * i, 48));
        ASSERT_NE(nullptr, documents.back().get());
    }
    const std::string folder = m_dir.file("out");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(0, Controller()->SaveJPEG(0, documents[i], (folder + "/" + std::to_string(i) + ".jpg").c_str(),
                                            ZF_COLORSPACE_SRGB, 3));
    std::set<std::string> expected;
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(0, Finish(documents[i])) << i;
        expected.insert(std::to_string(i) + ".jpg");
        std::unique_ptr<XpPixmapBase> written = Decode(folder + "/" + std::to_string(i) + ".jpg", false);
        ASSERT_NE(nullptr, written.get());
        EXPECT_EQ(64 + 8 * i, written->GetWidth());
    }
    EXPECT_EQ(expected, Entries(folder));
}

TEST_F(ZfDocumentWriterTest, ASecondSaveWhileTheFirstRunsIsRefused) {
    XpSharedPtr<ZfDocument> d = LoadJpeg("src.jpg");
    ASSERT_NE(nullptr, d.get());
    zftest::Latch inside, release;
    auto hook = [&](ZfDocumentWriter*) {
        inside.Open();
        EXPECT_TRUE(release.WaitFor(zftest::kWaitGuardSeconds));
    };
    XpSharedPtr<ZfDocumentWriter> first(new HookedWriter<ZfDocumentWriterJPEG>(hook, 0, ZF_COLORSPACE_SRGB, 85));
    m_recorder.Clear();
    ASSERT_EQ(0, Controller()->Save(d, first, m_dir.file("first.jpg").c_str()));
    ASSERT_TRUE(inside.WaitFor(zftest::kWaitGuardSeconds));
    EXPECT_EQ(0x8107, Controller()->SaveJPEG(0, d, m_dir.file("second.jpg").c_str(), ZF_COLORSPACE_SRGB, 2));
    EXPECT_EQ(first.get(), d->GetWriter().get());
    release.Open();
    EXPECT_EQ(0, Finish(d));
    EXPECT_EQ(1, CountFor(d, zfKindError, kSave));  // the refusal
    EXPECT_EQ(1, CountFor(d, zfKindInternal, kSaved));
    EXPECT_TRUE(xptest::FileExists(m_dir.file("first.jpg")));
    EXPECT_FALSE(xptest::FileExists(m_dir.file("second.jpg")));
    // Once it is done the next save goes ahead.
    m_recorder.Clear();
    ASSERT_EQ(0, Controller()->SaveJPEG(0, d, m_dir.file("second.jpg").c_str(), ZF_COLORSPACE_SRGB, 2));
    EXPECT_EQ(0, Finish(d));
}

// The outcome is posted before the writer stores its result: a save asked
// for on hearing it finds the writer reporting, waits for it and goes ahead
// (it used to be refused as one still running, now and then).
TEST_F(ZfDocumentWriterTest, ASaveAskedForOnHearingTheLastOneEndGoesAhead) {
    struct Case {
        const char* what;
        long long encodeLimit;
        int kind, code;
    } const cases[] = {
        {"after saves", -1, zfKindInternal, kSaved},
        {"after failed saves", 16, zfKindError, kSave},
    };
    constexpr size_t kRounds = 25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XpSharedPtr<ZfDocument> d = LoadJpeg(std::string("src") + (c.encodeLimit < 0 ? "0" : "1") + ".jpg");
        ASSERT_NE(nullptr, d.get());
        SaveAgainOnOutcome again(d, c.kind, c.code, m_dir.file("again.jpg"), kRounds);
        Notifications().AddObserver(&again);
        ZfDocumentWriter::SetEncodeLimitForTests(c.encodeLimit);
        ASSERT_EQ(0, Controller()->SaveJPEG(0, d, m_dir.file("again.jpg").c_str(), ZF_COLORSPACE_SRGB, 2));
        EXPECT_TRUE(again.done.WaitFor(zftest::kWaitGuardSeconds));
        EXPECT_EQ(std::vector<int>(kRounds, 0), again.Results());
        // The last save's own outcome.
        EXPECT_EQ(c.encodeLimit < 0, Finish(d) == 0);
        EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&again));
        ZfDocumentWriter::SetEncodeLimitForTests(-1);
    }
}

TEST_F(ZfDocumentWriterTest, AnOutputConversionCancelledByOthersIsAskedForAgain) {
    XpSharedPtr<ZfDocument> d = LoadJpeg("src.jpg", 700, 500);
    ASSERT_NE(nullptr, d.get());
    // Every worker busy, so the writer's conversion stays queued until the
    // test has cancelled it (as a view's new request would).
    zftest::Fake blocker;
    zftest::HoldWorkers(blocker);

    m_recorder.Clear();
    ASSERT_EQ(0, Controller()->SaveJPEG(0, d, m_dir.file("out.jpg").c_str(), ZF_COLORSPACE_SRGB, 2));
    XpSharedPtr<ZfTransaction> queued;
    for (long spins = 0; queued.get() == nullptr; ++spins) {
        ASSERT_LT(spins, 100000000L) << "the writer never asked for its pixmap";
        ASSERT_EQ(0, d->LockRead());
        queued = d->GetImage(0)->GetConvertTransaction();
        d->UnlockRead();
        std::this_thread::yield();
    }
    ASSERT_EQ(0, Controller()->CancelConversions(d, 0, 0));
    blocker->Release();
    EXPECT_EQ(0, Finish(d));
    std::unique_ptr<XpPixmapBase> written = Decode(m_dir.file("out.jpg"), false);
    ASSERT_NE(nullptr, written.get());
    EXPECT_EQ(700, written->GetWidth());
}

TEST_F(ZfDocumentWriterTest, AViewsConversionRunningWhenTheWriterAsksDoesNotEndTheSave) {
    XpSharedPtr<ZfDocument> d = LoadJpeg("src.jpg", 700, 500);
    ASSERT_NE(nullptr, d.get());
    zftest::Fake blocker;
    zftest::HoldWorkers(blocker);

    // A view asks for its display after the save began and before the
    // writer asks for its pixmap: the writer's request waits behind the
    // document's operation lock until the view's conversion is queued.
    m_recorder.Clear();
    XpSharedPtr<ZfTransaction> display;
    {
        XpSingleLock operation(d->GetLock());
        ASSERT_EQ(0, Controller()->SaveJPEG(0, d, m_dir.file("out.jpg").c_str(), ZF_COLORSPACE_SRGB, 2));
        zfImageRequest request;
        request.m_pixmapType = ZF_PIXMAP_DISPLAY;
        request.m_imageIndex = 0;
        request.m_colorSpace = ZF_COLORSPACE_SRGB;
        request.m_level = 3;
        request.m_rect = XpRect(0, 0, 320, 320);
        request.m_effectFlags = 7;
        request.m_warningBits = -1;
        display = Controller()->RequestImage(d, request);
        ASSERT_NE(nullptr, display.get());
    }
    // The display conversion would end without the output pixmap: the
    // writer cancels it and converts its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(zftest::kWaitGuardSeconds);
    while (!display->IsAllCancelled() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(display->IsAllCancelled()) << "the writer waited for the view's conversion";
    blocker->Release();
    EXPECT_EQ(0, Finish(d));
    EXPECT_EQ(0, CountFor(d, zfKindError, kSave));
    std::unique_ptr<XpPixmapBase> written = Decode(m_dir.file("out.jpg"), false);
    ASSERT_NE(nullptr, written.get());
    EXPECT_EQ(700, written->GetWidth());
}

// ---- Abort ----

TEST_F(ZfDocumentWriterTest, OnlyAnAbortOfThisDocumentsSaveCancels) {
    XpSharedPtr<ZfDocument> d = LoadJpeg("a.jpg");
    XpSharedPtr<ZfDocument> other = LoadJpeg("b.jpg");
    ASSERT_NE(nullptr, d.get());
    ASSERT_NE(nullptr, other.get());
    ZfDocumentWriterJPEG writer(0, ZF_COLORSPACE_SRGB, 85);
    struct Case {
        XpSharedPtr<ZfDocument> document;
        int operation;
        bool cancels;
    } const cases[] = {
        {d, zfCommandKindPrint, false},
        {other, kSave, false},
        {XpSharedPtr<ZfDocument>(), kSave, false},
        {d, kSave, true},
    };
    // Start is what ties the writer to its document; its thread runs the
    // save to the end meanwhile.
    ASSERT_EQ(0, writer.Start(d, m_dir.file("out.jpg").c_str()));
    ASSERT_TRUE(m_recorder.WaitFor(zfKindInternal, kChanged, d.get()));
    for (const Case& c : cases) {
        ZfPostNotification(Abort(c.document, c.operation));
        ASSERT_TRUE(zftest::Drain(m_recorder));
        EXPECT_EQ(c.cancels, writer.IsCancelled()) << c.operation;
    }
}

// ---- raw documents ----

TEST_F(ZfDocumentWriterTest, ARawSaveReplacesAnExistingWj2AndAStrangeSourceChangesNothing) {
    XpSharedPtr<ZfDocument> d = LoadRaw();
    ASSERT_NE(nullptr, d.get());
    const std::string target = m_dir.file("dev.wj2");
    for (int round = 0; round < 2; ++round) {  // new, then over the first
        m_recorder.Clear();
        ASSERT_EQ(0, Controller()->SaveRaw(1, d, target.c_str(), ZF_COLORSPACE_SRGB));
        EXPECT_EQ(0, Finish(d)) << round;
        EXPECT_EQ(1, CountFor(d, zfKindInternal, kSaved));
        XpImageIoWJX io;
        EXPECT_NE(nullptr, io.ReadTags(XpString(target.c_str())).get());
    }
    const std::vector<unsigned char> before = xptest::ReadFile(target);
    const std::set<std::string> entries = Entries(m_dir.path());

    // Tags of another shot: the raw output refuses them.
    ASSERT_TRUE(zftest::WriteJpeg(m_dir.file("shot.jpg"), zftest::JpegFixture()));
    XpImageIoJpeg jpeg;
    XpSharedPtr<XpTiffTagManager> strange = jpeg.ReadTags(XpString(m_dir.file("shot.jpg").c_str()));
    ASSERT_NE(nullptr, strange.get());
    ASSERT_EQ(0, d->LockWrite());
    d->GetImageInformation()->SetTagData(strange);
    d->UnlockWrite();
    m_recorder.Clear();
    ASSERT_EQ(0, Controller()->SaveRaw(1, d, target.c_str(), ZF_COLORSPACE_SRGB));
    EXPECT_EQ(0x8111, Finish(d));
    EXPECT_EQ(1, CountFor(d, zfKindError, kSave));
    EXPECT_EQ(before, xptest::ReadFile(target));
    std::set<std::string> expected = entries;
    expected.insert("shot.jpg");
    EXPECT_EQ(expected, Entries(m_dir.path()));
}

// ---- the controller ----

TEST_F(ZfDocumentWriterTest, ClosingPostsClosedAndTheNewFrontOnlyForTheFrontDocument) {
    XpSharedPtr<ZfDocument> back = LoadJpeg("back.jpg");
    XpSharedPtr<ZfDocument> front = LoadJpeg("front.jpg");
    XpSharedPtr<ZfDocument> third = LoadJpeg("third.jpg");
    ASSERT_EQ(third.get(), Manager()->GetActiveDocument().get());
    // Not in front: only 20004.
    m_recorder.Clear();
    EXPECT_EQ(0, Controller()->CloseDocument(front));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(1, CountFor(front, zfKindInternal, kClosed));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, kActivated));
    EXPECT_FALSE(ZfDocumentController::IsValidDocument(front));
    EXPECT_FALSE(front->GetImage(0)->HasLevel(3));
    // In front: 20004, then 20005 for the next one.
    m_recorder.Clear();
    EXPECT_EQ(0, Controller()->CloseDocument(third));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    const std::vector<zftest::Record> all = m_recorder.Matching(
        [](const zftest::Record& r) { return r.kind == zfKindInternal && (r.code == kClosed || r.code == kActivated); });
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ(kClosed, all[0].code);
    EXPECT_EQ(third.get(), all[0].document);
    EXPECT_EQ(kActivated, all[1].code);
    EXPECT_EQ(back.get(), all[1].document);
    EXPECT_EQ(0, Controller()->CloseDocument(XpSharedPtr<ZfDocument>()));
}

TEST_F(ZfDocumentWriterTest, OperationsOnDocumentsNotLoadedAndUnknownExportTypesDoNothing) {
    XpSharedPtr<ZfDocument> d = LoadJpeg("a.jpg");
    ASSERT_NE(nullptr, d.get());
    XpSharedPtr<ZfDocument> unread = Manager()->CreateDocument(m_dir.file("a.jpg").c_str(), false);
    m_documents.push_back(unread);
    ZfExportParameters tiff;
    tiff.SetType(3);
    ZfExportParameters unknown;
    unknown.SetType(4);
    XpString path;
    m_recorder.Clear();
    EXPECT_EQ(0x8000, Controller()->SaveJPEG(1, unread, m_dir.file("x.jpg").c_str(), ZF_COLORSPACE_SRGB, 2));
    EXPECT_EQ(0x8000, Controller()->SaveTIFF(1, unread, m_dir.file("x.tif").c_str(), ZF_COLORSPACE_SRGB, 8));
    EXPECT_EQ(0x8000, Controller()->SaveRaw(1, unread, m_dir.file("x.wj2").c_str(), ZF_COLORSPACE_SRGB));
    EXPECT_EQ(0x8000, Controller()->Export(unread, m_dir.file("x.tif").c_str(), tiff));
    EXPECT_EQ(0x8000, Controller()->ExportToTemporaryFile(unread, tiff, path));
    EXPECT_EQ(0x8000, Controller()->Export(d, m_dir.file("x.tif").c_str(), unknown));
    EXPECT_EQ(0x8000, Controller()->ExportToTemporaryFile(d, unknown, path));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_TRUE(m_recorder.All().empty());
    EXPECT_EQ(nullptr, d->GetWriter().get());
    EXPECT_EQ(nullptr, unread->GetWriter().get());
    EXPECT_FALSE(xptest::FileExists(m_dir.file("x.tif")));
}

TEST_F(ZfDocumentWriterTest, ASendToExportTakesTheFirstFreeName) {
    // The temporary folder is the system's and may be shared with other
    // processes: the test claims two free names next to each other the way
    // the export does (exclusive create) and expects neither to be taken.
    const std::string folder = XpGetSpecialFolder(0, false).c_str();
    ASSERT_FALSE(folder.empty());
    auto name = [&](int n) {
        char text[32];
        std::snprintf(text, sizeof text, "EXP%05d.JPG", n);
        return folder + "/" + text;
    };
    auto claim = [](const std::string& path, char mark) {
        XpFile file(path.c_str());
        if (file.Open(XP_FILE_WRITE | XP_FILE_EXCLUSIVE) != 0) return false;
        const bool written = file.Write(&mark, 1) == 0;
        return file.Close() == 0 && written;
    };
    int first = 1;
    while (!(claim(name(first), '1') && (claim(name(first + 1), '2') || (unlink(name(first).c_str()), false))))
        ++first;
    // A dangling link under the next name is taken as well, and not followed.
    const bool linked = symlink(m_dir.file("victim").c_str(), name(first + 2).c_str()) == 0;

    XpSharedPtr<ZfDocument> d = LoadJpeg("a.jpg");
    ASSERT_NE(nullptr, d.get());
    ZfExportParameters jpeg;
    jpeg.SetType(2);
    jpeg.SetColorSpace(ZF_COLORSPACE_SRGB);
    jpeg.SetQuality(1);
    XpString path;
    EXPECT_EQ(0, Controller()->ExportToTemporaryFile(d, jpeg, path));
    EXPECT_EQ(0, Finish(d));
    const std::string exported = path.c_str();
    EXPECT_NE(name(first), exported);
    EXPECT_NE(name(first + 1), exported);
    EXPECT_NE(name(first + 2), exported);
    EXPECT_EQ(0u, exported.rfind(folder + "/EXP", 0)) << exported;
    EXPECT_EQ(".JPG", exported.substr(exported.size() - 4));
    if (linked) {
        EXPECT_EQ(name(first + 3), exported);  // unless another process took it meanwhile
    }
    EXPECT_NE(nullptr, Decode(exported, false).get());
    EXPECT_EQ(std::vector<unsigned char>({'1'}), xptest::ReadFile(name(first)));
    EXPECT_EQ(std::vector<unsigned char>({'2'}), xptest::ReadFile(name(first + 1)));
    EXPECT_FALSE(xptest::FileExists(m_dir.file("victim")));
    for (int n = first; n <= first + 2; ++n) unlink(name(n).c_str());
    unlink(exported.c_str());
}

// Flushes of folders fail; those of files succeed.
int FolderFlushFails(int fd) {
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    return ::fsync(fd);
}

// The export claims its file before the writer starts. A writer that then
// fails or is cancelled removes the file it claimed (still empty: nothing
// replaced it), so the caller finds nothing to clean up; a complete export
// stays, even when the save is reported failed after its rename.
TEST_F(ZfDocumentWriterTest, ASendToExportThatDoesNotCompleteLeavesNoFile) {
    enum Outcome { kEncodeFails, kAborted, kRawRefused, kWritten, kReplacedUnflushed };
    struct Case {
        const char* name;
        int type;
        Outcome outcome;
        int result;
    } const cases[] = {
        {"JPEG, encoding fails", 2, kEncodeFails, 0x8109},
        {"TIFF, encoding fails", 3, kEncodeFails, 0x8109},
        {"JPEG, aborted while its pixmap is converted", 2, kAborted, 0xC200},
        {"raw, the raw output refuses", 1, kRawRefused, 0x8111},
        {"JPEG, written", 2, kWritten, 0},
        {"TIFF, written", 3, kWritten, 0},
        {"raw, written", 1, kWritten, 0},
        {"JPEG, in place but the folder's flush fails", 2, kReplacedUnflushed, 0x8113},
    };
    const platform_layer::ReplaceSystemCalls folderFlushFails = {FolderFlushFails, ::rename};
    XpSharedPtr<ZfDocument> jpeg = LoadJpeg("a.jpg", 700, 500);
    XpSharedPtr<ZfDocument> raw = LoadRaw();
    ASSERT_NE(nullptr, jpeg.get());
    ASSERT_NE(nullptr, raw.get());
    const XpSharedPtr<XpTiffTagManager> rawTags = raw->GetImageInformation()->GetTagData();
    ASSERT_TRUE(zftest::WriteJpeg(m_dir.file("shot.jpg"), zftest::JpegFixture()));
    XpImageIoJpeg jpegIo;
    const XpSharedPtr<XpTiffTagManager> strange = jpegIo.ReadTags(XpString(m_dir.file("shot.jpg").c_str()));
    ASSERT_NE(nullptr, strange.get());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const XpSharedPtr<ZfDocument>& d = c.type == 1 ? raw : jpeg;
        ZfExportParameters parameters;
        parameters.SetType(c.type);
        parameters.SetColorSpace(ZF_COLORSPACE_SRGB);
        parameters.SetQuality(1);
        parameters.SetBitCount(8);
        ZfDocumentWriter::SetEncodeLimitForTests(c.outcome == kEncodeFails ? 1000 : -1);
        platform_layer::SetReplaceSystemCalls(c.outcome == kReplacedUnflushed ? &folderFlushFails : nullptr);
        if (d.get() == raw.get()) {
            // Tags of another shot: the raw output refuses them.
            ASSERT_EQ(0, d->LockWrite());
            d->GetImageInformation()->SetTagData(c.outcome == kRawRefused ? strange : rawTags);
            d->UnlockWrite();
        }

        // Aborted: every worker busy, so the writer still waits for its
        // output pixmap when the Abort reaches it.
        zftest::Fake blocker;
        if (c.outcome == kAborted) {
            zftest::HoldWorkers(blocker);
        }
        m_recorder.Clear();
        XpString path;
        ASSERT_EQ(0, Controller()->ExportToTemporaryFile(d, parameters, path));
        const std::string exported = path.c_str();
        ASSERT_FALSE(exported.empty());
        if (c.outcome == kAborted) {
            ZfPostNotification(Abort(d, kSave));
            ASSERT_TRUE(zftest::Drain(m_recorder));  // the writer has heard it
            EXPECT_TRUE(d->GetWriter()->IsCancelled());
            blocker->Release();
        }
        EXPECT_EQ(c.result, Finish(d));
        platform_layer::SetReplaceSystemCalls(nullptr);
        if (c.outcome == kWritten || c.outcome == kReplacedUnflushed) {
            EXPECT_GT(xptest::ReadFile(exported).size(), 1000u);
            if (c.type == 1) {
                XpImageIoWJX io;
                EXPECT_NE(nullptr, io.ReadTags(XpString(exported.c_str())).get());
            } else {
                std::unique_ptr<XpPixmapBase> written = Decode(exported, c.type == 3);
                ASSERT_NE(nullptr, written.get());
                EXPECT_EQ(700, written->GetWidth());
            }
            unlink(exported.c_str());
        } else {
            EXPECT_FALSE(xptest::FileExists(exported)) << exported;
        }
    }
}

TEST_F(ZfDocumentWriterTest, JpegQualityStepsComeFromTheStrings) {
    // The application's own texts, not the echo strings of the fixture.
    ZfStringsManager* strings = ZfGetApplication()->GetStringsManager();
    ASSERT_EQ(0, strings->Load(ZF_APP_STRINGS_FILE));
    const int low = ZfDocumentController::JpegQualityOfStep(0);
    const int middle = ZfDocumentController::JpegQualityOfStep(1);
    const int high = ZfDocumentController::JpegQualityOfStep(2);
    const int max = ZfDocumentController::JpegQualityOfStep(3);
    EXPECT_LT(0, low);
    EXPECT_LT(low, middle);
    EXPECT_LT(middle, high);
    EXPECT_LT(high, max);
    EXPECT_GE(100, max);
    EXPECT_EQ(high, ZfDocumentController::JpegQualityOfStep(7));
    EXPECT_EQ(high, ZfDocumentController::JpegQualityOfStep(-1));
    // A text that is no positive number gives 70 (the echo strings are
    // such texts).
    zftest::EchoStrings echo;
    EXPECT_EQ(70, ZfDocumentController::JpegQualityOfStep(2));
}

// ---- lifetime ----

TEST_F(ZfDocumentWriterTest, WritersComeAndGoWhileNotificationsFlow) {
    XpSharedPtr<ZfDocument> d = LoadJpeg("a.jpg");
    ASSERT_NE(nullptr, d.get());
    std::atomic<bool> stop{false};
    // Aborts flow while the writers come and go, each hundred delivered
    // before the next is posted: however slowly a loaded machine delivers
    // them, little is left to deliver when the writers are done.
    std::thread poster([&] {
        for (int i = 1; i <= 5000 && !stop.load(); ++i) {
            ZfPostNotification(Abort(d, kSave));
            if (i % 100 == 0) {
                EXPECT_TRUE(zftest::Drain(m_recorder));
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        XpSharedPtr<ZfDocumentWriter> writer(new ZfDocumentWriterTIFF(0, ZF_COLORSPACE_SRGB, 8));
        if (i % 20 == 0) {
            // Some of them run: started, aborted, joined by the destructor.
            ASSERT_EQ(0, writer->Start(d, m_dir.file("w" + std::to_string(i) + ".tif").c_str()));
        }
    }
    stop.store(true);
    poster.join();
    ASSERT_TRUE(zftest::Drain(m_recorder));
    for (int i = 0; i < 200; i += 20) {
        const std::string name = "w" + std::to_string(i) + ".tif";
        // Each one either finished or was cancelled; no half file either way.
        if (xptest::FileExists(m_dir.file(name))) {
            EXPECT_NE(nullptr, Decode(m_dir.file(name), true).get()) << name;
        }
    }
    for (const std::string& name : Entries(m_dir.path())) EXPECT_EQ(std::string::npos, name.find(".tmp")) << name;
}

} // namespace
