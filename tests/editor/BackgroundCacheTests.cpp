/*
 * Checks when a cached static background is drawn, built into an image, copied or skipped, and
 * that the copy looks like direct drawing. The fixture puts an owner component inside a larger
 * parent; its paint refills the build budget, paints the static layer through the cache and then a
 * half-opaque live rectangle. Paints into a software image are judged by their pixels. Paints into
 * a recording context go through recordPaint, where classify turns the operations and the number
 * of background paints into one word. Tests compare sequences of these words, so the order of
 * paints matters: the cache keeps its image and pending state from one paint to the next.
 */
#include "editor/BackgroundCache.h"
#include "editor/LevelDisplay.h"

#include "RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using themetest::DrawOp;
using themetest::RecordingContext;

// Set before the static layer is painted and compared afterwards, so a colour or opacity that the
// cache leaves behind in the caller's graphics state shows up in classify.
const juce::Colour liveColour (0xff10c0f0);
const juce::Colour markColour (0xffe0a030);
// Spans x 100.3 to 300.5 and y 50.6 to 170.7. At scale 1 the pixels 99 and 301 lie just outside
// and (200, 110) well inside; the tests probe these points, so moving the rectangle means moving
// them too.
const juce::Rectangle<float> markArea (100.3f, 50.6f, 200.2f, 120.1f);

// A component that paints through a function, like the editor that owns the cache.
struct Owner final : juce::Component
{
    // Called without a check, and an empty std::function throws, so it has to be set before the
    // owner is first painted.
    std::function<void (juce::Graphics&)> onPaint;
    void paint (juce::Graphics& g) override { onPaint (g); }
};

class BackgroundCacheTest : public ::testing::Test
{
protected:
    BackgroundCacheTest()
    {
        // 20 larger than the owner each way: the owner can move to (3, 5) without being cut off,
        // and a clip at x = 930 lies beside it yet inside the parent.
        parent.setSize (940, 580);
        parent.addAndMakeVisible (owner);
        owner.setBounds (0, 0, 920, 560);
        owner.onPaint = [this] (juce::Graphics& g) { paintLikeTheEditor (g); };
        cache.owner = &owner;
    }

    // The editor's paint: a fresh budget, the static layer, then the live layer in the state it was given.
    void paintLikeTheEditor (juce::Graphics& g)
    {
        // The budget is no member of the cache, so it outlives a paint. Left at 0 by an earlier
        // build, it would make the next repeated miss draw directly instead of building.
        cacheBuildBudget = 1;
        // Tells classify that the last operation belongs to the live layer. recordPaint clears the
        // flag first, so paints that call only the cache have nothing taken off.
        liveDrawn = true;
        g.setColour (liveColour);
        g.setOpacity (0.5f);
        cache.paintStatic (g, owner.getLocalBounds(), themeIndex, painter());
        g.fillRect (liveArea::historyPlot);
    }

    // A recognisable static layer with anti-aliased edges at sub-pixel positions, which shows any
    // offset or resampling of the cached copy.
    void paintBackground (juce::Graphics& g)
    {
        // Goes up for a direct paint and for a build alike; only the recorded operations tell
        // where the shapes went.
        ++backgroundPaints;

        // Tests switch the fill off to see what the image held before the painter ran.
        if (fillBackground)
            g.fillAll (background);

        g.setColour (markColour);
        g.fillRect (markArea);
        g.fillEllipse (600.4f, 300.7f, 91.3f, 57.9f);
        g.drawLine (20.2f, 500.5f, 880.7f, 410.1f, 1.3f);
    }

    // The returned function reads the fixture's members when it runs, so a test may change the
    // layer between paints without making a new painter.
    std::function<void (juce::Graphics&)> painter()
    {
        return [this] (juce::Graphics& g) { paintBackground (g); };
    }

    // The whole parent, painted by JUCE into a software image at the given scale.
    juce::Image paintSoftware (float scale = 1.0f) { return themetest::paintSoftware (parent, scale); }

