// The built bundle: its program, its Info-gnustep.plist and every resource
// (each file of app/resources as it stands, and the two working-space
// profiles made at build time); the images and the help page found by name
// the way the windows look for them.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "XpTestSupport.h"
#include "ZmTestPaths.h"

namespace {

const std::string kBundle = ZM_BUNDLE_DIR;
const std::string kSourceResources = ZM_SOURCE_RESOURCES_DIR;

// Every file below a folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& root, const std::string& relative = "") {
    std::vector<std::string> files;
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    for (const std::string& name : xptest::ListFolder(folder)) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        BOOL isFolder = NO;
        NSString* path = [NSString stringWithUTF8String:(root + "/" + rel).c_str()];
        if ([[NSFileManager defaultManager] fileExistsAtPath:path isDirectory:&isFolder] && isFolder) {
            for (const std::string& f : FilesBelow(root, rel)) files.push_back(f);
        } else {
            files.push_back(rel);
        }
    }
    return files;
}

TEST(ZmBundle, HoldsEveryResourceAsItStands) {
    const std::vector<std::string> resources = FilesBelow(kSourceResources);
    ASSERT_FALSE(resources.empty());
    bool strings = false;
    for (const std::string& rel : resources) {
        strings = strings || rel == "Strings.xml";
        const std::vector<unsigned char> inBundle = xptest::ReadFile(kBundle + "/Resources/" + rel);
        EXPECT_EQ(xptest::ReadFile(kSourceResources + "/" + rel), inBundle) << rel;
    }
    EXPECT_TRUE(strings);
    for (const char* profile : {"Voxa_sRGB.icc", "Voxa_AdobeRGB_1998.icc"}) {
        const std::vector<unsigned char> icc = xptest::ReadFile(kBundle + "/Resources/" + profile);
        ASSERT_GE(icc.size(), 132u) << profile;
        EXPECT_EQ(std::string("acsp"), std::string(icc.begin() + 36, icc.begin() + 40)) << profile;
    }
    EXPECT_EQ(0, access((kBundle + "/Tervalon").c_str(), X_OK));
}

TEST(ZmBundle, CursorAndPaletteImagesLoadByName) {
    struct Image {
        NSString* name;
        double size;
    } const images[] = {
        {@"CursorHandOpen", 16},   {@"CursorHandClose", 16}, {@"CursorZoomIn", 16},     {@"CursorZoomOut", 16},
        {@"CursorCantZoom", 16},   {@"CursorAreaSelect", 16}, {@"CursorColorPickup", 16},
        {@"PaletteMaximize", 12},  {@"PaletteMinimize", 12},
    };
    for (const Image& i : images) {
        NSImage* image = [NSImage imageNamed:i.name];
        ASSERT_NE(nil, image) << [i.name UTF8String];
        EXPECT_EQ(i.size, [image size].width) << [i.name UTF8String];
        EXPECT_EQ(i.size, [image size].height) << [i.name UTF8String];
    }
    NSString* help = [[NSBundle mainBundle] pathForResource:@"Quillon" ofType:@"html" inDirectory:@"Help"];
    EXPECT_NE(nil, help);
}

TEST(ZmBundle, InfoNamesClassLayoutAndDocumentTypes) {
    NSDictionary* info = [NSDictionary
        dictionaryWithContentsOfFile:[NSString stringWithUTF8String:(kBundle + "/Resources/Info-gnustep.plist").c_str()]];
    ASSERT_NE(nil, info);
    EXPECT_TRUE([[info objectForKey:@"NSPrincipalClass"] isEqual:@"ZmApplication"]);
    EXPECT_TRUE([[info objectForKey:@"NSMainNibFile"] isEqual:@"MainMenu"]);
    EXPECT_TRUE([[info objectForKey:@"NSExecutable"] isEqual:@"Tervalon"]);

    struct Type {
        NSString* name;
        std::vector<NSString*> extensions;
    } const expected[] = {
        {@"WJX", {@"wjx", @"WJX"}},
        {@"WJ2", {@"wj2", @"WJ2"}},
        {@"JPEG", {@"jpg", @"JPG", @"jpeg", @"JPEG", @"jpe", @"JPE"}},
        {@"TIFF", {@"tif", @"TIF", @"tiff", @"TIFF"}},
    };
    NSArray* types = [info objectForKey:@"NSTypes"];
    ASSERT_EQ(4u, [types count]);
    for (NSUInteger i = 0; i < 4; ++i) {
        NSDictionary* type = [types objectAtIndex:i];
        EXPECT_TRUE([[type objectForKey:@"NSName"] isEqual:expected[i].name]) << i;
        EXPECT_TRUE([[type objectForKey:@"NSRole"] isEqual:@"Editor"]) << i;
        EXPECT_TRUE([[type objectForKey:@"NSDocumentClass"] isEqual:@"ZmDocument"]) << i;
        NSArray* extensions = [type objectForKey:@"NSUnixExtensions"];
        ASSERT_EQ(expected[i].extensions.size(), [extensions count]) << i;
        for (NSString* e : expected[i].extensions) EXPECT_TRUE([extensions containsObject:e]) << [e UTF8String];
    }
}

} // namespace
