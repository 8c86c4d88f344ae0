#pragma once

#include "updates/UpdateSnapshot.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace korvaneupdates
{

// The process-wide update checker: the outcome of the last check, the change counter the windows
// poll, the automatic-check choice and the single worker thread on which checks run.
class Checker
{
public:
    // Where a checker looks for its document, what clock its throttle reads and where its
    // preference file lives. getInstance uses the production values; tests build their own.
    struct Config
    {
        juce::String documentAddress;
        std::function<double()> clockMs;
        std::function<juce::File()> preferencesFile;
    };

    static Config getProductionConfig();

    // Reads the preference file once; starts the worker thread.
    explicit Checker (Config config);

    Checker (const Checker&) = delete;
    Checker& operator= (const Checker&) = delete;

    static Checker& getInstance();

    UpdateSnapshot snapshot();
    bool getAutomatic();
    void setAutomatic (bool enabled);

    // Starts a check on the worker thread unless checks are disabled, one is in flight, or (for an
    // automatic request) automatic checks are off or the throttle interval has not passed.
    void request (bool manual);

    static juce::File getPreferencesFile();

private:
    void runCheck();

    const Config config;

    std::mutex stateMutex;
    UpdateStatus status = UpdateStatus::idle;
    juce::String latestVersion;
    juce::String downloadUrl;
    std::int32_t generation = 0;
    bool automaticChecks = true;
    bool inFlight = false;
    double lastRequestMs = -1.0;

    // Declared last so that it is destroyed first: no job outlives the state it writes.
    juce::ThreadPool pool { 1 };
};

} // namespace korvaneupdates
