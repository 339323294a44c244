// The browser test kit's settings helpers and its fixture base.
#import <Foundation/Foundation.h>

#include "ZbSettingsTestKit.h"

#include "XpAutoreleasePool.h"
#include "ZbUIObjectLayout.h"

namespace zbtest {

namespace {

const char kBrowserSettingsPrefix[] = "1.0/FileBrowser/";

} // namespace

std::string BrowserSettingKey(const char* name) { return std::string(kBrowserSettingsPrefix) + name; }

void RemoveBrowserSetting(const char* name) {
    XpAutoreleasePool pool;
    [[NSUserDefaults standardUserDefaults] removeObjectForKey:[NSString stringWithUTF8String:BrowserSettingKey(name).c_str()]];
}

void ClearBrowserSettings() {
    XpAutoreleasePool pool;
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    NSString* prefix = [NSString stringWithUTF8String:kBrowserSettingsPrefix];
    NSArray* keys = [[defaults dictionaryRepresentation] allKeys];
    for (NSUInteger i = 0; i < [keys count]; ++i) {
        id key = [keys objectAtIndex:i];
        if ([key isKindOfClass:[NSString class]] && [static_cast<NSString*>(key) hasPrefix:prefix])
            [defaults removeObjectForKey:key];
    }
}

void BrowserTest::SetUp() {
    zftest::FrameworkTest::SetUp();
    ClearBrowserSettings();
    ZbUIObjectLayout::Initialize();
}

} // namespace zbtest
