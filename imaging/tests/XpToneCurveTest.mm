// Tone curve: tables, point editing, hit tests, raw-record import and the
// settings tree form (checked through Foundation's own property-list parser).
#import <Foundation/Foundation.h>

#include "ToneCurveData.h"
#include "XpIniElement.h"
#include "XpToneCurve.h"

#include <XpTestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace {

typedef XpToneCurve::Point Pt;

struct Root {
    Root() : p(XpIniDict::CreateRoot()) {}
    ~Root() { XpIniDict::DeleteRoot(p); }
    XpIniDict* p;
};

// A curve through exactly the given points, in the given order.
void SetPoints(XpToneCurve& c, const std::vector<Pt>& pts) {
    while (c.GetControlPointCount() > 0)
        c.RemoveControlPoint(0);
    for (size_t i = 0; i < pts.size(); ++i)
        c.InsertControlPoint(Pt(-1e9, 0)); // placeholders, replaced below
    for (size_t i = 0; i < pts.size(); ++i)
        c.SetControlPoint(static_cast<unsigned>(i), pts[i]);
}

std::vector<Pt> Points(const XpToneCurve& c) { return c.GetControlPoints(); }

voxa_tavik::ToneCurveData Record(int kind, int count, std::vector<std::pair<int, int>> pts) {
    voxa_tavik::ToneCurveData r;
    r.m_kind = kind;
    r.m_pointCount = count;
    for (size_t i = 0; i < pts.size() && i < 10; ++i) {
        r.m_points[i][0] = static_cast<uint16_t>(pts[i].first);
        r.m_points[i][1] = static_cast<uint16_t>(pts[i].second);
    }
    return r;
}

} // namespace

TEST(XpToneCurve, IdentityTables) {
    XpToneCurve c;
    EXPECT_TRUE(c.IsIdentity());
    EXPECT_EQ(c.GetBezierPoints().size(), 4u);
    const unsigned short* t = c.GetLUT16(65536);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[65535], 65534);
    int bad = 0;
    for (int k = 0; k < 65536; ++k)
        if (t[k] != k && t[k] != k - 1)
            ++bad;
    EXPECT_EQ(bad, 0);

    const unsigned char* t8 = c.GetLUT8(256);
    ASSERT_NE(t8, nullptr);
    EXPECT_EQ(t8[0], 0);
    EXPECT_EQ(t8[255], 254);
    for (int k = 0; k < 256; ++k)
        EXPECT_TRUE(t8[k] == k || t8[k] == k - 1) << k;

    // The identity's meaning is its points, not its mapping.
    c.InsertControlPoint(Pt(0.5, 0.5));
    EXPECT_FALSE(c.IsIdentity());
    c.Reset();
    EXPECT_TRUE(c.IsIdentity());
}

// (A sharp step between close points may overshoot in y, as the drawn curve
// does; these cases have none.)
TEST(XpToneCurve, MonotonicPointsGiveMonotonicTables) {
    const std::vector<std::vector<Pt>> cases = {
        {{0, 0}, {0.25, 0.6}, {0.5, 0.65}, {1, 1}},                     // strong lift
        {{0, 0}, {0.25, 0.1}, {0.75, 0.9}, {1, 1}},                     // S curve
        {{0, 0.2}, {0.1, 0.21}, {0.9, 0.99}, {1, 1}},                   // raised black
        {{0, 0}, {0.1, 0.5}, {0.5, 0.8}, {1, 1}},                       // steep start
        {{0.2, 0.1}, {0.8, 0.9}},                                       // ends inside
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        XpToneCurve c;
        SetPoints(c, cases[i]);
        ASSERT_EQ(Points(c).size(), cases[i].size());
        ASSERT_EQ(c.GetBezierPoints().size(), 3 * cases[i].size() - 2);
        const unsigned short* t = c.GetLUT16(65536);
        ASSERT_NE(t, nullptr);
        int drops = 0;
        for (int k = 1; k < 65536; ++k)
            if (t[k] < t[k - 1])
                ++drops;
        EXPECT_EQ(drops, 0);
        // Each control point lies on the curve (within a table step).
        for (const Pt& p : cases[i]) {
            int k = static_cast<int>(p.x * 65536);
            if (k > 65535)
                k = 65535;
            EXPECT_NEAR(t[k] / 65535.0, p.y, 0.005) << p.x;
        }
        // Before the first point the walk starts at input 0 with its level.
        EXPECT_EQ(t[0], static_cast<unsigned short>(cases[i][0].y * 65535));
        // Past the last point the last level holds.
        EXPECT_EQ(t[65535], static_cast<unsigned short>(cases[i].back().y * 65535 - (cases[i].back().x == 1 ? 1 : 0)));
    }
}

