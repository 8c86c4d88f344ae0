#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

// The maker's logo as two alpha masks: the main mark and the rectangular inset over its lower
// middle, so each can be filled with its own theme colour.
struct LogoImages
{
    juce::Image mainMask;
    juce::Image insetMask; // declared last so it is released first
};

// Decodes a logo stream (zlib: width and height as signed 32-bit little-endian integers, then RGBA
// rows). Only the alpha bytes matter. Sizes outside 1..4096, a short stream or a stream that cannot
// be inflated give two null images; no partial logo is ever returned.
LogoImages decodeLogoImages (const void* data, std::size_t numBytes);

// Decodes the logo compiled into the module.
LogoImages loadLogoImages();

// Fills the two masks stretched over area (no aspect correction), each in its colour. The caller's
// graphics state, its colour included, is unchanged afterwards. Null masks draw nothing.
void drawLogoImages (juce::Graphics& g, const LogoImages& images, const juce::Rectangle<float>& area,
                     juce::Colour insetColour, juce::Colour mainColour);

// Draws the module's logo, decoded once per process on the first call and shared by every editor.
void drawLogo (juce::Graphics& g, const juce::Rectangle<float>& area,
               juce::Colour insetColour, juce::Colour mainColour);
