/*
 * Builds repeatable test signals, drives the plugin processor or the saturation core through
 * scripted cases, and reduces the output to hashes, text lines or raw bytes. A case found by name
 * in two static tables goes to renderProcessor or renderCore, which cut the signal into blocks,
 * apply the changes due at each block start and collect a Render. fingerprint, formatLine and
 * serialise turn that Render into records, and parseLine and deserialise read those back. The
 * results depend on table order, block boundaries and the order in which values are hashed, so
 * changing any of these changes the recorded output.
 */
#include "GoldenRenders.h"

#include "engine/MorthZarnProcessor.h"
#include "engine/SaturationCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace zarngolden
{
namespace
{
enum class Signal
{
    silence,
    noise,
    voice,
    sweep,
    bursts,
    hostile
};

// A plain congruential generator, so the signals do not depend on a library's distributions.
struct Noise
{
    // The seed depends on the channel alone (977 for channel 0, 8896 for channel 1), so channels
    // differ while a repeated render draws the same numbers.
    std::uint32_t state;

    float next() noexcept
    {
        // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. 0 gives -1.0 and the largest value, 16777215,
        // gives just under 1.0, so the range is -1 up to but not including 1.
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    }
};

constexpr double twoPi = 6.283185307179586476925286766559;

// Sample i depends on the arguments and, where noise is used, on the draws before it. Those
// signals draw exactly one noise value per sample whatever branch follows, so altering a burst or
// a planted value does not shift the noise after it. length must not be negative.
std::vector<float> makeSignal (Signal signal, int channel, int length, double rate)
{
    std::vector<float> out ((std::size_t) length, 0.0f);
    Noise noise { 977u + 7919u * (std::uint32_t) channel };

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        auto& x = out[(std::size_t) i];

        switch (signal)
        {
            case Signal::silence:
                break;

            case Signal::noise:
                x = 0.5f * noise.next();
                break;

            case Signal::voice:
            {
                // A harmonic tone with a moving level and some breath.
                double tone = 0.0;

                // Eight harmonics at strength 1/h, each started h radians in so that they do not
                // all begin at zero together. The fundamental is 150 Hz on channel 0 and 190 Hz on
                // channel 1.
                for (int h = 1; h <= 8; ++h)
                    tone += std::sin (twoPi * (150.0 + 40.0 * channel) * h * t + h) / h;

                // The level swings between 0.10 and 1.0 three times a second, so the voice does
                // not fall fully silent.
                const auto level = 0.55 + 0.45 * std::sin (twoPi * 3.0 * t);
                x = (float) (0.36 * level * tone) + 0.03f * noise.next();
                break;
            }

            case Signal::sweep:
            {
                // Exponential sweep from 20 Hz to 0.45 of the rate over one second, again and again.
                const auto low = 20.0, high = 0.45 * rate, span = std::log (high / low);
                // The position within the current second. The phase below is computed from it, so
                // it restarts at each whole second.
                const auto local = std::fmod (t, 1.0);
                // This is the integral of a frequency that grows as low * exp(local * span). At 48
                // kHz it runs from 20 Hz at local 0 to 21600 Hz as local nears 1. Using the
                // momentary frequency times t instead would sweep too far.
                const auto phase = twoPi * low / span * (std::exp (local * span) - 1.0);
                x = (float) ((channel == 0 ? 0.8 : 0.6) * std::sin (phase + channel));
                break;
            }

            case Signal::bursts:
            {
                // Tone bursts far over full scale, each opening with a spike beyond the guard's clamp.
                const auto position = std::fmod (t, 0.06);
                // A burst fills the first 25 ms of every 60 ms; the rest holds only the faint
                // noise.
                const auto inBurst = position < 0.025;
                x = 0.01f * noise.next();

                if (inBurst)
                    x += (float) (3.0 * std::sin (twoPi * (700.0 + 90.0 * channel) * t));

                // True while less than one sample period has passed since the burst began, which
                // picks out its opening sample. The assignment replaces tone and noise, and the
                // two signs make the channels spike in opposite directions.
                if (inBurst && position * rate < 1.0)
                    x = channel == 0 ? 40.0f : -40.0f;

                break;
            }

            case Signal::hostile:
            {
                const float planted[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(), 1.0e30f, -40.0f, 40.0f,
                                        std::numeric_limits<float>::denorm_min(), -0.0f, std::numeric_limits<float>::max() };
                x = 0.5f * noise.next();

                // One sample in 97 is replaced, and the nine values take turns, so the pattern
                // repeats after 873 samples. Channel 0 is hit at samples 0, 97, 194 and channel 1
                // at 84, 181, 278, so a bad value does not strike both at once.
                if ((i + 13 * channel) % 97 == 0)
                    x = planted[(std::size_t) ((i / 97) % 9)];

                break;
            }
        }
    }

    return out;
}

//==============================================================================
struct Setting
{
    const char* id;
    // In the parameter's own units, such as 0 to 100 or decibels; setParameter converts it to the
    // 0..1 range.
    float value;
};

// What an Event does. The meaning of its value field depends on this: a parameter value, a program
// index, an on/off flag or a sample rate.
enum class Action
{
    set,     // a parameter moved the way a host moves it, to a plain value
    setRaw,  // the raw value stored as it is, also when it is not finite or out of range
    program, // a factory preset loaded
    bypass,  // the host's bypass on (value 1) or off (value 0)
    reset,
    prepare  // prepared again, at the rate in value and the block size in block
};

// A change made between two host blocks. Events within a case must be listed in time order,
// because renderProcessor walks them with one index and an early event placed after a late one
// would wait for it.
struct Event
{
    // Applied at the first block that starts at or after this time, not at the exact sample.
    double at; // seconds into the render
    Action action;
    // Needed for set and setRaw; the other actions leave it null.
    const char* id = nullptr;
    float value = 0.0f;
    int block = 0;
};

// One row of the processor table. The fields are filled by position, so a new field in the middle
// would shift the values of every row.
struct ProcessorCase
{
    const char* name;
    Signal signal;
    // Also fixes the length, the signal and the event times. A prepare event gives the processor
    // another rate but leaves these as they are.
    double rate;
    // 1 asks for mono and any other number for stereo, so the three-channel buffer case has 2
    // here.
    int layoutChannels;
    int bufferChannels;
    int preparedBlock;
    // Must hold at least one positive length, or the render would not advance. A 0 is allowed and
    // sends an empty block.
    std::vector<int> hostBlocks; // cycled
    double seconds;
    int program;                 // loaded before preparing; -1 keeps the defaults
    std::vector<Setting> settings;
    std::vector<Event> events;
};

// New targets for the core, applied at the first slice that starts at or after the given sample.
// Within a case they must be in ascending order, as for Event.
struct CoreTargetChange
{
    int at; // sample
    CoreTargets targets;
};

struct CoreCase
{
    const char* name;
    Signal signal;
    double oversampledRate;
    CoreTargets initial;
    int length;
    int bufferChannels;
    // Must hold at least one positive length, as for hostBlocks.
    std::vector<int> sliceLengths;  // cycled
    // Uses the same running index as sliceLengths but wraps at its own size, so { 256, 31 } with {
    // 2, 1 } gives 256 samples in stereo, then 31 in mono. No entry may exceed bufferChannels.
    std::vector<int> sliceChannels; // cycled alongside
    std::vector<CoreTargetChange> changes;
};

// The case table copies these two lists when it is first built, so that first call must come after
// this file's globals have been initialised.
const std::vector<Setting> allMinimum { { "zarn", 0.0f }, { "bite", 0.0f }, { "crush", 0.0f }, { "body", 0.0f },
                                        { "mix", 0.0f }, { "output", -24.0f } };
const std::vector<Setting> allMaximum { { "zarn", 100.0f }, { "bite", 100.0f }, { "crush", 100.0f }, { "body", 100.0f },
                                        { "mix", 100.0f }, { "output", 6.0f } };

// Built once on the first call and kept for the life of the program, so references to its rows
// stay valid. As a reading example, the first row renders 0.3 s at 48000 Hz, which is 14400
// samples: 28 blocks of 512 and a last one of 64.
const std::vector<ProcessorCase>& processorCases()
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    static const std::vector<ProcessorCase> cases {
        // The three presets on every kind of input.
        { "voice_viral_48k_stereo_b512", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.3, 0, {}, {} },
        { "voice_broken_48k_stereo_b512", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.3, 1, {}, {} },
        { "voice_fullzarn_48k_stereo_b512", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.3, 2, {}, {} },
        { "noise_viral_48k_stereo_b512", Signal::noise, 48000.0, 2, 2, 512, { 512 }, 0.3, 0, {}, {} },
        { "noise_broken_48k_stereo_b512", Signal::noise, 48000.0, 2, 2, 512, { 512 }, 0.3, 1, {}, {} },
        { "noise_fullzarn_48k_stereo_b512", Signal::noise, 48000.0, 2, 2, 512, { 512 }, 0.3, 2, {}, {} },
        { "sweep_viral_48k_stereo_b512", Signal::sweep, 48000.0, 2, 2, 512, { 512 }, 1.0, 0, {}, {} },
        { "sweep_broken_48k_stereo_b512", Signal::sweep, 48000.0, 2, 2, 512, { 512 }, 0.5, 1, {}, {} },
        { "sweep_fullzarn_48k_stereo_b512", Signal::sweep, 48000.0, 2, 2, 512, { 512 }, 0.5, 2, {}, {} },
        { "bursts_viral_48k_stereo_b512", Signal::bursts, 48000.0, 2, 2, 512, { 512 }, 0.3, 0, {}, {} },
        { "bursts_fullzarn_48k_stereo_b512", Signal::bursts, 48000.0, 2, 2, 512, { 512 }, 0.3, 2, {}, {} },
        { "silence_viral_48k_stereo_b512", Signal::silence, 48000.0, 2, 2, 512, { 512 }, 0.2, 0, {}, {} },
        { "silence_fullzarn_48k_mono_b512", Signal::silence, 48000.0, 1, 1, 512, { 512 }, 0.2, 2, {}, {} },
        { "hostile_viral_48k_stereo_b512", Signal::hostile, 48000.0, 2, 2, 512, { 512 }, 0.3, 0, {}, {} },
        { "hostile_broken_44k_mono_b17", Signal::hostile, 44100.0, 1, 1, 512, { 17 }, 0.2, 1, {}, {} },

        // Rates and layouts.
        { "voice_viral_44k_stereo_b512", Signal::voice, 44100.0, 2, 2, 512, { 512 }, 0.3, 0, {}, {} },
        { "voice_viral_96k_stereo_b512", Signal::voice, 96000.0, 2, 2, 512, { 512 }, 0.3, 0, {}, {} },
        { "noise_fullzarn_44k_mono_b512", Signal::noise, 44100.0, 1, 1, 512, { 512 }, 0.3, 2, {}, {} },
        { "noise_broken_96k_mono_b512", Signal::noise, 96000.0, 1, 1, 512, { 512 }, 0.3, 1, {}, {} },
        { "bursts_broken_96k_stereo_b512", Signal::bursts, 96000.0, 2, 2, 512, { 512 }, 0.3, 1, {}, {} },

        // Host blocks of one sample, of 17, longer than the prepared size, and of changing lengths.
        { "voice_viral_48k_stereo_b1", Signal::voice, 48000.0, 2, 2, 512, { 1 }, 0.1, 0, {}, {} },
        { "voice_viral_48k_stereo_p0_b64", Signal::voice, 48000.0, 2, 2, 0, { 64 }, 0.1, 0, {}, {} },
        { "noise_broken_48k_stereo_b17", Signal::noise, 48000.0, 2, 2, 512, { 17 }, 0.2, 1, {}, {} },
        { "noise_broken_48k_stereo_p17_b17", Signal::noise, 48000.0, 2, 2, 17, { 17 }, 0.2, 1, {}, {} },
        { "sweep_viral_96k_stereo_p512_b1000", Signal::sweep, 96000.0, 2, 2, 512, { 1000 }, 0.3, 0, {}, {} },
        { "bursts_fullzarn_44k_stereo_p256_b1000", Signal::bursts, 44100.0, 2, 2, 256, { 1000 }, 0.3, 2, {}, {} },
        { "sweep_broken_96k_mono_p512_b4096", Signal::sweep, 96000.0, 1, 1, 512, { 4096 }, 0.3, 1, {}, {} },
        { "voice_fullzarn_48k_stereo_mixed_blocks", Signal::voice, 48000.0, 2, 2, 512,
          { 0, 1, 17, 300, 512, 1000, 4096, 3, 511, 513 }, 0.3, 2, {}, {} },

        // Extreme settings, and raw values that are not usable.
        { "voice_all_minimum_48k_stereo", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.3, -1, allMinimum, {} },
        { "voice_all_maximum_48k_stereo", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.3, -1, allMaximum, {} },
        { "bursts_all_maximum_44k_mono", Signal::bursts, 44100.0, 1, 1, 512, { 512 }, 0.3, -1, allMaximum, {} },
        { "noise_crush_maximum_48k_stereo", Signal::noise, 48000.0, 2, 2, 512, { 512 }, 0.3, -1, { { "crush", 100.0f } }, {} },
        { "voice_zarn_maximum_crush_zero_48k_stereo", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.3, -1,
          { { "zarn", 100.0f }, { "crush", 0.0f }, { "mix", 100.0f }, { "output", 0.0f } }, {} },
        { "noise_mix_zero_48k_stereo", Signal::noise, 48000.0, 2, 2, 512, { 512 }, 0.3, -1, { { "mix", 0.0f } }, {} },
        { "hostile_all_maximum_96k_stereo_b17", Signal::hostile, 96000.0, 2, 2, 512, { 17 }, 0.2, -1, allMaximum, {} },
        { "voice_raw_not_finite_48k_stereo", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.3, 2, {},
          { { 0.0, Action::setRaw, "zarn", nan }, { 0.0, Action::setRaw, "bite", inf }, { 0.0, Action::setRaw, "crush", -inf },
            { 0.0, Action::setRaw, "body", nan }, { 0.0, Action::setRaw, "mix", nan }, { 0.0, Action::setRaw, "output", inf } } },
        { "voice_raw_out_of_range_44k_mono", Signal::voice, 44100.0, 1, 1, 512, { 512 }, 0.3, 0, {},
          { { 0.05, Action::setRaw, "zarn", 150.0f }, { 0.05, Action::setRaw, "crush", -5.0f },
            { 0.05, Action::setRaw, "mix", 1.0e9f }, { 0.05, Action::setRaw, "output", 12.0f },
            { 0.15, Action::setRaw, "output", -40.0f }, { 0.15, Action::setRaw, "body", -1.0e30f } } },

        // Parameters moving while the sound runs, also in the middle of a running glide.
        { "voice_moves_48k_stereo_b512", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.4, 0, {},
          { { 0.05, Action::set, "zarn", 100.0f }, { 0.06, Action::set, "zarn", 10.0f }, { 0.1, Action::set, "crush", 90.0f },
            { 0.12, Action::set, "bite", 0.0f }, { 0.12, Action::set, "body", 100.0f }, { 0.2, Action::set, "mix", 30.0f },
            { 0.205, Action::set, "output", -20.0f }, { 0.25, Action::set, "crush", 0.0f }, { 0.3, Action::set, "zarn", 62.0f } } },
        { "noise_moves_44k_mono_b17", Signal::noise, 44100.0, 1, 1, 512, { 17 }, 0.25, 1, {},
          { { 0.021, Action::set, "crush", 100.0f }, { 0.03, Action::set, "crush", 3.0f }, { 0.07, Action::set, "zarn", 0.0f },
            { 0.11, Action::set, "mix", 100.0f }, { 0.15, Action::set, "output", 6.0f }, { 0.19, Action::set, "body", 0.0f } } },
        { "sweep_programs_48k_stereo_b256", Signal::sweep, 48000.0, 2, 2, 512, { 256 }, 0.4, 0, {},
          { { 0.1, Action::program, nullptr, 1.0f }, { 0.2, Action::program, nullptr, 2.0f }, { 0.21, Action::program, nullptr, 0.0f } } },
        { "bursts_moves_96k_stereo_b1", Signal::bursts, 96000.0, 2, 2, 512, { 1 }, 0.08, 2, {},
          { { 0.01, Action::set, "zarn", 0.0f }, { 0.03, Action::set, "crush", 100.0f }, { 0.05, Action::set, "mix", 50.0f } } },

        // The host's bypass: on and off, switched again in the middle of a fade, from the start, over a reset.
        { "voice_bypass_48k_stereo_b512", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.4, 0, {},
          { { 0.1, Action::bypass, nullptr, 1.0f }, { 0.2, Action::bypass, nullptr, 0.0f },
            { 0.21, Action::bypass, nullptr, 1.0f }, { 0.3, Action::bypass, nullptr, 0.0f } } },
        { "noise_bypass_44k_mono_b17", Signal::noise, 44100.0, 1, 1, 512, { 17 }, 0.2, 1, {},
          { { 0.02, Action::bypass, nullptr, 1.0f }, { 0.025, Action::bypass, nullptr, 0.0f }, { 0.03, Action::bypass, nullptr, 1.0f },
            { 0.08, Action::bypass, nullptr, 0.0f }, { 0.09, Action::bypass, nullptr, 1.0f }, { 0.15, Action::bypass, nullptr, 0.0f } } },
        { "hostile_bypassed_from_start_48k_stereo_b300", Signal::hostile, 48000.0, 2, 2, 512, { 300 }, 0.25, 2, {},
          { { 0.0, Action::bypass, nullptr, 1.0f }, { 0.1, Action::bypass, nullptr, 0.0f } } },
        { "voice_bypass_reset_96k_stereo_b512", Signal::voice, 96000.0, 2, 2, 512, { 512 }, 0.3, 1, {},
          { { 0.05, Action::bypass, nullptr, 1.0f }, { 0.1, Action::reset }, { 0.15, Action::bypass, nullptr, 0.0f },
            { 0.2, Action::reset } } },

        // Resets and a second preparation in a running stream.
        { "voice_reset_48k_stereo_b512", Signal::voice, 48000.0, 2, 2, 512, { 512 }, 0.3, 0, {},
          { { 0.1, Action::set, "zarn", 95.0f }, { 0.1, Action::set, "mix", 40.0f }, { 0.1, Action::reset },
            { 0.2, Action::reset } } },
        { "noise_prepared_again_48k_stereo_b512", Signal::noise, 48000.0, 2, 2, 512, { 512 }, 0.3, 1, {},
          { { 0.1, Action::prepare, nullptr, 96000.0f, 256 }, { 0.2, Action::prepare, nullptr, 44100.0f, 1024 } } },

        // A host buffer with more channels than the layout: processing clears them, bypass leaves them.
        { "voice_mono_layout_stereo_buffer_48k_b512", Signal::voice, 48000.0, 1, 2, 512, { 512 }, 0.3, 0, {},
          { { 0.1, Action::bypass, nullptr, 1.0f }, { 0.2, Action::bypass, nullptr, 0.0f } } },
        { "noise_stereo_layout_three_channel_buffer_48k_b512", Signal::noise, 48000.0, 2, 3, 512, { 512 }, 0.2, 0, {},
          { { 0.1, Action::bypass, nullptr, 1.0f } } },
    };

    return cases;
}