// Handles never reach past a neighbour in x, and the two handles of one
// segment never cross (a steep step between close points would otherwise run
// the segment backwards and put dips into the table).
TEST(XpToneCurve, SegmentsRunForwardInX) {
    const std::vector<std::vector<Pt>> cases = {
        {{0, 0}, {0.02, 0.8}, {0.9, 0.85}, {1, 1}},
        {{0, 0}, {0.3, 0.3}, {0.31, 0.9}, {0.32, 0.91}, {0.9, 0.95}, {1, 1}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        XpToneCurve c;
        SetPoints(c, cases[i]);
        const std::vector<Pt>& b = c.GetBezierPoints();
        ASSERT_EQ(b.size(), 3 * cases[i].size() - 2);
        for (size_t s = 0; s + 1 < cases[i].size(); ++s) {
            SCOPED_TRACE(testing::Message() << "case " << i << " segment " << s);
            EXPECT_LE(b[3 * s].x, b[3 * s + 1].x + 1e-12);
            EXPECT_LE(b[3 * s + 1].x, b[3 * s + 2].x + 1e-12);
            EXPECT_LE(b[3 * s + 2].x, b[3 * s + 3].x + 1e-12);
        }
    }
}

TEST(XpToneCurve, WidthAndSizeChangesRebuild) {
    XpToneCurve c;
    c.InsertControlPoint(Pt(0.5, 0.75));
    const unsigned short* a = c.GetLUT16(65536);
    ASSERT_NE(a, nullptr);
    std::vector<unsigned short> first(a, a + 65536);
    EXPECT_EQ(c.GetLUT16(65536), a); // current: same table, no rebuild

    const unsigned char* t8 = c.GetLUT8(256);
    ASSERT_NE(t8, nullptr);
    EXPECT_NEAR(t8[128], 0.75 * 255, 1.0);

    const unsigned short* again = c.GetLUT16(65536);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::vector<unsigned short>(again, again + 65536), first);

    // Same byte size, other width: the table is kept and refilled.
    const unsigned short* small = c.GetLUT16(256);
    ASSERT_NE(small, nullptr);
    const unsigned char* wide8 = c.GetLUT8(512);
    EXPECT_EQ(static_cast<const void*>(wide8), static_cast<const void*>(small));
    EXPECT_NEAR(wide8[256], 0.75 * 255, 1.0);
    EXPECT_EQ(wide8[0], 0);

    // A point change makes the table stale.
    c.SetControlPoint(1, Pt(0.5, 0.25));
    const unsigned char* moved = c.GetLUT8(512);
    EXPECT_NEAR(moved[256], 0.25 * 255, 1.0);
}

TEST(XpToneCurve, NothingToBuildFrom) {
    XpToneCurve c;
    EXPECT_EQ(c.GetLUT16(0), nullptr);
    EXPECT_EQ(c.GetLUT16(-5), nullptr);
    const unsigned short* t = c.GetLUT16(1024);
    ASSERT_NE(t, nullptr);

    c.RemoveControlPoint(1);
    EXPECT_EQ(c.GetBezierPoints().size(), 0u);
    // The old table as it stands where it can be read as asked; never a
    // table narrower or shorter than the request.
    EXPECT_EQ(c.GetLUT16(1024), t);
    EXPECT_EQ(c.GetLUT16(512), t);
    EXPECT_EQ(c.GetLUT16(2048), nullptr);
    EXPECT_EQ(c.GetLUT8(256), nullptr);
}

