// Feeds arbitrary bytes to the document and link checks: as a whole reply, and as text raw and as
// the version or link of an otherwise valid document; aborts when anything accepted breaks a rule,
// checked here anew on the bytes themselves.
#include "text/StrictUtf8.h"
#include "updates/UpdateDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

// A link has to begin with exactly this text, since it is compared byte for byte and case counts.
const std::string prefix = std::string (KORVANE_SITE_ADDRESS) + "/downloads/";

// Sizes are in bytes, so 512 passes and 513 fails. A url shorter than the prefix compares as
// different and returns early, which keeps the substr below in range.
bool obeysLinkRules (const std::string& url)
{
    if (url.size() > 512 || url.compare (0, prefix.size(), prefix) != 0)
        return false;

    const std::string_view name = std::string_view (url).substr (prefix.size());

    // The size test must precede substr: with a three-byte name, size() - 4 would wrap round to a
    // huge position and substr would throw. A bare ".zip" passes.
    if (name.empty() || name.size() < 4 || name.substr (name.size() - 4) != ".zip"
        || name.find ("..") != std::string_view::npos)
        return false;

    for (const char c : name)
    {
        // Plain ranges depend on no locale, and bytes above 0x7f fall outside them whether char is
        // signed or not.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                          || c == '-' || c == '_' || c == '.';
        if (! allowed)
            return false;
    }

    return true;
}

bool obeysVersionRule (const std::string& version)
{
    // In "1.0.8" the groups start at 0, 2 and 4, and the last finds no further dot with the count
    // at 3. In "1.0.8." the final group starts at the end of the text, is empty and is refused.
    int groups = 0;
    size_t start = 0;

    for (;;)
    {
        const auto end = version.find ('.', start);
        const auto group = version.substr (start, end == std::string::npos ? std::string::npos : end - start);

        if (group.empty() || group.size() > 6 || group.find_first_not_of ("0123456789") != std::string::npos)
            return false;

        ++groups;

        if (end == std::string::npos)
            return groups == 3;

        start = end + 1;
    }
}

// Unlike assert, this still stops the run when NDEBUG is defined.
void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkOutcome (const korvaneupdates::UpdateSnapshot& outcome)
{
    using korvaneupdates::UpdateStatus;

    switch (outcome.status)
    {
        case UpdateStatus::failed:
            check (outcome.latestVersion.isEmpty() && outcome.downloadUrl.isEmpty());
            break;
        case UpdateStatus::upToDate:
            check (obeysVersionRule (outcome.latestVersion.toStdString()) && outcome.downloadUrl.isEmpty());
            break;
        case UpdateStatus::updateAvailable:
            check (obeysVersionRule (outcome.latestVersion.toStdString()));
            check (obeysLinkRules (outcome.downloadUrl.toStdString()));
            break;
        // A finished parse has to reach a verdict, so these two states count as broken rules, like
        // a value outside the enum.
        case UpdateStatus::idle:
        case UpdateStatus::checking:
        default:
            check (false);
    }

    check (outcome.generation == 0);
}

juce::String documentWith (const juce::String& version, const juce::String& url)
{
    // JSON::toString quotes and escapes both values, so a quote or backslash in the input stays
    // inside its value and cannot change the document's structure.
    return "{\"ready\":true,\"product\":\"morth_zarn\",\"platform\":\"windows-x64\",\"channel\":\"stable\","
           "\"version\":" + juce::JSON::toString (juce::var (version))
         + ",\"url\":" + juce::JSON::toString (juce::var (url)) + "}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    // Runs before the UTF-8 test so that malformed bytes reach the parser too.
    checkOutcome (korvaneupdates::parseReplyBytes (bytes.data(), bytes.size(), "1.0.8"));

    // Like the check job, only strict UTF-8 becomes text.
    if (! korvanetext::isStrictUtf8 (bytes.data(), bytes.size()))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

    // One direction only: a link refused although it obeys the rules goes unnoticed here, while
    // the version check at the end compares both ways.
    if (korvaneupdates::isValidDownloadUrl (text))
        check (obeysLinkRules (bytes));

    checkOutcome (korvaneupdates::parseReply (text, "1.0.8"));
    checkOutcome (korvaneupdates::parseReply (documentWith ("1.0.9", text), "1.0.8"));
    // The link is valid here, so the outcome hangs on the version text alone.
    checkOutcome (korvaneupdates::parseReply (documentWith (text, juce::String (prefix) + "a.zip"), "1.0.8"));

    const auto parsed = korvaneupdates::parseVersion (text);
    check (parsed.valid == obeysVersionRule (bytes));
    return 0;
}
