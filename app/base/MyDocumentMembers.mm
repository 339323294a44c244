// The framework document behind a Cocoa document.
#import <Foundation/Foundation.h>

#include "MyDocumentMembers.h"

XpSharedPtr<ZfDocument> ZmGetFrameworkDocument(id document) {
    if (![document respondsToSelector:@selector(GetZfDocumentPtr)]) return XpSharedPtr<ZfDocument>();
    MyDocumentMembers* members = [static_cast<id<ZmFrameworkDocument> >(document) GetZfDocumentPtr];
    return members != nullptr ? members->m_pDocument : XpSharedPtr<ZfDocument>();
}
