/*
 * Runs the subcommands of a command-line plug-in host. Control enters through `run`, which picks a
 * command by name; the commands that need a plug-in get it from `loadWithSettings`, which loads
 * the bundle and applies a preset and then the id=value pairs, while the wav and image comparisons
 * work on files alone. Results go to stdout as labelled lines, problems go to stderr, and the
 * returned exit code tells the caller how it ended. Audio is held in double buffers throughout,
 * whatever precision the plug-in is run with. Commands that process audio must prepare the plug-in
 * first and release its resources afterwards.
 */
#include "tools/T604Host/HostCommands.h"

#include "tools/T604Host/AudioFiles.h"
#include "tools/T604Host/EditorSnapshot.h"
#include "tools/T604Host/ImageRegions.h"
#include "tools/T604Host/TestSignal.h"

#include "processor/ParameterIds.h"

#include <iostream>

namespace
{
    // Flushes after each line through std::endl, so what has been reported is already out if a
    // hosted plug-in later brings the process down.
    void say (const juce::String& text)   { std::cout << text << std::endl; }
    // Writes to stderr only and does not end the command: the caller still has to return or store
    // an exit code. The comma form `return fail (error), failure;` used below does both in one
    // statement.
    void fail (const juce::String& text)  { std::cerr << "t604host: " << text << std::endl; }

    // Resolves a relative path against the working directory, because juce::File expects an
    // absolute one. An absolute argument passes through getChildFile unchanged.
    juce::File fileArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // Linear figures gathered over all channels together, not per channel. The zero defaults are
    // what an empty buffer reports.
    struct Levels
    {
        double peak = 0.0, rms = 0.0;
        // Both count samples, not frames: a stereo frame that is bad in both channels adds two.
        int nonFinite = 0, denormal = 0;
    };

    // Scans from startSample to the end of each channel. A negative start is raised to 0, and a
    // start past the end leaves every figure at zero.
    Levels measure (const juce::AudioBuffer<double>& audio, int startSample = 0)
    {
        Levels levels;
        double sum = 0.0;
        juce::int64 count = 0;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = juce::jmax (0, startSample); i < audio.getNumSamples(); ++i)
            {
                const auto v = audio.getSample (ch, i);
                // A NaN or infinity is counted and then left out of the rest, since a single one
                // would otherwise turn the sum, and with it the RMS, into a non-finite value.
                if (! std::isfinite (v)) { ++levels.nonFinite; continue; }
                // The limit is the smallest normal float, about 1.18e-38, even though the samples
                // are doubles. A value of 1e-40 therefore counts as denormal although a double
                // holds it normally; exact zero does not count.
                if (v != 0.0 && std::abs (v) < (double) std::numeric_limits<float>::min()) ++levels.denormal;
                levels.peak = juce::jmax (levels.peak, std::abs (v));
                sum += v * v;
                ++count;
            }

        // Divides by the finite samples only, and the test avoids 0/0 when there were none. For
        // the samples 0.5 and -0.5 the sum is 0.5, the count 2 and the RMS 0.5.
        levels.rms = count > 0 ? std::sqrt (sum / (double) count) : 0.0;
        return levels;
    }

    // Index of the first sample of any channel above -180 dB, or -1: shows where an impulse lands.
    int firstNonZero (const juce::AudioBuffer<double>& audio)
    {
        // Time is the outer loop, so the first hit is the earliest in any channel. With channels
        // outside, a late sample in channel 0 would hide an earlier one in channel 1. The
        // threshold 1.0e-9 is the -180 dB, as 10^(-180/20).
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                if (std::abs (audio.getSample (ch, i)) > 1.0e-9)
                    return i;
        return -1;
    }

    // Six decimals are printed, so a peak such as 1e-7 reads as 0.000000 although it is not zero;
    // `firstNonZero` still finds it.
    juce::String describeLevels (const Levels& l)
    {
        return "peak " + juce::String (l.peak, 6) + " rms " + juce::String (l.rms, 6);
    }

    // Lists the buses of one direction in index order, each with its quoted name and current
    // channel layout, and marks the disabled ones. Without any bus the text is "none", so the
    // output line is never left blank.
    juce::String layoutText (const juce::AudioProcessor& p, bool isInput)
    {
        juce::StringArray buses;
        for (int i = 0; i < p.getBusCount (isInput); ++i)
            if (auto* bus = p.getBus (isInput, i))
                buses.add (bus->getName().quoted() + " " + bus->getCurrentLayout().getDescription()
                           + (bus->isEnabled() ? "" : " (disabled)"));
        return buses.isEmpty() ? juce::String ("none") : buses.joinIntoString (", ");
    }

    // Asks about exactly one input and one output bus, and only queries: the plug-in's current
    // layout is not changed by the question.
    bool supportsLayout (juce::AudioPluginInstance& p, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return p.checkBusesLayoutSupported (layout);
    }
}

