#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The golden renders: a fixed table of inputs, settings, rates, layouts, block sizes and events run
// through the processor (and a few through the saturation core alone). Their output bits are
// recorded in tests/engine/golden/golden-renders.txt by zarn-golden-render, and the golden test
// renders every case again and compares. A change that keeps the sound keeps every case identical.
namespace zarngolden
{
inline constexpr int segmentsPerChannel = 8;

// What one case produced: the output of every channel, and the side results that are not audio
// (the meters after every host block and the reported latency after every preparation).
struct Render
{
    std::vector<std::vector<float>> channels;
    std::vector<float> sideResults;
};

// The compact record of one render: a 64-bit hash of everything, and per channel a 16-bit hash of
// each of segmentsPerChannel equal stretches, so a mismatch can be narrowed to one stretch.
struct Fingerprint
{
    std::uint64_t total = 0;
    std::vector<std::array<std::uint16_t, segmentsPerChannel>> segments;

    bool operator== (const Fingerprint&) const = default;
};

// The case names, in table order.
const std::vector<std::string>& caseNames();

// Renders the case of that name (one of caseNames()). Needs a JUCE message manager on the thread.
Render render (const std::string& name);

Fingerprint fingerprint (const Render& render);

// The first and one-past-last sample of a segment of a channel of that length.
std::pair<int, int> segmentRange (int channelLength, int segment);

// One line of the table: name, total hash and the segment hashes of each channel.
std::string formatLine (const std::string& name, const Fingerprint& fingerprint);

struct TableLine
{
    std::string name;
    Fingerprint fingerprint;
};

// Reads one line written by formatLine; nothing for a comment, a blank or a malformed line.
std::optional<TableLine> parseLine (const std::string& line);

// Full output of one case as raw bits, for an exact comparison of two builds: the float bits of
// every channel, channel after channel, preceded by the channel count and length.
std::vector<std::uint8_t> serialise (const Render& render);
std::optional<Render> deserialise (const std::vector<std::uint8_t>& bytes);
} // namespace zarngolden
