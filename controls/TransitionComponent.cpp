/*
 * Three timers hand over in turn: fade in, one covered tick, fade out. They share alpha, which
 * each fade tick changes and paintOverChildren() turns into the opacity of the black fill.
 */
#include "controls/TransitionComponent.h"

TransitionComponent::TransitionComponent()
{
    setInterceptsMouseClicks (false, true);
}

void TransitionComponent::startTransition (juce::Component& parent)
{
    setVisible (true);
    parent.addAndMakeVisible (this);
    toFront (false);

    // Cover the parent from its own origin; three heights so it still covers while the parent
    // grows during the change.
    setBounds (0, 0, parent.getWidth(), 3 * parent.getHeight());
    startTimer (fadeInTimerId, 5);
}

void TransitionComponent::timerCallback (int timerId)
{
    switch (timerId)
    {
        case fadeInTimerId:
            // Ten steps of 0.1 lead from clear to black, nominally 50 ms.
            alpha += 0.1f;

            if (alpha >= 1.0f)
            {
                stopTimer (fadeInTimerId);
                startTimer (coveredTimerId, 5);
                alpha = 1.0f;
            }

            repaint();
            break;

        // The separate tick gives the message loop a chance to paint the opaque frame before
        // onCovered runs.
        case coveredTimerId:
            stopTimer (coveredTimerId);
            startTimer (fadeOutTimerId, 5);

            if (onCovered)
                onCovered();

            repaint();
            break;

        case fadeOutTimerId:
            alpha -= 0.1f;

            if (alpha <= 0.0f)
            {
                stopTimer (fadeOutTimerId);
                alpha = 0.0f;
            }

            repaint();
            break;

        default:
            break;
    }
}

void TransitionComponent::paintOverChildren (juce::Graphics& g)
{
    if (alpha <= 0.0f)
        return;

    // An alpha of 0.2 gives 51; from 1.0 up the byte is held at 255, since more would wrap.
    const auto alphaByte = alpha >= 1.0f ? 255 : juce::roundToInt (alpha * 255.0f);
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) alphaByte));
}
