/*
 * Pins down what a new editor window contains and how its controls act on the processor. One half
 * compares child components, knob settings, fonts and colours with tables; the other operates the
 * preset box, arrows, reset button and knobs through Probe and reads the parameters back in their
 * own units with plain. Handlers called directly and synchronous notifications take effect before
 * the next line, while the arrows use triggerClick and need the message loop. The preset box
 * catches up with an arrow only on a timer tick, which the test runs by hand.
 */
#include "EditorTestSupport.h"

#include "theme/Theme.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
// An empty text or tooltip is a claim too: textOf and tooltipOf return an empty string for
// components that have none.
struct ChildRow
{
    const char* componentId;
    const char* name;
    const char* text;
    const char* tooltip;
    juce::Rectangle<int> bounds;
    bool visible;
};

// Names the theme with index 1, the one a window opens on when nothing is stored.
const char* const themeTooltip = "Theme: Light gray. Click for White / Light gray / Dark gray / Graphite.";

// Every child in the order in which the editor adds them, as a new window shows it. The tooltip
// window, added first, keeps itself on top of them.
const std::vector<ChildRow> childRows {
    { "zarn", "Zarn", "", "Multiband drive with linked vocal compression. Double-click to restore the starting value.",
      { 71, 128, 188, 198 }, true },
    { "", "", "ZARN", "", { 35, 92, 258, 28 }, true },
    { "", "", "DRIVE + PRESSURE", "", { 35, 338, 258, 18 }, true },
    { "bite", "Bite", "", "Push the vocal midrange and let more high-frequency edge through.", { 60, 416, 96, 98 }, true },
    { "", "", "BITE", "", { 28, 395, 160, 20 }, true },
    { "", "", "MID / TOP EDGE", "", { 28, 514, 160, 15 }, true },
    { "crush", "Crush", "", "Blend bit reduction and sample-rate degradation into the distorted vocal.",
      { 236, 416, 96, 98 }, true },
    { "", "", "CRUSH", "", { 204, 395, 160, 20 }, true },
    { "", "", "DIGITAL DAMAGE", "", { 204, 514, 160, 15 }, true },
    { "body", "Body", "", "Add warmth and weight to the low part of the processed voice.", { 412, 416, 96, 98 }, true },
    { "", "", "BODY", "", { 380, 395, 160, 20 }, true },
    { "", "", "LOW MID WEIGHT", "", { 380, 514, 160, 15 }, true },
    { "mix", "Mix", "", "Blend latency-aligned clean audio with the processed vocal. 0% is the clean path.",
      { 588, 416, 96, 98 }, true },
    { "", "", "MIX", "", { 556, 395, 160, 20 }, true },
    { "", "", "DRY / WET", "", { 556, 514, 160, 15 }, true },
    { "output", "Output", "",
      "Trim the final level. Stereo-linked sample-peak protection keeps processed output below -0.5 dBFS.",
      { 764, 416, 96, 98 }, true },
    { "", "", "OUTPUT", "", { 732, 395, 160, 20 }, true },
    { "", "", "FINAL LEVEL", "", { 732, 514, 160, 15 }, true },
    { "presets", "", "Viral Heat", "Load a starting point, then adjust it to your vocal.", { 495, 20, 224, 32 }, true },
    { "presetPrev", "", "", "Previous factory preset", { 456, 20, 32, 32 }, true },
    { "presetNext", "", "", "Next factory preset", { 726, 20, 32, 32 }, true },
    { "resetAll", "RESET", "RESET", "Restore all six controls to the Viral Heat starting preset.", { 775, 20, 74, 32 }, true },
    { "themeSwitch", "", "", themeTooltip, { 856, 20, 36, 32 }, true },
    { "headerSettings", "Settings", "Settings", "", { 356, 20, 80, 32 }, true },
    // A button's text is its name; the badge's texts follow the checker's state, here idle.
    { "updateAvailable", "Update available", "Update available", "Update available: v. Click to download.",
      { 321, 24, 24, 24 }, false },
};

juce::String textOf (juce::Component& c)
{
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return label->getText();
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getButtonText();
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        return box->getText();
    // Knobs end up here, because a slider is none of the three kinds; the label inside it is a
    // child of its own and is not looked at.
    return {};
}

juce::String tooltipOf (juce::Component& c)
{
    // A Component is not itself a tooltip client; the controls inherit that class beside it, so
    // the cast crosses from one base to the other and gives null where there is none.
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
        return client->getTooltip();
    return {};
}

float plain (MorthZarnProcessor& p, const char* id)
{
    // The raw value is in the parameter's units, such as -3 for -3 dB, not in 0..1. The id must
    // exist, since the pointer is used unchecked.
    return p.valueTreeState.getRawParameterValue (id)->load();
}