// Goes to stdout, unlike the messages of `fail`. The text repeats option names and defaults by
// hand, so it must be kept in step with the commands below.
void HostCommands::printUsage()
{
    std::cout <<
        "usage: t604host COMMAND BUNDLE [options] [id=value ...]\n"
        "  info BUNDLE                     name, vendor, latency, buses, precision, tail\n"
        "  params BUNDLE [--ids a,b | --ids-file F] [--expect-defaults]   (extra ids to recognise)\n"
        "                                  index, id, name, default, value texts\n"
        "  state-save BUNDLE FILE          write the plug-in's state blob\n"
        "  state-load BUNDLE FILE          restore a blob, then list the parameters\n"
        "  state-check BUNDLE [--file F] [--require-blob-form]\n"
        "                                  round trip through this and a fresh instance\n"
        "  process BUNDLE [--in F | --signal sine|noise|impulse|dc|silence|sweep] [--seconds S]\n"
        "                 [--rate R] [--channels 1|2] [--precision float|double] [--blocks 64,17,...]\n"
        "                 [--prepare N] [--frequency HZ] [--level L] [--out F] [--bits 16|24|32]\n"
        "                 [--offline] [--stopped] [--expect-no-denormals] [--expect-signal]\n"
        "  snapshot BUNDLE OUT.png [--settle MS] [--timeout MS] [--min-colours N]\n"
        "  render BUNDLE IN.wav OUT.wav [--preset F] [--bits 16|24|32] [--block N]\n"
        "                 [--precision float|double] [--compensate-latency]\n"
        "  compare A.wav B.wav [--skip N] [--offset N] [--tolerance T]\n"
        "  image-regions IMAGE.png [--against OTHER.png] [--colour RRGGBB] name=x,y,w,h ...\n"
        "                                  per region: colours, share of the colour, share changed\n"
        "Every command that loads the bundle takes --preset FILE (a state blob) and id=value pairs.\n"
        "Parameters: id (bq_t604_...), #index, numeric VST3 id or name; values are read as the\n"
        "plug-in reads typed text, or '@x' for a normalised value.\n";
}

// Names must match exactly, including case. Anything else prints the usage and gives badUsage, the
// same result as a command called with too few arguments.
int HostCommands::run (const juce::String& command, const CommandLine& args)
{
    if (command == "info")         return info (args);
    if (command == "params")       return params (args);
    if (command == "state-save")   return stateSave (args);
    if (command == "state-load")   return stateLoad (args);
    if (command == "state-check")  return stateCheck (args);
    if (command == "process")      return process (args);
    if (command == "snapshot")     return snapshot (args);
    if (command == "render")       return render (args);
    if (command == "compare")      return compare (args);
    if (command == "image-regions") return imageRegions (args);

    printUsage();
    return badUsage;
}

// Returns a null pointer exactly when exitCode is set to something other than success, so callers
// test the pointer and pass the code on. The caller owns the returned plug-in.
std::unique_ptr<HostedPlugin> HostCommands::loadWithSettings (const CommandLine& args, int& exitCode)
{
    exitCode = success;

    if (args.getNumPositional() < 1)
    {
        printUsage();
        exitCode = badUsage;
        return {};
    }

    juce::String error;
    auto plugin = HostedPlugin::load (fileArgument (args.getPositional (0)), error);

    if (plugin == nullptr)
    {
        fail (error);
        exitCode = failure;
        return {};
    }

    // A preset first, then the pairs on top of it.
    if (args.hasOption ("preset"))
    {
        juce::MemoryBlock blob;
        // An empty preset file is refused like an unreadable one, so the plug-in is never handed a
        // blob without data here.
        if (! fileArgument (args.getOption ("preset")).loadFileAsData (blob) || blob.isEmpty())
        {
            fail ("cannot read preset " + args.getOption ("preset"));
            exitCode = failure;
            return {};
        }
        plugin->setPluginState (blob);
    }

    // Keys and values are parallel lists sharing one index. The first pair that the plug-in
    // refuses ends the load, and the plug-in is destroyed on return, so no command runs with only
    // part of its settings.
    for (int i = 0; i < args.getAssignmentKeys().size(); ++i)
    {
        if (! plugin->setParameter (args.getAssignmentKeys()[i], args.getAssignmentValues()[i], error))
        {
            fail (error);
            exitCode = failure;
            return {};
        }
    }

    return plugin;
}

