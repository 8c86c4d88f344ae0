/*
 * Runs real checks against local servers and compares the snapshot that each one leaves behind. A
 * gated server covers replies by status, size and encoding; other cases cover a refused
 * connection, a silent server, a reply that trickles in too slowly and a TLS site with an
 * untrusted certificate. The flow is the same throughout: point a Checker at an address, request a
 * manual check, wait for it to finish, then look at status, version, link and generation. Several
 * cases also bound the elapsed time, to show which limit ended the check.
 */
#include "UpdateTestSupport.h"

#include "updates/Checker.h"

#include <gtest/gtest.h>

#include <iostream>
#include <semaphore>

using korvaneupdates::Checker;
using korvaneupdates::UpdateSnapshot;
using korvaneupdates::UpdateStatus;
using namespace updatetests;

namespace
{

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Serves whatever the test put in `response`, but only once the test opens the gate, so that the
// test can look at the checker while the check is in flight.
struct GatedServer
{
    // Guards response, which the test replaces between cases while the server's handler reads it.
    std::mutex mutex;
    std::string response;
    // Each release lets one connection through. A release that comes before the connection is kept
    // as a permit, so the two may happen in either order.
    std::counting_semaphore<8> gate { 0 };

    // Declared last, so that the mutex, response and gate exist before a connection can reach the
    // handler, and outlive the server on destruction.
    LoopbackServer server { [this] (Connection& c)
    {
        // The redirect target skips the gate and offers a valid update. A client that followed the
        // redirect would therefore report updateAvailable instead of failed, and would add a
        // request to the server's list.
        if (c.request.startsWith ("GET /moved"))
        {
            c.send (httpResponse (200, "OK", documentFor ("1.0.9", downloadPrefix() + "moved.zip")));
            return;
        }

        // The limit keeps the handler from blocking for good when a test ends without opening the
        // gate.
        if (! gate.try_acquire_for (std::chrono::seconds (10)))
            return;

        const std::scoped_lock lock (mutex);
        // Pointer and size go in separately because a response may contain a zero byte.
        c.send (response.data(), response.size());
    } };

    void setResponse (const std::string& r)
    {
        const std::scoped_lock lock (mutex);
        response = r;
    }
};

struct TimedOutcome
{
    UpdateSnapshot snapshot;
    double elapsedMs;
};

// The time runs until waitForFinished returns, so it includes any delay in noticing the end.
// Bounds on it need some slack.
TimedOutcome runManualCheck (Checker& checker)
{
    const auto start = nowMs();
    checker.request (true);
    const auto outcome = waitForFinished (checker);
    return { outcome, nowMs() - start };
}

} // namespace

