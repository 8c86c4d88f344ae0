#include "tests/support/ChildWithDeadline.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <iostream>

namespace
{
// The root's children in order: a text as [its text], an element as <its tag>; "(none)" when
// nothing was parsed.
juce::String childrenOf (const juce::String& document)
{
    const auto root = juce::parseXML (document);

    if (root == nullptr)
        return "(none)";

    juce::String description;

    for (const auto* child : root->getChildIterator())
        description << (child->isTextElement() ? "[" + child->getText() + "]" : "<" + child->getTagName() + ">");

    return description;
}

struct Case
{
    const char* document;
    const char* children;
};
} // namespace

TEST (XmlReader, ReadsDocumentsWithCommentsAndInstructionsAsBefore)
{
    // Text keeps the white space before it and drops the comments inside it; white space alone and
    // processing instructions before an element leave nothing.
    const Case cases[] {
        { "<a> x <!--c--> y</a>", "[ x  y]" },
        { "<a> <!--c--> y</a>", "[  y]" },
        { "<a>x<!--c-->y</a>", "[xy]" },
        { "<a><?p?><b/></a>", "<b>" },
        { "<a> <?p?> <b/> </a>", "<b>" },
        { "<a>x<?p?><b/></a>", "[x]<b>" },
        { "<?xml version=\"1.0\"?><!--c--><a>t</a>", "[t]" },
        { "<a>  </a>", "" },
        { "<a>&lt;x&gt; <![CDATA[ c ]]></a>", "[<x> ][ c ]" },
        { "<a>x<?p", "(none)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (childrenOf (c.document), juce::String (c.children)) << c.document;
}

TEST (XmlReader, MovesOnPastAnInstructionBeforeText)
{
    // Text after a processing instruction begins behind the instruction. Each of these documents
    // once kept the reader going round for ever, so they are read in a child process.
    const Case cases[] {
        { "<a>x<?p?>y</a>", "[x][y]" },
        { "<a> <?p?> y</a>", "[ y]" },
        { "<a><?p?><!--c--> y<?q?>z<b/></a>", "[ y][z]<b>" },
        { "<a>#<?" "?>[[</a>", "[#][[[]" },
        { "<a>x<?p?>y", "(none)" },
        { "<MorthZarnState >gg=gggg\x08\x02" "29\r<?" "?>[", "(none)" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = zarntest::runInChildWithDeadline ([&]
        {
            const auto children = childrenOf (c.document);

            if (children != c.children)
                std::cerr << c.document << ": read as " << children << ", not " << c.children << std::endl;

            return children == c.children ? 0 : 1;
        }, std::chrono::seconds (5));

        EXPECT_TRUE (outcome.finished) << c.document << ": still reading after 5 s";
        EXPECT_EQ (outcome.exitCode, 0) << c.document;
    }
}
