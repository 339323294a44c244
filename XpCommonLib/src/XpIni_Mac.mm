// Settings trees as property lists: the dictionary's loads and saves through
// files, data blocks and the general pasteboard, and the conversion between
// elements and Foundation's property-list objects.
//
// Platform notes (GNUstep):
// - Booleans report objCType "C" (numberWithBool: and parsed <true/>), so
//   "c" and "C" both read as Bool.
// - A parsed <date> is an NSCalendarDate whose description is in UTC; the
//   calendar day is taken from localtime_r of its seconds since 1970, the
//   zone that wrote it.
// - NSDictionary's writeToFile: writes the old text format: the XML is made
//   with NSPropertyListSerialization and put in place of the file with the
//   platform layer's durable replacement.
// - The data parser raises on many malformed inputs (binary forms, text that
//   is not UTF-8, a bad <date>), and an exception cannot be caught here.
//   dictionaryWithContentsOfFile: catches them itself, so data is parsed
//   through it, from an in-memory file (memfd) rather than a disk file.
// - Foundation raises on nil arguments: every one is checked first.
// - A float NSNumber is written with 7 significant digits, too few for most
//   floats to read back unchanged; reals are written as doubles instead (see
//   RealForPlist).
// Data comes from other programs (the pasteboard) and files from other
// people: the nesting is checked before parsing, at most kMaxDepth
// containers, so that a hostile list cannot exhaust the stack in the parser
// or in the conversion.
#import <AppKit/NSPasteboard.h>
#import <Foundation/Foundation.h>

#include "XpAutoreleasePool.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "PlatformReplaceFile.h"
#include "XpFile.h"
#include "XpIniElement.h"

namespace {

const int kMaxDepth = 512;

// A path as the platform string, any bytes allowed.
NSString* PathString(const char* path) {
    return [[NSFileManager defaultManager] stringWithFileSystemRepresentation:path length:std::strlen(path)];
}

// The deepest nesting of containers in property-list text: XML by its
// <array> and <dict> tags, the text form by its brackets outside quoted
// strings and <...> values. -1 for data that is no UTF-8 text of either form
// (a zero byte: binary, or UTF-16/32 that the scan could not follow; a
// first byte of 1: GNUstep's own serialised form, whose reader trusts the
// sizes in the data and asks for gigabytes on a few bytes; we never write
// either).
int NestingDepth(const unsigned char* p, size_t n) {
    if (n == 0)
        return 0;
    if (p[0] == 1 || std::memchr(p, 0, n))
        return -1;
    size_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n'))
        ++i;
    const bool xml = i < n && p[i] == '<';
    int depth = 0, deepest = 0;
    for (; i < n; ++i) {
        unsigned char c = p[i];
        if (xml) {
            if (c != '<')
                continue;
            bool closing = i + 1 < n && p[i + 1] == '/';
            size_t name = i + (closing ? 2 : 1);
            size_t len = 0;
            if (name + 5 <= n && std::memcmp(p + name, "array", 5) == 0)
                len = 5;
            else if (name + 4 <= n && std::memcmp(p + name, "dict", 4) == 0)
                len = 4;
            if (len == 0 || name + len >= n)
                continue;
            unsigned char after = p[name + len];
            if (after != '>' && after != ' ' && after != '\t' && after != '\r' && after != '\n')
                continue;
            if (closing) {
                --depth;
            } else {
                const unsigned char* end = static_cast<const unsigned char*>(std::memchr(p + name, '>', n - name));
                if (end && end[-1] == '/')
                    continue;  // <array/>: empty
                ++depth;
            }
        } else if (c == '"') {
            for (++i; i < n && p[i] != '"'; ++i)
                if (p[i] == '\\')
                    ++i;
        } else if (c == '<') {
            while (i < n && p[i] != '>')
                ++i;
        } else if (c == '(' || c == '{') {
            ++depth;
        } else if (c == ')' || c == '}') {
            --depth;
        }
        if (depth > deepest)
            deepest = depth;
    }
    return deepest;
}

// The number that stands for a Real in a property list. The stored form is
// single precision: the value is rounded to float, and the number written is
// the double nearest to the shortest decimal that reads back as that float
// (at most 9 significant digits, found locale-independently). Foundation
// prints a double with up to 16 significant digits: mostly that decimal
// itself, sometimes with a tail in the 16th digit (0.5908889000000001);
// either text is within a double's rounding of the decimal, so reading it as
// a float (see AddValue) gives back the float bit for bit. NaN and the
// infinities pass unchanged.
double RealForPlist(double value) {
    const float f = static_cast<float>(value);
    if (!std::isfinite(f))
        return f;
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, f);
    double nearest = 0.0;
    if (written.ec != std::errc() || std::from_chars(text, written.ptr, nearest).ec != std::errc())
        return f;  // cannot happen for a finite float; the float itself is exact
    return nearest;
}