// Collects the ids that `printParameters` can match parameters against: the built-in ones first,
// then those from --ids, then those from --ids-file. Duplicates are kept.
juce::StringArray HostCommands::readKnownIds (const CommandLine& args)
{
    juce::StringArray ids;
    for (int i = 0; i < numParameters; ++i)
        ids.add (ParameterIds::forIndex (static_cast<ParameterIndex> (i)));

    // Splits at commas only, with no quote characters. Blanks left by input such as "a,,b" are
    // removed at the end of the method.
    ids.addTokens (args.getOption ("ids"), ",", {});

    if (args.hasOption ("ids-file"))
    {
        // One id per line, or the first tab-separated column.
        juce::StringArray lines;
        lines.addLines (fileArgument (args.getOption ("ids-file")).loadFileAsString());
        // A comment line needs its '#' in the very first column, since the test looks at the
        // untrimmed line. The line "gain<tab>Gain<tab>0.5" adds just "gain"; a line starting with
        // a tab adds an empty id, which is dropped below.
        for (const auto& line : lines)
            if (line.trim().isNotEmpty() && ! line.startsWithChar ('#'))
                ids.add (line.upToFirstOccurrenceOf ("\t", false, false).trim());
    }

    ids.removeEmptyStrings();
    return ids;
}

// Writes one tab-separated row per parameter, in the plug-in's own order. Default, minimum,
// maximum and current value are shown as the text the plug-in gives for a normalised value, so
// 0.0f and 1.0f stand for the two ends of the range.
void HostCommands::printParameters (HostedPlugin& plugin, const juce::StringArray& knownIds)
{
    const auto& parameters = plugin.getInstance().getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto* p = parameters[i];
        say (juce::String (i) + "\t" + HostedPlugin::findKnownId (*p, knownIds) + "\t" + p->getName (1024)
             + "\tdefault=" + p->getText (p->getDefaultValue(), 1024)
             + "\tmin=" + p->getText (0.0f, 1024)
             + "\tmax=" + p->getText (1.0f, 1024)
             + "\tvalue=" + p->getText (p->getValue(), 1024));
    }
}

bool HostCommands::isPluginBlobForm (const juce::MemoryBlock& blob)
{
    // Magic, little-endian text size (total minus 9), XML text, one terminating zero.
    const auto size = blob.getSize();
    // Nine bytes is the fixed overhead: four of magic, four of size and the closing zero. The
    // check must come first, because the reads below touch bytes 0 to 7 and size - 9 is unsigned
    // and would wrap around for a shorter blob.
    if (size < 9)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    const auto magic = juce::ByteOrder::littleEndianInt (bytes);
    const auto textSize = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The order matters: the text is only decoded once its size is known to fit the blob. A blob
    // of 109 bytes must state a text size of 100, filling bytes 8 to 107, with the zero in byte
    // 108. A 9-byte blob passes the size test but fails on the empty text.
    return magic == 0x21324356u && textSize == size - 9 && bytes[size - 1] == 0
           && juce::String::fromUTF8 ((const char*) bytes + 8, (int) textSize).startsWith ("<?xml");
}

int HostCommands::info (const CommandLine& args)
{
    int code = success;
    auto plugin = loadWithSettings (args, code);
    if (plugin == nullptr)
        return code;

    auto& p = plugin->getInstance();
    const auto& d = plugin->getDescription();

    // Layouts are asked while inactive: an active VST3 plug-in cannot answer.
    const auto mono = supportsLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    const auto stereo = supportsLayout (p, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    const auto monoToStereo = supportsLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());

    juce::String error;
    // Prepared before the figures below are read, since a plug-in may work out its latency and
    // tail only once it knows the sample rate and block size. The values printed therefore belong
    // to 44.1 kHz, blocks of 512, stereo and float.
    plugin->prepare (44100.0, 512, 2, false, error);

    say ("name: " + p.getName());
    say ("vendor: " + d.manufacturerName);
    say ("version: " + d.version);
    say ("format: " + d.pluginFormatName);
    say ("category: " + d.category);
    say ("instrument: " + juce::String (d.isInstrument ? "yes" : "no"));
    say ("latency: " + juce::String (p.getLatencySamples()));
    say ("tail: " + juce::String (p.getTailLengthSeconds()));
    say ("inputs: " + layoutText (p, true));
    say ("outputs: " + layoutText (p, false));
    say ("mono: " + juce::String (mono ? "yes" : "no"));
    say ("stereo: " + juce::String (stereo ? "yes" : "no"));
    say ("mono in, stereo out: " + juce::String (monoToStereo ? "yes" : "no"));
    say ("double: " + juce::String (p.supportsDoublePrecisionProcessing() ? "yes" : "no"));
    say ("midi in: " + juce::String (p.acceptsMidi() ? "yes" : "no"));
    say ("midi out: " + juce::String (p.producesMidi() ? "yes" : "no"));
    say ("editor: " + juce::String (p.hasEditor() ? "yes" : "no"));
    say ("programs: " + juce::String (p.getNumPrograms()));
    for (int i = 0; i < p.getNumPrograms(); ++i)
        say ("program " + juce::String (i) + ": " + p.getProgramName (i).quoted());
    say ("parameters: " + juce::String (p.getParameters().size()));
    p.releaseResources();
    return success;
}

