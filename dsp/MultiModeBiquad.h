#pragma once

#include "dsp/SmootherBank.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>

// Stereo biquad with per-channel frequency, Q and gain whose coefficients glide towards the
// set response (see SmootherBank). Types: 1 low-pass, 3 high-pass, 4 peak, 5 band-pass,
// 7 low shelf, 8 high shelf; any other type keeps its previous (initially pass-through) response.
// Gains are linear factors. Channels 2 and above pass untouched.
class MultiModeBiquad
{
public:
    enum Type
    {
        lowPass = 1,
        highPass = 3,
        peak = 4,
        bandPass = 5,
        lowShelf = 7,
        highShelf = 8
    };

    explicit MultiModeBiquad (int type);

    void prepare (const juce::dsp::ProcessSpec& spec);

    // A left value <= 0 becomes 5 Hz; a right value <= 0 takes the left value.
    void setFrequency (float left, float right = -1.0f);
    // A right value <= 0 takes the left value; no range limits.
    void setQ (float left, float right = -1.0f);
    void setGain (float left, float right = -1.0f);

    // Relative offsets: effective value = (1 + offset) x value.
    void setFrequencyModulation (float left, float right);
    void setQModulation (float left, float right);
    void setGainModulation (float left, float right);

    float getFrequency (int channel) const noexcept { return channel == 1 ? frequencyRight : frequencyLeft; }
    float getQ (int channel) const noexcept { return channel == 1 ? qRight : qLeft; }
    float getGain (int channel) const noexcept { return channel == 1 ? gainRight : gainLeft; }

    // Frequency actually designed for a channel: offset applied and clamped below 0.476 x rate.
    float getEffectiveFrequency (int channel) const noexcept;

    int getType() const noexcept { return type; }

    // Takes the sin and cos another filter kept for its last angles (a pure function of rate
    // and frequency), for owners that design several filters at one frequency.
    void shareAngleTerms (const MultiModeBiquad& other) noexcept
    {
        angleTerms[0] = other.angleTerms[0];
        angleTerms[1] = other.angleTerms[1];
    }
    double getSampleRate() const noexcept { return spec.sampleRate; }

    // A design that is not finite (a NaN or infinite setting) is not taken: the filter keeps
    // the response it had.
    void updateCoefficients();

    // While held, the setters only store their values; releasing designs once from the final
    // values. For owners that change several settings at a time (only the last design would
    // reach the audio).
    void holdDesign() noexcept { designHeld = true; }
    void releaseDesign();

    // For owners that keep setting a filter they do not run for a while. While deferring, a
    // design that is certain to be taken is only noted, and made when process, getBank or a
    // design that may be rejected needs it. Designs depend only on their settings and a glide
    // moves only in process, so the filter runs again from the targets the skipped designs
    // would have left.
    void deferDesigns (bool shouldDefer) noexcept { designsDeferred = shouldDefer; }
    void process (juce::AudioBuffer<double>& buffer);

    // Both channels' filter memories back to silence, settings and glide kept. Audio thread.
    void resetState() noexcept;

    SmootherBank& getBank (int channel) noexcept
    {
        makePendingDesign();
        return channel == 1 ? rightFilter : leftFilter;
    }
    // Holds a noted design's predecessor while deferring (see deferDesigns).
    const SmootherBank& getBank (int channel) const noexcept { return channel == 1 ? rightFilter : leftFilter; }

    // Smallest linear gain given to peak and shelf designs: a gain of 0 would make their
    // coefficients NaN, and this already silences the band (-100 dB).
    static constexpr float minimumDesignGain = 1.0e-5f;

    bool bypassed = false;

private:
    using Design = std::array<double, 6>;

    bool isKnownType() const noexcept;
    static bool isFinite (const Design& design) noexcept;
    Design designCoefficients (int channel, double sampleRate, float frequency, float q, float gain);

    // sin and cos of a peak or shelf design's angle, by the rate and frequency they came from:
    // when only the gain or Q moves (a band's gain moves every block) they stay valid.
    struct AngleTerms
    {
        double rate = 0.0;
        float frequency = std::numeric_limits<float>::quiet_NaN();
        double sine = 0.0, cosine = 0.0;
    };
    AngleTerms angleTerms[2];
    const AngleTerms& angleTermsFor (int channel, double sampleRate, float frequency) noexcept;

    // What the published targets were designed from: a set call that changes none of it
    // needs no new design.
    struct DesignInputs
    {
        double rate;
        float frequency[2], q[2], gain[2];
        bool operator== (const DesignInputs& other) const noexcept;
    };

    DesignInputs currentInputs() const noexcept;
    void design (const DesignInputs& inputs);
    bool isCertainlyTaken (const DesignInputs& inputs) const noexcept;
    void makePendingDesign()
    {
        if (designPending)
        {
            // The noted design is certain to be taken, so whether the settings are those designed
            // stays as it was (they may have moved on while held).
            const bool current = designCurrent;
            designPending = false;
            design (pending);
            designCurrent = current;
        }
    }

    juce::dsp::ProcessSpec spec { 44100.0, 512, 1 };
    DesignInputs designed {};
    DesignInputs pending {};   // a noted design, while designPending
    bool designsDeferred = false, designPending = false;
    Design published[2] {};   // each channel's targets as designed from designed
    bool hasDesign = false;
    bool designCurrent = false;   // designed holds the present settings: unchanged settings need no call
    bool designHeld = false;
    void storeSetting (float& left, float& right, float newLeft, float newRight);
    float frequencyLeft = 100.0f, frequencyRight = 100.0f;
    float qLeft = 0.707f, qRight = 0.707f;
    float gainLeft = 1.0f, gainRight = 1.0f;
    float frequencyOffsetLeft = 0.0f, frequencyOffsetRight = 0.0f;
    float qOffsetLeft = 0.0f, qOffsetRight = 0.0f;
    float gainOffsetLeft = 0.0f, gainOffsetRight = 0.0f;
    int type;
    SmootherBank leftFilter, rightFilter;
};