TEST(XpToneCurve, InsertionRules) {
    struct Case {
        Pt p;
        int index;
        double x;
    } cases[] = {
        {{0.5, 0.7}, 1, 0.5},
        {{0.0, 0.2}, 1, 0.01},  // on point 0: 1 % of the gap to the right
        {{1.0, 0.8}, 1, 0.99},  // on the last point: 1 % to the left
        {{1.5, 0.8}, 2, 1.5},   // past every point: appended
        {{-0.5, 0.1}, 0, -0.5}, // before every point
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.p.x);
        XpToneCurve c;
        EXPECT_EQ(c.InsertControlPoint(k.p), k.index);
        ASSERT_EQ(c.GetControlPointCount(), 3);
        EXPECT_DOUBLE_EQ(c.GetControlPoint(k.index)->x, k.x);
        EXPECT_DOUBLE_EQ(c.GetControlPoint(k.index)->y, k.p.y);
        EXPECT_EQ(c.GetBezierPoints().size(), 7u);
    }

    // Fewer than two points: appended whatever the order.
    XpToneCurve c;
    c.RemoveControlPoint(1);
    EXPECT_EQ(c.InsertControlPoint(Pt(-0.3, 0.5)), 1);
    EXPECT_EQ(c.GetControlPoint(1)->x, -0.3);

    // Equal x further in: left of that point, by 1 % of the gap before it.
    XpToneCurve d;
    d.InsertControlPoint(Pt(0.5, 0.5));
    EXPECT_EQ(d.InsertControlPoint(Pt(0.5, 0.9)), 1);
    EXPECT_DOUBLE_EQ(d.GetControlPoint(1)->x, 0.495);
    EXPECT_DOUBLE_EQ(d.GetControlPoint(2)->x, 0.5);
}

TEST(XpToneCurve, BadIndicesAreIgnored) {
    XpToneCurve c;
    c.SetControlPoint(2, Pt(0.3, 0.3));
    c.SetControlPoint(static_cast<unsigned>(-1), Pt(0.3, 0.3));
    c.RemoveControlPoint(2);
    c.RemoveControlPoint(static_cast<unsigned>(-1));
    EXPECT_TRUE(c.IsIdentity());
    EXPECT_EQ(c.GetControlPoint(2), nullptr);
    EXPECT_EQ(c.GetControlPoint(-1), nullptr);
}

