/*
 * Checks how the editor's theme number is located, read, parsed and saved in a small XML settings
 * file. The fixture points HOME and KORVANE_UI_PREFS_DIR into a fresh temporary folder, so
 * makeUiPropertiesOptions, readStoredTheme and saveStoredTheme, which take no path, work on files
 * the tests control. Most tests write a file by hand, call one of these functions, then inspect
 * the file directly rather than trust the code under test. The parser is also tested alone,
 * without file or environment.
 */
#include "editor/UiPreferences.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using zarntest::ScopedEnvironment;

namespace
{
// The application name, a dot and the suffix, as the options test expects them; the path
// comparisons below depend on this exact name.
const char* const fileName = "KorvaneZarnUI.settings";

// Hand-formatted, unlike JUCE's own output, so that any rewrite of the file shows in its text.
juce::String propertiesText (const juce::StringPairArray& values)
{
    // Keys and values go in unescaped, so callers must keep quotes, ampersands and angle brackets
    // out of them, or the XML no longer parses.
    juce::String text ("<PROPERTIES>");

    for (const auto& key : values.getAllKeys())
        text << "<VALUE name=\"" << key << "\" val=\"" << values[key] << "\"/>";

    return text + "</PROPERTIES>";
}

// Reads the file with the XML parser alone, independently of the functions under test. A missing
// or malformed file gives an empty array, in which looking up "theme" gives an empty string, so a
// failed save shows as a mismatch.
juce::StringPairArray valuesIn (const juce::File& file)
{
    juce::StringPairArray values;

    if (const auto xml = juce::parseXML (file))
        for (const auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

    return values;
}

// Every test gets a home, a configuration folder and a preferences folder of its own, in a
// temporary folder that no other process running at the same time shares.
class UiPreferences : public ::testing::Test
{
protected:
    // The members outlive this body, so both variables still point into root while it is being
    // deleted.
    ~UiPreferences() override { root.deleteRecursively(); }

    // A failing ASSERT here leaves only this helper; the calling test is marked as failed but runs
    // on.
    void writeFile (const juce::String& text) const
    {
        ASSERT_TRUE (prefsFolder.createDirectory());
        ASSERT_TRUE (prefsFile.replaceWithText (text));
        // An old time stamp, so that even a rewrite within the same second would show.
        ASSERT_TRUE (prefsFile.setLastModificationTime (juce::Time (2020, 0, 1, 12, 0)));
    }

    // Expects the time stamp that writeFile set, so it only makes sense after writeFile.
    void expectFileUnchanged (const juce::String& text) const
    {
        EXPECT_EQ (prefsFile.loadFileAsString(), text);
        EXPECT_EQ (prefsFile.getLastModificationTime(), juce::Time (2020, 0, 1, 12, 0));
    }

    // Members are initialised in the order of declaration: the paths below derive from root, and
    // the two variables need the finished paths. Nothing is created on disk here, which lets tests
    // start from missing folders.
    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("zarn-ui-prefs-" + juce::Uuid().toString());
    const juce::File home = root.getChildFile ("home");
    const juce::File prefsFolder = root.getChildFile ("prefs");
    const juce::File prefsFile = prefsFolder.getChildFile (fileName);

    const ScopedEnvironment homeVariable { "HOME", home.getFullPathName().toRawUTF8() };
    const ScopedEnvironment prefsVariable { "KORVANE_UI_PREFS_DIR", prefsFolder.getFullPathName().toRawUTF8() };
};
} // namespace

TEST_F (UiPreferences, OptionsNameTheFileAndKeepJucesDefaults)
{
    const auto options = makeUiPropertiesOptions();

    EXPECT_EQ (options.applicationName, "KorvaneZarnUI");
    EXPECT_EQ (options.filenameSuffix, "settings");
    EXPECT_EQ (options.folderName, prefsFolder.getFullPathName());
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);
}

