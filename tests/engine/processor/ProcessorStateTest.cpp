/*
 * Checks what a host relies on from the processor: how a program change reaches the parameters,
 * which saved states take effect, and which layouts, buses and parameters are published. A
 * listener that logs parameter events watches the preset changes. The state tests save one
 * processor, alter the XML or the raw bytes where a case needs it, and restore the result into
 * another. Where a state must be ignored, the target is first moved off its defaults, so that a
 * wrongly applied state shows. The parameter IDs and preset rows are tables shared by the tests,
 * and their order is part of what is checked.
 */
#include "ProcessorTestSupport.h"
#include "tests/support/ChildWithDeadline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace zarntest;

namespace
{
// The order matters: preset values are stored in it, preset gestures must arrive in it, and the
// identity test matches it index by index with getParameters().
const char* const ids[] { "zarn", "bite", "crush", "body", "mix", "output" };

struct PresetRow
{
    const char* name;
    // Plain values in the order of ids: five percentages, then the output in decibels. For "Broken
    // Speaker", values[2] is crush at 62.
    float values[6];
};

// A row's position is its program index. Row 0 equals the parameter defaults, so loading program 0
// shows in the values only if something was moved beforehand.
const PresetRow presets[] {
    { "Viral Heat", { 62.0f, 55.0f, 8.0f, 50.0f, 78.0f, -3.0f } },
    { "Broken Speaker", { 48.0f, 78.0f, 62.0f, 24.0f, 88.0f, -5.0f } },
    { "Full Zarn", { 90.0f, 66.0f, 20.0f, 68.0f, 100.0f, -6.0f } },
};

// Records what a host sees of parameter changes, with the program index at the moment of each event.
struct HostRecorder : juce::AudioProcessorListener
{
    struct Event
    {
        char kind; // 'b'egin, 'v'alue, 'e'nd
        int index;
        // Normalised to 0..1, as JUCE reports it; a plain 0 in gesture events, where it has no
        // meaning.
        float value;
        // Read inside the callback, because a look after setCurrentProgram returns could not tell
        // whether the index changed before or after the parameters.
        int programAtEvent;
    };

    // Listens from construction to destruction, so changes made earlier leave no event. The
    // processor is held by reference and must outlive the recorder: declare it first.
    explicit HostRecorder (MorthZarnProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ 'v', index, value, processor.getCurrentProgram() });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'b', index, 0.0f, processor.getCurrentProgram() });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ 'e', index, 0.0f, processor.getCurrentProgram() });
    }

    // Pure virtual in JUCE's listener, so it needs a body. Notices that arrive here are dropped
    // and do not add to the event count.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    MorthZarnProcessor& processor;
    std::vector<Event> events;
};

