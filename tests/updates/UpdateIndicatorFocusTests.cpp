/*
 * Checks that the badge's ring rises from its idle alpha of 0.5 to 0.85 while the badge or a
 * component inside it holds the keyboard focus, with glow and arc left at their idle values. Each
 * drawing is recorded and compared with one worked out by hand.
 */
#include "UpdateIndicatorTestSupport.h"

#include "theme/Theme.h"
#include "updates/UpdateIndicator.h"

#include <gtest/gtest.h>

namespace
{
// A window on screen, so that the badge or a child of it can take the keyboard focus.
struct FocusWindow
{
    FocusWindow()
    {
        window.setLookAndFeel (&theme);
        window.setSize (400, 60);
        window.addAndMakeVisible (badge);
        badge.setBounds (321, 24, 24, 24);
        badge.addAndMakeVisible (inner);
        inner.setBounds (0, 0, 4, 4);
        inner.setWantsKeyboardFocus (true);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~FocusWindow()
    {
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    // Members are destroyed in reverse order, so the theme outlives the window and badge that draw
    // with it.
    korvaneui::Theme theme;
    juce::Component window;
    korvaneupdates::Indicator badge { [] (const juce::URL&) {} };
    juce::Component inner;
};
} // namespace

TEST (UpdateIndicatorFocus, KeyboardFocusBrightensOnlyTheRing)
{
    FocusWindow w;

    // The cast gives both list entries the same pointer type, without which the list's type cannot
    // be deduced.
    for (auto* focused : { static_cast<juce::Component*> (&w.badge), &w.inner })
    {
        SCOPED_TRACE (focused == &w.badge ? "the badge focused" : "a child of the badge focused");
        focused->grabKeyboardFocus();
        // Passing false leaves out children, so focus must sit on this very component. Without
        // focus the comparison below would say nothing.
        ASSERT_TRUE (focused->hasKeyboardFocus (false));

        themetest::expectSameDrawing (indicatortest::drawnBadge (w.badge),
                                      indicatortest::expectedBadge (12.0f, 12.0f, w.theme.faceColour, w.theme.accentColour,
                                                                    { 0.85f, 0.075f, 3.7f, 0.98f }));
    }
}
