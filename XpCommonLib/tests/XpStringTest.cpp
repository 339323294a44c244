// XpString: capacity rule, sharing and copy on write, aliasing of the own
// text, slicing and search, formatting across the stack/heap boundary, byte
// comparison and copies shared between threads.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "XpString.h"

namespace {

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// A text of n bytes that is not one repeated byte, so moved or cut copies show.
std::string Pattern(size_t n) {
    // The letters repeat after 26 bytes, so 31 bytes give the alphabet followed by "abcde". A copy
    // shifted by fewer than 26 places therefore looks different.
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

} // namespace

TEST(XpString, EmptyFormsHoldAValidEmptyText) {
    XpString def;
    XpString fromNull(static_cast<const char*>(nullptr));
    // Starts with a text, so that assigning null has something to replace.
    XpString assignedNull("x");
    assignedNull = static_cast<const char*>(nullptr);
    for (const XpString* s : {&def, &fromNull, &assignedNull}) {
        ASSERT_NE(s->c_str(), nullptr);
        EXPECT_STREQ(s->c_str(), "");
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_EQ(s->GetLength(), 0);
        EXPECT_EQ(s->GetCapacity(), 8);
    }
}

TEST(XpString, CapacityFollowsTheRoundingRule) {
    struct Case { size_t length; int capacity; };
    // The capacity includes the terminator. A length of 7 needs 8 bytes and fits the smallest
    // block, while 8 needs 9 and takes 16. Past 32 bytes these cases go in steps of 64: a length
    // of 32 needs 33 bytes and gets 64, and 130 needs 131 and gets 192.
    const Case cases[] = {{0, 8}, {7, 8}, {8, 16}, {31, 32}, {32, 64}, {63, 64}, {64, 128}, {130, 192}};
    for (const Case& c : cases) {
        XpString s(Repeat('x', c.length).c_str());
        EXPECT_EQ(s.GetCapacity(), c.capacity) << "length " << c.length;
        EXPECT_EQ(s.GetLength(), static_cast<int>(c.length));
    }
}

TEST(XpString, BlockShrinksOnlyWhenLargeAndLessThanHalfUsed) {
    XpString big(Repeat('x', 250).c_str());
    ASSERT_EQ(big.GetCapacity(), 256);
    // The new text needs 41 bytes, so a block of 64. That is less than half of 256, and the block
    // shrinks.
    big = Repeat('y', 40).c_str();
    EXPECT_EQ(big.GetCapacity(), 64);
    EXPECT_EQ(std::string(big.c_str()), Repeat('y', 40));

    XpString mid(Repeat('x', 100).c_str());
    ASSERT_EQ(mid.GetCapacity(), 128);
    // Needs only 8 of 128 bytes, yet the block stays, because 128 is not large enough for
    // shrinking to apply.
    mid = "";
    EXPECT_EQ(mid.GetCapacity(), 128);
    EXPECT_STREQ(mid.c_str(), "");

    // 256 with a 100-byte text: 128 is not below half of 256, so it stays.
    XpString keep(Repeat('x', 250).c_str());
    keep = Repeat('z', 100).c_str();
    EXPECT_EQ(keep.GetCapacity(), 256);

    // Appends grow by the same rule.
    XpString grow("1234567");
    // Seven characters and the terminator fill the block of 8, so one more character forces growth
    // to 16.
    grow.Append("8");
    EXPECT_EQ(grow.GetCapacity(), 16);
    EXPECT_STREQ(grow.c_str(), "12345678");
}

TEST(XpString, CopiesShareUntilOneChanges) {
    XpString a("shared text");
    XpString b;
    b = a;
    XpString c(a);
    // Equal text addresses prove that the three strings use one buffer.
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), c.c_str());

    b.Append("!");
    EXPECT_STREQ(a.c_str(), "shared text");
    EXPECT_STREQ(b.c_str(), "shared text!");
    EXPECT_NE(a.c_str(), b.c_str());

    c = "other";
    EXPECT_STREQ(a.c_str(), "shared text");
    EXPECT_STREQ(c.c_str(), "other");
    EXPECT_NE(a.c_str(), c.c_str());

    // Appending nothing still gives the changed string a buffer of its own.
    XpString d(a);
    // Append makes the buffer private before it looks at whether there is anything to add, so it
    // can serve to unshare a text.
    d.Append("");
    EXPECT_NE(a.c_str(), d.c_str());
    EXPECT_STREQ(d.c_str(), "shared text");
}

