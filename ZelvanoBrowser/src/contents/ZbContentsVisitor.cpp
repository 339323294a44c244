// The look-up of a contents node by URL.
#include "ZbContentsVisitor.h"

#include <string_view>

#include "ZbUrl.h"

ZbContentsVisitorFindContents::ZbContentsVisitorFindContents(const XpString& url)
    : m_url(url), m_name(ZbUrlGetName(url)), m_matched(0) {}

void ZbContentsVisitorFindContents::Visit(const XpSharedPtr<ZbContents>& node) {
    if (node.get() == nullptr || m_pFound.get() != nullptr) return;
    if (node->GetName().CompareNoCase(m_name) == 0 && node->GetUrl().CompareNoCase(m_url) == 0) {
        m_pFound = node;
        return;
    }
    const ZbContentsSetPtr children = node->GetChildren();
    if (children.get() == nullptr) return;

    // The candidates are the prefixes of the rest that end with "/" (folder
    // names), then the whole rest (a file name). In the set's order a prefix
    // comes before every longer text it begins, so the first candidate found
    // is the first child, in set order, that the rules allow.
    const std::string_view rest = std::string_view(m_url.c_str()).substr(m_matched);
    XpSharedPtr<ZbContents> next;
    size_t length = 0;
    for (size_t slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/', slash + 1)) {
        auto found = children->find(rest.substr(0, slash + 1));
        if (found != children->end()) {
            next = *found;
            length = slash + 1;
            break;
        }
    }
    if (next.get() == nullptr && !rest.empty() && rest.back() != '/') {
        auto found = children->find(rest);
        if (found != children->end()) {
            next = *found;
            length = rest.size();
        }
    }
    if (next.get() == nullptr) return;
    m_matched += length;
    next->Accept(*this);
}
