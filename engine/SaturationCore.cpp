/*
 * Runs up to two channels in place through a linked compressor, three saturated bands, a presence
 * tilt, a sample-and-hold quantiser and a DC blocker. prepare sets the rate-dependent coefficients
 * and must come before process; setTargets only redirects the four amounts, whose ramps advance as
 * process runs. process cuts a block into passes of at most passLength samples, works out the
 * controls for a pass, then gives it to processPass, whose loops hand scratch arrays from stage to
 * stage. Filter states, envelope and hold counter outlive a pass, so the next one continues where
 * it stopped.
 */
#include "engine/SaturationCore.h"

#include "engine/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Coefficient of the one-pole y = (x - y) * coefficient + y for a corner at the oversampled rate.
float onePoleCoefficient (double cornerHz, double oversampledRate) noexcept
{
    // For a positive corner and rate the result lies between 0 and 1, so the filter moves towards
    // its input without overshooting. A 6200 Hz corner at 192 kHz gives 1 - exp(-0.2029), about
    // 0.184.
    return (float) (1.0 - std::exp (-(twoPi * cornerHz) / oversampledRate));
}

float decibelsToGain (float decibels) noexcept
{
    return powf (10.0f, decibels * 0.05f);
}
} // namespace

void SaturationCore::prepare (double oversampledRate, CoreTargets initial) noexcept
{
    // Share of the envelope kept per sample, for time constants of 1.5 ms up and 75 ms down. At
    // 192 kHz the attack spans 288 samples, so the coefficient is exp(-1/288), about 0.9965.
    attackCoeff = (float) std::exp (-1.0 / (0.0015 * oversampledRate));
    releaseCoeff = (float) std::exp (-1.0 / (0.075 * oversampledRate));

    for (auto& channel : channelState)
    {
        channel.hp85Coeff = onePoleCoefficient (85.0, oversampledRate);
        channel.lp260Coeff = onePoleCoefficient (260.0, oversampledRate);
        channel.lp3600Coeff = onePoleCoefficient (3600.0, oversampledRate);
        channel.lp6200Coeff = onePoleCoefficient (6200.0, oversampledRate);
        channel.dc20Coeff = onePoleCoefficient (20.0, oversampledRate);
    }

    // Amounts glide over 20 ms, 3840 samples at 192 kHz. The lower bound of 1 keeps a very low
    // rate from giving a length of 0.
    const auto rampLength = std::max (1, (int) (oversampledRate * 0.02));

    for (auto* ramp : { &zarnRamp, &biteRamp, &crushRamp, &bodyRamp })
        ramp->rampLength = rampLength;

    reset (initial);
}

// Clears the signal history and puts the ramps straight on the given amounts, without a glide. The
// values are not clamped here as they are in setTargets, so callers pass amounts from 0 to 1.
void SaturationCore::reset (CoreTargets values) noexcept
{
    envelope = 0.0f;
    holdCounter = 0;

    for (auto& channel : channelState)
    {
        channel.hp85State = 0.0f;
        channel.lp260State = 0.0f;
        channel.lp3600State = 0.0f;
        channel.lp6200State = 0.0f;
        channel.dc20State = 0.0f;
        channel.heldSample = 0.0f;
    }

    zarnRamp.snapTo (values.zarn);
    biteRamp.snapTo (values.bite);
    crushRamp.snapTo (values.crush);
    bodyRamp.snapTo (values.body);
    // The derived values may still belong to the amounts before the snap. Clearing the flag makes
    // the next pass take the per-sample path, which recomputes them.
    derivedValid = false;
}

void SaturationCore::setTargets (CoreTargets targets) noexcept
{
    const auto clampUnit = [] (float x) { return x > 1.0f ? 1.0f : (x < 0.0f ? 0.0f : x); };

    zarnRamp.setTarget (clampUnit (targets.zarn));
    biteRamp.setTarget (clampUnit (targets.bite));
    crushRamp.setTarget (clampUnit (targets.crush));
    bodyRamp.setTarget (clampUnit (targets.body));
}

