#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace zarnhosttest
{

/** Runs jobs on one thread of its own, the way a host's audio thread calls the plug-in while
    its UI thread changes parameters. */
class AudioThread
{
public:
    /** Runs the job on the audio thread and returns once it has finished. */
    void run (std::function<void()> job);

private:
    juce::ThreadPool pool { 1 };
};

/** The bundle built in this tree. */
juce::File getBundle();

/** The built bundle's plug-in, loaded through JUCE's VST3 hosting; fails the test if it does not load. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate = 48000.0, int blockSize = 512);

/** Runs the message loop until the condition holds or the time-out passes; returns the condition. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);

/** Prepares and then lets JUCE's host learn the plug-in's latency. */
void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);

/** The latency a host must see: lookahead of 1 ms rounded up, plus the 4x oversampler's latency
    rounded, plus 8 samples; the oversampler's figure comes from JUCE's own oversampler. */
int expectedLatency (double sampleRate);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

/** The plain value of a hosted parameter whose range is minimum..maximum. */
float plainValue (const juce::AudioProcessorParameter& parameter, float minimum, float maximum);

/** What differs between the platforms when the hosted window is shown and captured. */
struct EditorScreenshots
{
    /** What the screen shows in the area, including the plug-in's own embedded window. */
    juce::Image (*captureScreen) (juce::Rectangle<int> area);
    juce::File folder;
    juce::String fileNamePrefix;
    /** How long the tone plays, with the message loop running, before the screen is captured. */
    int playMilliseconds;
    bool expectNotResizable = false;
};

/** Opens the built bundle's window at (20, 20) once in each colour theme and captures it at silence
    and again after a 220 Hz tone has played through the plug-in in swelling bursts; saves the second
    capture as <prefix><theme>.png and checks the window's size, its background where nothing else
    is drawn, and that the tone shows in the level history and both meters. */
void checkEditorInEachTheme (const EditorScreenshots& screenshots);

} // namespace zarnhosttest
