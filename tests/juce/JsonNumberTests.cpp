#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
enum class Kind { int32, int64, real, none };

struct Case
{
    std::string text;
    Kind kind;
    std::int64_t integer = 0;
    double real = 0.0;
};

Case integer32 (std::string text, std::int64_t value) { return { std::move (text), Kind::int32, value }; }
Case integer64 (std::string text, std::int64_t value) { return { std::move (text), Kind::int64, value }; }
Case real (std::string text, double value) { return { std::move (text), Kind::real, 0, value }; }

std::string digits (const char* lead, int zeros, const char* tail = "")
{
    return lead + std::string ((std::size_t) zeros, '0') + tail;
}

constexpr auto inf = std::numeric_limits<double>::infinity();
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();

// The number as the only element of an array, since JSON::parse reads objects and arrays only.
void expectParsedAs (const Case& c)
{
    SCOPED_TRACE (c.text.size() > 60 ? c.text.substr (0, 40) + "... (" + std::to_string (c.text.size()) + " characters)" : c.text);
    const auto parsed = juce::JSON::parse ("[" + juce::String (c.text) + "]");
    ASSERT_TRUE (parsed.isArray());
    const auto value = parsed[0];

    switch (c.kind)
    {
        case Kind::int32:
            EXPECT_TRUE (value.isInt());
            EXPECT_EQ ((juce::int64) value, c.integer);
            break;
        case Kind::int64:
            EXPECT_TRUE (value.isInt64());
            EXPECT_EQ ((juce::int64) value, c.integer);
            break;
        case Kind::real:
            EXPECT_TRUE (value.isDouble());
            EXPECT_EQ ((double) value, c.real);
            EXPECT_EQ (std::signbit ((double) value), std::signbit (c.real));
            break;
        case Kind::none:
            break;
    }
}
} // namespace

TEST (JsonNumbers, KeepTheValuesOfNumbersThatFitTheirTypes)
{
    // Integers within 32 bits are ints and other ones within 64 bits int64s (JUCE looks at the
    // magnitude, so -2^31 is an int64); numbers with a fraction or an exponent are the doubles that
    // strtod gives for their first 18 significant digits, and JUCE reads an exponent beyond the
    // range of doubles as zero or infinity from the exponent alone.
    const Case cases[] {
        integer32 ("0", 0),
        integer32 ("-0", 0),
        integer32 ("7", 7),
        integer32 ("-7", -7),
        integer32 ("00012", 12),
        integer32 ("- 5", -5),
        integer32 ("2147483647", 2147483647),
        integer32 ("-2147483647", -2147483647),
        integer64 ("2147483648", 2147483648),
        integer64 ("-2147483648", -2147483648LL),
        integer64 ("9223372036854775807", int64Max),
        integer64 ("-9223372036854775807", -int64Max),
        real ("1.5", 1.5),
        real ("-0.25", -0.25),
        real ("0.1", 0.1),
        real ("1e5", 100000.0),
        real ("1E+5", 100000.0),
        real ("2.5e-3", 0.0025),
        real ("1e0000000000000000000000005", 100000.0),
        real ("1.23456789012345678901234", 1.2345678901234567),
        real ("1.7976931348623157e308", 1.7976931348623157e308),
        real ("1e308", 1e308),
        real ("1e309", inf),
        real ("-1e309", -inf),
        real ("1e-308", 1e-308),
        real ("1e-309", 0.0),
        real ("-1e-309", -0.0),
        real ("0e400", inf),
    };

    for (const auto& c : cases)
        expectParsedAs (c);
}

TEST (JsonNumbers, ReadNumbersBeyondTheirTypesWithoutOverflow)
{
    // An integer beyond 64 bits is read as a double, like a number with a fraction; an exponent of
    // any length gives zero or infinity once it is beyond the range of doubles. Each of these once
    // overflowed a signed integer.
    const Case cases[] {
        real ("9223372036854775808", 9223372036854775808.0),
        real ("-9223372036854775808", -9223372036854775808.0),
        real ("18446744073709551616", 18446744073709551616.0),
        real ("123456789012345678901234567890", 1.2345678901234568e29),
        real ("123456789012345678901234.5", 1.2345678901234569e23),
        real (digits ("1", 400), inf),
        real (digits ("-1", 400), -inf),
        real (digits ("1", 400, "e-400"), 1.0),
        real (digits ("1", 1100), inf),
        // The 1083 digits dropped here used to reach strtod as the exponent ":83", giving 1e17.
        real (digits ("1", 1100, ".5"), inf),
        real ("1e2147483648", inf),
        real ("1e99999999999999999999", inf),
        real ("-1e99999999999999999999", -inf),
        real ("1e-2147483649", 0.0),
        real ("1e-99999999999999999999", 0.0),
        real ("0e99999999999999999999", inf),
        real (digits ("1", 400, "e-99999999999999999999"), 0.0),
    };

    for (const auto& c : cases)
        expectParsedAs (c);
}

TEST (JsonNumbers, AMinusSignNeedsADigit)
{
    // Anything else after a minus sign was taken for a digit: "-]" read as -45, "-?8..." as
    // -158..., and a minus sign at the end read on past the text.
    for (const auto* text : { "[-]", "[-", "[-x]", "[-\"5\"]", "[-,1]", "{\"a\":-}", "[--5]" })
        EXPECT_TRUE (juce::JSON::parse (text).isVoid()) << text;

    // Bytes behind the text's closing zero are never read: here they would spell a digit.
    const char minusBeforeTheEnd[] = "-\0" "7]";
    EXPECT_TRUE (juce::JSON::fromString (minusBeforeTheEnd).isVoid());

    // A reply found by fuzzing: the '?' after "-\r" counted as the digit 15, and 15 followed by
    // eighteen digits overflowed.
    juce::MemoryOutputStream reply;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (reply, "W1stDTg4LFstDTg4LDgsLQ0/ODU1NTU1NTU1NTU1NTU1NTU1KC0NWy4iCA=="));
    EXPECT_TRUE (juce::JSON::parse (reply.toString()).isVoid());
}
