// The settings tree: paths through dictionaries and arrays, the factory and
// its creation values, leaf accessors on the wrong type, and ownership of
// children (the address sanitizer's leak check sees a subtree left behind).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "XpFile.h"
#include "XpIniElement.h"
#include "XpTestSupport.h"

namespace {

// The creation value of an element is a 64-bit integer, and for kString that integer carries a
// text pointer. The text must therefore still be alive during the call that receives the value.
long long TextValue(const char* text) { return static_cast<long long>(reinterpret_cast<intptr_t>(text)); }

// Folds a missing element and one that is not an Int into -999, so a test must not store -999 as a
// real value.
int32_t IntAt(XpIniElement* node, const char* path) {
    XpIniElement* e = node->Find(path);
    int32_t v = -999;
    if (!e || e->GetInt(&v) != 0)
        return -999;
    return v;
}

// Owns a root for the length of a test.
struct Root {
    Root() : p(XpIniDict::CreateRoot()) {}
    ~Root() { XpIniDict::DeleteRoot(p); }
    XpIniDict* operator->() { return p; }
    XpIniDict* p;
};

} // namespace

TEST(XpIniTree, PathsAddOnlyBelowExistingContainers) {
    Root root;
    ASSERT_NE(root.p, nullptr);
    // Add creates just the last part of a path; "a" does not exist yet, so nothing can hold "b".
    EXPECT_EQ(root->Add("a/b", XpIniElement::kInt, 5), XP_E_INI_NO_ELEMENT);
    EXPECT_EQ(root->GetCount(), 0);  // nothing created on the way
    ASSERT_EQ(root->Add("a", XpIniElement::kDict, 0), 0);
    ASSERT_EQ(root->Add("a/b", XpIniElement::kInt, 5), 0);
    EXPECT_EQ(IntAt(root.p, "a/b"), 5);
    EXPECT_EQ(root->GetCount(), 1);
    EXPECT_EQ(root->Find("a")->GetCount(), 1);

    // A leaf cannot hold children.
    EXPECT_EQ(root->Add("a/b/c", XpIniElement::kInt, 1), XP_E_INI_NOT_SUPPORTED);
    EXPECT_EQ(root->Find("a/b/c"), nullptr);
    EXPECT_EQ(root->Find("x/b"), nullptr);

    // An existing key keeps its value.
    EXPECT_EQ(root->Add("a/b", XpIniElement::kInt, 6), XP_E_INI_KEY_EXISTS);
    EXPECT_EQ(IntAt(root.p, "a/b"), 5);

    // Unknown element types create nothing.
    EXPECT_EQ(root->Add("t", 8, 0), XP_E_INI_BAD_TYPE);
    EXPECT_EQ(root->Add("t", -1, 0), XP_E_INI_BAD_TYPE);
    EXPECT_EQ(root->Find("t"), nullptr);
    // A non-null marker that is not dereferenced: it shows that a failed Create overwrites the
    // output with null.
    XpIniElement* made = reinterpret_cast<XpIniElement*>(1);
    EXPECT_EQ(XpIniElement::Create(8, &made, 0), XP_E_INI_BAD_TYPE);
    EXPECT_EQ(made, nullptr);

    // Removal follows paths too.
    EXPECT_EQ(root->Remove("a/zz"), XP_E_INI_NO_ELEMENT);
    EXPECT_EQ(root->Remove("zz/b"), XP_E_INI_NO_ELEMENT);
    EXPECT_EQ(root->Remove("a/b"), 0);
    EXPECT_EQ(root->Find("a/b"), nullptr);
    EXPECT_EQ(root->Remove("a/b"), XP_E_INI_NO_ELEMENT);
}

