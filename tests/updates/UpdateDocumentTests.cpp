/*
 * Checks table by table how an update reply becomes a verdict: the version text, the download
 * link, the JSON document as text, and the same document as raw bytes. The first tests take the
 * version and link checks alone; the ParseReply tests then run whole documents through parseReply,
 * where those rules meet the comparison with a local version, nearly always 1.0.8. ParseReplyBytes
 * adds the step before that, in which bytes must prove to be strict UTF-8. Tests share no state:
 * each builds its own table, and a scoped trace names the row that failed.
 */
#include "UpdateTestSupport.h"

#include "updates/UpdateDocument.h"

#include <gtest/gtest.h>

#include <string>

using korvaneupdates::UpdateStatus;
using updatetests::DocumentBuilder;
using updatetests::documentFor;
using updatetests::documentOfBytes;
using updatetests::downloadPrefix;

namespace
{

juce::String repeated (const juce::String& text, int times)
{
    return juce::String::repeatedString (text, times);
}

// A link of exactly the given length that passes every other test.
juce::String linkOfLength (int length)
{
    // The 4 stands for ".zip", so the name is padded with whatever remains of the length. The
    // length must be at least the prefix plus 4; below that the padding is empty and the result is
    // longer than asked.
    const auto fixed = downloadPrefix().length() + 4;
    return downloadPrefix() + repeated ("a", length - fixed) + ".zip";
}

juce::String siteWithUpperCaseHost()
{
    const juce::String site (KORVANE_SITE_ADDRESS);
    // Keeps the scheme and "://" as they are and raises all that follows, so a rejection can only
    // come from the case of the address and not from the scheme. The site address needs a
    // lower-case letter there, or the result would equal the original.
    return site.upToFirstOccurrenceOf ("://", true, false) + site.fromFirstOccurrenceOf ("://", false, false).toUpperCase();
}

} // namespace

TEST (ParseVersion, AcceptsThreeGroupsOfOneToSixDigits)
{
    struct Case { const char* text; int a, b, c; };

    // The fourth row has the longest group allowed, six digits, in all three places. Leading zeros
    // are accepted and read as decimal, so "01.00.09" gives 1, 0, 9 although 09 would be no octal
    // number.
    const Case cases[] = {
        { "1.0.8", 1, 0, 8 },
        { "0.0.0", 0, 0, 0 },
        { "01.00.09", 1, 0, 9 },
        { "999999.000000.123456", 999999, 0, 123456 },
        { "10.20.30", 10, 20, 30 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = korvaneupdates::parseVersion (c.text);
        // Ends the test at the first invalid result, since the three numbers are worth comparing
        // only when the text was accepted.
        ASSERT_TRUE (parsed.valid);
        EXPECT_EQ (parsed.numbers[0], c.a);
        EXPECT_EQ (parsed.numbers[1], c.b);
        EXPECT_EQ (parsed.numbers[2], c.c);
    }
}

TEST (ParseVersion, RejectsEverythingElse)
{
    // Digits must be the ASCII ones: the last two rows hold characters that a Unicode-aware digit
    // test would accept. Blanks and line ends are not trimmed, signs are refused, and seven digits
    // are too many in the first group as in the last.
    const juce::String cases[] = {
        "", ".", "..", "1", "1.0", "1.0.8.1", "1..8", "1.0.8.", ".1.0.8", "1.0.", "1.0.9-beta", "v1.0.9",
        "1.0.9a", " 1.0.9", "1.0.9 ", "1. 0.9", "1.0.9\n", "1234567.0.0", "1.0.1234567", "+1.0.9",
        "-1.0.9", "1.0.0x1", "1,0,9", juce::String::fromUTF8 ("1.0.\xef\xbc\x99"), // a full-width nine
        juce::String::fromUTF8 ("\xd9\xa1.0.9"),                                 // an Arabic-Indic one
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.toStdString());
        EXPECT_FALSE (korvaneupdates::parseVersion (text).valid);
    }
}

TEST (DownloadLink, AcceptsPlainZipNamesDirectlyInTheDownloadFolder)
{
    // Single dots may appear anywhere in the name, and nothing need stand before ".zip". The last
    // row sits exactly on the length limit; its partner of 513 characters is in the rejecting test
    // below.
    const juce::String cases[] = {
        downloadPrefix() + "update-1.0.9.zip",
        downloadPrefix() + ".zip",
        downloadPrefix() + "Zarn_Setup-1.0.9.zip",
        downloadPrefix() + "a.b.c.zip",
        linkOfLength (512),
    };

    // Proves the helper's arithmetic first: a link that came out shorter would still be accepted
    // and leave the limit untested.
    ASSERT_EQ (linkOfLength (512).length(), 512);

    for (const auto& url : cases)
    {
        SCOPED_TRACE (url.toStdString());
        EXPECT_TRUE (korvaneupdates::isValidDownloadUrl (url));
    }
}

