/*
 * Builds logo assets in memory, decodes them and checks the two masks that come back. An asset is
 * two little-endian sizes followed by four bytes a pixel, alpha last; rawAsset lays it out,
 * zlibCompress packs it, and decode hands it to decodeLogoImages, with decodeRaw joining the last
 * two steps. The decoding tests expect either two null masks or two masks of the declared size
 * that share the pixels out between them. The drawing tests render masks into a software image in
 * known opaque colours and probe the result, and the last test does the same with the asset
 * embedded in the binary data.
 */
#include "editor/LogoImages.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace
{
using Bytes = std::vector<juce::uint8>;
using AlphaAt = std::function<juce::uint8 (int x, int y)>;

// Writes the low byte first, the order in which JUCE's readInt takes an int back: 1995 is 0x7cb
// and becomes cb 07 00 00.
void appendInt32LittleEndian (Bytes& bytes, juce::int32 value)
{
    // Shifting the unsigned form keeps negative sides well defined; -1 becomes four ff bytes.
    const auto bits = (juce::uint32) value;

    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back ((juce::uint8) (bits >> shift));
}

// The uncompressed asset: the two sizes, then pixelCount pixels of the given alpha whose colour
// bytes are filled by colourAt (default: a fixed grey).
Bytes rawAsset (juce::int32 width, juce::int32 height, const AlphaAt& alphaAt,
                const std::function<juce::uint8 (int index)>& colourAt = [] (int) { return (juce::uint8) 0x80; })
{
    // A zero or negative side makes one of the loops below run no times, so such an asset is just
    // its 8-byte header and a caller that wants pixel data must append it.
    Bytes bytes;
    appendInt32LittleEndian (bytes, width);
    appendInt32LittleEndian (bytes, height);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // The index is the byte's offset in the whole asset, header included, so the first
            // pixel's colour bytes have indices 8, 9 and 10 and its alpha sits at 11. Each colour
            // byte is pushed in its own statement, which fixes the order in which a stateful
            // colourAt is called.
            const auto index = (int) bytes.size();
            bytes.push_back (colourAt (index));
            bytes.push_back (colourAt (index + 1));
            bytes.push_back (colourAt (index + 2));
            bytes.push_back (alphaAt (x, y));
        }
    }

    return bytes;
}

Bytes zlibCompress (const Bytes& raw)
{
    juce::MemoryOutputStream compressed;
    {
        // The window size of 15 selects deflate data in a zlib wrapper. The inner scope is needed
        // because the compressor writes its last block when it is destroyed; reading the memory
        // stream before that would give a stream cut short.
        juce::GZIPCompressorOutputStream zlib (compressed, 6, 15);
        zlib.write (raw.data(), raw.size());
    }
    const auto* data = static_cast<const juce::uint8*> (compressed.getData());
    // Two pointers select the vector's range constructor, which copies the bytes out before the
    // memory stream is destroyed.
    return { data, data + compressed.getDataSize() };
}

// For an empty vector the decoder gets size 0 and a pointer that may be null.
LogoImages decode (const Bytes& compressed)
{
    return decodeLogoImages (compressed.data(), compressed.size());
}

LogoImages decodeRaw (const Bytes& raw)
{
    return decode (zlibCompress (raw));
}

// Used where only sizes or positions count: with full alpha a pixel of a mask is either 255 or 0,
// with nothing between.
const AlphaAt opaque = [] (int, int) { return (juce::uint8) 255; };

// Every alpha value occurs, 0 included, and neighbouring pixels differ.
const AlphaAt alphaPattern = [] (int x, int y) { return (juce::uint8) (x * 7 + y * 13); };

// getPixelAt undoes the premultiplication, so this is the plain colour; premultipliedAt below
// reads the stored bits instead.
juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// The stored pixel, premultiplied as JUCE stores every ARGB pixel.
juce::uint32 premultipliedAt (const juce::Image::BitmapData& pixels, int x, int y)
{
    return reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getNativeARGB();
}