int HostCommands::params (const CommandLine& args)
{
    int code = success;
    auto plugin = loadWithSettings (args, code);
    if (plugin == nullptr)
        return code;

    printParameters (*plugin, readKnownIds (args));

    // Compares after the preset and the pairs have been applied, so either can cause a mismatch.
    // The loop does not stop at the first one: each parameter off its default is named. The small
    // tolerance absorbs float rounding in normalised values.
    if (args.hasFlag ("expect-defaults"))
        for (auto* p : plugin->getInstance().getParameters())
            if (std::abs (p->getValue() - p->getDefaultValue()) > 1.0e-6f)
            {
                fail (p->getName (1024) + " is " + p->getText (p->getValue(), 1024)
                      + ", not its default " + p->getText (p->getDefaultValue(), 1024));
                code = failure;
            }

    return code;
}

int HostCommands::stateSave (const CommandLine& args)
{
    // Checked before the bundle is loaded, so a missing file name costs no plug-in start.
    // Positional 0 is the bundle and 1 the file; the comma operator prints the usage and then
    // yields badUsage as the return value.
    if (args.getNumPositional() < 2)
        return printUsage(), badUsage;

    int code = success;
    auto plugin = loadWithSettings (args, code);
    if (plugin == nullptr)
        return code;

    // The state is taken after the preset and the pairs, so this command can also build a preset
    // file from id=value pairs.
    const auto blob = plugin->getPluginState();
    const auto file = fileArgument (args.getPositional (1));
    if (! file.replaceWithData (blob.getData(), blob.getSize()))
    {
        fail ("cannot write " + file.getFullPathName());
        return failure;
    }

    say ("saved: " + juce::String ((juce::int64) blob.getSize()) + " bytes");
    return success;
}

int HostCommands::stateLoad (const CommandLine& args)
{
    if (args.getNumPositional() < 2)
        return printUsage(), badUsage;

    int code = success;
    auto plugin = loadWithSettings (args, code);
    if (plugin == nullptr)
        return code;

    juce::MemoryBlock blob;
    const auto file = fileArgument (args.getPositional (1));
    if (! file.loadFileAsData (blob))
    {
        fail ("cannot read " + file.getFullPathName());
        return failure;
    }

    // The file is applied last, on top of what --preset and the pairs have set, and the listing
    // shows the outcome of all of them.
    plugin->setPluginState (blob);
    printParameters (*plugin, readKnownIds (args));
    return success;
}

