// Feeds arbitrary text to the document and link checks, raw and as the version or link of an
// otherwise valid document, and aborts when anything accepted breaks a rule, checked here anew.
#include "updates/UpdateDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

const std::string prefix = std::string (KORVANE_SITE_ADDRESS) + "/downloads/";

bool obeysLinkRules (const std::string& url)
{
    if (url.size() > 512 || url.compare (0, prefix.size(), prefix) != 0)
        return false;

    const std::string_view name = std::string_view (url).substr (prefix.size());

    if (name.empty() || name.size() < 4 || name.substr (name.size() - 4) != ".zip"
        || name.find ("..") != std::string_view::npos)
        return false;

    for (const char c : name)
    {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                          || c == '-' || c == '_' || c == '.';
        if (! allowed)
            return false;
    }

    return true;
}

bool obeysVersionRule (const std::string& version)
{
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

// JUCE's JSON parser adds up the digits of an integer in 64 bits and those of an exponent in 32
// bits without a bound, a signed overflow that UBSan rightly reports but that lies outside this
// code. Raw texts that spell such a number are left out; inside a JSON string they are harmless.
bool spellsAnOverlongNumber (const std::string& text)
{
    size_t run = 0;

    for (size_t i = 0; i < text.size(); ++i)
    {
        run = (text[i] >= '0' && text[i] <= '9') ? run + 1 : 0;
        const auto before = i >= run ? text[i - run] : ' ';
        const bool exponent = run > 0 && (before == 'e' || before == 'E' || before == '+' || before == '-');

        if (run >= 19 || (exponent && run >= 10))
            return true;
    }

    return false;
}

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
        case UpdateStatus::idle:
        case UpdateStatus::checking:
        default:
            check (false);
    }

    check (outcome.generation == 0);
}

juce::String documentWith (const juce::String& version, const juce::String& url)
{
    return "{\"ready\":true,\"product\":\"morth_zarn\",\"platform\":\"windows-x64\",\"channel\":\"stable\","
           "\"version\":" + juce::JSON::toString (juce::var (version))
         + ",\"url\":" + juce::JSON::toString (juce::var (url)) + "}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    // The copy ends in a zero byte, as the check job's receive buffer does; like the job, only
    // valid UTF-8 without a zero byte becomes text.
    const std::string bytes (reinterpret_cast<const char*> (data), size);

    if (bytes.find ('\0') != std::string::npos
        || ! juce::CharPointer_UTF8::isValidString (bytes.c_str(), (int) bytes.size()))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes.c_str(), (int) bytes.size());

    if (korvaneupdates::isValidDownloadUrl (text))
        check (obeysLinkRules (text.toStdString()));

    if (! spellsAnOverlongNumber (bytes))
        checkOutcome (korvaneupdates::parseReply (text, "1.0.8"));

    checkOutcome (korvaneupdates::parseReply (documentWith ("1.0.9", text), "1.0.8"));
    checkOutcome (korvaneupdates::parseReply (documentWith (text, juce::String (prefix) + "a.zip"), "1.0.8"));

    const auto parsed = korvaneupdates::parseVersion (text);
    check (parsed.valid == obeysVersionRule (text.toStdString()));
    return 0;
}