// Two null images both measure 0 x 0 and so count as equal, which means that callers must first
// make sure that the reference is a real image.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (argbAt (a, x, y) != argbAt (b, x, y))
                return false;

    return true;
}

void expectNoLogo (const LogoImages& images)
{
    EXPECT_TRUE (images.mainMask.isNull());
    EXPECT_TRUE (images.insetMask.isNull());
}

// The format test has to come first: a null image reports an unknown format, so the && stops
// before its null pixel data is dereferenced.
bool isSoftwareArgb (const juce::Image& image)
{
    return image.getFormat() == juce::Image::ARGB
        && dynamic_cast<juce::SoftwareImageType*> (image.getPixelData()->createType().get()) != nullptr;
}
} // namespace

// Each case breaks the rule on one side and keeps the other at 1, so a check missing on either
// side shows up.
TEST (LogoDecoding, RejectsSidesOutsideOneTo4096)
{
    struct Case { juce::int32 width, height; };

    // The smallest int is there for the size arithmetic: multiplied by 4 bytes a pixel it would
    // wrap to 0 in 32 bits and could look like an empty row.
    for (const auto c : { Case { 0, 1 }, Case { 1, 0 }, Case { -1, 1 }, Case { 1, -1 }, Case { 4097, 1 },
                          Case { 1, 4097 }, Case { std::numeric_limits<juce::int32>::min(), 1 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));

        // Enough pixel bytes follow for the declared size (or a row's worth) so only the size rule
        // can refuse them.
        auto raw = rawAsset (c.width, c.height, opaque);
        raw.resize (raw.size() + 4 * 4097, 255);
        expectNoLogo (decodeRaw (raw));
    }
}

// Covers the limits themselves: the smallest image, each side alone at 4096, and both at once.
TEST (LogoDecoding, AcceptsSidesUpTo4096)
{
    struct Case { juce::int32 width, height; };

    for (const auto c : { Case { 1, 1 }, Case { 4096, 1 }, Case { 1, 4096 }, Case { 4096, 4096 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));

        Bytes raw;
        appendInt32LittleEndian (raw, c.width);
        appendInt32LittleEndian (raw, c.height);
        // The asset is filled in one step rather than through rawAsset's call for each byte,
        // because 4096 x 4096 needs 67108864 pixel bytes. Every byte is 255, so the pixels are
        // opaque.
        raw.resize (raw.size() + (size_t) c.width * (size_t) c.height * 4, 255);

        const auto images = decodeRaw (raw);

        for (const auto* mask : { &images.mainMask, &images.insetMask })
        {
            EXPECT_TRUE (isSoftwareArgb (*mask));
            EXPECT_EQ (mask->getWidth(), c.width);
            EXPECT_EQ (mask->getHeight(), c.height);
        }
    }
}

// The sizes can be missing at several stages: no input, input that is no zlib stream, a stream
// that inflates to nothing, and one that ends inside the second size.
TEST (LogoDecoding, StreamWithoutBothSizesGivesNoLogo)
{
    // After four letters these bytes hold the sizes 1 and 1 and one opaque pixel, but the first
    // byte, 0x4b, does not name the deflate method, so the inflater refuses the input.
    const Bytes notZlib { 'K', 'Z', 'L', 'G', 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 255 };
    expectNoLogo (decode ({}));
    expectNoLogo (decode (notZlib));
    expectNoLogo (decodeRaw ({}));
    // Seven bytes: the width is complete and the height lacks its last byte.
    expectNoLogo (decodeRaw ({ 1, 0, 0, 0, 1, 0, 0 }));
}

