/*
 * Builds the editor's controls, ties them to the processor and runs the timer that feeds the live
 * display. Knobs reach the parameters through attachments, while the preset controls call
 * setCurrentProgram(). On each tick with the window showing, timerCallback() collects the
 * processor's peaks, advances the meters and histories, brings the preset box into line with the
 * current program and repaints the live area if its picture changed. Theme and size changes drop
 * the cached background. The interface handlers capture this, so the destructor detaches them
 * before the members go.
 */
#include "editor/MorthZarnEditor.h"

#include "editor/UiPreferences.h"
#include "engine/FactoryPresets.h"

#include <iterator>

namespace
{
    // What the window adds to each parameter of the parameter table, in the table's order. The
    // knob takes its name and component ID from the table, and its suffix from the unit.
    struct KnobRow
    {
        const char* description;
        int textBoxWidth;
        float nameFontHeight;
        const char* tooltip;
    };

    constexpr KnobRow knobRows[] {
        { "DRIVE + PRESSURE", 96, 20.0f,
          "Multiband drive with linked vocal compression. Double-click to restore the starting value." },
        { "MID / TOP EDGE", 78, 12.0f,
          "Push the vocal midrange and let more high-frequency edge through." },
        { "DIGITAL DAMAGE", 78, 12.0f,
          "Blend bit reduction and sample-rate degradation into the distorted vocal." },
        { "LOW MID WEIGHT", 78, 12.0f,
          "Add warmth and weight to the low part of the processed voice." },
        { "DRY / WET", 78, 12.0f,
          "Blend latency-aligned clean audio with the processed vocal. 0% is the clean path." },
        { "FINAL LEVEL", 78, 12.0f,
          "Trim the final level. Stereo-linked sample-peak protection keeps processed output below -0.5 dBFS." },
    };

    // This checks the count only. The loop in the constructor pairs rows by index, so reordering
    // the parameter table means reordering knobRows too.
    static_assert (std::size (knobRows) == parameterTable.size(), "One knob row per parameter");

    constexpr int numPresets = (int) factoryPresets.size();

    // The tooltip's list of every theme in the switch's order.
    juce::String allThemeNames()
    {
        juce::StringArray names;

        for (const auto& theme : korvaneui::themeTable)
            names.add (theme.name);

        return names.joinIntoString (" / ");
    }
}