// Compares one reference blob with the state read back from the same instance and from a newly
// loaded one, then compares parameter values across both instances. The checks after loading add
// up in the exit code, so one run can show several kinds of mismatch.
int HostCommands::stateCheck (const CommandLine& args)
{
    int code = success;
    auto plugin = loadWithSettings (args, code);
    if (plugin == nullptr)
        return code;

    juce::MemoryBlock original;
    if (args.hasOption ("file"))
    {
        if (! fileArgument (args.getOption ("file")).loadFileAsData (original))
        {
            fail ("cannot read " + args.getOption ("file"));
            return failure;
        }
        plugin->setPluginState (original);
        // The reference is read back from the plug-in instead of using the file's bytes. The check
        // is thus whether the plug-in reproduces its own output; a file written in another form
        // can still pass.
        original = plugin->getPluginState();
    }
    else
    {
        original = plugin->getPluginState();
    }

    say ("blob: " + juce::String ((juce::int64) original.getSize()) + " bytes");
    const auto blobForm = isPluginBlobForm (original);
    say ("blob form: " + juce::String (blobForm ? "yes" : "no"));

    // Only records the failure and goes on, so the round-trip results are still printed.
    if (args.hasFlag ("require-blob-form") && ! blobForm)
    {
        fail ("the state is not an XML state blob");
        code = failure;
    }

    plugin->setPluginState (original);
    const auto again = plugin->getPluginState();
    const auto sameInstance = again == original;
    say ("same instance: " + juce::String (sameInstance ? "identical" : "DIFFERENT"));

    juce::String error;
    // Loaded directly, not through `loadWithSettings`: the preset and the pairs must not reach
    // this instance, otherwise a setting missing from the blob could look restored.
    auto fresh = HostedPlugin::load (fileArgument (args.getPositional (0)), error);
    if (fresh == nullptr)
    {
        fail (error);
        return failure;
    }

    fresh->setPluginState (original);
    const auto restored = fresh->getPluginState();
    const auto freshInstance = restored == original;
    say ("fresh instance: " + juce::String (freshInstance ? "identical" : "DIFFERENT"));

    // The parameters a host sees must follow the restored state too.
    bool parametersMatch = true;
    const auto& a = plugin->getInstance().getParameters();
    const auto& b = fresh->getInstance().getParameters();
    // Unequal counts settle the result and keep the loop below from indexing past the shorter
    // list. The loop itself stops at the first differing parameter, so just that one is named.
    if (a.size() != b.size())
        parametersMatch = false;
    for (int i = 0; parametersMatch && i < a.size(); ++i)
        if (std::abs (a[i]->getValue() - b[i]->getValue()) > 1.0e-6f)
        {
            fail (a[i]->getName (1024) + ": " + a[i]->getText (a[i]->getValue(), 1024) + " vs "
                  + b[i]->getText (b[i]->getValue(), 1024));
            parametersMatch = false;
        }
    say ("parameters: " + juce::String (parametersMatch ? "identical" : "DIFFERENT"));

    if (! sameInstance || ! freshInstance || ! parametersMatch)
    {
        // Written only on a mismatch: ".a" holds the reference, ".b" the state of the same
        // instance and ".c" that of the fresh one, ready for a byte comparison.
        if (args.hasOption ("dump"))
        {
            fileArgument (args.getOption ("dump") + ".a").replaceWithData (original.getData(), original.getSize());
            fileArgument (args.getOption ("dump") + ".b").replaceWithData (again.getData(), again.getSize());
            fileArgument (args.getOption ("dump") + ".c").replaceWithData (restored.getData(), restored.getSize());
        }
        code = failure;
    }

    return code;
}

