#pragma once

#include <juce_core/juce_core.h>

// The editor case of t604_benchmark: opens the real editor in a window (an X display is needed;
// an Xvfb is started when DISPLAY is unset) while a thread plays a moving signal through the
// processor with the transport running, and prints first-open and reopen times, the heap held
// for images, and the message thread's CPU at two widths.
namespace EditorBench
{
    // Returns the process exit code.
    int run (double secondsPerWidth);
}