// A partly read image must not come back as a smaller or half-filled logo, so both masks have to
// be null wherever the data stops.
TEST (LogoDecoding, StreamEndingBeforeTheLastRowGivesNoLogo)
{
    // 5 x 4 pixels: 20 bytes a row after the 8-byte header.
    const auto raw = rawAsset (5, 4, opaque);
    ASSERT_EQ (raw.size(), 8u + 4u * 20u);

    // The cuts fall at 18 bytes, inside the first row; at 48, exactly after two rows; at 74, six
    // bytes into the last row; and at 87, one byte short of the whole.
    for (const auto length : { 8 + 10, 8 + 2 * 20, 8 + 3 * 20 + 6, 8 + 4 * 20 - 1 })
    {
        SCOPED_TRACE (length);
        expectNoLogo (decodeRaw (Bytes (raw.begin(), raw.begin() + length)));
    }

    // The compressed stream itself cut short: the inflater runs dry part-way.
    const auto compressed = zlibCompress (rawAsset (64, 64, alphaPattern));
    expectNoLogo (decode (Bytes (compressed.begin(), compressed.begin() + (long) compressed.size() / 2)));

    // The uncut stream decodes, so the refusal above comes from the cut and not from the asset.
    const auto whole = decode (compressed);
    EXPECT_TRUE (whole.mainMask.isValid());
    EXPECT_TRUE (whole.insetMask.isValid());
}

TEST (LogoDecoding, TrailingBytesAndColourBytesDoNotMatter)
{
    const auto reference = decodeRaw (rawAsset (60, 40, alphaPattern));
    // Without this, null results on both sides would pass as the same pixels.
    ASSERT_TRUE (reference.mainMask.isValid());

    auto withTrailing = rawAsset (60, 40, alphaPattern);
    // 999 is not a multiple of 4, so the surplus does not even divide into whole pixels.
    withTrailing.insert (withTrailing.end(), 999, 0x5a);

    juce::Random random (6);
    // The fixed seed gives the same colour bytes on every run, so a failure can be repeated.
    const auto recoloured = rawAsset (60, 40, alphaPattern, [&random] (int) { return (juce::uint8) random.nextInt (256); });

    for (const auto& raw : { withTrailing, recoloured })
    {
        const auto images = decodeRaw (raw);
        EXPECT_TRUE (samePixels (images.mainMask, reference.mainMask));
        EXPECT_TRUE (samePixels (images.insetMask, reference.insetMask));
    }
}

TEST (LogoDecoding, EachPixelLandsInExactlyOneMaskAsWhiteWithItsAlpha)
{
    // The inset spans x0 = round(0.27 w) to x0 + round(0.46 w) and y0 = round(0.71 h) to
    // y0 + round(0.19 h), products in float, halves to even.
    struct Case { int width, height, x0, x1, y0, y1; };

    // The cases cover ordinary rounding, exact halves, and a size so small that the inset
    // vanishes. The 150 x 150 case also fixes that the right edge is the rounded start plus the
    // rounded width, 40 + 69 = 109, and not a rounded sum.
    const Case cases[] = {
        // 538.65 -> 539, 917.7 -> 918; 559.48 -> 559, 149.72 -> 150.
        { 1995, 788, 539, 1457, 559, 709 },
        // Exact halves: 40.5 -> 40, 69 -> 69 (not round(0.73 w) = 110); 106.5 -> 106, 28.5 -> 28.
        { 150, 150, 40, 109, 106, 134 },
        // 0.27 and 0.46 round to 0: an empty inset, everything is main.
        { 1, 1, 0, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto images = decodeRaw (rawAsset (c.width, c.height, alphaPattern));
        ASSERT_TRUE (images.mainMask.isValid());
        ASSERT_TRUE (images.insetMask.isValid());

        // Reading through BitmapData gives the stored pixels, so colour left behind under a zero
        // alpha would be noticed too.
        const juce::Image::BitmapData mainPixels (images.mainMask, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData insetPixels (images.insetMask, juce::Image::BitmapData::readOnly);
        int misplaced = 0;
        juce::String firstMisplaced;

        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                // The start edges belong to the inset and the end edges do not: with x0 = 40 and
                // x1 = 109 the columns are 40 to 108. With x0 equal to x1 no pixel qualifies.
                const auto inInset = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                const auto& owner = inInset ? insetPixels : mainPixels;
                const auto& other = inInset ? mainPixels : insetPixels;
                // The expected value goes through JUCE's own premultiplying, so its rounding is
                // the same as that of a pixel set through a colour.
                const auto white = juce::Colours::white.withAlpha (alphaPattern (x, y)).getPixelARGB().getNativeARGB();

                // Mismatches are counted and only the first is described, since the largest case
                // has 1572060 pixels and a failure for each would bury the message. The
                // post-increment makes the test true for the first one alone.
                if (premultipliedAt (owner, x, y) != white || premultipliedAt (other, x, y) != 0u)
                    if (misplaced++ == 0)
                        firstMisplaced << x << ", " << y << ": " << juce::String::toHexString ((int) premultipliedAt (owner, x, y))
                                       << " / " << juce::String::toHexString ((int) premultipliedAt (other, x, y));
            }
        }

        EXPECT_EQ (misplaced, 0) << "first at " << firstMisplaced;
    }
}

