/*
 * Drives the rotator with impulses, sines, noise and non-finite samples and judges it from its
 * output. Its impulse response is compared with a reference worked out separately in long double.
 * Energy and sine amplitude then confirm that it changes phase but not level. The last two tests
 * cover the input guard, the separate state of the two channels, and reset. A rotator carries its
 * ringing from call to call, so the helper builds a new one for each signal.
 */
#include "engine/PhaseRotator.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Section k is (a2 + a1 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2). These must equal the rotator's own
// coefficients, so changing them in the engine fails the impulse response test until they are
// changed here too.
constexpr double a1[3] { -1.1706382631027978, -0.70813016225670578, 0.29187100352795348 };
constexpr double a2[3] { 0.37871524049397653, 0.44914806853550554, 0.51163409495747192 };

// Impulse response of the whole cascade as one sixth-order transfer function N(z) / D(z), with
// N and D the products of the sections' polynomials, expanded by power-series division.
std::vector<long double> cascadeImpulseResponse (int length)
{
    std::vector<long double> numerator { 1.0L }, denominator { 1.0L };

    // Polynomial product by convolution. Each factor has three coefficients, so the result grows
    // by two: 1, 3, 5 and finally 7 coefficients after three sections.
    const auto multiply = [] (const std::vector<long double>& p, const long double (&q)[3])
    {
        std::vector<long double> r (p.size() + 2, 0.0L);

        for (size_t i = 0; i < p.size(); ++i)
            for (size_t j = 0; j < 3; ++j)
                r[i + j] += p[i] * q[j];

        return r;
    };

    for (int k = 0; k < 3; ++k)
    {
        // The numerator is the denominator in reverse order, which is what gives a section gain 1
        // at every frequency.
        const long double n[3] { a2[k], a1[k], 1.0L };
        const long double d[3] { 1.0L, a1[k], a2[k] };
        numerator = multiply (numerator, n);
        denominator = multiply (denominator, d);
    }

    std::vector<long double> h ((size_t) length, 0.0L);

    for (int n = 0; n < length; ++n)
    {
        auto value = n < (int) numerator.size() ? numerator[(size_t) n] : 0.0L;

        // Long division without a divide, because denominator[0] is 1: h[n] = N[n] - sum of D[k]
        // h[n - k]. The k <= n bound keeps the index from going negative. At n = 0 the loop is
        // skipped and h[0] = N[0], about 0.0870.
        for (int k = 1; k < (int) denominator.size() && k <= n; ++k)
            value -= denominator[(size_t) k] * h[(size_t) (n - k)];

        h[(size_t) n] = value;
    }

    return h;
}

// Takes the signal by value, so the caller's copy survives the in-place processing.
std::vector<float> rotateMono (std::vector<float> signal)
{
    PhaseRotator rotator;
    float* channels[] { signal.data() };
    rotator.process (channels, 1, (int) signal.size());
    return signal;
}
} // namespace

TEST (PhaseRotator, ImpulseResponseFollowsTheCascadeTransferFunction)
{
    std::vector<float> impulse (64, 0.0f);
    impulse[0] = 1.0f;
    const auto out = rotateMono (impulse);
    const auto reference = cascadeImpulseResponse (64);

    // The first sample is the product of the three a2 coefficients.
    EXPECT_NEAR (out[0], a2[0] * a2[1] * a2[2], 1.0e-8);

    for (size_t n = 0; n < out.size(); ++n)
        EXPECT_NEAR (out[n], (double) reference[n], 1.0e-7) << "sample " << n;
}

