// Strings lookups over a small strings file: references, fall-backs,
// formatting limits and the texts of result codes.
#include <gtest/gtest.h>

#include <string>

#include "XpTestSupport.h"
#include "ZfStringsManager.h"
#include "ZfTestPaths.h"

namespace {

// The fixture holds one entry for each path a lookup can take. A text starting with "::/" is a
// reference by full key, and one starting with plain "::" is relative to where it stands. Under
// Errors, the sections are category names and the entries are decimal numbers, with Other as the
// entry for numbers not listed.
const char kFixture[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>Strings</key><dict><key>X</key><string>x-text</string></dict>
  <key>Messages</key><dict>
    <key>A</key><string>::/Strings/X</string>
    <key>R</key><string>::B</string>
    <key>B</key><string>b-text</string>
    <key>Missing</key><string>::Nope</string>
    <key>Other</key><string>messages-other</string>
    <key>Dict</key><dict><key>Name</key><string>dict-name</string></dict>
    <key>NoName</key><dict><key>Foo</key><string>f</string></dict>
  </dict>
  <key>Top</key><string>::Strings/X</string>
  <key>Warnings</key><dict><key>DocumentRead</key><dict>
    <key>Known</key><string>known</string>
    <key>Other</key><string>read-other</string>
    <key>Ref</key><string>::Known</string>
  </dict></dict>
  <key>Loop</key><dict><key>A</key><string>::/Loop/B</string><key>B</key><string>::/Loop/A</string></dict>
  <key>Fmt</key><dict><key>Text</key><string>%s</string><key>Two</key><string>%d-%s</string></dict>
  <key>Errors</key><dict>
    <key>Generic</key><dict><key>Other</key><string>generic-other</string></dict>
    <key>File</key><dict>
      <key>5</key><string>file five %s</string>
      <key>6</key><string>::5</string>
      <key>Other</key><string>file-other %s</string>
    </dict>
    <key>DocumentRead</key><dict>
      <key>1</key><string>docread one</string>
      <key>Other</key><string>docread-other</string>
    </dict>
    <key>Memory</key><dict/>
  </dict>
</dict></plist>
)";

class ZfStringsManagerTest : public ::testing::Test {
protected:
    // Each test starts with the fixture loaded. A fatal failure here keeps the test body from
    // running against an empty manager.
    void SetUp() override {
        const std::string path = m_dir.file("Strings.xml");
        // The "- 1" leaves out the literal's terminating zero, which would otherwise end up in the
        // XML file after the closing tag.
        ASSERT_TRUE(xptest::WriteFile(path, std::vector<unsigned char>(kFixture, kFixture + sizeof kFixture - 1)));
        ASSERT_EQ(0, m_strings.Load(path.c_str()));
    }

