/*
 * Renders a WAV file offline through a VST3 plug-in, block by block on the calling thread. The
 * input is checked first, then the plug-in is loaded and given its channel layout, preset,
 * parameters and bypass, in that order, before it is prepared for the real run. Latency and tail
 * are read after that preparation and fix how many samples are processed and written. Audio goes
 * to a temporary file that replaces the target only after the last block, so a failed render
 * leaves an existing output as it was. The helpers return an error text, empty on success, which
 * render() turns into a result.
 */
#include "Renderer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <sys/stat.h>

#include <cmath>

namespace zarnrender
{

// The range must lie inside the buffer; nothing here clips it. Summing in double keeps small
// squares from being lost against a large running total in long files.
void SignalLevels::add (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch, startSample);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            peak = std::max (peak, std::abs (x));
            sumOfSquares += x * x;
        }
    }

    // Counts samples per channel: a stereo block of 512 adds 1024, so the RMS is an average over
    // both channels together.
    count += (juce::int64) numSamples * buffer.getNumChannels();
}

// A gain of 0.5 gives about -6.02 dB. Zero is handled apart because its logarithm is undefined.
static double toDecibels (double gain) noexcept
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

double SignalLevels::getPeakDecibels() const noexcept
{
    return toDecibels (peak);
}

double SignalLevels::getRmsDecibels() const noexcept
{
    // The count test avoids 0 / 0 for a file without samples.
    return count > 0 ? toDecibels (std::sqrt (sumOfSquares / (double) count))
                     : -std::numeric_limits<double>::infinity();
}

namespace
{
    constexpr int blockSize = 512;

    // A plug-in may report an endless tail; the render stops flushing after this long.
    constexpr double longestTailSeconds = 60.0;

    // JUCE's host learns a changed latency through its message loop; this is how long it waits.
    constexpr int latencyWaitMilliseconds = 1000;

    // Exit code 1 is the general failure; callers pass 2 when the command line itself is at fault.
    RenderResult failure (const juce::String& message, int exitCode = 1)
    {
        RenderResult result;
        result.error = message;
        result.exitCode = exitCode;
        return result;
    }

    /** True when both paths name one existing file, also through links. */
    bool isSameFile (const juce::File& a, const juce::File& b)
    {
        struct stat sa {}, sb {};

        // An output that does not exist yet makes stat fail, which counts as "not the same file"
        // and lets the render go on.
        if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0
            || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
            return false;

        // Device and inode together identify a file, so a symbolic or hard link to the input is
        // recognised where comparing path text would miss it.
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                           juce::String& error)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;

        // A missing bundle leaves the list empty and so ends in the same error as a file that
        // holds no plug-in.
        if (bundle.exists())
            format.findAllTypesForFile (types, bundle.getFullPathName());

        if (types.isEmpty())
        {
            error = "cannot load the VST3 plug-in " + bundle.getFullPathName().quoted();
            return nullptr;
        }

