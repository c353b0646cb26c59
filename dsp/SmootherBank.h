#pragma once

#include "dsp/MSmoother.h"

#include <array>
#include <atomic>

// One-channel IIR filter (transposed direct form II) whose coefficients glide towards their
// targets through seven MSmoothers, one step per sample, so coefficient changes never click.
// A biquad's glide is computed in closed form (the distance to the target shrinks by the same
// factor every sample) over spans of glideSpan samples; the span in which a coefficient lands
// on its target is stepped sample by sample, so the glide settles exactly when the smoothers
// would. Two banks can run one stereo pair together (processPair).
// Targets may be set from another thread than the one that processes: they are published as
// a whole set (sequence-counted), so process() never mixes old and new coefficients.
class SmootherBank
{
public:
    static constexpr int maxTargets = 8;
    static constexpr int maxOrder = (maxTargets - 1) / 2;

    SmootherBank();

    // Prepares all seven smoothers. The first block after it starts at the targets set by
    // then, so a filter starts at its response instead of fading in from pass-through.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Biquad targets: {b0, b1, b2, a1, a2} / a0, or all zero when a0 == 0.
    void setTargets (double b0, double b1, double b2, double a0, double a1, double a2);

    // Adopts the order implied by the targets and sets the first order-many states to value.
    void reset (double value = 0.0);

    // Filters n samples with the given coefficient targets (input and output may alias).
    void process (const double* input, double* output, int n, const double* targets);

    // Same, with the bank's own published targets.
    void process (const double* input, double* output, int n);

    // Filters two channels in place, each with its own bank and published targets; the same
    // result as left.process and right.process, computed side by side where both are biquads.
    static void processPair (SmootherBank& left, SmootherBank& right, double* leftData, double* rightData, int n);

    static constexpr int glideSpan = 16;

    void snapToZero() noexcept;

    // Filter memory back to silence; the coefficient glide carries on. Audio thread.
    void clearState() noexcept { state.fill (0.0); }

    // A memory or glide that turned non-finite (a NaN or infinity got in) is started again:
    // the memory from silence, the glide from pass-through. Run after every block.
    void recoverIfNotFinite() noexcept;

    // Copies the latest complete target set; returns the number of targets.
    int copyTargets (double* destination) const noexcept;

    int getOrder() const noexcept { return (int) order; }
    double getState (int index) const noexcept { return state[(size_t) index]; }
    MSmoother& getSmoother (int index) noexcept
    {
        restingOnSnapshot = false;   // the caller may move the glide
        outsideBiquadClean = false;
        glideFormKnown = false;
        return smoothers[(size_t) index];
    }
    const MSmoother& getSmoother (int index) const noexcept { return smoothers[(size_t) index]; }

    bool bypassed = false;

private:
    int orderFromTargets() const noexcept;
    bool isSettled (const double* coefficients) const noexcept;
    template <typename NextCoefficient>
    void runBiquadOrder (const double* input, double* output, int n, const double* coefficients,
                         NextCoefficient next) noexcept;
    template <int lanes>
    static void runGlidingBiquads (SmootherBank* const* banks, const double* const* targets,
                                   const double* const* inputs, double* const* outputs, int n) noexcept;
    template <int lanes>
    static void runResting (SmootherBank* const* banks, const double* const* inputs, double* const* outputs, int n) noexcept;
    bool canRunResting() const noexcept;
    // Out of line, so the resting path of processPair stays small enough to keep its loop in registers.
    [[gnu::noinline]] static void processPairFully (SmootherBank& left, SmootherBank& right, double* leftData, double* rightData, int n);
    // The two memories of a finished biquad block, already snapped to zero; all memories start
    // from silence again when they are not finite.
    void keepMemories (double s0, double s1, bool finite) noexcept;
    // snapToZero, recoverIfNotFinite and the resting test after a gliding biquad block, told
    // whether the memories and the five glides ended finite and the glides on their targets c.
    void finishGlidingBlock (double s0, double s1, bool stateFinite, bool glideFinite, bool onTargets,
                             const double* c) noexcept;
    void finishBlock (const double* c) noexcept;
    bool glideHasClosedForm() noexcept;
    bool findClosedForm() noexcept;
    void refreshSnapshot() noexcept;
    void adoptOrder (double value) noexcept;

    std::array<std::atomic<double>, maxTargets> targets;
    std::atomic<int> targetCount { 3 };
    std::atomic<unsigned> targetSequence { 0 };

    std::array<double, maxTargets> snapshot {};    // audio-thread copy of the targets
    int snapshotCount = 3;
    unsigned snapshotSequence = 1u;                 // sequence the snapshot was copied at (odd: none yet)
    int copyTargets (double* destination, unsigned& sequence) const noexcept;

    std::array<double, maxOrder + 1> state {};
    unsigned order = 0;
    std::array<MSmoother, 7> smoothers;
    bool startAtTargets = false;   // set by prepare, taken by the next process

    // Set by a block that left the biquad's five glides on the snapshot's targets, its state
    // snapped and finite; cleared by anything else that may move the glide, the order or the
    // snapshot. While set and nothing new is published, a block runs on the snapshot directly.
    bool restingOnSnapshot = false;

    // Set by a block that left the memories beyond the biquad's two and the glides a biquad
    // does not use (smoothers 3 and 6) snapped and finite; cleared by anything that may move
    // them. While set, a biquad block only needs its own values checked.
    bool outsideBiquadClean = false;
    void takeStartTargets (const double* targets) noexcept;

    // Powers r^1..r^glideSpan of the per-sample factor r = 1 - coefficient, for the closed-form glide.
    double glideCoefficient = -1.0;
    bool glideFormKnown = false, glideFormClosed = false;   // glideHasClosedForm's last answer, until the smoothers change
    std::array<double, glideSpan> glidePowers {};
};