    // Runs paint on a context that is not the software renderer and says what the static layer
    // took: "nothing", "direct", "built" (drawn into the image, then blitted) or "blitted".
    std::string recordPaint (const std::function<void (juce::Graphics&)>& paint, float scale = 1.0f)
    {
        // Large enough for the largest finite scale used: at 4.05 the parent covers 3807 x 2349
        // device pixels, so the context's edge cuts nothing off.
        RecordingContext context ({ 0, 0, 4000, 4000 });
        context.physicalPixelScale = scale;
        const auto paintsBefore = backgroundPaints;
        liveDrawn = false;
        {
            // The inner scope ends the Graphics object before the operations are moved out of the
            // context it refers to.
            juce::Graphics g (context);

            // As a real window's context: a reported scale is also its transform.
            if (std::isfinite (scale) && scale > 0.0f)
                g.addTransform (juce::AffineTransform::scale (scale));

            paint (g);
        }
        ops = std::move (context.ops);
        return classify (backgroundPaints - paintsBefore);
    }

    std::string paintRecorded (float scale = 1.0f)
    {
        // Painting starts at the parent, so the owner's position and clip reach the cache through
        // the graphics state, as they would in a window.
        return recordPaint ([this] (juce::Graphics& g) { parent.paintEntireComponent (g, true); }, scale);
    }

    // Paints once per theme on the same cache, so each outcome depends on those before it. The
    // fixture's themeIndex keeps the last value afterwards.
    std::vector<std::string> paintRecorded (const std::vector<int>& themes)
    {
        std::vector<std::string> outcomes;

        for (auto theme : themes)
        {
            themeIndex = theme;
            outcomes.push_back (paintRecorded());
        }

        return outcomes;
    }

    // Removes the live rectangle before counting; otherwise a plain copy would show one image and
    // one other primitive and match no outcome. Checks here use EXPECT because ASSERT works only
    // in functions that return void.
    std::string classify (int paints)
    {
        // The live layer comes last, with the colour and opacity it had before the static layer.
        if (liveDrawn)
        {
            if (ops.empty())
                return "no live layer";

            EXPECT_EQ (ops.back().fill.colour, liveColour);
            EXPECT_FLOAT_EQ (ops.back().opacity, 0.5f);
            ops.pop_back();
        }

        int images = 0;

        for (const auto& op : ops)
            if (op.kind == DrawOp::Kind::image)
                ++images;

        const auto others = (int) ops.size() - images;

        if (paints == 0 && ops.empty())
            return "nothing";
        if (paints == 1 && images == 0 && others > 0)
            return "direct";
        // While building, the background's shapes go into the image rather than this context, so
        // just the copy is recorded. A direct paint is the opposite: shapes and no image.
        if (paints == 1 && images == 1 && others == 0)
            return "built";
        if (paints == 0 && images == 1 && others == 0)
            return "blitted";
        // Spells out the counts so that a failed comparison explains itself. Paints through two
        // caches can also end here, but their caller ignores the result.
        return "unexpected: " + std::to_string (paints) + " background paints, " + std::to_string (images)
             + " images, " + std::to_string (others) + " other primitives";
    }

    // juce::Image is a shared handle, so equal pointers mean the same pixel storage, not merely
    // equal pictures.
    static const juce::ImagePixelData* pixels (const juce::Image& image) { return image.getPixelData(); }

    // Declaration order matters on destruction: the cache goes before the owner it points to, and
    // the owner goes before its parent, removing itself as a child.
    juce::Component parent;
    Owner owner;
    BackgroundCache cache;
    int themeIndex = 0;
    int backgroundPaints = 0;
    bool fillBackground = true;
    bool liveDrawn = false;
    juce::Colour background { 0xff204060 };
    themetest::Drawing ops;
};