// Tells process whether one set of controls can stand for a whole pass. The comparisons with
// lastZarn and lastCrush catch a ramp that is at rest on a value the derived fields were not
// computed from. Bite and body need no such check, because currentControls works out their terms
// afresh.
bool SaturationCore::controlsAreSteady() const noexcept
{
    // At rest a ramp's next value is its current one, and the derived values already follow it.
    return derivedValid && zarnRamp.countdown == 0 && biteRamp.countdown == 0 && crushRamp.countdown == 0
           && bodyRamp.countdown == 0 && zarnRamp.current == lastZarn && crushRamp.current == lastCrush;
}

SaturationCore::SampleControls SaturationCore::currentControls (float bite, float crush, float body) const noexcept
{
    // The values are matched by position, so their order must follow the fields of SampleControls.
    // For amounts from 0 to 1 the body term runs from 0.45 to 1.15, the bite terms from 0.6 to
    // 0.9, 0.08 to 0.40 and 0.12 to 0.57, and the crush term from 0 to 0.65.
    return { threshold, exponent, preGain, lowDrive, midDrive, bias, highDrive, tanhBias,
             0.7f * body + 0.45f, 0.3f * bite + 0.6f, 0.32f * bite + 0.08f, 0.45f * bite + 0.12f, levels, 0.65f * crush };
}

// Steps the four ramps once per sample and stores the controls and quantising instants that
// processPass then reads by the same index.
void SaturationCore::advanceControls (int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto z = zarnRamp.next();
        const auto b = biteRamp.next();
        const auto c = crushRamp.next();
        const auto y = bodyRamp.next();

        // A steady control costs nothing: the derived values follow only a moving amount.
        if (! derivedValid || z != lastZarn)
        {
            lastZarn = z;
            // At z = 0.62 the middle drive is 24.6 dB, a factor near 17, the threshold -19.44 dB,
            // near 0.107, the pre-gain 6.1 dB, near 2.02, and the exponent 0.805.
            midDrive = decibelsToGain (30.0f * z + 6.0f);
            threshold = decibelsToGain (-12.0f * z - 12.0f);
            preGain = decibelsToGain (5.0f * z + 3.0f);
            exponent = 0.25f * z + 0.65f;
            bias = 0.14f * z;
            tanhBias = tanhf (bias);
            lowDrive = 3.0f * z + 1.5f;
            highDrive = 8.0f * z + 1.5f;
        }

        if (! derivedValid || c != lastCrush)
        {
            lastCrush = c;
            // Squaring keeps the hold short for small amounts: c = 0.08 gives 1 sample, 0.5 gives
            // 6 and 1 gives 24, counted at the oversampled rate. The levels fall from 32768 at 0
            // to 1024 at 0.5 and 32 at 1.
            holdLength = (int) (23.0f * c * c) + 1;
            levels = exp2f (15.0f - 10.0f * c);
        }

        // Set only after both blocks above, since each of them tests the flag.
        derivedValid = true;
        sampleControls[(std::size_t) i] = currentControls (b, c, y);

        // With a hold length of 6, the counter is set to 5 on a capture and reaches 0 five samples
        // later, so the sixth sample captures again. A new length takes effect at the next
        // capture.
        const auto sampleNow = holdCounter <= 0;
        holdCounter = sampleNow ? holdLength - 1 : holdCounter - 1;
        quantiseAt[(std::size_t) i] = c != 0.0f && sampleNow;
    }
}

// Steady counterpart of the counting in advanceControls. Both must count alike, or the capture
// grid would shift when a pass changes from one path to the other. The counter also runs at crush
// 0, where no sample is marked for quantising.
void SaturationCore::advanceHoldCounter (float crush, int numSamples) noexcept
{
    const auto crushing = crush != 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto sampleNow = holdCounter <= 0;
        holdCounter = sampleNow ? holdLength - 1 : holdCounter - 1;
        quantiseAt[(std::size_t) i] = crushing && sampleNow;
    }
}

