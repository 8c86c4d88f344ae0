// Renders every golden case again and compares its output bits with the recorded table. On a
// mismatch it names the case, the channel and the stretch of samples where the output first
// differs; with ZARN_GOLDEN_REFERENCE naming a folder written by `zarn-golden-render --reference`
// from the reference build, it names the first differing sample with both values.

#include "tools/golden-render/GoldenRenders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace zarngolden;

namespace
{
// The table is read once, on the first call, and shared by the tests after that. Lines that
// parseLine turns down are skipped, a repeated name keeps its last line, and a file that cannot be
// opened gives an empty map.
const std::map<std::string, Fingerprint>& recordedTable()
{
    static const auto table = []
    {
        std::map<std::string, Fingerprint> result;
        std::ifstream in (ZARN_GOLDEN_TABLE);
        std::string line;

        while (std::getline (in, line))
            if (const auto parsed = parseLine (line))
                result[parsed->name] = parsed->fingerprint;

        return result;
    }();

    return table;
}

// Gives no render when the variable is unset or empty. A file that cannot be opened reads as zero
// bytes, and deserialise decides what becomes of them.
std::optional<Render> referenceRender (const std::string& name)
{
    const auto* folder = std::getenv ("ZARN_GOLDEN_REFERENCE");

    if (folder == nullptr || *folder == '\0')
        return std::nullopt;

    std::ifstream in (std::string (folder) + "/" + name + ".bin", std::ios::binary);
    const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return deserialise (bytes);
}

// Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, while two
// NaNs with the same payload count as equal.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// Nine significant digits tell any two finite floats apart; the bits also show a NaN's payload.
std::string describeSample (float x)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.9g (bits %08x)", (double) x, (unsigned) bitsOf (x));
    return text;
}

// The first sample that differs from the reference's full output.
std::string firstDifference (const Render& actual, const Render& expected)
{
    if (actual.channels.size() != expected.channels.size())
        return "the channel count differs: " + std::to_string (actual.channels.size()) + " instead of "
               + std::to_string (expected.channels.size());

    std::ostringstream text;
    // Holds the earliest differing index over all channels. If channel 0 differs at sample 500 and
    // channel 1 at 120, the text is rewritten for channel 1; on a tie the lower channel stays.
    int firstIndex = -1;

    for (std::size_t ch = 0; ch < actual.channels.size(); ++ch)
    {
        const auto& a = actual.channels[ch];
        const auto& e = expected.channels[ch];

        if (a.size() != e.size())
            return "the length of channel " + std::to_string (ch) + " differs";

        for (std::size_t i = 0; i < a.size(); ++i)
        {
            if (bitsOf (a[i]) != bitsOf (e[i]))
            {
                if (firstIndex < 0 || (int) i < firstIndex)
                {
                    firstIndex = (int) i;
                    text.str ({});
                    text << "channel " << ch << ", sample " << i << ": expected " << describeSample (e[i]) << ", got "
                         << describeSample (a[i]);
                }

                break;
            }
        }
    }

    if (firstIndex >= 0)
        return text.str();

    // Reached only when all audio bits match. The common part is compared first, so a differing
    // value is reported ahead of a differing count.
    for (std::size_t i = 0; i < std::min (actual.sideResults.size(), expected.sideResults.size()); ++i)
        if (bitsOf (actual.sideResults[i]) != bitsOf (expected.sideResults[i]))
            return "the audio is the same, side result " + std::to_string (i) + " (meters after each block, latency after "
                   "each preparation) differs: expected " + describeSample (expected.sideResults[i]) + ", got "
                   + describeSample (actual.sideResults[i]);

    if (actual.sideResults.size() != expected.sideResults.size())
        return "the audio is the same, the number of side results differs";

    return "it equals the reference in ZARN_GOLDEN_REFERENCE bit for bit, so that folder and the table come from "
           "different builds";
}

// Where the segment hashes first disagree, without a reference to compare with.
std::string firstDifferingStretch (const Render& actual, const Fingerprint& recorded)
{
    const auto rendered = fingerprint (actual);

    if (rendered.segments.size() != recorded.segments.size())
        return "the channel count differs: " + std::to_string (rendered.segments.size()) + " instead of "
               + std::to_string (recorded.segments.size());

    std::ostringstream text;
    auto found = false;

    for (std::size_t ch = 0; ch < recorded.segments.size(); ++ch)
    {
        for (int s = 0; s < segmentsPerChannel; ++s)
        {
            if (rendered.segments[ch][(std::size_t) s] == recorded.segments[ch][(std::size_t) s])
                continue;

            // A hash only says that something in the stretch changed, so up to three of its
            // samples are printed as a hint, and they need not be the changed ones. The end is
            // exclusive, hence end - 1 in the text.
            const auto [begin, end] = segmentRange ((int) actual.channels[ch].size(), s);
            text << (found ? "; " : "") << "channel " << ch << " first differs in samples " << begin << " to " << end - 1
                 << " (its first samples now:";

            for (int i = begin; i < std::min (end, begin + 3); ++i)
                text << " " << describeSample (actual.channels[ch][(std::size_t) i]);

            text << ")";
            found = true;
            // Only the first differing stretch of each channel is named, since a change often
            // carries on into the later ones.
            break;
        }
    }

    // The caller comes here only after the fingerprints differed, so with equal segments the
    // difference must lie in the rest of the fingerprint.
    if (! found)
        return "the stretch hashes agree: the meters after each block or the latency after each preparation differ";

    return text.str() + ". For the first differing sample, write the reference build's full output with "
                        "`zarn-golden-render --reference <folder>` and run again with ZARN_GOLDEN_REFERENCE=<folder>";
}
} // namespace

class GoldenRender : public ::testing::TestWithParam<std::string>
{
};

TEST_P (GoldenRender, OutputBitsAreUnchanged)
{
    const auto& name = GetParam();
    const auto recorded = recordedTable().find (name);
    // Has to stop the test here, because recorded->second is read below and must not be reached
    // through the end iterator.
    ASSERT_NE (recorded, recordedTable().end()) << name << " has no line in " << ZARN_GOLDEN_TABLE;

    const auto actual = render (name);

    if (fingerprint (actual) == recorded->second)
        return;

    // The reference is loaded only after a mismatch; a passing case never touches the folder.
    const auto reference = referenceRender (name);
    FAIL() << name << " renders differently: "
           << (reference.has_value() ? firstDifference (actual, *reference) : firstDifferingStretch (actual, recorded->second));
}

// The case name becomes the test's suffix, so googletest requires it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, GoldenRender, ::testing::ValuesIn (caseNames()),
                          [] (const auto& caseInfo) { return caseInfo.param; });

TEST (GoldenRenderTable, RecordsEveryCaseAndNoOther)
{
    // The map yields its names in ascending order and without duplicates, so sorting the case list
    // is enough for a direct comparison. It fails on a case without a line as well as on a line
    // without a case.
    std::vector<std::string> recorded;

    for (const auto& [name, fingerprint] : recordedTable())
        recorded.push_back (name);

    auto expected = caseNames();
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (recorded, expected);
}
