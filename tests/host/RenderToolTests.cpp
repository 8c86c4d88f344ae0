/*
 * Runs the render tool as a separate process and judges it by its exit code, its text and the WAV
 * file it leaves behind. A test builds a signal with sine, stores it with writeWav, starts the
 * tool through runTool and loads the result with readWav for comparison with the signal in memory.
 * The fixture gives each test a temporary folder of its own, so inputs, outputs and broken files
 * never meet those of another test. The first three tests cover successful renders, the last one a
 * table of refused command lines.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

using namespace zarnhosttest;

namespace
{
    // An exit code of -1 stands for a tool that did not start or did not end in time, so a test
    // that expects 0, 1 or 2 fails in those cases too.
    struct ToolRun
    {
        int exitCode = -1;
        juce::String text;     // stdout for a success, stderr for a failure
    };

    // The stream flags decide which stream ends up in the text: the tests ask for standard output
    // where they expect success and for standard error where they expect a refusal.
    ToolRun runTool (const juce::StringArray& arguments, int streamFlags)
    {
        juce::StringArray command { ZARN_RENDER_PATH };
        command.addArray (arguments);

        juce::ChildProcess process;
        ToolRun run;

        if (! process.start (command, streamFlags))
            return run;

        // The output is drained before the wait, because a child that fills the pipe blocks until
        // someone reads it and would then never finish. The 60 s count from the end of the output.
        run.text = process.readAllProcessOutput();
        run.exitCode = process.waitForProcessToFinish (60000) ? (int) process.getExitCode() : -1;
        return run;
    }

    // The ASSERT macros need a function that returns void, and a failure in one leaves only this
    // helper, not the test that called it.
    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate, int bitsPerSample)
    {
        // A JUCE file output stream appends to a file that already exists, so an old file has to
        // go first.
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        // The writer owns the stream only once it has been created. The unique_ptr therefore keeps
        // it until the null check has passed and lets go afterwards, which avoids both a leak and
        // a double delete.
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            stream.get(), sampleRate, (unsigned int) signal.getNumChannels(), bitsPerSample, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
    }

    // Channel ch carries a tone of 220 + 110 * ch Hz, so channel 0 has 220 Hz and channel 1 has
    // 330 Hz. No two channels are alike.
    juce::AudioBuffer<float> sine (int numChannels, int numSamples, double sampleRate, float amplitude)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi
                                                                        * (220.0 + 110.0 * ch) * i / sampleRate));

        return buffer;
    }

    // The defaults are what readWav returns for a file it cannot decode: no channels and a rate of
    // zero, which fail the checks on format and length.
    struct WavFile
    {
        double sampleRate = 0.0;
        unsigned int bitsPerSample = 0;
        bool usesFloat = false;
        juce::AudioBuffer<float> samples;
    };

    WavFile readWav (const juce::File& file)
    {
        WavFile result;
        // The released stream passes to the reader; the true argument has JUCE delete it when no
        // reader can be made from it.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (
            file.createInputStream().release(), true));

        if (reader == nullptr)
            return result;

        result.sampleRate = reader->sampleRate;
        result.bitsPerSample = reader->bitsPerSample;
        result.usesFloat = reader->usesFloatingPointData;
        result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true);
        return result;
    }

    // The random UUID in the folder name keeps test processes that run at the same time apart.
    // TearDown also runs after a failed ASSERT in the test body, so the folder is removed then as
    // well.
    class RenderTool : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("zarn-render-test-" + juce::Uuid().toString());
            ASSERT_TRUE (folder.createDirectory());
        }

        void TearDown() override
        {
            folder.deleteRecursively();
        }

        // Builds a name only and creates nothing, so it also serves for files that are meant to be
        // missing.
        juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }

        juce::File folder;
    };
}

TEST_F (RenderTool, RendersStereoWithAPresetAndReportsWhatItDid)
{
    const auto input = folder.getChildFile ("in.wav");
    const auto signal = sine (2, 48000, 48000.0, 0.5f);
    writeWav (input, signal, 48000.0, 16);

    const auto run = runTool ({ "--preset", "Full Zarn", "--crush", "35.5", getBundle().getFullPathName(),
                                input.getFullPathName(), path ("out.wav") },
                              juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.text;

    EXPECT_TRUE (run.text.contains ("KORVANE ZARN")) << run.text;
    EXPECT_TRUE (run.text.contains ("KORVANE ZIDUZUV")) << run.text;
    EXPECT_TRUE (run.text.contains ("1.0.8")) << run.text;
    EXPECT_TRUE (run.text.contains ("latency:  " + juce::String (expectedLatency (48000.0)) + " samples")) << run.text;
    EXPECT_TRUE (run.text.contains ("preset:   Full Zarn")) << run.text;
    // A peak of 0.5 is 20 * log10 (0.5) = -6.02 dB, and a sine's RMS lies a factor of sqrt (2)
    // lower, at 0.354 or -9.03 dB.
    EXPECT_TRUE (run.text.contains ("peak -6.0 dBFS, RMS -9.0 dBFS")) << run.text;   // the input sine at 0.5

    const auto output = readWav (folder.getChildFile ("out.wav"));
    EXPECT_EQ (output.sampleRate, 48000.0);
    EXPECT_EQ (output.bitsPerSample, 32u);
    EXPECT_TRUE (output.usesFloat);
    ASSERT_EQ (output.samples.getNumChannels(), 2);
    EXPECT_EQ (output.samples.getNumSamples(), 48000 + 7200);     // the input plus the 0.15 s tail

    // The preset's drive changes the sound, and the limiter keeps it under -0.5 dBFS.
    const auto ceiling = std::pow (10.0f, -0.5f / 20.0f);
    // The ceiling is 10^(-0.025), about 0.944. The magnitude is taken over both channels and
    // includes the tail; the extra 1e-4 allows for rounding.
    EXPECT_LE (output.samples.getMagnitude (0, output.samples.getNumSamples()), ceiling + 1.0e-4f);
    float difference = 0.0f;

    // Only the first 48000 samples have an input sample to compare with; the tail lies beyond the
    // signal.
    for (int i = 0; i < 48000; ++i)
        difference = std::max (difference, std::abs (output.samples.getSample (0, i) - signal.getSample (0, i)));

    EXPECT_GT (difference, 0.05f);
}

// Three renders of one input: the preset with one override, the same values spelled out without a
// preset, and the preset alone. The first must equal the second and differ from the third.
TEST_F (RenderTool, ParametersGivenWithAPresetOverrideItForTheWholeFile)
{
    const auto input = folder.getChildFile ("in.wav");
    writeWav (input, sine (2, 24000, 48000.0, 0.5f), 48000.0, 16);
    const auto bundle = getBundle().getFullPathName();

    // "Full Zarn" with Zarn at 10 % is the preset's row with that one value changed.
    const auto withPreset = runTool ({ "--preset", "Full Zarn", "--zarn", "10", bundle, input.getFullPathName(),
                                       path ("preset.wav") }, juce::ChildProcess::wantStdOut);
    const auto spelledOut = runTool ({ "--zarn", "10", "--bite", "66", "--crush", "20", "--body", "68", "--mix", "100",
                                       "--output", "-6", bundle, input.getFullPathName(), path ("values.wav") },
                                     juce::ChildProcess::wantStdOut);
    // The preset is chosen by index here; the report must still give its name.
    const auto presetOnly = runTool ({ "--preset", "2", bundle, input.getFullPathName(), path ("only.wav") },
                                     juce::ChildProcess::wantStdOut);
    ASSERT_EQ (withPreset.exitCode, 0) << withPreset.text;
    ASSERT_EQ (spelledOut.exitCode, 0) << spelledOut.text;
    ASSERT_EQ (presetOnly.exitCode, 0) << presetOnly.text;
    EXPECT_TRUE (presetOnly.text.contains ("preset:   Full Zarn")) << presetOnly.text;

    const auto a = readWav (folder.getChildFile ("preset.wav")).samples;
    const auto b = readWav (folder.getChildFile ("values.wav")).samples;
    const auto c = readWav (folder.getChildFile ("only.wav")).samples;
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    ASSERT_EQ (a.getNumSamples(), c.getNumSamples());

    float differenceFromValues = 0.0f, differenceFromPreset = 0.0f;

    // Only the second half is compared: with 24000 input samples and a tail of 7200, that is 15600
    // up to 31199. An override that held at the start and then fell back to the preset's value
    // would show up here.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = a.getNumSamples() / 2; i < a.getNumSamples(); ++i)
        {
            differenceFromValues = std::max (differenceFromValues, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
            differenceFromPreset = std::max (differenceFromPreset, std::abs (a.getSample (ch, i) - c.getSample (ch, i)));
        }

    // No tolerance: equal settings have to give equal samples, whichever way they were passed.
    EXPECT_EQ (differenceFromValues, 0.0f);
    EXPECT_GT (differenceFromPreset, 0.01f);
}

TEST_F (RenderTool, BypassedMonoRenderIsTheInputAlignedByTheLatencyCompensation)
{
    const auto input = folder.getChildFile ("mono.wav");
    const auto signal = sine (1, 10000, 44100.0, 0.7f);
    // At 32 bits JUCE writes floating-point samples, so the tool receives the exact values that
    // the comparison below uses; 16 bits would round them.
    writeWav (input, signal, 44100.0, 32);

    const auto run = runTool ({ "--bypass", getBundle().getFullPathName(), input.getFullPathName(), path ("out.wav") },
                              juce::ChildProcess::wantStdOut);
    ASSERT_EQ (run.exitCode, 0) << run.text;

    const auto output = readWav (folder.getChildFile ("out.wav"));
    EXPECT_EQ (output.sampleRate, 44100.0);
    ASSERT_EQ (output.samples.getNumChannels(), 1);
    // The tail is 0.15 s again, which is 6615 samples at 44.1 kHz.
    ASSERT_EQ (output.samples.getNumSamples(), 10000 + 6615);

    // Input and output are compared at the same index, so a latency left in by even one sample
    // fails. ASSERT stops at the first mismatch instead of reporting thousands.
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (output.samples.getSample (0, i), signal.getSample (0, i)) << "sample " << i;

    EXPECT_EQ (output.samples.getMagnitude (0, 10000, 6615), 0.0f);
}

TEST_F (RenderTool, RefusesBadInputWithOneLineOnStandardError)
{
    const auto good = folder.getChildFile ("good.wav");
    writeWav (good, sine (2, 4800, 48000.0, 0.5f), 48000.0, 16);
    juce::MemoryBlock goodBytes, bytesAfter;
    // The bytes are kept because some rows below name this very file as the output; the end of the
    // test checks that it is unchanged.
    ASSERT_TRUE (good.loadFileAsData (goodBytes));

    writeWav (folder.getChildFile ("surround.wav"), sine (6, 480, 48000.0, 0.5f), 48000.0, 16);
    folder.getChildFile ("text.wav").replaceWithText ("not audio at all");
    // A directory with a WAV name: the path exists but cannot be opened as a file.
    folder.getChildFile ("folder.wav").createDirectory();
    // create also makes the parent folders, which gives a bundle with the expected layout whose
    // library cannot be loaded.
    folder.getChildFile ("Broken.vst3/Contents/x86_64-linux/Broken.so").create();
    folder.getChildFile ("Broken.vst3/Contents/x86_64-linux/Broken.so").replaceWithText ("not a library");
    // The link has a different path but leads to good.wav, so comparing path strings alone would
    // not notice that output and input are the same file.
    ASSERT_TRUE (good.createSymbolicLink (folder.getChildFile ("link.wav"), true));

    const auto bundle = getBundle().getFullPathName();
    const auto in = good.getFullPathName();
    const auto out = path ("out.wav");

    // Exit code 1 goes with files and plug-ins that cannot be used, 2 with a command line that is
    // refused. The message is a fragment that must occur somewhere in the error line. Index 3 is
    // just past index 2, which the override test uses successfully.
    const struct
    {
        const char* what;
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    } cases[] {
        { "missing input",       { bundle, path ("nothing.wav"), out },                     1, "cannot read the input file" },
        { "unreadable input",    { bundle, path ("folder.wav"), out },                      1, "cannot read the input file" },
        { "not a WAV file",      { bundle, path ("text.wav"), out },                        1, "not a WAV file" },
        { "six channels",        { bundle, path ("surround.wav"), out },                    1, "unsupported channel count 6" },
        { "missing bundle",      { path ("Missing.vst3"), in, out },                        1, "cannot load the VST3 plug-in" },
        { "broken bundle",       { path ("Broken.vst3"), in, out },                         1, "cannot load the VST3 plug-in" },
        { "unknown preset",      { "--preset", "Quiet Room", bundle, in, out },             2, "unknown preset \"Quiet Room\"" },
        { "preset index",        { "--preset", "3", bundle, in, out },                      2, "unknown preset \"3\"" },
        { "percent too high",    { "--zarn", "100.5", bundle, in, out },                    2, "value of --zarn is out of range" },
        { "percent negative",    { "--mix", "-1", bundle, in, out },                        2, "value of --mix is out of range" },
        { "gain too low",        { "--output", "-24.5", bundle, in, out },                  2, "value of --output is out of range" },
        { "gain too high",       { "--output", "7", bundle, in, out },                      2, "value of --output is out of range" },
        { "not a number",        { "--bite", "loud", bundle, in, out },                     2, "value of --bite is not a number" },
        { "value missing",       { bundle, in, out, "--body" },                             2, "option --body needs a value" },
        { "unknown option",      { "--gain", "3", bundle, in, out },                        2, "unknown option --gain" },
        { "too few paths",       { bundle, in },                                            2, "expected a plug-in bundle" },
        { "output is input",     { bundle, in, in },                                        2, "the output file is the input file" },
        { "output links input",  { bundle, in, path ("link.wav") },                         2, "the output file is the input file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = runTool (c.arguments, juce::ChildProcess::wantStdErr);
        // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.text.startsWith ("zarn-render: error: ")) << run.text;
        EXPECT_TRUE (run.text.contains (c.message)) << run.text;
        // trimEnd drops the closing line break, so a break that is still found means a second
        // line.
        EXPECT_EQ (run.text.trimEnd().indexOfChar ('\n'), -1) << run.text;
        // No row may create the output. The file is not deleted between rows, so one left behind
        // fails the later rows as well.
        EXPECT_FALSE (folder.getChildFile ("out.wav").exists());
    }

    ASSERT_TRUE (good.loadFileAsData (bytesAfter));
    EXPECT_EQ (bytesAfter, goodBytes);
    // Refusing the linked output must also leave the link itself in place, not replaced by a
    // regular file.
    EXPECT_TRUE (folder.getChildFile ("link.wav").isSymbolicLink());
}