// The slice lengths decide when a change lands. In core_stereo_glides the slices start at 0, 2048,
// 2381, 2382 and 6478, so the change at 1000 is applied at 2048, and those at 3000 and 3001 are
// both applied at 6478, one straight after the other.
const std::vector<CoreCase>& coreCases()
{
    static const std::vector<CoreCase> cases {
        { "core_stereo_defaults_slices", Signal::voice, 192000.0, { 0.62f, 0.55f, 0.08f, 0.5f }, 40000, 2,
          { 1, 3, 64, 127, 128, 129, 255, 256, 257, 1000, 2048, 4100 }, { 2 }, {} },
        { "core_stereo_glides", Signal::noise, 192000.0, { 0.2f, 0.9f, 0.4f, 0.1f }, 40000, 2,
          { 2048, 333, 1, 4096, 700 }, { 2 },
          { { 1000, { 0.9f, 0.3f, 0.9f, 0.8f } }, { 3000, { 0.0f, 1.0f, 0.0f, 1.0f } }, { 3001, { 1.0f, 0.0f, 1.0f, 0.0f } },
            { 12000, { 0.5f, 0.5f, 0.5f, 0.5f } }, { 20000, { 2.0f, -1.0f, 1.5f, -0.5f } } } },
        { "core_mono_glides", Signal::bursts, 176400.0, { 1.0f, 0.0f, 1.0f, 0.0f }, 30000, 1, { 512, 17, 2049 }, { 1 },
          { { 5000, { 0.1f, 0.7f, 0.2f, 0.9f } }, { 5100, { 0.6f, 0.2f, 0.7f, 0.3f } } } },
        { "core_no_channels_then_stereo", Signal::voice, 192000.0, { 0.7f, 0.4f, 0.3f, 0.6f }, 20000, 2,
          { 300, 5000, 77, 4000 }, { 2, 0, 1, 2 }, { { 4000, { 0.1f, 0.4f, 0.9f, 0.6f } } } },
        { "core_three_channels", Signal::noise, 192000.0, { 0.62f, 0.55f, 0.5f, 0.5f }, 12000, 3, { 1024, 96 }, { 3 }, {} },
        { "core_hostile_maximum", Signal::hostile, 176400.0, { 1.0f, 1.0f, 1.0f, 1.0f }, 20000, 2, { 256, 31 }, { 2, 1 }, {} },
        { "core_crush_glides_384k", Signal::sweep, 384000.0, { 0.5f, 0.5f, 0.0f, 0.5f }, 60000, 2, { 4096, 1500 }, { 2 },
          { { 100, { 0.5f, 0.5f, 1.0f, 0.5f } }, { 20000, { 0.5f, 0.5f, 0.0f, 0.5f } }, { 40000, { 0.5f, 0.5f, 0.3f, 0.5f } } } },
        { "core_silence_glides", Signal::silence, 192000.0, { 0.0f, 0.0f, 0.0f, 0.0f }, 12000, 2, { 1000 }, { 2 },
          { { 10, { 1.0f, 1.0f, 1.0f, 1.0f } }, { 5000, { 0.0f, 0.0f, 0.0f, 0.0f } } } },
    };

    return cases;
}

