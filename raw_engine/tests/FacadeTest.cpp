// The facade's name rules and forwarding, and the base reader's shared
// behaviour (default Adjusters, deep copies, tone-curve records).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <string>
#include <utility>

#include "Adjuster.h"
#include "WJX.h"
#include "WJX1.h"
#include "WJX2.h"
#include "WJXBase.h"
#include "XpTestSupport.h"

using namespace voxa_tavik;

namespace {

// These tests drive the facade and the base reader without valid raw files: the name alone picks a
// reader class, and the opens are expected to fail. The facade tests follow one path: Open makes a
// reader or refuses the name, getters forward to it, and Close drops it. The base tests use a
// small subclass that fills in the fields a successful Open would have set, then check what the
// shared getters and setters return. Ownership matters throughout, since Adjusters and curve
// records handed to the subclass become the reader's.
enum Reader { kNone, kGen1, kGen2 };

// Tells the readers apart by their dynamic type, so the facade needs no kind query. A null reader
// and a reader of neither class both give kNone.
Reader KindOf(WJXBase* r) {
    if (!r) return kNone;
    if (dynamic_cast<WJX1*>(r)) return kGen1;
    if (dynamic_cast<WJX2*>(r)) return kGen2;
    return kNone;
}

// Exposes the base's fields so a test can stand in for a reader's Open.
class ProbeReader : public WJXBase {
public:
    // Takes ownership, so the argument has to come from new and must not be deleted by the test.
    void GiveCurrent(Adjuster* a) { m_currentAdjuster.reset(a); }
    // Each record starts as the straight two-point curve. SetToneCurvesCopiesWholeRecords relies
    // on that count of 2 to recognise a record that was not overwritten.
    void GiveCurves(int n) {
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<ToneCurveData> record(new ToneCurveData);
            record->SetStraight();
            SetToneCurveRecord(i, std::move(record));
        }
        m_toneCurveCount = n;
    }
    // Wraps the raw pointer at once, so the reader owns it; a test may keep the pointer for
    // comparison only while the reader lives.
    void List(Adjuster* a) { ListAdjuster(std::unique_ptr<Adjuster>(a)); }
    void SetFileMode(int m) { m_fileColorMode = m; }
    int Has(int m) const { return HasListedAdjuster(m); }
    Adjuster* Listed(int m) const { return ListedAdjusterOrDefault(m); }
};

} // namespace

TEST(Facade, OpenPicksTheReaderByName) {
    xptest::TempDir dir;
    std::string base = dir.path() + "/";
    // The padding makes the whole path, not just the file name, exactly 1024 characters: the
    // directory, the run of n and the four of the ending. This is the longest accepted name; the
    // 1025-character case below adds a single n and is refused.
    std::string longName = base + std::string(1024 - base.size() - 4, 'n') + ".wjx";
    ASSERT_EQ(longName.size(), 1024u);
    // The cases pin both ends of the length rule (".wjx" with nothing before it is refused,
    // "a.wjx" is accepted) and the ending rule: letter case is ignored, the dot is required, and
    // only the last ending counts, so "a.wj2.bak" is refused.
    struct Case { std::string name; Reader reader; } cases[] = {
        {"a.wjx", kGen1},
        {".wjx", kNone},
        {longName, kGen1},
        {longName.substr(0, 1020) + "n.wjx", kNone},  // 1025 characters
        {base + "X.WJ2", kGen2},
        {base + "mixed.wJx", kGen1},
        {base + "photo.jpg", kNone},
        {base + "wjx", kNone},
        {base + "a.wj2.bak", kNone},
    };
    for (const Case& c : cases) {
        // A fresh facade for each case, so a reader left by the previous name cannot pass for this
        // one's.
        WJX facade;
        int status = facade.Open(c.name.c_str());
        EXPECT_EQ(KindOf(facade.GetReader()), c.reader) << c.name.size() << " " << c.name;
        if (c.reader == kNone) {
            EXPECT_EQ(status, kRawNameRefused) << c.name;
            // A refused name is no system error, so the error number stays 0.
            EXPECT_EQ(facade.GetLastError(), 0);
            EXPECT_EQ(facade.Close(), kRawOk);
        } else {
            // The reader answers (a missing file is not a name problem) and
            // stays in the facade whatever it answered.
            EXPECT_NE(status, kRawNameRefused) << c.name;
            // None of the accepted names may exist as a readable raw file. "a.wjx" is relative, so
            // this also holds for the working directory of the test run.
            EXPECT_NE(status, kRawOk) << c.name;
            EXPECT_EQ(facade.Close(), kRawOk);
            EXPECT_EQ(facade.GetReader(), nullptr);
        }
    }
    WJX facade;
    EXPECT_EQ(facade.Open(nullptr), kRawNameRefused);
}