TEST(XpToneCurve, FindAndNearCurve) {
    XpToneCurve c;
    EXPECT_EQ(c.FindControlPoint(Pt(0.05, 0.05)), 0);
    EXPECT_EQ(c.FindControlPoint(Pt(0.5, 0.5)), -1);
    EXPECT_EQ(c.FindControlPoint(Pt(0.95, 1.0)), 1);

    struct Case {
        Pt p;
        bool near;
    } cases[] = {
        {{0.5, 0.5}, true},   {{0.5, 0.56}, true},  {{0.5, 0.7}, false}, {{0.3, 0.1}, false},
        {{0.0, 0.0}, true},   {{0.98, 0.99}, true},   {{5.0, 5.0}, false}, {{-3.0, 0.0}, false},
        {{1e300, 0.5}, false}, {{std::numeric_limits<double>::quiet_NaN(), 0.5}, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.IsNearCurve(k.p), k.near) << k.p.x << "," << k.p.y;

    // The existing table is used as it stands, stale or 8-bit.
    XpToneCurve e;
    ASSERT_NE(e.GetLUT8(256), nullptr);
    e.SetControlPoint(1, Pt(1.0, 0.0));
    EXPECT_TRUE(e.IsNearCurve(Pt(0.5, 0.5)));
    EXPECT_FALSE(e.IsNearCurve(Pt(0.9, 0.05)));
}

TEST(XpToneCurve, RawRecords) {
    struct Case {
        const char* what;
        voxa_tavik::ToneCurveData record;
        std::vector<Pt> points;
    } cases[] = {
        {"three points", Record(2, 3, {{0, 100}, {255, 300}, {511, 511}}),
         {{0, 100 / 511.0}, {255 / 511.0, 300 / 511.0}, {1, 1}}},
        {"interior only", Record(2, 1, {{255, 255}}), {{0, 0}, {255 / 511.0, 255 / 511.0}}},
        {"two interior", Record(2, 2, {{100, 50}, {400, 450}}),
         {{100 / 511.0, 50 / 511.0}, {400 / 511.0, 450 / 511.0}}},
        {"ends only", Record(2, 2, {{0, 20}, {511, 400}}), {{0, 20 / 511.0}, {1, 400 / 511.0}}},
        {"no points", Record(2, 0, {}), {{0, 0}, {1, 1}}},
        {"negative count", Record(2, -7, {{255, 0}, {300, 0}}), {{0, 0}, {1, 1}}},
        {"count past the record", Record(2, 1000, {{10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 5},
                                                   {60, 6}, {70, 7}, {80, 8}, {90, 9}, {100, 10}}),
         {{10 / 511.0, 1 / 511.0}, {20 / 511.0, 2 / 511.0}, {30 / 511.0, 3 / 511.0}, {40 / 511.0, 4 / 511.0},
          {50 / 511.0, 5 / 511.0}, {60 / 511.0, 6 / 511.0}, {70 / 511.0, 7 / 511.0}, {80 / 511.0, 8 / 511.0},
          {90 / 511.0, 9 / 511.0}, {100 / 511.0, 10 / 511.0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        XpToneCurve c;
        c.InsertControlPoint(Pt(0.7, 0.2)); // replaced by the import
        c.SetFromRawCurve(k.record);
        std::vector<Pt> got = Points(c);
        ASSERT_EQ(got.size(), k.points.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].x, k.points[i].x) << i;
            EXPECT_DOUBLE_EQ(got[i].y, k.points[i].y) << i;
        }
        EXPECT_EQ(c.GetBezierPoints().size(), 3 * got.size() - 2);
    }

    XpToneCurve c;
    c.InsertControlPoint(Pt(0.7, 0.2));
    c.SetFromRawCurve(Record(-1, 2, {{0, 100}, {511, 0}}));
    EXPECT_EQ(c.GetControlPointCount(), 3);
    EXPECT_DOUBLE_EQ(c.GetControlPoint(1)->y, 0.2);
}

// Points outside the unit square, out of order or on top of each other: the
// table is written only inside its bounds (ASan checks) and holds levels of
// the curve, not garbage.
TEST(XpToneCurve, HostilePointsStayInsideTheTable) {
    const std::vector<std::vector<Pt>> cases = {
        {{-0.5, -2}, {0.5, 0.5}, {1.7, 3}},
        {{0, 0}, {0.8, 0.9}, {0.2, 0.1}, {1, 1}},
        {{1, 1}, {0, 0}},
        {{0, 0}, {0.5, 0.5}, {0.5, 0.5}, {1, 1}},
        {{0, 0}, {0, 0}, {1, 1}, {1, 1}},
        {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}},
        {{-1e12, 0}, {1e12, 1}},
        {{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0.5}, {1, 1}},
        {{0, 0}, {std::numeric_limits<double>::infinity(), 0.5}, {1, 1}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        XpToneCurve c;
        SetPoints(c, cases[i]);
        for (const Pt& b : c.GetBezierPoints()) {
            bool fromInput = false;
            for (const Pt& p : cases[i])
                fromInput = fromInput || !std::isfinite(p.x);
            if (!fromInput) {
                EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y));
            }
        }
        for (int n : {1, 7, 256, 65536}) {
            ASSERT_NE(c.GetLUT16(n), nullptr);
            ASSERT_NE(c.GetLUT8(n), nullptr);
        }
        EXPECT_FALSE(c.IsNearCurve(Pt(3, 3)));
    }

    // Coincident interior points still give the plain line.
    XpToneCurve c;
    SetPoints(c, {{0, 0}, {0.5, 0.5}, {0.5, 0.5}, {1, 1}});
    const unsigned short* t = c.GetLUT16(65536);
    for (int k = 0; k < 65536; k += 97)
        EXPECT_NEAR(t[k], k, 2) << k;
}

