// XpString and NSString: UTF-8 round trips, bytes that are not UTF-8, nil,
// and platform formatting with "%@".
#import <Foundation/Foundation.h>
#include <gtest/gtest.h>

#include <cstring>

#include "XpString.h"

TEST(XpStringMac, NonAsciiRoundTrip) {
    const char* utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7";
    XpString s(utf8);
    NSString* ns = s.GetNSString();
    ASSERT_NE(ns, nil);
    EXPECT_EQ([ns length], 11u); // G r ü ß e space 日 本 space + camera (2 UTF-16 units)
    XpString back(ns);
    EXPECT_STREQ(back.c_str(), utf8);
    XpString assigned("old");
    assigned = ns;
    EXPECT_STREQ(assigned.c_str(), utf8);
    EXPECT_TRUE([[NSString stringWithUTF8String:utf8] isEqualToString:ns]);
}

TEST(XpStringMac, BytesThatAreNotUtf8StillConvert) {
    XpString s("caf\xE9 \xFF");
    NSString* ns = s.GetNSString();
    ASSERT_NE(ns, nil);
    EXPECT_EQ([ns length], 6u);
    EXPECT_EQ([ns characterAtIndex:3], 0xE9);
}

TEST(XpStringMac, NilCountsAsEmpty) {
    XpString s(static_cast<NSString*>(nil));
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.GetCapacity(), 8);
    XpString t("x");
    t = static_cast<NSString*>(nil);
    EXPECT_STREQ(t.c_str(), "");
    NSString* empty = XpString().GetNSString();
    ASSERT_NE(empty, nil);
    EXPECT_EQ([empty length], 0u);
}

TEST(XpStringMac, AssigningAPlatformStringUnsharesFirst) {
    XpString a("before");
    XpString b(a);
    b = @"after";
    EXPECT_STREQ(a.c_str(), "before");
    EXPECT_STREQ(b.c_str(), "after");
}

TEST(XpStringMac, FormatNSTakesObjectsAndNumbers) {
    XpString s("old");
    s.FormatNS("%@ has %d items, %s", @"Zo\u00EB", 42, "raw");
    EXPECT_STREQ(s.c_str(), "Zo\xC3\xAB has 42 items, raw");
    s.FormatNS("%@", [NSNumber numberWithInt:-7]);
    EXPECT_STREQ(s.c_str(), "-7");
    s.FormatNS(nullptr);
    EXPECT_STREQ(s.c_str(), "");
}
