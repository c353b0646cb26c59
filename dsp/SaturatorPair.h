#pragma once

#include "dsp/T_319.h"

#include <memory>

// Two saturators in series splitting one drive control: the first takes the drive up to 1,
// the second whatever lies above 1.
class SaturatorPair
{
public:
    explicit SaturatorPair (stk::DSPContext& context);
    ~SaturatorPair();

    void setDrive (float x);
    // Both saturators: soft clipper, DC blockers at the pair's cutoff, amount 0.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<double>& block);
    // Deletes both saturators; process then leaves blocks unchanged.
    void release();

    T_319* getFirst() noexcept { return first.get(); }
    T_319* getSecond() noexcept { return second.get(); }
    float getCutoff() const noexcept { return cutoff; }

private:
    stk::DSPContext* context;
    float cutoff = 15.0f;
    std::unique_ptr<T_319> first;
    std::unique_ptr<T_319> second;
};
