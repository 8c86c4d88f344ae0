#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace themetest
{
/** One primitive that reached the graphics context. Strokes, ellipses, rounded rectangles and
    thick lines all arrive as filled paths, so comparing them also compares stroke widths,
    joints and end caps. Images keep the image itself and where its pixels land. */
struct DrawOp
{
    enum class Kind { fill, hairline, glyph, image };

    Kind kind = Kind::fill;
    juce::Path path;                  // fill: the outline in device coordinates
    juce::FillType fill;              // the brush in use
    float opacity = 1.0f;             // context opacity times enclosing transparency layers
    juce::Rectangle<int> clip;        // clip bounds in device coordinates
    juce::Line<float> line;           // hairline
    int glyph = 0;                    // glyph: number, placement and font
    juce::AffineTransform glyphTransform;
    float fontHeight = 0.0f;
    bool bold = false;
    juce::Image image;                // image: the image drawn and its transform to device coordinates
    juce::AffineTransform imageTransform;

    juce::String describe() const;
};

using Drawing = std::vector<DrawOp>;

/** A graphics context that draws nothing and logs every fill, hairline, glyph and image with the
    brush and clip in force. It is not JUCE's software renderer, and it reports whatever physical
    pixel scale it is given, so it stands in for the other renderers of native windows. */
class RecordingContext final : public juce::LowLevelGraphicsContext
{
public:
    explicit RecordingContext (juce::Rectangle<int> canvas);

    Drawing ops;
    float physicalPixelScale = 1.0f;

    bool isVectorDevice() const override { return false; }
    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override { return physicalPixelScale; }

    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override { return state.clip.isEmpty(); }

    void saveState() override { stack.push_back (state); }
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override { restoreState(); }

    void setFill (const juce::FillType& f) override { state.fill = f; }
    void setOpacity (float o) override { state.opacity = o; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

    void fillRect (const juce::Rectangle<int>&, bool) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;

    void setFont (const juce::Font& f) override { state.font = f; }
    const juce::Font& getFont() override { return state.font; }
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::Rectangle<int> clip;
        juce::FillType fill;
        float opacity = 1.0f;
        float layerOpacity = 1.0f;
        juce::Font font;
    };

    DrawOp makeOp (DrawOp::Kind) const;

    State state;
    std::vector<State> stack;
};

/** What the paint function draws, as the context sees it. */
Drawing record (const std::function<void (juce::Graphics&)>& paint,
                juce::Rectangle<int> canvas = { 0, 0, 1000, 1000 });

/** The same drawing rendered by JUCE's software renderer onto a transparent image. */
juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint);

/** The whole component with its children as JUCE paints it into a software image at the scale,
    as a window without a native renderer of its own is painted. */
juce::Image paintSoftware (juce::Component& component, float scale = 1.0f);

/** Expects the same primitives in the same order, with the same brushes, opacities and clips,
    and outlines and glyph positions equal within the tolerance. */
void expectSameDrawing (const Drawing& actual, const Drawing& expected, float tolerance = 1.0e-3f);

/** Expects two colours to differ by at most the tolerance in every channel. */
void expectNearColour (juce::Colour actual, juce::Colour expected, int tolerance = 1);
} // namespace themetest
