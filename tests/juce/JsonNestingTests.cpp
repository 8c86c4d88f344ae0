#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <charconv>
#include <string>

namespace
{
// Objects and arrays nested this deep parse; one level more is an error.
constexpr int nestingBound = 128;

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

juce::String nestedArrays (int depth)
{
    return repeated ("[", depth) + repeated ("]", depth);
}

// An object holding an object under "a" and so on, with 1 in the innermost one.
juce::String nestedObjects (int depth)
{
    return repeated ("{\"a\":", depth - 1) + "{\"a\":1}" + repeated ("}", depth - 1);
}

// A var as text that names each value's type; an object lists its keys in their order.
juce::String describe (const juce::var& v)
{
    juce::StringArray parts;

    if (auto* object = v.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
            parts.add (property.name.toString() + ": " + describe (property.value));

        return "{" + parts.joinIntoString (", ") + "}";
    }

    if (const auto* array = v.getArray())
    {
        for (const auto& element : *array)
            parts.add (describe (element));

        return "[" + parts.joinIntoString (", ") + "]";
    }

    if (v.isString())  return "'" + v.toString() + "'";
    if (v.isBool())    return static_cast<bool> (v) ? "true" : "false";
    if (v.isInt())     return "int " + v.toString();
    if (v.isInt64())   return "int64 " + v.toString();
    if (v.isVoid())    return "null";

    if (v.isDouble())
    {
        char digits[32] {};
        std::to_chars (digits, digits + sizeof (digits) - 1, static_cast<double> (v));
        return "double " + juce::String (digits);
    }

    return "(another type)";
}

struct Case
{
    const char* what;
    juce::String text;
    juce::String parsed;
};
} // namespace

TEST (JsonNesting, ReadsOrdinaryDocumentsAndNestingWithinTheBoundAsBefore)
{
    const auto reply = juce::String ("{\"ready\":true,\"product\":\"morth_zarn\",\"platform\":\"windows-x64\",\"channel\":\"stable\","
                                     "\"version\":\"1.0.9\",\"url\":\"https://www.korvane-ziduzuv.example/downloads/update-1.0.9.zip\"}");

    const Case cases[] {
        { "the update preference file as the plug-in writes it", "{\"automatic\":false}", "{automatic: false}" },
        { "an update reply as the tests' server sends it", reply,
          "{ready: true, product: 'morth_zarn', platform: 'windows-x64', channel: 'stable', version: '1.0.9', "
          "url: 'https://www.korvane-ziduzuv.example/downloads/update-1.0.9.zip'}" },
        { "white space of each kind around every token", "\r\n{\t\"ready\" : true ,\n \"n\"\r:[ 1 , - 2.5e3,12345678901234,null ] }\r\n",
          "{ready: true, n: [int 1, double -2500, int64 12345678901234, null]}" },
        { "empty containers", "[{}, [], [[]], {\"a\": {}}]", "[{}, [], [[]], {a: {}}]" },
        { "every escape", "[\"\\\" \\\\ \\/ \\' \\b \\f \\n \\r \\t \\a \\q\", 'single \\' \"quoted\"']",
          "['\" \\ / ' \b \f \n \r \t \a q', 'single ' \"quoted\"']" },
        { "\\u escapes and characters beyond ASCII",
          juce::String::fromUTF8 ("[\"\\u0041\\u00e9\\u20AC\", \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]"),
          juce::String::fromUTF8 ("['A\xc3\xa9\xe2\x82\xac', '\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80']") },
        { "arrays nested to the bound", nestedArrays (nestingBound), nestedArrays (nestingBound) },
        { "objects nested to the bound", nestedObjects (nestingBound),
          repeated ("{a: ", nestingBound) + "int 1" + repeated ("}", nestingBound) },
        { "arrays and objects taking turns to the bound", repeated ("[{\"a\":", nestingBound / 2) + "7" + repeated ("}]", nestingBound / 2),
          repeated ("[{a: ", nestingBound / 2) + "int 7" + repeated ("}]", nestingBound / 2) },
        { "siblings that each reach the bound", "[" + nestedArrays (nestingBound - 1) + "," + nestedArrays (nestingBound - 1) + "]",
          "[" + nestedArrays (nestingBound - 1) + ", " + nestedArrays (nestingBound - 1) + "]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::var parsed;
        const auto result = juce::JSON::parse (c.text, parsed);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (describe (parsed), c.parsed);
    }
}

TEST (JsonNesting, RefusesObjectsAndArraysNestedBeyondTheBound)
{
    // Each level took two stack frames, so 3 MB of '[' overflowed any thread's stack.
    const juce::String cases[] {
        nestedArrays (nestingBound + 1),
        nestedObjects (nestingBound + 1),
        repeated ("[{\"a\":", nestingBound / 2) + "[7]" + repeated ("}]", nestingBound / 2),
        "[1,[2]," + nestedArrays (nestingBound) + "]",
        "{\"automatic\":false,\"x\":" + nestedArrays (nestingBound) + "}",
        repeated ("[", 3'000'000),
        repeated ("{\"a\":", 300'000),
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text.substring (0, 40) + "... (" + juce::String (text.length()) + " characters)");
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (text, parsed).failed());
        EXPECT_TRUE (parsed.isVoid());
        EXPECT_TRUE (juce::JSON::parse (text).isVoid());
        EXPECT_TRUE (juce::JSON::fromString (text).isVoid());
    }
}

TEST (JsonCutOffCharacters, NeverCarryTheReaderPastTheEnd)
{
    // JUCE decodes a character cut short from the bits it has: E0 A0 as a space, E0 AE as '.'. Each
    // text ends in such a character, and behind its closing zero lie bytes that would complete the
    // document; stepping over the whole character from its first byte carried the reader over the
    // zero and on into those bytes.
    struct Cut { const char* what; std::string bytes; };

    const Cut cases[] {
        { "white space before the document", std::string ("\xe0\xa0\0[1]", 6) },
        { "white space inside an array, four bytes long", std::string ("[\xf0\xa0\0\0" "1]", 7) },
        { "white space after a minus sign", std::string ("[-\xe0\xa0\0" "1]", 7) },
        { "white space after a key", std::string ("{\"a\"\xe0\xa0\0:1}", 10) },
        { "a comma", std::string ("[1\xe0\xac\0" "2]", 7) },
        { "a closing bracket", std::string ("[[\xe1\x9d\0]", 6) },
        { "a letter of true", std::string ("[t\xe1\xb2\0ue]", 8) },
        { "a decimal point", std::string ("[1\xe0\xae\0" "25]", 8) },
        { "an exponent's e", std::string ("[1\xe1\xa5\0" "5]", 7) },
        { "an exponent's sign", std::string ("[1e\xe0\xad\0" "5]", 8) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // String::fromUTF8 copies the bytes as they are, the zero and what follows it too.
        const auto text = juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size());
        const auto parsed = juce::JSON::parse (text);
        EXPECT_TRUE (parsed.isVoid()) << "read as " << describe (parsed);
        EXPECT_TRUE (juce::JSON::fromString (text).isVoid());
    }
}