// The points sit in pairs on both sides of each edge: columns 538 and 539, 1456 and 1457, rows 558
// and 559, 708 and 709. The expected positions are written out, so this does not depend on any
// loop over the pixels.
TEST (LogoDecoding, InsetEdgesOfTheShippedSize)
{
    const auto images = decodeRaw (rawAsset (1995, 788, opaque));
    struct Point { int x, y; bool inset; };

    for (const auto p : { Point { 538, 600, false }, Point { 539, 600, true }, Point { 1456, 708, true },
                          Point { 1457, 600, false }, Point { 600, 709, false }, Point { 600, 559, true },
                          Point { 600, 558, false } })
    {
        SCOPED_TRACE (juce::String (p.x) + ", " + juce::String (p.y));
        EXPECT_EQ (images.insetMask.getPixelAt (p.x, p.y).getAlpha(), p.inset ? 255 : 0);
        EXPECT_EQ (images.mainMask.getPixelAt (p.x, p.y).getAlpha(), p.inset ? 0 : 255);
    }
}

namespace
{
// The four colours are opaque and all different, so an exact match at a probe tells which fill
// reached it.
const juce::Colour background { 0xff102030 };
const juce::Colour mainColour { 0xffe04020 };
const juce::Colour insetColour { 0xff20c0a0 };
const juce::Colour callerColour { 0xff8040ff };

// Draws with the caller's colour set beforehand, then fills a corner square with whatever colour
// the context holds afterwards.
juce::Image drawWithCallerColour (const std::function<void (juce::Graphics&)>& drawing)
{
    // The image is not cleared on creation, because fillAll covers every pixel before anything
    // else is drawn. Naming the software type keeps the rendering independent of the platform's
    // native images.
    juce::Image target (juce::Image::ARGB, 420, 90, false, juce::SoftwareImageType());
    juce::Graphics g (target);
    g.fillAll (background);
    g.setColour (callerColour);
    drawing (g);
    g.fillRect (0, 0, 4, 4);
    return target;
}
} // namespace

TEST (LogoDrawing, FillsEachMaskInItsColourStretchedOverTheArea)
{
    // 200 x 100, inset columns 54..145 and rows 71..89, drawn at twice the width and half the height.
    const auto images = decodeRaw (rawAsset (200, 100, opaque));
    // Asset point (x, y) lands at (10 + 2x, 20 + y / 2), so the inset covers target columns 118 to
    // 302 and rows 55.5 to 65. The probes keep clear of those borders, where colours may blend.
    const juce::Rectangle<float> area (10.0f, 20.0f, 400.0f, 50.0f);

    // The inset's colour is passed before the main one.
    const auto target = drawWithCallerColour ([&] (juce::Graphics& g)
                                              { drawLogoImages (g, images, area, insetColour, mainColour); });

    struct Probe { int x, y; juce::Colour expected; };

    for (const auto p : { Probe { 1, 1, callerColour },      // the colour left in the context
                          Probe { 30, 30, mainColour },      // asset (10, 20)
                          Probe { 210, 60, insetColour },    // asset (100, 80)
                          Probe { 112, 60, mainColour },     // asset (51, 80): left of the inset
                          Probe { 360, 60, mainColour },     // asset (175, 80): right of the inset
                          Probe { 210, 50, mainColour },     // asset (100, 60): above the inset
                          Probe { 210, 68, mainColour },     // asset (100, 96): below the inset
                          Probe { 415, 45, background },     // right of the area
                          Probe { 210, 80, background } })   // below the area
    {
        SCOPED_TRACE (juce::String (p.x) + ", " + juce::String (p.y));
        EXPECT_EQ (target.getPixelAt (p.x, p.y).getARGB(), p.expected.getARGB());
    }
}