// The channel count and the steady flag are template arguments, so the choice of controls is
// settled at compile time instead of per sample. Without the steady flag restingControls is not
// read.
template <int numChannels, bool steady>
void SaturationCore::processPass (float* const* channels, int numSamples, SampleControls restingControls) noexcept
{
    const auto controlsAt = [&] (int i) -> const SampleControls&
    {
        if constexpr (steady)
            return restingControls;
        else
            return sampleControls[(std::size_t) i];
    };

    // The detector: each channel high-passed at 85 Hz; the louder one drives one envelope and one
    // gain for both.
    float highPassState[2] { channelState[0].hp85State, channelState[1].hp85State };
    const float highPassCoeff[2] { channelState[0].hp85Coeff, channelState[1].hp85Coeff };
    auto level = envelope;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto index = (std::size_t) i;
        auto detected = 0.0f;

        #pragma GCC unroll 2
        for (int j = 0; j < numChannels; ++j)
        {
            const auto x = sanitiseSample (channels[j][i]);
            // A one-pole low-pass at the 85 Hz corner; subtracting it from the input below leaves
            // the high-passed signal.
            highPassState[j] = (x - highPassState[j]) * highPassCoeff[j] + highPassState[j];
            const auto h = x - highPassState[j];
            highPassed[(std::size_t) j][index] = h;
            detected = std::max (detected, std::abs (h));
        }

        // The smaller attack coefficient lets the envelope rise quickly, and the larger release
        // coefficient lets it fall slowly.
        const auto k = detected > level ? attackCoeff : releaseCoeff;
        level = k * level + (1.0f - k) * detected;

        // The envelope waits here for the gain law below, which runs only above the threshold.
        compressAt[index] = level > controlsAt (i).threshold;
        gains[index] = level;
    }

    for (int j = 0; j < numChannels; ++j)
        channelState[j].hp85State = highPassState[j];

    // Kept outside the channel branch below, so a call with no channels still lets the envelope
    // decay.
    envelope = level;

    // The local arrays below are sized by the channel count, and an array of length 0 is not valid
    // C++, so this part is compiled only for one or two channels.
    if constexpr (numChannels > 0)
    {
        constexpr auto n = (std::size_t) numChannels;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto& k = controlsAt (i);
            auto& gain = gains[(std::size_t) i];
            // Above the threshold the gain is (threshold / level) to the power of the exponent. It
            // starts from 1 at the threshold, so there is no jump. A level at twice the threshold
            // with exponent 0.805 gives about 0.57.
            gain = compressAt[(std::size_t) i] != 0 ? powf (k.threshold / std::max (1.0e-9f, gain), k.exponent) : 1.0f;
        }

        // The three bands of each channel, as the arguments of their saturators.
        float lowState[n], lowMidState[n], lowCoeff[n], lowMidCoeff[n];

        for (int j = 0; j < numChannels; ++j)
        {
            lowState[j] = channelState[j].lp260State;
            lowMidState[j] = channelState[j].lp3600State;
            lowCoeff[j] = channelState[j].lp260Coeff;
            lowMidCoeff[j] = channelState[j].lp3600Coeff;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto& k = controlsAt (i);
            const auto index = (std::size_t) i;

            #pragma GCC unroll 2
            for (int j = 0; j < numChannels; ++j)
            {
                const auto s = highPassed[(std::size_t) j][index] * gains[index] * k.preGain;
                lowState[j] = (s - lowState[j]) * lowCoeff[j] + lowState[j];
                lowMidState[j] = (s - lowMidState[j]) * lowMidCoeff[j] + lowMidState[j];

                // The bands come from subtracting neighbouring low-passes, with corners at 260 and
                // 3600 Hz. Apart from rounding they add up to s again, so the split itself loses
                // nothing.
                const auto low = lowState[j];
                const auto mid = lowMidState[j] - lowState[j];
                const auto high = s - lowMidState[j];

                shaped[0][(std::size_t) j][index] = low * k.lowDrive;
                shaped[1][(std::size_t) j][index] = mid * k.midDrive + k.bias;
                shaped[2][(std::size_t) j][index] = high * k.highDrive;
            }
        }

        for (int j = 0; j < numChannels; ++j)
        {
            channelState[j].lp260State = lowState[j];
            channelState[j].lp3600State = lowMidState[j];
        }

        // tanh bounds each band to -1 to 1 whatever its drive, which limits the weighted sum that
        // follows.
        for (auto& band : shaped)
            for (int j = 0; j < numChannels; ++j)
                for (int i = 0; i < numSamples; ++i)
                    band[(std::size_t) j][(std::size_t) i] = tanhf (band[(std::size_t) j][(std::size_t) i]);

        // The weighted band sum, its presence tilt and the crusher's sample and hold (on the same
        // instants in both channels).
        float tiltState[n], tiltCoeff[n], heldSample[n];

        for (int j = 0; j < numChannels; ++j)
        {
            tiltState[j] = channelState[j].lp6200State;
            tiltCoeff[j] = channelState[j].lp6200Coeff;
            heldSample[j] = channelState[j].heldSample;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto& k = controlsAt (i);
            const auto index = (std::size_t) i;
            const auto quantise = quantiseAt[index] != 0;

            #pragma GCC unroll 2
            for (int j = 0; j < numChannels; ++j)
            {
                const auto channel = (std::size_t) j;
                // The bias makes the middle band asymmetric; subtracting its tanh keeps silence silent.
                auto sum = shaped[0][channel][index] * k.lowGain;
                sum = (shaped[1][channel][index] - k.tanhBias) * k.midGain + sum;
                sum = shaped[2][channel][index] * k.highGain + sum;

                tiltState[j] = (sum - tiltState[j]) * tiltCoeff[j] + tiltState[j];
                // Scales only the part above the 6200 Hz low-pass: a presence of 1 would return
                // the sum unchanged, and a smaller one darkens it.
                const auto v = (sum - tiltState[j]) * k.presence + tiltState[j];

                // Between captures the old value stays in place. With 32 levels, 0.26 becomes
                // 8.32, rounds to 8 and is held as 0.25.
                if (quantise)
                    heldSample[j] = roundHalfAwayFromZero (v * k.levels) / k.levels;

                tilted[channel][index] = v;
                held[channel][index] = heldSample[j];
            }
        }

        // The crush mix, the DC blocker and the output scale, in a pass of their own so that the
        // sample and hold's branch stays out of the blocker's recurrence.
        float dcState[n], dcCoeff[n];

        for (int j = 0; j < numChannels; ++j)
        {
            channelState[j].lp6200State = tiltState[j];
            channelState[j].heldSample = heldSample[j];
            dcState[j] = channelState[j].dc20State;
            dcCoeff[j] = channelState[j].dc20Coeff;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            const auto& k = controlsAt (i);
            const auto index = (std::size_t) i;

            #pragma GCC unroll 2
            for (int j = 0; j < numChannels; ++j)
            {
                const auto channel = (std::size_t) j;
                const auto v = tilted[channel][index];
                const auto u = (held[channel][index] - v) * k.crushMix + v;
                // The biased middle band swings unevenly, which shifts the average away from zero.
                // This 20 Hz low-pass follows that average, and the output subtracts it.
                dcState[j] = (u - dcState[j]) * dcCoeff[j] + dcState[j];
                // The input is overwritten only here, after the detector loop has read the whole
                // pass.
                channels[j][i] = sanitiseSample ((u - dcState[j]) * 0.78f);
            }
        }

        for (int j = 0; j < numChannels; ++j)
            channelState[j].dc20State = dcState[j];
    }
}

void SaturationCore::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Channels past the second are left untouched. With none, the ramps, the hold counter and the
    // envelope still advance.
    const auto numProcessed = std::min (std::max (numChannels, 0), 2);

    for (int start = 0; start < numSamples; start += passLength)
    {
        const auto length = std::min (passLength, numSamples - start);
        float* pass[2] { nullptr, nullptr };

        for (int j = 0; j < numProcessed; ++j)
            pass[j] = channels[j] + start;

        // While every amount rests, one set of controls serves the whole pass.
        const auto steady = controlsAreSteady();
        SampleControls resting {};

        if (steady)
        {
            resting = currentControls (biteRamp.current, crushRamp.current, bodyRamp.current);
            advanceHoldCounter (crushRamp.current, length);
        }
        else
        {
            advanceControls (length);
        }

        switch (numProcessed)
        {
            case 0:  steady ? processPass<0, true> (pass, length, resting) : processPass<0, false> (pass, length, resting); break;
            case 1:  steady ? processPass<1, true> (pass, length, resting) : processPass<1, false> (pass, length, resting); break;
            default: steady ? processPass<2, true> (pass, length, resting) : processPass<2, false> (pass, length, resting); break;
        }
    }
}