    xptest::TempDir m_dir;
    ZfStringsManager m_strings;
};

// Keys are paths with slashes. "Messages/R" holds "::B", which is looked up as "Messages/B";
// "Messages/Missing" points to an absent entry and so ends at "Messages/Other". Loop/A and Loop/B
// refer to each other, so a lookup that followed references without a limit would not return.
TEST_F(ZfStringsManagerTest, OneKeyLookups) {
    struct Case {
        const char* key;
        const char* text;
    } const cases[] = {
        {"Strings/X", "x-text"},
        {"Messages/A", "x-text"},          // full-key reference
        {"Messages/R", "b-text"},          // relative to Messages
        {"Messages/Missing", "messages-other"},  // relative, falls back to Messages/Other
        {"Messages/Dict", "dict-name"},    // a dictionary's Name child
        {"Messages/NoName", ""},           // a dictionary without one
        {"Top", "::Strings/X"},            // a top-level "::" stays as it is
        {"Nope/Nothing", ""},
        {"Loop/A", ""},                    // a reference cycle ends empty
    };
    for (const Case& c : cases) EXPECT_STREQ(c.text, m_strings.GetString(c.key).c_str()) << c.key;
    // Having an entry and having a text differ: this dictionary exists although GetString gives an
    // empty text for it.
    EXPECT_TRUE(m_strings.HasString("Messages/NoName"));
    // The fall-back to Other does not count as having the string, even though Messages has an
    // Other entry.
    EXPECT_FALSE(m_strings.HasString("Messages/Nope"));
}

// With a section given, an unknown key falls back to that section's own Other, and "::Known" is
// resolved inside Warnings/DocumentRead, two levels down.
TEST_F(ZfStringsManagerTest, SectionLookups) {
    struct Case {
        const char* section;
        const char* key;
        const char* text;
    } const cases[] = {
        {"Warnings/DocumentRead", "Known", "known"},
        {"Warnings/DocumentRead", "Unknown", "read-other"},
        {"Warnings/DocumentRead", "Ref", "known"},
        {"Messages", "R", "b-text"},
        {"Messages", "Dict/Name", "dict-name"},  // the key may be a path
        {"Strings/X", "Any", ""},                // not a dictionary
        {"Nope", "X", ""},
        {"Loop", "A", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, m_strings.GetString(c.section, c.key).c_str()) << c.section << " " << c.key;
}

TEST_F(ZfStringsManagerTest, FormattingIsCutAndNeverUsesArgumentsAsFormats) {
    EXPECT_STREQ("7-seven", m_strings.GetFormattedString("Fmt/Two", 7, "seven").c_str());
    // Outside text in an argument stays text.
    EXPECT_STREQ("%s%n%d", m_strings.GetFormattedString("Fmt/Text", "%s%n%d").c_str());
    const std::string longText(3000, 'w');
    // The 3000 characters are cut to 1023, which with a terminator makes 1024.
    EXPECT_EQ(1023, m_strings.GetFormattedString("Fmt/Text", longText.c_str()).GetLength());
    EXPECT_STREQ("", m_strings.GetFormattedString("Fmt/None", "unused").c_str());
}

// The low byte of a code is the entry and the seven bits above it the category: 0x8110 is category
// 1, entry 16, and 0xC200 is category 66. A category without a name takes Errors/Generic/Other,
// but a named one lacking both entry and Other, such as Memory, gives an empty text.
TEST_F(ZfStringsManagerTest, ErrorTexts) {
    struct Case {
        unsigned code;
        const char* text;
    } const cases[] = {
        {0x8105, "file five photo.wjx"},   // Errors/File/5
        {0x8106, "file five photo.wjx"},   // a reference to entry 5
        {0x8110, "file-other photo.wjx"},  // no entry 16: the category's Other
        {0x8300, "generic-other"},         // category 3 has no name
        {0xC200, "generic-other"},         // category 66 has none either
        {0xC001, "docread one"},           // category 64 reads as DocumentRead
        {0x8601, "docread one"},
        {0x8603, "docread-other"},
        {0x8800, "generic-other"},         // colour management
        {0x8401, ""},                      // Memory without an Other entry
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, m_strings.GetErrorString(c.code, "photo.wjx").c_str()) << std::hex << c.code;
}

// SetUp has already loaded the fixture, so this shows that a failed load also drops the earlier
// strings, including the generic error text.
TEST_F(ZfStringsManagerTest, AFailedLoadLeavesNothing) {
    EXPECT_NE(0, m_strings.Load(m_dir.file("missing.xml").c_str()));
    EXPECT_STREQ("", m_strings.GetString("Strings/X").c_str());
    EXPECT_STREQ("", m_strings.GetErrorString(0x8105, "x").c_str());
    EXPECT_FALSE(m_strings.HasString("Strings"));
}

// Only non-empty texts are asked for, so the application's wording can change without breaking
// this test.
TEST(ZfStringsFile, TheApplicationStringsLoad) {
    ZfStringsManager strings;
    ASSERT_EQ(0, strings.Load(ZF_APP_STRINGS_FILE));
    EXPECT_FALSE(strings.GetString("Strings/ApplicationName").IsEmpty());
    EXPECT_FALSE(strings.GetErrorString(0x8110).IsEmpty());
    EXPECT_FALSE(strings.GetErrorString(0x8300).IsEmpty());
}

} // namespace
