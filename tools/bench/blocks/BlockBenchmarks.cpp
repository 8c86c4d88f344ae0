// Cost per host sample of each block of the signal chain at 48 kHz stereo (the core and the tamer
// at four times that rate), and the floor of what the core must compute: its three tanhf per
// oversampled sample and channel, and its powf per sample while compressing, on the same data.

#include "engine/HighBandTamer.h"
#include "engine/LookaheadLimiter.h"
#include "engine/PhaseRotator.h"
#include "engine/SaturationCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int oversampling = 4;
constexpr int hostBlock = 512;
constexpr int osBlock = hostBlock * oversampling;
constexpr int numBlocks = 96; // about one second of host audio, cycled through
constexpr CoreTargets defaults { 0.62f, 0.55f, 0.08f, 0.5f };

// A voice-like test signal: a harmonic tone with a moving level plus some breath noise.
std::vector<float> voiceLike (int length, double rate, double peak, unsigned seed)
{
    std::mt19937 generator (seed);
    std::normal_distribution<double> breath (0.0, 0.03);
    std::vector<float> out ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        double x = 0.0;

        for (int h = 1; h <= 8; ++h)
            x += std::sin (6.283185307179586 * 180.0 * h * t + h) / h;

        const auto level = 0.55 + 0.45 * std::sin (6.283185307179586 * 3.0 * t);
        out[(size_t) i] = (float) (peak * 0.4 * level * x + peak * breath (generator));
    }

    return out;
}

struct StereoData
{
    std::vector<float> channel[2];
    int blockLength;

    StereoData (int blockLength_, double rate, double peak)
        : channel { voiceLike (blockLength_ * numBlocks, rate, peak, 1), voiceLike (blockLength_ * numBlocks, rate, peak * 0.8, 2) },
          blockLength (blockLength_) {}

    const float* block (int channelIndex, int index) const
    {
        return channel[channelIndex].data() + (size_t) (index % numBlocks) * (size_t) blockLength;
    }
};

const StereoData& hostData()
{
    static const StereoData data (hostBlock, hostRate, 1.0);
    return data;
}

const StereoData& oversampledData()
{
    static const StereoData data (osBlock, hostRate * oversampling, 1.0);
    return data;
}

// The arguments of the core's transcendental calls on the oversampled data, worked out from its
// formulas at the default amounts (steady controls): three tanhf arguments per sample and channel,
// and the powf base of every sample on which the envelope lies above the threshold.
struct CoreCalls
{
    std::vector<float> tanhArguments;  // per block: osBlock samples x 2 channels x 3
    std::vector<float> powBases;       // all blocks
    std::vector<size_t> powBlockStart; // numBlocks + 1 offsets into powBases
    float exponent = 0.0f;
};

const CoreCalls& coreCalls()
{
    static const CoreCalls calls = []
    {
        const auto& data = oversampledData();
        const auto rate = hostRate * oversampling;
        const auto onePole = [rate] (double hz) { return (float) (1.0 - std::exp (-6.283185307179586 * hz / rate)); };
        const auto highPass = onePole (85.0), low = onePole (260.0), lowMid = onePole (3600.0);
        const auto attack = (float) std::exp (-1.0 / (0.0015 * rate)), release = (float) std::exp (-1.0 / (0.075 * rate));

        const auto z = defaults.zarn;
        const auto threshold = powf (10.0f, (-12.0f * z - 12.0f) * 0.05f);
        const auto preGain = powf (10.0f, (5.0f * z + 3.0f) * 0.05f);
        const auto midDrive = powf (10.0f, (30.0f * z + 6.0f) * 0.05f);
        const auto bias = 0.14f * z, lowDrive = 3.0f * z + 1.5f, highDrive = 8.0f * z + 1.5f;

        CoreCalls result;
        result.exponent = 0.25f * z + 0.65f;
        result.powBlockStart.push_back (0);
        float highPassState[2] {}, lowState[2] {}, lowMidState[2] {}, envelope = 0.0f;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < osBlock; ++i)
            {
                float highPassed[2];

                for (int j = 0; j < 2; ++j)
                {
                    const auto x = data.block (j, b)[i];
                    highPassState[j] = (x - highPassState[j]) * highPass + highPassState[j];
                    highPassed[j] = x - highPassState[j];
                }

                const auto detected = std::max (std::abs (highPassed[0]), std::abs (highPassed[1]));
                const auto k = detected > envelope ? attack : release;
                envelope = k * envelope + (1.0f - k) * detected;
                auto gain = 1.0f;

                if (envelope > threshold)
                {
                    result.powBases.push_back (threshold / std::max (1.0e-9f, envelope));
                    gain = powf (result.powBases.back(), result.exponent);
                }

                for (int j = 0; j < 2; ++j)
                {
                    const auto s = highPassed[j] * gain * preGain;
                    lowState[j] = (s - lowState[j]) * low + lowState[j];
                    lowMidState[j] = (s - lowMidState[j]) * lowMid + lowMidState[j];
                    result.tanhArguments.push_back (lowState[j] * lowDrive);
                    result.tanhArguments.push_back ((lowMidState[j] - lowState[j]) * midDrive + bias);
                    result.tanhArguments.push_back ((s - lowMidState[j]) * highDrive);
                }
            }

            result.powBlockStart.push_back (result.powBases.size());
        }

        return result;
    }();

    return calls;
}

