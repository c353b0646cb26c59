/*
 * Runs a block in place through two saturators, the second working on what the first wrote. Both
 * are created in the constructor and set up by prepare, after which setDrive shares one control
 * between them. Every step first checks that both still exist.
 */
#include "dsp/SaturatorPair.h"

SaturatorPair::SaturatorPair (stk::DSPContext& contextToUse)
    : context (&contextToUse),
      first (T_319::create (contextToUse)),
      second (T_319::create (contextToUse))
{
}

SaturatorPair::~SaturatorPair() = default;

void SaturatorPair::setDrive (float x)
{
    if (first == nullptr || second == nullptr)
        return;

    // A drive of 1.5 gives amounts 1 and 0.5, and 0.4 gives 0.4 and 0. A negative drive reaches
    // the first saturator as it is.
    first->setAmount (juce::jmin (x, 1.0f));
    second->setAmount (x > 1.0f ? x - 1.0f : 0.0f);
}

void SaturatorPair::prepare (const juce::dsp::ProcessSpec& spec)
{
    if (first == nullptr || second == nullptr)
        return;

    for (auto* saturator : { first.get(), second.get() })
    {
        saturator->prepare (spec);
        saturator->setShaper (0);
        saturator->setCutoff (cutoff);
        // This discards any earlier setDrive, so the drive has to be set again after prepare.
        saturator->setAmount (0.0f);
    }
}

void SaturatorPair::process (juce::AudioBuffer<double>& block)
{
    if (first == nullptr || second == nullptr)
        return;

    // Each saturator keeps its state per channel: a channel through the first and then through
    // the second gives what passing every sample through both does.
    const int n = block.getNumSamples();
    if (block.getNumChannels() == 2)
    {
        first->processBlockPair (block.getWritePointer (0), block.getWritePointer (1), n);
        second->processBlockPair (block.getWritePointer (0), block.getWritePointer (1), n);
    }
    else
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            double* data = block.getWritePointer (ch);
            first->processBlock (data, n, ch);
            second->processBlock (data, n, ch);
        }
    }

    first->recoverIfNotFinite();
    second->recoverIfNotFinite();
}

// Nothing here creates the saturators again. Pointers taken earlier from getFirst or getSecond
// dangle after this call.
void SaturatorPair::release()
{
    second.reset();
    first.reset();
}
