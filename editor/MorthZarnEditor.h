#pragma once

#include "editor/BackgroundCache.h"
#include "editor/LevelDisplay.h"
#include "engine/MorthZarnProcessor.h"
#include "engine/ParameterTable.h"
#include "theme/Theme.h"
#include "updates/Checker.h"
#include "updates/UpdateIndicator.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

// The message box of a manual check's result, drawn in JUCE's default look.
void showUpdateMessageBox (const juce::String& message);

// What the window reaches outside itself. The defaults are the real ones; tests replace them so
// that nothing opens a browser, shows a real message box or leaves the machine.
struct EditorServices
{
    std::function<korvaneupdates::Checker&()> checker = [] () -> korvaneupdates::Checker&
                                                         { return korvaneupdates::Checker::getInstance(); };
    korvaneupdates::Indicator::LinkOpener openLink = korvaneupdates::Indicator::launchInBrowser;
    std::function<void (const juce::String& message)> showUpdateMessage = showUpdateMessageBox;
};

// The plug-in's window: six knobs, the preset bar, the theme switch, the cached static background
// with the logo, the live level history and meters, the settings menu and the update badge.
class MorthZarnEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    explicit MorthZarnEditor (MorthZarnProcessor& processorToEdit, EditorServices services = {});
    ~MorthZarnEditor() override;

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // The problem-report page with the product and the given version as query parameters.
    static juce::URL makeBugReportUrl (const juce::String& version);

private:
    // Lets the editor tests reach the controls and the live state without a window of their own.
    friend struct MorthZarnEditorProbe;

    void timerCallback() override;

    void applyTheme (int index, bool save);
    void paintBackground (juce::Graphics& g);
    void drawLevelHistory (juce::Graphics& g, juce::Rectangle<float> area);
    void drawMeter (juce::Graphics& g, juce::Rectangle<float> area, juce::Rectangle<int> readoutArea, float level,
                    bool isOutput);
    void settingsMenu();
    juce::PopupMenu buildSettingsMenu();
    static std::function<void (int)> makeMenuResultHandler (MorthZarnEditor& editor);
    void handleMenuResult (int itemId);
    void refreshUpdateNotice();

    const EditorServices services;

    korvaneupdates::Indicator updateIndicator;
    std::int32_t lastUpdateGeneration = 0;
    double lastUpdatePollMs = -1000.0;
    bool showUpdateResultPending = false;
    juce::TextButton settingsButton { "Settings" };
    MorthZarnProcessor& processorRef;
    korvaneui::Theme editorTheme;
    BackgroundCache backgroundCache;
    juce::TooltipWindow tooltipWindow { this, 450 };
    // One knob per parameter, in the parameter table's order.
    std::array<juce::Slider, parameterTable.size()> knobs;
    std::array<juce::Label, parameterTable.size()> nameLabels;
    std::array<juce::Label, parameterTable.size()> descriptionLabels;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, parameterTable.size()>
        attachments;
    juce::ComboBox presetBox;
    juce::TextButton presetPrevButton;
    juce::TextButton presetNextButton;
    juce::TextButton resetButton { "RESET" };
    juce::TextButton themeButton;
    LevelHistory inHistory {};
    LevelHistory outHistory {};
    float inMeter = 0.0f;
    float outMeter = 0.0f;
    int historyWriteIndex = 0;
    int lastPresetIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorthZarnEditor)
};