TEST (LogoDrawing, NullMasksDrawNothing)
{
    const auto target = drawWithCallerColour ([] (juce::Graphics& g)
                                              { drawLogoImages (g, {}, { 0.0f, 0.0f, 420.0f, 90.0f }, insetColour, mainColour); });

    // The corner square shows that the caller's colour is still set although nothing was drawn.
    EXPECT_EQ (target.getPixelAt (1, 1).getARGB(), callerColour.getARGB());
    EXPECT_EQ (target.getPixelAt (200, 45).getARGB(), background.getARGB());
}

TEST (ShippedLogo, DecodesToItsDeclaredSizeAndDrawsBothColours)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("KorvaneLogo_rgba_z", size);
    // An unknown resource name gives a null pointer, and the stream below reads through it, so the
    // test has to stop here.
    ASSERT_NE (data, nullptr);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("KorvaneLogo_rgba_z"), "KorvaneLogo.rgba.z");

    juce::MemoryInputStream source (data, (size_t) size, false);
    // The sizes are read straight from the embedded stream, so the masks are compared with what
    // the asset declares and a new asset needs no change here.
    juce::GZIPDecompressorInputStream header (source);
    const auto width = header.readInt();
    const auto height = header.readInt();

    const auto images = loadLogoImages();

    for (const auto* mask : { &images.mainMask, &images.insetMask })
    {
        EXPECT_TRUE (isSoftwareArgb (*mask));
        EXPECT_EQ (mask->getWidth(), width);
        EXPECT_EQ (mask->getHeight(), height);
    }

    // The editor's placement of the logo.
    const auto target = drawWithCallerColour ([] (juce::Graphics& g)
                                              { drawLogo (g, { 39.0f, 8.0f, 136.0f, 54.0f }, insetColour, mainColour); });

    // Only exact colours are counted; blended edge pixels inside the area fall into none of the
    // three counts.
    int mainPixels = 0, insetPixels = 0, outsidePixels = 0;

    for (int y = 0; y < target.getHeight(); ++y)
    {
        for (int x = 0; x < target.getWidth(); ++x)
        {
            const auto colour = target.getPixelAt (x, y);
            mainPixels += colour == mainColour ? 1 : 0;
            insetPixels += colour == insetColour ? 1 : 0;

            // The area ends at 39 + 136 = 175 and 8 + 54 = 62. The 4 x 4 corner is left out
            // because the helper fills it with the caller's colour.
            const auto outside = (x < 39 || x >= 175 || y < 8 || y >= 62) && (x >= 4 || y >= 4);
            outsidePixels += outside && colour != background ? 1 : 0;
        }
    }

    EXPECT_GT (mainPixels, 0);
    EXPECT_GT (insetPixels, 0);
    EXPECT_EQ (outsidePixels, 0);
    EXPECT_EQ (target.getPixelAt (1, 1), callerColour);

    // A theme change only passes other colours: the next draw follows them exactly.
    const auto swapped = drawWithCallerColour ([] (juce::Graphics& g)
                                               { drawLogo (g, { 39.0f, 8.0f, 136.0f, 54.0f }, mainColour, insetColour); });
    int changed = 0;

    for (int y = 0; y < target.getHeight(); ++y)
    {
        for (int x = 0; x < target.getWidth(); ++x)
        {
            // Edge pixels blend the two colours differently, so only pure ones are compared.
            const auto before = target.getPixelAt (x, y);
            // Main and inset colours trade places and the background stays.
            const auto expected = before == mainColour ? insetColour : before == insetColour ? mainColour : before;

            if (before == mainColour || before == insetColour || before == background)
                changed += swapped.getPixelAt (x, y) != expected ? 1 : 0;
        }
    }

    EXPECT_EQ (changed, 0);
}