// A named pipe named like a raw file, or a link to one: both readers refuse
// it at once as a file error instead of waiting for a writer.
TEST(FacadeOnAPipe, APipeNamedLikeARawFileIsAFileErrorAtOnce) {
    xptest::TempDir dir;
    const std::string pipe = dir.file("p.wjx");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    ASSERT_EQ(0, ::symlink(pipe.c_str(), dir.file("link.WJ2").c_str()));
    // The two endings send the same pipe through both reader classes, and the second path also
    // goes through the symbolic link.
    for (const std::string& path : {pipe, dir.file("link.WJ2")}) {
        SCOPED_TRACE(path);
        WJX facade;
        int status = -1;
        EXPECT_TRUE(xptest::RunsWithoutWaitingOnPipe(pipe, [&] { status = facade.Open(path.c_str()); }));
        EXPECT_EQ(kRawFileError, status);
        // The error number of the failed open stays readable until Close, because the facade keeps
        // the reader that recorded it.
        EXPECT_EQ(ENXIO, facade.GetLastError());
        EXPECT_EQ(kRawOk, facade.Close());
    }
}

TEST(Facade, SecondOpenReplacesTheReader) {
    xptest::TempDir dir;
    WJX facade;
    // Neither file exists: the status is a file error, the reader is kept.
    (void)facade.Open(dir.file("a.wjx").c_str());
    EXPECT_EQ(KindOf(facade.GetReader()), kGen1);
    (void)facade.Open(dir.file("b.wj2").c_str());
    EXPECT_EQ(KindOf(facade.GetReader()), kGen2);
    // A refused name does not leave the earlier reader in place: after it the facade is empty, as
    // if closed.
    EXPECT_EQ(facade.Open(dir.file("c.tif").c_str()), kRawNameRefused);
    EXPECT_EQ(facade.GetReader(), nullptr);
}

TEST(Facade, WithoutAReaderNothingIsForwarded) {
    WJX facade;
    // Known contents, so that a read that is not offered can be shown to leave the caller's buffer
    // alone; the orientation of 42 below does the same for an output argument.
    uint8_t buf[4] = {1, 2, 3, 4};
    EXPECT_EQ(facade.ReadRawData(buf), kRawNotOffered);
    EXPECT_EQ(facade.ReadPreview(buf), kRawNotOffered);
    EXPECT_EQ(facade.Save(nullptr, 0), kRawNotOffered);
    EXPECT_EQ(buf[0], 1);
    int orientation = 42;
    facade.GetOrientation(&orientation);
    EXPECT_EQ(orientation, 42);
    facade.SetOrientation(1);
    facade.SetCurveOption(3);
    Adjuster a;
    facade.SetCurrentAdjuster(&a);
    facade.SetToneCurves(nullptr);
    EXPECT_EQ(facade.GetCurrentAdjuster(), nullptr);
    EXPECT_EQ(facade.GetFileColorModeAdjuster(), nullptr);
    EXPECT_EQ(facade.GetAdjusters(), nullptr);
    EXPECT_EQ(facade.GetToneCurves(), nullptr);
    EXPECT_EQ(facade.GetPath(), nullptr);
    EXPECT_EQ(facade.GetModelName(), nullptr);
    EXPECT_EQ(facade.GetCurveOption(), 0);
    // Joining with bitwise or gives 0 only if each value is 0. A sum could hide a positive and a
    // negative value that cancel.
    EXPECT_EQ(facade.GetWidth() | facade.GetHeight() | facade.GetRawDataSize() | facade.GetPreviewDataSize() |
                  facade.GetPreviewWidth() | facade.GetPreviewHeight() | facade.GetFormatGeneration() |
                  facade.GetModelNumber() | facade.GetAdjusterCount() | facade.GetToneCurveCount() |
                  facade.GetFileColorMode() | facade.HasAdjuster(2),
              0);
    EXPECT_EQ(facade.GetFileSize(), 0u);
    EXPECT_EQ(facade.GetLastError(), 0);
    EXPECT_EQ(facade.Close(), kRawOk);
}

