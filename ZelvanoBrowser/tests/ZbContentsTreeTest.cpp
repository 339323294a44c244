// The contents tree: finding the root, adding a URL with its missing
// ancestors, exact-case descent, removal of a subtree, siblings whose names
// begin one another, and malformed names and URLs refused without a trace.
#include <gtest/gtest.h>

#include <string>

#include "ZbContentsTree.h"

namespace {

std::string S(const XpString& text) { return text.c_str(); }

class ZbContentsTreeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ZB_OK, m_tree.AddContents("file://", "")); }
    ZbContentsTree m_tree;
};

TEST(ZbContentsTreeNewTest, EmptyUrlFindsTheRootAndNothingElseIsThere) {
    ZbContentsTree tree;
    XpSharedPtr<ZbContents> root = tree.FindContents("");
    ASSERT_NE(nullptr, root.get());
    EXPECT_EQ("", S(root->GetName()));
    EXPECT_EQ("", S(root->GetUrl()));
    EXPECT_NE(nullptr, root->GetChildren().get());
    EXPECT_EQ(nullptr, tree.FindContents("file://").get());
    EXPECT_EQ(0, tree.HasContents("file:///"));
    EXPECT_EQ(ZB_OK, tree.AddContents("file://", ""));
    EXPECT_EQ(1, tree.HasContents("file://"));
    EXPECT_EQ(ZB_E_CHILD_EXISTS, tree.AddContents("file://"));
}

TEST_F(ZbContentsTreeTest, AddingAUrlAddsItsAncestors) {
    EXPECT_EQ(ZB_OK, m_tree.AddContents("file:///a/b/c.jpg"));
    for (const char* url : {"file://", "file:///", "file:///a/", "file:///a/b/", "file:///a/b/c.jpg"}) {
        XpSharedPtr<ZbContents> node = m_tree.FindContents(url);
        ASSERT_NE(nullptr, node.get()) << url;
        EXPECT_EQ(url, S(node->GetUrl()));
        EXPECT_EQ(1, m_tree.HasContents(url));
        // Folders by their "/", files without.
        EXPECT_EQ(S(node->GetUrl()).back() == '/', node->GetChildren().get() != nullptr) << url;
    }
    EXPECT_EQ(ZB_E_CHILD_EXISTS, m_tree.AddContents("file:///a/b/c.jpg"));
    EXPECT_EQ(ZB_E_CHILD_EXISTS, m_tree.AddContents("c.jpg", "file:///a/b/"));
    EXPECT_EQ(1u, m_tree.FindContents("file:///a/b/")->GetChildren()->size());
    // A file takes no children.
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, m_tree.AddContents("x.jpg", "file:///a/b/c.jpg"));
}

TEST_F(ZbContentsTreeTest, DescentMatchesCaseOnlyTheEndIgnoresIt) {
    ASSERT_EQ(ZB_OK, m_tree.AddContents("file:///a/b/c.jpg"));
    for (const char* url : {"FILE:///A/B/C.JPG", "file:///A/b/c.jpg", "file:///a/b/C.jpg", "file:///a/B/"})
        EXPECT_EQ(nullptr, m_tree.FindContents(url).get()) << url;
    // Differing in case, both are there.
    ASSERT_EQ(ZB_OK, m_tree.AddContents("file:///a/b/C.jpg"));
    EXPECT_EQ("file:///a/b/C.jpg", S(m_tree.FindContents("file:///a/b/C.jpg")->GetUrl()));
    EXPECT_EQ("file:///a/b/c.jpg", S(m_tree.FindContents("file:///a/b/c.jpg")->GetUrl()));
}

TEST_F(ZbContentsTreeTest, RemovingAFolderTakesItsSubtree) {
    ASSERT_EQ(ZB_OK, m_tree.AddContents("file:///a/b/c.jpg"));
    ASSERT_EQ(ZB_OK, m_tree.AddContents("file:///a2/d.jpg"));
    XpSharedPtr<ZbContents> held = m_tree.FindContents("file:///a/b/c.jpg");
    EXPECT_EQ(ZB_OK, m_tree.RemoveContents("file:///a/"));
    for (const char* url : {"file:///a/", "file:///a/b/", "file:///a/b/c.jpg"})
        EXPECT_EQ(0, m_tree.HasContents(url)) << url;
    EXPECT_EQ(1, m_tree.HasContents("file:///"));
    EXPECT_EQ(1, m_tree.HasContents("file:///a2/d.jpg"));
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, m_tree.RemoveContents("file:///a/"));
    // Its holder keeps the node; its folder is gone with the subtree.
    EXPECT_EQ("file:///a/b/c.jpg", S(held->GetUrl()));
    EXPECT_EQ(nullptr, held->GetParent().get());
    // The root stays: removing it would leave nothing to find anything by.
    EXPECT_EQ(ZB_E_NOT_SUPPORTED, m_tree.RemoveContents(""));
    EXPECT_EQ(1, m_tree.HasContents("file:///a2/d.jpg"));
    // Added again from scratch.
    EXPECT_EQ(ZB_OK, m_tree.AddContents("file:///a/b/c.jpg"));
    EXPECT_NE(held.get(), m_tree.FindContents("file:///a/b/c.jpg").get());
}

// Names that begin a sibling's name: each URL finds its own node.
TEST_F(ZbContentsTreeTest, SiblingsWhoseNamesBeginOneAnother) {
    const char* const urls[] = {
        "file:///x/a.jpg",     "file:///x/a.jpg.jpg",       "file:///x/abc.jpg",
        "file:///x/abc.jpg.d/", "file:///x/abc.jpg.d/in.jpg", "file:///x/a",
        "file:///x/a/",        "file:///x/a/b",             "file:///x/a/b.jpg",
    };
    for (const char* url : urls) ASSERT_EQ(ZB_OK, m_tree.AddContents(url)) << url;
    for (const char* url : urls) {
        XpSharedPtr<ZbContents> node = m_tree.FindContents(url);
        ASSERT_NE(nullptr, node.get()) << url;
        EXPECT_EQ(url, S(node->GetUrl()));
    }
    for (const char* url : {"file:///x/a.jp", "file:///x/ab", "file:///x/abc.jpg.d", "file:///x/a.jpg/"})
        EXPECT_EQ(nullptr, m_tree.FindContents(url).get()) << url;
}

TEST_F(ZbContentsTreeTest, MalformedNamesAndUrlsAddNothing) {
    struct Case {
        const char* name;
        const char* parent;
    };
    const Case cases[] = {
        {"", "file:///"},          // no name
        {"a/b.jpg", "file:///"},   // a "/" inside the name
        {"a//", "file:///"},
        {"x.jpg", "file:///a//"},  // a parent URL with an empty piece
    };
    for (const Case& c : cases) EXPECT_EQ(ZB_E_BAD_ARGUMENT, m_tree.AddContents(c.name, c.parent)) << c.name;
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, m_tree.AddContents("file:///a//"));
    EXPECT_EQ(ZB_E_BAD_ARGUMENT, m_tree.AddContents("file:///a//b.jpg"));
    // Nothing was added on the way, not even ancestors.
    EXPECT_TRUE(m_tree.FindContents("file://")->GetChildren()->empty());
}

} // namespace
