// Test kit of the browser core: a fixture whose tests start from a first
// run of the browser (no "FileBrowser" settings stored, the cell layout
// initialised from the defaults), on top of the framework test kit's
// application, echo strings and recorder; and direct access to the stored
// settings for what the registry interface cannot do (remove a value).
#pragma once

#include "ZfFrameworkTestKit.h"

namespace zbtest {

// The user-defaults key under which a "FileBrowser" value is stored.
std::string BrowserSettingKey(const char* name);
// Removes the stored "FileBrowser" value of that name, if any.
void RemoveBrowserSetting(const char* name);
// Removes every stored "FileBrowser" value.
void ClearBrowserSettings();

// zftest::FrameworkTest, then ClearBrowserSettings and
// ZbUIObjectLayout::Initialize before each test.
class BrowserTest : public zftest::FrameworkTest {
protected:
    void SetUp() override;
};

} // namespace zbtest