void setPlain (MorthZarnProcessor& p, const char* id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    // The host-facing setter takes a normalised value, so the plain one is converted through the
    // parameter's own range first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A mouse event on the component at its centre, with the given modifiers and click count.
juce::MouseEvent mouseEventOn (juce::Component& c, juce::ModifierKeys mods, int clicks)
{
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    // Position and mouse-down position are the same point and the drag flag is false, so a
    // component takes this as a click and not as the end of a drag.
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), clicks, false };
}

struct EditorWindow : ::testing::Test
{
    // GoogleTest builds a new fixture object for each test, so presets and knob values set in one
    // do not reach the next.
    EditorFixture fixture;
};
} // namespace

TEST_F (EditorWindow, ChildrenIdsTextsTooltipsBoundsVisibilityAndOrder)
{
    const auto editor = fixture.makeEditor();

    EXPECT_EQ (editor->getWidth(), 920);
    EXPECT_EQ (editor->getHeight(), 560);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_TRUE (editor->isOpaque());
    // Compared by address: the window must use the theme object it owns, which is what lets two
    // windows show different themes.
    EXPECT_EQ (&editor->getLookAndFeel(), &Probe::editorTheme (*editor));
    EXPECT_EQ (Probe::timerInterval (*editor), 33);

    // No resize corner or other extra child: exactly the table, in this order, under the tooltip window.
    ASSERT_EQ ((size_t) editor->getNumChildComponents(), childRows.size() + 1);
    auto& tooltips = Probe::tooltipWindow (*editor);
    // Children are indexed from back to front, so the last index is the topmost one.
    EXPECT_EQ (editor->getChildComponent ((int) childRows.size()), &tooltips);
    EXPECT_TRUE (tooltips.isAlwaysOnTop());
    EXPECT_FALSE (tooltips.isVisible());

    for (size_t i = 0; i < childRows.size(); ++i)
    {
        const auto& row = childRows[i];
        // The count asserted above keeps this from being null, which is what getChildComponent
        // returns past the last index.
        auto& child = *editor->getChildComponent ((int) i);
        SCOPED_TRACE ("child " + std::to_string (i) + " " + textOf (child).toStdString());

        EXPECT_EQ (child.getComponentID(), row.componentId);
        EXPECT_EQ (child.getName(), row.name);
        EXPECT_EQ (textOf (child), row.text);
        EXPECT_EQ (tooltipOf (child), row.tooltip);
        // This is the child's own flag, so it can be true although the window is not on the
        // desktop.
        EXPECT_EQ (child.isVisible(), row.visible);

        EXPECT_EQ (child.getBounds(), row.bounds);
    }
}

TEST_F (EditorWindow, KnobsAreRotaryWithTextBoxesBelowAndTheirSuffixes)
{
    const auto editor = fixture.makeEditor();
    constexpr auto pi = juce::MathConstants<float>::pi;
    // The first knob is the large one and has the wider text box.
    const int widths[] { 96, 78, 78, 78, 78, 78 };

    for (size_t i = 0; i < 6; ++i)
    {
        auto& knob = Probe::knobs (*editor)[i];
        SCOPED_TRACE (knob.getName().toStdString());

        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (knob.isTextBoxEditable());
        EXPECT_EQ (knob.getTextBoxWidth(), widths[i]);
        EXPECT_EQ (knob.getTextBoxHeight(), 22);
        EXPECT_EQ (knob.getTextValueSuffix(), i == 5 ? " dB" : " %");
        EXPECT_TRUE (knob.getWantsKeyboardFocus());

        const auto rotary = knob.getRotaryParameters();
        EXPECT_EQ (rotary.startAngleRadians, 3.92699099f);
        // The sweep runs from 1.25 pi to 2.75 pi, clockwise from the top: 270 degrees, with the
        // gap centred at the bottom.
        EXPECT_EQ (rotary.endAngleRadians, 8.63938046f);
        EXPECT_EQ (rotary.startAngleRadians, pi * 1.25f);
        EXPECT_TRUE (rotary.stopAtEnd);
    }

    // The text box shows the parameter's own value text followed by the suffix.
    EXPECT_EQ (Probe::knobs (*editor)[0].getTextFromValue (62.0), "62.0 %");
    EXPECT_EQ (Probe::knobs (*editor)[5].getTextFromValue (-3.0), "-3.0 dB");
}

