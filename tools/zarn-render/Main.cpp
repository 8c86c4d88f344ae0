/*
 * Turns the command line into render options, hands them to the renderer, and prints a report on
 * stdout or a one-line error on stderr. Help and command-line errors return before JUCE's message
 * manager is started, with status 0 and 2. The render runs on the main thread, so its callback can
 * draw the progress bar directly. A failed render supplies its own exit code, so status 2 can come
 * from there too.
 */
#include "RenderOptions.h"
#include "Renderer.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

#include <cstdio>

namespace
{
    // Files shorter than this finish too quickly for a progress bar to help.
    constexpr double progressBarMinimumSeconds = 10.0;

    void printError (const juce::String& message)
    {
        std::fprintf (stderr, "zarn-render: error: %s\n", message.toRawUTF8());
    }

    juce::String formatDecibels (double decibels)
    {
        // Silence gives minus infinity, which gets fixed text here instead of the number
        // formatter.
        return std::isfinite (decibels) ? juce::String (decibels, 1) + " dBFS" : juce::String ("-inf dBFS");
    }

    /** A one-line bar redrawn in place; used only when stdout is a terminal. */
    class ProgressBar
    {
    public:
        void update (double fraction)
        {
            const auto percent = juce::jlimit (0, 100, (int) (fraction * 100.0));

            // The callback comes once per block, so a long render calls this thousands of times;
            // skipping repeated percentages keeps terminal output small.
            if (percent == lastPercent)
                return;

            lastPercent = percent;
            constexpr int width = 40;
            // Integer division rounds down: 37 percent fills 37 * 40 / 100 = 14 cells and leaves
            // 26 dashes.
            const auto filled = percent * width / 100;
            std::printf ("\r[%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                         juce::String::repeatedString ("-", width - filled).toRawUTF8(), percent);
            // The line has no newline yet, so a line-buffered stdout would hold it back without
            // this flush.
            std::fflush (stdout);
        }

        void finish()
        {
            // Still -1 when no bar was drawn, in which case a newline would leave a stray blank
            // line.
            if (lastPercent >= 0)
                std::printf ("\n");
        }

    private:
        int lastPercent = -1;
    };

    void printReport (const zarnrender::RenderOptions& options, const zarnrender::RenderReport& report)
    {
        const auto seconds = [&report] (juce::int64 samples) { return juce::String ((double) samples / report.sampleRate, 2) + " s"; };

        juce::String text;
        text << "plug-in:  " << report.pluginName << "\n"
             << "vendor:   " << report.vendor << "\n"
             << "version:  " << report.version << "\n"
             << "latency:  " << report.latencySamples << " samples ("
             << juce::String (1000.0 * report.latencySamples / report.sampleRate, 2) << " ms), compensated\n";

        if (report.presetName.isNotEmpty())
            text << "preset:   " << report.presetName << "\n";

        // Shows the values as requested on the command line, not values read back from the
        // plug-in.
        for (const auto& setting : options.parameters)
            text << "set:      " << setting.parameter->name << " " << juce::String (setting.value) << " "
                 << setting.parameter->unit << "\n";

        if (options.bypass)
            text << "bypass:   on\n";

        text << "input:    " << options.input.getFullPathName() << " (" << juce::String (report.sampleRate, 0) << " Hz, "
             << (report.numChannels == 1 ? "mono" : "stereo") << ", " << seconds (report.inputLength) << ")\n"
             << "          peak " << formatDecibels (report.inputLevels.getPeakDecibels())
             << ", RMS " << formatDecibels (report.inputLevels.getRmsDecibels()) << "\n"
             << "output:   " << options.output.getFullPathName() << " (32-bit float, " << seconds (report.outputLength)
             << " including a tail of " << report.tailSamples << " samples)\n"
             << "          peak " << formatDecibels (report.outputLevels.getPeakDecibels())
             << ", RMS " << formatDecibels (report.outputLevels.getRmsDecibels()) << "\n";

        std::fputs (text.toRawUTF8(), stdout);
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = zarnrender::parseArguments (arguments);

    if (parsed.showHelp)
    {
        std::fputs (zarnrender::getHelpText().toRawUTF8(), stdout);
        return 0;
    }

    if (! parsed.options.has_value())
    {
        printError (parsed.error);
        return 2;
    }

    // JUCE's VST3 host needs a message manager on this thread.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const auto& options = *parsed.options;
    ProgressBar progressBar;
    zarnrender::ProgressCallback progress;

    // When stdout is redirected the callback stays empty, which render() tests for before calling
    // it.
    if (::isatty (STDOUT_FILENO) != 0)
        progress = [&progressBar] (double fraction, double totalSeconds)
        {
            if (totalSeconds >= progressBarMinimumSeconds)
                progressBar.update (fraction);
        };

    const auto result = zarnrender::render (options, progress);
    // Has to come before any error or report, or that text would continue on the bar's line.
    progressBar.finish();

    if (! result.succeeded)
    {
        printError (result.error);
        // Guards against a failure that carries exit code 0, which a shell would take for success.
        return result.exitCode != 0 ? result.exitCode : 1;
    }

    printReport (options, result.report);
    return 0;
}
