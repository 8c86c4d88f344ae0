// The processor's window lives with the editor, so that the engine's sources need no GUI headers.
#include "editor/MorthZarnEditor.h"

juce::AudioProcessorEditor* MorthZarnProcessor::createEditor()
{
    return std::make_unique<MorthZarnEditor> (*this).release();
}