        juce::String creationError;
        // When a bundle describes several plug-ins, the first one is used.
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, creationError);

        if (instance == nullptr)
            error = "cannot create the plug-in from " + bundle.getFullPathName().quoted()
                    + (creationError.isNotEmpty() ? ": " + creationError : juce::String());

        return instance;
    }

    int findProgram (juce::AudioPluginInstance& instance, const juce::String& preset)
    {
        const auto numPrograms = instance.getNumPrograms();

        // Text made of digits is always an index, so a program whose name is a plain number can be
        // reached only by its index.
        if (preset.containsOnly ("0123456789"))
        {
            const auto index = preset.getIntValue();
            // Nine digits at most, up to 999999999, fit an int; the length test rejects longer
            // text, whose converted value could have overflowed.
            return preset.length() < 10 && index < numPrograms ? index : -1;
        }

        // Case is ignored, and among programs of the same name the first is chosen.
        for (int i = 0; i < numPrograms; ++i)
            if (instance.getProgramName (i).equalsIgnoreCase (preset))
                return i;

        return -1;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        // The comparison is exact and the generous length limit keeps names from being cut short,
        // which would make them fail to match.
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (1024) == name)
                return parameter;

        return nullptr;
    }

    juce::String applyLayout (juce::AudioPluginInstance& instance, int numChannels)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);

        // One input and one output bus of the same width are requested; there is no fallback to
        // another layout, since the file's channel count has to be kept.
        if (! instance.setBusesLayout (layout))
            return "the plug-in does not accept " + set.getDescription().toLowerCase() + " audio";

        return {};
    }

    /** A program change reaches the plug-in's processing side with the next processing call, where
        it would overwrite any parameter set after it; a call without samples delivers it first. */
    juce::String applyPreset (juce::AudioPluginInstance& instance, const juce::String& preset, int numChannels,
                              RenderReport& report, int& exitCode)
    {
        const auto program = findProgram (instance, preset);

        if (program < 0)
        {
            // An unknown preset is a command-line mistake, so it replaces the caller's default
            // exit code of 1.
            exitCode = 2;
            return "unknown preset " + preset.quoted();
        }

        instance.setCurrentProgram (program);
        // Takes the plug-in's own spelling, so the report shows a name even when the preset was
        // given as an index.
        report.presetName = instance.getProgramName (program);

        // Processing is only allowed between prepareToPlay and releaseResources. This short
        // session exists just for the empty call; render() prepares the instance again once the
        // parameters are set.
        instance.prepareToPlay (report.sampleRate, blockSize);
        juce::AudioBuffer<float> noSamples (numChannels, 0);
        juce::MidiBuffer midi;
        instance.processBlock (noSamples, midi);
        instance.releaseResources();
        return {};
    }

    juce::String applyParameters (juce::AudioPluginInstance& instance, const RenderOptions& options)
    {
        for (const auto& setting : options.parameters)
        {
            auto* parameter = findParameter (instance, setting.parameter->name);

            if (parameter == nullptr)
                return juce::String ("the plug-in has no parameter \"") + setting.parameter->name + "\"";

            // The plug-in's own text conversion maps the value in its unit onto 0..1.
            parameter->setValue (parameter->getValueForText (juce::String (setting.value)));
        }

        if (options.bypass)
        {
            auto* bypass = instance.getBypassParameter();

            if (bypass == nullptr)
                return "the plug-in has no bypass parameter";

            // Parameter values are normalised, so 1.0 is the "on" end of the switch.
            bypass->setValue (1.0f);
        }

        return {};
    }

    // Runs the message loop in 10 ms slices until a latency appears or the deadline passes. Zero
    // cannot be told apart from "not reported yet", so a plug-in without latency costs the full
    // second. Must run on the message thread.
    void waitForLatency (juce::AudioPluginInstance& instance)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) latencyWaitMilliseconds;

        while (instance.getLatencySamples() == 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

RenderResult render (const RenderOptions& options, const ProgressCallback& progress)
{
    if (! options.input.existsAsFile())
        return failure ("cannot read the input file " + options.input.getFullPathName().quoted());

    juce::WavAudioFormat wav;
    auto inputStream = options.input.createInputStream();

    if (inputStream == nullptr)
        return failure ("cannot read the input file " + options.input.getFullPathName().quoted());

    // The reader takes over the stream, and the true flag has it deleted even if no reader can be
    // made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inputStream.release(), true));

    if (reader == nullptr)
        return failure ("not a WAV file it can read: " + options.input.getFullPathName().quoted());

    const auto numChannels = (int) reader->numChannels;

    if (numChannels < 1 || numChannels > 2)
        return failure ("unsupported channel count " + juce::String (numChannels) + " in "
                        + options.input.getFullPathName().quoted() + ": only mono and stereo");

    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return failure ("unsupported WAV file " + options.input.getFullPathName().quoted());

    // Tested before anything is written, because the last step of the render replaces the output
    // file and would destroy the input.
    if (isSameFile (options.input, options.output))
        return failure ("the output file is the input file: " + options.output.getFullPathName().quoted(), 2);

    RenderReport report;
    report.sampleRate = reader->sampleRate;
    report.numChannels = numChannels;
    report.inputLength = reader->lengthInSamples;

    juce::String error;
    auto instance = loadPlugin (options.bundle, report.sampleRate, error);

    if (instance == nullptr)
        return failure (error);

    const auto description = instance->getPluginDescription();
    report.pluginName = description.name;
    report.vendor = description.manufacturerName;
    report.version = description.version;

    // Set before the first prepareToPlay so that the plug-in knows about offline rendering when it
    // allocates and configures itself.
    instance->setNonRealtime (true);
    int exitCode = 1;
    error = applyLayout (*instance, numChannels);

    // The preset goes first so that explicit parameters override it. Each step runs only while the
    // error is still empty, so the first failure is the one reported.
    if (error.isEmpty() && options.preset.isNotEmpty())
        error = applyPreset (*instance, options.preset, numChannels, report, exitCode);

    if (error.isEmpty())
        error = applyParameters (*instance, options);

    if (error.isNotEmpty())
        return failure (error, exitCode);

    // Prepared after every setting is in place, so the plug-in starts from them instead of gliding
    // to them during the first block.
    instance->prepareToPlay (report.sampleRate, blockSize);
    waitForLatency (*instance);

    // Must follow the wait, as an earlier reading could still be 0. A negative report is treated
    // as no latency.
    report.latencySamples = std::max (0, instance->getLatencySamples());
    const auto tailSeconds = juce::jlimit (0.0, longestTailSeconds, instance->getTailLengthSeconds());
    // Rounds up to whole samples. The small subtraction absorbs floating-point noise:
    // 4410.0000000001 becomes 4410 instead of 4411.
    report.tailSamples = (juce::int64) std::ceil (tailSeconds * report.sampleRate - 1.0e-9);

    // Lives beside the target, and its destructor deletes the temporary file on any early return
    // below.
    juce::TemporaryFile temporary (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (auto outputStream = temporary.getFile().createOutputStream())
    {
        writer.reset (wav.createWriterFor (outputStream.get(), report.sampleRate, (unsigned int) numChannels,
                                           32, {}, 0));

        // The writer owns the stream only if it was created; otherwise the unique_ptr keeps it and
        // closes it.
        if (writer != nullptr)
            outputStream.release();
    }

    if (writer == nullptr)
        return failure ("cannot write the output file " + options.output.getFullPathName().quoted());

    // Latency compensation: the output starts latencySamples into the plug-in's output, and the
    // input is followed by silence until the latency and the tail have come out.
    const auto outputLength = report.inputLength + report.tailSamples;
    // With 48000 input samples, a tail of 4800 and a latency of 256, 52800 samples are written and
    // 53056 are processed.
    const auto totalLength = outputLength + report.latencySamples;

    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalLength;)
    {
        const auto numSamples = (int) std::min ((juce::int64) blockSize, totalLength - position);
        // The last block is usually shorter; the final argument lets the buffer shrink without a
        // new allocation.
        buffer.setSize (numChannels, numSamples, false, false, true);
        // Clearing supplies the silence after the input ends, including the rest of a block the
        // input fills only partly.
        buffer.clear();

        if (position < report.inputLength)
        {
            const auto numToRead = (int) std::min ((juce::int64) numSamples, report.inputLength - position);
            reader->read (&buffer, 0, numToRead, position, true, true);
            // Measures just the samples read from the file, so the padding does not lower the
            // input RMS.
            report.inputLevels.add (buffer, 0, numToRead);
        }

        // A plug-in may leave events of its own in the buffer, and they must not be fed back with
        // the next block.
        midi.clear();
        instance->processBlock (buffer, midi);

        // Drops the latency across block boundaries. With a latency of 700 the first block skips
        // 512, the second 700 - 512 = 188, and later ones give a negative difference that is
        // clamped to 0.
        const auto skip = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples,
                                              (juce::int64) report.latencySamples - position);

        if (! writer->writeFromAudioSampleBuffer (buffer, skip, numSamples - skip))
            return failure ("cannot write the output file " + options.output.getFullPathName().quoted());

        report.outputLevels.add (buffer, skip, numSamples - skip);
        position += numSamples;

        // The position has already moved on, so the last call reports exactly 1.0. An empty render
        // never enters the loop, which also avoids dividing by zero.
        if (progress)
            progress ((double) position / (double) totalLength, (double) totalLength / report.sampleRate);
    }

    instance->releaseResources();
    // Destroying the writer completes the WAV header and closes the file, which has to happen
    // before it is moved over the target.
    writer.reset();

    if (! temporary.overwriteTargetFileWithTemporary())
        return failure ("cannot write the output file " + options.output.getFullPathName().quoted());

    report.outputLength = outputLength;

    RenderResult result;
    result.succeeded = true;
    result.report = std::move (report);
    return result;
}

} // namespace zarnrender
