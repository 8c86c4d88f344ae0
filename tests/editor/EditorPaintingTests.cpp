#include "EditorTestSupport.h"

#include "RecordingContext.h"
#include "editor/UiPreferences.h"
#include "theme/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

using namespace editortest;
using themetest::DrawOp;
using themetest::Drawing;
using themetest::paintSoftware;

namespace
{
const juce::Rectangle<int> window { 0, 0, 920, 560 };

// A colour no theme paints at the top-left corner: where it shows, a paint copied the cache image
// instead of drawing the background afresh.
const juce::Colour marker { 0xffff00ff };
constexpr int markerX = 2, markerY = 2;

struct EditorPainting : ::testing::Test
{
    // Every case starts from the default theme and leaves no preference file behind.
    EditorPainting()
    {
        uiPreferencesFile().getParentDirectory().deleteRecursively();
        editor = fixture.makeEditor();

        // Traces that cross the plot, so that a missing or misplaced trace shows.
        for (int k = 0; k < historyLength; ++k)
        {
            Probe::inHistory (*editor)[(size_t) k] = (float) k / (float) historyLength;
            Probe::outHistory (*editor)[(size_t) k] = 1.0f - (float) k / (float) historyLength;
        }
    }

    ~EditorPainting() override
    {
        editor.reset();
        uiPreferencesFile().getParentDirectory().deleteRecursively();
    }

    BackgroundCache& cache() { return Probe::cache (*editor); }
    const korvaneui::Theme& theme() { return Probe::editorTheme (*editor); }

    // Draws through a context that is not JUCE's software renderer, as a window at the given
    // physical-pixel scale hands it to paint: limited to clip, at half opacity, with a colour and
    // font of its own. Whatever path the static layer takes, the live layer must start from that.
    static Drawing recordAt (float scale, juce::Rectangle<int> clip, const std::function<void (juce::Graphics&)>& draw)
    {
        themetest::RecordingContext context ({ 0, 0, 4000, 4000 });
        context.physicalPixelScale = scale;
        {
            juce::Graphics g (context);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (clip);
            g.setColour (juce::Colour (0xff3060c0));
            g.setFont (juce::Font (23.0f, juce::Font::italic));
            g.setOpacity (0.5f);
            draw (g);
        }
        return std::move (context.ops);
    }

    Drawing paintRecorded (float scale, juce::Rectangle<int> clip)
    {
        return recordAt (scale, clip, [this] (juce::Graphics& g) { editor->paint (g); });
    }

    Drawing staticLayer (float scale, juce::Rectangle<int> clip)
    {
        return recordAt (scale, clip, [this] (juce::Graphics& g)
                         {
                             const juce::Graphics::ScopedSaveState saved (g);
                             Probe::paintBackground (*editor, g);
                         });
    }

    // The plot, then the input's and the output's meter, each in its place in the live area.
    Drawing liveLayer (float scale, juce::Rectangle<int> clip)
    {
        return recordAt (scale, clip, [this] (juce::Graphics& g)
                         {
                             auto& e = *editor;
                             drawLevelHistory (g, liveArea::historyPlot, theme(), Probe::inHistory (e),
                                               Probe::outHistory (e), Probe::writeIndex (e));
                             drawMeter (g, liveArea::inputMeter, liveArea::inputReadout, Probe::inMeter (e), false,
                                        theme());
                             drawMeter (g, liveArea::outputMeter, liveArea::outputReadout, Probe::outMeter (e), true,
                                        theme());
                         });
    }

    // The static layer drawn straight into the context, then the live layer over it.
    void expectDirect (const Drawing& ops, float scale, juce::Rectangle<int> clip)
    {
        auto expected = staticLayer (scale, clip);
        const auto live = liveLayer (scale, clip);
        expected.insert (expected.end(), live.begin(), live.end());
        themetest::expectSameDrawing (ops, expected);
    }

    // One copy of the cache image, pixel for pixel onto the device at full opacity, then the live layer.
    void expectBlit (const Drawing& ops, float scale, juce::Rectangle<int> clip)
    {
        ASSERT_FALSE (ops.empty());
        const auto& blit = ops.front();
        ASSERT_EQ (blit.kind, DrawOp::Kind::image) << blit.describe();
        EXPECT_EQ (blit.image.getPixelData(), cache().image.getPixelData());
        EXPECT_FLOAT_EQ (blit.opacity, 1.0f);
        EXPECT_EQ (blit.clip, (clip.toFloat() * scale).getSmallestIntegerContainer());

        const auto& t = blit.imageTransform;
        EXPECT_TRUE (std::abs (t.mat00 - 1.0f) < 1.0e-5f && std::abs (t.mat11 - 1.0f) < 1.0e-5f && t.mat01 == 0.0f
                     && t.mat10 == 0.0f && std::abs (t.mat02) < 1.0e-4f && std::abs (t.mat12) < 1.0e-4f)
            << blit.describe();

        themetest::expectSameDrawing (Drawing (ops.begin() + 1, ops.end()), liveLayer (scale, clip));
    }

