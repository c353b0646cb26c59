#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Flat light-grey combo box and popup menu with black text and a frame around every item.
// loadEnabled turns to 1 once the drop-down list has been drawn, which tells a user's pick
// from the owner's own selections.
class ComboBoxLAF : public juce::LookAndFeel_V4
{
public:
    ComboBoxLAF() = default;

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label) override;
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

    int loadEnabled = 0;
    juce::Colour fillColour { 0xffc9c9c9 };
    juce::Colour highlightTextColour { 0xffffffff };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxLAF)
};
