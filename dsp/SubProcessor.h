#pragma once

#include "dsp/CompressorCore.h"
#include "dsp/MultiModeBiquad.h"
#include "dsp/PeakHolder.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>
#include <limits>

// One EQ/dynamics band of the tape section: a peak filter whose gain follows the level of
// a band-limited side chain (a dynamic EQ that compresses in mode 1 and expands upwards
// otherwise), with an optional solo of the filtered side chain.
class SubProcessor
{
public:
    enum Index
    {
        active = 0, frequency, q, gain, dynamicsMode, threshold, attack, release, ratio,
        kneeWidth, sideChainLowPass, sideChainHighPass, solo, numParameters
    };

    SubProcessor();

    // Stores the value, then applies it; indices outside 0..12 are ignored.
    void setParameter (int index, float value);
    float getParameter (int index) const noexcept;

    // For owners that set several parameters at a time: the filters are designed once, at
    // releaseDesigns(), from the final values (see MultiModeBiquad::holdDesign).
    void holdDesigns() noexcept;
    void releaseDesigns();

    // Clears every state: filters, envelopes and the gain-change means.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the signal state (filter memories, envelopes, means), keeping the settings.
    // Audio thread; allocates nothing. Runs by itself when the state turns non-finite.
    void resetState();

    // block is processed in place. sideChain is copied into a buffer sized in prepare (the
    // caller's buffer is never changed), so the caller may pass the band's input itself.
    // Blocks longer than the prepared maximum are handled in pieces.
    void processBlock (juce::AudioBuffer<double>& block, const juce::AudioBuffer<double>& sideChain);

    // Holds the band's total gain in dB for the meters; read and reset from any thread.
    PeakHolder& getGainHolder() noexcept { return gainHolder; }
    const PeakHolder& getGainHolder() const noexcept { return gainHolder; }

    double getMeanGainChange (int channel) const noexcept { return channel == 1 ? meanGainChange1 : meanGainChange0; }
    const MultiModeBiquad& getPeakFilter() const noexcept { return peakFilter; }
    const MultiModeBiquad& getSideChainLowPass() const noexcept { return sideChainLowPassFilter; }
    const MultiModeBiquad& getSideChainHighPass() const noexcept { return sideChainHighPassFilter; }
    const CompressorCore& getCompressor (int channel) const noexcept { return channel == 1 ? compressorB : compressorA; }

private:
    void processPiece (juce::AudioBuffer<double>& block, const juce::AudioBuffer<double>& sideChain,
                       int start, int blockLength, int sideLength);
    int sideChainCapacityChannels() const noexcept;
    void recoverIfNotFinite();

    std::array<std::atomic<float>, numParameters> parameters;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    MultiModeBiquad peakFilter { MultiModeBiquad::peak };
    MultiModeBiquad sideChainLowPassFilter { MultiModeBiquad::lowPass };
    MultiModeBiquad sideChainHighPassFilter { MultiModeBiquad::highPass };
    PeakHolder gainHolder;
    CompressorCore compressorA, compressorB;
    double meanGainChange0 = 0.0, meanGainChange1 = 0.0;

    juce::AudioBuffer<double> sideChainCopy;

    // Conversions of processPiece, kept from block to block (processing thread only).
    double gainInDecibels (float linear) noexcept;
    // The peak filter's linear gain for a gain in dB, as a float (all the filter takes).
    float gainFromDecibels (int channel, double dB) noexcept;

    float lastLinearGain = std::numeric_limits<float>::quiet_NaN();
    double lastLinearGainInDecibels = -100.0;
    struct GainConversion { double decibels; float linear; };
    GainConversion lastGainConversion[2] { { std::numeric_limits<double>::quiet_NaN(), 0.0f },
                                           { std::numeric_limits<double>::quiet_NaN(), 0.0f } };
};