    // The background as JUCE's software renderer draws it at the scale, with nothing cached.
    juce::Image renderBackground (float scale)
    {
        return themetest::render (juce::roundToInt (920.0f * scale), juce::roundToInt (560.0f * scale),
                                  [this, scale] (juce::Graphics& g)
                                  {
                                      g.addTransform (juce::AffineTransform::scale (scale));
                                      Probe::paintBackground (*editor, g);
                                  });
    }

    void markCache() { cache().image.setPixelAt (markerX, markerY, marker); }

    EditorFixture fixture;
    std::unique_ptr<MorthZarnEditor> editor;
};

// Every channel of every pixel within the tolerance; reports the first few that are not.
void expectSameImage (const juce::Image& actual, const juce::Image& expected, int tolerance = 1)
{
    ASSERT_EQ (actual.getBounds(), expected.getBounds());
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    int mismatches = 0;

    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x)
        {
            const auto p = a.getPixelColour (x, y), q = e.getPixelColour (x, y);
            const auto near = [tolerance] (int u, int v) { return std::abs (u - v) <= tolerance; };

            if (! (near (p.getAlpha(), q.getAlpha()) && near (p.getRed(), q.getRed())
                   && near (p.getGreen(), q.getGreen()) && near (p.getBlue(), q.getBlue()))
                && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << p.toString() << ", expected " << q.toString();
        }

    EXPECT_EQ (mismatches, 0);
}

bool sameOp (const DrawOp& a, const DrawOp& e)
{
    if (a.kind != e.kind || a.fill.isGradient() || a.fill.colour != e.fill.colour
        || std::abs (a.opacity - e.opacity) > 1.0e-4f)
        return false;

    if (e.kind == DrawOp::Kind::glyph)
        return a.glyph == e.glyph && a.fontHeight == e.fontHeight && a.bold == e.bold
            && std::abs (a.glyphTransform.getTranslationX() - e.glyphTransform.getTranslationX()) < 1.0e-3f
            && std::abs (a.glyphTransform.getTranslationY() - e.glyphTransform.getTranslationY()) < 1.0e-3f;

    const auto ra = a.path.getBounds(), re = e.path.getBounds();
    return std::abs (ra.getX() - re.getX()) < 1.0e-3f && std::abs (ra.getY() - re.getY()) < 1.0e-3f
        && std::abs (ra.getWidth() - re.getWidth()) < 1.0e-3f && std::abs (ra.getHeight() - re.getHeight()) < 1.0e-3f;
}

// Where the primitives of part stand together in drawing, at from or later.
std::optional<size_t> findRun (const Drawing& drawing, const Drawing& part, size_t from)
{
    for (size_t i = from; ! part.empty() && i + part.size() <= drawing.size(); ++i)
    {
        size_t k = 0;

        while (k < part.size() && sameOp (drawing[i + k], part[k]))
            ++k;

        if (k == part.size())
            return i;
    }

    return std::nullopt;
}
} // namespace

TEST_F (EditorPainting, SoftwarePaintDrawsTheBackgroundOnceAndThenOnlyCopiesIt)
{
    paintSoftware (*editor);

    ASSERT_TRUE (cache().valid);
    EXPECT_TRUE (cache().builtWithSoftwareRenderer);
    EXPECT_EQ (cache().image.getBounds(), window);
    EXPECT_EQ (cache().image.getFormat(), juce::Image::RGB);
    expectSameImage (cache().image, renderBackground (1.0f));

    // Drawn afresh, the background would cover the mark; copied, it shows in the window.
    markCache();
    const auto* pixels = cache().image.getPixelData();

    for (int i = 0; i < 2; ++i)
    {
        const auto painted = paintSoftware (*editor);
        EXPECT_EQ (painted.getPixelAt (markerX, markerY), marker) << "paint " << i + 2;
        EXPECT_EQ (painted.getPixelAt (markerX + 2, markerY), theme().backgroundColour);
    }

    EXPECT_EQ (cache().image.getPixelData(), pixels);
    EXPECT_EQ (cache().image.getPixelAt (markerX, markerY), marker);
}

