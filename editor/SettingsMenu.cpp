/*
 * Builds the settings menu, carries out the chosen item and reports how an update check ended. A
 * click opens a fresh menu, whose answer comes back later through a weakly bound handler to
 * handleMenuResult. That opens the report page, starts a check or flips the automatic setting. A
 * manual check raises showUpdateResultPending, and refreshUpdateNotice turns the checker's
 * snapshot into a single message once the status has passed checking.
 */
#include "editor/MorthZarnEditor.h"

#include "updates/UpdateDocument.h"

namespace
{
    // JUCE answers 0 when a menu is dismissed without a choice, so no item may take 0;
    // handleMenuResult lets it fall through to its default case.
    enum MenuItem
    {
        reportBug = 14,
        checkForUpdates = 200,
        automaticChecks = 201
    };

    // The caller passes only statuses beyond checking. Idle and checking are listed so that the
    // switch names them, and they would share the failure text.
    juce::String updateMessage (const korvaneupdates::UpdateSnapshot& snapshot)
    {
        switch (snapshot.status)
        {
            case korvaneupdates::UpdateStatus::updateAvailable:
                return "Update available: v" + snapshot.latestVersion + ". Click the update icon to download.";
            case korvaneupdates::UpdateStatus::upToDate:
                return "Your plugin is up to date.";
            case korvaneupdates::UpdateStatus::idle:
            case korvaneupdates::UpdateStatus::checking:
            case korvaneupdates::UpdateStatus::failed:
                break;
        }

        return "Could not check for updates. Try again later.";
    }
}

void MorthZarnEditor::settingsMenu()
{
    // Built anew on every click, so the tick always shows the current choice.
    buildSettingsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&settingsButton),
                                       makeMenuResultHandler (*this));
}

juce::PopupMenu MorthZarnEditor::buildSettingsMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&editorTheme);
    menu.addSectionHeader (juce::String ("KORVANE ZARN v") + JucePlugin_VersionString);
    menu.addItem (reportBug, "Report a bug...", true, false);
    menu.addSeparator();
    menu.addItem (checkForUpdates, "Check for updates...", true, false);
    menu.addItem (automaticChecks, "Automatically check for updates", true, services.checker().getAutomatic());
    return menu;
}

std::function<void (int)> MorthZarnEditor::makeMenuResultHandler (MorthZarnEditor& editor)
{
    // The menu may answer after the window has closed: it holds the editor only weakly.
    return [weakEditor = juce::Component::SafePointer<MorthZarnEditor> (&editor)] (int itemId)
    {
        if (weakEditor != nullptr)
            weakEditor->handleMenuResult (itemId);
    };
}

void MorthZarnEditor::handleMenuResult (int itemId)
{
    auto& checker = services.checker();

    switch (itemId)
    {
        case reportBug:
            services.openLink (makeBugReportUrl (JucePlugin_VersionString));
            break;

        case checkForUpdates:
            // Must be up before the refresh below, which shows a message only while it is set. If
            // the check is still running then, the flag stays up for a later refresh.
            showUpdateResultPending = true;
            checker.request (true);
            refreshUpdateNotice();
            break;

        case automaticChecks:
            // The setting is read back after the change, so a check starts only when the checker
            // now reports automatic checks as on.
            checker.setAutomatic (! checker.getAutomatic());

            if (checker.getAutomatic())
                checker.request (false);

            break;

        default:
            break;
    }
}

juce::URL MorthZarnEditor::makeBugReportUrl (const juce::String& version)
{
    return juce::URL (juce::String (korvaneupdates::siteAddress) + "/report/")
        .withParameter ("product", "zarn")
        .withParameter ("version", version);
}

void MorthZarnEditor::refreshUpdateNotice()
{
    // One snapshot serves the generation, the badge and the message, so all three describe the
    // same state.
    const auto snapshot = services.checker().snapshot();
    lastUpdateGeneration = snapshot.generation;
    updateIndicator.update (snapshot);

    // A result is shown once, in the window whose menu asked for it.
    if (showUpdateResultPending && snapshot.status > korvaneupdates::UpdateStatus::checking)
    {
        // Cleared before the message goes out, so a refresh that happens while it is being shown
        // cannot show it again.
        showUpdateResultPending = false;
        services.showUpdateMessage (updateMessage (snapshot));
    }
}

void showUpdateMessageBox (const juce::String& message)
{
    // Returns at once instead of blocking the message thread; the null arguments mean no parent
    // component and no callback.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "KORVANE updates", message, "OK",
                                            nullptr, nullptr);
}