TEST(ReaderBase, AnswersNotOfferedAndStartsEmpty) {
    WJXBase base;
    uint8_t b[2] = {};
    EXPECT_EQ(base.Open("x.wjx"), kRawNotOffered);
    EXPECT_EQ(base.ReadRawData(b), kRawNotOffered);
    EXPECT_EQ(base.ReadPreview(b), kRawNotOffered);
    EXPECT_EQ(base.Save(nullptr, 2), kRawNotOffered);
    // The base reports -1 for an unknown model, whereas a facade without a reader answers 0.
    EXPECT_EQ(base.GetModelNumber(), -1);
    EXPECT_EQ(base.GetLastError(), 0);
    EXPECT_EQ(base.GetToneCurveCount(), 0);
    // The orientation is kept in the base itself, so it works without a successful Open.
    base.SetOrientation(3);
    int o = 0;
    base.GetOrientation(&o);
    EXPECT_EQ(o, 3);
}

TEST(ReaderBase, SharedDefaultsAreStableAndDistinct) {
    ProbeReader r;
    // The same default object answers for modes 2 and 5 and for the file's colour mode, yet
    // HasAdjuster still says 0: a non-null pointer does not mean the file had that Adjuster.
    Adjuster* d = r.GetAdjuster(2);
    EXPECT_EQ(d, r.GetAdjuster(5));
    EXPECT_EQ(d, r.GetFileColorModeAdjuster());
    EXPECT_EQ(r.HasAdjuster(2), 0);
    Adjuster* current = r.GetCurrentAdjuster();
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, d);
    EXPECT_EQ(current->GetModelNumber(), -1);

    // With no current Adjuster of its own the reader must not write into
    // the shared default.
    Adjuster changed;
    changed.m_contrast = 0.5f;
    r.SetCurrentAdjuster(&changed);
    EXPECT_EQ(r.GetCurrentAdjuster()->m_contrast, 0.0f);

    // The default is shared between readers too, so a write into it would show up in each of them.
    ProbeReader other;
    EXPECT_EQ(other.GetAdjuster(3), d);
}

TEST(ReaderBase, ListedAdjustersByColourMode) {
    ProbeReader r;
    AsicReg reg;
    uint16_t curves[896] = {};
    // The fourth constructor argument is the colour mode, so two of the three share mode 3. Has
    // must answer 1 rather than count them, and Listed must return the one listed first.
    Adjuster* standard = new Adjuster(curves, reg, 0, 2, 0);
    Adjuster* real = new Adjuster(curves, reg, 0, 3, 0);
    Adjuster* real2 = new Adjuster(curves, reg, 0, 3, 1);
    r.List(standard);
    r.List(real);
    r.List(real2);
    EXPECT_EQ(r.Has(3), 1);
    EXPECT_EQ(r.Has(4), 0);
    EXPECT_EQ(r.Listed(3), real);
    // Mode 4 was not listed, so the lookup falls back to the shared default instead of null.
    EXPECT_EQ(r.Listed(4), r.GetAdjuster(4));
}

TEST(ReaderBase, SetCurrentAdjusterCopiesDeeply) {
    ProbeReader r;
    // The reader needs a current Adjuster of its own first; without one SetCurrentAdjuster changes
    // nothing.
    r.GiveCurrent(new Adjuster);
    AsicReg reg;
    reg[46] = 300;
    uint16_t curves[896] = {};
    curves[129] = 77;
    Adjuster source(curves, reg, 1, 3, 0);
    source.m_exposure = 0.25f;
    r.SetCurrentAdjuster(&source);
    Adjuster* current = r.GetCurrentAdjuster();
    EXPECT_EQ(current->GetColorMode(), 3);
    EXPECT_EQ(current->m_exposure, 0.25f);
    EXPECT_NE(current->m_pRegisters, source.m_pRegisters);
    (*source.m_pRegisters)[46] = 1;
    // Changing the source after the copy shows that registers and curves are separate blocks: the
    // copy must still hold 300 and 77.
    source.m_pCurves[129] = 1;
    EXPECT_EQ((*current->m_pRegisters)[46], 300u);
    EXPECT_EQ(current->m_pCurves[129], 77);
    // Null leaves the current Adjuster as it was.
    r.SetCurrentAdjuster(nullptr);
    EXPECT_EQ(r.GetCurrentAdjuster()->m_exposure, 0.25f);
}

TEST(ReaderBase, SetToneCurvesCopiesWholeRecords) {
    ProbeReader r;
    r.GiveCurves(4);
    ToneCurveData in[4];
    // The null at index 2 is a gap, not the end of the list: record 3 behind it must still be
    // copied. The fifth entry is null like the end of the array the reader hands out.
    ToneCurveData* ptrs[5] = {&in[0], &in[1], nullptr, &in[3], nullptr};
    for (int i = 0; i < 4; ++i) {
        in[i].m_curveIndex = i;
        in[i].m_kind = 2;
        in[i].m_pointCount = 3;
        in[i].m_points[2][0] = static_cast<uint16_t>(100 + i);
        in[i].m_table[1023] = 9;
        in[i].m_range[3] = 400;
    }
    r.SetToneCurves(ptrs);
    ToneCurveData** out = r.GetToneCurves();
    EXPECT_EQ(out[0]->m_curveIndex, 0);
    EXPECT_EQ(out[1]->m_points[2][0], 101);
    EXPECT_EQ(out[1]->m_table[1023], 9);
    EXPECT_EQ(out[3]->m_range[3], 400);
    EXPECT_EQ(out[2]->m_pointCount, 2);  // null record skipped
    EXPECT_EQ(out[4], nullptr);
    EXPECT_NE(out[0], &in[0]);
    r.SetToneCurves(nullptr);
}

