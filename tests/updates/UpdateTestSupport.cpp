#include "UpdateTestSupport.h"

#include <csignal>

namespace updatetests
{

DocumentBuilder::DocumentBuilder()
    : fields { { "ready", "true" },
               { "product", "\"morth_zarn\"" },
               { "platform", "\"windows-x64\"" },
               { "channel", "\"stable\"" },
               { "version", "\"1.0.9\"" },
               { "url", "\"" + downloadPrefix() + "update-1.0.9.zip\"" } }
{
}

// Values are stored as raw JSON and not checked, so a string must bring its own quotes and a test
// can insert malformed text. An existing key keeps its position and a new one goes to the end, so
// set never creates a duplicate.
DocumentBuilder& DocumentBuilder::set (const juce::String& key, const juce::String& rawJson)
{
    for (auto& field : fields)
    {
        if (field.first == key)
        {
            field.second = rawJson;
            return *this;
        }
    }

    fields.emplace_back (key, rawJson);
    return *this;
}

DocumentBuilder& DocumentBuilder::setString (const juce::String& key, const juce::String& text)
{
    // JSON::toString adds the quotes and escapes the text: a"b is stored as "a\"b".
    return set (key, juce::JSON::toString (juce::var (text)));
}

DocumentBuilder& DocumentBuilder::remove (const juce::String& key)
{
    std::erase_if (fields, [&] (const auto& field) { return field.first == key; });
    return *this;
}

juce::String DocumentBuilder::toString() const
{
    juce::StringArray parts;

    for (const auto& [key, value] : fields)
        parts.add ("\"" + key + "\":" + value);

    return "{" + parts.joinIntoString (",") + "}";
}

juce::String documentOfBytes (int bytes, const juce::String& padCharacter)
{
    // The base already contains the empty pad field, so the bytes still missing are exactly the
    // pad's content.
    const auto base = DocumentBuilder().set ("pad", "\"\"").toString();
    const auto padBytes = (int) padCharacter.getNumBytesAsUTF8();
    const auto missing = bytes - (int) base.getNumBytesAsUTF8();
    // Whole pad characters first, then single-byte x for the remainder: 7 missing bytes with a
    // 2-byte character give three of them and one x. bytes must be at least the size of the base
    // document.
    const auto pad = juce::String::repeatedString (padCharacter, missing / padBytes)
                   + juce::String::repeatedString ("x", missing % padBytes);
    return DocumentBuilder().set ("pad", "\"" + pad + "\"").toString();
}

bool Connection::send (const juce::String& text)
{
    return send (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

bool Connection::send (const void* data, size_t size)
{
    // A write may take only part of the data: if 600 of 1000 bytes go out, the next round sends
    // 400 from offset 600.
    for (size_t sent = 0; sent < size;)
    {
        const auto n = socket.write (static_cast<const char*> (data) + sent, (int) (size - sent));

        if (n <= 0)
            return false;

        sent += (size_t) n;
    }

    return true;
}

bool Connection::hold (double ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

    while (! stopping.load() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Waiting in slices of 20 ms lets the loop notice stopping soon, whatever ms is.
        const auto ready = socket.waitUntilReady (true, 20);

        if (ready < 0)
            return false;

        if (ready > 0)
        {
            char scratch[256];

            // A readable socket that yields no bytes means the client has closed; bytes that do
            // arrive are discarded.
            if (socket.read (scratch, sizeof (scratch), false) <= 0)
                return false;
        }
    }

    return true;
}

// extraHeaders is inserted as it stands, so each header in it must end with \r\n. contentLength is
// not compared with what is sent later.
juce::String httpHead (int code, const juce::String& reason, int contentLength, const juce::String& extraHeaders)
{
    return "HTTP/1.1 " + juce::String (code) + " " + reason + "\r\n"
         + "Content-Type: application/json\r\n"
         + "Content-Length: " + juce::String (contentLength) + "\r\n"
         + extraHeaders
         + "Connection: close\r\n\r\n";
}

juce::String httpResponse (int code, const juce::String& reason, const juce::String& body,
                           const juce::String& extraHeaders)
{
    return httpHead (code, reason, (int) body.getNumBytesAsUTF8(), extraHeaders) + body;
}

LoopbackServer::LoopbackServer (Handler handlerToUse)
    : handler (std::move (handlerToUse))
{
    // A client that hangs up must not kill the test with SIGPIPE on the next write.
    std::signal (SIGPIPE, SIG_IGN);

    // Port 0 lets the system choose a free port, which getBoundPort then reports.
    if (! listener.createListener (0, "127.0.0.1"))
        throw std::runtime_error ("cannot listen on 127.0.0.1");

    port = listener.getBoundPort();
    acceptThread = std::thread ([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    // The accept thread is joined first because it adds to clients; after that the list can no
    // longer grow and is walked without the lock. A handler still running delays this until it
    // returns.
    stopping = true;
    acceptThread.join();

    for (auto& client : clients)
        client.join();

    listener.close();
}

juce::String LoopbackServer::documentAddress() const
{
    return "http://127.0.0.1:" + juce::String (port) + "/downloads/latest-zarn.json";
}

juce::StringArray LoopbackServer::getRequests()
{
    const std::scoped_lock lock (mutex);
    return requests;
}

void LoopbackServer::acceptLoop()
{
    while (! stopping.load())
    {
        if (listener.waitUntilReady (true, 20) <= 0)
            continue;

        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client == nullptr)
            continue;

        const std::scoped_lock lock (mutex);
        clients.emplace_back ([this, c = std::move (client)]() mutable { serve (std::move (c)); });
    }
}

void LoopbackServer::serve (std::unique_ptr<juce::StreamingSocket> client)
{
    ++connectionCount;
    const auto nowActive = ++active;

    // Raises the maximum without a lock. A failed exchange reloads seen: with nowActive 3, if
    // another thread has just stored 4, the loop ends and 4 stays.
    for (auto seen = maxSimultaneous.load(); nowActive > seen && ! maxSimultaneous.compare_exchange_weak (seen, nowActive);)
    {
    }

    juce::MemoryOutputStream header;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000.0;

    // Reads up to the blank line that ends the headers, for at most 5 seconds or about 64 KB.
    // Whatever has arrived by then is recorded and handled, even if incomplete or empty.
    while (! stopping.load() && juce::Time::getMillisecondCounterHiRes() < deadline
           && ! header.toString().contains ("\r\n\r\n") && header.getDataSize() < 65536)
    {
        const auto ready = client->waitUntilReady (true, 20);

        if (ready < 0)
            break;

        if (ready == 0)
            continue;

        char chunk[1024];
        const auto n = client->read (chunk, sizeof (chunk), false);

        if (n <= 0)
            break;

        header.write (chunk, (size_t) n);
    }

    const auto request = header.toString();

    {
        // Recorded before the handler runs, so a client that has its answer already finds its
        // request in getRequests.
        const std::scoped_lock lock (mutex);
        requests.add (request);
    }

    Connection connection (*client, request, stopping);
    handler (connection);
    client->close();
    --active;
}

int unusedLoopbackPort()
{
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto port = probe.getBoundPort();
    probe.close();
    return port;
}

korvaneupdates::UpdateSnapshot waitForFinished (korvaneupdates::Checker& checker, double timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        const auto s = checker.snapshot();

        // Relies on the order of UpdateStatus: every value after checking counts as finished. The
        // snapshot comes before the time check, so even a zero timeout returns one.
        if (s.status > korvaneupdates::UpdateStatus::checking || juce::Time::getMillisecondCounterHiRes() > end)
            return s;

        juce::Thread::sleep (5);
    }
}

} // namespace updatetests
