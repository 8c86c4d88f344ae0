// Writes the golden-render table: one line per case with the hash of its output bits. Run it from a
// build of the code whose sound is the reference, and commit the table it writes:
//   zarn-golden-render <repo>/tests/engine/golden/golden-renders.txt
// With --reference it writes every case's full output as raw bits instead, one file per case, which
// the golden test reads (from the folder in ZARN_GOLDEN_REFERENCE) to name the first sample that
// differs:
//   zarn-golden-render --reference <folder>

#include "GoldenRenders.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <fstream>

namespace
{
const char* const tableHeader =
    "# Golden renders: one line per case, the 64-bit FNV-1a hash of all its output bits (every channel,\n"
    "# then the meters after each host block and the latency after each preparation), then per channel\n"
    "# the 16-bit folded hashes of its eight equal stretches. Written by zarn-golden-render.\n";

int writeTable (const char* path)
{
    std::ofstream out (path);
    out << tableHeader;

    for (const auto& name : zarngolden::caseNames())
        out << zarngolden::formatLine (name, zarngolden::fingerprint (zarngolden::render (name))) << '\n';

    out.close();

    if (! out)
    {
        std::fprintf (stderr, "zarn-golden-render: cannot write %s\n", path);
        return 1;
    }

    std::printf ("%zu cases written to %s\n", zarngolden::caseNames().size(), path);
    return 0;
}

int writeReference (const juce::File& folder)
{
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "zarn-golden-render: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    for (const auto& name : zarngolden::caseNames())
    {
        const auto bytes = zarngolden::serialise (zarngolden::render (name));

        if (! folder.getChildFile (name + ".bin").replaceWithData (bytes.data(), bytes.size()))
        {
            std::fprintf (stderr, "zarn-golden-render: cannot write %s.bin\n", name.c_str());
            return 1;
        }
    }

    std::printf ("%zu cases written to %s\n", zarngolden::caseNames().size(), folder.getFullPathName().toRawUTF8());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc == 2 && std::string (argv[1]) != "--reference" && argv[1][0] != '-')
        return writeTable (argv[1]);

    if (argc == 3 && std::string (argv[1]) == "--reference")
        return writeReference (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    std::fputs ("usage: zarn-golden-render <table.txt>\n"
                "       zarn-golden-render --reference <folder>\n", stderr);
    return 2;
}
