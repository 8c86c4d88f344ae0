#pragma once

#include "engine/MorthZarnProcessor.h"
#include "engine/SampleGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace zarntest
{
inline constexpr float limiterCeiling = 0.944060876f;

inline void useChannels (juce::AudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p.setBusesLayout (layout);
}

// Prepares the way JUCE's client does: channel layout, rate and block size, then prepareToPlay.
inline void prepare (juce::AudioProcessor& p, double rate, int blockSize, int channels = 2)
{
    useChannels (p, channels);
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

inline juce::RangedAudioParameter& parameter (MorthZarnProcessor& p, const char* id)
{
    return *p.valueTreeState.getParameter (id);
}

// Sets a parameter to a plain value the way a host or a knob does.
inline void setPlain (MorthZarnProcessor& p, const char* id, float plain)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (plain));
}

inline float plainValue (MorthZarnProcessor& p, const char* id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

// Deterministic test signal: a 0.25 amplitude mix of two sines and a little noise, distinct per channel.
inline std::vector<float> signal (int length, int channel, float amplitude = 0.25f)
{
    std::vector<float> out ((std::size_t) length);
    std::uint32_t seed = 12345u + (std::uint32_t) channel * 777u;

    for (int i = 0; i < length; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const auto noise = (float) (seed >> 8) / 16777216.0f - 0.5f;
        const auto t = (float) i;
        out[(std::size_t) i] = amplitude * (0.6f * std::sin (t * (0.031f + 0.01f * (float) channel))
                                            + 0.3f * std::sin (t * 0.23f) + 0.1f * noise);
    }

    return out;
}

// A whole run of host blocks of one length through one entry point; returns the output per channel.
inline std::vector<std::vector<float>> run (juce::AudioProcessor& p, const std::vector<std::vector<float>>& input,
                                            int hostBlock, bool bypassed = false)
{
    const auto channels = (int) input.size();
    const auto length = (int) input[0].size();
    std::vector<std::vector<float>> output ((std::size_t) channels, std::vector<float> ((std::size_t) length));
    juce::AudioBuffer<float> buffer (channels, hostBlock);
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += hostBlock)
    {
        const auto n = std::min (hostBlock, length - start);
        buffer.setSize (channels, n, false, false, true);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, input[(std::size_t) ch][(std::size_t) (start + i)]);

        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                output[(std::size_t) ch][(std::size_t) (start + i)] = buffer.getSample (ch, i);
    }

    return output;
}

inline std::vector<std::vector<float>> stereoSignal (int length)
{
    return { signal (length, 0), signal (length, 1) };
}

// Samples from .. to - 1 of every channel, for feeding one signal to a processor in parts.
inline std::vector<std::vector<float>> part (const std::vector<std::vector<float>>& x, int from, int to)
{
    std::vector<std::vector<float>> out;

    for (const auto& channel : x)
        out.emplace_back (channel.begin() + from, channel.begin() + to);

    return out;
}

// Appends the next part of an output, channel by channel.
inline void append (std::vector<std::vector<float>>& out, const std::vector<std::vector<float>>& more)
{
    for (std::size_t ch = 0; ch < out.size(); ++ch)
        out[ch].insert (out[ch].end(), more[ch].begin(), more[ch].end());
}

// One impulse of 0.5 on every channel at sample 0, then silence.
inline std::vector<std::vector<float>> impulse (int channels, int length)
{
    std::vector<std::vector<float>> out ((std::size_t) channels, std::vector<float> ((std::size_t) length, 0.0f));

    for (auto& channel : out)
        channel[0] = 0.5f;

    return out;
}

// The input as the bypass path must give it back: sanitised and delayed by `delay` samples.
inline std::vector<float> delayedSanitised (const std::vector<float>& x, int delay)
{
    std::vector<float> out (x.size(), 0.0f);

    for (std::size_t i = (std::size_t) delay; i < x.size(); ++i)
        out[i] = sanitiseSample (x[i - (std::size_t) delay]);

    return out;
}
} // namespace zarntest