TEST_F (EditorWindow, LabelFontsAndColoursFollowEveryTheme)
{
    for (int index = 0; index < korvaneui::numThemes; ++index)
    {
        SCOPED_TRACE ("theme " + std::to_string (index));
        const juce::String stored (index);
        // The theme is read during construction, so it has to be stored before makeEditor is
        // called.
        writeStoredTheme (&stored);
        const auto editor = fixture.makeEditor();

        // A separate theme object set to the same index supplies the expected colours, so the test
        // holds no colour values of its own.
        korvaneui::Theme expected;
        expected.setTheme (index);
        ASSERT_EQ (Probe::editorTheme (*editor).themeIndex, index);

        for (size_t i = 0; i < 6; ++i)
        {
            auto& name = Probe::nameLabels (*editor)[i];
            auto& description = Probe::descriptionLabels (*editor)[i];

            // Only the first name stands out, in the accent colour and at 20 instead of 12.
            EXPECT_EQ (name.findColour (juce::Label::textColourId), i == 0 ? expected.accentColour : expected.textColour);
            EXPECT_EQ (description.findColour (juce::Label::textColourId), expected.secondaryTextColour);
            EXPECT_EQ (name.getFont().getHeight(), i == 0 ? 20.0f : 12.0f);
            EXPECT_TRUE (name.getFont().isBold());
            EXPECT_EQ (description.getFont().getHeight(), 9.0f);
            EXPECT_FALSE (description.getFont().isBold());
            EXPECT_EQ (name.getJustificationType(), juce::Justification::centred);
            EXPECT_EQ (description.getJustificationType(), juce::Justification::centred);
        }
    }
}

TEST_F (EditorWindow, PresetArrowsWrapBothWaysAndTheBoxFollowsOnTheNextShownTick)
{
    const auto editor = fixture.makeEditor();
    ShownEditor shown (*editor);
    auto& box = Probe::presetBox (*editor);
    int boxChanges = 0;
    // The capture copies the editor's handler before the assignment replaces it, so the wrapper
    // counts the call and then does the original work. Without that copy the box would stop
    // selecting presets.
    box.onChange = [&, original = box.onChange] { ++boxChanges; original(); };

    struct Step
    {
        // A pointer to one of the Probe accessors, so that a row can name a button before there is
        // an editor.
        juce::TextButton& (*button) (MorthZarnEditor&);
        int program;
    };

    // With three programs and a start at 0, the steps go 2, 1, 2, 0, 1 and cross the end once in
    // each direction.
    const Step steps[] { { Probe::presetPrev, 2 }, { Probe::presetPrev, 1 }, { Probe::presetNext, 2 },
                         { Probe::presetNext, 0 }, { Probe::presetNext, 1 } };

    for (const auto& step : steps)
    {
        const auto before = box.getSelectedId();
        step.button (*editor).triggerClick();
        // triggerClick only posts a message, so the handler runs in here. The wait ends as soon as
        // the program changes; after a time-out the assertion below stops the test.
        pumpMessagesUntil ([&] { return fixture.processor.currentProgram.load() == step.program; }, 1000);
        ASSERT_EQ (fixture.processor.currentProgram.load(), step.program);
        EXPECT_EQ (box.getSelectedId(), before) << "the arrows leave the box to the timer";

        // A knob moved after the preset was applied stays where it is: the tick does not re-apply it.
        setPlain (fixture.processor, "crush", 33.0f);
        Probe::tick (*editor);
        // Entry ids are the program number plus one, because a combo box uses id 0 for no
        // selection.
        EXPECT_EQ (box.getSelectedId(), step.program + 1);
        EXPECT_EQ (plain (fixture.processor, "crush"), 33.0f);
    }

    // The tick must change the box without notifying: its handler would apply the preset again and
    // undo the moved knob.
    EXPECT_EQ (boxChanges, 0);
}

TEST_F (EditorWindow, ResetSelectsTheFirstEntryAtOnceWithoutRunningTheBoxHandler)
{
    // Set before the window exists, so the box opens on entry 3 and the reset has a selection to
    // change.
    fixture.processor.setCurrentProgram (2);
    const auto editor = fixture.makeEditor();
    auto& box = Probe::presetBox (*editor);
    ASSERT_EQ (box.getSelectedId(), 3);

    int boxChanges = 0;
    box.onChange = [&, original = box.onChange] { ++boxChanges; original(); };
    // Moves one knob away from its preset value, so that a reset which changed only the program
    // number would fail below.
    setPlain (fixture.processor, "zarn", 10.0f);

    Probe::reset (*editor).onClick();

    // No tick has run since the click, so unlike the arrows the reset has to set the box itself.
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "Viral Heat");
    EXPECT_EQ (boxChanges, 0);
    EXPECT_EQ (fixture.processor.currentProgram.load(), 0);

    const std::pair<const char*, float> defaults[] { { "zarn", 62.0f }, { "bite", 55.0f }, { "crush", 8.0f },
                                                     { "body", 50.0f }, { "mix", 78.0f }, { "output", -3.0f } };
    // Near rather than equal, since each value passes through the normalised 0..1 form and back.
    for (const auto& [id, value] : defaults)
        EXPECT_NEAR (plain (fixture.processor, id), value, 1.0e-4f) << id;
}

