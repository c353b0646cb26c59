#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every run gets a private documents folder so no test touches the user's presets.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    auto docs = juce::File::createTempFile ("t604docs");
    docs.createDirectory();
    setenv ("T604_DOCUMENTS_DIR", docs.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    docs.deleteRecursively();
    return result;
}