TEST(XpString, SelfAndSharedAssignmentKeepTheBuffer) {
    XpString a("abc");
    const char* before = a.c_str();
    XpString& self = a;
    a = self;
    a.Assign(self);
    EXPECT_EQ(a.c_str(), before);
    EXPECT_STREQ(a.c_str(), "abc");

    XpString b(a);
    // Both strings already share the buffer, so the assignment must neither free it nor replace
    // it.
    b = a;
    EXPECT_EQ(b.c_str(), before);
    EXPECT_STREQ(a.c_str(), "abc");
}

TEST(XpString, AppendingTheOwnTextDoublesIt) {
    XpString s("ab");
    // The source is the buffer being written. Its first copied byte overwrites its terminator, so
    // the length has to be fixed before copying, or the end would never be found.
    s.Append(s.c_str());
    EXPECT_STREQ(s.c_str(), "abab");

    // 31 bytes (block 32) doubled to 62 bytes: the block moves while copying.
    std::string p = Pattern(31);
    XpString t(p.c_str());
    ASSERT_EQ(t.GetCapacity(), 32);
    // The result needs 63 bytes with its terminator, which just fits a block of 64. The source
    // address belongs to the old block, so it has to be carried over to the new one.
    t += t.c_str();
    EXPECT_EQ(std::string(t.c_str()), p + p);
    EXPECT_EQ(t.GetCapacity(), 64);

    // Same with a shared buffer: the source is the buffer being unshared.
    XpString u(p.c_str());
    XpString keep(u);
    // The source starts in the middle of the shared buffer, so its offset of 20 has to survive the
    // unsharing. Eleven bytes are appended and keep must not see them.
    u.Append(u.c_str() + 20);
    EXPECT_EQ(std::string(u.c_str()), p + p.substr(20));
    EXPECT_EQ(std::string(keep.c_str()), p);

    // Large enough that realloc really moves the block.
    std::string big = Pattern(5000);
    XpString w(big.c_str());
    // Each pass doubles the text, so three passes turn 5000 bytes into 40000.
    for (int i = 0; i < 3; ++i) w.Append(w.c_str());
    EXPECT_EQ(std::string(w.c_str()), big + big + big + big + big + big + big + big);
}

TEST(XpString, AssigningASuffixOfTheOwnTextAcrossAShrink) {
    std::string p = Pattern(300);
    XpString s(p.c_str());
    ASSERT_EQ(s.GetCapacity(), 320);
    // Twenty bytes remain, which need 21 with the terminator and so a block of 24. They lie near
    // the end of the old block of 320 and would be lost if it were cut down before they were moved
    // to the front.
    s.Assign(s.c_str() + 280);
    EXPECT_EQ(std::string(s.c_str()), p.substr(280));
    EXPECT_EQ(s.GetCapacity(), 24);

    // Shared source: the other holder keeps the full text.
    XpString t(p.c_str());
    XpString keep(t);
    // The source belongs to the buffer that t gives up. It stays readable because keep still holds
    // that buffer.
    t = t.c_str() + 10;
    EXPECT_EQ(std::string(t.c_str()), p.substr(10));
    EXPECT_EQ(std::string(keep.c_str()), p);

    XpString same("same");
    same = same.c_str();
    EXPECT_STREQ(same.c_str(), "same");
}

TEST(XpString, LeftAndRight) {
    struct Case { const char* text; int count; const char* left; const char* right; };
    // Counts are clamped: zero or less gives an empty text, and a count past the length gives the
    // whole text.
    const Case cases[] = {
        {"abcdef", 2, "ab", "ef"},   {"abcdef", 0, "", ""},          {"abcdef", -3, "", ""},
        {"abcdef", 6, "abcdef", "abcdef"}, {"abcdef", 99, "abcdef", "abcdef"},
        {"", 0, "", ""},             {"", 5, "", ""},                 {"a/b", 1, "a", "b"},
    };
    for (const Case& c : cases) {
        XpString s(c.text);
        EXPECT_STREQ(s.Left(c.count).c_str(), c.left) << c.text << " Left(" << c.count << ")";
        EXPECT_STREQ(s.Right(c.count).c_str(), c.right) << c.text << " Right(" << c.count << ")";
    }
    XpString s("abcdef");
    // A count that covers the whole text returns a string sharing the buffer, so such a result
    // costs no copy. Because writes through GetAt reach all sharers, it is not independent of its
    // source.
    EXPECT_EQ(s.Left(6).c_str(), s.c_str());
    EXPECT_EQ(s.Right(7).c_str(), s.c_str());
    EXPECT_NE(s.Left(3).c_str(), s.c_str());
    EXPECT_EQ(s.Left(3).GetLength(), 3);
}