// Runs a wav file or a generated signal through the plug-in and measures the result. The requested
// checks are independent and each can set the exit code, so the full report is printed whichever
// of them fails.
int HostCommands::process (const CommandLine& args)
{
    int code = success;
    auto plugin = loadWithSettings (args, code);
    if (plugin == nullptr)
        return code;

    auto sampleRate = args.getDoubleOption ("rate", 48000.0);
    auto numChannels = args.getIntOption ("channels", 2);
    const auto useDouble = args.getOption ("precision", "float") == "double";
    juce::AudioBuffer<double> audio;
    juce::String error;

    if (args.hasOption ("in"))
    {
        // The file's own sample rate replaces the --rate value, and its channel count replaces
        // --channels just below.
        if (! AudioFiles::readWav (fileArgument (args.getOption ("in")), audio, sampleRate, error))
            return fail (error), failure;
        numChannels = audio.getNumChannels();
    }
    else
    {
        const auto signal = args.getOption ("signal", "sine");
        if (! TestSignal::isKnown (signal))
            return fail ("unknown signal " + signal.quoted()), badUsage;

        // With the defaults, 0.5 s at 48000 Hz gives 24000 frames. The lower limit of 1 keeps a
        // zero or negative duration from asking for an empty buffer.
        audio.setSize (numChannels, juce::jmax (1, (int) std::round (args.getDoubleOption ("seconds", 0.5) * sampleRate)));
        TestSignal::generate (signal, audio, sampleRate, args.getDoubleOption ("frequency", 1000.0),
                              args.getDoubleOption ("level", 0.5));
    }

    // Placed after both branches, so it covers the channel count of a file as well as the option.
    if (numChannels < 1 || numChannels > 2)
        return fail ("only mono and stereo are supported"), badUsage;

    const auto blocks = args.getIntListOption ("blocks", { 512 });
    int largestBlock = 1;
    for (auto b : blocks)
        largestBlock = juce::jmax (largestBlock, b);
    // Defaults to the largest requested block: --blocks 64,17 prepares for 64. An explicit
    // --prepare may be larger but not smaller, so 32 with that list is turned down before the
    // plug-in is prepared.
    const auto prepared = args.getIntOption ("prepare", largestBlock);

    // VST3 forbids blocks above the prepared maximum (JUCE's wrapper overruns its buffers then);
    // longer blocks are the processor's own concern and are tested in-process.
    if (prepared < largestBlock)
        return fail ("a VST3 host never sends blocks longer than the prepared maximum ("
                     + juce::String (prepared) + ")"), badUsage;

    auto& p = plugin->getInstance();
    // Offline mode and transport state are set before prepare, so the plug-in already sees them
    // while it sets itself up.
    p.setNonRealtime (args.hasFlag ("offline"));
    plugin->getPlayHead().setPlaying (! args.hasFlag ("stopped"));

    if (! plugin->prepare (sampleRate, prepared, numChannels, useDouble, error))
    {
        fail (error);
        // Lets a script tell a plug-in without double precision, a case it may want to skip, from
        // a real failure to prepare.
        return useDouble && ! p.supportsDoublePrecisionProcessing() ? unsupported : failure;
    }

    // A full copy, because the plug-in overwrites the buffer in place and the comparison below
    // needs the original samples.
    const auto input = audio;
    plugin->process (audio, blocks, useDouble);
    p.releaseResources();

    const auto in = measure (input);
    const auto out = measure (audio);
    double difference = 0.0;
    // Compares sample by sample at equal positions, with no latency compensation. A plug-in that
    // merely delays by 64 samples still shows a difference here; the latency and first non-zero
    // lines help to tell the two apart.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            difference = juce::jmax (difference, std::abs (audio.getSample (ch, i) - input.getSample (ch, i)));

    juce::StringArray blockTexts;
    for (auto b : blocks)
        blockTexts.add (juce::String (b));

    say ("frames: " + juce::String (audio.getNumSamples()));
    say ("channels: " + juce::String (numChannels));
    say ("rate: " + juce::String (sampleRate));
    say ("precision: " + juce::String (useDouble ? "double" : "float"));
    say ("blocks: " + blockTexts.joinIntoString (",") + " (prepared " + juce::String (prepared) + ")");
    say ("latency: " + juce::String (p.getLatencySamples()));
    say ("input: " + describeLevels (in));
    say ("output: " + describeLevels (out));
    say ("max difference: " + juce::String (difference, 9));
    say ("first non-zero: " + juce::String (firstNonZero (audio)));
    say ("non-finite: " + juce::String (out.nonFinite));
    say ("denormal: " + juce::String (out.denormal));

    if (out.nonFinite > 0)
    {
        fail ("the output holds non-finite samples");
        code = failure;
    }
    if (args.hasFlag ("expect-no-denormals") && out.denormal > 0)
    {
        fail ("the output holds denormal samples");
        code = failure;
    }
    // A silent input is exempt, since silence out is then a fair answer. The limit 1.0e-6 is -120
    // dB, so a faint residue still counts as silent.
    if (args.hasFlag ("expect-signal") && in.peak > 0.0 && out.peak < 1.0e-6)
    {
        fail ("the output is silent");
        code = failure;
    }

    // Runs after the checks whatever they found, so the audio of a failed run is still there to
    // look at.
    if (args.hasOption ("out")
        && ! AudioFiles::writeWav (fileArgument (args.getOption ("out")), audio, sampleRate, args.getIntOption ("bits", 32), error))
    {
        fail (error);
        code = failure;
    }

    return code;
}

int HostCommands::snapshot (const CommandLine& args)
{
    if (args.getNumPositional() < 2)
        return printUsage(), badUsage;

    int code = success;
    auto plugin = loadWithSettings (args, code);
    if (plugin == nullptr)
        return code;

    auto& p = plugin->getInstance();
    // A plug-in without an editor gives unsupported, while a missing display below gives failure:
    // the first is a trait of the plug-in, the second of the environment.
    if (! p.hasEditor())
    {
        fail ("the plug-in has no editor");
        return unsupported;
    }

    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        fail ("no display: set DISPLAY (for example to an Xvfb server)");
        return failure;
    }

    juce::String error;
    plugin->prepare (48000.0, 512, 2, false, error);

    const auto result = EditorSnapshot::capture (p, args.getIntOption ("settle", 300), args.getIntOption ("timeout", 5000));
    p.releaseResources();

    if (! result.image.isValid())
    {
        fail (result.error);
        return failure;
    }

    say ("size: " + juce::String (result.image.getWidth()) + "x" + juce::String (result.image.getHeight()));
    say ("colours: " + juce::String (result.distinctColours));

    const auto file = fileArgument (args.getPositional (1));
    // juce::FileOutputStream opens an existing file at its end, so without the delete a new
    // picture would be appended to the old one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (result.image, stream))
    {
        fail ("cannot write " + file.getFullPathName());
        return failure;
    }

    // Tested after the picture is saved, so a blank snapshot can still be opened. By default two
    // colours are needed, which means a window filled with one flat colour fails.
    if (result.distinctColours < args.getIntOption ("min-colours", 2))
    {
        fail ("the snapshot is blank");
        return failure;
    }

    return success;
}

