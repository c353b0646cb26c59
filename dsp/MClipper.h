#pragma once

#include <juce_dsp/juce_dsp.h>

#include <limits>

/** Output clipper of the delay module's wet path.

    Stage 1 clips at the ceiling and, with the knee enabled, bends positive samples
    between ceiling - knee/2 and ceiling + knee/2 smoothly towards the ceiling along a
    quadratic curve. Negative samples are clipped hard at -ceiling. Stage 2 re-clips and
    lets a trace (-75 to -50 dB) of the overshoot through.
*/
class MClipper
{
public:
    MClipper() = default;
    virtual ~MClipper() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<double>& block);

    void setCeiling (double dB)       { ceiling = dB; }
    void setKneeWidth (double dB)     { kneeWidth = dB; }
    void setKneeEnabled (bool on)     { kneeEnabled = on; }

    double getCeiling() const         { return ceiling; }
    double getKneeWidth() const       { return kneeWidth; }
    bool isKneeEnabled() const        { return kneeEnabled; }

    /** Highest overshoot above the ceiling in the last block, in dB (0 when none). */
    double getOvershoot (int stage, int channel) const;

private:
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    double ceiling = 0.0;
    double kneeWidth = 10.0;
    bool kneeEnabled = true;
    double overshoot[2][2] {};   // [stage][channel]

    // Linear levels of the ceiling and the knee ends, worked out again only when those change.
    double levelsCeiling = std::numeric_limits<double>::quiet_NaN();
    double levelsKneeWidth = std::numeric_limits<double>::quiet_NaN();
    double ceilingLevel = 1.0, kneeLowLevel = 1.0, kneeHighLevel = 1.0;
};
