/*
 * Constructs the plugin processor and checks it reports stereo input and output.
 */
#include <gtest/gtest.h>
#include "processor/PluginProcessor.h"

TEST (Smoke, ProcessorHasStereoBuses)
{
    PluginProcessor p;
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
}
