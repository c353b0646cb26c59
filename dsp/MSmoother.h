#pragma once

#include <juce_dsp/juce_dsp.h>

// One-pole value smoother: every getNextValue() closes a fixed fraction of the distance to
// the target and snaps onto it once within lowerLimit x snapFactor. The coefficient is a
// per-sample factor valid at 44100 Hz, rescaled to the prepared rate so the glide lasts the
// same time in seconds.
class MSmoother
{
public:
    MSmoother();
    virtual ~MSmoother();

    double getNextValue (double newTarget) noexcept
    {
        target = newTarget;
        current = current + effectiveCoefficient * (newTarget - current);

        if (std::abs (newTarget - current) < lowerLimit * snapFactor)
            current = newTarget;

        return current;
    }

    // k > 0 replaces the stored coefficient; otherwise the stored one is reused.
    void setCoefficient (double k);
    void prepare (const juce::dsp::ProcessSpec& newSpec);
    void setCurrentValue (double v) noexcept { current = v; }
    void setTarget (double t) noexcept { target = t; }
    void setSnapFactor (double factor) noexcept { snapFactor = factor; }

    double getCurrentValue() const noexcept { return current; }
    double getTarget() const noexcept { return target; }
    double getCoefficient() const noexcept { return coefficient; }
    double getEffectiveCoefficient() const noexcept { return effectiveCoefficient; }
    double getSnapFactor() const noexcept { return snapFactor; }
    // Distance to the target below which getNextValue lands on it.
    double getSnapDistance() const noexcept { return lowerLimit * snapFactor; }

private:
    void updateEffectiveCoefficient() noexcept;

    juce::dsp::ProcessSpec spec { 44100.0, 256, 1 };
    double target = 0.0;
    double current = 0.0;
    double coefficient = 0.001;
    double effectiveCoefficient = 0.001;
    double lowerLimit = (double) 1e-6f;
    double upperLimit = 10.0;
    double snapFactor = 1.0;
};
