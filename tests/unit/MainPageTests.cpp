#include "editor/MainGUI.h"
#include "processor/PluginProcessor.h"
#include "TempDocumentsFolder.h"

#include <gtest/gtest.h>

TEST (MainPage, BuildsHeadless)
{
    TempDocumentsFolder folder;
    PluginProcessor processor;
    MainGUI page (processor);
    page.setSize (784, 255);
    EXPECT_EQ (page.leftMeter.getBounds(), juce::Rectangle<int> (196, 25, 202, 101));
}
