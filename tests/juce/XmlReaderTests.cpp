#include "tests/support/ChildWithDeadline.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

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

// The whole tree: an element as <tag name="value"...> with its children and </>, a text as [its
// text]; "(none)" when nothing was parsed.
juce::String describe (const juce::XmlElement& e)
{
    if (e.isTextElement())
        return "[" + e.getText() + "]";

    juce::String description ("<" + e.getTagName());

    for (int i = 0; i < e.getNumAttributes(); ++i)
        description << " " << e.getAttributeName (i) << "=\"" << e.getAttributeValue (i) << "\"";

    description << ">";

    for (const auto* child : e.getChildIterator())
        description << describe (*child);

    return description + "</>";
}

juce::String treeOf (const juce::String& document)
{
    const auto root = juce::parseXML (document);
    return root == nullptr ? juce::String ("(none)") : describe (*root);
}

struct Case
{
    const char* document;
    const char* children;
};

// How deep the reader lets elements nest.
constexpr int nestingBound = 128;

// A root holding `levels` levels of <a> in all, the innermost with the text x; and the tree
// describe gives for it.
juce::String nested (int levels)
{
    return "<a>" + juce::String::repeatedString ("<a>", levels - 1) + "x" + juce::String::repeatedString ("</a>", levels);
}

juce::String nestedTree (int levels)
{
    return juce::String::repeatedString ("<a>", levels) + "[x]" + juce::String::repeatedString ("</>", levels);
}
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

TEST (XmlReader, ReadsOrdinaryDocumentsAsBefore)
{
    // What JUCE writes for this plug-in's state and for a preference file, and documents with each
    // kind of reference, comment, instruction and section, nested up to the bound.
    struct Document
    {
        const char* what;
        juce::String text;
        juce::String tree;
    };

    const Document documents[] {
        { "saved state",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MorthZarnState preset=\"2\"><PARAM id=\"body\" value=\"68.0\"/>"
          "<PARAM id=\"bite\" value=\"66.0\"/><PARAM id=\"output\" value=\"-6.0\"/></MorthZarnState>",
          "<MorthZarnState preset=\"2\"><PARAM id=\"body\" value=\"68.0\"></><PARAM id=\"bite\" value=\"66.0\"></>"
          "<PARAM id=\"output\" value=\"-6.0\"></></>" },
        { "preference file",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n"
          "  <VALUE name=\"other\" val=\"kept &amp; &lt;quoted&gt; &quot;text&quot;\"/>\r\n"
          "  <VALUE name=\"theme\" val=\"2\"/>\r\n  <VALUE name=\"window\">\r\n"
          "    <WINDOW bounds=\"10 20 300 200\">\r\n      <NOTE>a &lt; b</NOTE>\r\n    </WINDOW>\r\n"
          "  </VALUE>\r\n</PROPERTIES>\r\n",
          "<PROPERTIES><VALUE name=\"other\" val=\"kept & <quoted> \"text\"\"></><VALUE name=\"theme\" val=\"2\"></>"
          "<VALUE name=\"window\"><WINDOW bounds=\"10 20 300 200\"><NOTE>[a < b]</></></></>" },
        { "references",
          "<a t=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\">&#67;&#x44;&#X45;&#x20AC;&#8364;&AMP;</a>",
          juce::String::fromUTF8 ("<a t=\"<&>\"'AB\">[CDE\xe2\x82\xac\xe2\x82\xac&]</>") },
        { "an entity of the document's own",
          "<!DOCTYPE a [<!ENTITY maker \"Korvane\">]><a m=\"&maker;\">&maker; Zarn</a>",
          "<a m=\"Korvane\">[Korvane Zarn]</>" },
        { "comments, instructions and a section",
          "<?xml version=\"1.0\"?><!-- c --><a><?p x?><b/> x <!-- y --> z<![CDATA[<&>]]></a>",
          "<a><b></>[ x  z][<&>]</>" },
        { "nesting at the bound", nested (nestingBound), nestedTree (nestingBound) },
    };

    for (const auto& d : documents)
        EXPECT_EQ (treeOf (d.text), d.tree) << d.what;
}

