#include "editor/NativeWindowPeer.h"

#if JUCE_WINDOWS
namespace juce
{
// JUCE's Wine test, the one its font and image code uses: the loaded ntdll exports wine_get_version.
bool juce_isRunningInWine();
}
#endif

namespace korvanewindows
{

int chooseRenderingEngine (bool runningUnderWine)
{
    if (juce::SystemStats::getEnvironmentVariable ("KORVANE_NATIVE_WINDOWS_TEST", {}) == "1")
        return direct2DEngine;

    return runningUnderWine ? softwareRendererEngine : direct2DEngine;
}

#if JUCE_WINDOWS
int chooseRenderingEngineForNewPeer()
{
    return chooseRenderingEngine (juce::juce_isRunningInWine());
}
#endif

} // namespace korvanewindows
