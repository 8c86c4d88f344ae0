#pragma once

#include <juce_core/juce_core.h>

namespace korvaneupdates
{

// The automatic-check choice as stored in a JSON file: true unless the file holds an object
// whose key "automatic" is a JSON boolean.
bool readAutomaticPreference (const juce::File& file);

// Replaces the file with {"automatic":true} or {"automatic":false}, creating its folder first.
// A failure leaves the file as it was; nothing is reported.
void writeAutomaticPreference (const juce::File& file, bool automatic);

} // namespace korvaneupdates
