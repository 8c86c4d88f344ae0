/*
 * Parses the command line in one pass, collecting options as they come and treating the rest as
 * file paths, then builds the help text from the same parameter table. The table supplies option
 * names, units and limits, so a new entry there becomes both an accepted option and a help line.
 * Parsing stops at the first error, and a result carries options, a help request or an error
 * message.
 */
#include "RenderOptions.h"

#include <charconv>
#include <cmath>

namespace zarnrender
{

namespace
{
    // Accepts text only if the whole of it is one finite number. std::from_chars ignores the
    // locale, so the decimal separator is a point everywhere. "3.5dB" stops at the "d" and is
    // refused, "+3" is refused because from_chars takes no plus sign, and "inf" and "nan" parse
    // but fail the finite test.
    std::optional<float> parseNumber (const juce::String& text)
    {
        const auto utf8 = text.trim().toStdString();
        float value = 0.0f;
        const auto* end = utf8.data() + utf8.size();
        const auto [ptr, ec] = std::from_chars (utf8.data(), end, value);

        if (utf8.empty() || ec != std::errc() || ptr != end || ! std::isfinite (value))
            return std::nullopt;

        return value;
    }

    // The match is case-sensitive. The returned pointer refers into the table and is kept in the
    // options, so it must not be made to point at a copy.
    const ParameterInfo* findParameterOption (const juce::String& name)
    {
        for (const auto& parameter : parameterTable)
            if (name == parameter.id)
                return &parameter;

        return nullptr;
    }

    ParsedArguments failure (const juce::String& message)
    {
        ParsedArguments result;
        result.error = message;
        return result;
    }
}

ParsedArguments parseArguments (const juce::StringArray& arguments)
{
    RenderOptions options;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // Wins over anything that follows it, but an error earlier on the line is reported first,
        // and "--preset --help" takes it as the preset's value.
        if (argument == "--help" || argument == "-h")
        {
            ParsedArguments result;
            result.showHelp = true;
            return result;
        }

        if (argument == "--bypass")
        {
            options.bypass = true;
            continue;
        }

        // A single dash does not make an option: "-x" or a lone "--" counts as a file path.
        if (! argument.startsWith ("--") || argument == "--")
        {
            positional.add (argument);
            continue;
        }

        const auto name = argument.substring (2);
        const auto* parameter = findParameterOption (name);

        if (name != "preset" && parameter == nullptr)
            return failure ("unknown option " + argument);

        if (i + 1 >= arguments.size())
            return failure ("option " + argument + " needs a value");

        // Advancing i consumes the value, so the loop never sees it as an argument of its own.
        // That is what lets a negative number such as -6 follow an option.
        const auto& valueText = arguments[++i];

        if (parameter == nullptr)
        {
            if (valueText.trim().isEmpty())
                return failure ("option --preset needs a name or an index");

            options.preset = valueText.trim();
            continue;
        }

        const auto value = parseNumber (valueText);

        if (! value.has_value())
            return failure ("value of " + argument + " is not a number: \"" + valueText + "\"");

        // Both limits are allowed values. A NaN would slip through these comparisons, but
        // parseNumber has already refused it.
        if (*value < parameter->minimum || *value > parameter->maximum)
            return failure ("value of " + argument + " is out of range: " + valueText + " (allowed "
                            + juce::String (parameter->minimum) + " to " + juce::String (parameter->maximum)
                            + " " + parameter->unit + ")");

        // A repeated option adds a second entry; entries are applied in order, so the last one
        // wins.
        options.parameters.push_back ({ parameter, *value });
    }

    if (positional.size() != 3)
        return failure ("expected a plug-in bundle, an input file and an output file (see --help)");

    // Relative paths are resolved against the working directory, while getChildFile leaves
    // absolute paths as they are.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    options.bundle = cwd.getChildFile (positional[0]);
    options.input  = cwd.getChildFile (positional[1]);
    options.output = cwd.getChildFile (positional[2]);

    ParsedArguments result;
    result.options = std::move (options);
    return result;
}

juce::String getHelpText()
{
    juce::String text;
    text << "usage: zarn-render [options] <plug-in.vst3> <input.wav> <output.wav>\n"
         << "\n"
         << "Renders a mono or stereo WAV file through a VST3 plug-in at the file's own sample rate\n"
         << "and channel count, and writes a 32-bit float WAV file.\n"
         << "\n"
         << "options:\n"
         << "  --preset NAME|INDEX   load a factory program by its name or by its index (from 0)\n";

    // The padding to 20 characters lines the descriptions up with the preset line, where "preset
    // NAME|INDEX" is 17 characters plus 3 spaces.
    for (const auto& parameter : parameterTable)
        text << "  --" << (juce::String (parameter.id) + (juce::String (parameter.unit) == "dB" ? " DB" : " PERCENT")).paddedRight (' ', 20)
             << "set " << parameter.name
             << ", " << juce::String (parameter.minimum) << " to " << juce::String (parameter.maximum)
             << " " << parameter.unit << "\n";

    text << "  --bypass              render with the host bypass on\n"
         << "  -h, --help            show this text\n"
         << "\n"
         << "Parameters given on the command line are applied after the preset.\n"
         << "\n"
         << "Latency: the plug-in's reported latency is compensated. The first <latency> samples of\n"
         << "the plug-in's output are dropped, and the input is followed by silence until the tail\n"
         << "the plug-in reports has been flushed, so the output is aligned with the input and is\n"
         << "longer by the tail (rounded up to whole samples).\n"
         << "\n"
         << "The output file never replaces the input file. Exit status 0 on success, 2 for a bad\n"
         << "command line, 1 for any other failure.\n";
    return text;
}

} // namespace zarnrender