//==============================================================================
void setParameter (MorthZarnProcessor& p, const char* id, float plain)
{
    // Gives null for an unknown id. Throwing then stops a misspelt table entry from quietly
    // rendering with the parameter unmoved.
    auto* parameter = p.valueTreeState.getParameter (id);

    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);

    // setValueNotifyingHost expects a value from 0 to 1, so the plain value is converted through
    // the parameter's own range first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Serves both the first preparation and the prepare events. Each call adds one latency value to
// the side results, so the number and order of calls are part of what gets hashed.
void prepare (MorthZarnProcessor& p, int channels, double rate, int blockSize, Render& render)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    // The layout has to be set before preparing, since the processor prepares for the channels it
    // has at that moment. A refusal ends the render rather than letting it run with another
    // layout.
    if (! p.setBusesLayout (layout))
        throw std::runtime_error ("layout refused");

    // Stores the rate and block size that the processor's getters report; prepareToPlay alone does
    // not store them, so this comes first.
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
    render.sideResults.push_back ((float) p.getLatencySamples());
}

// Plays the host for one case: set up, prepare, then for each block apply the due events, process
// and record. The processor is created afresh here, so no state carries over from one case to the
// next.
Render renderProcessor (const ProcessorCase& c)
{
    Render render;
    // Rounded because a product such as 0.3 * 44100 may fall just below 13230, and cutting it off
    // would lose a sample.
    const auto length = (int) std::lround (c.seconds * c.rate);

    // The whole input is made beforehand, so its samples do not depend on how the blocks are cut.
    std::vector<std::vector<float>> input;

    for (int ch = 0; ch < c.bufferChannels; ++ch)
        input.push_back (makeSignal (c.signal, ch, length, c.rate));

    render.channels.assign ((std::size_t) c.bufferChannels, std::vector<float> ((std::size_t) length, 0.0f));

    MorthZarnProcessor p;

    // The program is loaded before the single settings, so that these would override its values,
    // and both come before the preparation, so that it starts from the final values.
    if (c.program >= 0)
        p.setCurrentProgram (c.program);

    for (const auto& setting : c.settings)
        setParameter (p, setting.id, setting.value);

    prepare (p, c.layoutChannels, c.rate, c.preparedBlock, render);

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    auto bypassed = false;
    std::size_t nextEvent = 0;
    std::size_t blockIndex = 0;

    for (int position = 0; position < length;)
    {
        // Runs everything due at or before this block's start, in table order. At 48 kHz with
        // blocks of 512, an event at 0.05 s (sample 2400) waits for the block at 2560. Events
        // falling after the last block's start are not run.
        while (nextEvent < c.events.size() && c.events[nextEvent].at * c.rate <= position)
        {
            const auto& event = c.events[nextEvent++];

            switch (event.action)
            {
                case Action::set:     setParameter (p, event.id, event.value); break;
                // Writes straight into the parameter's atomic, without the conversion to 0..1 that
                // setParameter makes, so NaN or 150 is stored as given. The id must name an
                // existing parameter.
                case Action::setRaw:  p.valueTreeState.getRawParameterValue (event.id)->store (event.value); break;
                case Action::program: p.setCurrentProgram ((int) event.value); break;
                // Only remembered here; it selects the call made for each later block and outlasts
                // reset and prepare events.
                case Action::bypass:  bypassed = event.value != 0.0f; break;
                case Action::reset:   p.reset(); break;
                // The rate travels in a float field, which holds whole rates such as 44100 and
                // 96000 exactly.
                case Action::prepare: prepare (p, c.layoutChannels, (double) event.value, event.block, render); break;
            }
        }

        // The last block is cut to what is left. In the mixed case one cycle of lengths adds up to
        // 6953, so after two cycles 494 of the 14400 samples remain; the third runs 0, 1, 17 and
        // 300, and its 512 is cut to 176.
        const auto numSamples = std::min (c.hostBlocks[blockIndex++ % c.hostBlocks.size()], length - position);
        // The flags drop the old contents and keep the allocation where it is large enough. The
        // samples are then undefined, so every channel must be filled below.
        buffer.setSize (c.bufferChannels, numSamples, false, false, true);

        for (int ch = 0; ch < c.bufferChannels; ++ch)
            buffer.copyFrom (ch, 0, input[(std::size_t) ch].data() + position, numSamples);

        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);

        // Copies all buffer channels, also those beyond the layout, so that what happens to the
        // extra ones is recorded too.
        for (int ch = 0; ch < c.bufferChannels; ++ch)
            std::copy_n (buffer.getReadPointer (ch), numSamples, render.channels[(std::size_t) ch].data() + position);

        // The meters as the editor takes them.
        render.sideResults.push_back (p.inputPeak.exchange (0.0f));
        // exchange reads the peak and sets it to zero in one step, so the next block's meter
        // starts afresh. Each block, even an empty one, adds the input peak and then the output
        // peak, and the hash depends on that order.
        render.sideResults.push_back (p.outputPeak.exchange (0.0f));
        position += numSamples;
    }

    return render;
}