TEST (DownloadLink, RejectsEveryBrokenRule)
{
    const auto p = downloadPrefix();
    const juce::String site (KORVANE_SITE_ADDRESS);

    const juce::String cases[] = {
        "",
        p,                                                        // no name
        p.dropLastCharacters (1) + ".zip",                        // the folder itself, no slash
        "x" + p + "a.zip",                                        // prefix not at the start
        "https://elsewhere.example/downloads/a.zip",
        site.replace ("https://", "http://") + "/downloads/a.zip",
        site.replace ("https://", "HTTPS://") + "/downloads/a.zip",
        siteWithUpperCaseHost() + "/downloads/a.zip",
        site + "/Downloads/a.zip",
        site + "/downloads/../a.zip",
        linkOfLength (513),
        p + "a b.zip", p + "a\tb.zip", p + "a\r.zip", p + "a\n.zip", p + "a\\b.zip", p + "a.zip ",
        p + "a.zip?x=1", p + "a?.zip", p + "a#b.zip", p + "a.zip#", p + "a%20b.zip", p + "a%2e%2e.zip",
        p + "sub/a.zip", p + "/a.zip",
        p + "a.ZIP", p + "a.Zip", p + "a.zip.exe", p + "a.zip/", p + "azip",
        p + "..zip", p + "a..b.zip", p + "a...zip",
        p + "a:b.zip", p + "a~b.zip", p + "a+b.zip", p + "a@b.zip", p + "a'b.zip", p + "a\"b.zip",
        p + juce::String::fromUTF8 ("\xc3\xa4.zip"),             // a letter outside ASCII
        linkOfLength (513).replace (".zip", ".ZIP"),
    };

    for (const auto& url : cases)
    {
        SCOPED_TRACE (url.toStdString());
        EXPECT_FALSE (korvaneupdates::isValidDownloadUrl (url));
    }
}

TEST (ParseReply, JudgesValidDocumentsByNumericVersionOrder)
{
    const auto link = downloadPrefix() + "update.zip";

    struct Case { const char* version; UpdateStatus status; };

    // Groups are compared as numbers from left to right. As text "1.0.10" would sort before
    // "1.0.8", because '1' precedes '8'. The last row guards against folding the groups into one
    // number: with weights 10000, 100 and 1, 0.999999.999999 would give 100999899 and beat the
    // 10008 of 1.0.8, yet its first group already makes it older.
    const Case cases[] = {
        { "1.0.9", UpdateStatus::updateAvailable },
        { "1.0.8", UpdateStatus::upToDate },
        { "1.0.7", UpdateStatus::upToDate },
        { "1.0.10", UpdateStatus::updateAvailable },   // not compared as text
        { "1.1.0", UpdateStatus::updateAvailable },
        { "1.0.99", UpdateStatus::updateAvailable },
        { "2.0.0", UpdateStatus::updateAvailable },
        { "0.9.99", UpdateStatus::upToDate },          // the first difference decides
        { "1.0.08", UpdateStatus::upToDate },
        { "01.00.09", UpdateStatus::updateAvailable },
        { "0.999999.999999", UpdateStatus::upToDate },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        const auto result = korvaneupdates::parseReply (documentFor (c.version, link), "1.0.8");
        EXPECT_EQ (result.status, c.status);
        // The version is handed back as it was written, so "01.00.09" keeps its zeros, and it is
        // filled in even when there is nothing to install.
        EXPECT_EQ (result.latestVersion, juce::String (c.version));
        // A valid link is held back unless the version is newer, so a caller gets a link only
        // together with updateAvailable.
        EXPECT_EQ (result.downloadUrl, c.status == UpdateStatus::updateAvailable ? link : juce::String());
        EXPECT_EQ (result.generation, 0);
    }
}

TEST (ParseReply, ToleratesLayoutKeyOrderAndExtraKeys)
{
    const auto link = downloadPrefix() + "update-1.0.9.zip";

    const juce::String cases[] = {
        "  \r\n" + documentFor ("1.0.9", link) + "\n\t ",
        DocumentBuilder().set ("extra", "{\"nested\":[1,2,3]}").set ("notes", "\"fixes\"").toString(),
        "{\"url\":\"" + link + "\",\"version\":\"1.0.9\",\"channel\":\"stable\",\"platform\":\"windows-x64\","
            "\"product\":\"morth_zarn\",\"ready\":true}",
        documentOfBytes (8192),
    };

    // Confirms that the padded document really reaches the size limit in bytes; a shorter one
    // would pass without testing it.
    ASSERT_EQ (documentOfBytes (8192).getNumBytesAsUTF8(), 8192u);

    for (const auto& text : cases)
    {
        // Cuts the trace to 200 characters, as one of the documents is 8192 bytes long.
        SCOPED_TRACE (text.substring (0, 200).toStdString());
        const auto result = korvaneupdates::parseReply (text, "1.0.8");
        EXPECT_EQ (result.status, UpdateStatus::updateAvailable);
        EXPECT_EQ (result.latestVersion, "1.0.9");
        EXPECT_EQ (result.downloadUrl, link);
    }
}

