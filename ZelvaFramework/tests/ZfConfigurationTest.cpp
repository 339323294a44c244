// Configuration and export parameters: defaults, what damaged files do,
// and a save-and-load round trip through the application object.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Adjuster.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZfExportParameters.h"
#include "ZfTestPaths.h"

namespace {

// Callers pass the result's c_str() straight into a load call; the temporary string lives until
// that call returns, so the pointer must not be kept beyond it.
std::string DataFile(const char* name) { return std::string(ZF_TEST_DATA_DIR) + "/" + name; }

// A parameter set that can be written: it has a current adjuster.
ZfDevelopmentParameters WritableParameters(const char* name) {
    // The adjuster is built from a default register set and a null first argument, which is enough
    // for a set that is only saved and loaded here. The exposure of 0.25 is a power of two, so a
    // float holds it exactly and the round trip can look for the same value.
    voxa_tavik::AsicReg registers;
    voxa_tavik::Adjuster adjuster(nullptr, registers, 3, 3, 0);
    adjuster.m_exposure = 0.25f;
    ZfDevelopmentParameters parameters;
    parameters.SetAdjuster(3, adjuster);
    parameters.SetName(name);
    return parameters;
}

// Colour space, bit count and quality are set away from the defaults of a fresh object (2 instead
// of 1, 16 instead of 8, 0 instead of 2), so a field that a save or load skipped would show. The
// type is left to the caller, and 3 is also its default.
ZfExportParameters Application(const char* name, int type) {
    ZfExportParameters application;
    application.SetName(name);
    // The first piece has to be an XpString, since two plain character pointers cannot be added.
    // "Viewer" becomes "/Applications/Viewer.app".
    application.SetPath(XpString("/Applications/") + name + ".app");
    application.SetType(type);
    application.SetColorSpace(ZfExportParameters::kColorSpaceAdobeRGB);
    application.SetBitCount(16);
    application.SetQuality(0);
    return application;
}

// Other tests here build on these values: a load that must change nothing is checked against the
// working colour space of 0, and the numbers set before a save are chosen to differ from the
// defaults.
TEST(ZfConfiguration, FreshDefaults) {
    ZfConfiguration configuration;
    EXPECT_EQ(0, configuration.GetWorkingColorSpace());
    EXPECT_FALSE(configuration.GetUseMonitorProfile());
    EXPECT_FALSE(configuration.GetUseTransparentPalette());
    EXPECT_EQ(100, configuration.GetActivePaletteAlpha());
    EXPECT_EQ(70, configuration.GetInactivePaletteAlpha());
    EXPECT_EQ(0, configuration.GetRegisteredApplicationCount());
    EXPECT_EQ(0, configuration.GetParameterPoolCount());

    ZfExportParameters exported;
    EXPECT_STREQ("", exported.GetName().c_str());
    EXPECT_EQ(3, exported.GetType());
    EXPECT_EQ(1, exported.GetColorSpace());
    EXPECT_EQ(8, exported.GetBitCount());
    EXPECT_EQ(2, exported.GetQuality());
}

// Each case loads into an object that already holds known values. That lets one table show both
// outcomes: an accepted file overwrites them, and a rejected one must leave them as they were
// instead of keeping the part read before the error.
TEST(ZfExportParameters, WhatAFileMayHold) {
    struct Case {
        const char* file;
        bool accepted;
    } const cases[] = {
        {"export-bitcount12.xml", true},   {"export-colorspace0.xml", false}, {"export-type4.xml", false},
        {"export-quality-negative.xml", false}, {"export-no-path.xml", false}, {"missing.xml", false},
    };
    for (const Case& c : cases) {
        // The cases share their assertion lines, so the file name in the trace is what tells a
        // failing case apart.
        SCOPED_TRACE(c.file);
        ZfExportParameters parameters = Application("Before", 1);
        const int result = parameters.LoadFromFile(DataFile(c.file).c_str());
        if (c.accepted) {
            EXPECT_EQ(0, result);
            // Name, type, bit count and quality differ from what was set before the load
            // ("Before", 1, 16, 0), so these values can only have come from the file. The bit
            // count of 12 shows that 8 and 16 are not the only ones accepted.
            EXPECT_STREQ("Editor", parameters.GetName().c_str());
            EXPECT_EQ(3, parameters.GetType());
            EXPECT_EQ(2, parameters.GetColorSpace());
            EXPECT_EQ(12, parameters.GetBitCount());
            EXPECT_EQ(1, parameters.GetQuality());
        } else {
            // A rejection is required to be non-zero, but its exact code is left open because the
            // cases fail for different reasons.
            EXPECT_NE(0, result);
            EXPECT_STREQ("Before", parameters.GetName().c_str());  // unchanged
            EXPECT_EQ(1, parameters.GetType());
            EXPECT_EQ(16, parameters.GetBitCount());
        }
    }
}

TEST(ZfExportParameters, SaveAndLoadAgain) {
    xptest::TempDir dir;
    const std::string path = dir.file("ExportParameter.xml");
    ZfExportParameters saved = Application("Viewer", 2);
    ASSERT_EQ(0, saved.SaveToFile(path.c_str()));
    // This object starts with type 3, colour space 1, 8 bits and quality 2. The expected 2, 2, 16
    // and 0 therefore prove that the fields were read back.
    ZfExportParameters loaded;
    ASSERT_EQ(0, loaded.LoadFromFile(path.c_str()));
    EXPECT_STREQ("Viewer", loaded.GetName().c_str());
    EXPECT_STREQ("/Applications/Viewer.app", loaded.GetPath().c_str());
    EXPECT_EQ(2, loaded.GetType());
    EXPECT_EQ(2, loaded.GetColorSpace());
    EXPECT_EQ(16, loaded.GetBitCount());
    EXPECT_EQ(0, loaded.GetQuality());
}

// The load still reports 0 although one entry is lost. The entries after the gap close up, so
// "Third" is found at index 1, and a position in the file is not a stable index.
TEST(ZfConfiguration, ADamagedEntryIsDroppedAndTheOthersMoveUp) {
    ZfApplication application;
    ASSERT_EQ(0, application.LoadConfiguration(DataFile("config-damaged-entry.xml").c_str()));
    ZfConfiguration* configuration = application.GetConfiguration();
    // Fatal on a mismatch, because the next lines dereference entries 0 and 1 and an index outside
    // the list gives a null pointer.
    ASSERT_EQ(2, configuration->GetRegisteredApplicationCount());
    EXPECT_STREQ("First", configuration->GetRegisteredApplication(0)->GetName().c_str());
    EXPECT_STREQ("Third", configuration->GetRegisteredApplication(1)->GetName().c_str());
    EXPECT_EQ(2, configuration->GetWorkingColorSpace());
    // The profile named in the file does not exist: colour management off.
    EXPECT_FALSE(configuration->GetUseMonitorProfile());
    // The path is kept even though the profile is not used, so the setting is not lost when its
    // file is absent.
    EXPECT_STREQ("/nonexistent/Display.icc", configuration->GetMonitorProfilePath().c_str());
    EXPECT_TRUE(configuration->GetUseTransparentPalette());
    EXPECT_EQ(90, configuration->GetActivePaletteAlpha());
    EXPECT_EQ(40, configuration->GetInactivePaletteAlpha());
}

TEST(ZfConfiguration, AMissingScalarChangesNothing) {
    ZfApplication application;
    // The pointer is fetched before the loads and read after them, so a load has to work on this
    // same object and not replace it.
    ZfConfiguration* configuration = application.GetConfiguration();
    configuration->AddRegisteredApplication(Application("Kept", 3));
    // 55 differs from the default of 70, so the later check would catch a reset to defaults as
    // well as a partly applied file.
    configuration->SetInactivePaletteAlpha(55);
    EXPECT_EQ(0x8000, application.LoadConfiguration(DataFile("config-no-inactive-alpha.xml").c_str()));
    ASSERT_EQ(1, configuration->GetRegisteredApplicationCount());
    EXPECT_STREQ("Kept", configuration->GetRegisteredApplication(0)->GetName().c_str());
    EXPECT_EQ(0, configuration->GetWorkingColorSpace());
    EXPECT_EQ(55, configuration->GetInactivePaletteAlpha());
    // A second kind of failure, a file that cannot be opened at all, must leave the same single
    // entry in place.
    EXPECT_NE(0, application.LoadConfiguration(DataFile("missing.xml").c_str()));
    EXPECT_EQ(1, configuration->GetRegisteredApplicationCount());
}

TEST(ZfConfiguration, IndexesOutsideTheListsDoNothing) {
    ZfConfiguration configuration;
    configuration.AddRegisteredApplication(Application("Only", 2));
    configuration.AddParameterPoolEntry(WritableParameters("Pool"));
    // With one entry in each list, 0 is the only valid index. -1 lies before the list and 1 equals
    // the count, the first index past its end.
    for (int bad : {-1, 1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(nullptr, configuration.GetRegisteredApplication(bad));
        // Set and remove report nothing to the test, so their effect is judged after the loop:
        // setting index 1 must not append "Other", and neither removal may take "Only".
        configuration.SetRegisteredApplication(bad, Application("Other", 1));
        configuration.RemoveRegisteredApplication(bad);
        EXPECT_EQ(nullptr, configuration.GetParameterPoolEntry(bad));
        configuration.RemoveParameterPoolEntry(bad);
    }
    EXPECT_EQ(1, configuration.GetRegisteredApplicationCount());
    EXPECT_STREQ("Only", configuration.GetRegisteredApplication(0)->GetName().c_str());
    EXPECT_EQ(1, configuration.GetParameterPoolCount());
    // A valid index does remove the entry, which shows that the calls in the loop did nothing
    // because of their index.
    configuration.RemoveParameterPoolEntry(0);
    EXPECT_EQ(0, configuration.GetParameterPoolCount());
}

// The saving application is destroyed at the end of its block, so the values checked later can
// only have travelled through the file.
TEST(ZfConfiguration, SaveAndLoadReproduceEveryField) {
    xptest::TempDir dir;
    const std::string profile = dir.file("Display.icc");
    // Three bytes are enough for the monitor profile to stay in use after a load, so here it is
    // the file's presence that counts and not its content.
    ASSERT_TRUE(xptest::WriteFile(profile, {'i', 'c', 'c'}));
    const std::string path = dir.file("config.xml");
    {
        ZfApplication application;
        ZfConfiguration* c = application.GetConfiguration();
        c->AddRegisteredApplication(Application("Editor", 3));
        c->AddRegisteredApplication(Application("Viewer", 2));
        c->AddParameterPoolEntry(WritableParameters("Soft"));
        c->SetWorkingColorSpace(2);
        c->SetMonitorProfilePath(profile.c_str());
        c->SetUseMonitorProfile(true);
        c->SetUseTransparentPalette(true);
        c->SetActivePaletteAlpha(80);
        c->SetInactivePaletteAlpha(50);
        ASSERT_EQ(0, application.SaveConfiguration(path.c_str()));
    }
    // The order matters: the second pass deletes the profile and nothing creates it again. Both
    // passes read the same saved configuration, so the flag differs only because of the missing
    // profile.
    for (bool profileExists : {true, false}) {
        SCOPED_TRACE(profileExists ? "profile present" : "profile gone");
        if (!profileExists) {
            ASSERT_EQ(0, std::remove(profile.c_str()));
        }
        ZfApplication application;
        ASSERT_EQ(0, application.LoadConfiguration(path.c_str()));
        ZfConfiguration* c = application.GetConfiguration();
        ASSERT_EQ(2, c->GetRegisteredApplicationCount());
        EXPECT_STREQ("Editor", c->GetRegisteredApplication(0)->GetName().c_str());
        EXPECT_EQ(3, c->GetRegisteredApplication(0)->GetType());
        EXPECT_EQ(16, c->GetRegisteredApplication(0)->GetBitCount());
        EXPECT_STREQ("/Applications/Viewer.app", c->GetRegisteredApplication(1)->GetPath().c_str());
        ASSERT_EQ(1, c->GetParameterPoolCount());
        EXPECT_STREQ("Soft", c->GetParameterPoolEntry(0)->GetName().c_str());
        // Fatal, because the next line reads the exposure through this pointer.
        ASSERT_NE(nullptr, c->GetParameterPoolEntry(0)->GetCurrentAdjuster());
        EXPECT_FLOAT_EQ(0.25f, c->GetParameterPoolEntry(0)->GetCurrentAdjuster()->m_exposure);
        EXPECT_EQ(2, c->GetWorkingColorSpace());
        EXPECT_STREQ(profile.c_str(), c->GetMonitorProfilePath().c_str());
        EXPECT_EQ(profileExists, c->GetUseMonitorProfile());
        EXPECT_TRUE(c->GetUseTransparentPalette());
        EXPECT_EQ(80, c->GetActivePaletteAlpha());
        EXPECT_EQ(50, c->GetInactivePaletteAlpha());
    }
}

// The old file content serves as a witness: a save that emptied or replaced the target before
// finding out that an entry cannot be written would change these three bytes.
TEST(ZfConfiguration, AFailedWriteSavesNothing) {
    xptest::TempDir dir;
    const std::string path = dir.file("config.xml");
    const std::vector<unsigned char> before = {'o', 'l', 'd'};
    ASSERT_TRUE(xptest::WriteFile(path, before));
    ZfApplication application;
    // A parameter set without a current adjuster cannot be written.
    application.GetConfiguration()->AddParameterPoolEntry(ZfDevelopmentParameters());
    EXPECT_EQ(0x8000, application.SaveConfiguration(path.c_str()));
    EXPECT_EQ(before, xptest::ReadFile(path));
}

} // namespace
