// The update check over WinINet, JUCE's path for juce::URL on Windows, under Wine against servers on
// 127.0.0.1: a plain HTTP server in this process, and two HTTPS servers of the tls_servers fixture,
// one whose certificate comes from a test authority that the test adds to the prefix's trusted
// roots, and one with a self-signed certificate, which the check must refuse.
#include "updates/Checker.h"
#include "updates/UpdateDocument.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wincrypt.h>

namespace
{
using korvaneupdates::Checker;
using korvaneupdates::UpdateSnapshot;
using korvaneupdates::UpdateStatus;

// The version must be higher than the one the check compares against, or the tests would not get
// updateAvailable. The tests repeat the version and the file name, so change them together.
juce::String newerDocument()
{
    return "{\"ready\":true,\"product\":\"morth_zarn\",\"platform\":\"windows-x64\",\"channel\":\"stable\","
           "\"version\":\"1.0.9\",\"url\":\"" + korvaneupdates::getDownloadPrefix() + "update-1.0.9.zip\"}";
}

juce::String newerDocumentResponse()
{
    // Content-Length counts bytes, not characters, hence the UTF-8 size of the body.
    const auto body = newerDocument();
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + juce::String (body.getNumBytesAsUTF8())
           + "\r\nConnection: close\r\n\r\n" + body;
}

// One check by a checker of the test's own (its preference file in the temporary folder) against
// the address; returns the finished outcome.
UpdateSnapshot checkOnce (const juce::String& documentAddress)
{
    // The random folder name keeps each call's preferences apart, so no earlier check or parallel
    // run can influence this one.
    const auto preferences = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("zarn-wine-update-" + juce::Uuid().toString()).getChildFile ("prefs.json");
    UpdateSnapshot outcome;
    const zarntest::ScopedEnvironment checksEnabled ("MORTH_DISABLE_UPDATE_CHECKS", nullptr);

    {
        // The braces around the checker end its life before the preferences folder is deleted
        // below. The last function captures the path by copy, so it doesn't depend on this
        // function's local variable.
        Checker checker ({ documentAddress, [] { return juce::Time::getMillisecondCounterHiRes(); },
                           [preferences] { return preferences; } });
        checker.request (true);
        // The counter is in milliseconds, so this allows 20 seconds. After that the loop gives up
        // and returns an outcome still marked checking, which fails the callers' expectations
        // instead of hanging the run.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;

        do
        {
            // Sleeping comes before the first snapshot, and the loop ends at the first status
            // other than checking. It therefore relies on the request having set that status
            // within these 10 ms.
            juce::Thread::sleep (10);
            outcome = checker.snapshot();
        } while (outcome.status == UpdateStatus::checking && juce::Time::getMillisecondCounterHiRes() < deadline);
    }

    preferences.getParentDirectory().deleteRecursively();
    return outcome;
}

// Answers one request on 127.0.0.1 with a response, and keeps the request.
class OneShotHttpServer
{
public:
    // The socket listens before the thread starts, so the port is known and a client can connect
    // as soon as the constructor returns.
    explicit OneShotHttpServer (juce::String responseToSend)
        : response (std::move (responseToSend))
    {
        // Port 0 lets the system pick a free port, which getPort then reports.
        listener.createListener (0, "127.0.0.1");
        thread = std::thread ([this] { serve(); });
    }

    ~OneShotHttpServer()
    {
        // The accept loop looks at this flag between waits of 20 ms, so a server that nobody
        // contacted ends quickly. Once a client is connected the flag is no longer read, and join
        // waits for the exchange to finish.
        stopping = true;
        thread.join();
    }

    int getPort() const { return listener.getBoundPort(); }
    juce::String getRequest() const { return request; }

private:
    void serve()
    {
        std::unique_ptr<juce::StreamingSocket> client;

        while (! stopping && client == nullptr)
            if (listener.waitUntilReady (true, 20) > 0)
                client.reset (listener.waitForNextConnection());

        if (client == nullptr)
            return;

        juce::MemoryOutputStream received;

        // Reads until the blank line that ends the headers, which is enough for a GET without a
        // body. Five seconds of silence, a closed connection or an error also end it. The whole
        // text is searched each time because the blank line may be split between two chunks.
        while (! received.toString().contains ("\r\n\r\n") && client->waitUntilReady (true, 5000) > 0)
        {
            char chunk[1024];
            // The false asks for whatever has arrived rather than a full 1024 bytes. Waiting for a
            // full buffer would stall, as the client sends less and then waits for its answer.
            const auto n = client->read (chunk, sizeof (chunk), false);

            if (n <= 0)
                break;

            received.write (chunk, (size_t) n);
        }

        // Stored before the response is written, because the test reads it as soon as the check
        // has its outcome.
        request = received.toString();
        const auto bytes = response.toStdString();
        client->write (bytes.data(), (int) bytes.size());
        client->close();
    }

