// Writes the maker's logo: a bold clipped wave over a quantised pulse framed by two tapered rails.
// The pulse lies inside the rectangle that the editor fills in its second colour (columns
// 0.27..0.73 and rows 0.71..0.90 of the image); everything else belongs to the main mark.
//
// Output: a zlib stream of the width and height (signed 32-bit little-endian) followed by the RGBA
// rows, top to bottom, unpremultiplied.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
constexpr int logoWidth = 1995;
constexpr int logoHeight = 788;

const juce::Colour markColour { 0xff1d2433 };
const juce::Colour insetColour { 0xffe4572e };

// A trapezoid wave: three clipped crests between flat troughs and feet, symmetric about the centre.
juce::Path makeClippedWave()
{
    constexpr float left = 150.0f, right = 1845.0f;
    constexpr float crest = 96.0f, trough = 462.0f;
    constexpr float slope = 150.0f, foot = 64.0f;
    const float flat = (right - left - 6.0f * slope) / 5.0f;

    juce::Path wave;
    auto x = left;
    wave.startNewSubPath (left - foot, trough);
    wave.lineTo (x, trough);

    for (int crestIndex = 0; crestIndex < 3; ++crestIndex)
    {
        wave.lineTo (x += slope, crest);
        wave.lineTo (x += flat, crest);
        wave.lineTo (x += slope, trough);

        if (crestIndex < 2)
            wave.lineTo (x += flat, trough);
    }

    wave.lineTo (right + foot, trough);

    juce::Path stroked;
    juce::PathStrokeType (116.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (stroked, wave);
    return stroked;
}

// Two rails on the baseline of the inset, each tapering to a point away from the centre.
juce::Path makeRails()
{
    constexpr float top = 612.0f, bottom = 668.0f;
    constexpr float innerGap = 46.0f;
    const float insetLeft = 539.0f, insetRight = 1457.0f;

    juce::Path rails;
    rails.startNewSubPath (insetLeft - innerGap, top);
    rails.lineTo (insetLeft - innerGap, bottom);
    rails.lineTo (150.0f, bottom);
    rails.lineTo (86.0f, (top + bottom) * 0.5f);
    rails.lineTo (150.0f, top);
    rails.closeSubPath();

    rails.startNewSubPath (insetRight + innerGap, top);
    rails.lineTo (insetRight + innerGap, bottom);
    rails.lineTo ((float) logoWidth - 150.0f, bottom);
    rails.lineTo ((float) logoWidth - 86.0f, (top + bottom) * 0.5f);
    rails.lineTo ((float) logoWidth - 150.0f, top);
    rails.closeSubPath();
    return rails;
}

// Nine bars sampling half a sine: a bit-crushed pulse, bottom-aligned inside the inset.
juce::Path makeQuantisedPulse()
{
    constexpr int bars = 9;
    constexpr float left = 566.0f, right = 1430.0f;
    constexpr float baseline = 690.0f, tallest = 118.0f, shortest = 22.0f;
    constexpr float gap = 22.0f;
    const float barWidth = (right - left - gap * (bars - 1)) / bars;

    juce::Path pulse;

    for (int i = 0; i < bars; ++i)
    {
        const auto phase = juce::MathConstants<float>::pi * ((float) i + 0.5f) / (float) bars;
        const auto height = std::round (shortest + (tallest - shortest) * std::sin (phase));
        pulse.addRoundedRectangle (left + (float) i * (barWidth + gap), baseline - height, barWidth, height, 6.0f);
    }

    return pulse;
}

juce::Image drawArtwork()
{
    juce::Image image (juce::Image::ARGB, logoWidth, logoHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    g.setColour (markColour);
    g.fillPath (makeClippedWave());
    g.fillPath (makeRails());

    g.setColour (insetColour);
    g.fillPath (makeQuantisedPulse());
    return image;
}

bool writeLogoStream (const juce::Image& image, juce::OutputStream& destination)
{
    // 15 window bits: a zlib stream (header, deflate data, Adler-32 trailer).
    juce::GZIPCompressorOutputStream zlib (destination, 9, 15);

    if (! zlib.writeInt (image.getWidth()) || ! zlib.writeInt (image.getHeight()))
        return false;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    juce::HeapBlock<juce::uint8> row ((size_t) image.getWidth() * 4);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto colour = pixels.getPixelColour (x, y);
            row[4 * x + 0] = colour.getRed();
            row[4 * x + 1] = colour.getGreen();
            row[4 * x + 2] = colour.getBlue();
            row[4 * x + 3] = colour.getAlpha();
        }

        if (! zlib.write (row.get(), (size_t) image.getWidth() * 4))
            return false;
    }

    zlib.flush();
    return true;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: zarn_logo_generator <output .rgba.z file>\n";
        return 2;
    }

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    juce::MemoryOutputStream stream;

    if (! writeLogoStream (drawArtwork(), stream) || ! output.replaceWithData (stream.getData(), stream.getDataSize()))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << ": " << logoWidth << " x " << logoHeight << ", "
              << stream.getDataSize() << " bytes\n";
    return 0;
}