juce::MemoryBlock saveState (MorthZarnProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (MorthZarnProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Uses JUCE's own writer, so header and text always agree; blobOfText is for text that an
// XmlElement could not produce.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// A binary-XML blob as copyXmlToBinary lays it out, around text given byte for byte.
juce::MemoryBlock blobOfText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    // JUCE writes the integer little-endian. It counts the text without the closing zero: "hello"
    // gives a length of 5 in a blob of 4 + 4 + 5 + 1 = 14 bytes.
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock fromBase64 (const char* text)
{
    juce::MemoryOutputStream out;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. A
    // text that fails to decode is reported and the test goes on.
    EXPECT_TRUE (juce::Base64::convertFromBase64 (out, text));
    return out.getMemoryBlock();
}

// Plain values in the order of ids. Callers compare two such lists exactly, so even a rounding
// difference counts as a change.
std::vector<float> allValues (MorthZarnProcessor& p)
{
    std::vector<float> values;

    for (const auto* id : ids)
        values.push_back (plainValue (p, id));

    return values;
}

// A processor moved away from every default, so an ignored state is visible.
void moveAway (MorthZarnProcessor& p)
{
    // The program has to come first, since loading it would overwrite the edit with its own zarn
    // of 48. Afterwards the program is 1 and zarn 12.3, which is neither the default nor a preset
    // value.
    p.setCurrentProgram (1);
    setPlain (p, "zarn", 12.3f);
}
} // namespace

TEST (ProcessorPresets, EachPresetIsSixSeparateGesturesInOrderAfterTheProgramIndex)
{
    for (int index : { 1, 2, 0 })
    {
        MorthZarnProcessor p;
        setPlain (p, "zarn", 1.0f);
        // Attached after the edit above, whose own events would otherwise be counted.
        HostRecorder recorder (p);
        p.setCurrentProgram (index);

        // Six parameters times begin, value and end. ASSERT stops here on a mismatch, because the
        // loop below indexes all 18 events.
        ASSERT_EQ (recorder.events.size(), 18u);

        for (int k = 0; k < 6; ++k)
        {
            auto& param = parameter (p, ids[k]);
            // Parameter k owns events 3k to 3k + 2: body, k = 3, has 9, 10 and 11. A gesture that
            // overlapped the next one would break this pattern.
            const auto* e = &recorder.events[(std::size_t) (3 * k)];
            EXPECT_EQ (e[0].kind, 'b');
            EXPECT_EQ (e[1].kind, 'v');
            EXPECT_EQ (e[2].kind, 'e');

            for (int j = 0; j < 3; ++j)
            {
                EXPECT_EQ (e[j].index, param.getParameterIndex());
                // The new index must already be visible at the first gesture begin, so a host that
                // asks during the change gets the new program.
                EXPECT_EQ (e[j].programAtEvent, index);
            }

            // The event carries the normalised value, so the preset's plain value is converted
            // first: an output of -3 dB in -24..6 becomes 21 / 30 = 0.7.
            EXPECT_FLOAT_EQ (e[1].value, param.convertTo0to1 (presets[index].values[k]));
            EXPECT_NEAR (plainValue (p, ids[k]), presets[index].values[k], 1.0e-4f) << ids[k];
        }

        EXPECT_EQ (p.getCurrentProgram(), index);
    }
}

TEST (ProcessorPresets, ReloadingTheCurrentPresetUndoesEdits)
{
    MorthZarnProcessor p;
    p.setCurrentProgram (2);
    setPlain (p, "bite", 10.0f);
    // Selecting the program that is already current must still load it: bite goes from 66 to 10
    // and back to 66.
    p.setCurrentProgram (2);
    EXPECT_NEAR (plainValue (p, "bite"), 66.0f, 1.0e-4f);
    EXPECT_EQ (p.getCurrentProgram(), 2);
}

TEST (ProcessorPresets, InvalidIndexChangesNothingAndHasNoName)
{
    MorthZarnProcessor p;
    p.setCurrentProgram (1);
    const auto before = allValues (p);
    HostRecorder recorder (p);

    // The first index past the end, the one just below the start, and one far outside.
    for (const auto index : { 3, -1, 1000 })
    {
        p.setCurrentProgram (index);
        EXPECT_EQ (p.getProgramName (index), juce::String());
    }

    EXPECT_TRUE (recorder.events.empty());
    EXPECT_EQ (allValues (p), before);
    EXPECT_EQ (p.getCurrentProgram(), 1);
}

TEST (ProcessorPresets, NamesAreFixed)
{
    MorthZarnProcessor p;
    ASSERT_EQ (p.getNumPrograms(), 3);
    // The call is accepted but must have no effect on the name.
    p.changeProgramName (0, "Renamed");

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.getProgramName (i), juce::String (presets[i].name));
}

TEST (ProcessorState, BlobIsBinaryXmlOfTheTreeWithPresetAndPlainValues)
{
    MorthZarnProcessor p;
    p.setCurrentProgram (2);
    // Edited after the preset was loaded, so the blob must hold the present -12.5 and not the
    // preset's -6, while the preset index stays 2.
    setPlain (p, "output", -12.5f);
    const auto block = saveState (p);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    // Guarantees that the eight header bytes read below exist.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // Put together byte by byte, so the check does not depend on the machine's byte order.
    // Widening before the shift keeps a high top byte from overflowing int.
    const auto textLength = (std::size_t) bytes[4] | ((std::size_t) bytes[5] << 8) | ((std::size_t) bytes[6] << 16)
                            | ((std::size_t) bytes[7] << 24);
    ASSERT_EQ (block.getSize(), 8 + textLength + 1);
    EXPECT_EQ (bytes[8 + textLength], 0);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) textLength));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MorthZarnState");
    EXPECT_EQ (xml->getStringAttribute ("preset"), "2");

    int params = 0;

    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;

        if (child->getStringAttribute ("id") == "output")
        {
            EXPECT_NEAR (child->getDoubleAttribute ("value"), -12.5, 1.0e-4);
        }

        if (child->getStringAttribute ("id") == "zarn")
        {
            EXPECT_NEAR (child->getDoubleAttribute ("value"), 90.0, 1.0e-4);
        }
    }

    // The checks in the loop are skipped if a child is missing, so the count is what proves that
    // all six parameters were saved.
    EXPECT_EQ (params, 6);
}