// Processes a whole file offline in equal blocks and writes a result of the same length, channel
// count and sample rate as the input.
int HostCommands::render (const CommandLine& args)
{
    if (args.getNumPositional() < 3)
        return printUsage(), badUsage;

    int code = success;
    auto plugin = loadWithSettings (args, code);
    if (plugin == nullptr)
        return code;

    juce::String error;
    juce::AudioBuffer<double> audio;
    double sampleRate = 0.0;
    if (! AudioFiles::readWav (fileArgument (args.getPositional (1)), audio, sampleRate, error))
        return fail (error), failure;

    if (audio.getNumChannels() > 2)
        return fail ("only mono and stereo files are supported"), failure;

    auto& p = plugin->getInstance();
    // Unless --precision says otherwise, double is used where the plug-in offers it and float
    // elsewhere. Any text other than "double" means float.
    const auto useDouble = args.getOption ("precision", p.supportsDoublePrecisionProcessing() ? "double" : "float") == "double";
    const auto blockSize = juce::jmax (1, args.getIntOption ("block", 512));
    const auto bits = args.getIntOption ("bits", 24);

    p.setNonRealtime (true);
    if (! plugin->prepare (sampleRate, blockSize, audio.getNumChannels(), useDouble, error))
        return fail (error), failure;

    // Read after prepare, when the plug-in knows its sample rate and block size. A negative report
    // is treated as 0, since it is used as a buffer length and offset below.
    const auto latency = args.hasFlag ("compensate-latency") ? juce::jmax (0, p.getLatencySamples()) : 0;
    const auto total = audio.getNumSamples();
    // The extra latency frames of silence push the delayed end of the audio out of the plug-in.
    // With 1000 frames and a latency of 64, 1064 frames are processed and frames 64 to 1063 become
    // the result.
    juce::AudioBuffer<double> work (audio.getNumChannels(), total + latency);
    work.clear();
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        work.copyFrom (ch, 0, audio, ch, 0, total);

    // Long files get a progress line, in chunks of about a second of audio.
    const auto showProgress = total > (int) (10.0 * sampleRate);
    // A whole number of blocks per chunk means only the very last block can be short. At 44100 Hz
    // and blocks of 512 that is 86 * 512 = 44032 frames. When a block is longer than a second the
    // division gives 0, and jmax falls back to one block, without which the loop would never
    // advance.
    const auto chunk = juce::jmax (blockSize, (int) sampleRate / blockSize * blockSize);
    for (int start = 0; start < work.getNumSamples(); start += chunk)
    {
        const auto length = juce::jmin (chunk, work.getNumSamples() - start);
        // Refers to the samples of `work` without copying them, so processing the view changes
        // `work` in place and `work` must outlive it.
        juce::AudioBuffer<double> view (work.getArrayOfWritePointers(), work.getNumChannels(), start, length);
        plugin->process (view, { blockSize }, useDouble);

        if (showProgress)
            std::cerr << "\rrendering " << (int) (100.0 * (start + length) / work.getNumSamples()) << "%" << std::flush;
    }
    if (showProgress)
        std::cerr << std::endl;

    p.releaseResources();

    juce::AudioBuffer<double> result (audio.getNumChannels(), total);
    // Starts reading at the latency, which moves the audio back to its original position; without
    // compensation the offset is 0 and this is a plain copy.
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        result.copyFrom (ch, 0, work, ch, latency, total);

    const auto levels = measure (result);
    if (! AudioFiles::writeWav (fileArgument (args.getPositional (2)), result, sampleRate, bits, error))
        return fail (error), failure;

    say ("rendered: " + juce::String (total) + " frames, " + juce::String (audio.getNumChannels()) + " channel(s), "
         + juce::String (sampleRate) + " Hz, " + juce::String (bits) + "-bit");
    say ("latency: " + juce::String (p.getLatencySamples()) + (latency > 0 ? " (compensated)" : ""));
    say ("output: " + describeLevels (levels));
    say ("first non-zero: " + juce::String (firstNonZero (result)));

    // The file has already been written by now, so a failing exit code here does not mean that
    // there is no output.
    if (levels.nonFinite > 0)
        return fail ("the output holds non-finite samples"), failure;

    return success;
}

