#include "updates/UpdatePreferences.h"

#include "text/StrictUtf8.h"

namespace korvaneupdates
{

bool readAutomaticPreference (const juce::File& file)
{
    // A file whose bytes are not strict UTF-8 counts as unreadable. The rest is read as
    // File::loadFileAsString reads it, without a leading byte-order mark.
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes) || ! korvanetext::isStrictUtf8 (bytes.getData(), bytes.getSize()))
        return true;

    const auto parsed = juce::JSON::parse (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));

    if (parsed.getDynamicObject() == nullptr)
        return true;

    const auto automatic = parsed["automatic"];
    return automatic.isBool() ? static_cast<bool> (automatic) : true;
}

void writeAutomaticPreference (const juce::File& file, bool automatic)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (automatic ? "{\"automatic\":true}" : "{\"automatic\":false}", false, false, "\r\n");
}

} // namespace korvaneupdates