// Runs the core alone, in place: the channels start as the input signal and are overwritten slice
// by slice. No side results are collected.
Render renderCore (const CoreCase& c)
{
    Render render;

    for (int ch = 0; ch < c.bufferChannels; ++ch)
        render.channels.push_back (makeSignal (c.signal, ch, c.length, c.oversampledRate));

    SaturationCore core;
    // The core gets its first targets with the preparation; setTargets serves only for the later
    // changes.
    core.prepare (c.oversampledRate, c.initial);
    std::size_t nextChange = 0;
    std::size_t sliceIndex = 0;

    for (int start = 0; start < c.length;)
    {
        while (nextChange < c.changes.size() && c.changes[nextChange].at <= start)
            core.setTargets (c.changes[nextChange++].targets);

        const auto numSamples = std::min (c.sliceLengths[sliceIndex % c.sliceLengths.size()], c.length - start);
        const auto numChannels = c.sliceChannels[sliceIndex % c.sliceChannels.size()];
        // Advanced after both lookups, so that length and channel count come from the same step.
        ++sliceIndex;

        // Rebuilt for each slice because the pointers move on with start. It has one entry per
        // buffer channel, even when fewer are passed to the core.
        std::vector<float*> pointers;

        for (auto& channel : render.channels)
            pointers.push_back (channel.data() + start);

        // Also called with zero channels, so the core is told of the samples that pass without
        // audio.
        core.process (pointers.data(), numChannels, numSamples);
        start += numSamples;
    }

    return render;
}

