// The processor's window is made here, with the editor, so that the engine's sources need none of the
// editor's headers. JUCE's GUI module they reach all the same: juce_audio_processors includes it.
#include "editor/MorthZarnEditor.h"

juce::AudioProcessorEditor* MorthZarnProcessor::createEditor()
{
    return std::make_unique<MorthZarnEditor> (*this).release();
}