// servicesToUse is moved from, so updateIndicator reads the link handler from services. Members
// initialise in declaration order, so services must be declared before updateIndicator.
MorthZarnEditor::MorthZarnEditor (MorthZarnProcessor& processorToEdit, EditorServices servicesToUse)
    : juce::AudioProcessorEditor (processorToEdit),
      services (std::move (servicesToUse)),
      updateIndicator (services.openLink),
      processorRef (processorToEdit)
{
    // The theme comes first because the label fonts below are taken from it.
    editorTheme.setTheme (readStoredTheme());
    setLookAndFeel (&editorTheme);
    setOpaque (true);

    // The editor's place in the host's window fixes the sub-pixel offset of the cached background.
    backgroundCache.owner = this;

    constexpr auto pi = juce::MathConstants<float>::pi;

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& parameterInfo = parameterTable[i];
        const auto& row = knobRows[i];
        auto& knob = knobs[i];

        knob.setName (parameterInfo.name);
        knob.setComponentID (parameterInfo.id);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, row.textBoxWidth, 22);
        knob.setTextValueSuffix (juce::String (" ") + parameterInfo.unit);
        // Angles run clockwise from the top: the knob starts at 225 degrees, lower left, and
        // sweeps 270 degrees to the lower right. The final true stops it at the ends instead of
        // wrapping round.
        knob.setRotaryParameters (pi * 1.25f, pi * 2.75f, true);
        knob.setTooltip (row.tooltip);
        knob.setWantsKeyboardFocus (true);
        addAndMakeVisible (knob);

        auto& nameLabel = nameLabels[i];
        nameLabel.setText (knob.getName().toUpperCase(), juce::dontSendNotification);
        nameLabel.setFont (editorTheme.scaledFont (row.nameFontHeight, true));
        nameLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (nameLabel);

        auto& descriptionLabel = descriptionLabels[i];
        descriptionLabel.setText (row.description, juce::dontSendNotification);
        descriptionLabel.setFont (editorTheme.scaledFont (9.0f, false));
        descriptionLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (descriptionLabel);

        // The attachment gives the knob its range and current value, which is why neither is set
        // here. It refers to the knob and must be destroyed before it.
        attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processorRef.valueTreeState, parameterInfo.id, knob);

        // The default in the parameter's own units: a double-click or Alt-click returns to it.
        const auto* parameter = processorRef.valueTreeState.getParameter (parameterInfo.id);
        knob.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                        juce::ModifierKeys::altModifier);
    }

    presetBox.setTextWhenNothingSelected ("Presets");
    presetBox.setComponentID ("presets");

    // Item IDs are the preset index plus 1, because a ComboBox reserves ID 0 for no selection.
    for (int i = 0; i < numPresets; ++i)
        presetBox.addItem (processorRef.getProgramName (i), i + 1);

    lastPresetIndex = processorRef.currentProgram.load();
    // Selected silently and before onChange is set: opening the window must not load the preset
    // again over values the user has changed.
    presetBox.setSelectedId (lastPresetIndex + 1, juce::dontSendNotification);
    presetBox.onChange = [this] { processorRef.setCurrentProgram (presetBox.getSelectedId() - 1); };
    presetBox.setTooltip ("Load a starting point, then adjust it to your vocal.");
    addAndMakeVisible (presetBox);

    // The arrows leave the box alone: the timer selects the new entry on its next tick.
    presetPrevButton.setComponentID ("presetPrev");
    presetNextButton.setComponentID ("presetNext");
    // Adding numPresets - 1 steps back without a negative operand to %: from index 0 it gives the
    // last preset.
    presetPrevButton.onClick = [this]
    { processorRef.setCurrentProgram ((processorRef.currentProgram.load() + numPresets - 1) % numPresets); };
    presetNextButton.onClick = [this]
    { processorRef.setCurrentProgram ((processorRef.currentProgram.load() + 1) % numPresets); };
    presetPrevButton.setTooltip ("Previous factory preset");
    presetNextButton.setTooltip ("Next factory preset");
    addAndMakeVisible (presetPrevButton);
    addAndMakeVisible (presetNextButton);

    resetButton.setComponentID ("resetAll");
    resetButton.onClick = [this]
    {
        processorRef.setCurrentProgram (0);
        // Silent, since a notification would run onChange and load preset 0 a second time.
        presetBox.setSelectedId (1, juce::dontSendNotification);
    };
    resetButton.setTooltip (juce::String ("Restore all six controls to the ") + factoryPresets[0].name
                            + " starting preset.");
    addAndMakeVisible (resetButton);

    themeButton.setComponentID ("themeSwitch");
    themeButton.onClick = [this] { applyTheme ((editorTheme.themeIndex + 1) % korvaneui::numThemes, true); };
    addAndMakeVisible (themeButton);

    setResizable (false, false);
    // Runs resized() at once. That also places settingsButton and updateIndicator, which exist as
    // members although they are added to the window further down.
    setSize (920, 560);

    // Gives the labels and the tooltip their theme; false because the index was just read from
    // storage and need not be written back.
    applyTheme (editorTheme.themeIndex, false);

    settingsButton.setComponentID ("headerSettings");
    settingsButton.onClick = [this] { settingsMenu(); };
    addAndMakeVisible (settingsButton);

    addChildComponent (updateIndicator);

    services.checker().request (false);
    refreshUpdateNotice();

    startTimerHz (30);
}

MorthZarnEditor::~MorthZarnEditor()
{
    // No tick may arrive while the handlers and members are being taken down.
    stopTimer();

    settingsButton.onClick = nullptr;
    presetBox.onChange = nullptr;
    themeButton.onClick = nullptr;
    resetButton.onClick = nullptr;
    presetNextButton.onClick = nullptr;
    presetPrevButton.onClick = nullptr;

    // editorTheme is a member and is destroyed before the Component base, so the editor must let
    // go of it here.
    setLookAndFeel (nullptr);
}

void MorthZarnEditor::resized()
{
    settingsButton.setBounds (356, 20, 80, 32);
    updateIndicator.setBounds (321, 24, 24, 24);
    presetPrevButton.setBounds (456, 20, 32, 32);
    presetBox.setBounds (495, 20, 224, 32);
    presetNextButton.setBounds (726, 20, 32, 32);
    resetButton.setBounds (775, 20, 74, 32);
    themeButton.setBounds (856, 20, 36, 32);

    nameLabels[0].setBounds (35, 92, 258, 28);
    knobs[0].setBounds (71, 128, 188, 198);
    descriptionLabels[0].setBounds (35, 338, 258, 18);

    // Knobs 1 to 5 in columns 176 pixels apart, each knob centred in its 160-pixel column.
    for (size_t k = 1; k < knobs.size(); ++k)
    {
        // Column 1 starts at 28 and column 5 at 28 + 176 x 4 = 732. The dividers in
        // paintBackground() stand in the gaps, so both must move together.
        const auto column = 28 + 176 * ((int) k - 1);
        nameLabels[k].setBounds (column, 395, 160, 20);
        knobs[k].setBounds (column + 32, 416, 96, 98);
        descriptionLabels[k].setBounds (column, 514, 160, 15);
    }

    backgroundCache.invalidate();
}

