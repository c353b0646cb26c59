#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// One RMS needle value: the highest history mean measured since the editor last read it.
// The audio thread updates it once per block; the editor's level source reads and clears it.
class RmsMeter
{
public:
    static constexpr float floorDb = -63.0f;

    // Empties the history and refills it with n zeros (0 dB) and drops the held value; not on
    // the audio thread.
    void prepare (int historyLength);

    // Audio thread: adds one block level (dB) to the history and raises the held value.
    void update (double levelDb) noexcept;

    // Message thread: the held value when new, else the value read last time.
    double read() noexcept;

    double getHeldValue() const noexcept { return value.load(); }
    int getHistoryLength() const noexcept { return history.size(); }

private:
    std::atomic<double> value { floorDb };
    std::atomic<double> lastRead { floorDb };
    std::atomic<bool> newValue { false };
    juce::Array<float> history;
};
