/*
 * Logs drawing instead of making pixels: what a paint function draws through juce::Graphics
 * becomes a list of DrawOp records that can be compared one by one. The context holds a current
 * state of transform, clip, brush, font and opacities, with a stack for save and restore, and
 * makeOp copies it into a new record at the moment of drawing. Geometry is stored in device
 * coordinates, so outlines that reach the same place through different transforms match. record
 * runs a paint function against this context, render and paintSoftware paint into a real image,
 * and expectSameDrawing reports where two logs differ.
 */
#include "RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace themetest
{
RecordingContext::RecordingContext (juce::Rectangle<int> canvas)
{
    // The transform starts as identity, so the canvas is already in device coordinates, as the
    // clip must be.
    state.clip = canvas;
}

void RecordingContext::setOrigin (juce::Point<int> o)
{
    addTransform (juce::AffineTransform::translation ((float) o.x, (float) o.y));
}

void RecordingContext::addTransform (const juce::AffineTransform& t)
{
    // The new transform acts first and the existing one after it. With a scale of 2 in force, an
    // origin of (10, 0) takes x = 1 to 11 and then to 22; the other order would give 12.
    state.transform = t.followedBy (state.transform);
}

bool RecordingContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    // The rectangle comes in user coordinates and is rounded outwards in device coordinates: at
    // scale 1.5, a span from 1 to 2 becomes 1.5 to 3 and is kept as 1 to 3. Intersecting means a
    // clip can shrink but not grow until restoreState.
    state.clip = state.clip.getIntersection (r.toFloat().transformedBy (state.transform).getSmallestIntegerContainer());
    return ! state.clip.isEmpty();
}

bool RecordingContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    // The clip is a single rectangle, so a list counts as its bounding box, gaps included.
    return clipToRectangle (list.getBounds());
}

void RecordingContext::clipToPath (const juce::Path& p, const juce::AffineTransform& t)
{
    // The bounds get the path's own transform here and the context's transform in clipToRectangle.
    clipToRectangle (p.getBoundsTransformed (t).getSmallestIntegerContainer());
}

bool RecordingContext::clipRegionIntersects (const juce::Rectangle<int>& r)
{
    return state.clip.intersects (r.toFloat().transformedBy (state.transform).getSmallestIntegerContainer());
}

juce::Rectangle<int> RecordingContext::getClipBounds() const
{
    // Callers expect user coordinates, hence the inverse transform. Rounding outwards can make the
    // result slightly larger than the real clip.
    return state.clip.toFloat().transformedBy (state.transform.inverted()).getSmallestIntegerContainer();
}

void RecordingContext::restoreState()
{
    // A restore without a matching save leaves the state as it is.
    if (! stack.empty())
    {
        state = stack.back();
        stack.pop_back();
    }
}

void RecordingContext::beginTransparencyLayer (float opacity)
{
    // Saving before the multiplication lets endTransparencyLayer bring the old opacity back
    // through restoreState. Nested layers multiply: 0.5 inside 0.5 gives 0.25. A later setOpacity
    // does not undo this, because the layer's factor is kept apart.
    saveState();
    state.layerOpacity *= opacity;
}

DrawOp RecordingContext::makeOp (DrawOp::Kind kind) const
{
    DrawOp op;
    op.kind = kind;
    op.fill = state.fill;
    // Gradient points stay as they were set; this transform takes them to device coordinates, and
    // expectSameFill applies it before comparing.
    op.fill.transform = op.fill.transform.followedBy (state.transform);
    op.opacity = state.opacity * state.layerOpacity;
    op.clip = state.clip;
    return op;
}

void RecordingContext::fillRect (const juce::Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void RecordingContext::fillRect (const juce::Rectangle<float>& r)
{
    // Going through fillPath gives rectangles the same kind of record as other outlines.
    juce::Path p;
    p.addRectangle (r);
    fillPath (p, {});
}

void RecordingContext::fillRectList (const juce::RectangleList<float>& list)
{
    // One record per rectangle, so a list of three counts as three primitives.
    for (const auto& r : list)
        fillRect (r);
}

void RecordingContext::fillPath (const juce::Path& p, const juce::AffineTransform& t)
{
    auto op = makeOp (DrawOp::Kind::fill);
    op.path = p;
    // The path's own transform comes first, then the context's. The copy in the record is changed,
    // not the caller's path.
    op.path.applyTransform (t.followedBy (state.transform));
    ops.push_back (std::move (op));
}

void RecordingContext::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    auto op = makeOp (DrawOp::Kind::image);
    op.image = image;
    op.imageTransform = t.followedBy (state.transform);
    ops.push_back (std::move (op));
}