#if JUCE_LINUX
TEST_F (UiPreferences, OnLinuxTheFileLivesInTheApplicationDataFolderUnlessAnAbsoluteFolderIsGiven)
{
    // JUCE's application-data folder on Linux: ~/.config (the folder the update checker uses too).
    const auto applicationDataFolder = home.getChildFile (".config").getChildFile ("Korvane Ziduzuv");
    const auto elsewhere = root.getChildFile ("elsewhere");

    // An empty optional leaves the variable unset.
    struct Case { const char* name; std::optional<juce::String> prefsDir; juce::File folder; };
    // Only an absolute path replaces the default folder: "ui-prefs" and "" give the same result as
    // no variable at all.
    const Case cases[] {
        { "no preferences folder",       {},                          applicationDataFolder },
        { "absolute preferences folder", elsewhere.getFullPathName(), elsewhere },
        { "relative preferences folder", "ui-prefs",                  applicationDataFolder },
        { "empty preferences folder",    "",                          applicationDataFolder },
        { "preferences folder under ~, which JUCE counts as absolute", "~/ui", home.getChildFile ("ui") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Overrides the fixture's value for this one pass of the loop; a null pointer stands for
        // an unset variable.
        const ScopedEnvironment prefsVariableForCase ("KORVANE_UI_PREFS_DIR", c.prefsDir ? c.prefsDir->toRawUTF8() : nullptr);

        EXPECT_EQ (makeUiPropertiesOptions().getDefaultFile(), c.folder.getChildFile (fileName));
    }
}
#endif

TEST_F (UiPreferences, ReadsTheStoredThemeWithoutTouchingTheFile)
{
    struct Case { const char* name; juce::String stored; int theme; };
    // Themes run from 0 to 3 and stored numbers are clamped to that range, so "7" gives 3 and "-2"
    // gives 0. Text without a number counts as 0, not as the default 1 that a missing entry gives.
    const Case cases[] {
        { "in range",                "2",           2 },
        { "above the range",         "7",           3 },
        { "nine",                    "9",           3 },
        { "below the range",         "-2",          0 },
        { "not a number",            "abc",         0 },
        { "empty",                   "",            0 },
        { "leading blank",           " 2",          2 },
        { "2^32, which would wrap to 0",  "4294967296",  3 },
        { "2^31, which would wrap to INT_MIN", "2147483648", 3 },
        { "INT_MIN",                 "-2147483648", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringPairArray values;
        values.set ("other", "kept");
        values.set ("theme", c.stored);
        const auto text = propertiesText (values);
        writeFile (text);

        EXPECT_EQ (readStoredTheme(), c.theme);
        expectFileUnchanged (text);
    }
}

TEST_F (UiPreferences, MissingOrUnreadableStoreGivesLightGrayAndCreatesNothing)
{
    EXPECT_EQ (readStoredTheme(), 1);
    EXPECT_FALSE (prefsFolder.exists());

    juce::StringPairArray values;
    values.set ("other", "kept");

    // The first text is a valid store without a theme entry, the second is not XML at all; both
    // must give the default.
    for (const auto& text : { propertiesText (values), juce::String ("not a properties file") })
    {
        SCOPED_TRACE (text);
        writeFile (text);
        EXPECT_EQ (readStoredTheme(), 1);
        expectFileUnchanged (text);
    }
}

TEST_F (UiPreferences, AFileThatIsNotStrictUtf8CountsAsUnreadableAndIsReplacedOnSaving)
{
    // Each file stores theme 2 beside a note; only those that are strict UTF-8 are read.
    struct Case { const char* what; std::string note; int theme; };
    // The zero byte is built with an explicit length, because a plain literal would end at it and
    // leave the note empty.
    const Case cases[] {
        { "characters beyond ASCII", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", 2 },
        { "an overlong '/'", "\xc0\xaf", 1 },
        { "an overlong NUL", "\xf0\x80\x80\x80", 1 },
        { "a surrogate", "\xed\xbf\xbf", 1 },
        { "a stray continuation byte", "\x80", 1 },
        { "a zero byte", std::string (1, '\0'), 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto content = "<PROPERTIES><VALUE name=\"note\" val=\"" + c.note + "\"/><VALUE name=\"theme\" val=\"2\"/></PROPERTIES>";
        ASSERT_TRUE (prefsFolder.createDirectory());
        ASSERT_TRUE (prefsFile.replaceWithData (content.data(), content.size()));

        EXPECT_EQ (readStoredTheme(), c.theme);

        juce::MemoryBlock bytes;
        ASSERT_TRUE (prefsFile.loadFileAsData (bytes));
        // Compares raw bytes, since decoding malformed text first could hide a change.
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), content) << "reading leaves the file as it was";

        // A readable file keeps its other keys; an unreadable one is replaced by the theme alone.
        saveStoredTheme (3);
        const auto stored = valuesIn (prefsFile);
        EXPECT_EQ (stored["theme"], "3");
        // Expected theme 2 marks the readable file, which keeps note and theme; otherwise the
        // theme is the only entry left.
        EXPECT_EQ (stored.size(), c.theme == 2 ? 2 : 1);
        EXPECT_EQ (readStoredTheme(), 3);
    }
}

TEST (UiPreferencesParsing, LeadingIntegerSaturatedThenClamped)
{
    struct Case { const char* text; int theme; };
    // Parsing skips leading white space, takes an optional minus and then digits up to the first
    // other character: "2.9" gives 2, and "12abc" gives 12, clamped to 3. A plus sign is not
    // accepted, so "+2" gives 0, as does a minus without a digit right after it.
    const Case cases[] {
        { "0", 0 }, { "1", 1 }, { "3", 3 }, { "4", 3 }, { "-1", 0 }, { "-0", 0 },
        { "12abc", 3 }, { "2.9", 2 }, { "\t\n 1", 1 }, { "+2", 0 }, { "-", 0 }, { "- 2", 0 }, { "1 2", 1 },
        { "99999999999999999999999", 3 }, { "-99999999999999999999999", 0 }, { "2147483647", 3 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseStoredTheme (c.text), c.theme) << "'" << c.text << "'";
}

TEST_F (UiPreferences, SavingRewritesTheThemeAndKeepsOtherKeys)
{
    juce::StringPairArray values;
    values.set ("theme", "0");
    values.set ("other", "kept");
    writeFile (propertiesText (values));

    saveStoredTheme (2);

    const auto stored = valuesIn (prefsFile);
    EXPECT_EQ (stored.size(), 2);
    EXPECT_EQ (stored["theme"], "2");
    EXPECT_EQ (stored["other"], "kept");
    EXPECT_EQ (readStoredTheme(), 2);
}

TEST_F (UiPreferences, SavingTheStoredValueAgainWritesNothing)
{
    juce::StringPairArray values;
    values.set ("theme", "3");
    const auto text = propertiesText (values);
    writeFile (text);

    // Saving must compare with the stored value first, as a rewrite would alter both text and time
    // stamp.
    saveStoredTheme (3);
    expectFileUnchanged (text);
}

TEST_F (UiPreferences, SavingCreatesTheMissingFolder)
{
    const auto nested = root.getChildFile ("a").getChildFile ("b");

    struct Case { const char* name; std::optional<juce::String> prefsDir; juce::File file; };
    const Case cases[] {
        { "absolute preferences folder", nested.getFullPathName(), nested.getChildFile (fileName) },
        { "default folder",              {},                       home.getChildFile (".config").getChildFile ("Korvane Ziduzuv").getChildFile (fileName) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScopedEnvironment prefsVariableForCase ("KORVANE_UI_PREFS_DIR", c.prefsDir ? c.prefsDir->toRawUTF8() : nullptr);
        // Guards the premise of each case: the two folders lie in separate trees, so the first
        // save cannot create the second folder.
        ASSERT_FALSE (c.file.getParentDirectory().exists());

        saveStoredTheme (3);

        EXPECT_EQ (valuesIn (c.file)["theme"], "3");
        EXPECT_EQ (readStoredTheme(), 3);
    }
}

TEST_F (UiPreferences, FailedWriteIsSilent)
{
    // Tests run as root, which writes into read-only folders: a file in the way is what fails.
    const auto blocker = root.getChildFile ("blocker");
    ASSERT_TRUE (root.createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    // Makes a folder with the settings file's own name, and its parent along with it.
    ASSERT_TRUE (prefsFile.createDirectory());

    struct Case { const char* name; juce::String prefsDir; };
    const Case cases[] {
        { "a regular file where the folder should be", blocker.getChildFile ("prefs").getFullPathName() },
        { "a folder where the file should be",        prefsFolder.getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScopedEnvironment prefsVariableForCase ("KORVANE_UI_PREFS_DIR", c.prefsDir.toRawUTF8());

        saveStoredTheme (3);
        // With nothing stored, reading falls back to the default 1, which differs from the 3 just
        // passed to the save.
        EXPECT_EQ (readStoredTheme(), 1);
    }

    // The obstacles must survive the failed saves: the file keeps its text, and the folder stays a
    // folder with nothing left inside.
    EXPECT_EQ (blocker.loadFileAsString(), "in the way");
    EXPECT_TRUE (prefsFile.isDirectory());
    EXPECT_EQ (prefsFile.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