    const juce::String response;
    juce::StreamingSocket listener;
    std::atomic<bool> stopping { false };
    juce::String request;
    // Assigned in the constructor's body, when all the other members exist, and joined in the
    // destructor before they are destroyed.
    std::thread thread;
};

struct TlsServers
{
    // Zero means that the fixture's file gave no port; the test asserts on that before it
    // connects.
    int trustedPort = 0, selfSignedPort = 0;
    juce::File authority, site;
};

// Reads lines of a key, a space and a value: "trusted 4433" sets trustedPort to 4433. Unknown keys
// are skipped, and a missing file leaves the ports at 0.
TlsServers readTlsServers()
{
    const juce::File file (ZARN_TLS_SERVERS_FILE);
    TlsServers servers;
    servers.site = file.getSiblingFile ("site");
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    for (const auto& line : lines)
    {
        const auto key = line.upToFirstOccurrenceOf (" ", false, false);
        // Only the first space separates, so an authority path that contains spaces stays whole.
        const auto value = line.fromFirstOccurrenceOf (" ", false, false);

        if (key == "trusted")          servers.trustedPort = value.getIntValue();
        else if (key == "self-signed") servers.selfSignedPort = value.getIntValue();
        else if (key == "authority")   servers.authority = juce::File (value);
    }

    return servers;
}

// Adds the PEM certificate to the current user's trusted root authorities of the Wine prefix.
bool trustAuthority (const juce::File& pemFile)
{
    const auto pem = pemFile.loadFileAsString().toStdString();
    DWORD size = 0;

    // The first call, without a buffer, only reports the decoded size; the second fills a buffer
    // of that size. The header flag requires the BEGIN and END lines of a PEM file.
    if (! CryptStringToBinaryA (pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return false;

    std::vector<BYTE> der (size);

    if (! CryptStringToBinaryA (pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
        return false;

    const auto store = CertOpenStore (CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");

    if (store == nullptr)
        return false;

    // Replacing an existing entry lets the test run again in a prefix that already holds the
    // certificate.
    const auto added = CertAddEncodedCertificateToStore (store, X509_ASN_ENCODING, der.data(), size,
                                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore (store, 0);
    return added != FALSE;
}
} // namespace

TEST (WindowsUpdateCheck, FetchesANewerDocumentThroughWinINetFromALoopbackServer)
{
    OneShotHttpServer server (newerDocumentResponse());

    const auto outcome = checkOnce ("http://127.0.0.1:" + juce::String (server.getPort()) + "/downloads/latest-zarn.json");
    EXPECT_EQ (outcome.status, UpdateStatus::updateAvailable);
    EXPECT_EQ (outcome.latestVersion, "1.0.9");
    EXPECT_EQ (outcome.downloadUrl, korvaneupdates::getDownloadPrefix() + "update-1.0.9.zip");

    const auto request = server.getRequest();
    // Checks what actually went over the wire: the path from the address and the two headers the
    // update check has to send.
    EXPECT_TRUE (request.startsWith ("GET /downloads/latest-zarn.json HTTP/1.1\r\n")) << request;
    EXPECT_TRUE (request.contains ("\r\nAccept: application/json\r\n")) << request;
    EXPECT_TRUE (request.contains ("\r\nCache-Control: no-cache\r\n")) << request;
}

TEST (WindowsUpdateCheck, AcceptsACertificateFromATrustedAuthorityAndRefusesASelfSignedOne)
{
    const auto servers = readTlsServers();
    ASSERT_GT (servers.trustedPort, 0) << "the tls_servers fixture wrote no ports";
    ASSERT_GT (servers.selfSignedPort, 0);
    // The file receives a whole HTTP response, status line and headers included, not just the JSON
    // document.
    ASSERT_TRUE (servers.site.getChildFile ("downloads").getChildFile ("latest-zarn.json").replaceWithText (newerDocumentResponse()));
    // The authority has to be in the store before the first check connects, as that check is
    // expected to succeed.
    ASSERT_TRUE (trustAuthority (servers.authority));

    // Both checks ask for the same path and differ only in the port, so the different outcomes
    // come down to the server's certificate.
    const auto address = [] (int port) { return "https://127.0.0.1:" + juce::String (port) + "/downloads/latest-zarn.json"; };

    const auto trusted = checkOnce (address (servers.trustedPort));
    EXPECT_EQ (trusted.status, UpdateStatus::updateAvailable);
    EXPECT_EQ (trusted.latestVersion, "1.0.9");

    const auto selfSigned = checkOnce (address (servers.selfSignedPort));
    EXPECT_EQ (selfSigned.status, UpdateStatus::failed);
    // A refused connection must leave no version or address behind that the user could be offered.
    EXPECT_TRUE (selfSigned.latestVersion.isEmpty());
    EXPECT_TRUE (selfSigned.downloadUrl.isEmpty());
}
