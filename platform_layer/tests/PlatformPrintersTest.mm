// The printer list: the system's list never offers GNUstep's placeholder
// printer, and a lister set by a test replaces the list until it is taken
// back.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PlatformPrinters.h"
#include "XpTestApplication.h"

namespace {

std::vector<std::string> TwoPrinters() { return {"Studio", "Office Laser"}; }
std::vector<std::string> NoPrinters() { return {}; }

class PlatformPrintersGui : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nil, xptest::StartApplication()); }
    void TearDown() override { (void)platform_layer::SetPrinterLister(nullptr); }
};

TEST_F(PlatformPrintersGui, SystemListLeavesOutThePlaceholder) {
    // This machine has no printer: GNUstep's CUPS bundle then answers its
    // placeholder, which must not count as a printer.
    const std::vector<std::string> names = platform_layer::SystemPrinterNames();
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), platform_layer::kPlaceholderPrinterName));
    for (const std::string& name : names) EXPECT_FALSE(name.empty());
    EXPECT_EQ(names, platform_layer::PrinterNames());
}

TEST_F(PlatformPrintersGui, ListerReplacesTheListUntilTakenBack) {
    EXPECT_EQ(nullptr, platform_layer::SetPrinterLister(TwoPrinters));
    EXPECT_EQ(TwoPrinters(), platform_layer::PrinterNames());
    EXPECT_EQ(TwoPrinters, platform_layer::SetPrinterLister(NoPrinters));
    EXPECT_TRUE(platform_layer::PrinterNames().empty());
    EXPECT_EQ(NoPrinters, platform_layer::SetPrinterLister(nullptr));
    EXPECT_EQ(platform_layer::SystemPrinterNames(), platform_layer::PrinterNames());
}

} // namespace
