/*
 * Checks the update badge from the outside: which snapshots make it appear, what its texts say,
 * what a click opens and what it paints. Behaviour tests feed snapshots to update() and call
 * onClick directly, with a list of collected links in place of a browser. Painting tests put the
 * badge in a parent that carries the look and feel, record its drawing and compare it with one
 * worked out by hand.
 */
#include "UpdateIndicatorTestSupport.h"
#include "UpdateTestSupport.h"

#include "theme/Theme.h"
#include "updates/UpdateIndicator.h"

#include <gtest/gtest.h>

#include <vector>

using korvaneupdates::Indicator;
using korvaneupdates::UpdateSnapshot;
using korvaneupdates::UpdateStatus;

namespace
{
// Stands in for the browser: every link a click would open.
struct OpenedLinks
{
    std::vector<juce::String> links;
    // The returned function keeps a pointer to this object, so the object must outlive the badge
    // and stay where it is.
    Indicator::LinkOpener opener() { return [this] (const juce::URL& url) { links.push_back (url.toString (false)); }; }
};

const juce::String validLink = updatetests::downloadPrefix() + "update-1.0.9.zip";

UpdateSnapshot snapshotOf (UpdateStatus status, const juce::String& link, const juce::String& version = "1.0.9")
{
    // The generation is 1 for each snapshot. A second update with the same number still has to
    // take effect, as the tests that update twice require.
    return { status, version, link, 1 };
}

// A badge inside a parent that carries the look and feel, as in the editor's header.
struct Header
{
    explicit Header (juce::LookAndFeel& lookAndFeel, int width = 24, int height = 24)
    {
        parent.setLookAndFeel (&lookAndFeel);
        parent.setSize (400, 60);
        // addChildComponent leaves the badge hidden, unlike addAndMakeVisible, so showing it is
        // left to update().
        parent.addChildComponent (badge);
        badge.setBounds (321, 24, width, height);
    }

    // The look and feel belongs to the caller, so the parent lets go of it before it can
    // disappear.
    ~Header() { parent.setLookAndFeel (nullptr); }

    // Must stay declared before the badge, whose initialiser calls opener() on it; it is then also
    // destroyed after the badge.
    OpenedLinks opened;
    juce::Component parent;
    Indicator badge { opened.opener() };
};
} // namespace

