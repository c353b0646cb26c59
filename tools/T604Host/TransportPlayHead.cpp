/*
 * Derives each time field from the sample position and the fixed tempo, so they cannot drift
 * apart.
 */
#include "tools/T604Host/TransportPlayHead.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    PositionInfo info;
    const auto seconds = (double) samplePosition / sampleRate;
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (seconds);
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature {});
    info.setPpqPosition (seconds * bpm / 60.0);
    // A default 4/4 bar lasts 240 / bpm seconds: at 120 bpm, 5 seconds is 2.5 bars, so the last
    // bar started at quarter note 8.
    info.setPpqPositionOfLastBarStart (std::floor (seconds * bpm / 240.0) * 4.0);
    info.setIsPlaying (playing);
    info.setIsRecording (false);
    info.setIsLooping (false);
    return info;
}
