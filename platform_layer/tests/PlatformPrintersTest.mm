// The printer list: the system's list never offers GNUstep's placeholder
// printer, and a lister set by a test replaces the list until it is taken
// back.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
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
    // Without a printer set up, GNUstep's CUPS bundle answers its
    // placeholder, which must not count as a printer; every other name of
    // the printing bundle's list stays, in its order.
    NSArray* listed = [NSPrinter printerNames];
    std::vector<std::string> expected;
    bool placeholderListed = false;
    for (NSUInteger i = 0; i < [listed count]; ++i) {
        const std::string name = [[listed objectAtIndex:i] UTF8String];
        if (name == platform_layer::kPlaceholderPrinterName) {
            placeholderListed = true;
        } else if (!name.empty()) {
            expected.push_back(name);
        }
    }
    if (!placeholderListed) std::cout << "note: the printing bundle listed no placeholder printer here\n";
    const std::vector<std::string> names = platform_layer::SystemPrinterNames();
    EXPECT_EQ(expected, names);
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), platform_layer::kPlaceholderPrinterName));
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
