#include "editor/LogoImages.h"

#include "BinaryData.h"

namespace
{
constexpr int maxLogoSide = 4096;

// The inset's far edges add a rounded extent to the rounded origin, so its size does not depend on
// where the origin's rounding fell.
juce::Rectangle<int> insetRectangle (int width, int height) noexcept
{
    const auto x0 = juce::roundToInt ((float) width * 0.27f);
    const auto y0 = juce::roundToInt ((float) height * 0.71f);
    const auto insetWidth = juce::roundToInt ((float) width * 0.46f);
    const auto insetHeight = juce::roundToInt ((float) height * 0.19f);
    return { x0, y0, insetWidth, insetHeight };
}
} // namespace

LogoImages decodeLogoImages (const void* data, std::size_t numBytes)
{
    juce::MemoryInputStream source (data, numBytes, false);
    juce::GZIPDecompressorInputStream stream (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);

    const auto width = stream.readInt();
    const auto height = stream.readInt();

    if (width < 1 || width > maxLogoSide || height < 1 || height > maxLogoSide)
        return {};

    LogoImages images { juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType()),
                        juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType()) };

    {
        juce::Image::BitmapData mainPixels (images.mainMask, juce::Image::BitmapData::writeOnly);
        juce::Image::BitmapData insetPixels (images.insetMask, juce::Image::BitmapData::writeOnly);

        const auto inset = insetRectangle (width, height);
        const auto rowBytes = width * 4;
        juce::HeapBlock<juce::uint8> row ((size_t) rowBytes);

        for (int y = 0; y < height; ++y)
        {
            if (stream.read (row.get(), rowBytes) != rowBytes)
                return {};

            const auto rowInInset = y >= inset.getY() && y < inset.getBottom();

            for (int x = 0; x < width; ++x)
            {
                const auto pixel = juce::Colours::white.withAlpha (row[4 * x + 3]);
                auto& target = rowInInset && x >= inset.getX() && x < inset.getRight() ? insetPixels : mainPixels;
                target.setPixelColour (x, y, pixel);
            }
        }
    }

    return images;
}

LogoImages loadLogoImages()
{
    return decodeLogoImages (BinaryData::KorvaneLogo_rgba_z, (std::size_t) BinaryData::KorvaneLogo_rgba_zSize);
}

void drawLogoImages (juce::Graphics& g, const LogoImages& images, const juce::Rectangle<float>& area,
                     juce::Colour insetColour, juce::Colour mainColour)
{
    const juce::Graphics::ScopedSaveState savedState (g);

    // The masks' alpha lets the current colour through; their own white never shows.
    g.setColour (mainColour);
    g.drawImage (images.mainMask, area, juce::RectanglePlacement::stretchToFit, true);

    g.setColour (insetColour);
    g.drawImage (images.insetMask, area, juce::RectanglePlacement::stretchToFit, true);
}

void drawLogo (juce::Graphics& g, const juce::Rectangle<float>& area,
               juce::Colour insetColour, juce::Colour mainColour)
{
    // Built once on the message thread's first paint, never rebuilt (a failed decode stays absent)
    // and released when the module unloads.
    static const LogoImages logo = loadLogoImages();
    drawLogoImages (g, logo, area, insetColour, mainColour);
}
