// Settings trees as property lists: round trips through files, data and the
// pasteboard, the type mapping (single-precision reals, 32-bit integers,
// calendar-day dates in the writer's zone), the load and save failure codes,
// and hostile data that must neither crash nor exhaust the stack.
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "XpAutoreleasePool.h"
#include "XpGnustepDaemons.h"
#include "XpIniElement.h"
#include "XpTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

long long TextValue(const char* text) { return static_cast<long long>(reinterpret_cast<intptr_t>(text)); }

struct Root {
    Root() : p(XpIniDict::CreateRoot()) {}
    ~Root() { XpIniDict::DeleteRoot(p); }
    XpIniDict* p;
};

NSData* DataOf(const std::string& text) { return [NSData dataWithBytes:text.data() length:text.size()]; }

std::string TextOf(NSData* data) {
    return std::string(static_cast<const char*>([data bytes]), [data length]);
}

std::string Plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// The sample tree: every element type, containers nested.
void BuildSample(XpIniDict* root) {
    ASSERT_EQ(root->Add("Flag", XpIniElement::kBool, 1), 0);
    ASSERT_EQ(root->Add("Off", XpIniElement::kBool, 0), 0);
    ASSERT_EQ(root->Add("Count", XpIniElement::kInt, 7), 0);
    ASSERT_EQ(root->Add("Negative", XpIniElement::kInt, -123456), 0);
    ASSERT_EQ(root->Add("Gain", XpIniElement::kReal, 0), 0);
    ASSERT_EQ(root->Find("Gain")->SetReal(1.5), 0);
    ASSERT_EQ(root->Add("Name", XpIniElement::kString, TextValue("Caf\xC3\xA9 <&> \"x\"")), 0);
    ASSERT_EQ(root->Add("Blob", XpIniElement::kMemChunk, 0), 0);
    XpMemoryFile bytes;
    bytes.Write("\x00\x01\xFE\xFF", 4);
    ASSERT_EQ(static_cast<XpIniMemChunk*>(root->Find("Blob"))->SetMemChunk(bytes), 0);
    ASSERT_EQ(root->Add("Empty", XpIniElement::kMemChunk, 0), 0);
    ASSERT_EQ(root->Add("Items", XpIniElement::kArray, 0), 0);
    ASSERT_EQ(root->Add("Items/-1", XpIniElement::kInt, 1), 0);
    ASSERT_EQ(root->Add("Items/-1", XpIniElement::kInt, 2), 0);
    ASSERT_EQ(root->Add("Sub", XpIniElement::kDict, 0), 0);
    ASSERT_EQ(root->Add("Sub/When", XpIniElement::kDate, 0), 0);
    ASSERT_EQ(static_cast<XpIniDate*>(root->Find("Sub/When"))->SetDate(XpDateTime(2005, 3, 14, 0, 0, 0)), 0);
    ASSERT_EQ(root->Add("Sub/Nested", XpIniElement::kArray, 0), 0);
    ASSERT_EQ(root->Add("Sub/Nested/-1", XpIniElement::kDict, 0), 0);
    ASSERT_EQ(root->Add("Sub/Nested/0/Text", XpIniElement::kString, TextValue("")), 0);
}

