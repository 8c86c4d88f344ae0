// The built bundle's own window, opened through JUCE's VST3 hosting on the X server the tests run
// on: its size, that the host cannot resize it, and a screenshot in each colour theme.
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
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

void storeTheme (int index)
{
    // The UI preference file the plug-in reads when its window opens (KORVANE_UI_PREFS_DIR is set
    // for every test).
    const juce::File folder (juce::SystemStats::getEnvironmentVariable ("KORVANE_UI_PREFS_DIR", {}));
    ASSERT_TRUE (folder.isDirectory() || folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("KorvaneZarnUI.settings")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"theme\" val=\""
                                       + juce::String (index) + "\"/>\n</PROPERTIES>\n"));
}

juce::File screenshotFolder()
{
    return juce::File (ZARN_SCREENSHOT_DIR);
}
} // namespace

TEST (HostedEditor, OpensItsOwnFixedSizeWindowInEachTheme)
{
    const WindowManagerAtoms atoms;
    ASSERT_NE (atoms.display, nullptr) << "these tests need an X server";

    // The window's background in each theme, where nothing else is drawn.
    const juce::uint32 backgrounds[] { 0xfff5f1f2, 0xffd1c8cb, 0xff21191d, 0xff0c090b };
    screenshotFolder().createDirectory();

    for (int index = 0; index < 4; ++index)
    {
        SCOPED_TRACE ("theme " + std::to_string (index));
        storeTheme (index);

        auto instance = loadPlugin();
        ASSERT_NE (instance, nullptr);
        prepare (*instance, 48000.0, 512);

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 920);
        EXPECT_EQ (editor->getHeight(), 560);
        EXPECT_FALSE (editor->isResizable());

        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // A voice-like tone in swelling bursts while the window is open, so the plot and the meters move.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        int block = 0;
        pumpMessagesUntil ([&]
        {
            const auto envelope = 0.9f * std::abs (std::sin ((float) block * 0.07f));

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = (float) (block * buffer.getNumSamples() + i) / 48000.0f;
                const auto sample = envelope * std::sin (juce::MathConstants<float>::twoPi * 220.0f * t);
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample);
            }

            instance->processBlock (buffer, midi);
            ++block;
            return false;
        }, 2000);

        const auto shot = captureScreen (editor->getScreenBounds());
        ASSERT_TRUE (shot.isValid());
        const auto file = screenshotFolder().getChildFile ("editor-theme-" + juce::String (index) + ".png");
        file.deleteFile();
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (shot, *file.createOutputStream()));

        EXPECT_GT (block, 0);
        EXPECT_EQ (shot.getPixelAt (4, 4).getARGB(), backgrounds[index]);
        EXPECT_EQ (shot.getPixelAt (915, 380).getARGB(), backgrounds[index]);

        // As a host does: the view is told it goes before its parent window does.
        editor.reset();
        instance->releaseResources();
    }
}
