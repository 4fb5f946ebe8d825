#include "RenderOptions.h"

#include "files/RegularFile.h"
#include "text/ProgramArguments.h"
#include "text/Utf8Text.h"

#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace
{
constexpr int maxBars = 1000;
constexpr double minTempo = 30.0, maxTempo = 300.0;
constexpr double minSampleRate = 22050.0, maxSampleRate = 192000.0;
constexpr int maxBlockSize = 4096;

/** The whole text as a number, or nothing (no trailing letters, no empty text). */
std::optional<double> readNumber (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<int> readWholeNumber (const juce::String& text)
{
    const auto value = readNumber (text);

    if (! value || *value != std::floor (*value) || std::abs (*value) > 1.0e9)
        return std::nullopt;

    return (int) *value;
}

/** What file names once the links at its end are followed from its folder (under the rule for shared
    folders), as the system tells it; false when there is nothing there, or nothing that may be reached. */
bool lookAtTheEnd (const ResolvedFile& file, struct stat& info)
{
    if (file.getWalk() == nullptr)
        return false;

    const PathWalk walk (*file.getWalk(), file.getName(), PathWalk::LastName::followed, PathWalk::Folders::mustExist);
    return walk.error == 0 && (! walk.name.empty() || walk.endFile.isOpen()) && walk.lookAtEnd (info);
}

/** Whether the two names lead to one entry of one folder: their walks' deepest folders are one folder, as the
    system knows it, and the missing folders and the last name below it are the same. A folder reached under two
    paths (a bind mount, a link) is still one folder, so that a file not made yet is one file under both. */
bool sameEntry (const ResolvedFile& a, const ResolvedFile& b)
{
    const auto* first = a.getWalk();
    const auto* second = b.getWalk();

    if (first == nullptr || second == nullptr || ! first->folder.isOpen() || ! second->folder.isOpen() ||
        first->missing != second->missing || a.getName() != b.getName())
        return false;

    struct stat firstFolder
    {
    }, secondFolder {};

    return ::fstat (first->folder.get(), &firstFolder) == 0 && ::fstat (second->folder.get(), &secondFolder) == 0 &&
           firstFolder.st_dev == secondFolder.st_dev && firstFolder.st_ino == secondFolder.st_ino;
}

/** The same file under two names (links included), or the same entry of one folder whether or not there is a
    file there yet. */
bool sameFile (const ResolvedFile& a, const ResolvedFile& b)
{
    if (a == b.getFile() || sameEntry (a, b))
        return true;

    struct stat first
    {
    }, second {};

    return lookAtTheEnd (a, first) && lookAtTheEnd (b, second) && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

/** The file a path option names, as the system reaches it from the current folder (see
    RegularFile::resolvePath): juce::File would drop "name/.." by text, which is another folder when name is
    a link, and would expand a leading "~". Fails with the path as given and the reason. */
juce::Result resolveArgument (const juce::String& given, bool isInput, const PathWalk& current, ResolvedFile& file)
{
    if (const auto resolved = RegularFile::resolvePath (given, file, &current); resolved.failed())
        return juce::Result::fail ((isInput ? "cannot read \"" : "cannot write \"") + given +
                                   "\": " + resolved.getErrorMessage());

    return juce::Result::ok();
}

ResolvedFile bussesFileFor (const ResolvedFile& mix)
{
    const auto& name = mix.getFile();
    return mix.withName ((name.getFileNameWithoutExtension() + "-busses" + name.getFileExtension()).toStdString());
}

/** The command line twice: each argument repaired as documents are, and as given, byte for byte, with
    whether those bytes were valid UTF-8 (the given text means nothing where they were not). */
struct CommandLine
{
    juce::StringArray repaired, asGiven;
    std::vector<bool> validUtf8;
};

/** Bytes for a message: valid characters as themselves, every other byte as \xNN, as a shell would quote it. */
juce::String showBytes (const char* bytes)
{
    juce::String shown;
    const auto size = std::strlen (bytes);

    for (size_t i = 0; i < size;)
    {
        size_t length = 1;

        while (length <= 4 && i + length <= size && ! Utf8Text::isValid (bytes + i, length))
            ++length;

        if (length <= 4 && i + length <= size)
        {
            shown += juce::String::fromUTF8 (bytes + i, (int) length);
            i += length;
        }
        else
        {
            shown += "\\x" + juce::String::toHexString ((int) (unsigned char) bytes[i]).paddedLeft ('0', 2);
            ++i;
        }
    }

    return shown;
}

RenderOptions parseCommandLine (const CommandLine& commandLine, const juce::File& outputFolder, juce::String& error);
} // namespace

RenderOptions RenderOptions::parse (const juce::StringArray& args, const juce::File& outputFolder, juce::String& error)
{
    return parseCommandLine ({ args, args, std::vector<bool> ((size_t) args.size(), true) }, outputFolder, error);
}

RenderOptions RenderOptions::parse (int argc, const char* const* argv, const juce::File& outputFolder,
                                    juce::String& error)
{
    CommandLine commandLine;
    commandLine.repaired = ProgramArguments::repaired (argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const auto size = std::strlen (argv[i]);
        const auto valid = Utf8Text::isValid (argv[i], size);
        commandLine.validUtf8.push_back (valid);
        commandLine.asGiven.add (valid ? juce::String::fromUTF8 (argv[i], (int) size) : showBytes (argv[i]));
    }

    return parseCommandLine (commandLine, outputFolder, error);
}

namespace
{
/** What the arguments say, before the options are checked against each other. */
struct GivenArguments
{
    RenderOptions options;
    bool patternGiven = false, barsGiven = false;
    std::optional<juce::String> output; // as given
};

/** Reads one option that takes a value; the reason in error when the value is not one it takes. */
void readValueOption (const juce::String& arg, const juce::String& value, GivenArguments& given, juce::String& error)
{
    auto& options = given.options;

    if (arg == "--pattern")
    {
        const auto n = readWholeNumber (value);

        if (! n || *n < 1 || *n > RenderOptions::numPatterns)
            error = "--pattern takes a pattern number from 1 to " + juce::String (RenderOptions::numPatterns) +
                    ", not \"" + value + "\"";
        else
            options.pattern = *n - 1;

        given.patternGiven = true;
    }
    else if (arg == "--bars")
    {
        const auto n = readWholeNumber (value);

        if (! n || *n < 1 || *n > maxBars)
            error = "--bars takes a whole number from 1 to " + juce::String (maxBars) + ", not \"" + value + "\"";
        else
            options.bars = *n;

        given.barsGiven = true;
    }
    else if (arg == "--kit")
    {
        options.kit = value;
    }
    else if (arg == "--tempo")
    {
        const auto bpm = readNumber (value);

        if (! bpm || *bpm < minTempo || *bpm > maxTempo)
            error = "--tempo takes beats per minute from " + juce::String (minTempo) + " to " +
                    juce::String (maxTempo) + ", not \"" + value + "\"";
        else
            options.tempo = *bpm;
    }
    else if (arg == "--rate")
    {
        const auto rate = readWholeNumber (value);

        if (! rate || *rate < minSampleRate || *rate > maxSampleRate)
            error = "--rate takes a sample rate in Hz from " + juce::String ((int) minSampleRate) + " to " +
                    juce::String ((int) maxSampleRate) + ", not \"" + value + "\"";
        else
            options.sampleRate = *rate;
    }
    else if (arg == "--block")
    {
        const auto frames = readWholeNumber (value);

        if (! frames || *frames < 1 || *frames > maxBlockSize)
            error = "--block takes a block size in frames from 1 to " + juce::String (maxBlockSize) + ", not \"" +
                    value + "\"";
        else
            options.blockSize = *frames;
    }
}

/** Reads the arguments one by one; the reason in error at the first that is refused. */
GivenArguments readArguments (const CommandLine& commandLine, const PathWalk& current, juce::String& error)
{
    const auto& args = commandLine.repaired;
    GivenArguments given;

    for (int i = 0; i < args.size() && error.isEmpty(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--help" || arg == "-h")
        {
            given.options.helpAsked = true;
            continue;
        }

        if (! arg.startsWith ("-") || arg == "-")
        {
            if (given.output)
                error = "only one output file may be given, not both \"" + *given.output + "\" and \"" + arg + "\"";
            else if (! commandLine.validUtf8[(size_t) i])
                error = "the output file's path must be valid UTF-8, not \"" + commandLine.asGiven[i] + "\"";

            given.output = commandLine.asGiven[i];
            continue;
        }

        static const juce::StringArray takesValue { "--pattern", "--bars", "--kit",   "--tempo",     "--rate",
                                                    "--block",   "--midi", "--state", "--save-state" };

        if (! takesValue.contains (arg))
        {
            error = "unknown option \"" + arg + "\"";
            break;
        }

        if (i + 1 >= args.size() || args[i + 1].isEmpty())
        {
            error = arg + " needs a value";
            break;
        }

        const auto value = args[++i];

        if (arg != "--midi" && arg != "--state" && arg != "--save-state")
        {
            readValueOption (arg, value, given, error);
            continue;
        }

        if (! commandLine.validUtf8[(size_t) i])
        {
            error = arg + " takes a path that is valid UTF-8, not \"" + commandLine.asGiven[i] + "\"";
            break;
        }

        auto& file = arg == "--midi"    ? given.options.midiFile
                     : arg == "--state" ? given.options.stateFile
                                        : given.options.saveStateFile;

        if (const auto resolved = resolveArgument (commandLine.asGiven[i], arg != "--save-state", current, file);
            resolved.failed())
            error = resolved.getErrorMessage();
    }

    return given;
}

/** The reason the inputs and options cannot make one render, or nothing. What else makes an input
    unreadable (a device, a pipe, its size) the render's reading says. */
juce::String checkInputs (const GivenArguments& given)
{
    const auto& options = given.options;

    for (const auto& input : { options.midiFile, options.stateFile })
        if (input != juce::File())
            if (const auto readable = RegularFile::checkReadable (input); readable.failed())
                return "cannot read \"" + input.getFullPathName() + "\": " + readable.getErrorMessage();

    const auto midiGiven = options.midiFile != juce::File();

    if (midiGiven && given.patternGiven)
        return "--midi and --pattern cannot be given together: a render plays a MIDI file or a pattern";

    if (midiGiven && given.barsGiven)
        return "--bars does not apply to --midi: the MIDI file decides how long the render is";

    if (midiGiven && options.tempo)
        return "--tempo does not apply to --midi: a MIDI file keeps its own tempo";

    if (given.barsGiven && ! given.patternGiven && options.stateFile == juce::File())
        return "--bars goes with --pattern or --state: the demonstration has a length of its own";

    return {};
}

/** Names the mix file (the one given, else one after what is played in outputFolder) and the busses file
    beside it; the reason when the given one cannot be written. */
juce::String chooseOutputs (const GivenArguments& given, const juce::File& outputFolder, const PathWalk& current,
                            RenderOptions& options)
{
    using Mode = RenderOptions::Mode;

    if (! given.output)
    {
        const auto name = options.mode == Mode::midiFile     ? options.midiFile.getFile().getFileNameWithoutExtension()
                          : options.mode == Mode::pattern    ? "pattern-" + juce::String (options.pattern + 1)
                          : options.mode == Mode::savedChain ? options.stateFile.getFile().getFileNameWithoutExtension()
                                                             : juce::String ("demo");
        const auto mix = RegularFile::inFolder (outputFolder, name + ".wav").getFullPathName();

        if (const auto resolved = resolveArgument (mix, false, current, options.mixFile); resolved.failed())
            return resolved.getErrorMessage();
    }
    else
    {
        if (const auto resolved = resolveArgument (*given.output, false, current, options.mixFile); resolved.failed())
            return resolved.getErrorMessage();

        if (! options.mixFile.getFile().hasFileExtension ("wav"))
            return "the output file must end in .wav: \"" + *given.output + "\"";
    }

    options.bussesFile = bussesFileFor (options.mixFile);
    return {};
}

/** The reason the outputs cannot be written as named, or nothing: no input is an output, no file is
    written twice and none is a folder. */
juce::String checkOutputs (const RenderOptions& options)
{
    const auto outputs = options.getOutputs();

    for (const auto& out : outputs)
        for (const auto& in : options.getInputs())
            if (sameFile (out, in))
                return "refusing to write \"" + out.getFullPathName() + "\": it is an input of this render";

    for (size_t a = 0; a < outputs.size(); ++a)
        for (size_t b = a + 1; b < outputs.size(); ++b)
            if (sameFile (outputs[a], outputs[b]))
                return "\"" + outputs[a].getFullPathName() + "\" would be written twice";

    // What is at each name is looked at in the folder the writer will write into. A link there would be
    // replaced, not followed: it is refused now rather than once the render is done.
    for (const auto& out : outputs)
    {
        const auto* walk = out.getWalk();

        struct stat info
        {
        };

        if (! walk->missing.empty() ||
            ::fstatat (walk->folder.get(), out.getName().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;

        if (S_ISDIR (info.st_mode))
            return "cannot write \"" + out.getFullPathName() + "\": it is a folder";

        if (S_ISLNK (info.st_mode))
            return "cannot write \"" + out.getFullPathName() + "\": it is a symbolic link, not a regular file";
    }

    return {};
}

RenderOptions parseCommandLine (const CommandLine& commandLine, const juce::File& outputFolder, juce::String& error)
{
    using Mode = RenderOptions::Mode;
    error.clear();

    // Relative paths start from the current folder, held open once for all of them: renaming a folder above it
    // meanwhile changes nothing of where they lead.
    const PathWalk current (".", PathWalk::LastName::kept, PathWalk::Folders::mustExist);
    auto given = readArguments (commandLine, current, error);
    auto& options = given.options;

    if (error.isNotEmpty() || options.helpAsked)
        return options;

    if (error = checkInputs (given); error.isNotEmpty())
        return options;

    options.mode = options.midiFile != juce::File()    ? Mode::midiFile
                   : given.patternGiven                ? Mode::pattern
                   : options.stateFile != juce::File() ? Mode::savedChain
                                                       : Mode::demonstration;

    if (error = chooseOutputs (given, outputFolder, current, options); error.isEmpty())
        error = checkOutputs (options);

    return options;
}
} // namespace

std::vector<ResolvedFile> RenderOptions::getInputs() const
{
    std::vector<ResolvedFile> inputs;

    for (const auto* file : { &midiFile, &stateFile })
        if (*file != juce::File())
            inputs.push_back (*file);

    return inputs;
}

std::vector<ResolvedFile> RenderOptions::getOutputs() const
{
    std::vector<ResolvedFile> outputs { mixFile, bussesFile };

    if (saveStateFile != juce::File())
        outputs.push_back (saveStateFile);

    return outputs;
}

juce::String RenderOptions::usage (const juce::StringArray& kitNames)
{
    // The kits' names, wrapped as the rest of the text is.
    constexpr int lineWidth = 100;
    juce::String kits = "Kits for --kit:";

    for (int i = 0, lineStart = 0; i < kitNames.size(); ++i)
    {
        const auto name = " " + kitNames[i] + (i + 1 < kitNames.size() ? "," : "");

        if (kits.length() - lineStart + name.length() > lineWidth)
        {
            kits << "\n ";
            lineStart = kits.length() - 1;
        }

        kits << name;
    }

    return "usage: karvelon_render [options] [output.wav]\n"
           "\n"
           "Plays Karvelon through its host adapter, as a host would, and writes the stereo mix of outputs 1-7\n"
           "to output.wav and all eight stereo outputs (16 channels; output 8 carries the trigger pulse) to\n"
           "output-busses.wav. Without --pattern, --midi or --state: a demonstration of about 30 s, a chain of\n"
           "factory patterns with several factory kits, written to out/demo.wav.\n"
           "\n"
           "  --pattern N        play pattern N (1-96; 1-12 are bank 1) on the internal sequencer\n"
           "  --bars B           how many times the pattern (or the restored chain) plays (default 4)\n"
           "  --kit NAME         a kit of the factory bank \"Factory Kits\", chosen by program change; with\n"
           "                     --midi, the file's own program changes are left out\n"
           "  --tempo BPM        the host's tempo; the patterns follow it instead of their own (not with\n"
           "                     --midi: a MIDI file keeps its own tempo)\n"
           "  --rate HZ          sample rate (default 48000)\n"
           "  --block FRAMES     frames per render cycle (default 512)\n"
           "  --midi FILE.mid    play a standard MIDI file through the drum map\n"
           "  --state FILE       restore a saved state first (alone: play its chain); the state as\n"
           "                     --save-state writes it, or the same document as XML text\n"
           "  --save-state FILE  write the state the plug-in saves, after the render\n"
           "  -h, --help         print this text\n"
           "\n"
           "Paths (FILE, output.wav) are used byte for byte and must be valid UTF-8: each names the file the\n"
           "system reaches for those bytes from the current folder (\"link/..\" is the folder above the link's\n"
           "target; a leading ~ is a name, not the home folder). A path that ends in /, . or .. is refused.\n"
           "\n" +
           kits + "\n";
}