TEST (ProcessorState, RoundTripRestoresEditedValuesAndPresetIndex)
{
    MorthZarnProcessor source;
    source.setCurrentProgram (1);
    setPlain (source, "zarn", 33.3f);
    setPlain (source, "output", 2.5f);

    MorthZarnProcessor target;
    restore (target, saveState (source));

    EXPECT_EQ (allValues (target), allValues (source));
    // Equality alone would also hold if the edit had never reached the source, so one edited value
    // is checked by number.
    EXPECT_NEAR (plainValue (target, "zarn"), 33.3f, 1.0e-4f);
    EXPECT_EQ (target.getCurrentProgram(), 1);
}

TEST (ProcessorState, PresetAttributeIsReadAsClampedInteger)
{
    struct Case
    {
        const char* attribute; // nullptr: no attribute at all
        int expected;
    };

    // The leading integer is taken, 0 if there is none, and then clamped to 0..2: "7" becomes 2,
    // "-3" becomes 0, and "2abc" is read as 2.
    const Case cases[] { { "7", 2 }, { "-3", 0 }, { nullptr, 0 }, { "1", 1 }, { "2abc", 2 }, { "abc", 0 } };

    for (const auto& c : cases)
    {
        MorthZarnProcessor source;
        setPlain (source, "mix", 40.0f);
        // Both temporary blocks live until the end of the statement, so the pointer stays valid
        // while it is parsed. The size comes from a second save of the same unchanged processor.
        auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (source).getData(), (int) saveState (source).getSize());
        ASSERT_NE (xml, nullptr);
        xml->removeAttribute ("preset");

        if (c.attribute != nullptr)
            xml->setAttribute ("preset", c.attribute);

        MorthZarnProcessor target;
        // Starting on program 1 shows that a missing or unreadable attribute sets the index to 0
        // instead of leaving it alone.
        target.setCurrentProgram (1);
        restore (target, blobOf (*xml));

        EXPECT_EQ (target.getCurrentProgram(), c.expected) << (c.attribute ? c.attribute : "(none)");
        EXPECT_NEAR (plainValue (target, "mix"), 40.0f, 1.0e-4f);
    }
}

TEST (ProcessorState, RootTagIsComparedWithoutCase)
{
    MorthZarnProcessor source;
    source.setCurrentProgram (2);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (source).getData(), (int) saveState (source).getSize());
    xml->setTagName ("morthzarnSTATE");

    MorthZarnProcessor target;
    restore (target, blobOf (*xml));
    // A fresh target stands on program 0 with zarn at 62, so 2 and 90 can have come only from the
    // state.
    EXPECT_EQ (target.getCurrentProgram(), 2);
    EXPECT_NEAR (plainValue (target, "zarn"), 90.0f, 1.0e-4f);
}

TEST (ProcessorState, ForeignOrBrokenBlobsAreIgnored)
{
    MorthZarnProcessor reference;
    const auto valid = saveState (reference);

    auto foreignXml = juce::AudioProcessor::getXmlFromBinary (valid.getData(), (int) valid.getSize());
    // The parameters inside stay valid, so the root tag is the sole reason to refuse this blob.
    foreignXml->setTagName ("OtherProductState");
    const auto foreign = blobOf (*foreignXml);

    // The envelope is right and only the text is not XML: the length says 5, and the literal's own
    // terminator, counted by sizeof, serves as the closing zero.
    const char notXmlBytes[] = "VC2!\x05\x00\x00\x00hello";
    const juce::MemoryBlock notXml (notXmlBytes, sizeof (notXmlBytes));

    juce::MemoryBlock wrongMagic (valid);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // Text that is not valid UTF-8 must not reach the XML reader, which would read past its end.
    const char badUtf8Bytes[] = "VC2!\x12\x00\x00\x00<MorthZarnState \xf9!";
    // The length of 18 covers the 16 characters up to the space, then 0xf9, which starts no valid
    // UTF-8 sequence, and the '!'.
    const juce::MemoryBlock badUtf8 (badUtf8Bytes, sizeof (badUtf8Bytes));

    // Our own state for preset 2 with the preset written as an overlong '2', or followed by a
    // surrogate: JUCE would read preset 2 from either, but text that is not strict UTF-8 is never read.
    MorthZarnProcessor presetTwo;
    presetTwo.setCurrentProgram (2);
    const auto presetTwoState = saveState (presetTwo);
    // Skips the eight header bytes and drops the closing zero, hence nine bytes less than the
    // blob.
    const std::string presetTwoText (static_cast<const char*> (presetTwoState.getData()) + 8, presetTwoState.getSize() - 9);
    const auto withPreset = [&] (const std::string& value)
    {
        auto text = presetTwoText;
        const auto at = text.find ("preset=\"2\"");
        EXPECT_NE (at, std::string::npos);
        // The ten characters are preset="2" with its quotes. Building the blob anew writes a
        // fitting length, so a longer value does not spoil the envelope.
        return blobOfText (text.replace (at, 10, "preset=\"" + value + "\""));
    };
    // 0xc0 0xb2 spreads the bits of '2', 0x32, over two bytes where one is enough.
    const auto overlongTwo = withPreset ("\xc0\xb2");
    // 0xed 0xa0 0x80 would decode to U+D800.
    const auto surrogateAfterTwo = withPreset ("2\xed\xa0\x80");

    // The length field still announces the whole text, but not one byte of it follows.
    const juce::MemoryBlock headerOnly (valid.getData(), 8);
    const juce::MemoryBlock empty;

    for (const auto* blob : std::initializer_list<const juce::MemoryBlock*> { &foreign, &notXml, &wrongMagic, &badUtf8,
                                                                              &overlongTwo, &surrogateAfterTwo, &headerOnly, &empty })
    {
        MorthZarnProcessor p;
        moveAway (p);
        const auto before = allValues (p);
        restore (p, *blob);

        EXPECT_EQ (allValues (p), before);
        EXPECT_EQ (p.getCurrentProgram(), 1);
    }

    MorthZarnProcessor p;
    moveAway (p);
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (p.getCurrentProgram(), 1);

    // The counter-check for withPreset: its rebuilt blob does restore, so the two rejections above
    // are due to the bytes in the preset value.
    restore (p, withPreset ("2"));
    EXPECT_EQ (p.getCurrentProgram(), 2) << "the same state written plainly is restored";
}

