#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <memory>

// JUCE looks up the window-manager atoms it sets on new windows without creating them, and a bare
// X server (Xvfb without a window manager) has none yet, so the first window would fail with
// BadAtom. One connection of our own creates them and stays open so that the server keeps them.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    // Without a display the cases can still be listed; running them then fails in JUCE.
    if (display != nullptr)
    {
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE" })
            XInternAtom (display.get(), name, False);

        XSync (display.get(), False);
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
