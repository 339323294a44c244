// TextCaches: the laid-out texts of the browser pane's cell labels and
// values, kept so that redrawing and scrolling do not lay the same text out
// again. One layout per text and selected state (white text on a selected
// cell, black otherwise), each a text storage with one layout manager and
// one text container as wide as the place it is drawn in; a text wider than
// that place is shortened in the middle with an ellipsis. The pane empties
// the cache whenever the folder's cells are rebuilt.
//
// One lock guards the cache; the pane uses it on the main thread.
#pragma once

#ifndef __OBJC__
#error "TextCaches.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <map>

#include "XpGeometry.h"
#include "XpSyncObject.h"

// Orders the cache's keys by the string comparison (compare:), literal and
// case-sensitive: "a.jpg" and "A.jpg" are two keys.
struct nsStringLess {
    bool operator()(NSString* a, NSString* b) const { return [a compare:b] == NSOrderedAscending; }
};

class TextCaches {
public:
    TextCaches();
    // Releases every cached layout.
    virtual ~TextCaches();

    TextCaches(const TextCaches&) = delete;
    TextCaches& operator=(const TextCaches&) = delete;

    // Drops every cached layout and key.
    virtual void Clear();

    // The layout of `text` for the selected state `selected` (bit 0: white
    // text, else black), sized for `rect`: its container is {rect width,
    // rect height + 100}, and the text shown is `text` shortened in the
    // middle when it is wider than rect. The storage stays owned by the
    // cache; the caller gets it retained and autoreleased, so it stays
    // valid until the caller's pool drains even if the cache is cleared.
    // Returns true when the layout came from the cache (re-sized when the
    // width differs), false when it was made now. A nil `text` or `storage`
    // gives nil and false, and nothing is cached.
    virtual bool GetTextStorage(NSTextStorage** storage, NSString* text, int selected, const XpRect& rect);

    // The number of cached layouts (every text, every state).
    size_t GetCount();

private:
    typedef std::map<int, NSTextStorage*> StateMap;
    std::map<NSString*, StateMap, nsStringLess> m_cache;  // keys copied, storages owned
    XpCriticalSection m_lock;
};