void expectSameImage (const juce::Image& actual, const juce::Image& expected)
{
    ASSERT_EQ (actual.getBounds(), expected.getBounds());
    int mismatches = 0;

    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            // One level of rounding difference per channel is accepted; a shifted or resampled
            // edge would differ by more.
            const auto near = [] (int p, int q) { return std::abs (p - q) <= 1; };

            // The increment sits behind the comparison, so it runs only for a differing pixel. All
            // of them are counted, but only the first five are printed, which keeps a wholly wrong
            // image from flooding the log.
            if (! (near (a.getAlpha(), e.getAlpha()) && near (a.getRed(), e.getRed())
                   && near (a.getGreen(), e.getGreen()) && near (a.getBlue(), e.getBlue()))
                && ++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << a.toString() << ", expected " << e.toString();
        }

    EXPECT_EQ (mismatches, 0);
}
} // namespace

TEST (BackgroundCacheHash, FollowsTheByteDefinition)
{
    constexpr std::uint64_t start = 0x14650fb0739d0383ull, prime = 0x100000001b3ull;
    // With a length of 0 the pointer is not read and the start value comes back unchanged.
    EXPECT_EQ (cacheHash (nullptr, 0), start);

    const std::uint8_t bytes[] = { 0x4b, 0x5a };
    // Fixes the order of the steps: xor with the byte, then multiply. Swapping them, or the two
    // bytes, would give another value.
    EXPECT_EQ (cacheHash (bytes, 2), (((start ^ 0x4bu) * prime) ^ 0x5au) * prime);

    // Worked out byte by byte outside the code: the theme index least significant byte first, in
    // two's complement, and the state as key, bounds and the scale's and offset's bit patterns.
    EXPECT_EQ (backgroundKey (0), 0x315446a086a23133ull);
    EXPECT_EQ (backgroundKey (1), 0x91599a98306c74a2ull);
    EXPECT_EQ (backgroundKey (-2), 0x1b5d186f730673feull);
    // The seven values after the key are distinct and non-zero, so leaving one out or swapping two
    // would change the hash.
    EXPECT_EQ (stateHash (0x91599a98306c74a2ull, { -3, 7, 920, 560 }, 1.25f, { 0.75f, 0.25f }), 0xdada7c49dc4af881ull);
}

TEST (BackgroundCacheSize, ScaleHasAFloorOfOneHundredth)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // Not a number and negative infinity fall to the floor, but positive infinity passes through,
    // leaving it to the size check to refuse.
    const std::vector<std::pair<float, float>> cases { { 1.25f, 1.25f }, { 0.01f, 0.01f }, { 0.005f, 0.01f },
                                                       { 0.0f, 0.01f },  { -2.0f, 0.01f }, { -inf, 0.01f },
                                                       { inf, inf },     { std::nanf (""), 0.01f } };

    for (const auto& [input, expected] : cases)
        EXPECT_EQ (cacheScale (input), expected) << "scale " << input;
}

