#pragma once

#include "processor/ParameterIds.h"

#include <array>
#include <atomic>

// One float per parameter, holding the value in the parameter's own range. Written by
// parameter dispatch with an atomic exchange and read lock-free by the audio thread.
// "Hiss Dim" has no per-instance mirror: its slot is the process-wide hiss-dim value.
class ParameterMirrors
{
public:
    ParameterMirrors() noexcept;

    float get (ParameterIndex index) const noexcept       { return slot (index).load(); }
    float exchange (ParameterIndex index, float v) noexcept { return slot (index).exchange (v); }
    bool isOn (ParameterIndex index) const noexcept       { return get (index) != 0.0f; }

    std::atomic<float>& slot (ParameterIndex index) noexcept;
    const std::atomic<float>& slot (ParameterIndex index) const noexcept;

    // The value every mirror starts with; the layout takes the defaults from these.
    static float initialValue (ParameterIndex index) noexcept;

private:
    std::array<std::atomic<float>, numParameters> values;
};
