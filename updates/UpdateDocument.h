#pragma once

#include "updates/UpdateSnapshot.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvaneupdates
{

// The maker's web site: scheme and host, no path and no closing slash.
inline constexpr const char* siteAddress = KORVANE_SITE_ADDRESS;

// Where the update document is published, and the folder every download link must point into.
juce::String getDocumentAddress();
juce::String getDownloadPrefix();

struct ParsedVersion
{
    std::array<std::int32_t, 3> numbers {};
    bool valid = false;
};

// Three groups of 1 to 6 decimal digits separated by dots, nothing else.
ParsedVersion parseVersion (const juce::String& text);

// A ".zip" file directly under the site's downloads folder, with a plain name.
bool isValidDownloadUrl (const juce::String& url);

// Judges the text of the update document against the plug-in's own version. The result's
// status is upToDate, updateAvailable or failed; its generation is 0.
UpdateSnapshot parseReply (const juce::String& text, const juce::String& localVersion);

// Judges the received bytes of a reply: parseReply of their text when they are strict UTF-8
// without a zero byte (text/StrictUtf8.h), a failure otherwise.
UpdateSnapshot parseReplyBytes (const char* data, std::size_t numBytes, const juce::String& localVersion);

// Fetches the document at documentAddress within the time and size limits and judges it.
// Blocks for up to the connection time-out plus the read budget; never throws.
UpdateSnapshot fetchUpdateDocument (const juce::String& documentAddress, const juce::String& localVersion);

} // namespace korvaneupdates