TEST (BackgroundCacheSize, CountsWidthTimesHeightTimesFourWithoutOverflow)
{
    constexpr auto maxBytes = std::uint64_t { 33554432 };
    // With the byte budget out of the way, a refusal must come from the size itself being
    // unusable.
    constexpr auto unlimited = std::numeric_limits<std::uint64_t>::max();
    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
        float scale;
        juce::Point<float> fraction;
        std::uint64_t maxBytes;
        bool exceeds;
    };
    // Sides are rounded up after the offset is added: 10 + 0.5 becomes 11 columns, and 11 x 10 x 4
    // = 440 exceeds 400. For the long lines, 2^29 pixels take 2^31 bytes, one more than an int
    // holds, while 2^29 - 32 take 2^31 - 128 and fit. The width 2^28 - 16 is exact as a float, so
    // rounding cannot blur that case.
    const Case cases[] = {
        { "3680 x 2240 x 4 = 32,972,800 at scale 4", { 0, 0, 920, 560 }, 4.0f, {}, maxBytes, false },
        { "3727 x 2268 x 4 = 33,811,344 at scale 4.05", { 0, 0, 920, 560 }, 4.05f, {}, maxBytes, true },
        { "exactly the limit", { 0, 0, 10, 10 }, 1.0f, {}, 400, false },
        { "one byte over", { 0, 0, 10, 10 }, 1.0f, {}, 399, true },
        { "the offset adds a column", { 0, 0, 10, 10 }, 1.0f, { 0.5f, 0.0f }, 400, true },
        { "infinite scale", { 0, 0, 920, 560 }, std::numeric_limits<float>::infinity(), {}, unlimited, true },
        { "scale not a number", { 0, 0, 920, 560 }, std::nanf (""), {}, unlimited, true },
        { "2^32 x 2^32 x 4 wraps to 0 in 64 bits", { 0, 0, 65536, 65536 }, 65536.0f, {}, maxBytes, true },
        { "side beyond any byte count", { 0, 0, 920, 560 }, 1.0e30f, {}, unlimited, true },
        { "a line of 2^29 pixels overflows an int's byte count", { 0, 0, 1 << 28, 1 }, 2.0f, {}, unlimited, true },
        { "a line of 2^29 - 32 pixels", { 0, 0, (1 << 28) - 16, 1 }, 2.0f, {}, unlimited, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (exceedsCacheBudget (c.bounds, c.scale, c.fraction, c.maxBytes), c.exceeds) << c.name;
}

TEST_F (BackgroundCacheTest, SoftwareRendererBuildsOnceAndThenOnlyBlits)
{
    // The owner sits at the parent's origin and the scale is 1, so the same coordinates serve both
    // the cache image and the painted window.
    const auto expectLayer = [this] (const juce::Image& image, const char* what)
    {
        EXPECT_EQ (image.getPixelAt (5, 5), background) << what;
        EXPECT_EQ (image.getPixelAt (200, 110), markColour) << what;
        EXPECT_EQ (image.getPixelAt (99, 110), background) << what;
        EXPECT_EQ (image.getPixelAt (301, 110), background) << what;
    };

    const auto first = paintSoftware();
    EXPECT_EQ (backgroundPaints, 1);
    ASSERT_TRUE (cache.valid);
    EXPECT_TRUE (cache.builtWithSoftwareRenderer);
    EXPECT_EQ (cache.image.getBounds(), juce::Rectangle<int> (0, 0, 920, 560));
    EXPECT_EQ (cache.image.getFormat(), juce::Image::RGB);
    expectLayer (cache.image, "cache image");
    expectLayer (first, "first paint");

    for (int i = 0; i < 3; ++i)
        expectLayer (paintSoftware(), "later paint");

    // Four paints in all, yet the painter ran once.
    EXPECT_EQ (backgroundPaints, 1);
}

TEST_F (BackgroundCacheTest, OtherRenderersCacheOnlyAStateThatTheNextMissRepeats)
{
    EXPECT_EQ (paintRecorded (std::vector<int> { 0, 0 }), (std::vector<std::string> { "direct", "built" }));

    cache.invalidate();
    EXPECT_FALSE (cache.image.isValid());
    EXPECT_FALSE (cache.valid);
    EXPECT_FALSE (cache.hasPendingHash);
    // Invalidation leaves the old key in place, so a matching key proves nothing unless valid is
    // also true.
    EXPECT_EQ (cache.builtKey, backgroundKey (0));
    // Starts with a direct paint again, although the state is the one just built: the pending
    // state was forgotten along with the image.
    EXPECT_EQ (paintRecorded (std::vector<int> { 0, 0, 0 }), (std::vector<std::string> { "direct", "built", "blitted" }));

    struct Case
    {
        const char* name;
        std::vector<int> themes;
        std::vector<std::string> outcomes;
    };
    // A miss is remembered until another miss replaces it, so 0, 1, 0, 1 never builds. A hit
    // leaves it alone: in the second case theme 1 misses, theme 0 is copied, and the next miss of
    // theme 1 builds.
    const Case cases[] = {
        { "alternating states", { 0, 1, 0, 1, 1 }, { "direct", "direct", "direct", "direct", "built" } },
        { "a hit between two misses of one state",
          { 0, 0, 0, 1, 0, 1 },
          { "direct", "built", "blitted", "direct", "blitted", "built" } },
        { "a new theme index without invalidation", { 0, 0, 2, 2, 2 }, { "direct", "built", "direct", "built", "blitted" } },
    };

    for (const auto& c : cases)
    {
        cache.invalidate();
        EXPECT_EQ (paintRecorded (c.themes), c.outcomes) << c.name;
    }
}

TEST_F (BackgroundCacheTest, OnePaintCallStartsAtMostOneDeferredBuild)
{
    BackgroundCache second;
    second.owner = &owner;
    // One refill serves both caches, with cache asked first, so it gets the single build when both
    // repeat their state.
    const auto paintBoth = [&] (juce::Graphics& g)
    {
        cacheBuildBudget = 1;
        cache.paintStatic (g, owner.getLocalBounds(), 0, painter());
        second.paintStatic (g, owner.getLocalBounds(), 0, painter());
    };

    recordPaint (paintBoth);
    EXPECT_FALSE (cache.valid || second.valid);
    EXPECT_EQ (backgroundPaints, 2);

    recordPaint (paintBoth);
    EXPECT_TRUE (cache.valid);
    EXPECT_FALSE (second.valid) << "the second repeat within the same paint call draws directly";
    EXPECT_EQ (cacheBuildBudget, 0);

    // The first cache now only copies its image and needs no build, which leaves the budget to the
    // second.
    recordPaint (paintBoth);
    EXPECT_TRUE (second.valid);

    // The software renderer builds at once, whatever the budget.
    BackgroundCache soft;
    cacheBuildBudget = 0;
    juce::Image target (juce::Image::ARGB, 920, 560, true, juce::SoftwareImageType());
    juce::Graphics g (target);
    soft.paintStatic (g, owner.getLocalBounds(), 0, painter());
    EXPECT_TRUE (soft.valid);
    EXPECT_EQ (cacheBuildBudget, 0);
}

TEST_F (BackgroundCacheTest, ImageSizeFollowsTheScaleWithinTheBudget)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<float> scales;
        std::vector<std::string> outcomes;
        juce::Rectangle<int> imageBounds;  // empty: no image held
        float builtScale;
    };
    // At scale 0.01 the sides are 9.2 and 5.6, rounded up to 10 x 6. A refused scale is expected
    // to leave no image at all, not even the one built beforehand at scale 1.
    const Case cases[] = {
        { "scale 4 fits", { 4.0f, 4.0f }, { "direct", "built" }, { 3680, 2240 }, 4.0f },
        { "scale 4.05 is refused", { 4.05f, 4.05f }, { "direct", "direct" }, {}, 0.0f },
        { "back at scale 2 after a refusal", { 4.05f, 2.0f, 2.0f }, { "direct", "direct", "built" }, { 1840, 1120 }, 2.0f },
        { "infinite scale is refused", { inf, inf }, { "direct", "direct" }, {}, 0.0f },
        { "scale not a number counts as 0.01", { std::nanf (""), std::nanf ("") }, { "direct", "built" }, { 10, 6 }, 0.01f },
        { "scale 0 counts as 0.01", { 0.0f, 0.0f }, { "direct", "built" }, { 10, 6 }, 0.01f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Assigning a fresh cache also clears its owner pointer, which must be set again before
        // painting.
        cache = {};
        cache.owner = &owner;
        // Each case begins with a valid image at scale 1, so the table also covers replacing or
        // dropping an existing image.
        ASSERT_EQ (paintRecorded (1.0f), "direct");
        ASSERT_EQ (paintRecorded (1.0f), "built");

        std::vector<std::string> outcomes;

        for (auto scale : c.scales)
            outcomes.push_back (paintRecorded (scale));

        EXPECT_EQ (outcomes, c.outcomes);
        EXPECT_EQ (cache.image.getBounds(), c.imageBounds);
        EXPECT_EQ (cache.valid, ! c.imageBounds.isEmpty());

        if (cache.valid)
        {
            EXPECT_EQ (cache.builtScale, c.builtScale);
        }
    }
}

