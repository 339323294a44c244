// Visitors of the contents tree: the interface every node's Accept calls, and
// the look-up of a node by URL that the tree's FindContents runs.
#pragma once

#include <cstddef>

#include "XpSharedPtr.h"
#include "XpString.h"
#include "ZbContents.h"

class ZbContentsVisitor {
public:
    virtual ~ZbContentsVisitor() {}
    // Called by a node's Accept with the node as its parent holds it (an
    // empty pointer when it has no live parent or is no longer in its set).
    virtual void Visit(const XpSharedPtr<ZbContents>& node) = 0;
};

// Finds the node of one URL, walking down from the node it is first handed
// to. At each level it descends into the child named by the front of the
// URL's unmatched rest: a folder whose name ("a/") begins the rest, or a
// file whose name is the whole rest (so "a.jpg" never stands for
// "a.jpg.jpg", nor the file "abc.jpg" for the folder "abc.jpg.d/"). The
// descent matches bytes exactly; only the final comparison of name and URL
// ignores case. One visitor serves one look-up on one thread.
class ZbContentsVisitorFindContents : public ZbContentsVisitor {
public:
    explicit ZbContentsVisitorFindContents(const XpString& url);
    void Visit(const XpSharedPtr<ZbContents>& node) override;
    // The node found; empty when none.
    virtual XpSharedPtr<ZbContents> GetContents() const { return m_pFound; }

private:
    const XpString m_url;
    const XpString m_name;
    // Bytes of m_url matched by the walk so far; the rest is still to match.
    size_t m_matched;
    XpSharedPtr<ZbContents> m_pFound;
};
