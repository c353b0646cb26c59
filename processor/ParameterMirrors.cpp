/*
 * Routes reads and writes of the mirrors through slot(), so that get, exchange and isOn all reach
 * the shared value for Hiss Dim.
 */
#include "processor/ParameterMirrors.h"
#include "processor/ProcessWideValues.h"

ParameterMirrors::ParameterMirrors() noexcept
{
    // Writes the array directly instead of through slot(), so a new instance does not store to the
    // shared Hiss Dim value.
    for (int i = 0; i < numParameters; ++i)
        values[(size_t) i].store (initialValue (static_cast<ParameterIndex> (i)));
}

std::atomic<float>& ParameterMirrors::slot (ParameterIndex index) noexcept
{
    if (index == ParameterIndex::hissDim)
        return ProcessWideValues::hissDim;

    return values[(size_t) index];
}

const std::atomic<float>& ParameterMirrors::slot (ParameterIndex index) const noexcept
{
    // The other overload only picks a reference and changes nothing, so the cast merely avoids
    // repeating the choice.
    return const_cast<ParameterMirrors&> (*this).slot (index);
}

float ParameterMirrors::initialValue (ParameterIndex index) noexcept
{
    // Values are in each parameter's own range. Those not listed start at 0, which is 0 dB for
    // Input and Output.
    switch (index)
    {
        case ParameterIndex::stageFocus:     return 2.0f;
        case ParameterIndex::dlyBlend:       return 50.0f;
        case ParameterIndex::dlyLowPass:     return 21000.0f;
        case ParameterIndex::dlyHighPass:    return 1.0f;
        case ParameterIndex::lowShelfSw:     return 1.0f;
        case ParameterIndex::highShelfSw:    return 1.0f;
        case ParameterIndex::biasLowSw:      return 1.0f;
        case ParameterIndex::biasHighSw:     return 1.0f;
        case ParameterIndex::modulationSw:   return 1.0f;
        case ParameterIndex::modulationMode: return 1.0f;
        case ParameterIndex::wow:            return 10.0f;
        case ParameterIndex::flutter:        return 10.0f;
        case ParameterIndex::hissDim:        return ProcessWideValues::hissDim.load();
        case ParameterIndex::count:          break;
        default:                             return 0.0f;
    }

    return 0.0f;
}