// Deep comparison of two subtrees: types, values and children.
void ExpectSameTree(XpIniElement* a, XpIniElement* b, const std::string& where) {
    ASSERT_NE(a, nullptr) << where;
    ASSERT_NE(b, nullptr) << where;
    ASSERT_EQ(a->GetType(), b->GetType()) << where;
    switch (a->GetType()) {
    case XpIniElement::kBool: {
        bool x = false, y = true;
        a->GetBool(&x);
        b->GetBool(&y);
        EXPECT_EQ(x, y) << where;
        break;
    }
    case XpIniElement::kInt: {
        int32_t x = 0, y = 1;
        a->GetInt(&x);
        b->GetInt(&y);
        EXPECT_EQ(x, y) << where;
        break;
    }
    case XpIniElement::kReal: {
        double x = 0, y = 1;
        a->GetReal(&x);
        b->GetReal(&y);
        EXPECT_EQ(x, y) << where;
        break;
    }
    case XpIniElement::kString: {
        XpString x, y("-");
        a->GetString(&x);
        b->GetString(&y);
        EXPECT_STREQ(x.c_str(), y.c_str()) << where;
        break;
    }
    case XpIniElement::kMemChunk: {
        XpMemoryFile x, y;
        a->GetMemChunk(&x);
        b->GetMemChunk(&y);
        ASSERT_EQ(x.GetSize(), y.GetSize()) << where;
        if (x.GetSize() > 0) {
            EXPECT_EQ(std::memcmp(x.GetData(), y.GetData(), static_cast<size_t>(x.GetSize())), 0) << where;
        }
        break;
    }
    case XpIniElement::kDate: {
        XpDateTime x, y;
        a->GetDate(&x);
        b->GetDate(&y);
        EXPECT_TRUE(x == y) << where << ": " << x.GetValue() << " vs " << y.GetValue();
        break;
    }
    case XpIniElement::kArray:
        ASSERT_EQ(a->GetCount(), b->GetCount()) << where;
        for (int i = 0; i < a->GetCount(); ++i)
            ExpectSameTree(a->GetAt(i), b->GetAt(i), where + "/" + std::to_string(i));
        break;
    case XpIniElement::kDict: {
        ASSERT_EQ(a->GetCount(), b->GetCount()) << where;
        // The sample's keys; a key missing in b fails the Find.
        for (const char* key : {"Flag", "Off", "Count", "Negative", "Gain", "Name", "Blob", "Empty", "Items",
                                "Sub", "When", "Nested", "Text"}) {
            XpIniElement* x = a->Find(key);
            if (x)
                ExpectSameTree(x, b->Find(key), where + "/" + key);
        }
        break;
    }
    }
}

// Sets TZ and GNUSTEP_TZ for the scope.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        Save("TZ", &m_tz, &m_hadTz);
        Save("GNUSTEP_TZ", &m_gsTz, &m_hadGsTz);
        setenv("TZ", zone, 1);
        setenv("GNUSTEP_TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        Restore("TZ", m_tz, m_hadTz);
        Restore("GNUSTEP_TZ", m_gsTz, m_hadGsTz);
        tzset();
    }

private:
    static void Save(const char* name, std::string* value, bool* had) {
        const char* v = getenv(name);
        *had = v != nullptr;
        if (v)
            *value = v;
    }
    static void Restore(const char* name, const std::string& value, bool had) {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    std::string m_tz, m_gsTz;
    bool m_hadTz = false, m_hadGsTz = false;
};

} // namespace

TEST(XpIniPlist, RoundTripThroughFileAndData) {
    Root tree;
    BuildSample(tree.p);
    xptest::TempDir dir;
    std::string path = dir.file("settings.plist");
    ASSERT_EQ(tree.p->Save(path.c_str()), 0);
    Bytes file = xptest::ReadFile(path);
    ASSERT_GE(file.size(), 5u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 5), "<?xml");

    Root fromFile;
    ASSERT_EQ(fromFile.p->Load(path.c_str()), 0);
    ExpectSameTree(tree.p, fromFile.p, "file");

    NSData* data = nil;
    ASSERT_EQ(tree.p->SaveToData(&data), 0);
    ASSERT_NE(data, nil);
    EXPECT_EQ(TextOf(data).compare(0, 5, "<?xml"), 0);
    EXPECT_NE(TextOf(data).find("<key>Flag</key>"), std::string::npos);
    EXPECT_NE(TextOf(data).find("<true/>"), std::string::npos);
    Root fromData;
    ASSERT_EQ(fromData.p->LoadFromData(data), 0);
    ExpectSameTree(tree.p, fromData.p, "data");

    // Saving again over the file replaces it.
    ASSERT_EQ(fromData.p->Remove("Sub"), 0);
    ASSERT_EQ(fromData.p->Save(path.c_str()), 0);
    ASSERT_EQ(fromFile.p->Load(path.c_str()), 0);
    EXPECT_EQ(fromFile.p->Find("Sub"), nullptr);
    EXPECT_NE(fromFile.p->Find("Flag"), nullptr);
}

