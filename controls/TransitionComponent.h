#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Black cover that fades in over its parent, runs onCovered while fully opaque (the layout
// change), then fades out again. Clicks pass through to whatever lies below.
class TransitionComponent : public juce::Component,
                            public juce::MultiTimer
{
public:
    enum TimerIds
    {
        fadeInTimerId = 0,
        coveredTimerId = 1,
        fadeOutTimerId = 2
    };

    TransitionComponent();

    void startTransition (juce::Component& parent);

    void paintOverChildren (juce::Graphics& g) override;
    void timerCallback (int timerId) override;

    std::function<void()> onCovered;
    float alpha = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransitionComponent)
};