TEST (UpdateIndicator, StartsHiddenWithItsFixedSettings)
{
    OpenedLinks opened;
    Indicator badge (opened.opener());

    EXPECT_FALSE (badge.isVisible());
    EXPECT_EQ (badge.getName(), "Update available");
    EXPECT_EQ (badge.getComponentID(), "updateAvailable");
    EXPECT_TRUE (badge.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (badge.getDownloadUrl().isEmpty());

    // The handler is in place from construction, and calling it without a link has to be harmless.
    ASSERT_TRUE (badge.onClick != nullptr);
    badge.onClick();
    EXPECT_TRUE (opened.links.empty());
}

TEST (UpdateIndicator, ShowsAndOpensOnlyAnAvailableUpdateWithAValidLink)
{
    struct Case { const char* name; UpdateStatus status; juce::String link; bool shown; juce::String kept; };
    const juce::String invalidLink = updatetests::downloadPrefix() + "update-1.0.9.exe";
    const Case cases[] {
        { "update available, valid link",   UpdateStatus::updateAvailable, validLink,   true,  validLink },
        { "up to date",                     UpdateStatus::upToDate,        validLink,   false, {} },
        { "failed",                         UpdateStatus::failed,          validLink,   false, {} },
        { "checking",                       UpdateStatus::checking,        validLink,   false, {} },
        { "idle",                           UpdateStatus::idle,            validLink,   false, {} },
        // The link is kept but judged again at the click, which therefore opens nothing.
        { "update available, invalid link", UpdateStatus::updateAvailable, invalidLink, false, invalidLink },
        { "update available, no link",      UpdateStatus::updateAvailable, {},          false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // On a new badge, a row that expects it hidden would pass even if update() did nothing.
        // The second round starts from a shown badge, so the update has to hide it and also
        // replace or drop the earlier link.
        for (const bool shownBefore : { false, true })
        {
            SCOPED_TRACE (shownBefore ? "after a badge was shown" : "on a new badge");
            OpenedLinks opened;
            Indicator badge (opened.opener());

            if (shownBefore)
                badge.update (snapshotOf (UpdateStatus::updateAvailable, validLink));

            badge.update (snapshotOf (c.status, c.link));
            EXPECT_EQ (badge.isVisible(), c.shown);
            EXPECT_EQ (badge.getDownloadUrl(), c.kept);

            badge.onClick();
            EXPECT_EQ (opened.links, c.shown ? std::vector<juce::String> { validLink } : std::vector<juce::String> {});
        }
    }
}

TEST (UpdateIndicator, TooltipAndTitleNameTheVersionOnEveryUpdate)
{
    OpenedLinks opened;
    Indicator badge (opened.opener());

    // The tooltip puts a "v" before the version and the title does not.
    badge.update (snapshotOf (UpdateStatus::updateAvailable, validLink, "1.0.9"));
    EXPECT_EQ (badge.getTooltip(), "Update available: v1.0.9. Click to download.");
    EXPECT_EQ (badge.getTitle(), "Update available: 1.0.9");

    // Hidden, but the texts still follow the snapshot.
    badge.update (snapshotOf (UpdateStatus::upToDate, {}, "1.0.10"));
    EXPECT_EQ (badge.getTooltip(), "Update available: v1.0.10. Click to download.");
    EXPECT_EQ (badge.getTitle(), "Update available: 1.0.10");
}

TEST (UpdateIndicator, EveryClickOpensTheLinkAndLeavesTheBadgeShown)
{
    OpenedLinks opened;
    Indicator badge (opened.opener());
    badge.update (snapshotOf (UpdateStatus::updateAvailable, validLink));

    badge.onClick();
    EXPECT_TRUE (badge.isVisible());
    badge.onClick();
    EXPECT_TRUE (badge.isVisible());

    // Two clicks give two entries: opening a link does not use it up.
    EXPECT_EQ (opened.links, (std::vector<juce::String> { validLink, validLink }));
}

TEST (UpdateIndicator, PaintsDiscRingArcAndArrowInTheHeadersTheme)
{
    korvaneui::Theme theme;
    // The expected colours are read from this same object, so the test does not depend on what
    // they are.
    theme.setTheme (2);

    struct Case { const char* name; juce::Button::ButtonState state; indicatortest::BadgeLook look; };
    // Hovering lifts the ring from 0.5 to 0.85 and the glow from 0.075 to 0.2, and widens the glow
    // from 3.7 to 5. Pressing keeps all that and only dims the line from 0.98 to 0.65.
    const Case cases[] {
        { "idle",    juce::Button::buttonNormal, indicatortest::idleLook },
        { "hovered", juce::Button::buttonOver,   { 0.85f, 0.2f, 5.0f, 0.98f } },
        { "pressed", juce::Button::buttonDown,   { 0.85f, 0.2f, 5.0f, 0.65f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new header for each row keeps the button state of one from reaching the next.
        Header header (theme);
        header.badge.update (snapshotOf (UpdateStatus::updateAvailable, validLink));
        header.badge.setState (c.state);

        themetest::expectSameDrawing (indicatortest::drawnBadge (header.badge),
                                      indicatortest::expectedBadge (12.0f, 12.0f, theme.faceColour, theme.accentColour, c.look));
    }
}

TEST (UpdateIndicator, CentresItsDrawingInItsOwnBounds)
{
    korvaneui::Theme theme;
    // The centre is half of each side: 31 / 2 = 15.5 and 20 / 2 = 10. The odd width shows that the
    // half pixel is kept, and the unequal sides that the axes are not mixed up.
    Header header (theme, 31, 20);

    // No snapshot was given, so the badge is still hidden; paintEntireComponent draws it
    // regardless.
    themetest::expectSameDrawing (indicatortest::drawnBadge (header.badge),
                                  indicatortest::expectedBadge (15.5f, 10.0f, theme.faceColour, theme.accentColour,
                                                                indicatortest::idleLook));
}

TEST (UpdateIndicator, UnderAnotherLookAndFeelPaintsInTheDefaultThemesColours)
{
    // This look and feel is not a Theme and has no face or accent colour to offer, so the badge
    // has to fall back on fixed ones instead of relying on the type.
    juce::LookAndFeel_V4 other;
    Header header (other);

    // Light gray: face e9e1e4, accent b61e34.
    themetest::expectSameDrawing (indicatortest::drawnBadge (header.badge),
                                  indicatortest::expectedBadge (12.0f, 12.0f, juce::Colour (0xffe9e1e4), juce::Colour (0xffb61e34),
                                                                indicatortest::idleLook));
}
