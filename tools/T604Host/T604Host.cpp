// t604host: a console VST3 host for testing and rendering with the built plug-in.
#include "tools/T604Host/EditorSnapshot.h"
#include "tools/T604Host/HostCommands.h"

int main (int argc, char** argv)
{
    // Before JUCE opens its own display connection.
    EditorSnapshot::prepareXlib();

    if (argc < 2 || juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "help")
    {
        HostCommands::printUsage();
        return argc < 2 ? HostCommands::badUsage : HostCommands::success;
    }

    const CommandLine args (argc - 2, argv + 2,
                            { "expect-defaults", "require-blob-form", "offline", "stopped", "expect-no-denormals",
                              "expect-signal", "compensate-latency" });

    int result = HostCommands::failure;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = HostCommands::run (juce::String (argv[1]), args);
    }
    return result;
}
