#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// JUCE's VST3 host needs a message manager on the main thread, which plays the host's UI thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