TEST(XpIniTree, ArrayInsertPositions) {
    Root root;
    ASSERT_EQ(root->Add("list", XpIniElement::kArray, 0), 0);
    XpIniElement* list = root->Find("list");
    // Inserting at an index equal to the count appends, so 0 works on an empty array.
    ASSERT_EQ(list->InsertAt(0, XpIniElement::kInt, 10), 0);
    ASSERT_EQ(list->InsertAt(1, XpIniElement::kInt, 11), 0);

    const struct {
        int index;
        int result;
    } cases[] = {{2, 0}, {-1, 0}, {5, XP_E_INI_NO_ELEMENT}, {-2, XP_E_INI_NO_ELEMENT}, {0, 0}};
    int value = 20;
    // value advances on refused inserts too: 22 and 23 are used up by indexes 5 and -2, when the
    // array holds four items, and index 0 then puts 24 in front.
    for (const auto& c : cases)
        EXPECT_EQ(list->InsertAt(c.index, XpIniElement::kInt, value++), c.result) << c.index;
    // 10 11 [20 at 2] [21 appended] [24 before 0]
    std::vector<int32_t> got;
    for (int i = 0; i < list->GetCount(); ++i) {
        int32_t v = 0;
        list->GetAt(i)->GetInt(&v);
        got.push_back(v);
    }
    EXPECT_EQ(got, (std::vector<int32_t>{24, 10, 11, 20, 21}));
    EXPECT_EQ(list->GetAt(5), nullptr);
    EXPECT_EQ(list->GetAt(-1), nullptr);
    EXPECT_EQ(list->InsertAt(0, 9, 0), XP_E_INI_BAD_TYPE);
    EXPECT_EQ(list->GetCount(), 5);

    EXPECT_EQ(list->RemoveAt(5), XP_E_INI_NO_ELEMENT);
    // -1 means the end for inserting only; removal refuses it.
    EXPECT_EQ(list->RemoveAt(-1), XP_E_INI_NO_ELEMENT);
    EXPECT_EQ(list->RemoveAt(0), 0);
    EXPECT_EQ(IntAt(list, "0"), 10);
}

// A path part applied to an array is turned into an index: a leading blank and a sign are
// accepted, text after the digits is ignored, and a part without a number gives 0. Item 0 is the
// Int 7 and item 1 the dictionary holding x, so the different spellings of 0 must all return 7.
TEST(XpIniTree, ArrayPathPartsReadLikeAtol) {
    Root root;
    ASSERT_EQ(root->Add("arr", XpIniElement::kArray, 0), 0);
    ASSERT_EQ(root->Add("arr/-1", XpIniElement::kInt, 7), 0);   // -1 appends
    ASSERT_EQ(root->Add("arr/-1", XpIniElement::kDict, 0), 0);
    ASSERT_EQ(root->Add("arr/1/x", XpIniElement::kInt, 8), 0);  // into item 1
    EXPECT_EQ(root->Add("arr/2/x", XpIniElement::kInt, 8), XP_E_INI_NO_ELEMENT);

    EXPECT_EQ(IntAt(root.p, "arr/1/x"), 8);
    EXPECT_EQ(IntAt(root.p, "arr/x"), 7);     // no number: index 0
    EXPECT_EQ(IntAt(root.p, "arr/ 0"), 7);    // leading blank
    EXPECT_EQ(IntAt(root.p, "arr/+0"), 7);    // sign
    EXPECT_EQ(IntAt(root.p, "arr/0junk"), 7);  // trailing text ignored
    EXPECT_EQ(root->Find("arr/2"), nullptr);
    // A number too large for an index must miss, not wrap round to an existing item.
    EXPECT_EQ(root->Find("arr/99999999999999999999"), nullptr);
    // -1 names a place to add, not an item to look up.
    EXPECT_EQ(root->Find("arr/-1"), nullptr);
    EXPECT_EQ(root->Find("arr/1")->GetType(), XpIniElement::kDict);

    EXPECT_EQ(root->Remove("arr/1/x"), 0);
    EXPECT_EQ(root->Find("arr/1")->GetCount(), 0);
    EXPECT_EQ(root->Remove("arr/5/x"), XP_E_INI_NO_ELEMENT);
    EXPECT_EQ(root->Remove("arr/0"), 0);
    EXPECT_EQ(root->Find("arr")->GetCount(), 1);
}

