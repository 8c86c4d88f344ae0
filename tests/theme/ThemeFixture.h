#pragma once

#include "theme/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace themetest
{
/** A Theme installed on one component of a given size and ID for the length of a test, so that
    the component's own colour lookups reach the Theme. */
template <typename ComponentType>
struct Themed
{
    Themed (int width, int height, const juce::String& componentID = {}, int themeIndex = 1)
    {
        theme.setTheme (themeIndex);
        component.setSize (width, height);
        component.setComponentID (componentID);
        component.setLookAndFeel (&theme);
    }

    ~Themed() { component.setLookAndFeel (nullptr); }

    korvaneui::Theme theme;
    ComponentType component;
};
} // namespace themetest
