/*
 * Runs update checks on a worker thread and keeps the latest outcome for callers to poll. A
 * request claims the in-flight flag under the mutex and queues the job, and the job stores its
 * result under the same mutex. Each change to the visible state raises the generation, so a poller
 * can compare one number.
 */
#include "updates/Checker.h"

#include "updates/UpdateDocument.h"
#include "updates/UpdatePreferences.h"

namespace korvaneupdates
{

namespace
{
    // 24 hours after a success, and one hour (3600 * 1000 ms) after a failure.
    constexpr double intervalAfterSuccessMs = 86400000.0;
    constexpr double intervalAfterFailureMs = 3600000.0;

    bool checksDisabledByEnvironment()
    {
        return juce::SystemStats::getEnvironmentVariable ("MORTH_DISABLE_UPDATE_CHECKS", {}) == "1";
    }
}

Checker::Config Checker::getProductionConfig()
{
    return { getDocumentAddress(),
             [] { return juce::Time::getMillisecondCounterHiRes(); },
             [] { return getPreferencesFile(); } };
}

Checker::Checker (Config configToUse)
    : config (std::move (configToUse))
{
    const auto automatic = readAutomaticPreference (config.preferencesFile());

    const std::scoped_lock lock (stateMutex);
    automaticChecks = automatic;
}

Checker& Checker::getInstance()
{
    static Checker instance { getProductionConfig() };
    return instance;
}

juce::File Checker::getPreferencesFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Morth")
        .getChildFile ("ZARN update preferences.json");
}

UpdateSnapshot Checker::snapshot()
{
    const std::scoped_lock lock (stateMutex);
    return { status, latestVersion, downloadUrl, generation };
}

bool Checker::getAutomatic()
{
    const std::scoped_lock lock (stateMutex);
    return automaticChecks;
}

void Checker::setAutomatic (bool enabled)
{
    {
        // The inner scope releases the lock before the file is written, so pollers do not wait for
        // the disk.
        const std::scoped_lock lock (stateMutex);
        automaticChecks = enabled;
        ++generation;
    }

    writeAutomaticPreference (config.preferencesFile(), enabled);
}

void Checker::request (bool manual)
{
    if (checksDisabledByEnvironment())
        return;

    {
        const std::scoped_lock lock (stateMutex);
        const auto now = config.clockMs();

        if (inFlight)
            return;

        // A manual request skips the preference and the throttle, yet still restarts the interval
        // below.
        if (! manual)
        {
            if (! automaticChecks)
                return;

            // Negative means no check has been requested yet, so the first automatic one is not
            // throttled.
            if (lastRequestMs >= 0.0)
            {
                const auto interval = status == UpdateStatus::failed ? intervalAfterFailureMs
                                                                     : intervalAfterSuccessMs;
                if (now - lastRequestMs < interval)
                    return;
            }
        }

        // Set before the job is queued, so a second request arriving meanwhile returns early.
        inFlight = true;
        lastRequestMs = now;
        status = UpdateStatus::checking;
        ++generation;
    }

    pool.addJob ([checker = this] { checker->runCheck(); });
}

void Checker::runCheck()
{
    // Fetched without the lock, so snapshot() stays responsive during a slow download.
    const auto outcome = fetchUpdateDocument (config.documentAddress, JucePlugin_VersionString);

    const std::scoped_lock lock (stateMutex);
    status = outcome.status;
    latestVersion = outcome.latestVersion;
    downloadUrl = outcome.downloadUrl;
    ++generation;
    inFlight = false;
}

} // namespace korvaneupdates