TEST (ProcessorState, HostileStatesAreIgnoredAndEveryRestoreReturns)
{
    // Each restore runs in a child process with a deadline, so that a hang, a stack overflow or,
    // under AddressSanitizer, a read past the end of the state fails its row within seconds. Every
    // state here stops JUCE's XML reader short of a document and so is ignored, except the one
    // nested as deep as the reader allows, which is a state like any other.
    const std::string start = "<MorthZarnState preset=\"2\"><PARAM id=\"zarn\" value=\"33.0\"/>";
    // The PARAM in start closes itself and adds no depth for the levels that follow, so the
    // deepest element lies at levels + 1, counting the root.
    const auto nestedState = [&] (int levels)
    {
        std::string text = start;

        for (int i = 0; i < levels; ++i)
            text += "<x>";

        for (int i = 0; i < levels; ++i)
            text += "</x>";

        return blobOfText (text + "</MorthZarnState>");
    };

    // The elements are opened and never closed, about 900 kB of text that a reader recursing
    // without a bound would follow 300,000 calls deep.
    std::string deeplyNested = "<MorthZarnState>";

    for (int i = 0; i < 300000; ++i)
        deeplyNested += "<a>";

    struct Row
    {
        const char* what;
        juce::MemoryBlock blob;
        // True if the state must take effect, false if the processor must stay as moveAway left
        // it.
        bool restored;
    };

    // The reader lets elements nest 128 levels deep: the root and 127 levels of <x> under it.
    const Row rows[] {
        { "text before an instruction", fromBase64 ("VkMyISAAAAA8TW9ydGhaYXJuU3RhdGUgPiM8Pz8+W1s8FQAAJk8mJgA="), false },
        { "longer text before an instruction",
          fromBase64 ("VkMyITgAAAA8TW9ydGhaYXJuU3RhdGUgPmdnPWdnZ2dnZ2dnZ0xMTGdMZ2dnZ2dnZ2dnZ2dnCAIyOQ08Pz8+WwA="), false },
        { "a reference cut off after &#x", fromBase64 ("VkMyIRMAAAA8TW9ydGhaYXJuU3RhdGU+JiN4AA=="), false },
        { "a reference cut off after &#xa", fromBase64 ("VkMyIRUAAAA8TW9ydGhaYXJuU3RhdGUgPiYjeGEA"), false },
        { "a hexadecimal reference cut off after a parameter", blobOfText (start + "&#x"), false },
        { "a decimal reference cut off after a parameter", blobOfText (start + "&#5"), false },
        { "a reference cut off in a value", blobOfText ("<MorthZarnState preset=\"2\"><PARAM id=\"zarn\" value=\"3&#x"), false },
        { "an ampersand ending the preset", blobOfText ("<MorthZarnState preset=\"&"), false },
        { "the preset's opening quote ending the text", blobOfText ("<MorthZarnState preset=\""), false },
        { "nesting at the bound", nestedState (127), true },
        { "nesting beyond the bound", nestedState (128), false },
        { "300,000 levels", blobOfText (deeplyNested), false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        MorthZarnProcessor p;
        moveAway (p);
        const auto before = allValues (p);

        // What the restore changes stays in the child's memory, so the comparison has to run there
        // too; only its verdict comes back, as the exit code.
        const auto outcome = zarntest::runInChildWithDeadline ([&]
        {
            restore (p, row.blob);
            const auto kept = allValues (p) == before && p.getCurrentProgram() == 1;
            // Program 2 and zarn 33 are what start writes. After moveAway they are 1 and 12.3, so
            // a restore that did nothing cannot pass.
            const auto restored = p.getCurrentProgram() == 2 && std::abs (plainValue (p, "zarn") - 33.0f) < 1.0e-4f;
            return (row.restored ? restored : kept) ? 0 : 1;
        }, std::chrono::seconds (10));

        EXPECT_TRUE (outcome.finished) << "the restore was still running after 10 s";
        EXPECT_EQ (outcome.exitCode, 0) << (row.restored ? "the state was not restored" : "the restore changed the parameters or the preset");
    }
}

TEST (ProcessorIdentity, LayoutsOnlyMonoToMonoAndStereoToStereo)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set input;
        Set output;
        // False leaves the list of input buses empty, which differs from a bus that is present but
        // disabled.
        bool hasInput;
        bool accepted;
    };

    // The discrete pair has as many channels as stereo and is still refused, so the kind of
    // channel set decides, not the channel count.
    const Case cases[] {
        { Set::mono(), Set::mono(), true, true },
        { Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::stereo(), true, false },
        { Set::stereo(), Set::mono(), true, false },
        { Set::disabled(), Set::stereo(), true, false },
        { {}, Set::stereo(), false, false },
        { Set::create5point1(), Set::create5point1(), true, false },
        { Set::discreteChannels (2), Set::discreteChannels (2), true, false },
    };

    MorthZarnProcessor p;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;

        if (c.hasInput)
            layout.inputBuses.add (c.input);

        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    // With no buses at all, input and output are equally empty; a check that merely compared the
    // two would accept this.
    EXPECT_FALSE (p.isBusesLayoutSupported ({}));
}

