/*
 * Converts between WAV files and double-precision buffers, passing the samples through a temporary
 * float buffer in both directions. Both functions report failure by returning false with an error
 * text. In each, the stream belongs to the function until a reader or writer has been created, and
 * to that object afterwards.
 */
#include "tools/T604Host/AudioFiles.h"

bool AudioFiles::readWav (const juce::File& file, juce::AudioBuffer<double>& audio, double& sampleRate, juce::String& error)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot open " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    // The false argument tells the format not to delete the stream on failure, so the unique_ptr
    // still owns it in that case.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.get(), false));

    if (reader != nullptr)
        stream.release(); // the reader owns it now
    else
    {
        error = "cannot read WAV file " + file.getFullPathName();
        return false;
    }

    const auto numChannels = (int) reader->numChannels;
    const auto numSamples = (int) reader->lengthInSamples;

    // The length is compared in its original 64-bit form because numSamples is already narrowed to
    // int. Anything above 2147483647 frames is refused before a buffer is sized.
    if (numChannels < 1 || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "unsupported WAV file " + file.getFullPathName();
        return false;
    }

    // Reading through float means the doubles carry no more than single precision.
    juce::AudioBuffer<float> samples (numChannels, numSamples);
    reader->read (&samples, 0, numSamples, 0, true, true);

    audio.setSize (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            audio.setSample (ch, i, (double) samples.getSample (ch, i));

    sampleRate = reader->sampleRate;
    return true;
}

bool AudioFiles::writeWav (const juce::File& file, const juce::AudioBuffer<double>& audio, double sampleRate,
                           int bitsPerSample, juce::String& error)
{
    // Tested before the delete below, so a wrong bit depth leaves an existing file untouched.
    if (bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
    {
        error = "bit depth must be 16, 24 or 32";
        return false;
    }

    // A JUCE output stream on an existing file starts at its end, so without the delete the new
    // WAV would be appended to the old one.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) audio.getNumChannels(),
                                                                          bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot create a WAV writer for " + file.getFullPathName();
        return false;
    }

    // Releasing any earlier would leak the stream if no writer was created; not releasing would
    // delete it twice.
    stream.release(); // the writer owns the stream now

    juce::AudioBuffer<float> samples (audio.getNumChannels(), audio.getNumSamples());
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            samples.setSample (ch, i, (float) audio.getSample (ch, i));

    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
    {
        error = "writing " + file.getFullPathName() + " failed";
        return false;
    }

    return true;
}