TEST(XpToneCurve, CopiesRebuildTheirOwnTable) {
    XpToneCurve a;
    a.InsertControlPoint(Pt(0.5, 0.9));
    const unsigned short* ta = a.GetLUT16(65536);

    XpToneCurve b(a);
    EXPECT_EQ(Points(b).size(), 3u);
    EXPECT_EQ(b.GetBezierPoints().size(), a.GetBezierPoints().size());
    const unsigned short* tb = b.GetLUT16(65536);
    ASSERT_NE(tb, nullptr);
    EXPECT_NE(tb, ta);
    EXPECT_EQ(std::memcmp(ta, tb, 65536 * 2), 0);

    XpToneCurve plain;
    const unsigned short* tid = plain.GetLUT16(65536);
    plain.CopyFrom(a);
    EXPECT_EQ(plain.GetLUT16(65536), tid); // same table, rebuilt
    EXPECT_EQ(std::memcmp(ta, tid, 65536 * 2), 0);

    // Copying the same points again changes nothing: the table is not even
    // rebuilt (a mark left in it survives); other points rebuild it.
    unsigned short* marked = plain.GetLUT16(65536);
    marked[7] = 12345;
    plain.CopyFrom(a);
    EXPECT_EQ(plain.GetLUT16(65536)[7], 12345);
    XpToneCurve other;
    other.InsertControlPoint(Pt(0.5, 0.2));
    plain.CopyFrom(other);
    EXPECT_NE(plain.GetLUT16(65536)[7], 12345);
    EXPECT_EQ(Points(plain).size(), 3u);

    XpToneCurve& self = a;
    a = self;
    EXPECT_EQ(Points(a).size(), 3u);
}

TEST(XpToneCurve, PropertyListForm) {
    xptest::TempDir dir;
    std::string path = dir.file("curve.plist");
    XpToneCurve c;
    c.InsertControlPoint(Pt(0.25, 0.4));
    {
        Root root;
        ASSERT_EQ(c.Write(root.p), 0);
        ASSERT_EQ(root.p->Save(path.c_str()), 0);
        // Writing twice into one node fails on the existing keys.
        EXPECT_EQ(c.Write(root.p), XP_E_GENERIC);
    }

    NSDictionary* plist = [NSDictionary dictionaryWithContentsOfFile:[NSString stringWithUTF8String:path.c_str()]];
    ASSERT_TRUE(plist != nil);
    NSDictionary* curve = [plist objectForKey:@"ToneCurve"];
    ASSERT_TRUE([curve isKindOfClass:[NSDictionary class]]);
    EXPECT_EQ([curve count], 4u);
    NSNumber* count = [curve objectForKey:@"ControlPointCount"];
    ASSERT_TRUE([count isKindOfClass:[NSNumber class]]);
    EXPECT_EQ([count intValue], 3);
    EXPECT_TRUE(std::strchr("dDfF", [count objCType][0]) == nullptr) << [count objCType];
    const double xs[] = {0, 0.25, 1}, ys[] = {0, 0.4, 1};
    for (int i = 0; i < 3; ++i) {
        NSDictionary* p = [curve objectForKey:[NSString stringWithFormat:@"ControlPoint%d", i]];
        ASSERT_TRUE([p isKindOfClass:[NSDictionary class]]) << i;
        NSNumber* x = [p objectForKey:@"X"];
        NSNumber* y = [p objectForKey:@"Y"];
        ASSERT_TRUE([x isKindOfClass:[NSNumber class]] && [y isKindOfClass:[NSNumber class]]);
        EXPECT_TRUE(std::strchr("dDfF", [x objCType][0]) != nullptr) << [x objCType];
        EXPECT_NEAR([x doubleValue], xs[i], 1e-6);
        EXPECT_NEAR([y doubleValue], ys[i], 1e-6);
    }

    Root back;
    ASSERT_EQ(back.p->Load(path.c_str()), 0);
    XpToneCurve d;
    ASSERT_EQ(d.Read(back.p), 0);
    ASSERT_EQ(d.GetControlPointCount(), 3);
    EXPECT_NEAR(d.GetControlPoint(1)->x, 0.25, 1e-6);
    EXPECT_NEAR(d.GetControlPoint(1)->y, 0.4, 1e-6);
    EXPECT_EQ(d.GetBezierPoints().size(), 7u);
}