//==============================================================================
constexpr std::uint64_t fnvOffset = 14695981039346656037ull;
constexpr std::uint64_t fnvPrime = 1099511628211ull;

// Continues from the hash passed in, so several arrays can be chained into one. It works on bits
// rather than values: 0.0 and -0.0 hash differently, and a NaN matches another with the same bits.
void hashFloats (std::uint64_t& hash, const float* data, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, data + i, sizeof (bits));

        // Shifting takes the lowest byte first on every machine, whatever its byte order. 1.0f,
        // with the bits 3f800000, feeds 00, 00, 80, 3f.
        for (int byte = 0; byte < 4; ++byte)
        {
            // FNV-1a mixes the byte in before multiplying; swapping the two lines would give a
            // different hash. The product wraps at 64 bits.
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= fnvPrime;
        }
    }
}

// Combines the four 16-bit words with exclusive or, so 0001000200040008 becomes 000f. Different
// stretches can share a fold, so equal segment hashes alone do not prove equal output.
std::uint16_t fold (std::uint64_t hash) noexcept
{
    return (std::uint16_t) ((hash ^ (hash >> 16) ^ (hash >> 32) ^ (hash >> 48)) & 0xffffu);
}

// Copies the value's bytes in the machine's own order, so the dump is meant for a machine with the
// same byte order. Value must be a plain type such as an integer or a float.
template <typename Value>
void appendBytes (std::vector<std::uint8_t>& out, Value value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (&value);
    out.insert (out.end(), bytes, bytes + sizeof (Value));
}
} // namespace