// GNUstep's parser: what it allocated before it raised on malformed input
// (it catches its own exceptions) is never freed. An address build pauses
// the leak check on this thread while the parser runs, so that exactly that
// is exempt; what the caller makes of the dictionary is checked as usual.
NSDictionary* ParsePlistFileInGnustep(NSString* path) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler parserLeaksExempt;
#endif
    return [NSDictionary dictionaryWithContentsOfFile:path];
}

} // namespace

// Element <-> property-list object conversion; a friend of XpIniDict.
struct XpIniPlist {
    // ---- reading ----

    // Makes the element for `value` in `container` (a dictionary under `key`,
    // or an array, appended), fills it, and returns 0 or the code that ends
    // the load. Objects without a mapping are skipped.
    static int AddValue(XpIniElement* container, bool isArray, const XpString& key, id value, int depth) {
        int type;
        long long initial = 0;
        if ([value isKindOfClass:[NSNumber class]]) {
            const char* t = [value objCType];
            if (!t)
                return XP_E_INI_FORMAT;
            if (std::strcmp(t, "c") == 0 || std::strcmp(t, "C") == 0) {
                type = XpIniElement::kBool;
                initial = [value boolValue] ? 1 : 0;
            } else if (std::strcmp(t, "i") == 0 || std::strcmp(t, "l") == 0 || std::strcmp(t, "q") == 0) {
                type = XpIniElement::kInt;
                initial = [value longLongValue];  // Create keeps the low 32 bits
            } else if (std::strcmp(t, "f") == 0 || std::strcmp(t, "d") == 0) {
                type = XpIniElement::kReal;
            } else {
                return XP_E_INI_FORMAT;
            }
        } else if ([value isKindOfClass:[NSString class]]) {
            const char* text = [value UTF8String];
            if (!text)
                return XP_E_NO_MEMORY;
            type = XpIniElement::kString;
            initial = static_cast<long long>(reinterpret_cast<intptr_t>(text));
        } else if ([value isKindOfClass:[NSDate class]]) {
            type = XpIniElement::kDate;
        } else if ([value isKindOfClass:[NSData class]]) {
            type = XpIniElement::kMemChunk;
        } else if ([value isKindOfClass:[NSArray class]]) {
            type = XpIniElement::kArray;
        } else if ([value isKindOfClass:[NSDictionary class]]) {
            type = XpIniElement::kDict;
        } else {
            return 0;
        }
        if ((type == XpIniElement::kArray || type == XpIniElement::kDict) && depth >= kMaxDepth)
            return XP_E_INI_FORMAT;

        XpIniElement* e;
        int rc;
        if (isArray) {
            int index = container->GetCount();
            rc = container->InsertAt(index, type, initial);
            e = rc == 0 ? container->GetAt(index) : nullptr;
        } else {
            rc = container->Add(key, type, initial);
            e = rc == 0 ? container->Find(key) : nullptr;
        }
        if (rc != 0)
            return rc;
        if (!e)
            return XP_E_INI_NO_ELEMENT;

        switch (type) {
        case XpIniElement::kReal:
            // Single precision, whatever the digits: the shortest decimal of
            // a float (this version), 7 digits (earlier ones) or a double.
            return e->SetReal(static_cast<double>([value floatValue]));
        case XpIniElement::kDate:
            return SetDate(static_cast<XpIniDate*>(e), value);
        case XpIniElement::kMemChunk: {
            NSUInteger n = [value length];
            if (n == 0)
                return 0;
            XpMemoryFile source(const_cast<void*>([value bytes]), static_cast<long long>(n));
            return static_cast<XpIniMemChunk*>(e)->SetMemChunk(source);
        }
        case XpIniElement::kArray:
            return FillArray(e, value, depth + 1);
        case XpIniElement::kDict:
            return FillDict(e, value, depth + 1);
        default:
            return 0;
        }
    }

