#pragma once

#include "dsp/stk/DSPClient.h"
#include "dsp/stk/Frames.h"

#include <vector>

namespace stk
{
// Base of the filters and delay lines: coefficients, input/output memories and the last output.
class Filter : public DSPClient
{
public:
    explicit Filter (DSPContext& context);
    ~Filter() override;

    // Zeroes the input and output memories and the last output.
    virtual void clear();

    // Processes frames() samples of one channel in place.
    virtual Frames& tick (Frames& frames, unsigned int channel = 0) = 0;

    unsigned int channelsIn() const noexcept { return channelsInput; }
    double lastOut() const noexcept { return lastFrame[0]; }
    const Frames& getLastFrame() const noexcept { return lastFrame; }

    void setGain (double newGain) noexcept { gain = newGain; }
    double getGain() const noexcept { return gain; }

protected:
    unsigned int channelsInput = 1;
    Frames lastFrame { 1, 1, 0.0 };
    double gain = 1.0;
    std::vector<double> b;
    std::vector<double> a;
    Frames outputs;
    Frames inputs;
};
} // namespace stk
