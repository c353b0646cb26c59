/*
 * Defines the id strings and the table that ties them to ParameterIndex. The layout goes from
 * position to id through forIndex, and a parameter change goes back from id to position through
 * indexOf, so both directions rest on the table having the enum's order. The parameter state saves
 * each value under its id, so a renamed id no longer finds its saved value.
 */
#include "processor/ParameterIds.h"

const juce::String ParameterIds::infoDump       { "bq_t604_infodump_btn" };
const juce::String ParameterIds::bypass         { "bq_t604_bypass_btn" };
const juce::String ParameterIds::polarityFlip   { "bq_t604_pol_btn" };
const juce::String ParameterIds::stageFocus     { "bq_t604_widener_sldr" };
const juce::String ParameterIds::centerSw       { "bq_t604_widenerstage_sldr" };
const juce::String ParameterIds::dlySw          { "bq_t604_deciactv_btn" };
const juce::String ParameterIds::dlyIps         { "bq_t604_decirate_sldr" };
const juce::String ParameterIds::dlyFeedback    { "bq_t604_decifb_sldr" };
const juce::String ParameterIds::dlyOffset      { "bq_t604_decioffset_sldr" };
const juce::String ParameterIds::dlyBlend       { "bq_t604_deciblend_sldr" };
const juce::String ParameterIds::dlyLowPass     { "bq_t604_decilp_sldr" };
const juce::String ParameterIds::dlyHighPass    { "bq_t604_decihp_sldr" };
const juce::String ParameterIds::input          { "bq_t604_input_sldr" };
const juce::String ParameterIds::output         { "bq_t604_output_sldr" };
const juce::String ParameterIds::hiss           { "bq_t604_hiss_sldr" };
const juce::String ParameterIds::hissDim        { "bq_t604_hissdim_sldr" };
const juce::String ParameterIds::shelfPosition  { "bq_t604_shelfPos_btn" };
const juce::String ParameterIds::lowShelfSw     { "bq_t604_lsactv_btn" };
const juce::String ParameterIds::lowShelfGain   { "bq_t604_lsgain_sldr" };
const juce::String ParameterIds::highShelfSw    { "bq_t604_hsactv_btn" };
const juce::String ParameterIds::highShelfGain  { "bq_t604_hsgain_sldr" };
const juce::String ParameterIds::ipsSw          { "bq_t604_tapeips_sldr" };
const juce::String ParameterIds::formulaSw      { "bq_t604_tapemodel_sldr" };
const juce::String ParameterIds::tapeSw         { "bq_t604_tapemode_sldr" };
const juce::String ParameterIds::lofiSw         { "bq_t604_lofi_btn" };
const juce::String ParameterIds::lofiRange      { "bq_t604_lofirange_sldr" };
const juce::String ParameterIds::biasLowSw      { "bq_t604_lowbiasactv_btn" };
const juce::String ParameterIds::biasLowRange   { "bq_t604_lowbias_sldr" };
const juce::String ParameterIds::biasHighSw     { "bq_t604_highbiasactv_btn" };
const juce::String ParameterIds::biasHighRange  { "bq_t604_highbias_sldr" };
const juce::String ParameterIds::modulationSw   { "bq_t604_wfactv_btn" };
const juce::String ParameterIds::modulationMode { "bq_t604_modmode_sldr" };
const juce::String ParameterIds::wow            { "bq_t604_wowperc_sldr" };
const juce::String ParameterIds::flutter        { "bq_t604_flutterperc_sldr" };
const juce::String ParameterIds::flangeSw       { "bq_t604_flange_btn" };

// These three are left out of the table below, so indexOf gives -1 for them and a receiver has to
// compare the id itself, as storeParameter does for fxDim.
const juce::String ParameterIds::sideChainGainRange { "bq_t604_srcgainrange_sldr" };
const juce::String ParameterIds::fxDim              { "bq_t604_fxdim_btn" };
const juce::String ParameterIds::colourBlind        { "bq_t604_cblind_btn" };

namespace
{
    // Must follow ParameterIndex entry by entry: dlySw is enumerator 5 and its address is element
    // 5. The table holds addresses, which are known before the strings are constructed; reading
    // through them is what has to wait.
    const juce::String* const idsInLayoutOrder[] = {
        &ParameterIds::infoDump, &ParameterIds::bypass, &ParameterIds::polarityFlip,
        &ParameterIds::stageFocus, &ParameterIds::centerSw,
        &ParameterIds::dlySw, &ParameterIds::dlyIps, &ParameterIds::dlyFeedback,
        &ParameterIds::dlyOffset, &ParameterIds::dlyBlend, &ParameterIds::dlyLowPass,
        &ParameterIds::dlyHighPass,
        &ParameterIds::input, &ParameterIds::output, &ParameterIds::hiss, &ParameterIds::hissDim,
        &ParameterIds::shelfPosition, &ParameterIds::lowShelfSw, &ParameterIds::lowShelfGain,
        &ParameterIds::highShelfSw, &ParameterIds::highShelfGain,
        &ParameterIds::ipsSw, &ParameterIds::formulaSw, &ParameterIds::tapeSw,
        &ParameterIds::lofiSw, &ParameterIds::lofiRange,
        &ParameterIds::biasLowSw, &ParameterIds::biasLowRange,
        &ParameterIds::biasHighSw, &ParameterIds::biasHighRange,
        &ParameterIds::modulationSw, &ParameterIds::modulationMode,
        &ParameterIds::wow, &ParameterIds::flutter, &ParameterIds::flangeSw,
    };

    // Catches a missing or surplus entry but not two swapped ones, which would compile and give
    // both parameters the wrong id.
    static_assert (std::size (idsInLayoutOrder) == numParameters, "one id per parameter");
}

const juce::String& ParameterIds::forIndex (ParameterIndex index)
{
    // The index must be a real position: the assertion acts in debug builds only, and count would
    // read one past the table. getLastChangedParameterId checks its range before calling.
    jassert (index != ParameterIndex::count);
    return *idsInLayoutOrder[static_cast<int> (index)];
}

int ParameterIds::indexOf (const juce::String& id) noexcept
{
    // A plain search that only compares strings, which lets parameterChanged use it on the audio
    // thread. The bypass id, for example, gives 1.
    for (int i = 0; i < numParameters; ++i)
        if (*idsInLayoutOrder[i] == id)
            return i;

    // parameterChanged casts this to a ParameterIndex and passes it on, and storeParameter takes a
    // negative index as a control that is not a parameter.
    return -1;
}
