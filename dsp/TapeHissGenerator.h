#pragma once

#include "dsp/stk/DSPContext.h"
#include "dsp/stk/Noise.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>
#include <memory>

// Tape noise: half-wave rectified white noise per channel, coloured by a fixed chain of shelf
// and peak filters, either added to the signal (hiss) or modulating its amplitude.
class TapeHissGenerator
{
public:
    static constexpr int modulationMode = 1;
    static constexpr int filtersPerChannel = 5;

    explicit TapeHissGenerator (stk::DSPContext& context);
    ~TapeHissGenerator();

    // Stores the spec, redesigns the colouring filters for its rate and resets them.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void process (juce::AudioBuffer<double>& block);

    // Hiss control, 0..100 (-50 dB .. +15 dB in additive mode).
    void setLevel (double newLevel) noexcept { level = newLevel; }
    // Multiplies the shaped noise; stored only when it changes.
    void setLevelFactor (double factor) noexcept;
    // Adds the +3 dB 2 kHz shelf to each chain.
    void setPresenceShelf (bool shouldBeOn) noexcept { presenceShelfOn = shouldBeOn; }
    // 1 = modulation noise, anything else = additive hiss.
    void setMode (int newMode) noexcept { mode = newMode; }

    double getLevel() const noexcept { return level; }
    double getLevelFactor() const noexcept { return levelFactor; }
    bool isPresenceShelfOn() const noexcept { return presenceShelfOn; }
    int getMode() const noexcept { return mode; }

    // Additive gain for a hiss level: 10^((level * 65 / 100 - 50) / 20).
    static double additiveGain (double hissLevel) noexcept;

    // Written directly by the processor before each block.
    int mode = modulationMode;

private:
    void designFilters (double sampleRate);
    template <int lanes>
    void processChunk (double* const* channels, int numChannels, int start, int length) noexcept;

    // Both channels' chains share one design, so they run side by side on these copies of the
    // coefficients (b0, b1, b2, a1, a2 as the framework normalises them) with their own state.
    struct StageCoefficients
    {
        double c[5] {};
        bool passThrough = false;   // a first-order 1/1 design: the output is its input
    };
    std::array<StageCoefficients, filtersPerChannel> stageCoefficients;
    double stageState[filtersPerChannel][2][2] {};   // [stage][s1, s2][channel]
    static constexpr int chunkLength = 64;
    template <int stages>
    void runStereoChain (double (&noise)[2][chunkLength], const int* active, int length) noexcept;

    struct Spec
    {
        double sampleRate = 44100.0;
        juce::uint32 maximumBlockSize = 512;
    };

    Spec spec;
    stk::Noise noise0;
    stk::Noise noise1;
    std::array<std::unique_ptr<juce::dsp::IIR::Filter<double>>, 2 * filtersPerChannel> filters;
    double level = 0.0;
    double levelFactor = 0.0;
    // additiveGain (gainLevel), worked out again only when the level moves (NaN: not yet).
    double gainLevel = std::numeric_limits<double>::quiet_NaN();
    double gainForLevel = 0.0;
    bool presenceShelfOn = false;

    const float noiseScale;
    const float noiseCeiling;
    const float modulationScale;
};
