#include "editor/UiPreferences.h"

#include "text/StrictUtf8.h"
#include "theme/ThemeTable.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
constexpr const char* themeKey = "theme";

// The options' folder name when no override is given. getDefaultFile takes an absolute folder
// name as the whole folder path.
juce::String getDefaultFolderName()
{
    const juce::String makersFolder ("Korvane Ziduzuv");

   #if JUCE_LINUX || JUCE_BSD
    // JUCE's own choice here would be a visible folder in the home folder; the file belongs in the
    // user's application-data folder, the same one the update checker's preferences use.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (makersFolder)
        .getFullPathName();
   #else
    return makersFolder;
   #endif
}

// JUCE reads the file as UTF-8 without checking it (and its XML reader can run past the end of a
// sequence cut short), so a file whose bytes are not strict UTF-8 is never handed to JUCE: it
// counts as unreadable.
bool isUnreadable (const juce::File& file)
{
    juce::MemoryBlock bytes;
    return file.existsAsFile()
        && ! (file.loadFileAsData (bytes) && korvanetext::isStrictUtf8 (bytes.getData(), bytes.getSize()));
}
} // namespace

juce::PropertiesFile::Options makeUiPropertiesOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "KorvaneZarnUI";
    options.filenameSuffix = "settings";

    const auto folderOverride = juce::SystemStats::getEnvironmentVariable ("KORVANE_UI_PREFS_DIR", {});
    options.folderName = juce::File::isAbsolutePath (folderOverride) ? folderOverride : getDefaultFolderName();

    options.osxLibrarySubFolder = "Application Support";
    return options;
}

int parseStoredTheme (const juce::String& storedText) noexcept
{
    // A magnitude one past the largest int saturates both ways; JUCE's getIntValue would wrap
    // round instead and turn a huge number into an arbitrary theme.
    constexpr std::int64_t saturated = std::int64_t { std::numeric_limits<int>::max() } + 1;

    auto p = storedText.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    std::int64_t magnitude = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = std::min (magnitude * 10 + (c - '0'), saturated);

    constexpr std::int64_t lastTheme = korvaneui::numThemes - 1;
    return (int) std::clamp (negative ? -magnitude : magnitude, std::int64_t { 0 }, lastTheme);
}

int readStoredTheme()
{
    const auto options = makeUiPropertiesOptions();

    if (isUnreadable (options.getDefaultFile()))
        return korvaneui::defaultThemeIndex;

    // Nothing is set on the file, so its destructor's saveIfNeeded finds nothing to write.
    const juce::PropertiesFile file (options);

    if (! file.containsKey (themeKey))
        return korvaneui::defaultThemeIndex;

    return parseStoredTheme (file.getValue (themeKey));
}

void saveStoredTheme (int themeIndex)
{
    // The file is written right here, so no delayed save is armed.
    auto options = makeUiPropertiesOptions();
    options.millisecondsBeforeSaving = -1;

    // JUCE loads the file before it rewrites it; an unreadable one is replaced as a whole, as it
    // would be if JUCE had failed to read it.
    if (const auto stored = options.getDefaultFile(); isUnreadable (stored))
        stored.deleteFile();

    juce::PropertiesFile file (options);
    file.setValue (themeKey, juce::var (themeIndex));
    file.saveIfNeeded();
}