void RecordingContext::drawLine (const juce::Line<float>& l)
{
    auto op = makeOp (DrawOp::Kind::hairline);
    op.line = l;
    op.line.applyTransform (state.transform);
    ops.push_back (std::move (op));
}

void RecordingContext::drawGlyph (int glyphNumber, const juce::AffineTransform& t)
{
    auto op = makeOp (DrawOp::Kind::glyph);
    op.glyph = glyphNumber;
    op.glyphTransform = t.followedBy (state.transform);
    // The height is the font's own, without the context's scale, which shows in glyphTransform.
    op.fontHeight = state.font.getHeight();
    op.bold = state.font.isBold();
    ops.push_back (std::move (op));
}

juce::String DrawOp::describe() const
{
    juce::String s;

    if (kind == Kind::glyph)
        s << "glyph " << glyph << " at " << glyphTransform.getTranslationX() << "," << glyphTransform.getTranslationY()
          << " height " << fontHeight << (bold ? " bold" : "");
    else if (kind == Kind::image)
        s << "image " << image.getWidth() << "x" << image.getHeight() << " transform " << imageTransform.mat00 << " "
          << imageTransform.mat01 << " " << imageTransform.mat02 << " / " << imageTransform.mat10 << " "
          << imageTransform.mat11 << " " << imageTransform.mat12;
    else if (kind == Kind::hairline)
        s << "hairline " << line.getStart().toString() << " - " << line.getEnd().toString();
    else
        s << "fill " << path.getBounds().toString();

    // Gradient points are printed before the brush transform, so they can differ from the
    // positions that expectSameFill compares.
    if (fill.isGradient())
        s << " gradient " << fill.gradient->getColour (0).toString() << "@" << fill.gradient->point1.toString()
          << " -> " << fill.gradient->getColour (fill.gradient->getNumColours() - 1).toString()
          << "@" << fill.gradient->point2.toString();
    else
        s << " colour " << fill.colour.toString();

    s << " opacity " << opacity << " clip " << clip.toString();
    return s;
}

Drawing record (const std::function<void (juce::Graphics&)>& paint, juce::Rectangle<int> canvas)
{
    RecordingContext context (canvas);
    {
        juce::Graphics g (context);
        paint (g);
    }
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // list would be copied.
    return std::move (context.ops);
}

juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    // The image is cleared, so a pixel nobody paints keeps alpha 0, which tests can check.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        paint (g);
    }
    return image;
}

juce::Image paintSoftware (juce::Component& component, float scale)
{
    // Rounding up keeps a partly covered last column or row: 33 wide at scale 1.5 is 49.5 and
    // gives 50 pixels.
    return render ((int) std::ceil ((float) component.getWidth() * scale), (int) std::ceil ((float) component.getHeight() * scale),
                   [&] (juce::Graphics& g)
                   {
                       g.addTransform (juce::AffineTransform::scale (scale));
                       component.paintEntireComponent (g, true);
                   });
}

