/*
 * Checks how the Theme marks the component that has the keyboard focus: with an outline in the
 * accent colour. A helper puts a window with the Theme on the desktop and moves the real focus to
 * a component, after which a test calls the Theme's drawing method directly and inspects the
 * recorded primitives by their position in the drawing. These tests therefore need a display on
 * which a window can take the focus.
 */
#include "RecordingContext.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

using korvaneui::Theme;
using themetest::record;

namespace
{
/** A window on screen, so that its children can take the keyboard focus. */
struct FocusWindow
{
    FocusWindow()
    {
        window.setSize (300, 200);
        window.setLookAndFeel (&theme);
        // JUCE gives the focus only to a component that is showing, so the window needs a native
        // peer and must be visible before focus() is called.
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~FocusWindow()
    {
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    void focus (juce::Component& c)
    {
        // A component that already has a parent stays there, which lets a test focus a component
        // nested inside a button.
        if (c.getParentComponent() == nullptr)
            window.addAndMakeVisible (c);

        // Plain components do not take the focus unless told to.
        c.setWantsKeyboardFocus (true);
        c.grabKeyboardFocus();
        ASSERT_TRUE (c.hasKeyboardFocus (false));
    }

    Theme theme;
    juce::Component window;
};

/** Expects the second of three primitives, the outline of a body drawn as a rounded rectangle,
    in the accent colour: its stroked bounds are one thickness wider than the shape. */
void expectAccentOutline (const themetest::Drawing& drawn, const Theme& theme, float shapeWidth, float thickness)
{
    // Stops before drawn[1] is read from a drawing that is too short.
    ASSERT_EQ (drawn.size(), 3u);
    EXPECT_EQ (drawn[1].fill.colour, theme.accentColour);
    // Half the stroke lies outside the shape on each side, so a 79 wide shape with a 1.4 stroke
    // measures 80.4.
    EXPECT_NEAR (drawn[1].path.getBounds().getWidth() - shapeWidth, thickness, 1.0e-3);
}
} // namespace

TEST (ThemeFocus, FocusedButtonOrChildGetsTheThickAccentOutline)
{
    FocusWindow w;
    juce::TextButton focusedButton ("RESET"), parentButton;
    juce::Component inner;
    focusedButton.setBounds (10, 10, 80, 32);
    parentButton.setBounds (10, 50, 80, 32);
    w.window.addAndMakeVisible (parentButton);
    parentButton.addAndMakeVisible (inner);
    inner.setBounds (0, 0, 10, 10);

    const auto body = [&] (juce::TextButton& b, bool down)
    {
        return record ([&] (juce::Graphics& g) { w.theme.drawButtonBackground (g, b, {}, down, down); });
    };

    w.focus (focusedButton);

    for (const bool down : { false, true })
    {
        SCOPED_TRACE (down ? "pressed" : "idle");
        expectAccentOutline (body (focusedButton, down), w.theme, 79.0f, 1.4f);
    }

    SCOPED_TRACE ("a focused child");
    // This takes the focus away from focusedButton, so parentButton gets its outline only through
    // its child.
    w.focus (inner);
    expectAccentOutline (body (parentButton, false), w.theme, 79.0f, 1.4f);
}

TEST (ThemeFocus, FocusedComboBoxChangesOnlyItsOutlineColour)
{
    FocusWindow w;
    juce::ComboBox box;
    box.setBounds (10, 10, 224, 32);
    w.focus (box);

    // 223 is the box's width of 224 less half a pixel at each side, and 0.9 is the outline's
    // thickness without focus too.
    expectAccentOutline (record ([&] (juce::Graphics& g) { w.theme.drawComboBox (g, 224, 32, false, 0, 0, 0, 0, box); }),
                         w.theme, 223.0f, 0.9f);
}

TEST (ThemeFocus, FocusedPillKeepsItsFaceButTakesTheAccentOutline)
{
    FocusWindow w;
    juce::ToggleButton toggle ("Trace");
    toggle.setComponentID ("trace");
    toggle.setBounds (10, 10, 80, 24);
    w.focus (toggle);

    const auto drawn = record ([&] (juce::Graphics& g) { w.theme.drawToggleButton (g, toggle, false, false); });
    // Further primitives may follow; only the face and the outline, drawn first, matter here.
    ASSERT_GE (drawn.size(), 2u);
    EXPECT_EQ (drawn[0].fill.colour, w.theme.faceColour);
    EXPECT_EQ (drawn[1].fill.colour, w.theme.accentColour);
}

TEST (ThemeFocus, FocusedLinearSliderOutlinesItsThumbInAccent)
{
    FocusWindow w;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (10, 10, 220, 40);
    w.focus (slider);

    const auto drawn = record ([&] (juce::Graphics& g)
    {
        w.theme.drawLinearSlider (g, 0, 0, 200, 30, 60.0f, 0.0f, 1.0f, juce::Slider::LinearHorizontal, slider);
    });
    ASSERT_FALSE (drawn.empty());
    // The thumb's outline is the last thing drawn.
    EXPECT_EQ (drawn.back().fill.colour, w.theme.accentColour);
}
