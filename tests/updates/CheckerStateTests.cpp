/*
 * Tests when a Checker starts a check and how it reads and writes the choice of automatic checks.
 * The CheckerState cases run it against a loopback server, with a clock the test moves by hand and
 * a gate that holds each answer back until the test lets it through. That makes the time between
 * request and answer as long as a case needs, so the checking state can be seen without a race.
 * The snapshot's generation tells whether a call changed anything. The CheckerPreferences cases
 * work on the preferences file instead and make no connection.
 */
#include "UpdateTestSupport.h"

#include "tests/support/ChildWithDeadline.h"
#include "updates/Checker.h"
#include "updates/UpdatePreferences.h"

#include <gtest/gtest.h>

#include <cstring>
#include <semaphore>
#include <string>

using korvaneupdates::Checker;
using korvaneupdates::UpdateStatus;
using namespace updatetests;

namespace
{

// In milliseconds, the unit of the test clock: 24 * 60 * 60 * 1000 = 86400000.
constexpr double day = 86400000.0;
constexpr double hour = 3600000.0;

// A site whose every answer waits for the test to open the gate; it answers with the given
// version, or with 404 while `failing` is set.
struct Site
{
    std::atomic<bool> failing { false };
    std::atomic<const char*> version { "1.0.9" };
    // Starts with no permits, so an answer waits for a release. A permit released early is kept
    // and would let the next answer through at once.
    std::counting_semaphore<8> gate { 0 };

    // Declared after the members its handler reads, so they exist before the server starts and
    // until it is gone.
    LoopbackServer server { [this] (Connection& c)
    {
        // Without a permit in 10 seconds the handler gives up and sends nothing, so a case that
        // forgets the gate can't block the server for ever.
        if (! gate.try_acquire_for (std::chrono::seconds (10)))
            return;

        // The 404 carries the same well-formed document as the 200, so it is the status that must
        // make the check fail.
        const auto body = documentFor (version.load(), downloadPrefix() + "update.zip");
        c.send (failing ? httpResponse (404, "Not Found", body) : httpResponse (200, "OK", body));
    } };
};

// Each case gets its own server, clock, preferences and Checker, so neither the throttle nor a
// status carries over from one case to another.
class CheckerState : public ::testing::Test
{
protected:
    // Call it once for each check in flight. An extra call would leave a spare permit in the gate,
    // and the next check would no longer be held.
    korvaneupdates::UpdateSnapshot finishCheck()
    {
        site.gate.release();
        return waitForFinished (checker);
    }

    // A request that starts a check bumps the generation and shows checking at once.
    bool startsCheck (bool manual)
    {
        // Makes the request, reports whether it started a check and, if so, sees that check
        // through to its end. The next call then starts with nothing in flight and an empty gate.
        const auto before = checker.snapshot().generation;
        checker.request (manual);
        const auto after = checker.snapshot();

        if (after.generation == before)
            return false;

        EXPECT_EQ (after.generation, before + 1);
        // Reliable only because the gate is still closed; with an open one the check might already
        // have finished.
        EXPECT_EQ (after.status, UpdateStatus::checking);
        finishCheck();
        return true;
    }

    // The Checker comes last because it is built from the address and functions of the three
    // members before it, and it is destroyed before them.
    Site site;
    ManualClock clock;
    TempPreferences prefs;
    Checker checker { { site.server.documentAddress(), clock.function(), prefs.function() } };
};

} // namespace

TEST_F (CheckerState, AutomaticChecksWaitADayAfterASuccessCountedFromItsStart)
{
    // Two different versions on offer must both count as a success and bring the wait of a day.
    for (const auto* version : { "1.0.9", "1.0.8" })
    {
        SCOPED_TRACE (version);
        site.version = version;
        const auto start = clock.nowMs.load();

        ASSERT_TRUE (startsCheck (false));
        EXPECT_NE (checker.snapshot().status, UpdateStatus::failed);

        // The limit is inclusive: one millisecond short of a day is refused, exactly a day is
        // accepted.
        clock.nowMs = start + day - 1.0;
        EXPECT_FALSE (startsCheck (false));

        clock.nowMs = start + day;
        ASSERT_TRUE (startsCheck (false));
        // The last check was at start + day, so this puts the next round a full day later and its
        // first automatic check is due.
        clock.nowMs = start + 2 * day;
    }

    // Two versions with two started checks each; the refused requests never reached the server.
    EXPECT_EQ (site.server.getConnectionCount(), 4);
}

