#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <functional>

// The editor's cached static layer: everything that changes only with the theme, the window's
// size and the display's pixel density, kept in one software image and blitted into every paint.
struct BackgroundCache
{
    std::uint64_t maxBytes = 33554432;  // 32 MiB, counted as pixel width x pixel height x 4
    juce::Component* owner = nullptr;   // its place in its top-level component fixes the sub-pixel offset
    juce::Point<float> builtFraction;
    juce::Image image;
    juce::Rectangle<int> builtBounds;
    std::uint64_t builtKey = 0;
    std::uint64_t pendingHash = 0;
    bool hasPendingHash = false;
    float builtScale = 0.0f;
    bool valid = false;
    bool builtWithSoftwareRenderer = false;
    bool opaque = true;

    // Drops the image and the pending mark, so that the next paint draws or builds anew.
    void invalidate();

    // Draws the static layer for the given local bounds into g: from the image (built first when
    // the rules allow), or directly through paintBackground. Leaves g's state as it found it.
    void paintStatic (juce::Graphics& g, juce::Rectangle<int> bounds, int themeIndex,
                      const std::function<void (juce::Graphics&)>& paintBackground);
};

// Deferred builds that the running paint call may still start; the editor's paint sets it to 1.
extern thread_local int cacheBuildBudget;

// FNV-1a over bytes with the cache's own start value 0x14650fb0739d0383.
std::uint64_t cacheHash (const std::uint8_t* bytes, std::size_t numBytes) noexcept;

// The content key of the static layer: the hash of the theme index's four bytes.
std::uint64_t backgroundKey (int themeIndex) noexcept;

// The key, the bounds, the scale and the sub-pixel offset, hashed as 36 bytes.
std::uint64_t stateHash (std::uint64_t key, juce::Rectangle<int> bounds, float scale,
                         juce::Point<float> fraction) noexcept;

// The physical-pixel scale to cache at: at least 0.01, and 0.01 for a scale that is not a number.
float cacheScale (float physicalPixelScale) noexcept;

// True when an image of ceil(w x s + f.x) by ceil(h x s + f.y) pixels, 4 bytes each, would exceed
// maxBytes; a scale or size too large to count, or not finite, counts as too large.
bool exceedsCacheBudget (juce::Rectangle<int> bounds, float scale, juce::Point<float> fraction,
                         std::uint64_t maxBytes) noexcept;
