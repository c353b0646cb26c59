#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Opens a plug-in's editor in a real top-level window and grabs what the X server shows.
// A hosted VST3 editor draws into its own child X window, which JUCE's component snapshots
// cannot see, so the pixels are read back from the server instead.
class EditorSnapshot
{
public:
    struct Result
    {
        juce::Image image;
        int distinctColours = 0;
        juce::String error;
    };

    // Needs a display; settleMs is how long the message loop runs before each grab attempt.
    static Result capture (juce::AudioProcessor& processor, int settleMs, int timeoutMs);

    // Call before anything touches Xlib: makes Xlib thread-safe and stops it exiting on the
    // harmless errors a bare X server reports while windows come and go.
    static void prepareXlib();

    static int countDistinctColours (const juce::Image& image, int limit);
    static bool sameImage (const juce::Image& a, const juce::Image& b);
};