TEST (PhaseRotator, KeepsTheMagnitudeOfEveryFrequency)
{
    std::vector<float> impulse (8192, 0.0f);
    impulse[0] = 1.0f;
    double energy = 0.0;

    // By Parseval's theorem a gain of 1 at all frequencies keeps the impulse's energy of 1. The
    // 8192 samples leave room for the ringing to die out.
    for (const auto x : rotateMono (impulse))
        energy += (double) x * x;

    EXPECT_NEAR (energy, 1.0, 1.0e-6);

    struct Case { double frequency, sampleRate; };

    for (const auto& c : { Case { 50.0, 48000.0 }, Case { 1000.0, 48000.0 }, Case { 9000.0, 48000.0 },
                           Case { 20000.0, 44100.0 }, Case { 3000.0, 96000.0 } })
    {
        SCOPED_TRACE (c.frequency);
        // One second of signal, so the measured half second holds whole cycles at each frequency
        // here, such as 25 at 50 Hz. A partial cycle would bias the correlation.
        const auto length = (int) c.sampleRate;
        const auto out = rotateMono (dsptest::sine (length, c.frequency, c.sampleRate, 0.5));

        // Amplitude over the second half (after the transient) by correlation with sine and cosine.
        double sinPart = 0.0, cosPart = 0.0;
        const auto start = length / 2;

        for (int i = start; i < length; ++i)
        {
            const auto phase = 6.283185307179586 * c.frequency * i / c.sampleRate;
            sinPart += out[(size_t) i] * std::sin (phase);
            cosPart += out[(size_t) i] * std::cos (phase);
        }

        // The two sums are A N/2 times the cosine and sine of the phase shift, so hypot removes
        // the shift. With A = 0.5 and N = 24000 it gives 6000, and 2 * 6000 / 24000 = 0.5.
        const auto amplitude = 2.0 * std::hypot (sinPart, cosPart) / (length - start);
        EXPECT_NEAR (amplitude, 0.5, 2.0e-5);
    }
}

TEST (PhaseRotator, SanitisesItsInputAndKeepsChannelsApart)
{
    // The ringing after the guarded samples shows that the state took them as 0, 32 and -32.
    std::vector<float> hostile { std::numeric_limits<float>::quiet_NaN(), 100.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity(), -100.0f };
    std::vector<float> clamped { 0.0f, 32.0f, 0.0f, 0.0f, 0.0f, -32.0f };
    hostile.resize (64, 0.0f);
    clamped.resize (64, 0.0f);

    dsptest::StereoBuffer guarded (hostile, std::vector<float> (64, 0.0f));
    const auto reference = rotateMono (clamped);

    PhaseRotator rotator;
    rotator.process (guarded.pointers().data(), 2, guarded.length());

    for (size_t i = 0; i < reference.size(); ++i)
    {
        // Exact equality holds because guarded and already clean samples go through the same
        // arithmetic. A NaN left in the state would fail, as it equals nothing.
        EXPECT_EQ (guarded.channel[0][i], reference[i]) << "sample " << i;
        EXPECT_EQ (guarded.channel[1][i], 0.0f) << "sample " << i;
    }
}

TEST (PhaseRotator, MonoLeavesTheSecondChannelAloneAndResetClearsState)
{
    dsptest::StereoBuffer buffer (dsptest::noise (256, 1.0, 7), std::vector<float> (256, 0.25f));
    PhaseRotator rotator;
    rotator.process (buffer.pointers().data(), 1, buffer.length());

    for (const auto x : buffer.channel[1])
        EXPECT_EQ (x, 0.25f);

    // The second channel's sections stayed at rest: in stereo afterwards it answers like a fresh rotator.
    std::vector<float> impulse (16, 0.0f);
    impulse[0] = 1.0f;
    dsptest::StereoBuffer stereo (std::vector<float> (16, 0.0f), impulse);
    rotator.process (stereo.pointers().data(), 2, stereo.length());
    // Channel 0 is not compared, since it still rings from the noise.
    EXPECT_EQ (stereo.channel[1], rotateMono (impulse));

    // Channel 0 has the noise in its state, so the comparison below fails unless reset clears it.
    rotator.reset();
    auto again = impulse;
    float* channels[] { again.data() };
    rotator.process (channels, 1, 16);
    EXPECT_EQ (again, rotateMono (impulse));
}
