// Browser notifications: construction of the immutable record.
#include "ZbContentsNotification.h"

// Names no set: m_pContentsSet stays an empty pointer.
ZbContentsNotification::ZbContentsNotification(int type, int value, const XpSharedPtr<ZbContents>& contents, int code)
    : m_type(type), m_value(value), m_pContents(contents), m_code(code) {}

// Shares the set, not a copy. One taken from GetChildren stays as it was, since the folder copies
// its set before a change while another holder remains.
ZbContentsNotification::ZbContentsNotification(int type, int value, const XpSharedPtr<ZbContents>& contents,
                                               const ZbContentsSetPtr& contentsSet, int code)
    : m_type(type), m_value(value), m_pContents(contents), m_pContentsSet(contentsSet), m_code(code) {}

ZbContentsNotification::~ZbContentsNotification() {}
