// Where the preference files live on Windows: the roaming application-data folder of the Wine
// prefix's user (%APPDATA%), or, for the UI file, an absolute Windows folder in KORVANE_UI_PREFS_DIR.
#include "editor/UiPreferences.h"
#include "updates/Checker.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// An unset APPDATA gives an empty path, which is no directory, so the first test's assertion stops
// there. The other two tests build their expected paths from the same value without that check.
juce::File roamingApplicationData()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}));
}
} // namespace

TEST (WindowsPreferences, TheThemeFileLivesInTheRoamingApplicationDataFolder)
{
    // The object needs a name: a temporary would be destroyed at the semicolon, before the code
    // under test reads the variable.
    const zarntest::ScopedEnvironment unset ("KORVANE_UI_PREFS_DIR", nullptr);
    const auto appData = roamingApplicationData();
    // ASSERT, not EXPECT, because it leaves the test before the recursive deletions below can run
    // on a path built from a bad folder.
    ASSERT_TRUE (appData.isDirectory()) << appData.getFullPathName();
    EXPECT_TRUE (appData.getFullPathName().endsWithIgnoreCase ("\\AppData\\Roaming")) << appData.getFullPathName();
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory), appData);

    const auto expected = appData.getChildFile ("Korvane Ziduzuv").getChildFile ("KorvaneZarnUI.settings");
    EXPECT_EQ (makeUiPropertiesOptions().getDefaultFile(), expected);

    // Starting without the folder makes the 1 read next the value for a missing file, and the
    // check after it shows that reading alone creates nothing.
    expected.getParentDirectory().deleteRecursively();
    EXPECT_EQ (readStoredTheme(), 1);
    EXPECT_FALSE (expected.exists());
    saveStoredTheme (3);
    EXPECT_TRUE (expected.existsAsFile());
    // Looks at the raw text as well as reading the value back, so the stored name and format are
    // pinned too.
    EXPECT_TRUE (expected.loadFileAsString().contains ("name=\"theme\" val=\"3\""));
    EXPECT_EQ (readStoredTheme(), 3);
    expected.getParentDirectory().deleteRecursively();
}

TEST (WindowsPreferences, OnlyAnAbsoluteWindowsFolderMovesTheThemeFile)
{
    const auto defaultFile = roamingApplicationData().getChildFile ("Korvane Ziduzuv").getChildFile ("KorvaneZarnUI.settings");
    const struct
    {
        const char* value;
        // For the drive-relative and the rooted form, the expected file goes through juce::File as
        // well, so the test doesn't spell out how JUCE resolves them.
        juce::File expected;
    } cases[] {
        { "C:\\zarn-ui-test",      juce::File ("C:\\zarn-ui-test\\KorvaneZarnUI.settings") },
        { "c:zarn-ui-test",        juce::File ("c:zarn-ui-test").getChildFile ("KorvaneZarnUI.settings") },
        { "\\zarn-ui-test",        juce::File ("\\zarn-ui-test").getChildFile ("KorvaneZarnUI.settings") },
        { "/tmp/zarn-ui-test",     defaultFile },   // a Linux path is relative on Windows
        { "zarn\\ui-test",         defaultFile },
        { "",                      defaultFile },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Made anew in each pass and destroyed at its end, so one case's value does not reach the
        // next.
        const zarntest::ScopedEnvironment folder ("KORVANE_UI_PREFS_DIR", c.value);
        EXPECT_EQ (makeUiPropertiesOptions().getDefaultFile(), c.expected);
    }

    // Neither zarn-ui-test nor new exists once the parent is deleted, so saving has to create both
    // levels.
    const zarntest::ScopedEnvironment folder ("KORVANE_UI_PREFS_DIR", "C:\\zarn-ui-test\\new");
    const juce::File created ("C:\\zarn-ui-test");
    created.deleteRecursively();
    saveStoredTheme (0);
    EXPECT_TRUE (created.getChildFile ("new").getChildFile ("KorvaneZarnUI.settings").existsAsFile());
    EXPECT_EQ (readStoredTheme(), 0);
    created.deleteRecursively();
}

TEST (WindowsPreferences, TheUpdateChoiceIsKeptInTheRoamingApplicationDataFolder)
{
    using korvaneupdates::Checker;
    const auto file = roamingApplicationData().getChildFile ("Morth").getChildFile ("ZARN update preferences.json");
    EXPECT_EQ (Checker::getPreferencesFile(), file);
    file.getParentDirectory().deleteRecursively();

    auto& checker = Checker::getInstance();
    checker.setAutomatic (false);
    EXPECT_EQ (file.loadFileAsString(), "{\"automatic\":false}");
    // The 19 bytes are exactly the characters of {"automatic":false}. Loading as a string drops a
    // byte order mark, so only the size would reveal one.
    EXPECT_EQ (file.getSize(), 19);
    // A second Checker holds none of the singleton's memory. It must give false here and true
    // below, so a fixed default could not pass both.
    EXPECT_FALSE (Checker (Checker::getProductionConfig()).getAutomatic());

    checker.setAutomatic (true);
    EXPECT_EQ (file.loadFileAsString(), "{\"automatic\":true}");
    EXPECT_TRUE (Checker (Checker::getProductionConfig()).getAutomatic());
    file.getParentDirectory().deleteRecursively();
}