TEST (CheckJob, StoresEachOutcomeInOneStepAndNeverFollowsRedirects)
{
    GatedServer site;
    TempPreferences prefs;
    Checker checker ({ site.server.documentAddress(), [] { return nowMs(); }, prefs.function() });

    const auto link = downloadPrefix() + "update-1.0.9.zip";
    const auto raw = [] (const juce::String& text) { return text.toStdString(); };
    // A valid document but for a UTF-8 sequence cut short inside an extra key.
    auto invalidUtf8 = raw (httpResponse (200, "OK", DocumentBuilder().set ("pad", "\"ab\"").toString()));
    // Two bytes replace two bytes, so the body keeps its length and only its encoding is wrong.
    invalidUtf8.replace (invalidUtf8.find ("ab"), 2, "\xe2\x82");
    auto zeroByte = invalidUtf8;
    // The explicit length is needed: built from the literal alone, the string would end before the
    // zero byte.
    zeroByte.replace (zeroByte.find ("\xe2\x82"), 2, std::string ("a\0", 2));
    // The version 1.0.9 with its last digit in an overlong form, which JUCE would decode as '9'.
    auto overlongBody = raw (documentFor ("1.0.#", link));
    // One byte becomes two here, so the head is built afterwards from the final size; a length
    // taken earlier would cut off the last byte.
    overlongBody.replace (overlongBody.find ('#'), 1, "\xc0\xb9");
    const auto overlongDigit = raw (httpHead (200, "OK", (int) overlongBody.size())) + overlongBody;
    // Without a Content-Length, only the closing of the connection marks the end of the body, so
    // the size limit has to hold while reading and not just against an announced length.
    const juce::String unsizedHead = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    const auto moved = "Location: http://127.0.0.1:" + juce::String (site.server.getPort()) + "/moved\r\n";

    struct Case
    {
        const char* what;
        std::string response;
        UpdateStatus status;
        juce::String version, url;
    };

    // The order matters, because each case starts from the snapshot the one before it left. A
    // failure placed after a success shows that the old version and link are cleared, not carried
    // over. Many failing replies hold an otherwise valid offer of 1.0.9, so ignoring the status or
    // size would show up as updateAvailable.
    const Case cases[] = {
        { "newer", raw (httpResponse (200, "OK", documentFor ("1.0.9", link))), UpdateStatus::updateAvailable, "1.0.9", link },
        { "404 after a success", raw (httpResponse (404, "Not Found", documentFor ("1.0.9", link))), UpdateStatus::failed, {}, {} },
        { "equal", raw (httpResponse (200, "OK", documentFor ("1.0.8", link))), UpdateStatus::upToDate, "1.0.8", {} },
        { "301", raw (httpResponse (301, "Moved Permanently", documentFor ("1.0.9", link), moved)), UpdateStatus::failed, {}, {} },
        { "older", raw (httpResponse (200, "OK", documentFor ("1.0.7", link))), UpdateStatus::upToDate, "1.0.7", {} },
        { "302", raw (httpResponse (302, "Found", documentFor ("1.0.9", link), moved)), UpdateStatus::failed, {}, {} },
        { "8192 bytes", raw (httpResponse (200, "OK", documentOfBytes (8192))), UpdateStatus::updateAvailable, "1.0.9", link },
        { "8193 bytes", raw (httpResponse (200, "OK", documentOfBytes (8193))), UpdateStatus::failed, {}, {} },
        { "8192 bytes without a length", raw (unsizedHead + documentOfBytes (8192)), UpdateStatus::updateAvailable, "1.0.9", link },
        { "8193 bytes without a length", raw (unsizedHead + documentOfBytes (8193)), UpdateStatus::failed, {}, {} },
        // The first 8192 bytes alone are a valid document: only the byte after them shows the reply is too long.
        { "8192-byte document and one blank", raw (httpResponse (200, "OK", documentOfBytes (8192) + " ")), UpdateStatus::failed, {}, {} },
        { "8192-byte document and more without a length", raw (unsizedHead + documentOfBytes (8192) + juce::String::repeatedString (" ", 5000)),
          UpdateStatus::failed, {}, {} },
        { "203 with a valid document", raw (httpResponse (203, "Non-Authoritative Information", documentFor ("1.0.9", link))),
          UpdateStatus::failed, {}, {} },
        { "200 with a broken document", raw (httpResponse (200, "OK", documentFor ("1.0.9", link + "?x"))), UpdateStatus::failed, {}, {} },
        { "200 with bytes that are not UTF-8", invalidUtf8, UpdateStatus::failed, {}, {} },
        { "200 with a zero byte", zeroByte, UpdateStatus::failed, {}, {} },
        { "200 with an overlong form", overlongDigit, UpdateStatus::failed, {}, {} },
        { "200 with an empty body", raw (httpResponse (200, "OK", {})), UpdateStatus::failed, {}, {} },
    };

    UpdateSnapshot previous = checker.snapshot();
    EXPECT_EQ (previous.status, UpdateStatus::idle);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        site.setResponse (c.response);
        checker.request (true);

        const auto during = checker.snapshot();
        EXPECT_EQ (during.status, UpdateStatus::checking);
        // A check counts once when it starts and once when it ends: from generation 4 it shows 5
        // in flight and 6 when done.
        EXPECT_EQ (during.generation, previous.generation + 1);
        // The earlier version and link stay visible until the new outcome replaces them.
        EXPECT_EQ (during.latestVersion, previous.latestVersion);
        EXPECT_EQ (during.downloadUrl, previous.downloadUrl);

        checker.request (true);
        EXPECT_EQ (checker.snapshot().generation, during.generation) << "a second job while one is in flight";

        // The gate opens only now, so the assertions above are sure to have seen the check in
        // flight.
        site.gate.release();
        const auto after = waitForFinished (checker);
        EXPECT_EQ (after.status, c.status);
        EXPECT_EQ (after.latestVersion, c.version);
        EXPECT_EQ (after.downloadUrl, c.url);
        EXPECT_EQ (after.generation, previous.generation + 2);
        previous = after;
    }

    const auto requests = site.server.getRequests();
    // One request per case: a followed redirect, a retry or the ignored second request would each
    // push the count up.
    EXPECT_EQ (requests.size(), (int) std::size (cases));

    for (const auto& request : requests)
    {
        EXPECT_TRUE (request.startsWith ("GET /downloads/latest-zarn.json HTTP/1.1\r\n")) << request;
        EXPECT_TRUE (request.contains ("\r\nAccept: application/json\r\n")) << request;
        EXPECT_TRUE (request.contains ("\r\nCache-Control: no-cache\r\n")) << request;
    }
}

