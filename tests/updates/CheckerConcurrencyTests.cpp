/*
 * Stresses one Checker from six threads that request checks, flip the automatic setting and read
 * snapshots in random order, while a loopback server watches the connections. Violations are only
 * counted in atomics during the run and are asserted once the threads are joined and the last
 * check has finished.
 */
#include "UpdateTestSupport.h"

#include "updates/Checker.h"

#include <gtest/gtest.h>

#include <random>

using korvaneupdates::Checker;
using korvaneupdates::UpdateStatus;
using namespace updatetests;

TEST (CheckerConcurrency, ManyCallersSeeOneJobAtATimeAndAGrowingGeneration)
{
    // The server needs a handler before the checker exists, and the checker needs the server's
    // address, so the handler finds the checker through this pointer. It must be set before the
    // first request, since a connection that meets null counts as a violation.
    std::atomic<Checker*> checkerSeen { nullptr };
    std::atomic<int> connectionsOutsideACheck { 0 };

    LoopbackServer site ([&] (Connection& c)
    {
        // A job may only be on the wire while the checker says that a check is in flight.
        if (auto* checker = checkerSeen.load(); checker == nullptr || checker->snapshot().status != UpdateStatus::checking)
            ++connectionsOutsideACheck;

        // Holding the reply stretches each check, which gives overlapping jobs a chance to show
        // up.
        c.hold (5.0);
        c.send (httpResponse (200, "OK", documentFor ("1.0.9", downloadPrefix() + "update.zip")));
    });

    TempPreferences prefs;
    Checker checker ({ site.documentAddress(), [] { return juce::Time::getMillisecondCounterHiRes(); }, prefs.function() });
    checkerSeen = &checker;

    std::atomic<bool> stop { false };
    std::atomic<int> setAutomaticCalls { 0 }, generationWentBack { 0 }, badSnapshots { 0 };
    std::vector<std::thread> callers;

    for (unsigned seed = 0; seed < 6; ++seed)
    {
        callers.emplace_back ([&, seed]
        {
            // A seed per thread gives each its own repeatable sequence of choices; the
            // interleaving still varies.
            std::mt19937 random (seed);
            std::int32_t lastGeneration = 0;

            while (! stop.load())
            {
                switch (random() % 5)
                {
                    case 0: checker.request (true); break;
                    case 1: checker.request (false); break;
                    case 2: checker.setAutomatic (random() % 2 == 0); ++setAutomaticCalls; break;
                    case 3: (void) checker.getAutomatic(); break;
                    default: break;
                }

                const auto s = checker.snapshot();

                if (s.generation < lastGeneration)
                    ++generationWentBack;

                // While checking, the previous link stays; a finished check has a link exactly for an update.
                if (s.status > UpdateStatus::checking
                    && (s.status == UpdateStatus::updateAvailable) != s.downloadUrl.isNotEmpty())
                    ++badSnapshots;

                lastGeneration = s.generation;
            }
        });
    }

    juce::Thread::sleep (1500);
    stop = true;

    for (auto& t : callers)
        t.join();

    // With the callers joined, nobody can start another check, so this one is the last and the
    // totals below are stable.
    const auto last = waitForFinished (checker);
    checkerSeen = nullptr;

    EXPECT_EQ (generationWentBack.load(), 0);
    EXPECT_EQ (badSnapshots.load(), 0);
    EXPECT_EQ (connectionsOutsideACheck.load(), 0);
    EXPECT_EQ (site.getMaxSimultaneousConnections(), 1);
    EXPECT_GT (site.getConnectionCount(), 1);
    EXPECT_EQ (last.status, UpdateStatus::updateAvailable);

    // Every started check counted twice (start and end), every choice once: nothing was lost.
    EXPECT_EQ (last.generation, 2 * site.getConnectionCount() + setAutomaticCalls.load());
}
