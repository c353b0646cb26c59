#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class PluginProcessor;

// Couples the input and output knobs: while linked, or while Shift is held, turning one turns
// the other by the same amount the opposite way (the overall level stays); Shift+Alt moves
// both the same way. Only changes the user makes on a knob are linked; changes from state
// restores, A/B switches, automation or preset loads move one knob alone and re-reference.
// The partner's moves reach the host inside a gesture that spans the user's own.
class SliderLinker : public juce::Component,
                     public juce::Slider::Listener
{
public:
    // Both sliders must outlive the linker; the processor's preset-loading flag pauses it.
    SliderLinker (PluginProcessor& processor, juce::Slider* inputSlider, juce::Slider* outputSlider);
    ~SliderLinker() override;

    void setLinkState (bool shouldBeLinked);

    void mouseDown (const juce::MouseEvent& e) override;
    void sliderValueChanged (juce::Slider* s) override;
    void sliderDragStarted (juce::Slider* s) override;
    void sliderDragEnded (juce::Slider* s) override;

    // Where the modifier keys are read from (the real-time keyboard state by default).
    std::function<juce::ModifierKeys()> modifierSource { [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); } };

    PluginProcessor& processor;
    juce::Slider* inputSlider = nullptr;
    juce::Slider* outputSlider = nullptr;
    bool linked = false;
    float inputRef = 0.0f, outputRef = 0.0f;
    bool lastShiftOnly = false, lastShiftAlt = false;

private:
    void takeSnapshot();
    void readModifiers (bool& shiftOnly, bool& shiftAlt) const;
    bool isUserChanging (const juce::Slider* s) const;
    void movePartner (juce::Slider& partner, double newValue);
    void endPartnerGesture();

    bool inputGesture = false, outputGesture = false;

    // Set while the linker itself moves the partner: the partner's own notifications (its
    // value and the gesture around it) are not a user change.
    bool movingPartner = false;

    // The partner's gesture, opened at its first linked move and closed when the user lets go
    // of the knob being turned.
    std::optional<juce::Slider::ScopedDragNotification> partnerGesture;
    juce::Slider* partnerInGesture = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLinker)
};
