#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The per-user UI preferences file, shared by every window of every instance: the colour theme.
juce::PropertiesFile::Options makeUiPropertiesOptions();

// The stored text of the key "theme" as a theme index: the text's leading integer as JUCE reads
// one (white space, an optional minus, digits; 0 when there are none), saturated to the int range
// rather than wrapped, then clamped into the theme table.
int parseStoredTheme (const juce::String& storedText) noexcept;

// Reads the theme from the preferences file (the default theme when the file or the key is
// missing) without ever writing it.
int readStoredTheme();

// Stores the theme index in the preferences file at once; a failed write is ignored.
void saveStoredTheme (int themeIndex);
