#pragma once

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace zarntest
{
enum class AudioCall
{
    process,
    processBypassed,
    reset
};

inline const char* describe (AudioCall call)
{
    switch (call)
    {
        case AudioCall::process:         return "processBlock";
        case AudioCall::processBypassed: return "processBlockBypassed";
        case AudioCall::reset:           break;
    }

    return "reset";
}

struct DriveSettings
{
    std::vector<double> rates;
    std::vector<int> blockSizes; // at most 4096
    int rounds = 1;
};

using AudioCallMaker = std::function<void (MorthZarnProcessor&, AudioCall, juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

// Drives the audio-thread entry points as a host does while the plug-in's window is open, in mono
// and stereo at every rate: rounds of host blocks of every size, each block processed, processed
// bypassed, processed again and followed by a reset. Every block carries non-finite and over-range
// samples and comes after parameter moves from the message thread's side, non-finite raw values
// among them; now and then the window ticks and paints between blocks. makeCall makes each call,
// so that a test can watch it.
inline void driveAudioThread (const DriveSettings& settings, const AudioCallMaker& makeCall)
{
    const float hostile[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 40.0f };

    for (const auto channels : { 1, 2 })
    {
        for (const auto rate : settings.rates)
        {
            SCOPED_TRACE (testing::Message() << channels << " channels at " << rate);
            MorthZarnProcessor p;
            prepare (p, rate, 512, channels);

            const std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            juce::AudioBuffer<float> buffer (2, 4096);
            juce::MidiBuffer midi;
            midi.ensureSize (64);
            int step = 0;

            for (int round = 0; round < settings.rounds; ++round)
            {
                for (const auto size : settings.blockSizes)
                {
                    for (const auto call : { AudioCall::process, AudioCall::processBypassed, AudioCall::process, AudioCall::reset })
                    {
                        ++step;
                        buffer.setSize (2, size, false, false, true);
                        const auto input = signal (size, step % 2, 0.6f);

                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < size; ++i)
                                buffer.setSample (ch, i, i % 97 == 5 ? hostile[(i / 97) % 3] : input[(std::size_t) i]);

                        setPlain (p, "zarn", (float) ((step * 37) % 101));
                        setPlain (p, "crush", (float) ((step * 53) % 101));

                        auto* mix = p.valueTreeState.getRawParameterValue ("mix");
                        auto* output = p.valueTreeState.getRawParameterValue ("output");

                        if (step % 5 == 0)
                            mix->store (std::numeric_limits<float>::quiet_NaN());
                        else
                            setPlain (p, "mix", (float) ((step * 11) % 101));

                        if (step % 3 == 0)
                            output->store (std::numeric_limits<float>::infinity());
                        else
                            setPlain (p, "output", (float) ((step * 7) % 31) - 24.0f);

                        makeCall (p, call, buffer, midi);

                        if (step % 17 == 0)
                        {
                            juce::Thread::sleep (35); // one window tick falls due
                            juce::Timer::callPendingTimersSynchronously();
                            editor->createComponentSnapshot (editor->getLocalBounds());
                        }
                    }
                }
            }
        }
    }
}
} // namespace zarntest
