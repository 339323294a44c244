// The serialisation helpers: exact element types, one write per key, points as
// dictionaries of "X" and "Y", and outputs untouched on failure.
#include <gtest/gtest.h>

#include "XpSerialize.h"

namespace {

// A small settings object written and read through the helpers.
class Sample : public XpSerialize {
public:
    // The reads are chained with &&, so the first one that fails ends the chain. Members read
    // before it already hold their new values, which means a failed Read can leave the object
    // partly updated.
    int Read(XpIniElement* node) override {
        return ReadDouble(node, "Gain", &gain) && ReadInt(node, "Count", &count) &&
                       ReadString(node, "Name", &name) && ReadPoint(node, "Origin", &origin)
                   ? 0
                   : XP_E_GENERIC;
    }
    // Writes in the order Gain, Count, Name, Origin and stops at the first failure. Keys written
    // before that stay in the node.
    int Write(XpIniElement* node) override {
        return WriteDouble(node, "Gain", gain) && WriteInt(node, "Count", count) &&
                       WriteString(node, "Name", name) && WritePoint(node, "Origin", origin)
                   ? 0
                   : XP_E_GENERIC;
    }

    double gain = 0;
    int32_t count = 0;
    XpString name;
    XpPointTemplate<double> origin;
};

// Owns the tree of one test. Elements found through p belong to the tree and must not be used
// after the Root goes out of scope.
struct Root {
    Root() : p(XpIniDict::CreateRoot()) {}
    ~Root() { XpIniDict::DeleteRoot(p); }
    XpIniDict* p;
};

} // namespace

TEST(XpSerialize, WriteThenReadGivesTheObjectBack) {
    Root root;
    Sample out;
    out.gain = 1.25;
    out.count = -7;
    out.name = "Tone";
    out.origin = XpPointTemplate<double>(3.5, -2);
    ASSERT_EQ(out.Write(root.p), 0);
    // The point becomes a nested dictionary, and its coordinates are reached by a path such as
    // "Origin/X".
    EXPECT_EQ(root.p->Find("Origin")->GetType(), XpIniElement::kDict);
    EXPECT_EQ(root.p->Find("Origin/X")->GetType(), XpIniElement::kReal);
    EXPECT_EQ(root.p->Find("Count")->GetType(), XpIniElement::kInt);

    Sample in;
    ASSERT_EQ(in.Read(root.p), 0);
    EXPECT_EQ(in.gain, 1.25);
    EXPECT_EQ(in.count, -7);
    EXPECT_STREQ(in.name.c_str(), "Tone");
    EXPECT_EQ(in.origin.x, 3.5);
    EXPECT_EQ(in.origin.y, -2);

    // A second Write into the same node fails at the first existing key.
    EXPECT_EQ(out.Write(root.p), XP_E_GENERIC);
}

TEST(XpSerialize, ReadersDemandTheExactTypeAndLeaveOutputsOnFailure) {
    Root root;
    Sample s;
    ASSERT_TRUE(s.WriteInt(root.p, "i", 5));
    ASSERT_TRUE(s.WriteDouble(root.p, "d", 0.1));
    ASSERT_TRUE(s.WriteString(root.p, "s", "text"));

    double d = 9.5;
    // The element holds the integer 5, which a double could represent, yet it is refused: the
    // readers don't convert between kinds of number.
    EXPECT_FALSE(s.ReadDouble(root.p, "i", &d));
    EXPECT_EQ(d, 9.5);
    EXPECT_FALSE(s.ReadDouble(root.p, "missing", &d));
    int32_t i = 4;
    EXPECT_FALSE(s.ReadInt(root.p, "d", &i));
    EXPECT_EQ(i, 4);
    XpString text("kept");
    EXPECT_FALSE(s.ReadString(root.p, "i", &text));
    EXPECT_STREQ(text.c_str(), "kept");
    float f = 3.0f;
    EXPECT_FALSE(s.ReadFloat(root.p, "s", &f));
    EXPECT_EQ(f, 3.0f);
    // A float has no element type of its own: it is read from a real and narrowed, so the double
    // 0.1 arrives as 0.1f.
    EXPECT_TRUE(s.ReadFloat(root.p, "d", &f));
    EXPECT_EQ(f, 0.1f);
    XpPointTemplate<double> p(1, 2);
    EXPECT_FALSE(s.ReadPoint(root.p, "d", &p));
    EXPECT_EQ(p.x, 1);
}

TEST(XpSerialize, WritersFailOnAnExistingKeyAndKeepTheFirstValue) {
    Root root;
    Sample s;
    EXPECT_TRUE(s.WriteInt(root.p, "n", 1));
    EXPECT_FALSE(s.WriteInt(root.p, "n", 2));
    int32_t n = 0;
    ASSERT_TRUE(s.ReadInt(root.p, "n", &n));
    EXPECT_EQ(n, 1);
    // The type of the new value makes no difference: the key is taken, so the write fails.
    EXPECT_FALSE(s.WriteDouble(root.p, "n", 2.0));

    // WritePoint on an existing key writes nothing.
    ASSERT_TRUE(s.WriteString(root.p, "pt", "not a point"));
    EXPECT_FALSE(s.WritePoint(root.p, "pt", XpPointTemplate<double>(1, 2)));
    EXPECT_EQ(root.p->Find("pt")->GetType(), XpIniElement::kString);
    // Only "n" and "pt" exist: the failed writes added nothing.
    EXPECT_EQ(root.p->GetCount(), 2);

    // Keys may be paths below existing containers.
    EXPECT_FALSE(s.WriteInt(root.p, "sub/v", 3));
    ASSERT_EQ(root.p->Add("sub", XpIniElement::kDict, 0), 0);
    EXPECT_TRUE(s.WriteInt(root.p, "sub/v", 3));
    EXPECT_TRUE(s.ReadInt(root.p, "sub/v", &n));
    EXPECT_EQ(n, 3);
}

TEST(XpSerialize, PointWithOnlyXStoresXAndKeepsY) {
    Root root;
    Sample s;
    ASSERT_EQ(root.p->Add("pt", XpIniElement::kDict, 0), 0);
    ASSERT_TRUE(s.WriteDouble(root.p->Find("pt"), "X", 4.5));
    XpPointTemplate<double> p(-1, -1);
    // X is stored before Y is looked up, so a failed ReadPoint can change half the point: (-1, -1)
    // becomes (4.5, -1).
    EXPECT_FALSE(s.ReadPoint(root.p, "pt", &p));
    EXPECT_EQ(p.x, 4.5);
    EXPECT_EQ(p.y, -1);

    // "Y" of the wrong type fails the same way.
    ASSERT_TRUE(s.WriteInt(root.p->Find("pt"), "Y", 2));
    // The previous read overwrote x, so the point is reset before the next attempt.
    p = XpPointTemplate<double>(-1, -1);
    EXPECT_FALSE(s.ReadPoint(root.p, "pt", &p));
    EXPECT_EQ(p.y, -1);
}