TEST (CheckJob, FailsWhenNothingListens)
{
    TempPreferences prefs;
    // The port has no listener, so the connection is refused and does not have to time out.
    const auto address = "http://127.0.0.1:" + juce::String (unusedLoopbackPort()) + "/downloads/latest-zarn.json";
    Checker checker ({ address, [] { return nowMs(); }, prefs.function() });

    const auto [outcome, elapsed] = runManualCheck (checker);
    std::cout << "connection refused: failed after " << elapsed << " ms\n";
    EXPECT_EQ (outcome.status, UpdateStatus::failed);
    // One check from a fresh checker: one step for its start, one for its end.
    EXPECT_EQ (outcome.generation, 2);
    // The bound lies at the 3000 ms connection time-out, so the refusal itself must end the check
    // and not the clock.
    EXPECT_LT (elapsed, 3000.0);
}

TEST (CheckJob, GivesUpOnAServerThatAcceptsButNeverAnswers)
{
    TempPreferences prefs;
    // The hold outlasts both of the client's limits, so the server cannot be the one to end the
    // exchange.
    LoopbackServer silent ([] (Connection& c) { c.hold (20000.0); });
    Checker checker ({ silent.documentAddress(), [] { return nowMs(); }, prefs.function() });

    const auto [outcome, elapsed] = runManualCheck (checker);
    std::cout << "silent server: failed after " << elapsed << " ms\n";
    EXPECT_EQ (outcome.status, UpdateStatus::failed);
    EXPECT_TRUE (outcome.latestVersion.isEmpty());
    EXPECT_EQ (outcome.generation, 2);
    // A single connection shows that the time-out is not followed by another attempt.
    EXPECT_EQ (silent.getConnectionCount(), 1);
    // The 3000 ms connection time-out ends it, well before the 5000 ms read budget would.
    EXPECT_GE (elapsed, 2900.0);
    EXPECT_LT (elapsed, 4500.0);
}

TEST (CheckJob, FailsAReplyThatIsStillArrivingWhenTheReadBudgetEnds)
{
    // The whole document arrives at once; blanks after it keep trickling in until past the budget.
    const auto document = documentFor ("1.0.9", downloadPrefix() + "update-1.0.9.zip");
    // 60 pauses of 100 ms stretch the reply to at least 6000 ms, past the 5000 ms budget, with
    // only 60 * 20 = 1200 extra bytes.
    constexpr int chunks = 60, chunkBytes = 20;
    // Trailing blanks leave the JSON valid, so the content gives no reason to fail and only the
    // time does.
    const auto body = document + juce::String::repeatedString (" ", chunks * chunkBytes);

    TempPreferences prefs;
    LoopbackServer slow ([&] (Connection& c)
    {
        // The head announces the full length, blanks included, so the client cannot take the early
        // document for the complete reply.
        if (! c.send (httpHead (200, "OK", (int) body.getNumBytesAsUTF8()) + document))
            return;

        for (int i = 0; i < chunks; ++i)
            if (! c.hold (100.0) || ! c.send (juce::String::repeatedString (" ", chunkBytes)))
                return;
    });
    Checker checker ({ slow.documentAddress(), [] { return nowMs(); }, prefs.function() });

    const auto [outcome, elapsed] = runManualCheck (checker);
    std::cout << "trickling reply: failed after " << elapsed << " ms\n";
    EXPECT_EQ (outcome.status, UpdateStatus::failed);
    EXPECT_TRUE (outcome.latestVersion.isEmpty());
    EXPECT_TRUE (outcome.downloadUrl.isEmpty());
    // The lower bound shows that the check used up its budget; the upper one shows that it did not
    // run on much longer.
    EXPECT_GE (elapsed, 5000.0);
    EXPECT_LT (elapsed, 9000.0);
}

