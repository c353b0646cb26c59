#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

// Mixes an owned wet buffer with the dry signal held in the block, through the framework's
// dry/wet mixer (50 ms volume ramps). Owners fill the wet buffer, then call process.
class DryWetStage
{
public:
    static std::unique_ptr<DryWetStage> create();

    DryWetStage();
    ~DryWetStage();

    // Wet buffer sized channels x maximum block size and cleared; mixer prepared and reset.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // x is the dry share: wet proportion = clamp(1 - x, 0, 1). Safe from any thread; the
    // audio thread picks the value up at its next process call.
    void setMix (float x);
    // A juce::dsp::DryWetMixingRule value.
    void setMixingRule (int rule);
    // Takes the pending mix and rule at once, without the mixer's volume ramps (an owner
    // starting at its set mix). Audio thread; allocates nothing.
    void jumpToMix();

    // Takes the pending mix and rule (audio thread) and tells whether the stage now passes
    // the dry signal unchanged: wet proportion 0 and the mixer's volume ramps run out, so
    // an owner may leave process out.
    bool applySettingsAndCheckDry();

    // The owner writes the wet signal here (its size is the prepared channels x maximum block).
    juce::AudioBuffer<double>& getWetBuffer() noexcept { return wet; }
    // Copies a wet signal into the wet buffer, reusing its storage where it is large enough.
    void setWet (const juce::AudioBuffer<double>& wetSignal);

    // block holds the dry signal on entry and the mix on return. Samples or channels that the
    // wet buffer does not cover come out silent, as a block of the wet buffer's size would.
    void process (juce::AudioBuffer<double>& block);

    // The same mix as setWet (wetSignal) then process (block), taken straight from wetSignal
    // while the volumes hold still; the wet buffer is left as it is.
    void process (juce::AudioBuffer<double>& block, const juce::AudioBuffer<double>& wetSignal);

    float getWetProportion() const noexcept { return wetProportion.load(); }
    int getMixingRule() const noexcept { return mixingRule.load(); }

private:
    void applyPendingSettings();

    // While the mixer's volume ramps have run out and its rule is one whose volumes are known
    // here: block = wet x wet volume + dry x dry volume in one pass, as the mixer computes each
    // sample (the dry delay is 0). The mix is also written back to wetOut when it is not null.
    bool volumesHoldStill() const noexcept { return rampSamplesLeft == 0 && settledVolumesKnown; }
    void mixInOnePass (juce::AudioBuffer<double>& block, const juce::AudioBuffer<double>& wetSignal,
                       juce::AudioBuffer<double>* wetOut);

    juce::AudioBuffer<double> wet { 2, 4096 };
    juce::dsp::DryWetMixer<double> mixer;

    // Written by setters on any thread, applied by the audio thread.
    std::atomic<float> wetProportion { 1.0f };
    std::atomic<int> mixingRule { (int) juce::dsp::DryWetMixingRule::linear };
    std::atomic<bool> settingsChanged { true };

    int preparedChannels = 2;
    int preparedBlockSize = 4096;

    // What the mixer was last given, and how long its volume ramps may still run.
    double appliedWet = -1.0;
    int appliedRule = -1;
    int mixerRule = (int) juce::dsp::DryWetMixingRule::linear;   // the rule the mixer runs
    int rampLength = 0;
    int rampSamplesLeft = 0;

    // The volumes the mixer ends its ramps at, for the rule it runs and the applied proportion.
    bool settledVolumesKnown = false;
    double settledDryVolume = 1.0, settledWetVolume = 0.0;
};
