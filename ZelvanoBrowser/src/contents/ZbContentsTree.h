// The browser's contents tree: every folder and file the browser knows, as
// nodes under the tree's root, found, added and removed by URL.
//
// Above the root lies a super root whose set holds the root, so that the root
// too reaches a visitor through its parent (Accept hands out GetSharedSelf).
// The file-system data source adds the scheme root "file://" under the root.
//
// Threads: the main thread, the command worker and the folder watcher use
// one tree. FindContents takes no tree lock (it reads each node's current
// children set, which no one changes under it); the other operations hold the
// tree's lock, which is always taken before a node's lock, never after.
#pragma once

#include "XpSharedPtr.h"
#include "XpString.h"
#include "XpSyncObject.h"
#include "ZbContents.h"

class ZbContentsTree {
public:
    // The super root and the root, both folders with the empty name.
    ZbContentsTree();
    // Releases both; nodes that nothing else holds go with them.
    virtual ~ZbContentsTree();

    ZbContentsTree(const ZbContentsTree&) = delete;
    ZbContentsTree& operator=(const ZbContentsTree&) = delete;

    // The node of the URL (the root for ""), empty when there is none. The
    // walk matches every component byte for byte ("FILE:///A/" does not find
    // "file:///a/"); only the last name and the whole URL are compared
    // ignoring case.
    XpSharedPtr<ZbContents> FindContents(const XpString& url) const;
    // AddContents(ZbUrlGetName(url), ZbUrlGetParent(url)); ZB_E_BAD_ARGUMENT
    // for a URL that is not its parent's URL followed by its name
    // ("file:///a//").
    [[nodiscard]] int AddContents(const XpString& url);
    // Adds a node named `name` (a folder when the name ends with "/") under
    // the node of parentUrl, adding the missing ancestors first. 0;
    // ZB_E_CHILD_EXISTS when the parent has a child of that name (it stays);
    // ZB_E_NOT_SUPPORTED when the parent is a file; ZB_E_NOT_IN_TREE when no
    // parent is there and none can be made; ZB_E_BAD_ARGUMENT for an empty
    // name, a name with a "/" before its end (a scheme root's name aside) or
    // a parent URL that is not its own parent's URL followed by its name.
    // Nothing changes on failure, but for ancestors added before it.
    [[nodiscard]] int AddContents(const XpString& name, const XpString& parentUrl);
    // 1 when FindContents finds the URL, else 0.
    int HasContents(const XpString& url) const;
    // Takes the node, and with it its subtree, out of its parent's set: 0;
    // ZB_E_NOT_SUPPORTED when the URL is not in the tree, for a node whose
    // parent is gone, and for the root. Holders of the node keep it.
    [[nodiscard]] int RemoveContents(const XpString& url);

private:
    const XpSharedPtr<ZbContents> m_pSuperRoot;
    const XpSharedPtr<ZbContents> m_pRoot;
    mutable XpCriticalSection m_cs_pRoot;
};
