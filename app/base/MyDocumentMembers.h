// The image document's record of its framework document, and how other
// objects reach the framework document behind a Cocoa document.
//
// The image document (ZmDocument) owns one MyDocumentMembers and hands out
// its address through -GetZfDocumentPtr; windows, views and dialogs copy the
// shared pointer from it. The record lives as long as its document.
#pragma once

#ifndef __OBJC__
#error "MyDocumentMembers.h is for Objective-C++ sources"
#endif

#import <Foundation/Foundation.h>

#include "XpSharedPtr.h"
#include "ZfDocument.h"

struct MyDocumentMembers {
    // Empty until the document's file has been read.
    XpSharedPtr<ZfDocument> m_pDocument;
};

// A Cocoa document backed by a framework document.
@protocol ZmFrameworkDocument
// The document's record (owned by the document, never null).
- (MyDocumentMembers*)GetZfDocumentPtr;
@end

// A shared copy of the framework document behind a Cocoa document; empty
// when the object is not such a document or holds none yet.
XpSharedPtr<ZfDocument> ZmGetFrameworkDocument(id document);
