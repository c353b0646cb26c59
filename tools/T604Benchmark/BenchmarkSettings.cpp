/*
 * Builds the fixed list of parameter sets to be timed, from plain defaults to many sections
 * switched on at once. Two of them come again as variants that time the silence after a signal.
 */
#include "tools/T604Benchmark/BenchmarkSettings.h"

#include "processor/ParameterIds.h"

juce::Array<BenchmarkSettings> BenchmarkSettings::all()
{
    auto make = [] (const juce::String& name, std::initializer_list<std::pair<juce::String, float>> values)
    {
        BenchmarkSettings s;
        s.name = name;
        // Values are kept as text, so a reader has to parse them back. An empty list leaves the
        // set without entries.
        for (const auto& v : values)
            s.values.set (v.first, juce::String (v.second));
        return s;
    };

    // Works on a copy, so the set passed in stays as it is: "everything" yields a second entry
    // named "everythingSilence".
    auto silent = [] (BenchmarkSettings s)
    {
        s.name += "Silence";
        s.silenceAfterSignal = true;
        return s;
    };

    const auto everything = make ("everything", { { ParameterIds::dlySw, 1.0f }, { ParameterIds::dlyFeedback, 40.0f },
                                                  { ParameterIds::dlyOffset, 2.0f }, { ParameterIds::lofiSw, 1.0f },
                                                  { ParameterIds::lofiRange, 3.0f }, { ParameterIds::modulationSw, 1.0f },
                                                  { ParameterIds::wow, 60.0f }, { ParameterIds::flutter, 60.0f },
                                                  { ParameterIds::hiss, 50.0f }, { ParameterIds::formulaSw, 1.0f },
                                                  { ParameterIds::ipsSw, 1.0f } });

    return {
        make ("default", {}),
        // Tape SW at 1 passes the tape and output sections by.
        make ("tapeSw1", { { ParameterIds::tapeSw, 1.0f } }),
        make ("formula900", { { ParameterIds::formulaSw, 1.0f } }),
        make ("ips30", { { ParameterIds::ipsSw, 1.0f } }),
        everything,
        silent (make ("default", {})),
        silent (everything),
    };
}
