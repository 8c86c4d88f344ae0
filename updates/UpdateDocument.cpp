/*
 * Fetches a small JSON document and turns it into an UpdateSnapshot that says whether a newer
 * version is on offer. fetchUpdateDocument collects the bytes, parseReplyBytes checks their size
 * and encoding, and parseReply checks the fields, the two versions and the link. Each stage
 * returns a failed snapshot when one of its checks does not pass, so a caller sees one status
 * whatever the cause. No state is kept between calls.
 */
#include "updates/UpdateDocument.h"

#include "text/StrictUtf8.h"

#include <vector>

namespace korvaneupdates
{

namespace
{
    constexpr int maxDocumentBytes = 8192;
    constexpr int maxLinkLength = 512;
    constexpr int connectionTimeoutMs = 3000;
    constexpr double readBudgetMs = 5000.0;

    bool isJsonObject (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr;
    }
}

juce::String getDocumentAddress()
{
    return juce::String (siteAddress) + "/downloads/latest-zarn.json";
}

juce::String getDownloadPrefix()
{
    return juce::String (siteAddress) + "/downloads/";
}

ParsedVersion parseVersion (const juce::String& text)
{
    ParsedVersion result;
    // Empty groups are kept: "1.2." splits into three groups, the last one empty, so the count
    // alone does not prove the form.
    const auto groups = juce::StringArray::fromTokens (text, ".", "");

    if (groups.size() != 3)
        return result;

    for (int i = 0; i < 3; ++i)
    {
        const auto& group = groups[i];

        // The empty test is needed because containsOnly accepts an empty string. Six digits give
        // at most 999999, which fits the 32-bit field. A failure here can leave earlier groups
        // filled in, so numbers mean something only when valid is true.
        if (group.isEmpty() || group.length() > 6 || ! group.containsOnly ("0123456789"))
            return result;

        result.numbers[(size_t) i] = group.getIntValue();
    }

    result.valid = true;
    return result;
}

bool isValidDownloadUrl (const juce::String& url)
{
    const auto prefix = getDownloadPrefix();

    if (! url.startsWith (prefix))
        return false;

    if (url.length() > maxLinkLength)
        return false;

    if (url.containsAnyOf ("\r\n\t \\"))
        return false;

    // Without a percent sign no encoded dot or slash can slip past the plain-text tests below.
    if (url.containsChar ('?') || url.containsChar ('#') || url.containsChar ('%'))
        return false;

    const auto name = url.fromFirstOccurrenceOf (prefix, false, false);

    if (name.isEmpty() || ! name.endsWith (".zip") || name.contains (".."))
        return false;

    // The slash is not in this set, so "sub/a.zip" fails here and the file must lie directly in
    // the folder.
    return name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.");
}

UpdateSnapshot parseReply (const juce::String& text, const juce::String& localVersion)
{
    UpdateSnapshot result { UpdateStatus::failed, {}, {}, 0 };

    if (text.getNumBytesAsUTF8() > (size_t) maxDocumentBytes)
        return result;

    const auto document = juce::JSON::parse (text);

    if (! isJsonObject (document))
        return result;

    const auto ready = document["ready"];

    // The type test comes first because a var holding 1 or "true" would also convert to true. A
    // missing key gives a void var and fails too.
    if (! ready.isBool() || ! static_cast<bool> (ready))
        return result;

    if (document["product"].toString() != "morth_zarn"
        || document["platform"].toString() != "windows-x64"
        || document["channel"].toString() != "stable")
        return result;

    const auto version = document["version"];
    const auto url = document["url"];

    if (! version.isString() || ! url.isString())
        return result;

    const auto versionText = version.toString();
    const auto published = parseVersion (versionText);
    const auto own = parseVersion (localVersion);
    const auto link = url.toString();

    // The link is judged even when no update is offered: a document with a bad link is broken.
    if (! published.valid || ! own.valid || ! isValidDownloadUrl (link))
        return result;

    result.latestVersion = versionText;
    result.status = UpdateStatus::upToDate;

    // Groups are compared as numbers from the left: 1.10.0 against an own 1.9.5 is newer, since 10
    // > 9.
    for (size_t i = 0; i < published.numbers.size(); ++i)
    {
        if (published.numbers[i] == own.numbers[i])
            continue;

        if (published.numbers[i] > own.numbers[i])
        {
            result.status = UpdateStatus::updateAvailable;
            result.downloadUrl = link;
        }

        // The first differing group decides. With 1.2.9 published and 2.0.0 installed, going on
        // would find 2 > 0 and offer an older version.
        break;
    }

    return result;
}

UpdateSnapshot parseReplyBytes (const char* data, std::size_t numBytes, const juce::String& localVersion)
{
    // Bytes that are not strict UTF-8 can never be the document, and JUCE would decode them
    // leniently, or read past a sequence cut short, if they became text.
    if (numBytes > (std::size_t) maxDocumentBytes || ! korvanetext::isStrictUtf8 (data, numBytes))
        return { UpdateStatus::failed, {}, {}, 0 };

    // The size limit above keeps this narrowing to int exact.
    return parseReply (juce::String::fromUTF8 (data, (int) numBytes), localVersion);
}

UpdateSnapshot fetchUpdateDocument (const juce::String& documentAddress, const juce::String& localVersion)
{
    UpdateSnapshot outcome { UpdateStatus::failed, {}, {}, 0 };
    int statusCode = 0;

    const auto stream = [&]
    {
        const juce::URL url (documentAddress);
        return url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                          .withConnectionTimeoutMs (connectionTimeoutMs)
                                          .withNumRedirectsToFollow (0)
                                          .withStatusCode (&statusCode)
                                          .withExtraHeaders ("Accept: application/json\r\nCache-Control: no-cache\r\n"));
    }();

    // Redirects are not followed, so a 301 or 302 reply ends here as a failure.
    if (stream == nullptr || statusCode != 200)
        return outcome;

    // One byte more than a document may hold, so that an oversized reply is seen.
    std::vector<char> buffer ((size_t) maxDocumentBytes + 1, 0);
    int received = 0;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + readBudgetMs;

    for (;;)
    {
        // This must come before the read: with the buffer full, a read of zero bytes would return
        // 0 and pass for the end of the stream.
        if (received > maxDocumentBytes)
            return outcome;

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;

        const auto count = stream->read (buffer.data() + received, (int) buffer.size() - received);

        // End of stream and a read error both stop the loop. A document cut short is left for the
        // JSON parser to refuse.
        if (count <= 0)
            break;

        received += count;
    }

    // Leaving the loop at the deadline looks the same as reaching the end, so the clock is asked
    // again. A last read that finishes too late is dropped as well.
    if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        return outcome;

    return parseReplyBytes (buffer.data(), (std::size_t) received, localVersion);
}

} // namespace korvaneupdates
