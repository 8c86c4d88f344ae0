#pragma once

#include "theme/ThemeTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvaneui
{
/** The maker's shared look and feel: the colour themes of themeTable, of eleven colour roles
    each, mapped onto JUCE's colour identifiers, fonts scaled by one factor, the maker's panel, and
    the drawing of buttons, menus, combo boxes, sliders and toggle buttons. Icons and accent styles
    are chosen by a control's component ID.

    The editor reads the colour roles, scale and themeIndex directly, so they are public. */
class Theme : public juce::LookAndFeel_V4
{
public:
    Theme();

    /** Selects a colour theme of themeTable (any other index gives the default theme's colours but
        is kept in themeIndex) and writes JUCE's colour table. */
    void setTheme (int index);

    /** The Theme that draws this component, or the shared default Theme when its look and feel
        is not a Theme. */
    static Theme& getTheme (juce::Component& component);

    void drawPanel (juce::Graphics& g, juce::Rectangle<float> bounds) const;
    juce::Font scaledFont (float height, bool bold) const;
    void applyColours();

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Labels
    juce::Font getLabelFont (juce::Label&) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    juce::Colour backgroundColour;
    juce::Colour panelColour;
    juce::Colour faceColour;
    juce::Colour faceHighlightColour;
    juce::Colour outlineColour;
    juce::Colour textColour;
    juce::Colour secondaryTextColour;
    juce::Colour accentColour;
    juce::Colour accentLightColour;
    juce::Colour traceColour;
    juce::Colour selectionColour;
    float scale = 1.0f;
    int themeIndex = defaultThemeIndex;

private:
    bool isDark() const noexcept { return themeColumn (themeIndex).dark; }

    JUCE_DECLARE_NON_COPYABLE (Theme)
};
} // namespace korvaneui
