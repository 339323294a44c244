// The contents tree: look-up by URL through the find visitor, and adding and
// removing nodes under the tree's lock.
#include "ZbContentsTree.h"

#include "ZbContentsVisitor.h"
#include "ZbUrl.h"

namespace {

// True for "" and for a URL that is its parent's URL followed by its name:
// the nodes added for it then have that URL.
bool ComposesBack(const XpString& url) {
    return url.IsEmpty() || ZbUrlGetParent(url) + ZbUrlGetName(url) == url;
}

// A node name: a scheme root, or a text with no "/" but maybe a last one.
bool IsNodeName(const XpString& name) {
    if (name.IsEmpty()) return false;
    if (ZbUrlIsRoot(name)) return true;
    const int slash = name.Find('/');
    return slash < 0 || slash == name.GetLength() - 1;
}

} // namespace

ZbContentsTree::ZbContentsTree()
    : m_pSuperRoot(new ZbContentsComposite(XpString(), XpSharedPtr<ZbContents>())),
      m_pRoot(new ZbContentsComposite(XpString(), m_pSuperRoot)) {
    // A new empty folder takes its first child.
    (void)m_pSuperRoot->AddChild(m_pRoot);
}

ZbContentsTree::~ZbContentsTree() {}

XpSharedPtr<ZbContents> ZbContentsTree::FindContents(const XpString& url) const {
    ZbContentsVisitorFindContents visitor(url);
    m_pRoot->Accept(visitor);
    return visitor.GetContents();
}

int ZbContentsTree::AddContents(const XpString& url) {
    if (!ComposesBack(url)) return ZB_E_BAD_ARGUMENT;
    return AddContents(ZbUrlGetName(url), ZbUrlGetParent(url));
}

int ZbContentsTree::AddContents(const XpString& name, const XpString& parentUrl) {
    if (!IsNodeName(name) || !ComposesBack(parentUrl)) return ZB_E_BAD_ARGUMENT;
    XpSingleLock lock(&m_cs_pRoot);
    XpSharedPtr<ZbContents> parent = FindContents(parentUrl);
    if (parent.get() == nullptr) {
        if (parentUrl.IsEmpty()) return ZB_E_NOT_IN_TREE;  // the root itself is missing
        // The ancestors first; whatever that gives, the look-up below tells.
        (void)AddContents(ZbUrlGetName(parentUrl), ZbUrlGetParent(parentUrl));
        parent = FindContents(parentUrl);
        if (parent.get() == nullptr) return ZB_E_NOT_IN_TREE;
    }
    XpSharedPtr<ZbContents> node;
    if (ZbUrlIsFolder(name))
        node = XpSharedPtr<ZbContents>(new ZbContentsComposite(name, parent));
    else
        node = XpSharedPtr<ZbContents>(new ZbContentsItem(name, parent));
    return parent->AddChild(node);
}

int ZbContentsTree::HasContents(const XpString& url) const {
    XpSingleLock lock(&m_cs_pRoot);
    return FindContents(url).get() != nullptr ? 1 : 0;
}

int ZbContentsTree::RemoveContents(const XpString& url) {
    XpSingleLock lock(&m_cs_pRoot);
    const XpSharedPtr<ZbContents> node = FindContents(url);
    if (node.get() == nullptr || node == m_pRoot) return ZB_E_NOT_SUPPORTED;
    const XpSharedPtr<ZbContents> parent = node->GetParent();
    if (parent.get() == nullptr) return ZB_E_NOT_SUPPORTED;
    (void)parent->RemoveChild(node);
    return ZB_OK;
}
