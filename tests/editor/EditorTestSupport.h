#pragma once

#include "editor/MorthZarnEditor.h"
#include "updates/Checker.h"

#include "UpdateTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The editor's controls and live state, for tests that drive it without a user.
struct MorthZarnEditorProbe
{
    using Editor = MorthZarnEditor;

    static auto& knobs (Editor& e) { return e.knobs; }
    static auto& nameLabels (Editor& e) { return e.nameLabels; }
    static auto& descriptionLabels (Editor& e) { return e.descriptionLabels; }
    static juce::ComboBox& presetBox (Editor& e) { return e.presetBox; }
    static juce::TextButton& presetPrev (Editor& e) { return e.presetPrevButton; }
    static juce::TextButton& presetNext (Editor& e) { return e.presetNextButton; }
    static juce::TextButton& reset (Editor& e) { return e.resetButton; }
    static juce::TextButton& theme (Editor& e) { return e.themeButton; }
    static juce::TextButton& settings (Editor& e) { return e.settingsButton; }
    static korvaneupdates::Indicator& badge (Editor& e) { return e.updateIndicator; }
    static juce::TooltipWindow& tooltipWindow (Editor& e) { return e.tooltipWindow; }
    static korvaneui::Theme& editorTheme (Editor& e) { return e.editorTheme; }
    static BackgroundCache& cache (Editor& e) { return e.backgroundCache; }
    static LevelHistory& inHistory (Editor& e) { return e.inHistory; }
    static LevelHistory& outHistory (Editor& e) { return e.outHistory; }
    static float inMeter (const Editor& e) { return e.inMeter; }
    static float outMeter (const Editor& e) { return e.outMeter; }
    static int writeIndex (const Editor& e) { return e.historyWriteIndex; }
    static int timerInterval (const Editor& e) { return e.getTimerInterval(); }
    static bool timerRunning (const Editor& e) { return e.isTimerRunning(); }
    static void tick (Editor& e) { e.timerCallback(); }
    static void stopTimer (Editor& e) { e.stopTimer(); }
    static void forgetLastPoll (Editor& e) { e.lastUpdatePollMs = -1000.0; }
    static juce::PopupMenu settingsMenu (Editor& e) { return e.buildSettingsMenu(); }
    static std::function<void (int)> menuHandler (Editor& e) { return Editor::makeMenuResultHandler (e); }
    static void paintBackground (Editor& e, juce::Graphics& g) { e.paintBackground (g); }
};

namespace editortest
{

using Probe = MorthZarnEditorProbe;

// What the editor asked the outside world for: links to open and messages to show. Shared, so
// that it outlives the editors that write to it.
struct Outbox
{
    std::vector<juce::String> links;
    std::vector<juce::String> messages;
};

// A checker of the test's own: its document address is a loopback server (or a port where
// nothing listens), its clock is moved by hand and its preference file is a temporary one.
struct TestChecker
{
    explicit TestChecker (const juce::String& documentAddress = {});

    updatetests::ManualClock clock;
    updatetests::TempPreferences preferences;
    std::unique_ptr<korvaneupdates::Checker> checker;
};

// A prepared processor and the editors made for it; each editor talks only to the test's
// checker and outbox.
class EditorFixture
{
public:
    // documentAddress: where the test checker fetches; by default a port where nothing listens.
    explicit EditorFixture (const juce::String& documentAddress = {});
    ~EditorFixture();

    std::unique_ptr<MorthZarnEditor> makeEditor();
    EditorServices services();

    TestChecker testChecker;
    MorthZarnProcessor processor;
    std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();
};

// A window on the desktop, so that isShowing holds and popups can attach to it.
class ShownEditor
{
public:
    explicit ShownEditor (MorthZarnEditor& editor);
    ~ShownEditor();

private:
    MorthZarnEditor& editor;
};

// The preference file of the UI as the tests' environment places it.
juce::File uiPreferencesFile();

// Writes the UI preference file with the given text for the key "theme", or without the key.
void writeStoredTheme (const juce::String* text);

// Runs the message loop for about the given time.
void pumpMessages (int milliseconds);

// Runs the message loop until the condition holds or the time-out passes; returns the condition.
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);

} // namespace editortest
