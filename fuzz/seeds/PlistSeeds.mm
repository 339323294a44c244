// Property-list seeds written by GNUstep's own serialiser.
#import <Foundation/Foundation.h>

#include "PlistSeeds.h"
#include "XpAutoreleasePool.h"

namespace xpfuzz {

std::vector<std::pair<std::string, std::vector<unsigned char>>> PlistSeeds()
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> seeds;
    XpAutoreleasePool pool;
    const unsigned char bytes[] = {0, 1, 2, 0xFE, 0xFF};
    NSDictionary* inner = [NSDictionary dictionaryWithObjectsAndKeys:
        [NSNumber numberWithInt:-42], @"Int",
        [NSNumber numberWithDouble:2.5], @"Real",
        [NSNumber numberWithBool:YES], @"Flag",
        [NSDate dateWithTimeIntervalSince1970:1600000000], @"When",
        [NSData dataWithBytes:bytes length:sizeof bytes], @"Blob",
        nil];
    NSArray* list = [NSArray arrayWithObjects:@"one", [NSNumber numberWithInt:2], inner, [NSArray array], nil];
    NSDictionary* root = [NSDictionary dictionaryWithObjectsAndKeys:
        inner, @"Window", list, @"Recent", @"Tervalon \u00e9", @"Name", [NSDictionary dictionary], @"Empty", nil];
    struct Form {
        const char* name;
        NSPropertyListFormat format;
    } forms[] = {
        {"xml", NSPropertyListXMLFormat_v1_0},
        {"binary", NSPropertyListBinaryFormat_v1_0},
        {"openstep", NSPropertyListOpenStepFormat},
        {"gnustep", NSPropertyListGNUstepFormat},
        {"gnustep-binary", NSPropertyListGNUstepBinaryFormat},
    };
    for (const Form& f : forms) {
        NSString* error = nil;
        NSData* data = [NSPropertyListSerialization dataFromPropertyList:root format:f.format errorDescription:&error];
        if (!data) continue;
        const unsigned char* p = static_cast<const unsigned char*>([data bytes]);
        seeds.emplace_back(f.name, std::vector<unsigned char>(p, p + [data length]));
    }
    return seeds;
}

} // namespace xpfuzz
