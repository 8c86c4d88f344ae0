#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace korvaneupdates
{

// Readers treat every status above checking as a finished check.
enum class UpdateStatus : std::int32_t
{
    idle = 0,
    checking = 1,
    upToDate = 2,
    updateAvailable = 3,
    failed = 4
};

// The checker's state as copied for readers; also the outcome of one check.
struct UpdateSnapshot
{
    UpdateStatus status = UpdateStatus::idle;
    juce::String latestVersion;
    juce::String downloadUrl;
    std::int32_t generation = 0;
};

} // namespace korvaneupdates