TEST_F (EditorWindow, PickingAnEntryAppliesItAndRePickingTheShownEntryDoesNothing)
{
    const auto editor = fixture.makeEditor();
    auto& box = Probe::presetBox (*editor);
    int boxChanges = 0;
    box.onChange = [&, original = box.onChange] { ++boxChanges; original(); };

    // The synchronous notification runs the handler inside this call. Entry 2 is program 1, whose
    // crush value is 62.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (boxChanges, 1);
    EXPECT_EQ (fixture.processor.currentProgram.load(), 1);
    EXPECT_NEAR (plain (fixture.processor, "crush"), 62.0f, 1.0e-4f);

    // A knob turned after the preset leaves the box on the preset's name; picking it again is no change.
    setPlain (fixture.processor, "crush", 20.0f);
    box.setSelectedId (2, juce::sendNotificationSync);
    // A second handler call would have applied the preset again and put crush back to 62.
    EXPECT_EQ (boxChanges, 1);
    EXPECT_EQ (box.getText(), "Broken Speaker");
    EXPECT_EQ (plain (fixture.processor, "crush"), 20.0f);
}

TEST_F (EditorWindow, DoubleClickAndAltClickReturnEachKnobToItsParameterDefault)
{
    const auto editor = fixture.makeEditor();
    const float defaults[] { 62.0f, 55.0f, 8.0f, 50.0f, 78.0f, -3.0f };
    const char* ids[] { "zarn", "bite", "crush", "body", "mix", "output" };

    for (const bool alt : { false, true })
    {
        for (size_t i = 0; i < 6; ++i)
        {
            auto& knob = Probe::knobs (*editor)[i];
            SCOPED_TRACE (knob.getName().toStdString() + (alt ? " alt-click" : " double-click"));

            // Moves the knob off its default first; a gesture that did nothing would otherwise
            // pass. The assertion also makes sure that the minimum is not the default itself.
            knob.setValue (knob.getMinimum(), juce::sendNotificationSync);
            ASSERT_NE (plain (fixture.processor, ids[i]), defaults[i]);

            if (alt)
            {
                // The left button is held along with alt, and the click count of 1 keeps this
                // apart from the double-click case.
                const auto event = mouseEventOn (knob, juce::ModifierKeys (juce::ModifierKeys::altModifier
                                                                           | juce::ModifierKeys::leftButtonModifier), 1);
                knob.mouseDown (event);
                // Ends the press, so that the knob is not left in the middle of a mouse gesture.
                knob.mouseUp (event);
            }
            else
            {
                knob.mouseDoubleClick (mouseEventOn (knob, juce::ModifierKeys::leftButtonModifier, 2));
            }

            EXPECT_NEAR (plain (fixture.processor, ids[i]), defaults[i], 1.0e-4f);
        }
    }
}

TEST_F (EditorWindow, TypedValuesReachTheParameterWithOrWithoutTheSuffix)
{
    const auto editor = fixture.makeEditor();

    struct Row
    {
        size_t knob;
        const char* id;
        const char* typed;
        float expected;
    };

    // Each value differs from what its parameter holds at that point, so text that could not be
    // read would leave the old value and fail. For output that is -3, then -6, then -7.5.
    const Row rows[] { { 0, "zarn", "40", 40.0f },  { 0, "zarn", "41.5 %", 41.5f }, { 4, "mix", "12 %", 12.0f },
                       { 5, "output", "-6", -6.0f }, { 5, "output", "-7.5 dB", -7.5f }, { 5, "output", "2 dB", 2.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.typed);
        auto& knob = Probe::knobs (*editor)[row.knob];
        juce::Label* textBox = nullptr;

        // The slider offers no access to its text box, so it is looked up as the label among the
        // slider's children.
        for (auto* child : knob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                textBox = label;

        ASSERT_NE (textBox, nullptr);
        // The notification makes the slider take the text as if an edit had just been finished;
        // setting the text silently would leave the parameter unchanged.
        textBox->setText (row.typed, juce::sendNotificationSync);
        EXPECT_NEAR (plain (fixture.processor, row.id), row.expected, 1.0e-4f);
    }
}
