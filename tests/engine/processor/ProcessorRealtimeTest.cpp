// Runs the audio-thread entry points in a realtime context of RealtimeSanitizer: any allocation,
// lock or blocking system call inside them aborts the test with a report.

#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace zarntest;

namespace
{
enum class Call
{
    process,
    processBypassed,
    reset
};

// The realtime context begins and ends with this function.
void callInRealtimeContext (MorthZarnProcessor& p, Call call, juce::AudioBuffer<float>& buffer,
                            juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    switch (call)
    {
        case Call::process:         p.processBlock (buffer, midi); break;
        case Call::processBypassed: p.processBlockBypassed (buffer, midi); break;
        case Call::reset:           p.reset(); break;
    }
}
} // namespace

TEST (ProcessorRealtime, EntryPointsStayRealtimeSafe)
{
    const int blockSizes[] { 0, 1, 3, 64, 511, 512, 513, 1500 };

    for (const auto channels : { 1, 2 })
    {
        for (const auto rate : { 44100.0, 96000.0 })
        {
            MorthZarnProcessor p;
            prepare (p, rate, 512, channels);

            // An open window reads the meters and the current program between blocks.
            const std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);
            juce::AudioBuffer<float> buffer (2, 2048);
            juce::MidiBuffer midi;
            int step = 0;

            for (const auto size : blockSizes)
            {
                for (const auto call : { Call::process, Call::processBypassed, Call::process, Call::reset })
                {
                    ++step;
                    buffer.setSize (2, size, false, false, true);
                    const auto input = signal (size, step % 2, 0.7f);

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < size; ++i)
                            buffer.setSample (ch, i, i == 2 ? std::numeric_limits<float>::quiet_NaN() : input[(std::size_t) i]);

                    setPlain (p, "zarn", (float) ((step * 37) % 101));
                    setPlain (p, "crush", (float) ((step * 53) % 101));
                    p.valueTreeState.getRawParameterValue ("output")->store (step % 3 == 0 ? std::numeric_limits<float>::infinity() : -6.0f);

                    callInRealtimeContext (p, call, buffer, midi);
                }

                // Long enough for one window tick to fall due between block sizes.
                juce::Thread::sleep (35);
                juce::Timer::callPendingTimersSynchronously();
                editor->createComponentSnapshot (editor->getLocalBounds());
            }

            EXPECT_EQ (p.getLatencySamples() > 0, true);
        }
    }
}