void setPerHostSample (benchmark::State& state)
{
    // The inverted rate of host samples: seconds per host sample.
    state.counters["per_host_sample"] = benchmark::Counter (hostBlock,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Block, typename Prepare>
void runBlock (benchmark::State& state, const StereoData& data, Prepare&& prepare)
{
    Block block;
    prepare (block);
    std::vector<float> work[2] { std::vector<float> ((size_t) data.blockLength), std::vector<float> ((size_t) data.blockLength) };
    float* channels[] { work[0].data(), work[1].data() };
    int index = 0;

    for (auto _ : state)
    {
        for (int j = 0; j < 2; ++j)
            std::copy_n (data.block (j, index), data.blockLength, work[j].data());

        block.process (channels, 2, data.blockLength);
        benchmark::DoNotOptimize (work[0].data());
        benchmark::ClobberMemory();
        ++index;
    }

    setPerHostSample (state);
}

void phaseRotator (benchmark::State& state)
{
    runBlock<PhaseRotator> (state, hostData(), [] (PhaseRotator&) {});
}

void saturationCore (benchmark::State& state)
{
    runBlock<SaturationCore> (state, oversampledData(), [] (SaturationCore& core) { core.prepare (hostRate * oversampling, defaults); });
}

void highBandTamer (benchmark::State& state)
{
    runBlock<HighBandTamer> (state, oversampledData(), [] (HighBandTamer& tamer) { tamer.prepare (hostRate * oversampling); });
}

void lookaheadLimiter (benchmark::State& state)
{
    // Peaks up to about +3 dBFS keep the limiter working.
    static const StereoData loud (hostBlock, hostRate, 2.8);
    runBlock<LookaheadLimiter> (state, loud, [] (LookaheadLimiter& limiter) { limiter.prepare (hostRate); });
}

void coreFloor (benchmark::State& state)
{
    const auto& calls = coreCalls();
    constexpr size_t argumentsPerBlock = (size_t) osBlock * 2 * 3;
    int index = 0;

    for (auto _ : state)
    {
        const auto b = (size_t) (index % numBlocks);
        const auto* arguments = calls.tanhArguments.data() + b * argumentsPerBlock;
        auto sum = 0.0f;

        for (size_t i = 0; i < argumentsPerBlock; ++i)
            sum += tanhf (arguments[i]);

        for (auto k = calls.powBlockStart[b]; k < calls.powBlockStart[b + 1]; ++k)
            sum += powf (calls.powBases[k], calls.exponent);

        benchmark::DoNotOptimize (sum);
        ++index;
    }

    setPerHostSample (state);
}

// Prints the console table and, after it, every block's cost as a multiple of the core's floor.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.counters.count ("per_host_sample") != 0)
                costs[run.benchmark_name()].push_back (run.counters.at ("per_host_sample").value * 1.0e9);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();

        // With repetitions, the median of each block's runs.
        std::map<std::string, double> medians;

        for (auto& [name, values] : costs)
        {
            std::sort (values.begin(), values.end());
            medians[name] = values[values.size() / 2];
        }

        const auto floor = medians.find ("core_floor");

        if (floor == medians.end() || floor->second <= 0.0)
            return;

        std::printf ("\n%-20s %12s %16s\n", "block", "ns/host smp", "x core floor");

        for (const auto& [name, cost] : medians)
            std::printf ("%-20s %12.2f %16.3f\n", name.c_str(), cost, cost / floor->second);
    }

private:
    std::map<std::string, std::vector<double>> costs;
};
} // namespace

BENCHMARK (phaseRotator)->Name ("phase_rotator");
BENCHMARK (saturationCore)->Name ("saturation_core");
BENCHMARK (highBandTamer)->Name ("high_band_tamer");
BENCHMARK (lookaheadLimiter)->Name ("lookahead_limiter");
BENCHMARK (coreFloor)->Name ("core_floor");

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