// The last argument of Add is the creation value, and each type reads it in its own way: Bool as
// value != 0, Int as its low 32 bits, String as a text pointer with 0 for empty text. Real and
// Date ignore it, so 123 gives 0.0 and an invalid date.
TEST(XpIniTree, CreationValuesAndSetters) {
    Root root;
    const char* name = "Name";
    ASSERT_EQ(root->Add("b", XpIniElement::kBool, 42), 0);
    ASSERT_EQ(root->Add("i", XpIniElement::kInt, 5000000000LL), 0);
    ASSERT_EQ(root->Add("n", XpIniElement::kInt, -1), 0);
    ASSERT_EQ(root->Add("s", XpIniElement::kString, TextValue(name)), 0);
    ASSERT_EQ(root->Add("empty", XpIniElement::kString, 0), 0);
    ASSERT_EQ(root->Add("r", XpIniElement::kReal, 123), 0);
    ASSERT_EQ(root->Add("d", XpIniElement::kDate, 123), 0);

    bool b = false;
    ASSERT_EQ(root->Find("b")->GetBool(&b), 0);
    EXPECT_TRUE(b);
    // 5000000000 - 4294967296 = 705032704.
    EXPECT_EQ(IntAt(root.p, "i"), 705032704);  // low 32 bits
    EXPECT_EQ(IntAt(root.p, "n"), -1);
    XpString s;
    ASSERT_EQ(root->Find("s")->GetString(&s), 0);
    EXPECT_STREQ(s.c_str(), "Name");
    ASSERT_EQ(root->Find("empty")->GetString(&s), 0);
    EXPECT_STREQ(s.c_str(), "");
    double r = -1;
    ASSERT_EQ(root->Find("r")->GetReal(&r), 0);
    EXPECT_EQ(r, 0.0);
    // Starts as a valid date, so the check below fails if GetDate writes nothing.
    XpDateTime d(2005, 3, 14, 0, 0, 0);
    ASSERT_EQ(root->Find("d")->GetDate(&d), 0);
    EXPECT_FALSE(d.IsValid());

    // SetInt on a Bool stores value != 0.
    XpIniElement* flag = root->Find("b");
    ASSERT_EQ(flag->SetInt(0), 0);
    flag->GetBool(&b);
    EXPECT_FALSE(b);
    ASSERT_EQ(flag->SetInt(5), 0);
    flag->GetBool(&b);
    EXPECT_TRUE(b);

    ASSERT_EQ(root->Find("s")->SetString(nullptr), 0);
    root->Find("s")->GetString(&s);
    EXPECT_STREQ(s.c_str(), "");
    ASSERT_EQ(root->Find("r")->SetReal(2.25), 0);
    root->Find("r")->GetReal(&r);
    EXPECT_EQ(r, 2.25);
    // SetDate is reached through XpIniDate, and static_cast does not check the type, so this
    // relies on "d" having been added as kDate.
    ASSERT_EQ(static_cast<XpIniDate*>(root->Find("d"))->SetDate(XpDateTime(2005, 3, 14, 0, 0, 0)), 0);
    root->Find("d")->GetDate(&d);
    EXPECT_TRUE(d == XpDateTime(2005, 3, 14, 0, 0, 0));
}