TEST_F (EditorPainting, OtherRenderersDrawDirectlyFirstThenBuildThenOnlyCopy)
{
    constexpr auto scale = 2.0f;
    cache().invalidate();

    expectDirect (paintRecorded (scale, window), scale, window);
    EXPECT_FALSE (cache().valid);
    EXPECT_FALSE (cache().image.isValid());

    expectBlit (paintRecorded (scale, window), scale, window);
    ASSERT_TRUE (cache().valid);
    EXPECT_FALSE (cache().builtWithSoftwareRenderer);
    EXPECT_EQ (cache().image.getBounds(), juce::Rectangle<int> (0, 0, 1840, 1120));
    expectSameImage (cache().image, renderBackground (scale));

    markCache();
    const auto* pixels = cache().image.getPixelData();
    expectBlit (paintRecorded (scale, window), scale, window);
    EXPECT_EQ (cache().image.getPixelData(), pixels);
    EXPECT_EQ (cache().image.getPixelAt (markerX, markerY), marker) << "the third paint only copies";
}

TEST_F (EditorPainting, RepaintAreaOutsideTheWindowDrawsNothingAndTheLiveAreaOnlyItsLayer)
{
    constexpr auto scale = 1.5f;
    const juce::Rectangle<int> beside (925, 0, 60, 40);
    cache().invalidate();

    expectDirect (paintRecorded (scale, window), scale, window);
    const auto pending = cache().pendingHash;

    // Beside the window: no static layer, and the live layer culls itself; the pending state stays.
    EXPECT_TRUE (paintRecorded (scale, beside).empty());
    EXPECT_FALSE (cache().valid);
    EXPECT_TRUE (cache().hasPendingHash);
    EXPECT_EQ (cache().pendingHash, pending);

    // The timer's repaints: the same state again builds, and from then on each one copies.
    expectBlit (paintRecorded (scale, liveArea::bounds), scale, liveArea::bounds);
    ASSERT_TRUE (cache().valid);
    markCache();

    expectBlit (paintRecorded (scale, liveArea::bounds), scale, liveArea::bounds);
    EXPECT_EQ (cache().image.getPixelAt (markerX, markerY), marker);

    const auto* pixels = cache().image.getPixelData();
    EXPECT_TRUE (paintRecorded (scale, beside).empty());
    EXPECT_TRUE (cache().valid);
    EXPECT_EQ (cache().image.getPixelData(), pixels);
}

TEST_F (EditorPainting, ThemeButtonEmptiesTheCacheAndTheNextPaintRebuildsInTheNewColours)
{
    ASSERT_EQ (theme().themeIndex, 1);
    paintSoftware (*editor);
    ASSERT_TRUE (cache().valid);

    Probe::theme (*editor).onClick();
    EXPECT_FALSE (cache().valid);
    EXPECT_FALSE (cache().image.isValid());
    EXPECT_FALSE (cache().hasPendingHash);

    korvaneui::Theme darkGray;
    darkGray.setTheme (2);
    const auto painted = paintSoftware (*editor);
    EXPECT_EQ (painted.getPixelAt (4, 4), darkGray.backgroundColour);
    EXPECT_TRUE (cache().valid);
    EXPECT_EQ (cache().builtKey, backgroundKey (2));
    EXPECT_EQ (cache().image.getPixelAt (4, 4), darkGray.backgroundColour);
}

TEST_F (EditorPainting, CachedPictureEqualsDirectDrawingAtSubPixelOffsets)
{
    // At scale 1.25 the origin (1, 1) lands on the physical (1.25, 1.25) and (3, 5) on (3.75, 6.25).
    constexpr auto scale = 1.25f;
    juce::Component parent;
    parent.setSize (930, 570);
    parent.addAndMakeVisible (*editor);

    struct Row
    {
        juce::Point<int> position;
        juce::Point<float> fraction;
    };
    const Row rows[] { { { 1, 1 }, { 0.25f, 0.25f } }, { { 3, 5 }, { 0.75f, 0.25f } } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("editor at " + row.position.toString().toStdString());
        editor->setTopLeftPosition (row.position);
        cache().maxBytes = 33554432;

        const auto built = paintSoftware (parent, scale);
        EXPECT_EQ (cache().builtFraction, row.fraction);
        EXPECT_EQ (cache().image.getBounds(), juce::Rectangle<int> (0, 0, 1151, 701));
        const auto copied = paintSoftware (parent, scale);

        // No image fits in zero bytes, so every paint draws the background directly.
        cache().maxBytes = 0;
        const auto direct = paintSoftware (parent, scale);
        EXPECT_FALSE (cache().image.isValid());

        // JUCE's rasteriser itself puts a curved anti-aliased edge up to 2 levels apart when it
        // draws the same path one whole device pixel further on (the header panel's corner does
        // so at (1, 1)); a shifted, resampled or missing column differs by far more.
        expectSameImage (built, direct, 2);
        expectSameImage (copied, direct, 2);
    }

    parent.removeChildComponent (editor.get());
}

