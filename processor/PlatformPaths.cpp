/*
 * Returns the first candidate folder that has a usable path, the environment override before
 * JUCE's locations; it neither creates the folder nor checks that it exists.
 */
#include "processor/PlatformPaths.h"

#include <cstdlib>

juce::File PlatformPaths::commonDocumentsFolder()
{
    if (const char* overridePath = std::getenv (documentsOverrideVariable))
    {
        const auto path = juce::String::fromUTF8 (overridePath);

        // getChildFile returns an absolute path unchanged, so only relative ones join the working
        // directory.
        if (path.isNotEmpty())
            return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // JUCE's common documents folder is "/opt" on Linux, which users cannot write.
    for (auto location : { juce::File::userDocumentsDirectory,
                           juce::File::userHomeDirectory,
                           juce::File::tempDirectory })
    {
        const auto folder = juce::File::getSpecialLocation (location);

        if (folder.getFullPathName().isNotEmpty() && folder != juce::File ("/"))
            return folder;
    }

    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}