TEST (ParseReply, FailsEveryBrokenDocumentWithEmptyVersionAndLink)
{
    const auto p = downloadPrefix();
    const auto valid = DocumentBuilder().toString();

    // The local version defaults to 1.0.8, so only the last two rows, which test a malformed
    // version of our own, need to give one.
    struct Case { const char* what; juce::String text; juce::String localVersion = "1.0.8"; };

    // Size is counted in UTF-8 bytes: the row padded with a two-byte letter has fewer than 8193
    // characters and must still fail. The row of 8192 brackets is within the limit, so it has to
    // be refused for its content. The link is checked even when the version is equal or older, and
    // "ready" must be the JSON value true, not 1 or "true".
    const Case cases[] = {
        { "empty text", "" },
        { "not JSON", "hello" },
        { "truncated", valid.dropLastCharacters (1) },
        { "array", "[" + valid + "]" },
        { "null", "null" },
        { "string", "\"" + valid.replace ("\"", "\\\"") + "\"" },
        { "8193 bytes", documentOfBytes (8193) },
        { "8192 bytes of '['", repeated ("[", 8192) },
        { "an extra key nested deeper than the JSON reader reads", DocumentBuilder().set ("extra", repeated ("[", 128) + repeated ("]", 128)).toString() },
        { "over 8192 bytes in UTF-8 but fewer characters", documentOfBytes (8193, juce::String::fromUTF8 ("\xc3\xa9")) },
        { "ready as string", DocumentBuilder().set ("ready", "\"true\"").toString() },
        { "ready false", DocumentBuilder().set ("ready", "false").toString() },
        { "ready as number", DocumentBuilder().set ("ready", "1").toString() },
        { "ready missing", DocumentBuilder().remove ("ready").toString() },
        { "product case", DocumentBuilder().setString ("product", "Morth_zarn").toString() },
        { "platform case", DocumentBuilder().setString ("platform", "Windows-x64").toString() },
        { "channel case", DocumentBuilder().setString ("channel", "Stable").toString() },
        { "product missing", DocumentBuilder().remove ("product").toString() },
        { "platform other", DocumentBuilder().setString ("platform", "windows-x86").toString() },
        { "channel missing", DocumentBuilder().remove ("channel").toString() },
        { "product padded", DocumentBuilder().setString ("product", "morth_zarn ").toString() },
        { "version as number", DocumentBuilder().set ("version", "1.09").toString() },
        { "version missing", DocumentBuilder().remove ("version").toString() },
        { "url as array", DocumentBuilder().set ("url", "[\"" + p + "a.zip\"]").toString() },
        { "url missing", DocumentBuilder().remove ("url").toString() },
        { "version two groups", documentFor ("1.0", p + "a.zip") },
        { "version four groups", documentFor ("1.0.8.1", p + "a.zip") },
        { "version empty group", documentFor ("1..8", p + "a.zip") },
        { "version closing dot", documentFor ("1.0.8.", p + "a.zip") },
        { "version suffix", documentFor ("1.0.9-beta", p + "a.zip") },
        { "version letter before", documentFor ("v1.0.9", p + "a.zip") },
        { "version blank", documentFor ("1.0. 9", p + "a.zip") },
        { "version seven digits", documentFor ("1.0.1000000", p + "a.zip") },
        { "version empty", documentFor ("", p + "a.zip") },
        { "newer with bad link", documentFor ("1.0.9", p + "sub/a.zip") },
        { "equal with bad link", documentFor ("1.0.8", p + "a.exe") },
        { "older with empty link", documentFor ("1.0.7", "") },
        { "own version invalid", valid, "1.0" },
        { "own version empty", valid, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = korvaneupdates::parseReply (c.text, c.localVersion);
        EXPECT_EQ (result.status, UpdateStatus::failed);
        // Failure clears both fields, even where one of them was fine by itself, as with the newer
        // version beside a bad link.
        EXPECT_TRUE (result.latestVersion.isEmpty());
        EXPECT_TRUE (result.downloadUrl.isEmpty());
    }
}

TEST (ParseReplyBytes, TurnsOnlyStrictUtf8IntoText)
{
    const auto p = downloadPrefix();
    const auto link = p + "update-1.0.9.zip";

    // A document given as text with one marker replaced by raw bytes.
    const auto replyWith = [] (const juce::String& document, const std::string& bytes)
    {
        auto reply = document.toStdString();
        // Works on the std::string so that malformed bytes never pass through juce::String. Only
        // the first '#' is replaced, and the document must contain one: without it find returns
        // npos and replace throws.
        reply.replace (reply.find ('#'), 1, bytes);
        return reply;
    };
    // Puts the marker in a key the verdict does not depend on, so a failure there shows that the
    // whole reply is checked, not just the fields that are used.
    const auto withNotes = DocumentBuilder().set ("notes", "\"#\"").toString();

    struct Case { const char* what; std::string reply; UpdateStatus status; };

    // An overlong form spends more bytes than the character needs: C0 B9 carries the bits 00000
    // 111001, which is 0x39, the '9'. Decoded leniently, that row would become version 1.0.9 and
    // offer an update. ED A0 80 likewise spells the surrogate U+D800, and F4 90 80 80 spells
    // U+110000, one past the last code point.
    const Case cases[] = {
        { "plain ASCII", documentFor ("1.0.9", link).toStdString(), UpdateStatus::updateAvailable },
        { "two-, three- and four-byte characters", replyWith (withNotes, "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"),
          UpdateStatus::updateAvailable },
        // JUCE decodes each of these overlong forms as the ASCII character it spells.
        { "version 1.0. with an overlong '9'", replyWith (documentFor ("1.0.#", link), "\xc0\xb9"), UpdateStatus::failed },
        { "version 2.4. with an overlong '7' in three bytes", replyWith (documentFor ("2.4.#", link), "\xe0\x80\xb7"), UpdateStatus::failed },
        { "version 1.0.8 with an overlong '.'", replyWith (documentFor ("1.0#8", link), "\xf0\x80\x80\xae"), UpdateStatus::failed },
        { "link ending in an overlong '.' and zip", replyWith (documentFor ("1.0.9", p + "update#zip"), "\xc0\xae"), UpdateStatus::failed },
        { "link with an overlong '/'", replyWith (documentFor ("1.0.9", p + "a#b.zip"), "\xc0\xaf"), UpdateStatus::failed },
        { "a surrogate in another key", replyWith (withNotes, "\xed\xa0\x80"), UpdateStatus::failed },
        { "a code point above U+10FFFF in another key", replyWith (withNotes, "\xf4\x90\x80\x80"), UpdateStatus::failed },
        { "an overlong NUL in another key", replyWith (withNotes, "\xc0\x80"), UpdateStatus::failed },
        { "a zero byte after the document", documentFor ("1.0.9", link).toStdString() + std::string (1, '\0'), UpdateStatus::failed },
        { "the bytes 2.4. and C0 B7 alone, found by fuzzing", "2.4.\xc0\xb7", UpdateStatus::failed },
        { "8193 bytes", documentOfBytes (8193).toStdString(), UpdateStatus::failed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The size is passed separately, so the zero byte at the end of one reply counts as part
        // of it instead of ending the text.
        const auto result = korvaneupdates::parseReplyBytes (c.reply.data(), c.reply.size(), "1.0.8");
        EXPECT_EQ (result.status, c.status);
        EXPECT_EQ (result.latestVersion, c.status == UpdateStatus::failed ? juce::String() : juce::String ("1.0.9"));
        EXPECT_EQ (result.downloadUrl, c.status == UpdateStatus::failed ? juce::String() : link);
    }
}

TEST (ParseReply, ReadsAnyNumberInAReplyWithoutOverflow)
{
    // Found by fuzzing: "-\r?" followed by eighteen digits overflowed JUCE's integer parsing.
    juce::MemoryOutputStream reply;
    // A failed decode has to stop the test here, because an empty or partial text would also be
    // judged as failed and the check below would pass for the wrong reason.
    ASSERT_TRUE (juce::Base64::convertFromBase64 (reply, "W1stDTg4LFstDTg4LDgsLQ0/ODU1NTU1NTU1NTU1NTU1NTU1KC0NWy4iCA=="));
    EXPECT_EQ (korvaneupdates::parseReply (reply.toString(), "1.0.8").status, UpdateStatus::failed);

    // The exponents -2147483649 and 2147483648 lie one step outside the 32-bit range, and the long
    // integer exceeds 64 bits. They sit in an extra key, so the document must still be read to its
    // end and report the update.
    const auto numbers = "[1e99999999999999999999,-99999999999999999999999,-1e-2147483649,0.5e2147483648]";
    const auto result = korvaneupdates::parseReply (DocumentBuilder().set ("extra", numbers).toString(), "1.0.8");
    EXPECT_EQ (result.status, UpdateStatus::updateAvailable);
}