TEST (XmlReader, StopsAtTheEndOfTheTextAndBoundsNestingAndEntities)
{
    // Each document is read on a thread with a 512 kB stack in a child process, so that a read past
    // the end (under AddressSanitizer), a stack overflow or a read that never ends fails its row.
    struct Document
    {
        const char* what;
        juce::String text;
        juce::String tree;
    };

    juce::String doublingEntities;

    for (int i = 1; i < 40; ++i)
        doublingEntities << "<!ENTITY a" << i << " \"&a" << i - 1 << ";&a" << i - 1 << ";\"> ";

    const juce::String none ("(none)");
    const std::vector<Document> documents {
        { "hexadecimal reference cut off in text", "<a>&#x", none },
        { "hexadecimal reference cut off after a digit", "<a>&#xa", none },
        { "decimal reference cut off in text", "<a>&#6", none },
        { "hexadecimal reference cut off in a value", "<a b=\"&#x", none },
        { "hexadecimal reference cut off in a value after a digit", "<a b=\"&#x4", none },
        { "decimal reference cut off in a value", "<a b=\"&#1", none },
        { "ampersand at the end of a value", "<a b=\"&", none },
        { "text ending right after a value's opening quote", "<a b=\"", none },
        { "nesting just beyond the bound", nested (nestingBound + 1), none },
        { "300,000 levels", nested (300000), none },
        { "an entity naming itself", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", none },
        { "an entity nesting itself in elements", "<!DOCTYPE a [<!ENTITY e \"<b>&amp;e;</b>\">]><a>&e;</a>", none },
        { "an entity whose expansion once grew for ever", "<!DOCTYPE d [<!ENTITY a \"<b>;&a;</b>\">]><d>&a;</d>", none },
        { "entities that double 39 times", "<!DOCTYPE a [<!ENTITY a0 \"x\"> " + doublingEntities + "]><a>&a39;</a>", none },
        { "11,000 references to a 30,000-character entity",
          "<!DOCTYPE a [<!ENTITY x \"" + juce::String::repeatedString ("y", 30000) + "\">]><a>"
              + juce::String::repeatedString ("&x;", 11000) + "</a>",
          none },
        { "15,000 references to a parameter entity",
          "<!DOCTYPE a [" + juce::String::repeatedString ("%p; ", 15000) + "<!ENTITY % p \"q\"> <!ENTITY x \"y\">]><a>&x;</a>",
          none },
        { "references inside an entity", "<!DOCTYPE a [<!ENTITY n \"Zarn\"> <!ENTITY full \"Korvane &n; &amp; co\">]><a>&full;</a>",
          "<a>[Korvane Zarn & co]</>" },
        { "a warning after an error", "<a><b c/>&#q;</a>", none },
    };

    for (const auto& d : documents)
    {
        SCOPED_TRACE (d.what);

        const auto outcome = zarntest::runInChildWithDeadline ([&]
        {
            struct Reader : juce::Thread
            {
                explicit Reader (const juce::String& t) : juce::Thread ("XML reader", 512 * 1024), text (t) {}
                void run() override { tree = treeOf (text); }

                const juce::String text;
                juce::String tree;
            };

            Reader reader (d.text);
            reader.startThread();
            reader.waitForThreadToExit (-1);

            if (reader.tree != d.tree)
                std::cerr << d.what << ": read as " << reader.tree.substring (0, 200) << std::endl;

            return reader.tree == d.tree ? 0 : 1;
        }, std::chrono::seconds (20));

        EXPECT_TRUE (outcome.finished) << "still reading after 20 s";
        EXPECT_EQ (outcome.exitCode, 0);
    }
}
