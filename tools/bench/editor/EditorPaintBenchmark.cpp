// The editor's paint cost through JUCE's software renderer at scale 1 and 2: a full paint with an
// empty background cache, and the timer's live repaint (the live area over a valid cache). The
// live repaint should cost at most a quarter of the full paint.

#include "editor/MorthZarnEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    struct EditorOnImage
    {
        explicit EditorOnImage (float scale)
            : image (juce::Image::RGB, juce::roundToInt (920 * scale), juce::roundToInt (560 * scale), true)
        {
            processor.setRateAndBufferSizeDetails (48000.0, 512);
            processor.prepareToPlay (48000.0, 512);
            editor = std::make_unique<MorthZarnEditor> (processor);
        }

        // Microseconds of one full paint with an empty cache, the average of a few.
        double timeFullPaint (float scale)
        {
            constexpr int frames = 8;
            const auto start = juce::Time::getMillisecondCounterHiRes();

            for (int i = 0; i < frames; ++i)
            {
                editor->resized(); // drops the cache, as a layout does
                paint (scale, editor->getLocalBounds());
            }

            return (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0 / frames;
        }

        void paint (float scale, juce::Rectangle<int> area)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (area);
            editor->paintEntireComponent (g, true);
        }

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        MorthZarnProcessor processor;
        std::unique_ptr<MorthZarnEditor> editor;
        juce::Image image;
    };

    void reportFrames (benchmark::State& state)
    {
        state.counters["us_per_frame"] = benchmark::Counter ((double) state.iterations() * 1.0e-6,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void fullPaintWithEmptyCache (benchmark::State& state)
    {
        const auto scale = (float) state.range (0) / 100.0f;
        EditorOnImage window (scale);

        for (auto _ : state)
        {
            window.editor->resized();
            window.paint (scale, window.editor->getLocalBounds());
        }

        reportFrames (state);
    }

    void liveRepaintOverValidCache (benchmark::State& state)
    {
        const auto scale = (float) state.range (0) / 100.0f;
        EditorOnImage window (scale);
        const auto fullUs = window.timeFullPaint (scale);
        window.paint (scale, window.editor->getLocalBounds());

        const auto start = juce::Time::getMillisecondCounterHiRes();

        for (auto _ : state)
            window.paint (scale, liveArea::bounds);

        const auto liveUs = (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0 / (double) state.iterations();
        reportFrames (state);
        state.counters["full_paint_us"] = fullUs;
        state.counters["live_to_full"] = liveUs / fullUs;
    }
}

BENCHMARK (fullPaintWithEmptyCache)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (liveRepaintOverValidCache)->Arg (100)->Arg (200)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