TEST(XpIniPlist, RealsPassThroughSinglePrecisionAndIntegersKeep32Bits) {
    Root tree;
    ASSERT_EQ(tree.p->Add("r", XpIniElement::kReal, 0), 0);
    ASSERT_EQ(tree.p->Find("r")->SetReal(0.1), 0);
    NSData* data = nil;
    ASSERT_EQ(tree.p->SaveToData(&data), 0);
    Root back;
    ASSERT_EQ(back.p->LoadFromData(data), 0);
    double r = 0;
    ASSERT_EQ(back.p->Find("r")->GetReal(&r), 0);
    EXPECT_EQ(r, 0.10000000149011612);

    Root wide;
    ASSERT_EQ(wide.p->LoadFromData(DataOf(Plist("<dict><key>big</key><integer>5000000000</integer>"
                                                 "<key>neg</key><integer>-5000000000</integer>"
                                                 "<key>d</key><real>2.5</real></dict>"))),
              0);
    int32_t i = 0;
    ASSERT_EQ(wide.p->Find("big")->GetInt(&i), 0);
    EXPECT_EQ(i, 705032704);
    ASSERT_EQ(wide.p->Find("neg")->GetInt(&i), 0);
    EXPECT_EQ(i, -705032704);
    ASSERT_EQ(wide.p->Find("d")->GetReal(&r), 0);
    EXPECT_EQ(r, 2.5);

    // Above 2^63-1 the number is of an unsupported kind.
    Root huge;
    EXPECT_EQ(huge.p->LoadFromData(DataOf(Plist("<dict><key>q</key><integer>18446744073709551615</integer></dict>"))),
              XP_E_INI_FORMAT);
}

namespace {

uint64_t BitsOf(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// The edge values of the float format and a few decimals that a float
// cannot hold, then 2,000 floats of random bit patterns (every exponent,
// denormals included), then NaN and the infinities.
std::vector<float> RealSamples() {
    const float denormalMax = std::nextafter(FLT_MIN, 0.0f);
    std::vector<float> v = {0.0f,   -0.0f,       FLT_TRUE_MIN, -FLT_TRUE_MIN, denormalMax, FLT_MIN, -FLT_MIN,
                            FLT_MAX, -FLT_MAX,   1.0f / 3,     -2.0f / 3,     0.1f,        0.7f,    1.0f,
                            -1.0f,   16777215.0f, std::nextafter(1.0f, 0.0f)};
    std::mt19937 rng(20061);
    while (v.size() < 2017) {
        const uint32_t bits = static_cast<uint32_t>(rng());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f))
            v.push_back(f);
    }
    v.push_back(std::numeric_limits<float>::quiet_NaN());
    v.push_back(std::numeric_limits<float>::infinity());
    v.push_back(-std::numeric_limits<float>::infinity());
    return v;
}

void ExpectSameReals(XpIniElement* array, const std::vector<float>& expected, const char* how) {
    ASSERT_NE(array, nullptr) << how;
    ASSERT_EQ(array->GetCount(), static_cast<int>(expected.size())) << how;
    for (size_t i = 0; i < expected.size(); ++i) {
        double d = 0;
        ASSERT_EQ(array->GetAt(static_cast<int>(i))->GetReal(&d), 0) << how;
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(d)) << how << " item " << i;
        } else {
            // The element holds the float widened to double, exactly.
            EXPECT_EQ(BitsOf(d), BitsOf(static_cast<double>(expected[i])))
                << how << " item " << i << ": " << static_cast<double>(expected[i]) << " came back as " << d;
        }
    }
}

} // namespace

TEST(XpIniPlist, FloatRealsReadBackBitForBit) {
    const std::vector<float> samples = RealSamples();
    Root tree;
    ASSERT_EQ(tree.p->Add("Reals", XpIniElement::kArray, 0), 0);
    XpIniElement* reals = tree.p->Find("Reals");
    for (float f : samples) {
        int index = reals->GetCount();
        ASSERT_EQ(reals->InsertAt(index, XpIniElement::kReal, 0), 0);
        ASSERT_EQ(reals->GetAt(index)->SetReal(f), 0);
    }

    NSData* data = nil;
    ASSERT_EQ(tree.p->SaveToData(&data), 0);
    Root fromData;
    ASSERT_EQ(fromData.p->LoadFromData(data), 0);
    ExpectSameReals(fromData.p->Find("Reals"), samples, "data");

    xptest::TempDir dir;
    std::string path = dir.file("reals.plist");
    ASSERT_EQ(tree.p->Save(path.c_str()), 0);
    Root fromFile;
    ASSERT_EQ(fromFile.p->Load(path.c_str()), 0);
    ExpectSameReals(fromFile.p->Find("Reals"), samples, "file");

    // Written by the shortest decimal of the float where Foundation prints
    // it so, not cut to 7 digits nor padded with the float's binary tail.
    const std::string text = TextOf(data);
    for (const char* real : {"<real>0.33333334</real>", "<real>0.1</real>", "<real>0.7</real>", "<real>-0</real>"})
        EXPECT_NE(text.find(real), std::string::npos) << real;
}

