#pragma once

#include "dsp/stk/DSPClient.h"
#include "dsp/stk/Frames.h"

namespace stk
{
// Base of the signal sources: keeps the last output.
class Generator : public DSPClient
{
public:
    explicit Generator (DSPContext& context);
    ~Generator() override;

    // Fills frames() samples of one channel.
    virtual Frames& tick (Frames& frames, unsigned int channel = 0) = 0;

    double lastOut() const noexcept { return lastFrame[0]; }
    const Frames& getLastFrame() const noexcept { return lastFrame; }

protected:
    Frames lastFrame { 1, 1, 0.0 };
};
} // namespace stk
