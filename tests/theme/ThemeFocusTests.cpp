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
        window.addAndMakeVisible (c);
        c.setWantsKeyboardFocus (true);
        c.grabKeyboardFocus();
        ASSERT_TRUE (c.hasKeyboardFocus (false));
    }

    Theme theme;
    juce::Component window;
};

/** The colour and outline width of the second primitive, the outline of a body drawn as a
    rounded rectangle: its stroked bounds are one thickness wider than the shape. */
float outlineThickness (const themetest::DrawOp& op, float shapeWidth)
{
    return op.path.getBounds().getWidth() - shapeWidth;
}
} // namespace

TEST (ThemeFocus, FocusedButtonGetsTheThickAccentOutline)
{
    FocusWindow w;
    juce::TextButton button ("RESET");
    button.setBounds (10, 10, 80, 32);
    w.focus (button);

    for (const bool down : { false, true })
    {
        SCOPED_TRACE (down ? "pressed" : "idle");
        const auto drawn = record ([&] (juce::Graphics& g) { w.theme.drawButtonBackground (g, button, {}, down, down); });
        ASSERT_EQ (drawn.size(), 3u);
        EXPECT_EQ (drawn[1].fill.colour, w.theme.accentColour);
        EXPECT_NEAR (outlineThickness (drawn[1], 79.0f), 1.4f, 1.0e-3);
    }
}

TEST (ThemeFocus, ButtonWithAFocusedChildCountsAsFocused)
{
    FocusWindow w;
    juce::TextButton button;
    juce::Component inner;
    button.setBounds (10, 10, 80, 32);
    w.window.addAndMakeVisible (button);
    button.addAndMakeVisible (inner);
    inner.setBounds (0, 0, 10, 10);
    inner.setWantsKeyboardFocus (true);
    inner.grabKeyboardFocus();
    ASSERT_TRUE (inner.hasKeyboardFocus (false));

    const auto drawn = record ([&] (juce::Graphics& g) { w.theme.drawButtonBackground (g, button, {}, false, false); });
    ASSERT_EQ (drawn.size(), 3u);
    EXPECT_EQ (drawn[1].fill.colour, w.theme.accentColour);
    EXPECT_NEAR (outlineThickness (drawn[1], 79.0f), 1.4f, 1.0e-3);
}

TEST (ThemeFocus, FocusedComboBoxChangesOnlyItsOutlineColour)
{
    FocusWindow w;
    juce::ComboBox box;
    box.setBounds (10, 10, 224, 32);
    w.focus (box);

    const auto drawn = record ([&] (juce::Graphics& g) { w.theme.drawComboBox (g, 224, 32, false, 0, 0, 0, 0, box); });
    ASSERT_EQ (drawn.size(), 3u);
    EXPECT_EQ (drawn[1].fill.colour, w.theme.accentColour);
    EXPECT_NEAR (outlineThickness (drawn[1], 223.0f), 0.9f, 1.0e-3);
}

TEST (ThemeFocus, FocusedPillKeepsItsFaceButTakesTheAccentOutline)
{
    FocusWindow w;
    juce::ToggleButton toggle ("Trace");
    toggle.setComponentID ("trace");
    toggle.setBounds (10, 10, 80, 24);
    w.focus (toggle);

    const auto drawn = record ([&] (juce::Graphics& g) { w.theme.drawToggleButton (g, toggle, false, false); });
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
    EXPECT_EQ (drawn.back().fill.colour, w.theme.accentColour);
}
