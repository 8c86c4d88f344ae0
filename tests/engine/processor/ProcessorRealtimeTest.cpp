// Runs the audio-thread entry points in a realtime context of RealtimeSanitizer: any allocation,
// lock or blocking system call inside them aborts the test with a report.

#include "AudioThreadDrive.h"

#include <gtest/gtest.h>

#include <cmath>

static_assert (__has_feature (realtime_sanitizer), "this test means something only under RealtimeSanitizer");

using namespace zarntest;

namespace
{
// The realtime context begins and ends with this function.
void callInRealtimeContext (MorthZarnProcessor& p, AudioCall call, juce::AudioBuffer<float>& buffer,
                            juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    switch (call)
    {
        case AudioCall::process:         p.processBlock (buffer, midi); break;
        case AudioCall::processBypassed: p.processBlockBypassed (buffer, midi); break;
        case AudioCall::reset:           p.reset(); break;
    }
}
} // namespace

TEST (ProcessorRealtime, EntryPointsStayRealtimeSafe)
{
    const DriveSettings settings { { 44100.0, 96000.0 }, { 0, 1, 3, 64, 511, 512, 513, 1500 }, 1 };

    driveAudioThread (settings, [] (MorthZarnProcessor& p, AudioCall call, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        callInRealtimeContext (p, call, buffer, midi);

        if (call == AudioCall::reset)
            return;

        // The hostile samples never reach the output of the processed channels.
        for (int ch = 0; ch < p.getTotalNumInputChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << describe (call) << ", channel " << ch << ", sample " << i;
    });
}
