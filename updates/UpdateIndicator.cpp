/*
 * Shows a round badge button that opens a download link when clicked. update stores the snapshot's
 * link and derives the visibility and texts from it; a click runs openDownload, which reads the
 * same stored link and passes it to the opener given at construction. Painting works outward from
 * the component's centre in fixed sizes, so the bounds move the icon but do not scale it.
 */
#include "updates/UpdateIndicator.h"

#include "theme/Theme.h"
#include "updates/UpdateDocument.h"

#include <cmath>
#include <utility>

namespace korvaneupdates
{

namespace
{
constexpr float discRadius = 9.5f;
constexpr float arcRadius = 6.45f;
constexpr float arcStart = 0.65f;
// JUCE measures arc angles clockwise from twelve o'clock, so the arc runs from about 37 degrees to
// 270, which is nine o'clock.
constexpr float arcEnd = 1.5f * juce::MathConstants<float>::pi;

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

Indicator::Indicator (LinkOpener openLink)
    : juce::Button ("Update available"),
      linkOpener (std::move (openLink))
{
    setComponentID ("updateAvailable");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    onClick = [this] { openDownload(); };
    setVisible (false);
}

Indicator::~Indicator() = default;

void Indicator::update (const UpdateSnapshot& snapshot)
{
    // Any other status clears the link, so a new check that reports checking also hides the badge.
    // An empty link fails the prefix test in isValidDownloadUrl.
    downloadUrl = snapshot.status == UpdateStatus::updateAvailable ? snapshot.downloadUrl : juce::String();
    setVisible (isValidDownloadUrl (downloadUrl));
    setTooltip ("Update available: v" + snapshot.latestVersion + ". Click to download.");
    setTitle ("Update available: " + snapshot.latestVersion);
    repaint();
}

void Indicator::launchInBrowser (const juce::URL& url)
{
    // Nothing can be done here about a browser that does not start.
    juce::ignoreUnused (url.launchInDefaultBrowser());
}

void Indicator::openDownload()
{
    // The link is judged again at every click, whatever the badge's visibility says.
    if (linkOpener != nullptr && isValidDownloadUrl (downloadUrl))
        linkOpener (juce::URL (downloadUrl));
}

void Indicator::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto& theme = korvaneui::Theme::getTheme (*this);
    const auto accent = theme.accentColour;

    const juce::Rectangle<float> disc (centre.x - discRadius, centre.y - discRadius, 2.0f * discRadius, 2.0f * discRadius);
    g.setColour (theme.faceColour);
    g.fillEllipse (disc);
    // Keyboard focus brightens this outline as hovering does, but leaves the glow below unchanged.
    g.setColour (accent.withAlpha (shouldDrawButtonAsHighlighted || hasKeyboardFocus (true) ? 0.85f : 0.5f));
    g.drawEllipse (disc, 0.7f);

    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, arcStart, arcEnd, true);

    // The wide, faint stroke goes first so that the sharp arc lies on top of it as if glowing.
    g.setColour (accent.withAlpha (shouldDrawButtonAsHighlighted ? 0.2f : 0.075f));
    g.strokePath (arc, roundStroke (shouldDrawButtonAsHighlighted ? 5.0f : 3.7f));

    g.setColour (accent.withAlpha (shouldDrawButtonAsDown ? 0.65f : 0.98f));
    g.strokePath (arc, roundStroke (1.8f));

    // A chevron at the arc's end, pointing the way the arc runs (clockwise): d along the arc,
    // n across it; the tip stands a little beyond the end point.
    const juce::Point<float> end (centre.x + arcRadius * std::sin (arcEnd), centre.y - arcRadius * std::cos (arcEnd));
    // At 270 degrees the sine is -1 and the cosine 0: end lies 6.45 left of the centre, d is (0,
    // -1), which is up on screen, and n is (1, 0).
    const juce::Point<float> d (std::cos (arcEnd), std::sin (arcEnd));
    const juce::Point<float> n (-d.y, d.x);
    const auto tip = end + d * 0.65f;

    juce::Path head;
    // Both arms start 2.8 behind the tip and 2.1 to either side. Relative to the centre, the tip
    // is at (-6.45, -0.65) and the arms start at (-8.55, 2.15) and (-4.35, 2.15).
    head.startNewSubPath (tip - d * 2.8f - n * 2.1f);
    head.lineTo (tip);
    head.lineTo (tip - d * 2.8f + n * 2.1f);
    g.strokePath (head, roundStroke (1.65f));
}

} // namespace korvaneupdates