TEST_F (CheckerState, AutomaticChecksWaitAnHourAfterAFailure)
{
    site.failing = true;
    const auto start = clock.nowMs.load();

    ASSERT_TRUE (startsCheck (false));
    EXPECT_EQ (checker.snapshot().status, UpdateStatus::failed);

    clock.nowMs = start + hour - 1.0;
    EXPECT_FALSE (startsCheck (false));

    // The interval follows the outcome of the last check: after this success it is a day again.
    site.failing = false;
    clock.nowMs = start + hour;
    ASSERT_TRUE (startsCheck (false));
    EXPECT_EQ (checker.snapshot().status, UpdateStatus::updateAvailable);

    // An hour has passed since the check at start + hour, which would be enough after a failure
    // but not after a success.
    clock.nowMs = start + 2 * hour;
    EXPECT_FALSE (startsCheck (false));
}

TEST_F (CheckerState, ManualRequestsIgnoreTheThrottleAndRestartIt)
{
    const auto start = clock.nowMs.load();
    ASSERT_TRUE (startsCheck (false));

    clock.nowMs = start + 1000.0;
    ASSERT_TRUE (startsCheck (true));
    ASSERT_TRUE (startsCheck (true));

    // A day after the automatic check, but only 86400000 - 1000 = 86399000 ms after the manual
    // ones. The refusal shows that the wait now counts from them.
    clock.nowMs = start + day;
    EXPECT_FALSE (startsCheck (false));

    clock.nowMs = start + 1000.0 + day;
    EXPECT_TRUE (startsCheck (false));
}

TEST_F (CheckerState, RequestsWhileACheckIsInFlightChangeNothing)
{
    checker.request (false);
    const auto during = checker.snapshot();
    ASSERT_EQ (during.status, UpdateStatus::checking);

    // Two days on, the throttle would allow a check, so only the one in flight can be the reason
    // for ignoring the requests.
    clock.nowMs = clock.nowMs.load() + 2 * day;
    checker.request (false);
    checker.request (true);

    const auto still = checker.snapshot();
    EXPECT_EQ (still.generation, during.generation);
    EXPECT_EQ (still.status, UpdateStatus::checking);

    finishCheck();
    EXPECT_EQ (site.server.getConnectionCount(), 1);
}

TEST_F (CheckerState, AutomaticRequestsNeedAutomaticChecksButManualOnesDoNot)
{
    checker.setAutomatic (false);
    EXPECT_FALSE (startsCheck (false));
    EXPECT_TRUE (startsCheck (true));

    // Rules out the throttle after the manual check, so the refusal can come only from the
    // setting.
    clock.nowMs = clock.nowMs.load() + 2 * day;
    EXPECT_FALSE (startsCheck (false));

    checker.setAutomatic (true);
    // Turning the setting on starts nothing by itself: a check already in flight would make this
    // request change nothing.
    EXPECT_TRUE (startsCheck (false));
}

TEST_F (CheckerState, OnlyTheExactValueOneOfTheEnvironmentVariableStopsChecks)
{
    struct Case { const char* value; bool stops; };

    const Case cases[] = { { "1", true }, { "true", false }, { "0", false }, { " 1", false },
                           { "1 ", false }, { "", false }, { nullptr, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value == nullptr ? "unset" : c.value);
        // Makes an automatic check due in each case, whatever the case before it started.
        clock.nowMs = clock.nowMs.load() + 2 * day;

        {
            // The inner block ends the override before the last request below, which must run with
            // the variable restored.
            ScopedEnvironment env ("MORTH_DISABLE_UPDATE_CHECKS", c.value);
            const auto before = checker.snapshot();
            EXPECT_EQ (startsCheck (true), ! c.stops);

            if (c.stops)
            {
                EXPECT_FALSE (startsCheck (false));
                const auto after = checker.snapshot();
                EXPECT_EQ (after.status, before.status);
                EXPECT_EQ (after.latestVersion, before.latestVersion);
            }
        }

        // A refused request leaves the throttle alone; a started one restarts it.
        EXPECT_EQ (startsCheck (false), c.stops);
    }
}

