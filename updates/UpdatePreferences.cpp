#include "updates/UpdatePreferences.h"

namespace korvaneupdates
{

bool readAutomaticPreference (const juce::File& file)
{
    const auto parsed = juce::JSON::parse (file);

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
