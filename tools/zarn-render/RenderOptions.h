#pragma once

#include "engine/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace zarnrender
{

/** A parameter the command line sets, as --<ID> <value> in the parameter's own unit; the plug-in's
    parameter is found by its name. */
struct ParameterSetting
{
    const ParameterInfo* parameter = nullptr;
    float value = 0.0f;
};

struct RenderOptions
{
    juce::File bundle;
    juce::File input;
    juce::File output;
    juce::String preset;     // a program name or index; empty keeps the plug-in's own
    std::vector<ParameterSetting> parameters;
    bool bypass = false;
};

/** What the command line asked for: options to render with, the help text, or a one-line error. */
struct ParsedArguments
{
    std::optional<RenderOptions> options;
    bool showHelp = false;
    juce::String error;
};

/** Parses the arguments after the program name. Values are checked against their ranges here. */
ParsedArguments parseArguments (const juce::StringArray& arguments);

juce::String getHelpText();

} // namespace zarnrender
