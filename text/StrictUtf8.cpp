#include "text/StrictUtf8.h"

namespace korvanetext
{

bool isStrictUtf8 (const void* data, std::size_t numBytes) noexcept
{
    const auto* p = static_cast<const unsigned char*> (data);
    const auto* const end = p + numBytes;

    while (p != end)
    {
        const auto lead = *p++;

        if (lead < 0x80)
        {
            if (lead == 0)
                return false;

            continue;
        }

        // The lead byte gives the number of continuation bytes and the range of the first of them:
        // narrowing that range rules out the overlong forms (E0, F0), the surrogates (ED) and the
        // values above U+10FFFF (F4). C0, C1 and F5 to FF never lead a shortest form.
        std::size_t continuationBytes = 0;
        unsigned char low = 0x80, high = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       continuationBytes = 1;
        else if (lead == 0xe0)                  { continuationBytes = 2; low = 0xa0; }
        else if (lead == 0xed)                  { continuationBytes = 2; high = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  continuationBytes = 2;
        else if (lead == 0xf0)                  { continuationBytes = 3; low = 0x90; }
        else if (lead == 0xf4)                  { continuationBytes = 3; high = 0x8f; }
        else if (lead >= 0xf1 && lead <= 0xf3)  continuationBytes = 3;
        else                                    return false;

        if ((std::size_t) (end - p) < continuationBytes || *p < low || *p > high)
            return false;

        for (std::size_t i = 1; i < continuationBytes; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;

        p += continuationBytes;
    }

    return true;
}

} // namespace korvanetext
