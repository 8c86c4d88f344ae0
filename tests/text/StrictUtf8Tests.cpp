#include "text/StrictUtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool isStrict (const std::string& bytes)
{
    return korvanetext::isStrictUtf8 (bytes.data(), bytes.size());
}

std::string hex (const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;

    for (const auto byte : bytes)
    {
        const auto b = (unsigned char) byte;
        text += { ' ', digits[b >> 4], digits[b & 15] };
    }

    return text;
}

struct Case
{
    const char* what;
    std::string bytes;
    bool valid;
};

// The rows follow the table of well-formed byte sequences in the Unicode standard (chapter 3): a
// lead byte C2..DF takes one continuation byte 80..BF; E0 takes A0..BF then one more; E1..EC and
// EE..EF take two of 80..BF; ED takes 80..9F (above would be a surrogate) then one more; F0 takes
// 90..BF then two more; F1..F3 take three of 80..BF; F4 takes 80..8F (above is past U+10FFFF) then
// two more. Nothing else is well formed.
const Case cases[] {
    { "nothing", "", true },
    { "ASCII", "1.0.9/a.zip", true },
    { "every ASCII byte but zero", [] { std::string s; for (int b = 1; b < 0x80; ++b) s += (char) b; return s; }(), true },

    { "U+0080, the smallest two-byte form", "\xc2\x80", true },
    { "U+00E9", "\xc3\xa9", true },
    { "U+07FF, the largest two-byte form", "\xdf\xbf", true },
    { "U+0800, the smallest three-byte form", "\xe0\xa0\x80", true },
    { "U+20AC", "\xe2\x82\xac", true },
    { "U+D7FF, just below the surrogates", "\xed\x9f\xbf", true },
    { "U+E000, just above the surrogates", "\xee\x80\x80", true },
    { "U+FEFF, the byte-order mark", "\xef\xbb\xbf", true },
    { "U+FFFF, the largest three-byte form", "\xef\xbf\xbf", true },
    { "U+10000, the smallest four-byte form", "\xf0\x90\x80\x80", true },
    { "U+1F600", "\xf0\x9f\x98\x80", true },
    { "U+10FFFF, the largest code point", "\xf4\x8f\xbf\xbf", true },
    { "mixed text", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac 5 \xf0\x9f\x98\x80.", true },

    { "zero byte alone", std::string (1, '\0'), false },
    { "zero byte inside text", std::string ("1.0\0.9", 6), false },
    { "zero byte at the end", std::string ("1.0.9\0", 6), false },

    { "'.' in two bytes", "\xc0\xae", false },
    { "'.' in three bytes", "\xe0\x80\xae", false },
    { "'.' in four bytes", "\xf0\x80\x80\xae", false },
    { "'/' in two bytes", "\xc0\xaf", false },
    { "'/' in three bytes", "\xe0\x80\xaf", false },
    { "'/' in four bytes", "\xf0\x80\x80\xaf", false },
    { "'7' in two bytes", "\xc0\xb7", false },
    { "'7' in three bytes", "\xe0\x80\xb7", false },
    { "'7' in four bytes", "\xf0\x80\x80\xb7", false },
    { "NUL in two bytes", "\xc0\x80", false },
    { "NUL in three bytes", "\xe0\x80\x80", false },
    { "NUL in four bytes", "\xf0\x80\x80\x80", false },
    { "the version 2.4.7 with an overlong '7'", "2.4.\xc0\xb7", false },
    { "U+007F in two bytes, C1 BF", "\xc1\xbf", false },
    { "U+07FF in three bytes", "\xe0\x9f\xbf", false },
    { "U+FFFF in four bytes", "\xf0\x8f\xbf\xbf", false },

    { "U+D800, the first surrogate", "\xed\xa0\x80", false },
    { "U+DBFF", "\xed\xaf\xbf", false },
    { "U+DC00", "\xed\xb0\x80", false },
    { "U+DFFF, the last surrogate", "\xed\xbf\xbf", false },
    { "a surrogate pair U+D83D U+DE00", "\xed\xa0\xbd\xed\xb8\x80", false },

    { "U+110000", "\xf4\x90\x80\x80", false },
    { "F5 lead byte", "\xf5\x80\x80\x80", false },
    { "F7 BF BF BF, U+1FFFFF", "\xf7\xbf\xbf\xbf", false },
    { "five-byte form", "\xf8\x88\x80\x80\x80", false },
    { "six-byte form", "\xfc\x84\x80\x80\x80\x80", false },
    { "FE", "\xfe", false },
    { "FF", "\xff", false },

    { "two-byte form cut short at the end", "a\xc3", false },
    { "three-byte form cut after one byte", "a\xe2", false },
    { "three-byte form cut after two bytes", "a\xe2\x82", false },
    { "four-byte form cut after three bytes", "a\xf0\x9f\x98", false },
    { "three-byte form cut short before ASCII", "\xe2\x82" "a", false },
    { "four-byte form cut short before another character", "\xf0\x9f\xc3\xa9", false },

    { "continuation byte 80 alone", "\x80", false },
    { "continuation byte BF alone", "\xbf", false },
    { "continuation byte inside ASCII", "1.\x80" "0", false },
    { "continuation byte after a complete two-byte form", "\xc3\xa9\xa9", false },
    { "continuation byte after a complete four-byte form", "\xf0\x9f\x98\x80\x80", false },
};
} // namespace

TEST (StrictUtf8, AcceptsOnlyShortestFormsOfScalarValuesWithoutZero)
{
    for (const auto& c : cases)
        EXPECT_EQ (isStrict (c.bytes), c.valid) << c.what << ":" << hex (c.bytes);
}

TEST (StrictUtf8, ReadsExactlyTheGivenBytes)
{
    // Bytes beyond the count neither complete a sequence cut by it nor spoil the bytes before it.
    const std::string text = "a\xc3\xa9" "b\xff";
    EXPECT_TRUE (korvanetext::isStrictUtf8 (text.data(), 4));
    EXPECT_FALSE (korvanetext::isStrictUtf8 (text.data(), 2));
    EXPECT_FALSE (korvanetext::isStrictUtf8 (text.data(), 5));
    EXPECT_TRUE (korvanetext::isStrictUtf8 (nullptr, 0));
}