    // The calendar day of the date in the local zone, at 00:00:00.
    static int SetDate(XpIniDate* e, NSDate* date) {
        double seconds = [date timeIntervalSince1970];
        // Beyond any calendar date the element can hold; also keeps the
        // conversion to time_t defined.
        if (!(std::fabs(seconds) < 1e15))
            return XP_E_INI_FORMAT;
        time_t t = static_cast<time_t>(std::floor(seconds));
        struct tm local;
        if (!localtime_r(&t, &local))
            return XP_E_INI_FORMAT;
        return e->SetDate(XpDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0));
    }

    static int FillArray(XpIniElement* array, NSArray* items, int depth) {
        NSEnumerator* it = [items objectEnumerator];
        id value;
        while ((value = [it nextObject]) != nil) {
            int rc = AddValue(array, true, XpString(), value, depth);
            if (rc != 0)
                return rc;
        }
        return 0;
    }

    static int FillDict(XpIniElement* dict, NSDictionary* d, int depth) {
        NSEnumerator* it = [d keyEnumerator];
        id key;
        while ((key = [it nextObject]) != nil) {
            if (![key isKindOfClass:[NSString class]])
                return XP_E_INI_FORMAT;
            const char* text = [key UTF8String];
            if (!text)
                return XP_E_NO_MEMORY;
            int rc = AddValue(dict, false, XpString(text), [d objectForKey:key], depth);
            if (rc != 0)
                return rc;
        }
        return 0;
    }

    // Loads a parsed property list into the (already cleared) dictionary.
    static int Load(XpIniDict* dict, id plist) {
        if (!plist || ![plist isKindOfClass:[NSDictionary class]])
            return XP_E_INI_FORMAT;
        return FillDict(dict, plist, 1);
    }

    // ---- writing ----

    // The autoreleased property-list object of the element; nil when it has
    // none (a text that is not UTF-8, a date that is not set) or memory ran
    // out.
    static id ToPlist(XpIniElement* e) {
        switch (e->GetType()) {
        case XpIniElement::kBool: {
            bool v = false;
            e->GetBool(&v);
            return [NSNumber numberWithBool:v ? YES : NO];
        }
        case XpIniElement::kInt: {
            int32_t v = 0;
            e->GetInt(&v);
            return [NSNumber numberWithLong:v];
        }
        case XpIniElement::kReal: {
            double v = 0.0;
            e->GetReal(&v);
            return [NSNumber numberWithDouble:RealForPlist(v)];
        }
        case XpIniElement::kString: {
            XpString v;
            e->GetString(&v);
            return [NSString stringWithUTF8String:v.c_str()];
        }
        case XpIniElement::kMemChunk: {
            XpMemoryFile bytes;
            if (e->GetMemChunk(&bytes) != 0)
                return nil;
            if (bytes.GetSize() == 0)
                return [NSData data];
            return [NSData dataWithBytes:bytes.GetData() length:static_cast<NSUInteger>(bytes.GetSize())];
        }
        case XpIniElement::kDate: {
            XpDateTime v;
            e->GetDate(&v);
            int year = v.GetYear(), month = v.GetMonth(), day = v.GetDay();
            if (year < 0 || month < 0 || day < 0)
                return nil;
            struct tm local;
            std::memset(&local, 0, sizeof local);
            local.tm_year = year - 1900;
            local.tm_mon = month - 1;
            local.tm_mday = day;
            local.tm_isdst = 0;
            time_t t = mktime(&local);
            return [NSDate dateWithTimeIntervalSince1970:static_cast<double>(t)];
        }
        case XpIniElement::kArray: {
            int n = e->GetCount();
            NSMutableArray* a = [NSMutableArray arrayWithCapacity:static_cast<NSUInteger>(n)];
            if (!a)
                return nil;
            for (int i = 0; i < n; ++i) {
                id item = ToPlist(e->GetAt(i));
                if (!item)
                    return nil;
                [a addObject:item];
            }
            return a;
        }
        case XpIniElement::kDict:
            return DictToPlist(static_cast<XpIniDict*>(e));
        default:
            return nil;
        }
    }

    static NSMutableDictionary* DictToPlist(XpIniDict* dict) {
        NSMutableDictionary* d = [NSMutableDictionary dictionaryWithCapacity:dict->m_children.size()];
        if (!d)
            return nil;
        for (const auto& kv : dict->m_children) {
            NSString* key = [NSString stringWithUTF8String:kv.first.c_str()];
            id value = ToPlist(kv.second.get());
            if (!key || !value)
                return nil;
            [d setObject:value forKey:key];
        }
        return d;
    }

    // The XML data of the dictionary (autoreleased); nil on failure.
    static NSData* ToXml(XpIniDict* dict) {
        NSMutableDictionary* d = DictToPlist(dict);
        if (!d)
            return nil;
        NSString* error = nil;
        NSData* data = [NSPropertyListSerialization dataFromPropertyList:d
                                                                  format:NSPropertyListXMLFormat_v1_0
                                                        errorDescription:&error];
        return data;
    }

    // Why a save to `path` failed: 0x8500 when the target can be written
    // (found without creating or emptying it), else the code that opening it
    // for writing gives.
    static int SaveFailure(const char* path) {
        struct stat st;
        if (::stat(path, &st) == 0) {
            int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            if (fd < 0)
                return XpErrnoToCode(errno);
            ::close(fd);
            return XP_E_INI_WRITE;
        }
        if (errno != ENOENT)
            return XpErrnoToCode(errno);
        // Missing: creating it needs a folder that can be written.
        XpString folder(path);
        int slash = folder.ReverseFind('/');
        folder = slash < 0 ? XpString(".") : slash == 0 ? XpString("/") : folder.Left(slash);
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return XpErrnoToCode(errno);
        return XP_E_INI_WRITE;
    }
};

