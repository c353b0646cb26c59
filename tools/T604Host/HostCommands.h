#pragma once

#include "tools/T604Host/CommandLine.h"
#include "tools/T604Host/HostedPlugin.h"

// The host's subcommands. Each returns the process exit code: 0 success, 1 failure,
// 2 bad usage, 77 when the plug-in lacks the feature asked for (so tests can report a skip).
class HostCommands
{
public:
    enum ExitCode { success = 0, failure = 1, badUsage = 2, unsupported = 77 };

    static int run (const juce::String& command, const CommandLine& args);
    static void printUsage();

private:
    static int info (const CommandLine&);
    static int params (const CommandLine&);
    static int stateSave (const CommandLine&);
    static int stateLoad (const CommandLine&);
    static int stateCheck (const CommandLine&);
    static int process (const CommandLine&);
    static int snapshot (const CommandLine&);
    static int render (const CommandLine&);
    static int compare (const CommandLine&);
    static int imageRegions (const CommandLine&);

    // Loads the bundle named by the first positional argument and applies its id=value pairs.
    static std::unique_ptr<HostedPlugin> loadWithSettings (const CommandLine&, int& exitCode);
    static juce::StringArray readKnownIds (const CommandLine&);
    static void printParameters (HostedPlugin&, const juce::StringArray& knownIds);
    static bool isPluginBlobForm (const juce::MemoryBlock&);
};