TEST(XpToneCurve, FailedReadKeepsTheCurve) {
    auto build = [](XpIniDict* root, int count) {
        XpToneCurve c;
        c.InsertControlPoint(Pt(0.3, 0.6));
        c.InsertControlPoint(Pt(0.6, 0.8));
        EXPECT_EQ(c.Write(root), 0);
        root->Remove("ToneCurve/ControlPointCount");
        root->Add("ToneCurve/ControlPointCount", XpIniElement::kInt, count);
    };
    struct Case {
        const char* what;
        int count;
        const char* remove;
        const char* addAs;
        int addType;
    } cases[] = {
        {"third point without Y", 4, "ToneCurve/ControlPoint2/Y", nullptr, 0},
        {"point missing", 4, "ToneCurve/ControlPoint1", nullptr, 0},
        {"count beyond the points", 5, nullptr, nullptr, 0},
        {"count is a real", 4, "ToneCurve/ControlPointCount", "ToneCurve/ControlPointCount", XpIniElement::kReal},
        {"X is an integer", 4, "ToneCurve/ControlPoint3/X", "ToneCurve/ControlPoint3/X", XpIniElement::kInt},
        {"no curve", 4, "ToneCurve", nullptr, 0},
        {"curve is a string", 4, "ToneCurve", "ToneCurve", XpIniElement::kString},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Root root;
        build(root.p, k.count);
        if (k.remove) {
            ASSERT_EQ(root.p->Remove(k.remove), 0);
        }
        if (k.addAs) {
            ASSERT_EQ(root.p->Add(k.addAs, k.addType, 0), 0);
        }
        XpToneCurve c;
        c.InsertControlPoint(Pt(0.9, 0.1));
        EXPECT_EQ(c.Read(root.p), XP_E_GENERIC);
        ASSERT_EQ(c.GetControlPointCount(), 3);
        EXPECT_EQ(c.GetControlPoint(1)->x, 0.9);
        EXPECT_EQ(c.GetBezierPoints().size(), 7u);
    }

    // A count of 0 reads as a curve without points; no table is built then.
    Root root;
    build(root.p, 0);
    XpToneCurve c;
    const unsigned short* t = c.GetLUT16(65536);
    ASSERT_EQ(c.Read(root.p), 0);
    EXPECT_EQ(c.GetControlPointCount(), 0);
    EXPECT_EQ(c.GetBezierPoints().size(), 0u);
    EXPECT_EQ(c.GetLUT16(65536), t);
    EXPECT_EQ(t[65535], 65534);
}

void RequestTable(XpToneCurve* c, const unsigned short** out) {
    *out = c->GetLUT16(65536);
}

// Conversion threads asking for one stale table at once: one build, one
// pointer, one consistent table (run under ThreadSanitizer too).
TEST(XpToneCurve, ConcurrentTableRequests) {
    XpToneCurve c;
    c.InsertControlPoint(Pt(0.4, 0.7));
    XpToneCurve reference(c);
    const unsigned short* expected = reference.GetLUT16(65536);
    ASSERT_NE(expected, nullptr);
    for (int round = 0; round < 4; ++round) {
        c.SetControlPoint(1, Pt(0.4, 0.7)); // same point, stale table
        const unsigned short* got[8] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back(RequestTable, &c, &got[i]);
        for (std::thread& t : threads)
            t.join();
        std::set<const unsigned short*> distinct(got, got + 8);
        ASSERT_EQ(distinct.size(), 1u);
        ASSERT_NE(got[0], nullptr);
        EXPECT_EQ(std::memcmp(got[0], expected, 65536 * 2), 0);
    }
}