TEST(XpString, FindAndReverseFind) {
    struct Case { const char* text; const char* needle; int found; };
    // An empty needle is found at 0, even in an empty text. In "aab" the search has to start again
    // at the second "a" after its first attempt fails.
    const Case texts[] = {
        {"abcabc", "bc", 1}, {"abcabc", "", 0}, {"", "", 0}, {"abc", "abcd", -1}, {"abc", "x", -1}, {"aab", "ab", 1},
    };
    for (const Case& c : texts) EXPECT_EQ(XpString(c.text).Find(c.needle), c.found) << c.text << " / " << c.needle;

    struct CharCase { const char* text; char c; int first; int last; };
    const CharCase chars[] = {{"a/b/c", '/', 1, 3}, {"abc", 'x', -1, -1}, {"", 'a', -1, -1}, {"/", '/', 0, 0}};
    for (const CharCase& c : chars) {
        EXPECT_EQ(XpString(c.text).Find(c.c), c.first) << c.text;
        EXPECT_EQ(XpString(c.text).ReverseFind(c.c), c.last) << c.text;
    }
}

TEST(XpString, CompareGivesTheRawByteDifference) {
    std::string lo = "abc", hi = "abz", up = "ABC";
    XpString s(lo.c_str());
    // The value strcmp gives for these bytes (glibc: their difference), not a folded -1/0/1.
    EXPECT_EQ(s.Compare(hi.c_str()), strcmp(lo.c_str(), hi.c_str()));
    EXPECT_EQ(XpString(hi.c_str()).Compare(lo.c_str()), strcmp(hi.c_str(), lo.c_str()));
    EXPECT_EQ(s.Compare(lo.c_str()), 0);
    // Lower case letters have higher byte values than upper case ones ('a' is 97, 'A' is 65), so
    // "abc" comes after "ABC" until case is ignored.
    EXPECT_GT(s.Compare(up.c_str()), 0);
    EXPECT_EQ(s.CompareNoCase(up.c_str()), 0);
    EXPECT_LT(XpString("ABC").CompareNoCase("abd"), 0);
    // Null is accepted and sorts before this text.
    EXPECT_GT(s.Compare(nullptr), 0);

    // Ordering is by byte and not by alphabet: 'B' is 66 and 'a' is 97.
    EXPECT_TRUE(XpString("B") < XpString("a"));
    EXPECT_FALSE(XpString("a") < XpString("B"));
    EXPECT_FALSE(XpString("a") < XpString("a"));
}

TEST(XpString, EqualityComparesTextNotPointers) {
    // A separate buffer with the same text, so a comparison of addresses would give the wrong
    // answer.
    std::string buf = "text";
    XpString s("text");
    EXPECT_TRUE(s == buf.c_str());
    EXPECT_TRUE(buf.c_str() == s);
    EXPECT_TRUE(s == XpString(buf.c_str()));
    EXPECT_FALSE(s != XpString(buf.c_str()));
    EXPECT_TRUE(s != "other");
    EXPECT_TRUE("other" != s);
    // Null equals an empty string but not one with text.
    EXPECT_FALSE(s == nullptr);
    EXPECT_TRUE(XpString() == nullptr);
}

TEST(XpString, ByteOrderKeysAnOrderedMap) {
    std::map<XpString, int> m;
    m[XpString("b")] = 2;
    m[XpString("a")] = 1;
    m[XpString("B")] = 0;
    // A new string with the same text finds the existing entry and replaces its value, so the map
    // keeps three entries.
    m[XpString("a")] = 3;
    ASSERT_EQ(m.size(), 3u);
    auto it = m.begin();
    EXPECT_STREQ(it->first.c_str(), "B");
    EXPECT_STREQ((++it)->first.c_str(), "a");
    EXPECT_EQ(it->second, 3);
    EXPECT_STREQ((++it)->first.c_str(), "b");
}

TEST(XpString, ConcatenationForms) {
    XpString a("ab");
    XpString b("cd");
    EXPECT_STREQ((a + b).c_str(), "abcd");
    EXPECT_STREQ((a + "x").c_str(), "abx");
    EXPECT_STREQ(("x" + a).c_str(), "xab");
    // Both operands are the same string, and it still has to be unchanged afterwards.
    EXPECT_STREQ((a + a).c_str(), "abab");
    EXPECT_STREQ(a.c_str(), "ab");
    EXPECT_STREQ(b.c_str(), "cd");
    a += "e";
    // Null counts as nothing to append.
    a.Append(nullptr);
    EXPECT_STREQ(a.c_str(), "abe");
}