// Makes one element of each type, 0 to 7, keyed by its number, and tries the accessors on it. A
// getter returns 0 just for its own type; otherwise the output must keep its starting value. Those
// starting values differ from what a freshly created element would give, so a stray write is
// noticed.
TEST(XpIniTree, WrongTypeAccessLeavesOutputsAlone) {
    Root root;
    for (int type = 0; type <= 7; ++type)
        ASSERT_EQ(root->Add(XpString(std::to_string(type).c_str()), type, 0), 0);

    for (int type = 0; type <= 7; ++type) {
        SCOPED_TRACE(type);
        XpIniElement* e = root->Find(XpString(std::to_string(type).c_str()));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetType(), type);
        bool b = true;
        int32_t i = 77;
        double r = 7.5;
        XpString s("keep");
        XpDateTime d(2001, 2, 3, 4, 5, 6);
        XpMemoryFile m;
        m.Write("kept", 4);
        EXPECT_EQ(e->GetBool(&b) == 0, type == XpIniElement::kBool);
        EXPECT_EQ(e->GetInt(&i) == 0, type == XpIniElement::kInt);
        EXPECT_EQ(e->GetReal(&r) == 0, type == XpIniElement::kReal);
        EXPECT_EQ(e->GetString(&s) == 0, type == XpIniElement::kString);
        EXPECT_EQ(e->GetDate(&d) == 0, type == XpIniElement::kDate);
        EXPECT_EQ(e->GetMemChunk(&m) == 0, type == XpIniElement::kMemChunk);
        if (type != XpIniElement::kBool) {
            EXPECT_TRUE(b);
        }
        if (type != XpIniElement::kInt) {
            EXPECT_EQ(i, 77);
        }
        if (type != XpIniElement::kReal) {
            EXPECT_EQ(r, 7.5);
        }
        if (type != XpIniElement::kString) {
            EXPECT_STREQ(s.c_str(), "keep");
        }
        if (type != XpIniElement::kDate) {
            EXPECT_TRUE(d == XpDateTime(2001, 2, 3, 4, 5, 6));
        }
        if (type != XpIniElement::kMemChunk) {
            EXPECT_EQ(m.GetSize(), 4);
        }
        // Writing is wider than reading: SetInt also works on a Bool, while GetInt above refuses
        // one.
        EXPECT_EQ(e->SetInt(1) == 0, type == XpIniElement::kInt || type == XpIniElement::kBool);
        EXPECT_EQ(e->SetReal(1) == 0, type == XpIniElement::kReal);
        EXPECT_EQ(e->SetString("x") == 0, type == XpIniElement::kString);

        const bool container = type == XpIniElement::kArray || type == XpIniElement::kDict;
        // For the array, "k" has no number and reads as index 0, so the Int goes into the empty
        // array at 0, is found there and removed again. The order matters: Add, Find, Remove and
        // then InsertAt, RemoveAt leave the container empty, which is why GetAt(0) below gives
        // null even for the array.
        EXPECT_EQ(e->Add("k", XpIniElement::kInt, 0) == 0, container);
        EXPECT_EQ(e->Find("k") != nullptr, container);
        EXPECT_EQ(e->Remove("k") == 0, container);
        EXPECT_EQ(e->InsertAt(0, XpIniElement::kInt, 0) == 0, type == XpIniElement::kArray);
        EXPECT_EQ(e->RemoveAt(0) == 0, type == XpIniElement::kArray);
        EXPECT_EQ(e->GetAt(0), nullptr);
        if (type != XpIniElement::kDict) {
            EXPECT_EQ(e->Load("/nonexistent"), XP_E_INI_NOT_SUPPORTED);
            EXPECT_EQ(e->Save("/nonexistent"), XP_E_INI_NOT_SUPPORTED);
        }
    }
    // Index access on a dictionary: none.
    EXPECT_EQ(root->GetAt(0), nullptr);
    // The root holds eight children at this point, so the refusals come from its type and not from
    // being empty.
    EXPECT_EQ(root->InsertAt(0, XpIniElement::kInt, 0), XP_E_INI_NOT_SUPPORTED);
    EXPECT_EQ(root->RemoveAt(0), XP_E_INI_NOT_SUPPORTED);
}

