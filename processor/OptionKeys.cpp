/*
 * Defines the texts by which options are found in the state tree and the preset files; changing
 * one leaves values already saved under the old text unfound.
 */
#include "processor/OptionKeys.h"

const juce::String OptionKeys::version            { "bq_t604_version" };
const juce::String OptionKeys::presetIndex        { "bq_t604_presetindex" };
const juce::String OptionKeys::presetModified     { "bq_t604_reddotstate" };
const juce::String OptionKeys::windowWidth        { "bq_t604_wwidth" };
const juce::String OptionKeys::presetName         { "bq_t604_presetname" };
const juce::String OptionKeys::inputMeterRaw      { "bq_t604_iorawin_btn" };
const juce::String OptionKeys::expandFx           { "bq_t604_xpndfx_btn" };
const juce::String OptionKeys::expandLowerBar     { "bq_t604_xpndlowbar_btn" };
const juce::String OptionKeys::link               { "bq_t604_link_btn" };
// Has no t604 part, unlike the other keys; keep it so, since stored options are matched by this
// text.
const juce::String OptionKeys::meterTheme         { "bq_metertheme_btn" };
const juce::String OptionKeys::vuScrew            { "bq_t604_vuscrew_sldr" };
const juce::String OptionKeys::fxDim              { "bq_t604_fxdim_btn" };
const juce::String OptionKeys::colourBlind        { "bq_t604_cblind_btn" };
const juce::String OptionKeys::hissDim            { "bq_t604_hissdim_sldr" };
// Same text as ParameterIds::sideChainGainRange, so the two must change together.
const juce::String OptionKeys::sideChainGainRange { "bq_t604_srcgainrange_sldr" };