int XpIniDict::Load(const char* path) {
    Clear();
    if (!path)
        return XP_E_FILE_INVALID_ARG;
    XpAutoreleasePool pool;
    // Files are shared between users too: the same nesting check as for data.
    NSData* bytes = [NSData dataWithContentsOfFile:PathString(path)];
    if (bytes) {
        int depth = NestingDepth(static_cast<const unsigned char*>([bytes bytes]), [bytes length]);
        if (depth < 0 || depth > kMaxDepth)
            return XP_E_INI_FORMAT;
    }
    NSDictionary* d = ParsePlistFileInGnustep(PathString(path));
    int rc;
    if (d) {
        rc = XpIniPlist::Load(this, d);
    } else {
        // Was the file missing or unreadable, or was it the contents?
        XpFile probe(path);
        rc = probe.Open(XP_FILE_READ);
        rc = rc == 0 ? XP_E_INI_FORMAT : rc;
    }
    return rc;
}

int XpIniDict::Save(const char* path) {
    if (!path)
        return XP_E_FILE_INVALID_ARG;
    XpAutoreleasePool pool;
    NSData* data = XpIniPlist::ToXml(this);
    int rc = 0;
    // Durable replacement (links kept, permission bits kept); its errno is
    // not the result: the save's codes come from SaveFailure.
    if (!data || platform_layer::ReplaceFileContents(path, [data bytes], [data length]) != 0)
        rc = XpIniPlist::SaveFailure(path);
    return rc;
}

int XpIniDict::LoadFromData(NSData* data) {
    Clear();
    if (!data)
        return XP_E_INI_FORMAT;
    const unsigned char* bytes = static_cast<const unsigned char*>([data bytes]);
    size_t n = [data length];
    int depth = NestingDepth(bytes, n);
    if (depth < 0 || depth > kMaxDepth)
        return XP_E_INI_FORMAT;

    // The parse runs on an in-memory file (see the note at the top).
    int fd = memfd_create("XpIniData", MFD_CLOEXEC);
    if (fd < 0)
        return XpErrnoToCode(errno);
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            int code = XpErrnoToCode(errno);
            ::close(fd);
            return code;
        }
        done += static_cast<size_t>(w);
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int rc;
    {
        XpAutoreleasePool pool;
        rc = XpIniPlist::Load(this, ParsePlistFileInGnustep(PathString(path)));
    }
    ::close(fd);
    return rc;
}

int XpIniDict::SaveToData(NSData** out) {
    if (!out)
        return XP_E_NULL_ARGUMENT;
    NSData* data = XpIniPlist::ToXml(this);
    if (!data)
        return XP_E_NO_MEMORY;
    *out = data;
    return 0;
}

int XpIniDict::LoadFromPasteboard(NSString* type) {
    if (!type)
        return XP_E_GENERIC;
    NSPasteboard* pb = [NSPasteboard generalPasteboard];
    if (!pb)
        return XP_E_GENERIC;
    NSString* found = [pb availableTypeFromArray:[NSArray arrayWithObject:type]];
    if (!found || ![found isEqualToString:type])
        return XP_E_GENERIC;
    NSData* data = [pb dataForType:type];
    if (!data)
        return XP_E_GENERIC;
    return LoadFromData(data);
}

int XpIniDict::SaveToPasteboard(NSString* type) {
    if (!type)
        return XP_E_GENERIC;
    NSData* data = nil;
    int rc = SaveToData(&data);
    if (rc != 0)
        return rc;
    NSPasteboard* pb = [NSPasteboard pasteboardWithName:NSGeneralPboard];
    if (!pb)
        return XP_E_GENERIC;
    [pb declareTypes:[NSArray arrayWithObject:type] owner:nil];
    [pb setData:data forType:type];
    return 0;
}
