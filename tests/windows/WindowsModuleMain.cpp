#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

// The shared code's windows need JUCE's message manager on the main thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