void expectNearColour (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The channels arrive as int, so a difference below zero does not wrap: 3 against 5 gives -2,
    // then 2.
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    EXPECT_TRUE (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
                 && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        << "colour " << actual.toString() << ", expected " << expected.toString();
}

namespace
{
std::vector<juce::Point<float>> flatten (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;

    for (juce::PathFlatteningIterator it (p); it.next();)
    {
        // Both ends of each segment are kept, so three segments give six points and a jump between
        // sub-paths stays visible.
        points.emplace_back (it.x1, it.y1);
        points.emplace_back (it.x2, it.y2);
    }

    return points;
}

bool nearPoint (juce::Point<float> a, juce::Point<float> b, float tolerance)
{
    return std::abs (a.x - b.x) <= tolerance && std::abs (a.y - b.y) <= tolerance;
}

void expectSameFill (const DrawOp& a, const DrawOp& e, float tolerance)
{
    // Stops here on a mismatch, since the code below dereferences both gradients after testing
    // just the expected one.
    ASSERT_EQ (a.fill.isGradient(), e.fill.isGradient());

    if (! e.fill.isGradient())
    {
        expectNearColour (a.fill.colour, e.fill.colour);
        return;
    }

    const auto& ga = *a.fill.gradient;
    const auto& ge = *e.fill.gradient;
    EXPECT_EQ (ga.isRadial, ge.isRadial);
    // Compared after the brush transform: a point at 0 moved by 5 equals a point set at 5.
    EXPECT_TRUE (nearPoint (ga.point1.transformedBy (a.fill.transform), ge.point1.transformedBy (e.fill.transform), tolerance)
                 && nearPoint (ga.point2.transformedBy (a.fill.transform), ge.point2.transformedBy (e.fill.transform), tolerance))
        << "gradient " << ga.point1.toString() << " -> " << ga.point2.toString()
        << ", expected " << ge.point1.toString() << " -> " << ge.point2.toString();
    ASSERT_EQ (ga.getNumColours(), ge.getNumColours());

    for (int i = 0; i < ge.getNumColours(); ++i)
    {
        EXPECT_NEAR (ga.getColourPosition (i), ge.getColourPosition (i), 1.0e-6);
        expectNearColour (ga.getColour (i), ge.getColour (i));
    }
}
} // namespace

void expectSameDrawing (const Drawing& actual, const Drawing& expected, float tolerance)
{
    const auto listing = [] (const Drawing& d)
    {
        juce::String s;
        for (const auto& op : d)
            s << "  " << op.describe() << "\n";
        return s;
    };

    // Must end the comparison on unequal counts, because the loop indexes both lists by the
    // expected size.
    ASSERT_EQ (actual.size(), expected.size()) << "drawn:\n" << listing (actual) << "expected:\n" << listing (expected);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("primitive " + std::to_string (i) + ": " + actual[i].describe().toStdString()
                      + "\n  expected: " + expected[i].describe().toStdString());
        const auto& a = actual[i];
        const auto& e = expected[i];

        // The kind decides which fields are filled in, so nothing further is compared once it
        // differs.
        ASSERT_EQ (a.kind, e.kind);
        expectSameFill (a, e, tolerance);
        EXPECT_NEAR (a.opacity, e.opacity, 1.0e-4);
        EXPECT_EQ (a.clip, e.clip);

        switch (e.kind)
        {
            case DrawOp::Kind::fill:
            {
                // The winding rule decides whether an inner outline is a hole, which the points
                // alone would not show.
                EXPECT_EQ (a.path.isUsingNonZeroWinding(), e.path.isUsingNonZeroWinding());
                const auto pa = flatten (a.path), pe = flatten (e.path);
                ASSERT_EQ (pa.size(), pe.size()) << "outline bounds " << a.path.getBounds().toString()
                                                 << ", expected " << e.path.getBounds().toString();
                for (size_t k = 0; k < pe.size(); ++k)
                    ASSERT_TRUE (nearPoint (pa[k], pe[k], tolerance))
                        << "outline point " << k << " " << pa[k].toString() << ", expected " << pe[k].toString();
                break;
            }
            case DrawOp::Kind::hairline:
                EXPECT_TRUE (nearPoint (a.line.getStart(), e.line.getStart(), tolerance)
                             && nearPoint (a.line.getEnd(), e.line.getEnd(), tolerance));
                break;
            case DrawOp::Kind::glyph:
                EXPECT_EQ (a.glyph, e.glyph);
                EXPECT_NEAR (a.glyphTransform.getTranslationX(), e.glyphTransform.getTranslationX(), tolerance);
                EXPECT_NEAR (a.glyphTransform.getTranslationY(), e.glyphTransform.getTranslationY(), tolerance);
                // Scale and font height are checked separately, so a font of 23 at scale 1 does
                // not match one of 11.5 at scale 2.
                EXPECT_NEAR (a.glyphTransform.mat00, e.glyphTransform.mat00, 1.0e-4);
                EXPECT_NEAR (a.fontHeight, e.fontHeight, 1.0e-4);
                EXPECT_EQ (a.bold, e.bold);
                break;
            case DrawOp::Kind::image:
            {
                // Compares the images' sizes, not their pixels.
                EXPECT_EQ (a.image.getBounds(), e.image.getBounds());
                const auto& ta = a.imageTransform;
                const auto& te = e.imageTransform;
                // Scale and shear get the tighter limit because they are multiplied by pixel
                // coordinates: an error of 0.001 over 500 pixels moves the far edge by half a
                // pixel.
                EXPECT_TRUE (std::abs (ta.mat00 - te.mat00) <= 1.0e-4f && std::abs (ta.mat01 - te.mat01) <= 1.0e-4f
                             && std::abs (ta.mat10 - te.mat10) <= 1.0e-4f && std::abs (ta.mat11 - te.mat11) <= 1.0e-4f
                             && nearPoint ({ ta.mat02, ta.mat12 }, { te.mat02, te.mat12 }, tolerance));
                break;
            }
        }
    }
}
} // namespace themetest