namespace
{

bool runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    // Each step runs only if the one before it succeeded; a tool that cannot start, runs past 60
    // seconds or exits with a nonzero code gives false.
    return process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr)
        && process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

bool waitUntilListening (int port, double timeoutMs)
{
    const auto end = nowMs() + timeoutMs;

    while (nowMs() < end)
    {
        // Each attempt gets a new socket, which closes at the end of the pass. As connecting may
        // take 200 ms and the pause 50, the wait can overrun its limit slightly.
        juce::StreamingSocket probe;

        if (probe.connect ("127.0.0.1", port, 200))
            return true;

        juce::Thread::sleep (50);
    }

    return false;
}

} // namespace

TEST (CheckJob, RefusesASiteWhoseCertificateIsNotTrusted)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("zarn-tls-site-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.getChildFile ("downloads").createDirectory());
    // Guards run in reverse order of declaration, so the server started later is killed before its
    // folder is deleted. Both also run when an ASSERT leaves the test early.
    const juce::ScopeGuard removeFolder { [&] { folder.deleteRecursively(); } };

    // A certificate that names the address exactly, so that trust is the only thing it lacks.
    const auto cert = folder.getChildFile ("cert.pem").getFullPathName();
    const auto key = folder.getChildFile ("key.pem").getFullPathName();
    // The key is left unencrypted by -nodes, so the server can start without asking for a
    // passphrase.
    ASSERT_TRUE (runTool ({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                            "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" }));

    // The site would answer with a valid document offering an update, were its certificate trusted.
    ASSERT_TRUE (folder.getChildFile ("downloads/latest-zarn.json")
                     .replaceWithText (documentFor ("1.0.9", downloadPrefix() + "update-1.0.9.zip")));

    const auto port = unusedLoopbackPort();
    juce::ChildProcess server;
    // The server writes its log to a file, which the test reads while it runs: output that a
    // killed process still held in its pipe would be lost.
    const auto log = folder.getChildFile ("server.log");
    // With exec, openssl takes the place of the shell, so kill reaches the server itself. The cd
    // is needed because the file names and the files served through -WWW are relative to the
    // working directory.
    ASSERT_TRUE (server.start (juce::StringArray { "sh", "-c",
        "cd " + folder.getFullPathName().quoted ('\'') + " && exec openssl s_server -accept 127.0.0.1:" + juce::String (port)
            + " -cert cert.pem -key key.pem -WWW > server.log 2>&1" }, 0));
    const juce::ScopeGuard stopServer { [&] { server.kill(); } };
    ASSERT_TRUE (waitUntilListening (port, 10000.0));

    TempPreferences prefs;
    Checker checker ({ "https://127.0.0.1:" + juce::String (port) + "/downloads/latest-zarn.json",
                       [] { return nowMs(); }, prefs.function() });

    const auto [outcome, elapsed] = runManualCheck (checker);

    // The server reports the refused handshake once it has seen the client hang up.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    // The check may be over before the server has written its line, so the log is polled, for at
    // most 10 seconds.
    while (! log.loadFileAsString().contains ("unknown ca") && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (10);

    server.kill();
    const auto serverLog = log.loadFileAsString();
    std::cout << "untrusted certificate: failed after " << elapsed << " ms; server said:\n" << serverLog << "\n";

    // The client hung up on the handshake because it does not trust the issuer.
    EXPECT_TRUE (serverLog.contains ("unknown ca"));
    EXPECT_EQ (outcome.status, UpdateStatus::failed);
    EXPECT_TRUE (outcome.latestVersion.isEmpty());
    EXPECT_TRUE (outcome.downloadUrl.isEmpty());
    EXPECT_EQ (outcome.generation, 2);
}