TEST (ProcessorIdentity, BusesAndParametersAsPublished)
{
    MorthZarnProcessor p;
    EXPECT_EQ (p.getName(), "KORVANE ZARN");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    // The tail is given in seconds and must be the same at a low and a high rate.
    for (const auto rate : { 44100.0, 192000.0 })
    {
        prepare (p, rate, 64);
        EXPECT_EQ (p.getTailLengthSeconds(), 0.15);
    }

    struct Row
    {
        const char* name;
        float start, end, defaultValue;
        const char* label;
    };

    // In the order of ids, since the loop below uses one index for both tables.
    const Row rows[] { { "Zarn", 0, 100, 62, "%" }, { "Bite", 0, 100, 55, "%" }, { "Crush", 0, 100, 8, "%" },
                       { "Body", 0, 100, 50, "%" }, { "Mix", 0, 100, 78, "%" }, { "Output", -24, 6, -3, "dB" } };

    MorthZarnProcessor fresh;
    const auto& params = fresh.getParameters();
    ASSERT_EQ (params.size(), 6);
    EXPECT_EQ (fresh.getCurrentProgram(), 0);
    EXPECT_EQ (fresh.inputPeak.load(), 0.0f);
    EXPECT_EQ (fresh.outputPeak.load(), 0.0f);

    for (int i = 0; i < 6; ++i)
    {
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (param, nullptr);
        const auto& range = param->getNormalisableRange();
        EXPECT_EQ (param->getParameterID(), ids[i]);
        // JUCE builds plug-in parameter identity and order from the ID and this hint, so changing
        // either can detach automation in saved sessions.
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (param->getName (100), rows[i].name);
        EXPECT_EQ (param->getLabel(), rows[i].label);
        EXPECT_EQ (range.start, rows[i].start);
        EXPECT_EQ (range.end, rows[i].end);
        EXPECT_FLOAT_EQ (range.interval, 0.1f);
        // A skew of 1 that is not symmetric makes the mapping linear, so equal steps of a host's
        // control are equal steps in percent or decibels.
        EXPECT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);
        EXPECT_EQ (plainValue (fresh, ids[i]), rows[i].defaultValue);
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter() || param->isOrientationInverted());
    }
}
