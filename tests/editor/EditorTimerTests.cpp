/*
 * Feeds peaks to the processor, runs the editor's timer callback by hand and checks the meters,
 * the level history, the repaint requests and the timer's interval. In the EditorTimer tests, tick
 * places two peaks, calls the callback once and counts the repaints it caused, so the number of
 * calls stands for time. The editor's own timer has to be stopped again after whatever restarts
 * it, such as hiding, showing or a hidden tick. The last two tests build their own fixture,
 * because they need a window that is not on the desktop.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace editortest;

namespace
{
// Counts the editor's repaint requests: a component hands every one to its cached image first.
struct RepaintCounter : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // A repaint of the whole window is noted as an empty rectangle, so it fails the comparison
    // with the live area in tick.
    bool invalidateAll() override { return note ({}); }
    bool invalidate (const juce::Rectangle<int>& area) override { return note (area); }
    void releaseResources() override {}

    bool note (juce::Rectangle<int> area)
    {
        ++repaints;
        lastArea = area;
        // True lets the request travel on to the window as it would without this object.
        return true;
    }

    int repaints = 0;
    juce::Rectangle<int> lastArea;
};

struct EditorTimer : ::testing::Test
{
    EditorTimer()
    {
        // The test ticks by hand, and the message loop never runs to tick as well.
        Probe::stopTimer (*editor);
        auto owned = std::make_unique<RepaintCounter>();
        counter = owned.get();
        editor->setCachedComponentImage (owned.release());
    }

    // One tick with the given peaks waiting in the processor; the number of repaints it asked for.
    int tick (float peakIn, float peakOut)
    {
        fixture.processor.inputPeak = peakIn;
        fixture.processor.outputPeak = peakOut;
        const auto before = counter->repaints;
        Probe::tick (*editor);
        const auto repaints = counter->repaints - before;

        // Without a new request lastArea still holds an older one, so it is compared only if the
        // count rose.
        if (repaints > 0)
        {
            EXPECT_EQ (counter->lastArea, liveArea::bounds) << "only the live area";
        }

        return repaints;
    }

    EditorFixture fixture;
    // Declaration order matters: the editor needs the fixture, and shown needs the editor. Showing
    // the window starts the timer, so the constructor body, which runs after all three, is the
    // place to stop it.
    std::unique_ptr<MorthZarnEditor> editor = fixture.makeEditor();
    ShownEditor shown { *editor };
    RepaintCounter* counter = nullptr; // owned by the editor
};

float point (MorthZarnEditor& e, const LevelHistory& history, int k)
{
    // The write index is the oldest slot of the ring, so k = 0 is the oldest point and
    // historyLength - 1 the newest. With the index at 5, the newest is slot 4, the one written
    // last.
    return history[(size_t) ((Probe::writeIndex (e) + k) % historyLength)];
}
} // namespace

TEST_F (EditorTimer, AWindowOnSilenceNeverRepaints)
{
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (tick (0.0f, 0.0f), 0) << "tick " << i;
}

TEST_F (EditorTimer, ASteadyPeakFillsTheHistoryAndThenStopsRepainting)
{
    int paints = 0;

    // Each tick writes one slot, so this many ticks replace the whole ring.
    for (int i = 0; i < historyLength; ++i)
        paints += tick (0.5f, 0.5f);

    EXPECT_GT (paints, 0);
    EXPECT_EQ (Probe::inMeter (*editor), 0.5f);
    EXPECT_EQ (Probe::outMeter (*editor), 0.5f);

    // (20 log10 0.5 + 60) / 60
    for (int k = 0; k < historyLength; ++k)
        EXPECT_NEAR (Probe::inHistory (*editor)[(size_t) k], 0.8997f, 5.0e-5f);

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (tick (0.5f, 0.5f), 0);
}

TEST_F (EditorTimer, AOneTickBurstDecaysAboutOnePointTwoDecibelsPerTickAndLeavesThePlot)
{
    EXPECT_EQ (tick (1.0f, 0.0f), 1);
    EXPECT_EQ (point (*editor, Probe::inHistory (*editor), historyLength - 1), 1.0f);
    EXPECT_EQ (Probe::inMeter (*editor), 1.0f);

    auto previousDb = 0.0f;
    // The burst's own tick counts as the first, so historyLength - ticks is where the burst
    // stands: the newest point now, one older after the next tick.
    int ticks = 1;

    while (displayedDecibels (Probe::inMeter (*editor)) > -60.0f)
    {
        EXPECT_EQ (tick (0.0f, 0.0f), 1);
        ++ticks;
        const auto db = displayedDecibels (Probe::inMeter (*editor));

        // The last step is cut off at the -60 dB floor and can be smaller than the others.
        if (db > -60.0f)
        {
            EXPECT_NEAR (db - previousDb, 20.0f * std::log10 (0.87f), 1.0e-3f);
        }

        previousDb = db;
        // The burst moves one slot towards the oldest end each tick.
        EXPECT_EQ (point (*editor, Probe::inHistory (*editor), historyLength - ticks), 1.0f);
    }

    // One step is about 1.21 dB and 60 / 1.21 is about 49.6, so the 50th silent tick reaches the
    // floor; with the burst's tick that makes 51, within the tolerance.
    EXPECT_NEAR (ticks, 50, 1);

    while (ticks < historyLength)
    {
        // The meter is at rest by now, but the burst still moves through the plot, so each tick
        // has something to redraw.
        EXPECT_EQ (tick (0.0f, 0.0f), 1);
        ++ticks;
    }

    EXPECT_EQ (point (*editor, Probe::inHistory (*editor), 0), 1.0f) << "the oldest point, on the left edge";
    EXPECT_EQ (tick (0.0f, 0.0f), 1) << "the burst leaves the plot";
    EXPECT_EQ (tick (0.0f, 0.0f), 0);

    for (int k = 0; k < historyLength; ++k)
        EXPECT_EQ (Probe::inHistory (*editor)[(size_t) k], 0.0f);
}

TEST_F (EditorTimer, AHiddenWindowSlowsDownDiscardsPeaksAndFreezesItsDisplay)
{
    tick (1.0f, 0.5f);
    const auto inMeter = Probe::inMeter (*editor);
    const auto history = Probe::inHistory (*editor);
    const auto writeIndex = Probe::writeIndex (*editor);

    editor->setVisible (false);
    EXPECT_EQ (Probe::timerInterval (*editor), 200);
    Probe::stopTimer (*editor);
    fixture.processor.setCurrentProgram (2);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (tick (0.9f, 0.9f), 0);
        EXPECT_EQ (Probe::timerInterval (*editor), 200);
        // A stopped timer reports interval 0, so the 200 read after the next tick shows that the
        // tick itself restarted it.
        Probe::stopTimer (*editor);
    }

    EXPECT_EQ (fixture.processor.inputPeak.load(), 0.0f);
    EXPECT_EQ (fixture.processor.outputPeak.load(), 0.0f);
    EXPECT_EQ (Probe::inMeter (*editor), inMeter);
    EXPECT_EQ (Probe::inHistory (*editor), history);
    EXPECT_EQ (Probe::writeIndex (*editor), writeIndex);
    EXPECT_EQ (Probe::presetBox (*editor).getSelectedId(), 1) << "the box follows only while shown";

    editor->setVisible (true);
    EXPECT_EQ (Probe::timerInterval (*editor), 33);
    Probe::stopTimer (*editor);
    tick (0.0f, 0.0f);
    // The meter stood at 1.0, so one silent tick gives 0.87; a leftover peak of 0.9 would show up
    // as 0.9.
    EXPECT_NEAR (Probe::inMeter (*editor), 0.87f * inMeter, 1.0e-6f) << "peaks from the hidden time are never shown";
    EXPECT_EQ (Probe::presetBox (*editor).getSelectedId(), 3);
}

TEST (EditorTimerRate, AHiddenTickRestartsAt200MillisecondsAndAShownTickAt33)
{
    EditorFixture fixture;
    const auto editor = fixture.makeEditor();
    ASSERT_FALSE (editor->isShowing());

    Probe::tick (*editor);
    EXPECT_EQ (Probe::timerInterval (*editor), 200);

    ShownEditor shown (*editor);
    EXPECT_EQ (Probe::timerInterval (*editor), 33) << "visibilityChanged";
}

TEST (EditorUpdatePoll, TheFirstTickPollsAndAHiddenWindowStillFollowsTheChecker)
{
    zarntest::ScopedEnvironment enabled ("MORTH_DISABLE_UPDATE_CHECKS", nullptr);
    updatetests::LoopbackServer server ([] (updatetests::Connection& c)
    {
        c.send (updatetests::httpResponse (200, "OK",
                                           updatetests::documentFor ("1.0.9", updatetests::downloadPrefix() + "zarn-1.0.9.zip")));
    });

    EditorFixture fixture (server.documentAddress());
    fixture.testChecker.checker->setAutomatic (false);

    const auto editor = fixture.makeEditor();
    ASSERT_FALSE (editor->isShowing());
    ASSERT_FALSE (Probe::badge (*editor).isVisible());

    fixture.testChecker.checker->request (true);
    // The checker has finished before the tick, so a single poll must find the result. The badge's
    // own visible flag can be set although the window is not showing.
    ASSERT_EQ (updatetests::waitForFinished (*fixture.testChecker.checker).status,
               korvaneupdates::UpdateStatus::updateAvailable);

    Probe::tick (*editor);
    EXPECT_TRUE (Probe::badge (*editor).isVisible());
}
