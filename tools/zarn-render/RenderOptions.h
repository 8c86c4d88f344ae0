#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace zarnrender
{

/** One of the plug-in's parameters that the command line can set, in the parameter's own unit. */
struct ParameterOption
{
    const char* option;      // command-line name, also the parameter ID
    const char* hostName;    // the name the plug-in shows to a host
    float minimum;
    float maximum;
    const char* unit;
};

/** The six parameters, in the plug-in's own order. */
const std::vector<ParameterOption>& getParameterOptions();

struct ParameterSetting
{
    const ParameterOption* parameter = nullptr;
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