TEST(XpIniTree, MemChunkCopiesThroughAnyFile) {
    Root root;
    ASSERT_EQ(root->Add("blob", XpIniElement::kMemChunk, 0), 0);
    auto* chunk = static_cast<XpIniMemChunk*>(root->Find("blob"));

    XpMemoryFile source;
    ASSERT_EQ(source.Write("\x01\x02\x03\x04", 4), 0);
    ASSERT_EQ(chunk->SetMemChunk(source), 0);
    source.SetSize(0);  // the chunk holds its own copy

    // Into a memory file that held something else: emptied first.
    XpMemoryFile out;
    ASSERT_EQ(out.Write("previous contents", 17), 0);
    ASSERT_EQ(chunk->GetMemChunk(&out), 0);
    ASSERT_EQ(out.GetSize(), 4);
    EXPECT_EQ(std::memcmp(out.GetData(), "\x01\x02\x03\x04", 4), 0);

    // Into a disk file.
    xptest::TempDir dir;
    std::string path = dir.file("chunk.bin");
    // Eight bytes, longer than the four in the chunk, so old bytes left behind after the copy
    // would show when the file is read back.
    ASSERT_TRUE(xptest::WriteFile(path, {9, 9, 9, 9, 9, 9, 9, 9}));
    {
        XpFile disk(path.c_str());
        ASSERT_EQ(disk.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
        ASSERT_EQ(chunk->GetMemChunk(&disk), 0);
    }
    EXPECT_EQ(xptest::ReadFile(path), (std::vector<unsigned char>{1, 2, 3, 4}));

    // An empty chunk empties the target and succeeds, also on disk.
    ASSERT_EQ(chunk->SetMemChunk(XpMemoryFile()), 0);
    // out still holds the four bytes from the earlier copy, as does the disk file, so an empty
    // chunk has something to clear in both targets.
    ASSERT_EQ(chunk->GetMemChunk(&out), 0);
    EXPECT_EQ(out.GetSize(), 0);
    {
        XpFile disk(path.c_str());
        ASSERT_EQ(disk.Open(XP_FILE_READ | XP_FILE_WRITE), 0);
        EXPECT_EQ(chunk->GetMemChunk(&disk), 0);
    }
    EXPECT_TRUE(xptest::ReadFile(path).empty());
}

TEST(XpIniTree, OnlyRootsAreDeletedAndRemovalDeletesSubtrees) {
    XpIniDict::DeleteRoot(nullptr);

    XpIniElement* plain = nullptr;
    ASSERT_EQ(XpIniElement::Create(XpIniElement::kDict, &plain, 0), 0);
    ASSERT_EQ(plain->Add("x", XpIniElement::kInt, 3), 0);
    // DeleteRoot only deletes a dictionary that came from CreateRoot. One made by Create is left
    // untouched and stays with the caller, who must delete it.
    XpIniDict::DeleteRoot(static_cast<XpIniDict*>(plain));
    // Still alive (a use after free would be caught by the sanitizer).
    EXPECT_EQ(IntAt(plain, "x"), 3);
    delete plain;

    // A subtree of every container kind, removed and cleared: the leak check
    // of the address sanitizer reports anything left behind.
    XpIniDict* root = XpIniDict::CreateRoot();
    ASSERT_EQ(root->Add("a", XpIniElement::kDict, 0), 0);
    ASSERT_EQ(root->Add("a/list", XpIniElement::kArray, 0), 0);
    ASSERT_EQ(root->Add("a/list/-1", XpIniElement::kDict, 0), 0);
    // The -1 above added the dictionary as item 0 of the empty array, and this path now enters it.
    ASSERT_EQ(root->Add("a/list/0/s", XpIniElement::kString, TextValue("text")), 0);
    ASSERT_EQ(root->Add("a/list/-1", XpIniElement::kMemChunk, 0), 0);
    ASSERT_EQ(root->Add("b", XpIniElement::kArray, 0), 0);
    ASSERT_EQ(root->Add("b/-1", XpIniElement::kString, TextValue("more")), 0);
    // Takes along the dictionary, its array, the inner dictionary with its string, and the memory
    // chunk; "b" alone remains.
    EXPECT_EQ(root->Remove("a"), 0);
    EXPECT_EQ(root->GetCount(), 1);
    // Clear deletes the children but keeps the root usable, as the additions below show.
    root->Clear();
    EXPECT_EQ(root->GetCount(), 0);
    // The trailing slash makes "c" a parent, and it does not exist. The next Add of "c" succeeds,
    // so nothing was created here.
    ASSERT_EQ(root->Add("c/", XpIniElement::kInt, 0), XP_E_INI_NO_ELEMENT);
    ASSERT_EQ(root->Add("c", XpIniElement::kArray, 0), 0);
    ASSERT_EQ(root->Add("c/-1", XpIniElement::kArray, 0), 0);
    // The nested arrays are still in the tree, so DeleteRoot has to free them along with the root.
    XpIniDict::DeleteRoot(root);
}
