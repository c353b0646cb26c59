/*
 * Defines the shared names in one place, as objects built during static initialisation.
 */
#include "processor/ProgramConstants.h"

const juce::String ProgramConstants::stateType         { "T604" };
const juce::String ProgramConstants::optionGroup       { "EXTRA" };
const juce::String ProgramConstants::presetExtension   { ".T604Preset" };
// Must stay below presetExtension: objects in one source file are initialised from top to bottom.
// Here it gives 11.
const int ProgramConstants::presetExtensionLength      = ProgramConstants::presetExtension.length();
const juce::String ProgramConstants::productName       { "T604 ZLT Tape" };
const juce::String ProgramConstants::companyName       { "Brelix Quandel" };
const juce::String ProgramConstants::defaultPresetName { "Default" };
const juce::String ProgramConstants::absentOptionText  { "Invalid Tree!!" };
