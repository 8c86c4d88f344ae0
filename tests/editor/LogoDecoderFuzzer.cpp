// Feeds arbitrary bytes to the logo decoder: it must never crash, and it returns either two null
// images or two images of exactly the declared size.

#include "editor/LogoImages.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto images = decodeLogoImages (data, size);

    juce::MemoryInputStream source (data, size, false);
    juce::GZIPDecompressorInputStream header (source);
    const auto width = header.readInt();
    const auto height = header.readInt();

    if (images.mainMask.isNull() && images.insetMask.isNull())
        return 0;

    const auto sizeRuleHolds = width >= 1 && width <= 4096 && height >= 1 && height <= 4096;

    for (const auto* mask : { &images.mainMask, &images.insetMask })
        if (! sizeRuleHolds || mask->getWidth() != width || mask->getHeight() != height)
            std::abort();

    return 0;
}
