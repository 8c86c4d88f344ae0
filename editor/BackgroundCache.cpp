#include "editor/BackgroundCache.h"

#include <algorithm>
#include <bit>
#include <cmath>

thread_local int cacheBuildBudget = 1;

namespace
{
constexpr std::uint64_t hashStart = 0x14650fb0739d0383ull;
constexpr std::uint64_t hashPrime = 0x100000001b3ull;

std::uint64_t hashBytes (std::uint64_t h, std::uint64_t value, int numBytes) noexcept
{
    for (int i = 0; i < numBytes; ++i)
        h = (h ^ ((value >> (8 * i)) & 0xffu)) * hashPrime;

    return h;
}

std::uint64_t hashInt (std::uint64_t h, int value) noexcept
{
    return hashBytes (h, static_cast<std::uint32_t> (value), 4);
}

std::uint64_t hashFloat (std::uint64_t h, float value) noexcept
{
    return hashBytes (h, std::bit_cast<std::uint32_t> (value), 4);
}

// One side of the image in pixels, before any range check. Float arithmetic throughout, so that
// the budget and the image agree on every size.
float pixelExtent (int length, float scale, float fraction) noexcept
{
    return std::ceil (static_cast<float> (length) * scale + fraction);
}

void drawDirectly (juce::Graphics& g, const std::function<void (juce::Graphics&)>& paintBackground)
{
    const juce::Graphics::ScopedSaveState saved (g);
    paintBackground (g);
}
} // namespace

std::uint64_t cacheHash (const std::uint8_t* bytes, std::size_t numBytes) noexcept
{
    auto h = hashStart;

    for (std::size_t i = 0; i < numBytes; ++i)
        h = hashBytes (h, bytes[i], 1);

    return h;
}

std::uint64_t backgroundKey (int themeIndex) noexcept
{
    return hashInt (hashStart, themeIndex);
}

std::uint64_t stateHash (std::uint64_t key, juce::Rectangle<int> bounds, float scale,
                         juce::Point<float> fraction) noexcept
{
    auto h = hashBytes (hashStart, key, 8);
    h = hashInt (h, bounds.getX());
    h = hashInt (h, bounds.getY());
    h = hashInt (h, bounds.getWidth());
    h = hashInt (h, bounds.getHeight());
    h = hashFloat (h, scale);
    h = hashFloat (h, fraction.x);
    return hashFloat (h, fraction.y);
}

float cacheScale (float physicalPixelScale) noexcept
{
    // Written as one comparison so that a scale that is not a number falls to the floor as well.
    return physicalPixelScale > 0.01f ? physicalPixelScale : 0.01f;
}

bool exceedsCacheBudget (juce::Rectangle<int> bounds, float scale, juce::Point<float> fraction,
                         std::uint64_t maxBytes) noexcept
{
    const auto width = pixelExtent (bounds.getWidth(), scale, fraction.x);
    const auto height = pixelExtent (bounds.getHeight(), scale, fraction.y);

    // A juce::Image keeps its height and each line's byte count (up to 4 per pixel) in an int.
    // Within these limits the byte count below stays far from 64-bit overflow. Comparisons that
    // are false for a value that is not a number refuse it too.
    if (! std::isfinite (scale) || ! (width < 0x1p29f) || ! (height < 0x1p31f))
        return true;

    const auto w = static_cast<std::uint64_t> (std::max (width, 0.0f));
    const auto h = static_cast<std::uint64_t> (std::max (height, 0.0f));
    return w * h * 4 > maxBytes;
}

void BackgroundCache::invalidate()
{
    image = {};
    valid = false;
    hasPendingHash = false;
}

void BackgroundCache::paintStatic (juce::Graphics& g, juce::Rectangle<int> bounds, int themeIndex,
                                   const std::function<void (juce::Graphics&)>& paintBackground)
{
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0 || ! g.clipRegionIntersects (bounds))
        return;

    auto& context = g.getInternalContext();
    const auto s = cacheScale (context.getPhysicalPixelScaleFactor());

    juce::Point<int> origin;

    if (owner != nullptr)
        origin = owner->getTopLevelComponent()->getLocalPoint (owner, juce::Point<int>());

    const auto p = (bounds.getPosition() + origin).toFloat() * s;
    const juce::Point<float> f (p.x - std::floor (p.x), p.y - std::floor (p.y));

    if (exceedsCacheBudget (bounds, s, f, maxBytes))
    {
        invalidate();
        drawDirectly (g, paintBackground);
        return;
    }

    const auto key = backgroundKey (themeIndex);
    const auto soft = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) != nullptr;

    // Exact float comparisons: a value that is not a number never matches.
    const auto hit = valid && builtKey == key && builtBounds == bounds && builtScale == s && builtFraction == f
                  && builtWithSoftwareRenderer == soft;

    if (! hit)
    {
        // Under other renderers a state seen in a single paint is never worth an image: build only
        // when the next miss repeats it, and at most once per paint call.
        if (! soft)
        {
            const auto hash = stateHash (key, bounds, s, f);
            const auto repeated = hasPendingHash && pendingHash == hash;
            pendingHash = hash;
            hasPendingHash = true;

            if (! repeated || cacheBuildBudget < 1)
            {
                drawDirectly (g, paintBackground);
                return;
            }

            --cacheBuildBudget;
        }

        const auto wPix = std::max (1, static_cast<int> (pixelExtent (bounds.getWidth(), s, f.x)));
        const auto hPix = std::max (1, static_cast<int> (pixelExtent (bounds.getHeight(), s, f.y)));

        if (image.getWidth() == wPix && image.getHeight() == hPix && builtWithSoftwareRenderer == soft)
            image.clear (image.getBounds());
        else
            image = juce::Image (opaque ? juce::Image::RGB : juce::Image::ARGB, wPix, hPix, true,
                                 juce::SoftwareImageType());

        {
            juce::Graphics imageGraphics (image);
            imageGraphics.addTransform (juce::AffineTransform::translation (static_cast<float> (-bounds.getX()),
                                                                            static_cast<float> (-bounds.getY()))
                                            .scaled (s)
                                            .translated (f.x, f.y));
            paintBackground (imageGraphics);
        }

        builtKey = key;
        builtBounds = bounds;
        builtScale = s;
        builtFraction = f;
        builtWithSoftwareRenderer = soft;
        valid = true;
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (image,
                            juce::AffineTransform::scale (1.0f / s)
                                .translated (static_cast<float> (bounds.getX()) - f.x / s,
                                             static_cast<float> (bounds.getY()) - f.y / s),
                            false);
}
