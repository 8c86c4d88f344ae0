/*
 * Opens editor windows on a preference file prepared in a chosen state and checks which theme each
 * takes and what a click on the theme button writes back. A test first puts the file in place,
 * then calls makeEditor, because the theme is read while the window is built; Probe then reads the
 * theme index or runs the button's handler. The tests share one file path, so the folder around it
 * is deleted before and after each of them.
 */
#include "EditorTestSupport.h"

#include "editor/UiPreferences.h"

#include <gtest/gtest.h>

#include <optional>

using namespace editortest;

namespace
{
struct EditorPreferences : ::testing::Test
{
    // Runs after the member fixture is built but before a test makes an editor; a theme left in
    // the file by another test would otherwise decide how the window opens.
    EditorPreferences() { uiPreferencesFile().getParentDirectory().deleteRecursively(); }
    ~EditorPreferences() override { uiPreferencesFile().getParentDirectory().deleteRecursively(); }

    EditorFixture fixture;
};

juce::String storedThemeText()
{
    // A new PropertiesFile is loaded on each call, so the answer comes from the disk and not from
    // values an editor still holds in memory.
    juce::PropertiesFile properties (uiPreferencesFile(), makeUiPropertiesOptions());
    return properties.getValue ("theme", "<missing>");
}
} // namespace

TEST_F (EditorPreferences, StoredTextOpensTheClampedThemeAndConstructionNeverWrites)
{
    struct Row
    {
        std::optional<juce::String> fileText; // nullopt: no file at all
        // Counts only when there is a file; if false, the row's text is ignored and the file is
        // written without the key.
        bool hasKey;
        int expected;
    };

    // The text is read as a number and clamped to 0..3, so "9" gives 3 and "abc", which reads as
    // 0, gives theme 0. The default, 1, is for a missing file or key. "4294967296" must end at 3:
    // wrapped to 32 bits it would be 0.
    const Row rows[] {
        { std::nullopt, false, 1 }, { juce::String(), false, 1 },  { juce::String ("7"), true, 3 },
        { juce::String ("-2"), true, 0 }, { juce::String ("9"), true, 3 }, { juce::String ("abc"), true, 0 },
        { juce::String (" 2"), true, 2 }, { juce::String ("4294967296"), true, 3 },
        { juce::String ("-2147483648"), true, 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.fileText.has_value() ? (row.hasKey ? row.fileText->toStdString() : "no key") : "no file");
        const auto file = uiPreferencesFile();
        file.getParentDirectory().deleteRecursively();

        if (row.fileText.has_value())
            writeStoredTheme (row.hasKey ? &*row.fileText : nullptr);

        // The placeholder lets a missing file be compared too, so a constructor that creates one
        // fails as surely as one that rewrites it.
        const auto before = file.existsAsFile() ? file.loadFileAsString() : juce::String ("<none>");
        const auto editor = fixture.makeEditor();

        EXPECT_EQ (Probe::editorTheme (*editor).themeIndex, row.expected);
        EXPECT_EQ (file.existsAsFile() ? file.loadFileAsString() : juce::String ("<none>"), before);
    }
}

TEST_F (EditorPreferences, AFileTheXmlReaderGivesUpOnOpensTheDefaultTheme)
{
    // Each file stores theme 2 before the damage. The reader once overflowed the stack on the deep
    // nesting and read past the end of the text on the references cut off; now it gives up on
    // these files, which count as unreadable, and reads the one nested as deep as it allows.
    const juce::String start ("<PROPERTIES><VALUE name=\"theme\" val=\"2\"/>");
    const auto nested = [] (int levels)
    {
        return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
    };

    struct Row
    {
        const char* what;
        juce::String text;
        // The stored theme 2 differs from the default 1, so the index shows whether the file was
        // read or given up on.
        int theme;
    };

    // The reader lets elements nest 128 levels deep: <PROPERTIES>, <VALUE> and 126 levels inside.
    const Row rows[] {
        { "300,000 nested elements", start + nested (300000) + "</PROPERTIES>", 1 },
        { "a reference cut off in text", start + "&#x", 1 },
        { "a reference cut off in a value", start + "<VALUE name=\"note\" val=\"&#x", 1 },
        { "nesting at the bound", start + "<VALUE name=\"deep\">" + nested (126) + "</VALUE></PROPERTIES>", 2 },
        { "nesting beyond the bound", start + "<VALUE name=\"deep\">" + nested (127) + "</VALUE></PROPERTIES>", 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto file = uiPreferencesFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // Written as raw text, since a PropertiesFile would save only well-formed XML.
        ASSERT_TRUE (file.replaceWithText (row.text));

        const auto editor = fixture.makeEditor();
        EXPECT_EQ (Probe::editorTheme (*editor).themeIndex, row.theme);
        EXPECT_EQ (file.loadFileAsString(), row.text) << "opening the window leaves the file as it was";
    }
}

TEST_F (EditorPreferences, FourClicksCycleTheThemesAndRewriteTheFileEachTime)
{
    writeStoredTheme (nullptr);
    const auto editor = fixture.makeEditor();
    auto& button = Probe::theme (*editor);
    ASSERT_EQ (Probe::editorTheme (*editor).themeIndex, 1);

    const std::pair<int, const char*> cycle[] { { 2, "Dark gray" }, { 3, "Graphite" }, { 0, "White" }, { 1, "Light gray" } };

    for (const auto& [index, name] : cycle)
    {
        SCOPED_TRACE (name);
        // Calling the handler directly runs it before the next line; triggerClick would need the
        // message loop.
        button.onClick();

        EXPECT_EQ (Probe::editorTheme (*editor).themeIndex, index);
        EXPECT_EQ (button.getTooltip(),
                   juce::String ("Theme: ") + name + ". Click for White / Light gray / Dark gray / Graphite.");
        EXPECT_EQ (storedThemeText(), juce::String (index));

        juce::PropertiesFile properties (uiPreferencesFile(), makeUiPropertiesOptions());
        // Saving the theme must keep the file's unrelated entries.
        EXPECT_EQ (properties.getValue ("other"), "kept");
    }
}

TEST_F (EditorPreferences, TwoWindowsKeepTheirOwnThemeAndANewWindowOpensTheNewestStored)
{
    const auto first = fixture.makeEditor();
    const auto second = fixture.makeEditor();

    Probe::theme (*first).onClick();

    EXPECT_EQ (Probe::editorTheme (*first).themeIndex, 2);
    EXPECT_EQ (Probe::editorTheme (*second).themeIndex, 1);
    // Label 1 is used because label 0 takes the accent colour, not the text colour.
    EXPECT_EQ (Probe::nameLabels (*second)[1].findColour (juce::Label::textColourId),
               Probe::editorTheme (*second).textColour);

    const auto third = fixture.makeEditor();
    EXPECT_EQ (Probe::editorTheme (*third).themeIndex, 2);
}

TEST_F (EditorPreferences, AFailedWriteIsSilentAndTheWindowKeepsItsNewTheme)
{
    // A regular file where the preference folder should be: the folder cannot be made.
    const auto folder = uiPreferencesFile().getParentDirectory();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    const auto editor = fixture.makeEditor();
    Probe::theme (*editor).onClick();

    EXPECT_EQ (Probe::editorTheme (*editor).themeIndex, 2);
    EXPECT_TRUE (folder.existsAsFile());

    // With the obstacle gone there is still no stored theme, so the next window opens on 1
    // although the first one shows 2.
    folder.deleteFile();
    const auto next = fixture.makeEditor();
    EXPECT_EQ (Probe::editorTheme (*next).themeIndex, 1);
}