TEST (CheckerPreferences, ReadsOnlyABooleanAutomaticKeyOfAnObject)
{
    // A null content means that no file is written. The fallback is true, so only the rows
    // expecting false prove that a value was read; in the row with a list, the nested key must not
    // override the outer one.
    struct Case { const char* what; const char* content; bool automatic; };

    const Case cases[] = {
        { "missing file", nullptr, true },
        { "empty file", "", true },
        { "invalid JSON", "{automatic:false", true },
        { "truncated", "{\"automatic\":false", true },
        { "array", "[false]", true },
        { "array holding the object", "[{\"automatic\":false}]", true },
        { "bare boolean", "false", true },
        { "string false", "{\"automatic\":\"false\"}", true },
        { "number 0", "{\"automatic\":0}", true },
        { "null", "{\"automatic\":null}", true },
        { "key in capitals", "{\"Automatic\":false}", true },
        { "no key", "{}", true },
        { "true", "{\"automatic\":true}", true },
        { "false", "{\"automatic\":false}", false },
        { "false among other keys", "{\"theme\":2,\"automatic\":false,\"list\":[1,{\"automatic\":true}]}", false },
        { "false with blanks and line breaks", "\r\n { \"automatic\" :\tfalse }\r\n", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempPreferences prefs;

        if (c.content != nullptr)
        {
            ASSERT_TRUE (prefs.file().getParentDirectory().createDirectory());
            ASSERT_TRUE (prefs.file().replaceWithData (c.content, std::strlen (c.content)));
        }

        Checker checker ({ "http://127.0.0.1:9/unused", [] { return 0.0; }, prefs.function() });
        EXPECT_EQ (checker.getAutomatic(), c.automatic);
        // Loading does not count as a change, while each setAutomatic call does.
        EXPECT_EQ (checker.snapshot().generation, 0);

        // Reading never creates or rewrites the file.
        if (c.content == nullptr)
            EXPECT_FALSE (prefs.file().exists());
        else
        {
            juce::MemoryBlock bytes;
            prefs.file().loadFileAsData (bytes);
            EXPECT_EQ (bytes.toString(), juce::String (c.content));
        }
    }
}

TEST (CheckerPreferences, AFileThatIsNotStrictUtf8CountsAsUnreadable)
{
    // Each file says false; only those that are strict UTF-8 are read.
    struct Case { const char* what; std::string content; bool automatic; };

    // A std::string can hold the zero byte of the last row, whose length is given by hand: 19
    // characters of JSON and the zero make 20.
    const Case cases[] = {
        { "plain", "{\"automatic\":false}", false },
        { "with a byte-order mark", "\xef\xbb\xbf{\"automatic\":false}", false },
        { "with characters beyond ASCII", "{\"note\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\",\"automatic\":false}", false },
        { "with an overlong '.'", "{\"note\":\"\xc0\xae\",\"automatic\":false}", true },
        { "with an overlong NUL", "{\"note\":\"\xe0\x80\x80\",\"automatic\":false}", true },
        { "with a surrogate", "{\"note\":\"\xed\xa0\x80\",\"automatic\":false}", true },
        { "with a sequence cut short at the end", "{\"automatic\":false}\xe2\x82", true },
        { "with a zero byte at the end", std::string ("{\"automatic\":false}\0", 20), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempPreferences prefs;
        ASSERT_TRUE (prefs.file().getParentDirectory().createDirectory());
        // Writes by size. A length taken with strlen would stop at the zero byte and turn the last
        // row into a plain valid file.
        ASSERT_TRUE (prefs.file().replaceWithData (c.content.data(), c.content.size()));

        Checker checker ({ "http://127.0.0.1:9/unused", [] { return 0.0; }, prefs.function() });
        EXPECT_EQ (checker.getAutomatic(), c.automatic);

        juce::MemoryBlock bytes;
        prefs.file().loadFileAsData (bytes);
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), c.content) << "the file is left as it was";
    }
}

