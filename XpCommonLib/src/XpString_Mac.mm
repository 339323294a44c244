// XpString conversions to and from NSString, and platform formatting.
#import <Foundation/Foundation.h>

#include "XpAutoreleasePool.h"
#include "XpString.h"

namespace {

// The bytes of a platform string: UTF-8, else the default C-string
// encoding, else a lossy UTF-8 form (never raises on odd strings).
const char* BytesOf(NSString* text) {
    if (text == nil) return "";
    if ([text canBeConvertedToEncoding:NSUTF8StringEncoding]) {
        const char* p = [text UTF8String];
        if (p) return p;
    }
    NSStringEncoding def = [NSString defaultCStringEncoding];
    if ([text canBeConvertedToEncoding:def]) {
        const char* p = [text cStringUsingEncoding:def];
        if (p) return p;
    }
    NSData* data = [text dataUsingEncoding:NSUTF8StringEncoding allowLossyConversion:YES];
    if (data == nil) return "";
    NSMutableData* z = [NSMutableData dataWithData:data];
    [z appendBytes:"" length:1];
    return static_cast<const char*>([z bytes]);
}

} // namespace

XpString::XpString(NSString* text) : m_pString(nullptr), m_pBuffer(nullptr) {
    {
        XpAutoreleasePool pool;
        const char* bytes = BytesOf(text);
        int length = static_cast<int>(strlen(bytes));
        XpString made(bytes, length);
        m_pBuffer = made.m_pBuffer;
        m_pBuffer->AddRef();
    }
    Refresh();
}

XpString& XpString::operator=(NSString* text) {
    XpAutoreleasePool pool;
    Assign(BytesOf(text));
    return *this;
}

NSString* XpString::GetNSString() const {
    NSString* s = [NSString stringWithUTF8String:m_pString];
    if (s == nil) s = [NSString stringWithCString:m_pString encoding:[NSString defaultCStringEncoding]];
    // Every byte sequence is valid ISO Latin-1.
    if (s == nil) s = [NSString stringWithCString:m_pString encoding:NSISOLatin1StringEncoding];
    return s;
}

void XpString::FormatNS(const char* format, ...) {
    if (!format) {
        Assign("");
        return;
    }
    XpAutoreleasePool pool;
    NSString* fmt = [NSString stringWithUTF8String:format];
    if (fmt == nil) fmt = [NSString stringWithCString:format encoding:NSISOLatin1StringEncoding];
    NSDictionary* locale = [[NSUserDefaults standardUserDefaults] dictionaryRepresentation];
    va_list args;
    va_start(args, format);
    NSString* text = [[NSString alloc] initWithFormat:fmt locale:locale arguments:args];
    va_end(args);
    Assign(BytesOf(text));
    [text release];
}
