#include "dsp/LimiterStage.h"

#include <cmath>

LimiterStage::LimiterStage() = default;

std::unique_ptr<LimiterStage> LimiterStage::create()
{
    return std::make_unique<LimiterStage>();
}

void LimiterStage::reset()
{
    compressorDetector.resetState();
    limiterDetector.resetState();
    makeUpGain.reset ((int) std::floor (sampleRate * 0.001));
}

void LimiterStage::configure()
{
    auto& c = compressorDetector;
    c.threshold = -1.0;   c.update();
    c.ratio = 4.0;        c.update();
    c.attack = 2.0;       c.update();
    c.release = 200.0;    c.update();

    auto& l = limiterDetector;
    l.threshold = limiterThreshold;  l.update();
    l.ratio = 1000.0;                l.update();
    l.attack = 0.001;                l.update();
    l.release = limiterRelease;      l.update();

    const double compensation = -limiterThreshold > -100.0 ? std::pow (10.0, -limiterThreshold / 20.0) : 0.0;
    makeUpGain.setTargetValue (std::pow (10.0, 0.1875) * compensation);
}

void LimiterStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    compressorDetector.prepare (spec);
    limiterDetector.prepare (spec);
}

void LimiterStage::process (const juce::dsp::ProcessContextReplacing<double>& context)
{
    compressorDetector.process (context);
    limiterDetector.process (context);
}