//==============================================================================
const std::vector<std::string>& caseNames()
{
    // Collected once, processor cases before core cases; writeTable writes its lines in this
    // order.
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> result;

        for (const auto& c : processorCases())
            result.emplace_back (c.name);

        for (const auto& c : coreCases())
            result.emplace_back (c.name);

        return result;
    }();

    return names;
}

// Searches the processor table first and takes the first match, so names must be unique across
// both tables or the later case could not be reached.
Render render (const std::string& name)
{
    for (const auto& c : processorCases())
        if (name == c.name)
            return renderProcessor (c);

    for (const auto& c : coreCases())
        if (name == c.name)
            return renderCore (c);

    throw std::runtime_error ("no golden case " + name);
}

// Segment s ends where s + 1 begins, so the segments leave no gap and do not overlap, and the last
// ends exactly at the length. 13230 samples give 0 to 1653, then 1653 to 3307, so sizes may differ
// by one. Channels shorter than eight samples get some empty segments.
std::pair<int, int> segmentRange (int channelLength, int segment)
{
    // The product is taken in 64 bits, since eight times a long channel could overflow an int.
    const auto bound = [channelLength] (int s) { return (int) ((long long) channelLength * s / segmentsPerChannel); };
    return { bound (segment), bound (segment + 1) };
}