TEST(XpString, WritesThroughGetAtReachEveryCopy) {
    // Callers build a text and patch bytes in place; no unsharing happens.
    XpString sig("abcd");
    XpString copy(sig);
    // The non-const accessors hand out a reference into the shared buffer, so copy changes too.
    // Code that needs a private text has to unshare it first, for example by appending an empty
    // text.
    sig[0] = 'W';
    sig.GetAt(3) = 'Z';
    EXPECT_STREQ(sig.c_str(), "WbcZ");
    EXPECT_STREQ(copy.c_str(), "WbcZ");
    // The const reference selects the read-only accessors.
    const XpString& ro = sig;
    EXPECT_EQ(ro[1], 'b');
    EXPECT_EQ(ro.GetAt(2), 'c');
}

TEST(XpString, FormatAcrossTheStackAndHeapAttempts) {
    // A long %s followed by more arguments: a reused argument list would
    // print garbage or crash in the later attempts.
    for (size_t total : {size_t(255), size_t(256), size_t(511), size_t(512), size_t(1100), size_t(5000)}) {
        // The tail is 12 bytes, so the head is cut to total - 12 and the result has exactly the
        // wanted length. The pairs 255/256 and 511/512 lie on both sides of the point where the
        // terminator no longer fits a buffer of 256 or 512 bytes.
        const size_t tail = strlen("|42|xyz|q|-7");
        std::string head = Pattern(total - tail);
        std::string expected = head + "|42|xyz|q|-7";
        ASSERT_EQ(expected.size(), total);

        XpString s("old");
        s.Format("%s|%d|%s|%c|%ld", head.c_str(), 42, "xyz", 'q', -7L);
        EXPECT_EQ(std::string(s.c_str()), expected) << total;
        EXPECT_EQ(s.GetLength(), static_cast<int>(total));

        XpString t("pre:");
        // Holds the same buffer as t, so the append has to unshare before it writes.
        XpString shared(t);
        t.AppendFormat("%s|%d|%s|%c|%ld", head.c_str(), 42, "xyz", 'q', -7L);
        EXPECT_EQ(std::string(t.c_str()), "pre:" + expected) << total;
        EXPECT_STREQ(shared.c_str(), "pre:");
    }
    XpString e("x");
    e.Format("%s", "");
    EXPECT_STREQ(e.c_str(), "");
}

TEST(XpString, FormatOfTheOwnText) {
    XpString s("abc");
    // The argument points into the string's own buffer, so the output has to be complete before
    // that buffer is overwritten or released.
    s.Format("[%s]", s.c_str());
    EXPECT_STREQ(s.c_str(), "[abc]");
    s.AppendFormat("%s", s.c_str());
    EXPECT_STREQ(s.c_str(), "[abc][abc]");
}

TEST(XpString, FormatterErrorsEndTheAttempts) {
    // A wide character with no multibyte form makes vsnprintf fail (EILSEQ);
    // the attempts must stop rather than grow the buffer for ever.
    const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
    // Puts 400 valid bytes before the bad character, so the error is also met behind a long output
    // and not only at the very start.
    std::string longHead = Pattern(400);

    XpString s("keep");
    // A failed Format loses the old text and leaves the string empty, whereas a failed
    // AppendFormat keeps what was there.
    s.Format("%ls", bad);
    EXPECT_STREQ(s.c_str(), "");

    XpString t("keep");
    t.Format("%s%ls", longHead.c_str(), bad);
    EXPECT_STREQ(t.c_str(), "");

    XpString u("keep");
    u.AppendFormat("%s%ls", longHead.c_str(), bad);
    EXPECT_STREQ(u.c_str(), "keep");
    u.AppendFormat("%ls", bad);
    EXPECT_STREQ(u.c_str(), "keep");
}

TEST(XpString, CopiesSharedBetweenThreads) {
    std::string text = Pattern(64);
    XpString original(text.c_str());
    std::vector<std::thread> threads;
    // One slot per thread, so no lock is needed; the slots are read only after the joins.
    std::vector<int> bad(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop goes on changing t while the threads
        // run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                XpString a(original);
                XpString b;
                b = a;
                // With a, b and the three elements, each pass adds five shares to the original
                // buffer and drops them again, so the threads contend for its count.
                std::vector<XpString> v(3, b);
                if (strcmp(v[2].c_str(), text.c_str()) != 0) ++bad[t];
                if (i % 97 == 0) {
                    // A change unshares and leaves the others intact.
                    v[1].Append("!");
                    // The text has 64 bytes and the appended mark makes 65. A longer result would
                    // mean that another thread's append had reached the same buffer.
                    if (v[1].GetLength() != 65) ++bad[t];
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
    // The original was shared throughout and must still hold its text after all the appends to
    // copies.
    EXPECT_EQ(std::string(original.c_str()), text);
}
