#pragma once

#include <juce_graphics/juce_graphics.h>

// Film strips of the controls: knobs and trim screws (one frame per position), two-state push
// buttons, LED switches, levers and the top-bar icons. Frame 0 is the lowest value or the unlit state.
class ControlPainter
{
public:
    enum class KnobKind { bigBlack, smallBlack, smallSilver };

    // The cap's centre: a dot of the accent colour, or a turning half-and-half disc for a mix knob.
    enum class CapMark { dot, split };
    static juce::Image knob (int width, int height, int frames, KnobKind kind, juce::Colour capAccent,
                             CapMark mark = CapMark::dot);
    static juce::Image trimScrew (int size, int frames);
    static juce::Image screwOffCap (int size);

    static juce::Image ledSwitch (int width, int height, juce::Colour litColour);
    static juce::Image ledOnly (int width, int frameHeight, juce::Colour colour, bool lit);
    static juce::Image ledSwitchDark (int width, int height);
    static juce::Image linkSwitch (int width, int height);

    static juce::Image lever (int width, int height);
    static juce::Image pushButton (int width, int height, const juce::String& label, const juce::String& subLabel,
                                   juce::Colour litColour, float labelScale = 0.3f);
    static juce::Image rawInputButton (int width, int height);

    enum class Icon { menu, power, phase, centre, save, saveAs, arrowLeft, arrowRight, size };
    static juce::Image iconButton (int width, int height, Icon icon, juce::Colour litColour);
    static juce::Image stageFocusSwitch (int width, int height);
    static juce::Image abSwitch (int width, int height);
    static juce::Image abCopy (int width, int height);
    // The page-stack tabs: one opens the tape machine (reels), the other the effects bar.
    enum class TabSymbol { reels, effects };
    static juce::Image expandTab (int width, int height, TabSymbol symbol);
    static juce::Image hissIndicator (int width, int height);
};