TEST_F (BackgroundCacheTest, NothingIsDrawnOutsideTheBoundsOrTheClip)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds, clip;
    };
    const Case cases[] = {
        { "clip beside the bounds", { 0, 0, 920, 560 }, { 930, 0, 10, 10 } },
        { "zero width", { 0, 0, 0, 560 }, { 0, 0, 940, 580 } },
        { "negative height", { 0, 0, 920, -1 }, { 0, 0, 940, 580 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        cache.invalidate();

        // A valid image for theme 0 and a pending state for theme 1, both to survive.
        ASSERT_EQ (paintRecorded (std::vector<int> { 0, 0, 1 }), (std::vector<std::string> { "direct", "built", "direct" }));

        // Theme 1 is the pending state, so a paint that got past the empty area would count as its
        // repeat and could build, replacing the image for theme 0.
        EXPECT_EQ (recordPaint ([&] (juce::Graphics& g)
                                {
                                    g.reduceClipRegion (c.clip);
                                    cache.paintStatic (g, c.bounds, 1, painter());
                                }),
                   "nothing");

        // Copying theme 0 shows the image survived; building theme 1 at its next miss shows the
        // pending state did too.
        EXPECT_EQ (paintRecorded (std::vector<int> { 0, 1 }), (std::vector<std::string> { "blitted", "built" }));
    }
}

TEST_F (BackgroundCacheTest, NewThemeIndexRedrawsIntoTheClearedImage)
{
    for (auto opaque : { true, false })
    {
        SCOPED_TRACE (opaque ? "RGB" : "ARGB");
        cache = {};
        cache.owner = &owner;
        cache.opaque = opaque;
        fillBackground = true;
        themeIndex = 0;
        backgroundPaints = 0;

        paintSoftware();
        const auto* firstPixels = pixels (cache.image);
        EXPECT_EQ (cache.image.getFormat(), opaque ? juce::Image::RGB : juce::Image::ARGB);

        // The new layer leaves all but the mark untouched, so the old fill must be gone.
        themeIndex = 1;
        fillBackground = false;
        const auto redrawn = paintSoftware();
        EXPECT_EQ (backgroundPaints, 2);
        EXPECT_EQ (cache.builtKey, backgroundKey (1));
        EXPECT_EQ (pixels (cache.image), firstPixels) << "same size and renderer: the image is reused";
        // An RGB image has no alpha channel, so a cleared pixel reads as opaque black; in ARGB it
        // is fully transparent.
        EXPECT_EQ (cache.image.getPixelAt (5, 5).getARGB(), opaque ? 0xff000000u : 0u);
        EXPECT_EQ (cache.image.getPixelAt (200, 110), markColour);
        EXPECT_EQ (redrawn.getPixelAt (200, 110), markColour);
    }
}

TEST_F (BackgroundCacheTest, ScaleOrRendererChangeReplacesTheImage)
{
    paintSoftware (1.0f);
    const auto* first = pixels (cache.image);

    const auto doubled = paintSoftware (2.0f);
    EXPECT_EQ (backgroundPaints, 2);
    EXPECT_EQ (cache.image.getBounds(), juce::Rectangle<int> (0, 0, 1840, 1120));
    EXPECT_NE (pixels (cache.image), first);
    EXPECT_EQ (doubled.getPixelAt (400, 220), markColour);
    // The mark's left edge is at 200.6 when doubled, so x = 197 is still background. An old image
    // stretched to the new size could blur the edge but would also keep its old bounds.
    EXPECT_EQ (doubled.getPixelAt (197, 220), background);

    const auto* software = pixels (cache.image);
    // The software-built image has the right size and scale, yet it counts as a miss here and the
    // usual two paints are needed.
    EXPECT_EQ (paintRecorded (2.0f), "direct");
    EXPECT_EQ (paintRecorded (2.0f), "built");
    EXPECT_EQ (cache.image.getBounds(), juce::Rectangle<int> (0, 0, 1840, 1120));
    EXPECT_FALSE (cache.builtWithSoftwareRenderer);
    EXPECT_NE (pixels (cache.image), software) << "an image of another renderer kind is not reused";
}

TEST_F (BackgroundCacheTest, CachedPictureEqualsDirectDrawingAtASubPixelOffset)
{
    // At scale 1.25 the owner's origin (1, 1) lands on physical (1.25, 1.25), and (3, 5) on
    // (3.75, 6.25): the same image size, another sub-pixel offset.
    owner.setTopLeftPosition (1, 1);
    // Leaves out the live layer, so the later comparison with plain background drawing covers the
    // static layer alone.
    owner.onPaint = [this] (juce::Graphics& g) { cache.paintStatic (g, owner.getLocalBounds(), 0, painter()); };
    constexpr auto scale = 1.25f;
    paintSoftware (scale);
    EXPECT_EQ (cache.builtFraction, juce::Point<float> (0.25f, 0.25f));

    owner.setTopLeftPosition (3, 5);
    const auto cachedFirst = paintSoftware (scale);
    EXPECT_EQ (cache.builtFraction, juce::Point<float> (0.75f, 0.25f));
    // 1150 + 0.75 and 700 + 0.25 round up to 1151 x 701. The first position gives 1150.25 and
    // 700.25, hence the same size, so only the stored fraction can reveal that the image is out of
    // date.
    EXPECT_EQ (cache.image.getBounds(), juce::Rectangle<int> (0, 0, 1151, 701));
    const auto cachedLater = paintSoftware (scale);
    // One drawing for each offset; the last paint copied the image.
    EXPECT_EQ (backgroundPaints, 2);

    owner.onPaint = [this] (juce::Graphics& g) { paintBackground (g); };
    const auto direct = paintSoftware (scale);

    expectSameImage (cachedFirst, direct);
    expectSameImage (cachedLater, direct);
}

TEST_F (BackgroundCacheTest, BlitMapsImagePixelsOneToOneOntoDevicePixels)
{
    struct Case
    {
        float scale;
        juce::Point<int> position;
        juce::Point<float> devicePosition;  // floor of the scaled origin
        juce::Rectangle<int> imageBounds;   // ceil (size x scale + fraction)
    };
    // For the second row the origin is (2.5, 7.5): the copy starts at (2, 7), and the remaining
    // 0.5 widens 2300 x 1400 to 2301 x 1401.
    const Case cases[] = {
        { 2.0f, { 3, 5 }, { 6.0f, 10.0f }, { 1840, 1120 } },
        { 2.5f, { 1, 3 }, { 2.0f, 7.0f }, { 2301, 1401 } },
        { 1.25f, { 3, 5 }, { 3.0f, 6.0f }, { 1151, 701 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("scale " + std::to_string (c.scale));
        cache.invalidate();
        owner.setTopLeftPosition (c.position);
        ASSERT_EQ (paintRecorded (c.scale), "direct");
        ASSERT_EQ (paintRecorded (c.scale), "built");
        ASSERT_EQ (paintRecorded (c.scale), "blitted");

        // Being classified as "blitted" guarantees that exactly one operation is left and that it
        // is an image.
        const auto& blit = ops.front();
        EXPECT_EQ (blit.image.getBounds(), c.imageBounds);
        // The caller had set half opacity for its live layer; the copy must not take it over, or
        // the background would show through.
        EXPECT_FLOAT_EQ (blit.opacity, 1.0f);
        const auto& t = blit.imageTransform;
        EXPECT_NEAR (t.mat00, 1.0f, 1.0e-6f);
        EXPECT_NEAR (t.mat11, 1.0f, 1.0e-6f);
        EXPECT_EQ (t.mat01, 0.0f);
        EXPECT_EQ (t.mat10, 0.0f);

        // JUCE's software renderer copies pixels as they are only for an offset just at or above
        // a whole pixel; just below one it resamples.
        EXPECT_GE (t.mat02, c.devicePosition.x);
        EXPECT_LT (t.mat02, c.devicePosition.x + 1.0e-4f);
        EXPECT_GE (t.mat12, c.devicePosition.y);
        EXPECT_LT (t.mat12, c.devicePosition.y + 1.0e-4f);
    }
}