void MorthZarnEditor::applyTheme (int index, bool save)
{
    editorTheme.setTheme (index);
    // Comes after setTheme(), so that child components which react to the change already find the
    // new colours.
    sendLookAndFeelChange();

    for (size_t i = 0; i < nameLabels.size(); ++i)
    {
        // These colours are set on the labels themselves, so a theme change has to set them again
        // each time. The first knob's name alone takes the accent.
        nameLabels[i].setColour (juce::Label::textColourId,
                                 i == 0 ? editorTheme.accentColour : editorTheme.textColour);
        descriptionLabels[i].setColour (juce::Label::textColourId, editorTheme.secondaryTextColour);
    }

    themeButton.setTooltip (juce::String ("Theme: ") + korvaneui::themeColumn (index).name + ". Click for "
                            + allThemeNames() + ".");

    backgroundCache.invalidate();
    // The whole window, not just the live area, because the static layer changes as well.
    repaint();

    if (save)
        saveStoredTheme (index);
}

void MorthZarnEditor::visibilityChanged()
{
    // Hidden, the timer slows to 5 ticks a second rather than stopping, since the update check
    // still depends on it.
    startTimerHz (isShowing() ? 30 : 5);
}

void MorthZarnEditor::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // The badge follows the checker about once a second, also while the window is hidden.
    if (now - lastUpdatePollMs >= 1000.0)
    {
        lastUpdatePollMs = now;

        // The generation number spares a refresh when the checker has nothing new.
        if (services.checker().snapshot().generation != lastUpdateGeneration)
            refreshUpdateNotice();
    }

    if (! isShowing())
    {
        // Peaks that arise while nobody sees the window are never shown.
        processorRef.inputPeak.exchange (0.0f);
        processorRef.outputPeak.exchange (0.0f);

        // isShowing() also depends on parent components, whose hiding does not call
        // visibilityChanged() here, so the tick corrects its own rate. The test avoids restarting
        // the timer on every tick.
        if (getTimerInterval() != 200)
            startTimer (200);

        return;
    }

    // 30 Hz becomes an interval of 33 ms, below this limit, so only the slow timer is restarted.
    if (getTimerInterval() >= 35)
        startTimerHz (30);

    // exchange() reads and clears in one step; a peak stored between a separate read and clear
    // would be lost.
    const auto peakIn = processorRef.inputPeak.exchange (0.0f);
    const auto peakOut = processorRef.outputPeak.exchange (0.0f);
    // Kept for the comparison at the end, which decides whether the meters look any different.
    const auto oldIn = inMeter;
    const auto oldOut = outMeter;

    inMeter = decayedMeter (inMeter, peakIn);
    outMeter = decayedMeter (outMeter, peakOut);

    // The history takes the raw peak of this tick, whereas the meters take the decayed value.
    const auto pointIn = normalisedLevel (peakIn);
    const auto pointOut = normalisedLevel (peakOut);
    // Must be tested before the new points are written. If all 120 points already equal the new
    // one, scrolling leaves the same picture. After sound stops this takes 120 ticks, about four
    // seconds.
    const auto unchanged = historyIsUniform (inHistory, pointIn) && historyIsUniform (outHistory, pointOut);

    inHistory[(size_t) historyWriteIndex] = pointIn;
    outHistory[(size_t) historyWriteIndex] = pointOut;
    // The index now points at the oldest entry, which is where drawHistoryTrace() starts.
    historyWriteIndex = (historyWriteIndex + 1) % historyLength;

    if (lastPresetIndex != processorRef.currentProgram.load())
    {
        lastPresetIndex = processorRef.currentProgram.load();
        // Follows a program change made outside the box, such as by the arrows. It is silent, or
        // onChange would load the same preset again.
        presetBox.setSelectedId (lastPresetIndex + 1, juce::dontSendNotification);
    }

    // Compares displayed decibels, not raw values: below -60 dB a meter goes on shrinking, say
    // from 0.0009 to 0.00078, but still shows the floor, so silence ends in no repaints.
    if (unchanged
        && displayedDecibels (oldIn) == displayedDecibels (inMeter)
        && displayedDecibels (oldOut) == displayedDecibels (outMeter))
        return;

    repaint (liveArea::bounds);
}