// Reals of earlier versions (7 significant digits), of this one (shortest
// decimal) and written as doubles (16 or 17 digits) all read as the float
// nearest to their text.
TEST(XpIniPlist, RealsOfEveryWrittenFormRead) {
    const char* const texts[] = {
        "0.3333333",           "0.33333334",   "0.3333333432674408", "0.33333334326744080",
        "0.1",                 "0.1000000015", "2.5",                "-1",
        "1.401298464324817e-45", "3.4028235e+38", "1e-40",           "-0",
    };
    std::string body = "<dict><key>r</key><array>";
    for (const char* t : texts)
        body += std::string("<real>") + t + "</real>";
    body += "</array></dict>";
    Root tree;
    ASSERT_EQ(tree.p->LoadFromData(DataOf(Plist(body))), 0);
    std::vector<float> expected;
    for (const char* t : texts)
        expected.push_back(std::strtof(t, nullptr));
    ExpectSameReals(tree.p->Find("r"), expected, "text");
}

TEST(XpIniPlist, DatesAreTheCalendarDayOfTheWritersZone) {
    const struct {
        const char* zone;
        const char* stored;
    } cases[] = {{"Asia/Tokyo", "<date>2005-03-13T15:00:00Z</date>"},
                 {"America/New_York", "<date>2005-03-14T05:00:00Z</date>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ZoneScope zone(c.zone);
        Root tree;
        ASSERT_EQ(tree.p->Add("d", XpIniElement::kDate, 0), 0);
        ASSERT_EQ(static_cast<XpIniDate*>(tree.p->Find("d"))->SetDate(XpDateTime(2005, 3, 14, 15, 30, 0)), 0);
        NSData* data = nil;
        ASSERT_EQ(tree.p->SaveToData(&data), 0);
        EXPECT_NE(TextOf(data).find(c.stored), std::string::npos) << TextOf(data);

        Root back;
        ASSERT_EQ(back.p->LoadFromData(data), 0);
        XpDateTime d;
        ASSERT_EQ(back.p->Find("d")->GetDate(&d), 0);
        EXPECT_EQ(d.GetYear(), 2005);
        EXPECT_EQ(d.GetMonth(), 3);
        EXPECT_EQ(d.GetDay(), 14);
        EXPECT_EQ(d.GetHour(), 0);
        EXPECT_EQ(d.GetMinute(), 0);
        EXPECT_EQ(d.GetSecond(), 0);
    }
}

TEST(XpIniPlist, LoadFailuresAndTheOldTextFormat) {
    xptest::TempDir dir;
    Root tree;
    ASSERT_EQ(tree.p->Add("stale", XpIniElement::kInt, 1), 0);
    EXPECT_EQ(tree.p->Load(dir.file("missing.plist").c_str()), XP_E_FILE_NOT_FOUND);
    EXPECT_EQ(tree.p->GetCount(), 0);

    std::string junk = dir.file("junk.plist");
    ASSERT_TRUE(xptest::WriteFile(junk, {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 's', 't', ' ', '{'}));
    EXPECT_EQ(tree.p->Load(junk.c_str()), XP_E_INI_FORMAT);
    std::string array = dir.file("array.plist");
    std::string arrayText = Plist("<array><integer>1</integer></array>");
    ASSERT_TRUE(xptest::WriteFile(array, Bytes(arrayText.begin(), arrayText.end())));
    EXPECT_EQ(tree.p->Load(array.c_str()), XP_E_INI_FORMAT);
    EXPECT_EQ(tree.p->Load(dir.path().c_str()), XP_E_FILE_NOT_SUPPORTED);  // a folder is not read
    // Nested deep enough to overflow the parser's stack.
    std::string deep = dir.file("deep.plist");
    std::string deepText = "{ a = " + std::string(200000, '(') + std::string(200000, ')') + "; }";
    ASSERT_TRUE(xptest::WriteFile(deep, Bytes(deepText.begin(), deepText.end())));
    EXPECT_EQ(tree.p->Load(deep.c_str()), XP_E_INI_FORMAT);

    std::string old = dir.file("old.plist");
    std::string oldText = "{ Name = \"abc\"; Items = (\"x\", \"y\"); Sub = { a = b; }; Blob = <0102>; }";
    ASSERT_TRUE(xptest::WriteFile(old, Bytes(oldText.begin(), oldText.end())));
    ASSERT_EQ(tree.p->Load(old.c_str()), 0);
    XpString s;
    ASSERT_EQ(tree.p->Find("Sub/a")->GetString(&s), 0);
    EXPECT_STREQ(s.c_str(), "b");
    EXPECT_EQ(tree.p->Find("Items")->GetCount(), 2);
    EXPECT_EQ(tree.p->Find("Blob")->GetType(), XpIniElement::kMemChunk);
}

TEST(XpIniPlist, HostileDataIsRefusedWithoutHarm) {
    auto nested = [](const char* open, const char* close, int n) {
        std::string s = "<dict><key>a</key>";
        for (int i = 0; i < n; ++i)
            s += open;
        for (int i = 0; i < n; ++i)
            s += close;
        return Plist(s + "</dict>");
    };
    const struct {
        const char* what;
        std::string data;
    } refused[] = {
        // Nesting: the root and 512 arrays is one level too deep.
        {"513 levels", nested("<array>", "</array>", 512)},
        // Deep enough to overflow the parser's own stack.
        {"200000 levels, XML", nested("<array>", "</array>", 200000)},
        {"200000 levels, text", "{ a = " + std::string(200000, '(') + std::string(200000, ')') + "; }"},
        // Forms on which the platform's data parser raises.
        {"GNUstep binary", std::string("\x01\x02\x03\xff", 4)},
        // Its reader took these six bytes for a 16.5 GB object and asked malloc for it.
        {"GNUstep binary, no zero byte", "\x01\x03{;\n}"},
        {"binary plist", std::string("bplist00\x01\x02\x00\x00\xff\xff\xff\xff\x01\x02\x03\x04\x05\x06\x07\x08", 24)},
        {"text not UTF-8", Plist("<dict><key>a</key><string>\xff\xfe</string></dict>")},
        {"bad date", Plist("<dict><key>a</key><date>2005-00Z</date></dict>")},
        {"UTF-16", std::string("\xff\xfe<\0p\0", 6)},
        // Not a dictionary, or nothing at all.
        {"root array", Plist("<array><integer>1</integer></array>")},
        {"empty", ""},
        {"text", "just some words"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Root tree;
        ASSERT_EQ(tree.p->Add("stale", XpIniElement::kInt, 1), 0);
        EXPECT_EQ(tree.p->LoadFromData(DataOf(c.data)), XP_E_INI_FORMAT);
        EXPECT_EQ(tree.p->Find("stale"), nullptr);
    }
    Root tree;
    EXPECT_EQ(tree.p->LoadFromData(nil), XP_E_INI_FORMAT);

    // The deepest accepted list: the root and 511 arrays.
    ASSERT_EQ(tree.p->LoadFromData(DataOf(nested("<array>", "</array>", 511))), 0);
    XpIniElement* e = tree.p->Find("a");
    int depth = 1;
    while (e && e->GetType() == XpIniElement::kArray) {
        ++depth;
        e = e->GetAt(0);
    }
    EXPECT_EQ(depth, 512);
    // Empty containers written as <array/> do not count as open.
    std::string flat = "<dict>";
    for (int i = 0; i < 600; ++i)
        flat += "<key>k" + std::to_string(i) + "</key><array/>";
    ASSERT_EQ(tree.p->LoadFromData(DataOf(Plist(flat + "</dict>"))), 0);
    EXPECT_EQ(tree.p->GetCount(), 600);
}

TEST(XpIniPlist, SaveRefusesWhatHasNoStoredFormAndLeavesTheTarget) {
    xptest::TempDir dir;
    std::string path = dir.file("keep.plist");
    ASSERT_TRUE(xptest::WriteFile(path, {'o', 'l', 'd'}));

    // A text that is not UTF-8.
    Root bad;
    ASSERT_EQ(bad.p->Add("s", XpIniElement::kString, TextValue("\xff\xfe")), 0);
    EXPECT_EQ(bad.p->Save(path.c_str()), XP_E_INI_WRITE);
    NSData* data = nil;
    EXPECT_EQ(bad.p->SaveToData(&data), XP_E_NO_MEMORY);
    // Also inside an array, and as a key.
    Root inArray;
    ASSERT_EQ(inArray.p->Add("a", XpIniElement::kArray, 0), 0);
    ASSERT_EQ(inArray.p->Add("a/-1", XpIniElement::kString, TextValue("\xc3")), 0);
    EXPECT_EQ(inArray.p->Save(path.c_str()), XP_E_INI_WRITE);
    Root badKey;
    ASSERT_EQ(badKey.p->Add("\xff", XpIniElement::kInt, 1), 0);
    EXPECT_EQ(badKey.p->Save(path.c_str()), XP_E_INI_WRITE);

    // A date that was never set has no calendar day to store.
    Root unset;
    ASSERT_EQ(unset.p->Add("d", XpIniElement::kDate, 0), 0);
    EXPECT_EQ(unset.p->Save(path.c_str()), XP_E_INI_WRITE);
    EXPECT_EQ(unset.p->SaveToData(&data), XP_E_NO_MEMORY);

    EXPECT_EQ(xptest::ReadFile(path), (Bytes{'o', 'l', 'd'}));

    // A missing folder.
    Root ok;
    ASSERT_EQ(ok.p->Add("x", XpIniElement::kInt, 1), 0);
    EXPECT_EQ(ok.p->Save(dir.file("no/such/folder.plist").c_str()), XP_E_FILE_NOT_FOUND);
    EXPECT_FALSE(xptest::FileExists(dir.file("no")));
}

TEST(XpIniPlist, SaveToAnUnwritableTargetReportsItAndChangesNothing) {
    xptest::TempDir dir;
    // A folder the unprivileged user cannot write, holding a file it cannot
    // write and a file it can.
    std::string locked = dir.file("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    std::string readOnly = locked + "/ro.plist";
    std::string writable = locked + "/rw.plist";
    ASSERT_TRUE(xptest::WriteFile(readOnly, {'o', 'l', 'd'}));
    ASSERT_TRUE(xptest::WriteFile(writable, {'o', 'l', 'd'}));
    ASSERT_EQ(chmod(readOnly.c_str(), 0644), 0);
    ASSERT_EQ(chmod(writable.c_str(), 0666), 0);
    std::string missing = locked + "/new.plist";

    Root tree;
    ASSERT_EQ(tree.p->Add("x", XpIniElement::kInt, 1), 0);
    XpIniDict* root = tree.p;
    int rc = xptest::RunAsUnprivileged([&]() {
        XpAutoreleasePool pool;
        int fail = 0;
        if (root->Save(readOnly.c_str()) != XP_E_FILE_ACCESS)
            fail = 1;
        else if (root->Save(missing.c_str()) != XP_E_FILE_ACCESS)
            fail = 2;
        // Writable itself, but the atomic replacement needs the folder.
        else if (root->Save(writable.c_str()) != XP_E_INI_WRITE)
            fail = 3;
        return fail;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(xptest::ReadFile(readOnly), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(xptest::ReadFile(writable), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(xptest::FileExists(missing));
}

TEST(XpIniPlist, PasteboardRoundTripAndMissingType) {
    ASSERT_TRUE(xptest::StartPasteboardServer());
    Root tree;
    BuildSample(tree.p);
    ASSERT_EQ(tree.p->SaveToPasteboard(@"org.tervalon.test.settings"), 0);

    Root back;
    ASSERT_EQ(back.p->Add("stale", XpIniElement::kInt, 1), 0);
    ASSERT_EQ(back.p->LoadFromPasteboard(@"org.tervalon.test.settings"), 0);
    EXPECT_EQ(back.p->Find("stale"), nullptr);
    ExpectSameTree(tree.p, back.p, "pasteboard");

    // Another type is not there: nothing is cleared.
    EXPECT_EQ(back.p->LoadFromPasteboard(@"org.tervalon.test.other"), XP_E_GENERIC);
    EXPECT_NE(back.p->Find("Flag"), nullptr);
    EXPECT_EQ(back.p->LoadFromPasteboard(nil), XP_E_GENERIC);
    EXPECT_EQ(back.p->SaveToPasteboard(nil), XP_E_GENERIC);
    EXPECT_NE(back.p->Find("Flag"), nullptr);
}
