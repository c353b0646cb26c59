/*
 * Sorts the words of a command into flags, options, assignments and positional words in one pass,
 * then answers lookups with a fallback for absent options. The flag names must be known up front,
 * since they alone decide whether a "--" word consumes the word after it.
 */
#include "tools/T604Host/CommandLine.h"

CommandLine::CommandLine (int argc, char** argv, const juce::StringArray& flagNames)
{
    // Starts at 0, so a program name left in argv would be taken as an argument.
    for (int i = 0; i < argc; ++i)
    {
        const auto arg = juce::String (juce::CharPointer_UTF8 (argv[i]));

        if (arg.startsWith ("--"))
        {
            const auto name = arg.substring (2);

            // The next word is consumed whatever it looks like, so negative numbers work as
            // values, but so does another "--" word.
            if (flagNames.contains (name))
                flags.add (name);
            else if (i + 1 < argc)
                options.set (name, juce::String (juce::CharPointer_UTF8 (argv[++i])));
            else
                options.set (name, {});
        }
        else if (arg.containsChar ('=') && ! arg.startsWithChar ('='))
        {
            // Splits at the first equals sign: "a=b=c" gives key "a" and value "b=c".
            assignmentKeys.add (arg.upToFirstOccurrenceOf ("=", false, false));
            assignmentValues.add (arg.fromFirstOccurrenceOf ("=", false, false));
        }
        else
        {
            positional.add (arg);
        }
    }
}

juce::String CommandLine::getOption (const juce::String& name, const juce::String& fallback) const
{
    return options.containsKey (name) ? options[name] : fallback;
}

int CommandLine::getIntOption (const juce::String& name, int fallback) const
{
    // An option that is present but not numeric gives 0, not the fallback.
    return options.containsKey (name) ? options[name].getIntValue() : fallback;
}

double CommandLine::getDoubleOption (const juce::String& name, double fallback) const
{
    return options.containsKey (name) ? options[name].getDoubleValue() : fallback;
}

juce::Array<int> CommandLine::getIntListOption (const juce::String& name, juce::Array<int> fallback) const
{
    if (! options.containsKey (name))
        return fallback;

    // Blank entries are skipped, so "64,,17" gives 64 and 17; a list with nothing but blanks gives
    // the fallback.
    juce::Array<int> values;
    for (const auto& word : juce::StringArray::fromTokens (options[name], ",", {}))
        if (word.trim().isNotEmpty())
            values.add (word.trim().getIntValue());

    return values.isEmpty() ? fallback : values;
}
