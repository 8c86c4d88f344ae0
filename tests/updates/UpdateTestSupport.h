#pragma once

#include "tests/support/ScopedEnvironment.h"
#include "updates/Checker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace updatetests
{

// The download folder of the site the plug-in is built for, spelt out independently of the code.
inline juce::String downloadPrefix()
{
    return juce::String (KORVANE_SITE_ADDRESS) + "/downloads/";
}

// An update document built field by field, so that a test can replace or drop one raw JSON value.
class DocumentBuilder
{
public:
    DocumentBuilder();

    DocumentBuilder& set (const juce::String& key, const juce::String& rawJson);
    DocumentBuilder& setString (const juce::String& key, const juce::String& text);
    DocumentBuilder& remove (const juce::String& key);
    juce::String toString() const;

private:
    std::vector<std::pair<juce::String, juce::String>> fields;
};

inline juce::String documentFor (const juce::String& version, const juce::String& url)
{
    return DocumentBuilder().setString ("version", version).setString ("url", url).toString();
}

// A valid document (version 1.0.9) of exactly the given size in UTF-8, padded by an extra key.
juce::String documentOfBytes (int bytes, const juce::String& padCharacter = "x");

// One accepted client connection of the loopback server.
class Connection
{
public:
    Connection (juce::StreamingSocket& s, juce::String r, const std::atomic<bool>& stop)
        : socket (s), request (std::move (r)), stopping (stop) {}

    // False once the client has gone.
    bool send (const juce::String& text);
    bool send (const void* data, size_t size);
    // Keeps the connection open for up to ms, or until the client closes it or the server stops;
    // false when the client has gone.
    bool hold (double ms);

    juce::StreamingSocket& socket;
    const juce::String request;

private:
    const std::atomic<bool>& stopping;
};

juce::String httpHead (int code, const juce::String& reason, int contentLength, const juce::String& extraHeaders = {});

juce::String httpResponse (int code, const juce::String& reason, const juce::String& body,
                           const juce::String& extraHeaders = {});

// A plain HTTP server on 127.0.0.1 at an ephemeral port, one thread per connection.
class LoopbackServer
{
public:
    using Handler = std::function<void (Connection&)>;

    explicit LoopbackServer (Handler handlerToUse);
    ~LoopbackServer();

    int getPort() const { return port; }
    juce::String documentAddress() const;
    juce::StringArray getRequests();
    int getConnectionCount() const { return connectionCount.load(); }
    int getMaxSimultaneousConnections() const { return maxSimultaneous.load(); }

private:
    void acceptLoop();
    void serve (std::unique_ptr<juce::StreamingSocket> client);

    Handler handler;
    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> connectionCount { 0 }, active { 0 }, maxSimultaneous { 0 };
    std::mutex mutex;
    juce::StringArray requests;
    std::vector<std::thread> clients;
    std::thread acceptThread;
};

// A port on 127.0.0.1 on which nothing listens (bound once and released).
int unusedLoopbackPort();

// A clock the test moves by hand.
struct ManualClock
{
    std::atomic<double> nowMs { 1000.0 };
    std::function<double()> function() { return [this] { return nowMs.load(); }; }
};

// A temporary folder whose preference file a test checker reads and writes.
struct TempPreferences
{
    // CTest runs cases of several executables at once: a unique name keeps their folders apart.
    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("zarn-update-prefs-" + juce::Uuid().toString());
    juce::File file() const { return root.getChildFile ("Morth").getChildFile ("prefs.json"); }
    std::function<juce::File()> function() const { return [f = file()] { return f; }; }
    ~TempPreferences() { root.deleteRecursively(); }
};

// Polls until the checker holds a finished outcome; returns it, or the last snapshot on time-out.
korvaneupdates::UpdateSnapshot waitForFinished (korvaneupdates::Checker& checker, double timeoutMs = 15000.0);

using zarntest::ScopedEnvironment;

} // namespace updatetests
