#include "HostTestSupport.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace zarnhosttest
{
namespace
{
void storeTheme (int index)
{
    // The UI preference file the plug-in reads when its window opens (KORVANE_UI_PREFS_DIR is set
    // for every test).
    const juce::File folder (juce::SystemStats::getEnvironmentVariable ("KORVANE_UI_PREFS_DIR", {}));
    ASSERT_TRUE (folder.isDirectory() || folder.createDirectory()) << folder.getFullPathName();
    ASSERT_TRUE (folder.getChildFile ("KorvaneZarnUI.settings")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"theme\" val=\""
                                       + juce::String (index) + "\"/>\n</PROPERTIES>\n"));
}

// How many pixels of the area differ clearly between the two captures: in one colour channel or
// more by over 25 of 255, so the faint gradient under the output trace does not count but a
// trace, a meter's bar or a readout does.
int countChangedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
{
    const auto differs = [] (juce::uint8 first, juce::uint8 second) { return std::abs (first - second) > 25; };
    int changed = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto a = before.getPixelAt (x, y);
            const auto b = after.getPixelAt (x, y);

            if (differs (a.getRed(), b.getRed()) || differs (a.getGreen(), b.getGreen()) || differs (a.getBlue(), b.getBlue()))
                ++changed;
        }
    }

    return changed;
}
} // namespace

void AudioThread::run (std::function<void()> job)
{
    juce::WaitableEvent done;
    pool.addJob (std::function<juce::ThreadPoolJob::JobStatus()> ([&]
    {
        job();
        done.signal();
        return juce::ThreadPoolJob::jobHasFinished;
    }));
    done.wait();
}

juce::File getBundle()
{
    return juce::File (ZARN_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
   #if JUCE_WINDOWS
    // Under Wine JUCE's host finds the plug-in only through the module file inside the bundle.
    format.findAllTypesForFile (types, juce::File (ZARN_VST3_BINARY_DIR).getChildFile (getBundle().getFileName()).getFullPathName());
   #else
    format.findAllTypesForFile (types, getBundle().getFullPathName());
   #endif

    if (types.size() != 1)
    {
        ADD_FAILURE() << "expected one plug-in class in " << getBundle().getFullPathName() << ", found " << types.size();
        return nullptr;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << "cannot create the plug-in: " << error;

    return instance;
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.prepareToPlay (sampleRate, blockSize);
    pumpMessagesUntil ([&] { return instance.getLatencySamples() == expectedLatency (sampleRate); });
}

int expectedLatency (double sampleRate)
{
    juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                true, true);
    oversampler.initProcessing (512);
    const auto lookahead = std::max (1, (int) std::ceil (0.001 * sampleRate));
    return lookahead + (int) std::lround (oversampler.getLatencyInSamples()) + 8;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    ADD_FAILURE() << "no parameter named " << name;
    return nullptr;
}

float plainValue (const juce::AudioProcessorParameter& parameter, float minimum, float maximum)
{
    return minimum + parameter.getValue() * (maximum - minimum);
}

void checkEditorInEachTheme (const EditorScreenshots& screenshots)
{
    // The window's background in each theme, where nothing else is drawn.
    const juce::uint32 backgrounds[] { 0xfff5f1f2, 0xffd1c8cb, 0xff21191d, 0xff0c090b };
    screenshots.folder.createDirectory();

    for (int index = 0; index < 4; ++index)
    {
        SCOPED_TRACE ("theme " + std::to_string (index));
        storeTheme (index);

        auto instance = loadPlugin();
        ASSERT_NE (instance, nullptr);
        prepare (*instance, 48000.0, 512);

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 920);
        EXPECT_EQ (editor->getHeight(), 560);

        if (screenshots.expectNotResizable)
        {
            EXPECT_FALSE (editor->isResizable());
        }

        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);

        const auto captureWindow = [&] { return screenshots.captureScreen (editor->getScreenBounds()); };

        // The window as it first shows, before any audio: level history and meters at silence.
        juce::Image silent;
        EXPECT_TRUE (pumpMessagesUntil ([&]
        {
            silent = captureWindow();
            return silent.isValid() && silent.getPixelAt (4, 4).getARGB() == backgrounds[index];
        })) << "the window does not show";
        pumpMessagesUntil ([] { return false; }, 250);
        silent = captureWindow();
        ASSERT_TRUE (silent.isValid());

        // A voice-like tone in swelling bursts while the window is open, so the plot and the meters move.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        int block = 0;
        pumpMessagesUntil ([&]
        {
            const auto envelope = 0.9f * std::abs (std::sin ((float) block * 0.07f));

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = (float) (block * buffer.getNumSamples() + i) / 48000.0f;
                const auto sample = envelope * std::sin (juce::MathConstants<float>::twoPi * 220.0f * t);
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }

            instance->processBlock (buffer, midi);
            ++block;
            return false;
        }, screenshots.playMilliseconds);

        const auto shot = captureWindow();
        ASSERT_TRUE (shot.isValid());
        const auto file = screenshots.folder.getChildFile (screenshots.fileNamePrefix + juce::String (index) + ".png");
        file.deleteFile();
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, *file.createOutputStream()));

        EXPECT_GT (block, 0);
        EXPECT_EQ (shot.getPixelAt (4, 4).getARGB(), backgrounds[index]);
        EXPECT_EQ (shot.getPixelAt (915, 380).getARGB(), backgrounds[index]);

        // The tone has reached the screen since the silent capture: its traces change some 3 % of
        // the plot's pixels, and each meter's bar nine tenths of the meter's inside.
        const juce::Rectangle<int> plot { 348, 132, 408, 172 }, inMeter { 794, 135, 11, 166 }, outMeter { 853, 135, 11, 166 };
        EXPECT_GT (countChangedPixels (silent, shot, plot), plot.getWidth() * plot.getHeight() / 100) << "level history";
        EXPECT_GT (countChangedPixels (silent, shot, inMeter), inMeter.getWidth() * inMeter.getHeight() / 3) << "input meter";
        EXPECT_GT (countChangedPixels (silent, shot, outMeter), outMeter.getWidth() * outMeter.getHeight() / 3) << "output meter";

        // As a host does: the view is told it goes before its parent window does.
        editor.reset();
        instance->releaseResources();
    }
}

} // namespace zarnhosttest