Fingerprint fingerprint (const Render& render)
{
    Fingerprint result;
    // The member starts at zero, but an FNV hash has to start from the offset value.
    result.total = fnvOffset;

    for (const auto& channel : render.channels)
    {
        hashFloats (result.total, channel.data(), channel.size());
        auto& segments = result.segments.emplace_back();

        for (int s = 0; s < segmentsPerChannel; ++s)
        {
            const auto [begin, end] = segmentRange ((int) channel.size(), s);
            // Each segment starts a hash of its own, so a difference in one leaves the others
            // unchanged, while the total carries on through all channels.
            auto hash = fnvOffset;
            hashFloats (hash, channel.data() + begin, (std::size_t) (end - begin));
            segments[(std::size_t) s] = fold (hash);
        }
    }

    // The side results enter the total only. If the totals differ but all segments agree, the
    // likely place to look is the meters or the latency.
    hashFloats (result.total, render.sideResults.data(), render.sideResults.size());
    return result;
}

std::string formatLine (const std::string& name, const Fingerprint& fingerprint)
{
    char text[32];
    // Padded with zeros to 16 lower-case digits, because parseLine accepts only that exact form.
    std::snprintf (text, sizeof (text), "%016llx", (unsigned long long) fingerprint.total);
    auto line = name + " " + text;

    for (const auto& channel : fingerprint.segments)
    {
        line += ' ';

        for (const auto segment : channel)
        {
            // Four digits per segment without separators, so each channel becomes one field of 32
            // digits.
            std::snprintf (text, sizeof (text), "%04x", (unsigned) segment);
            line += text;
        }
    }

    return line;
}

