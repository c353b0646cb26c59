#pragma once

#include <juce_core/juce_core.h>

// The shared documents folder that holds presets and user guides.
class PlatformPaths
{
public:
    // The folder named by T604_DOCUMENTS_DIR when set and not empty (relative paths are taken
    // from the working directory), otherwise the user's documents folder, otherwise the home
    // folder, and as a last resort the temporary folder, so the result is never empty.
    static juce::File commonDocumentsFolder();

    static constexpr const char* documentsOverrideVariable = "T604_DOCUMENTS_DIR";
};