TEST(ToneCurveRecord, DefaultsAndStraightCurve) {
    ToneCurveData d;
    EXPECT_EQ(d.m_curveIndex, -1);
    EXPECT_EQ(d.m_kind, -1);
    EXPECT_EQ(d.m_pointCount, 0);
    EXPECT_EQ(d.m_range[0] + d.m_range[1], 0);
    EXPECT_EQ(d.m_range[2], 511);
    EXPECT_EQ(d.m_range[3], 511);
    for (uint8_t b : d.m_table) ASSERT_EQ(b, 0);
    d.SetStraight();
    EXPECT_EQ(d.m_kind, 2);
    EXPECT_EQ(d.m_pointCount, 2);
    EXPECT_EQ(d.m_points[1][1], 511);
}

TEST(ReaderBase, OrientationMaps) {
    // Orientations 1, 8, 3 and 6 are the pure rotations. The mirrored 5 and the out-of-range 0 and
    // -1 count as no turn.
    struct Case { int tiff; int turns; } cases[] = {{1, 0}, {8, 1}, {3, 2}, {6, 3}, {5, 0}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(WJXBase::QuarterTurnsFromTiff(c.tiff), c.turns) << c.tiff;
    for (int t = 0; t < 4; ++t) EXPECT_EQ(WJXBase::QuarterTurnsFromTiff(static_cast<int>(WJXBase::TiffFromQuarterTurns(t))), t);
}

TEST(ReaderBase, ModelPresetsAndCurveTableLayout) {
    Adjuster a;
    WJXBase::SetModelPresets(a, 2);
    EXPECT_EQ(a.m_presetGains[4][0], 576);
    EXPECT_EQ(a.m_presetGains[4][2], 335);
    EXPECT_EQ(a.m_presetGains[9][2], 703);
    EXPECT_EQ(a.m_presetGains[0][0], 256);
    // The same Adjuster is used again, so model 5 has to write 256 over the gains model 2 left
    // behind, not merely skip them.
    WJXBase::SetModelPresets(a, 5);
    for (int t : {4, 7, 8, 9})
        for (int c = 0; c < 3; ++c) EXPECT_EQ(a.m_presetGains[t][c], 256);

    // Each source has its own range of values, so an entry copied from the wrong array or shifted
    // by one shows in the number.
    uint16_t p32[96], p34[96], p36[96], p38[80];
    for (int i = 0; i < 96; ++i) {
        p32[i] = static_cast<uint16_t>(1000 + i);
        p34[i] = static_cast<uint16_t>(2000 + i);
        p36[i] = static_cast<uint16_t>(3000 + i);
    }
    for (int i = 0; i < 80; ++i) p38[i] = static_cast<uint16_t>(40000 + i);
    uint16_t t[896];
    WJXBase::BuildCurveTable(t, p32, p34, p36, p38);
    // The spots sit at the edges of each stretch. The 96 values of p32 fill 129 to 224, those of
    // p34 385 to 480, those of p36 641 to 736, and the 80 of p38 fill 768 to 847. Behind p32 the
    // values rise by 256 an entry on average up to 240 (4352 + 15 x 256 = 8192), then by 512 (8704
    // + 14 x 512 = 15872). At the end, 1296 + 46 x 16 = 2032; another 16 would give 2048, but the
    // last entry is 2047.
    struct Spot { int at; int value; } spots[] = {
        {0, 0}, {128, 0}, {129, 1000}, {224, 1095}, {225, 4352}, {240, 8192}, {241, 8704}, {255, 15872},
        {256, 9}, {384, 0}, {385, 2000}, {480, 2095}, {481, 1056}, {511, 1987}, {512, 9}, {640, 0},
        {641, 3000}, {736, 3095}, {737, 1056}, {767, 1987}, {768, 40000}, {847, 40079}, {848, 1296},
        {894, 2032}, {895, 2047},
    };
    for (const Spot& s : spots) EXPECT_EQ(t[s.at], s.value) << "entry " << s.at;
}