TEST_F (EditorPainting, BackgroundTextsSwatchesAndLinesInEveryTheme)
{
    struct Row
    {
        juce::Colour korvaneui::Theme::*colour;
        float alpha;                       // below 1: replaces the role's alpha
        juce::Rectangle<float> box;        // a filled rectangle, or the box of the text
        const char* text = nullptr;
        float height = 0.0f;
        bool bold = false;
        juce::Justification justification = juce::Justification::centredLeft;
    };

    using T = korvaneui::Theme;
    const auto centred = juce::Justification::centred;

    // In drawing order; vertical lines are one pixel wide from top to bottom.
    const Row rows[] {
        { &T::backgroundColour, 1.0f, { 0, 0, 920, 560 } },
        { &T::accentColour, 1.0f, { 27, 22, 1, 28 } },
        { &T::textColour, 1.0f, { 198, 17, 114, 24 }, "ZARN", 18.0f, true },
        { &T::secondaryTextColour, 1.0f, { 198, 40, 175, 13 }, "VOCALS & MORE", 9.0f },
        { &T::outlineColour, 0.55f, { 312, 90, 1, 270 } },
        { &T::secondaryTextColour, 1.0f, { 348, 94, 170, 20 }, "LEVEL HISTORY", 10.0f, true },
        { &T::accentColour, 1.0f, { 665, 101, 14, 2 } },
        { &T::accentColour, 1.0f, { 684, 94, 25, 18 }, "IN", 9.0f },
        { &T::traceColour, 1.0f, { 712, 101, 14, 2 } },
        { &T::traceColour, 1.0f, { 731, 94, 30, 18 }, "OUT", 9.0f },
        { &T::accentColour, 1.0f, { 778, 96, 44, 18 }, "IN", 10.0f, true, centred },
        { &T::traceColour, 1.0f, { 836, 96, 44, 18 }, "OUT", 10.0f, true, centred },
        { &T::secondaryTextColour, 1.0f, { 348, 330, 402, 26 }, "COMPRESS  /  DISTORT  /  KEEP THE WORDS", 10.0f },
        { &T::outlineColour, 0.5f, { 196, 405, 1, 110 } },
        { &T::outlineColour, 0.5f, { 372, 405, 1, 110 } },
        { &T::outlineColour, 0.5f, { 548, 405, 1, 110 } },
        { &T::outlineColour, 0.5f, { 724, 405, 1, 110 } },
        { &T::secondaryTextColour, 1.0f, { 24, 535, 223, 20 }, "KORVANE ZARN 1.0.8  /  4x OS", 9.0f },
    };

    for (int index = 0; index < korvaneui::numThemes; ++index)
    {
        Probe::editorTheme (*editor).setTheme (index);
        const auto drawing = themetest::record ([this] (juce::Graphics& g) { Probe::paintBackground (*editor, g); }, window);
        size_t next = 0;

        for (const auto& row : rows)
        {
            SCOPED_TRACE ("theme " + juce::String (index) + ": "
                          + (row.text != nullptr ? juce::String (row.text) : row.box.toString()));
            const auto role = theme().*row.colour;
            const auto colour = row.alpha < 1.0f ? role.withAlpha (row.alpha) : role;
            const auto expected = themetest::record ([&] (juce::Graphics& g)
                                                     {
                                                         g.setColour (colour);

                                                         if (row.text == nullptr)
                                                         {
                                                             g.fillRect (row.box);
                                                             return;
                                                         }

                                                         g.setFont (juce::Font (row.height, row.bold ? juce::Font::bold
                                                                                                     : juce::Font::plain));
                                                         g.drawText (row.text, row.box, row.justification, true);
                                                     },
                                                     window);

            const auto at = findRun (drawing, expected, next);
            ASSERT_TRUE (at.has_value()) << "not drawn after the previous row";
            next = *at + expected.size();
        }
    }
}
