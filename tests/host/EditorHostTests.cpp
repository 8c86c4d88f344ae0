// The built bundle's own window, opened through JUCE's VST3 hosting on the X server the tests run
// on: its size, that the host cannot resize it, and a screenshot in each colour theme.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

using namespace zarnhosttest;

namespace
{
// JUCE looks up the window-manager atoms it sets on new windows without creating them, and a bare
// X server has none yet; a connection of our own creates them and keeps them alive.
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (display != nullptr)
        {
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE" })
                XInternAtom (display.get(), name, False);

            XSync (display.get(), False);
        }
    }

    const std::unique_ptr<Display, int (*) (Display*)> display { XOpenDisplay (nullptr), XCloseDisplay };
};

// What the screen shows in the area, read from the X server, so that the plug-in's own embedded
// window is in the picture.
juce::Image captureScreen (juce::Rectangle<int> area)
{
    const std::unique_ptr<Display, int (*) (Display*)> display (XOpenDisplay (nullptr), XCloseDisplay);

    if (display == nullptr)
        return {};

    XSync (display.get(), False);
    struct ImageDeleter
    {
        void operator() (XImage* image) const { XDestroyImage (image); }
    };

    const std::unique_ptr<XImage, ImageDeleter> pixels (
        XGetImage (display.get(), DefaultRootWindow (display.get()), area.getX(), area.getY(),
                   (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap));

    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000 | XGetPixel (pixels.get(), x, y))));

    return image;
}
} // namespace

TEST (HostedEditor, OpensItsOwnFixedSizeWindowInEachTheme)
{
    const WindowManagerAtoms atoms;
    ASSERT_NE (atoms.display, nullptr) << "these tests need an X server";

    checkEditorInEachTheme ({ .captureScreen = captureScreen,
                              .folder = juce::File (ZARN_SCREENSHOT_DIR),
                              .fileNamePrefix = "editor-theme-",
                              .playMilliseconds = 2000,
                              .expectNotResizable = true });
}