std::optional<TableLine> parseLine (const std::string& line)
{
    if (line.empty() || line[0] == '#')
        return std::nullopt;

    std::vector<std::string> fields;
    std::size_t position = 0;

    while (position < line.size())
    {
        // find gives its largest value when no space is left, and min turns that into the end of
        // the line.
        const auto end = std::min (line.find (' ', position), line.size());

        // Skips empty fields, so repeated, leading or trailing spaces do no harm.
        if (end > position)
            fields.push_back (line.substr (position, end - position));

        position = end + 1;
    }

    // Checking length and digits first means the conversions below cannot throw or overflow: 16
    // digits fit 64 bits and 4 fit 16. Upper-case digits are refused, and so is a carriage return
    // left at the line's end.
    const auto isHex = [] (const std::string& text, std::size_t length)
    {
        return text.size() == length && text.find_first_not_of ("0123456789abcdef") == std::string::npos;
    };

    // A name containing a space would put its second word here and fail the test, so case names
    // must have none. A line with no channel fields is accepted.
    if (fields.size() < 2 || ! isHex (fields[1], 16))
        return std::nullopt;

    TableLine result;
    result.name = fields[0];
    result.fingerprint.total = std::stoull (fields[1], nullptr, 16);

    for (std::size_t f = 2; f < fields.size(); ++f)
    {
        if (! isHex (fields[f], 4 * segmentsPerChannel))
            return std::nullopt;

        auto& segments = result.fingerprint.segments.emplace_back();

        // Cuts the field into groups of four digits, so one beginning 0001abcd gives 0001 for
        // segment 0 and abcd for segment 1.
        for (int s = 0; s < segmentsPerChannel; ++s)
            segments[(std::size_t) s] = (std::uint16_t) std::stoul (fields[f].substr ((std::size_t) (4 * s), 4), nullptr, 16);
    }

    return result;
}

// Writes a header of three 32-bit counts, the channels one after another, then the side results.
// The first processor case has 2 channels of 14400 samples and 59 side results (29 blocks with two
// meters each, and one latency), which makes 12 + 4 * 28859 = 115448 bytes.
std::vector<std::uint8_t> serialise (const Render& render)
{
    std::vector<std::uint8_t> out;
    appendBytes (out, (std::uint32_t) render.channels.size());
    // Only the first channel's length is stored, so all channels must be equally long; with no
    // channels it is 0.
    appendBytes (out, (std::uint32_t) (render.channels.empty() ? 0 : render.channels[0].size()));
    appendBytes (out, (std::uint32_t) render.sideResults.size());

    for (const auto& channel : render.channels)
        for (const auto x : channel)
            appendBytes (out, x);

    for (const auto x : render.sideResults)
        appendBytes (out, x);

    return out;
}

// The reverse of serialise. It must read in exactly the order that one writes, so the two have to
// be changed together.
std::optional<Render> deserialise (const std::vector<std::uint8_t>& bytes)
{
    std::size_t position = 0;
    // Copies the next value and moves on, or returns false and leaves both the value and the
    // position alone when too few bytes remain.
    const auto read = [&] (auto& value)
    {
        if (position + sizeof (value) > bytes.size())
            return false;

        std::memcpy (&value, bytes.data() + position, sizeof (value));
        position += sizeof (value);
        return true;
    };

    std::uint32_t numChannels = 0, length = 0, numSide = 0;

    // The size must match the header exactly, so a file cut short or with bytes added gives
    // nothing. This is why the loops below can ignore what read returns.
    if (! read (numChannels) || ! read (length) || ! read (numSide)
        || bytes.size() != 12 + 4 * ((std::size_t) numChannels * length + numSide))
        return std::nullopt;

    Render render;
    // The sizes are set before reading, because the loops fill existing elements and add none.
    render.channels.assign (numChannels, std::vector<float> (length));
    render.sideResults.resize (numSide);

    for (auto& channel : render.channels)
        for (auto& x : channel)
            read (x);

    for (auto& x : render.sideResults)
        read (x);

    return render;
}
} // namespace zarngolden
