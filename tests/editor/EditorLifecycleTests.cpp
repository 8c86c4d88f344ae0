// Windows come and go while the host's audio thread keeps processing; under AddressSanitizer these
// also show that nothing touches a destroyed editor or theme.
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace editortest;

namespace
{
// Processes 512-sample stereo blocks of a steady tone until it is stopped, as a host's audio thread does.
class AudioThread
{
public:
    explicit AudioThread (MorthZarnProcessor& p)
        : processor (p), thread ([this] { run(); })
    {
    }

    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }

    int blocks() const { return processed.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        float phase = 0.0f;

        while (! stopping.load())
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto sample = 0.5f * std::sin (phase);
                phase = std::fmod (phase + 0.0577f, juce::MathConstants<float>::twoPi);
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }

            processor.processBlock (buffer, midi);
            ++processed;
        }
    }

    MorthZarnProcessor& processor;
    std::atomic<bool> stopping { false };
    std::atomic<int> processed { 0 };
    std::thread thread;
};

// The number of windows JUCE has on the desktop: popups add theirs.
int desktopWindows()
{
    return juce::Desktop::getInstance().getNumComponents();
}
} // namespace

TEST (EditorLifecycle, EditorsComeAndGoWhileAudioRuns)
{
    EditorFixture fixture;
    AudioThread audio (fixture.processor);

    for (int round = 0; round < 30; ++round)
    {
        auto first = fixture.makeEditor();
        auto second = fixture.makeEditor();

        for (int t = 0; t < 3; ++t)
        {
            Probe::tick (*first);
            Probe::tick (*second);
        }

        first->createComponentSnapshot (first->getLocalBounds());
        Probe::theme (*second).onClick();
        second->createComponentSnapshot (second->getLocalBounds());

        if (round % 2 == 0)
            first.reset();
        else
            second.reset();
    }

    EXPECT_GT (audio.blocks(), 0);
}

TEST (EditorLifecycle, DestroyedWithItsSettingsMenuOrPresetListOpen)
{
    struct Popup
    {
        const char* name;
        std::function<void (MorthZarnEditor&)> open;
    };

    const Popup popups[] { { "settings menu", [] (MorthZarnEditor& e) { Probe::settings (e).onClick(); } },
                           { "preset list", [] (MorthZarnEditor& e) { Probe::presetBox (e).showPopup(); } } };

    for (const auto& popup : popups)
    {
        SCOPED_TRACE (popup.name);
        EditorFixture fixture;
        auto editor = fixture.makeEditor();
        auto shown = std::make_unique<ShownEditor> (*editor);
        const auto windowsBefore = desktopWindows();

        popup.open (*editor);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return desktopWindows() > windowsBefore; }));
        pumpMessages (100);

        shown.reset();
        editor.reset();
        pumpMessages (300);

        // A late answer of the popup changes nothing.
        EXPECT_TRUE (fixture.outbox->links.empty());
        EXPECT_TRUE (fixture.outbox->messages.empty());
        EXPECT_EQ (fixture.processor.currentProgram.load(), 0);
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return desktopWindows() < windowsBefore; }));
    }
}

TEST (EditorLifecycle, DestroyedWithATimerTickDue)
{
    EditorFixture fixture;

    for (int round = 0; round < 5; ++round)
    {
        auto editor = fixture.makeEditor();
        ShownEditor shown (*editor);
        pumpMessages (50);
        juce::Thread::sleep (80); // more than one 33 ms interval passes without the message loop
        fixture.processor.inputPeak = 1.0f;
    }

    pumpMessages (100);
    EXPECT_EQ (fixture.processor.inputPeak.load(), 1.0f) << "no tick of a destroyed editor read the meters";
}
