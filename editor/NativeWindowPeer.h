#pragma once

#include <juce_core/juce_core.h>

// The rendering engine of each native window the module puts on the Windows desktop, by its index in
// the list of engines that JUCE's Windows peer offers.
namespace korvanewindows
{

inline constexpr int softwareRendererEngine = 0;
inline constexpr int direct2DEngine = 1;

// Reads KORVANE_NATIVE_WINDOWS_TEST now: Direct2D when it is exactly "1"; otherwise the software
// renderer under Wine and Direct2D everywhere else.
int chooseRenderingEngine (bool runningUnderWine);

#if JUCE_WINDOWS
// The engine for a window created now, with JUCE's own Wine test; both the variable and the test
// are evaluated on every call, so a change reaches the next window.
int chooseRenderingEngineForNewPeer();
#endif

} // namespace korvanewindows
