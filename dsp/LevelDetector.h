#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <vector>

// Per-channel level detector and gain computer: compressor or downward expander with
// hard or soft knee and a gain floor, plus two refinements used by the tape engine:
// a small random shortening of attack/release whenever the level turns, and automatic
// attack/release times from the signal's crest factor.
// Owners write the settings (threshold ... direction, the flags) directly, then call update().
class LevelDetector
{
public:
    // Measures the crest factor of the key and derives automatic attack/release times (s).
    struct CrestAnalyser
    {
        double attack = 0.0;
        double release = 0.14;
        double attackAverage = 0.0;
        double releaseAverage = 0.14;
        double peakState = 0.0;
        double meanState = 0.0;
        double coefficient = 0.0;
        double oneMinusCoefficient = 1.0;
        double sampleRate = 44100.0;
        double shortestAttack = 0.001;
        double longestRelease = 1.0;
        double crestSquared = 0.0;
    };

    // One-pole smoother of the automatic times, stepped once per block by the owner.
    struct TimeSmoother
    {
        double gain = 1.0;
        double coefficient = 0.0;
        double state = 0.0;
        double sampleRate = 44100.0;
        bool firstSample = true;

        double process (double value) noexcept
        {
            if (firstSample)
            {
                firstSample = false;
                state = value;
            }
            else
            {
                state = state * coefficient + value * gain;
            }
            return state;
        }
    };

    LevelDetector();

    void prepare (const juce::dsp::ProcessSpec& spec);

    // Derives the linear threshold, inverse ratio and inner times/coefficients from the settings.
    // Cheap when called again with settings the last results came from (the pow and exp
    // results are kept with their arguments).
    void update();

    // Recomputes the exponent base (from innerTimeScale and the rate) and both inner
    // coefficients from the present inner times, without touching the configured times.
    void updateInnerCoefficients();

    // Gain computer for one sample; returns gain x signal. floorReached is 1 when the gain floor applied.
    double processSample (int channel, double detectorInput, double signal, int& floorReached);

    // processSample on each sample of a run of one channel in turn: signal[i] becomes gain x
    // signal[i] and gains[i] the gain as lastGain holds it after that sample. Returns whether
    // any of those gains differs from 1.
    bool processRun (int channel, const double* detectorInput, double* signal, float* gains, int count);

    // Block form: the signal is its own key; no knee, no floor, no drift.
    void process (const juce::dsp::ProcessContextReplacing<double>& context);

    // The block form's work on one sample with the settings read once, for owners that run
    // several detectors sample by sample: the gain is exactly what process() gives.
    struct BlockGain
    {
        bool rms;
        double attackCoefficient, releaseCoefficient, linearThreshold, inverseLinearThreshold, exponent;

        double operator() (double& envelope, double x) const noexcept
        {
            const double v = rms ? x * x : std::abs (x);
            envelope = (envelope - v) * (v > envelope ? attackCoefficient : releaseCoefficient) + v;
            const double e = rms ? std::sqrt (envelope) : envelope;
            return e < linearThreshold ? 1.0 : std::pow (e * inverseLinearThreshold, exponent);
        }
    };

    BlockGain getBlockGain() const noexcept
    {
        return { detectionMode == rmsMode, innerAttackCoefficient, innerReleaseCoefficient,
                 linearThreshold, inverseLinearThreshold, inverseRatio - 1.0 };
    }

    // Crest analysis over one channel of a block (automatic attack/release).
    void analyseCrest (const double* samples, int count);

    void resetEnvelopes() noexcept;

    // Every signal-dependent state back to what a fresh detector has: envelopes, crest
    // analyser, time smoothers, level-turn memory, and the inner times (drift and automatic
    // times restart from the configured ones). Settings kept; allocates nothing.
    void resetState() noexcept;

    bool isStateFinite() const noexcept;

    // resetState() when any state is non-finite. The block form runs it after every block;
    // owners of processSample run it once per block.
    void recoverIfNotFinite() noexcept;

    // exp (base / time), or 0 for times below 0.001 (instantaneous).
    static double timeToCoefficient (double base, double timeMs) noexcept
    {
        return timeMs < 0.001 ? 0.0 : std::exp (base / timeMs);
    }

    int turnState = 0;                  // 0 after a downward turn, 1 after an upward turn
    float lastGain = 1.0f;
    bool autoAttack = false;
    bool autoRelease = false;
    CrestAnalyser crest;
    TimeSmoother attackSmoother;
    TimeSmoother releaseSmoother;
    float autoAttackFactor = 0.9f;
    float autoReleaseFactor = 0.9f;
    float innerTimeScale = 100.0f;
    std::vector<double> envelopes;
    double innerSampleRate = 44100.0;
    double exponentBase = -0.142;
    double innerAttackTime = 1.0;       // ms, may deviate from attack (drift, automatic times)
    double innerReleaseTime = 100.0;    // ms
    double innerAttackCoefficient = std::exp (-0.142);
    double innerReleaseCoefficient = std::exp (-0.00142);
    int detectionMode = 0;              // 1 = RMS, anything else = peak
    double linearThreshold = 1.0;
    double inverseLinearThreshold = 1.0;
    double inverseRatio = 1.0;
    double sampleRate = 44100.0;
    double threshold = 0.0;             // dB
    double ratio = 1.0;
    double attack = 1.0;                // ms
    double release = 100.0;             // ms
    double kneeWidth = 0.0;             // dB
    double gainFloor = 50.0;            // dB: the gain never goes below -gainFloor
    int direction = 0;                  // 0 compressor, 1 downward expander
    double previousRoundedLevel = -999.0;
    bool attackDriftEnabled = false;
    bool releaseDriftEnabled = false;

    static constexpr int rmsMode = 1;
    static constexpr int compressor = 0;
    static constexpr int expander = 1;

private:
    double detect (size_t channel, double detectorInput) noexcept;
    // What one sample changes, kept in locals across a run.
    struct RunState
    {
        double envelope, previousRoundedLevel;
        int turnState, stepIndex;
        double innerAttackTime, innerReleaseTime, innerAttackCoefficient, innerReleaseCoefficient;
    };

    RunState loadRunState (size_t channel) const noexcept;
    void storeRunState (const RunState& s, size_t channel) noexcept;
    double computeGain (RunState& s, double detectorInput, int& floorReached) noexcept;
    bool findStep (double e, double& rounded, int& stepIndex) noexcept;

    // A kept result of a pure function and the argument(s) it came from; NaN never matches.
    struct KeptValue
    {
        double first = std::numeric_limits<double>::quiet_NaN();
        double second = std::numeric_limits<double>::quiet_NaN();
        double value = 0.0;

        bool matches (double a, double b) const noexcept { return a == first && b == second; }
        void keep (double a, double b, double v) noexcept { first = a; second = b; value = v; }
    };

    double coefficientFor (KeptValue& kept, double timeMs) noexcept;

    KeptValue keptLinearThreshold, keptAttackCoefficient, keptReleaseCoefficient;

    // Where the last step search ended (it starts there next time), and the soft knee's
    // envelope range for the settings it was worked out from.
    int stepIndex = 0;
    double boundsThreshold = 0.0, boundsKneeWidth = -1.0;
    double kneeLower = 0.0, kneeUpper = 0.0;
};
