// The module's Windows definition of Component::createNewPeer, which JUCE's Windows windowing code
// includes at its end in place of its own (the build names this file in
// JUCE_CREATE_NEW_PEER_DEFINITION). Every window of the module, the editor, menus, tooltips and
// message boxes alike, gets its peer here with the rendering engine chosen for it at that moment.
// A request for an engine the peer does not offer leaves it on the software renderer.
#include "editor/NativeWindowPeer.h"

#include <memory>

namespace juce
{

ComponentPeer* Component::createNewPeer (int styleFlags, void* parentHWND)
{
    auto peer = std::make_unique<HWNDComponentPeer> (*this, styleFlags, (HWND) parentHWND, false);
    // The peer class keeps its override private; ComponentPeer's is public.
    static_cast<ComponentPeer&> (*peer).setCurrentRenderingEngine (korvanewindows::chooseRenderingEngineForNewPeer());
    return peer.release();
}

} // namespace juce