// Compares two wav files of equal channel count and sample rate. Their lengths may differ, as only
// positions present in both are used.
int HostCommands::compare (const CommandLine& args)
{
    if (args.getNumPositional() < 2)
        return printUsage(), badUsage;

    juce::AudioBuffer<double> a, b;
    double rateA = 0.0, rateB = 0.0;
    juce::String error;
    if (! AudioFiles::readWav (fileArgument (args.getPositional (0)), a, rateA, error)
        || ! AudioFiles::readWav (fileArgument (args.getPositional (1)), b, rateB, error))
        return fail (error), failure;

    if (a.getNumChannels() != b.getNumChannels() || rateA != rateB)
        return fail ("the files differ in channels or sample rate"), failure;

    // Frames to leave out at the start of the first file, for instance a settling phase. The
    // offset shifts the second file: with an offset of 64, frame 0 of A is held against frame 64
    // of B, and a negative offset shifts the other way.
    const auto skip = juce::jmax (0, args.getIntOption ("skip", 0));
    const auto offset = args.getIntOption ("offset", 0);
    double maxDifference = 0.0, sum = 0.0;
    juce::int64 count = 0;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = skip; i < a.getNumSamples(); ++i)
        {
            const auto j = i + offset;
            // Positions that the offset moves outside the second file are passed over and not
            // counted, instead of being treated as silence.
            if (j < 0 || j >= b.getNumSamples())
                continue;
            const auto d = std::abs (a.getSample (ch, i) - b.getSample (ch, j));
            maxDifference = juce::jmax (maxDifference, d);
            sum += d * d;
            ++count;
        }

    // Counts samples over all channels: 1000 overlapping stereo frames give 2000.
    say ("compared: " + juce::String (count) + " samples");
    say ("max difference: " + juce::String (maxDifference, 9));
    say ("rms difference: " + juce::String (count > 0 ? std::sqrt (sum / (double) count) : 0.0, 9));

    // Without --tolerance the differences are only reported and the command succeeds however large
    // they are. A difference equal to the tolerance passes.
    if (args.hasOption ("tolerance") && maxDifference > args.getDoubleOption ("tolerance", 0.0))
        return fail ("the files differ by more than the tolerance"), failure;

    return success;
}

int HostCommands::imageRegions (const CommandLine& args)
{
    if (args.getNumPositional() < 1)
        return printUsage(), badUsage;

    const auto image = juce::ImageFileFormat::loadFrom (fileArgument (args.getPositional (0)));
    if (! image.isValid())
        return fail ("cannot read " + args.getPositional (0)), failure;

    juce::Image other;
    if (args.hasOption ("against"))
    {
        other = juce::ImageFileFormat::loadFrom (fileArgument (args.getOption ("against")));
        if (! other.isValid())
            return fail ("cannot read " + args.getOption ("against")), failure;
        // Equal size is required because a region's rectangle has to mean the same pixels in both
        // images.
        if (other.getBounds() != image.getBounds())
            return fail ("the images differ in size"), failure;
    }

    // Six hex digits leave the alpha byte at zero, so FF8000 would be a fully transparent colour;
    // withAlpha makes it opaque.
    const auto reference = juce::Colour ((juce::uint32) args.getOption ("colour", "000000").getHexValue32()).withAlpha (1.0f);

    juce::Array<ImageRegions::Region> regions;
    for (int i = 0; i < args.getAssignmentKeys().size(); ++i)
    {
        // Regions reuse the id=value syntax, as in knob=10,20,100,50. All are parsed before
        // anything is printed, so one bad rectangle ends the command without a partial report.
        const auto bounds = ImageRegions::parseRectangle (args.getAssignmentValues()[i]);
        if (bounds.isEmpty())
            return fail ("not a rectangle x,y,w,h: " + args.getAssignmentValues()[i]), failure;
        regions.add ({ args.getAssignmentKeys()[i], bounds });
    }

    say ("size: " + juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()));

    for (const auto& r : regions)
    {
        // Without --against, `other` is still the null image here and is passed on as such.
        const auto m = ImageRegions::measure (image, other, r.bounds, reference);
        say ("region " + r.name + ": colours " + juce::String (m.colours) + " colour-share " + juce::String (m.colourPerMille)
             + " changed " + juce::String (m.changedPerMille));
    }

    if (other.isValid())
    {
        const auto box = ImageRegions::changedBounds (image, other);
        // Rectangle::toString separates its numbers with spaces; commas give the x,y,w,h form that
        // this command accepts for a region, so the result can be pasted back as an argument.
        say ("changed-bounds: " + (box.isEmpty() ? juce::String ("none") : box.toString().replace (" ", ",")));
        say ("changed-outside: " + juce::String (ImageRegions::countChangedOutside (image, other, regions)));
    }

    return success;
}