TEST (CheckerPreferences, ADamagedFileGivesTheDefault)
{
    // Each file but the last fails to parse, so automatic checks stay on. Deep nesting once
    // overflowed the stack, so the file is read in a child process, where a crash fails one case.
    const auto repeated = [] (const char* text, int times) { return juce::String::repeatedString (text, times).toStdString(); };
    // Leaves the object open: a row meant to be valid JSON adds the closing brace itself, and the
    // cut-off rows do without it.
    const auto falseWith = [] (const std::string& more) { return "{\"automatic\":false," + more; };

    struct Case { const char* what; std::string content; bool automatic; };

    // The outer object counts as a level too. With 127 arrays inside it the nesting is 128 deep
    // and the file is read; with 128 arrays it is 129 deep and the default applies.
    const Case cases[] = {
        { "3 MB of '['", std::string (3'000'000, '['), true },
        { "objects nested 300000 deep", repeated ("{\"a\":", 300'000), true },
        { "false beside arrays nested one level beyond the bound", falseWith ("\"x\":" + repeated ("[", 128) + repeated ("]", 128) + "}"), true },
        { "a string cut off", falseWith ("\"note\":\"abc"), true },
        { "an escape cut off", falseWith ("\"note\":\"\\"), true },
        { "a \\u escape cut off", falseWith ("\"note\":\"\\u00"), true },
        { "a minus sign at the end", falseWith ("\"n\":-"), true },
        { "a number cut off in its exponent", falseWith ("\"n\":1e"), true },
        { "a literal cut off", "{\"automatic\":fals", true },
        { "false beside arrays nested just within the bound", falseWith ("\"x\":" + repeated ("[", 127) + repeated ("]", 127) + "}"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempPreferences prefs;
        ASSERT_TRUE (prefs.file().getParentDirectory().createDirectory());
        ASSERT_TRUE (prefs.file().replaceWithData (c.content.data(), c.content.size()));

        const auto outcome = zarntest::runInChildWithDeadline ([&]
        {
            // The child can report back only through its exit status, so the comparison is made
            // there and turned into 0 or 1.
            return korvaneupdates::readAutomaticPreference (prefs.file()) == c.automatic ? 0 : 1;
        }, std::chrono::seconds (10));

        // A child killed at the deadline also has exit code -1, so the check below fails as well;
        // this one tells a hang from a crash.
        EXPECT_TRUE (outcome.finished) << "still reading after 10 s";
        EXPECT_EQ (outcome.exitCode, 0) << "1: read as the other choice; -1: the reader crashed";
    }
}

TEST (CheckerPreferences, WritesTheExactBytesOnEveryChoiceAndKeepsThemForTheNextLoad)
{
    TempPreferences prefs;
    const auto bytesOf = [&] { juce::MemoryBlock b; prefs.file().loadFileAsData (b); return b.toString(); };

    {
        Checker checker ({ "http://127.0.0.1:9/unused", [] { return 0.0; }, prefs.function() });

        checker.setAutomatic (false);
        EXPECT_EQ (bytesOf(), "{\"automatic\":false}");
        // The size would give away a byte-order mark or a line break added around the text.
        EXPECT_EQ (prefs.file().getSize(), 19);
        EXPECT_FALSE (checker.getAutomatic());
        EXPECT_EQ (checker.snapshot().generation, 1);
        EXPECT_EQ (checker.snapshot().status, UpdateStatus::idle);

        checker.setAutomatic (true);
        EXPECT_EQ (bytesOf(), "{\"automatic\":true}");
        EXPECT_EQ (prefs.file().getSize(), 18);

        // The same choice again still rewrites the file and counts as a change.
        ASSERT_TRUE (prefs.file().replaceWithText ("garbage"));
        checker.setAutomatic (true);
        EXPECT_EQ (bytesOf(), "{\"automatic\":true}");
        // Three calls so far, three changes, although the last one repeated the choice already in
        // force.
        EXPECT_EQ (checker.snapshot().generation, 3);

        // Leaves the choice that differs from the default, so a reload that ignored the file would
        // be noticed. The block then destroys this Checker before the next one loads.
        checker.setAutomatic (false);
    }

    Checker reloaded ({ "http://127.0.0.1:9/unused", [] { return 0.0; }, prefs.function() });
    EXPECT_FALSE (reloaded.getAutomatic());
    reloaded.request (false);
    EXPECT_EQ (reloaded.snapshot().status, UpdateStatus::idle);
}

TEST (CheckerPreferences, AnUnwritableFileStillChangesTheChoiceForThisProcess)
{
    TempPreferences prefs;
    // Only the grandparent folder is created; an ordinary file then takes the place of the parent
    // folder, so the preferences file can't be created below it.
    ASSERT_TRUE (prefs.file().getParentDirectory().getParentDirectory().createDirectory());
    ASSERT_TRUE (prefs.file().getParentDirectory().replaceWithText ("a file where the folder should be"));

    Checker checker ({ "http://127.0.0.1:9/unused", [] { return 0.0; }, [&] { return prefs.file(); } });
    checker.setAutomatic (false);
    EXPECT_FALSE (checker.getAutomatic());
    // The failed write is not reported through the snapshot; the generation rises as it does after
    // a successful one.
    EXPECT_EQ (checker.snapshot().generation, 1);
    EXPECT_FALSE (prefs.file().exists());
}

TEST (CheckerInstance, IsOneObjectWithItsFileInTheMakersFolder)
{
    auto& first = Checker::getInstance();
    EXPECT_EQ (&first, &Checker::getInstance());

    // Only the path is looked at. The test neither needs the file to exist nor writes to the
    // user's real folder.
    const auto file = Checker::getPreferencesFile();
    EXPECT_EQ (file.getFileName(), "ZARN update preferences.json");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Morth");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    // Creating the shared instance does not start a check.
    EXPECT_EQ (first.snapshot().status, UpdateStatus::idle);
}
