#include "../support/HitFinder.h"
#include "../support/MidiFileBytes.h"
#include "../support/TestDrumMachine.h"
#include "../support/TestPluginEntry.h"
#include "../support/TimeLimits.h"
#include "../support/WavChannels.h"
#include "RenderJob.h"
#include "WavOutput.h"
#include "state/StateBlob.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <regex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
// karvelon_render refusing an input holds a few megabytes; reading a device or a large file whole would
// hold gigabytes.
constexpr long maxPeakKilobytes = 200 * 1024;
// A refusal comes before the unit opens. Its cost is the render's own processor time, which other processes
// on its core do not change: the MIDI file of 64 MB costs most, 1.1 s on a quiet machine, 2.1 s on a loaded
// one and 3.7 s under the sanitizers; no other input 0.8 s in a plain build. A read that blocks (a pipe) costs none
// and is stopped after the wall time childTimeoutSeconds.
constexpr double refusalCpuSeconds = 5.0 * sanitizerSlowdown;
constexpr double childTimeoutSeconds = 60.0;
constexpr int refusedArguments = 2, failedRender = 1;

struct ChildRun
{
    int exitCode = -1;
    bool timedOut = false;
    juce::String output; // stdout and stderr
    long peakKilobytes = 0;
    double seconds = 0.0;
    double cpuSeconds = 0.0;    // the child's own, user and system: what another process on its core does not change
    juce::String timeoutReport; // where a child that ran past its limit stood; also printed to the test's log
};

/** The peak resident memory of a running process, from its status; 0 when it has ended. */
long readHighWaterKilobytes (pid_t pid)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();
    const auto line = status.fromFirstOccurrenceOf ("VmHWM:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    return line.trim().getLargeIntValue();
}

/** Each thread of a running process as the kernel holds it: its name, its state (R running, S or D waiting,
    and so on) and the kernel function it waits in. A child killed at its time limit says no more itself. */
juce::String describeThreads (pid_t pid)
{
    const juce::File tasks ("/proc/" + juce::String (pid) + "/task");
    auto threads = tasks.findChildFiles (juce::File::findDirectories, false);
    std::sort (threads.begin(), threads.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFileName().getIntValue() < b.getFileName().getIntValue(); });
    juce::String text;

    for (const auto& thread : threads)
    {
        // The state follows the name, which is in parentheses and may itself hold spaces and parentheses.
        const auto stat = thread.getChildFile ("stat").loadFileAsString();
        const auto state = stat.fromLastOccurrenceOf (")", false, false).trimStart().substring (0, 1);
        text << "  thread " << thread.getFileName() << " (" << thread.getChildFile ("comm").loadFileAsString().trim()
             << "): state " << state << ", wchan " << thread.getChildFile ("wchan").loadFileAsString().trim() << "\n";
    }

    return text;
}

/** Runs program with args, its output into one text, and measures this one child's peak memory. A child still
    running after limitSeconds is killed; before that the runner prints where its threads stood and the output it
    had written. */
ChildRun runChild (const char* program, const juce::StringArray& args, const juce::File& logFile, double limitSeconds)
{
    std::vector<std::string> strings { program };

    for (const auto& arg : args)
        strings.push_back (arg.toStdString());

    std::vector<char*> argv;

    for (auto& s : strings)
        argv.push_back (s.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC,
                                      0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    ChildRun run;
    pid_t pid = 0;
    const auto started = std::chrono::steady_clock::now();
    const auto spawned = posix_spawn (&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawned != 0)
    {
        run.output = "could not start " + juce::String (program);
        return run;
    }

    int status = 0;
    rusage usage {};

    for (;;)
    {
        // The child's own high-water mark, read while it runs: the one its exit reports also holds the memory
        // of the process it was spawned from (the test's), which is large under the address sanitizer.
        run.peakKilobytes = std::max (run.peakKilobytes, readHighWaterKilobytes (pid));

        if (::wait4 (pid, &status, WNOHANG, &usage) == pid)
            break;

        run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

        if (run.seconds > limitSeconds)
        {
            // The output is a file, so what the child wrote before it stalled is kept whole.
            run.timeoutReport << program << " (pid " << (int) pid << ") ran past its limit of " << limitSeconds
                              << " s and is killed. Its threads:\n"
                              << describeThreads (pid) << "Its output so far:\n"
                              << logFile.loadFileAsString();
            std::cerr << run.timeoutReport << std::endl;
            ::kill (pid, SIGKILL);
            ::wait4 (pid, &status, 0, &usage);
            run.timedOut = true;
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    run.cpuSeconds = (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1.0e6;
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    run.output = logFile.loadFileAsString();
    return run;
}

ChildRun runRender (const juce::StringArray& args, const juce::File& logFile)
{
    return runChild (KARVELON_RENDER_PROGRAM, args, logFile, childTimeoutSeconds);
}

juce::File writeBytes (const juce::File& file, const std::string& bytes)
{
    // JUCE deletes a file it is asked to replace with nothing.
    if (bytes.empty())
        file.create();
    else
        file.replaceWithData (bytes.data(), bytes.size());

    return file;
}

std::string repeat (const std::string& text, int times)
{
    std::string result;
    result.reserve (text.size() * (size_t) times);

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

/** The plug-in's blob of a document given as text, as a host stores it. */
std::string blobOf (const std::string& text)
{
    const auto size = (juce::uint32) text.size();
    std::string blob = "VC2!";

    for (int shift = 0; shift < 32; shift += 8)
        blob += (char) ((size >> shift) & 0xff);

    return blob + text + '\0';
}

const std::string stateStart = "<PluginState application=\"Karvelon\">", stateEnd = "</PluginState>";

std::string nested (int depth)
{
    return stateStart + repeat ("<a>", depth - 1) + repeat ("</a>", depth - 1) + stateEnd;
}

std::string manyAttributes (int count)
{
    std::string element = "<a";

    for (int i = 0; i < count; ++i)
        element += " n" + std::to_string (i) + "=\"1\"";

    return stateStart + element + "/>" + stateEnd;
}

struct HostileInput
{
    const char* name;
    const char* option;
    std::function<juce::File (const juce::File& folder)> make;
    const char* refusal;
    int exitCode;
    long peakKilobytes = maxPeakKilobytes;
};

juce::File bytesInput (const juce::File& folder, const std::string& bytes)
{
    return writeBytes (folder.getChildFile ("input"), bytes);
}

juce::File devZero (const juce::File&)
{
    return juce::File ("/dev/zero");
}

juce::File namedPipe (const juce::File& folder)
{
    const auto pipe = folder.getChildFile ("pipe");
    ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
    return pipe;
}

juce::File sparseFile (const juce::File& folder)
{
    const auto file = folder.getChildFile ("sparse");
    file.create();
    ::truncate (file.getFullPathName().toRawUTF8(), 1 << 30);
    return file;
}

/** A MIDI file of 64 MB whose one track strikes one key on one tick, again and again: 22,369,613 note-ons,
    each after the first ended first, 44,739,225 messages on one sample. */
juce::File oneTickOfMidi (const juce::File& folder)
{
    constexpr int strikesAfterTheFirst = 22369612;
    const std::string firstStrike ("\x00\x99\x24\x64", 4), nextStrike ("\x00\x24\x64", 3);
    const auto trackBytes = (std::uint32_t) (firstStrike.size() + nextStrike.size() * strikesAfterTheFirst);
    using namespace MidiFileBytes;
    const auto start = header (0, 1, 96) + chunkHeader ("MTrk", trackBytes);

    return bytesInput (folder, std::string (start.begin(), start.end()) + firstStrike +
                                   repeat (nextStrike, strikesAfterTheFirst));
}

const HostileInput hostileInputs[] = {
    { "a state nested 100,000 deep", "--state", [] (const juce::File& f) { return bytesInput (f, nested (100000)); },
      "its elements are nested more than 100 deep", failedRender },
    { "a state nested 101 deep", "--state", [] (const juce::File& f) { return bytesInput (f, nested (101)); },
      "its elements are nested more than 100 deep", failedRender },
    { "a blob nested 101 deep", "--state", [] (const juce::File& f) { return bytesInput (f, blobOf (nested (101))); },
      "its elements are nested more than 100 deep", failedRender },
    { "an element with 65 attributes", "--state",
      [] (const juce::File& f) { return bytesInput (f, manyAttributes (65)); },
      "an element carries more than 64 attributes", failedRender },
    { "a duplicated attribute", "--state",
      [] (const juce::File& f) { return bytesInput (f, stateStart + "<KVState bank=\"1\" bank=\"2\"/>" + stateEnd); },
      "an element names its attribute \"bank\" twice", failedRender },
    { "a second root", "--state",
      [] (const juce::File& f) { return bytesInput (f, stateStart + stateEnd + stateStart + stateEnd); },
      "a second root", failedRender },
    { "a DTD", "--state",
      [] (const juce::File& f) { return bytesInput (f, "<!DOCTYPE PluginState>" + stateStart + stateEnd); },
      "it carries a DTD", failedRender },
    { "a state cut short", "--state", [] (const juce::File& f) { return bytesInput (f, stateStart + "<KVState>"); },
      "it ends before its root element is closed", failedRender },
    { "a blob that announces no text", "--state",
      [] (const juce::File& f) { return bytesInput (f, std::string ("VC2!\0\0\0\0<a/>", 12)); },
      "its header announces no text", failedRender },
    { "a blob cut inside its header", "--state",
      [] (const juce::File& f) { return bytesInput (f, std::string ("VC2!\x05\0", 6)); }, "it ends inside its header",
      failedRender },
    { "an empty file", "--state", [] (const juce::File& f) { return bytesInput (f, ""); }, "is empty", failedRender },
    { "another plug-in's state", "--state",
      [] (const juce::File& f) { return bytesInput (f, "<PluginState application=\"Other\"/>"); },
      "it is not a state of this plug-in", failedRender },
    // Bytes that are not UTF-8 read as U+FFFD, as the plug-in reads them: here the root's name changes.
    { "invalid UTF-8 in the root's name", "--state",
      [] (const juce::File& f) { return bytesInput (f, "<PluginState\xc3 application=\"Karvelon\"/>"); },
      "it is not a state of this plug-in", failedRender },
    { "/dev/zero", "--state", devZero, "\"/dev/zero\" is not a regular file", failedRender },
    { "a named pipe", "--state", namedPipe, "pipe\" is not a regular file", failedRender },
    { "a 1 GB sparse file", "--state", sparseFile, "sparse\" is larger than 67108864 bytes", failedRender },
    { "/dev/zero as the MIDI file", "--midi", devZero, "\"/dev/zero\" is not a regular file", failedRender },
    { "a named pipe as the MIDI file", "--midi", namedPipe, "pipe\" is not a regular file", failedRender },
    { "a 1 GB sparse MIDI file", "--midi", sparseFile, "sparse\" is larger than 67108864 bytes", failedRender },
    // Read whole, as every MIDI file is, but none of its messages kept: 75 MB at its peak, 250 MB under the
    // address sanitizer.
    { "a MIDI file of 64 MB on one tick", "--midi", oneTickOfMidi,
      "input\" is not a usable MIDI file: 22369613 of the file's messages fall on one sample, at 0.000 s (sample 0), "
      "and the render adds 22369612 note-offs, each ending a note before it is struck again: 44739225 messages, "
      "more than the 131072 a render cycle takes",
      failedRender, 400 * 1024 },
    { "a folder as the state", "--state", [] (const juce::File& f) { return f; }, "\": it is a folder",
      refusedArguments },
    { "a folder as the MIDI file", "--midi", [] (const juce::File& f) { return f; }, "\": it is a folder",
      refusedArguments },
};
} // namespace

TEST (RenderInputs, EveryHostileInputIsRefusedAtOnceWithItsReasonAndNoOutputChanges)
{
    juce::TemporaryFile scratch ("render-inputs");
    const auto root = scratch.getFile();
    const auto outputs = root.getChildFile ("out"), log = root.getChildFile ("log.txt");
    ASSERT_TRUE (outputs.createDirectory());

    const auto mix = outputs.getChildFile ("take.wav"), busses = outputs.getChildFile ("take-busses.wav"),
               saved = outputs.getChildFile ("take.state");
    const std::pair<juce::File, const char*> previous[] = { { mix, "the previous mix" },
                                                            { busses, "the previous busses" },
                                                            { saved, "the previous state" } };

    for (const auto& input : hostileInputs)
    {
        SCOPED_TRACE (input.name);
        const auto folder = root.getChildFile ("inputs");
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());

        for (const auto& [file, text] : previous)
            ASSERT_TRUE (file.replaceWithText (text));

        const auto file = input.make (folder);
        const auto run = runRender (
            { input.option, file.getFullPathName(), "--save-state", saved.getFullPathName(), mix.getFullPathName() },
            log);

        EXPECT_FALSE (run.timedOut);
        EXPECT_EQ (run.exitCode, input.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (input.refusal)) << run.output;
        EXPECT_LT (run.cpuSeconds, refusalCpuSeconds);
        EXPECT_LT (run.peakKilobytes, input.peakKilobytes);

        for (const auto& [previousFile, text] : previous)
            EXPECT_EQ (previousFile.loadFileAsString(), text) << previousFile.getFileName();

        EXPECT_EQ (outputs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3) << "a file was left beside";
    }
}

// An input is one file whatever it is called: a symbolic link to it, or a second hard link, names the same device
// and inode, and saving the state there would overwrite what the render reads. The render is refused before it
// begins and the input stays as it was.
TEST (RenderInputs, AnInputNamedAsAnOutputUnderAnotherNameIsRefusedAndKept)
{
    juce::TemporaryFile scratch ("render-inputs");
    const auto root = scratch.getFile();
    const auto folder = root.getChildFile ("files"), log = root.getChildFile ("log.txt");
    ASSERT_TRUE (folder.createDirectory());

    const auto state = stateStart + "<KVState><ChainPatterns first=\"0\" last=\"0\" bank=\"0\"/></KVState>" + stateEnd;
    using namespace MidiFileBytes;
    const auto song =
        header (0, 1, 96) + track (Bytes { 0x00, 0x99, 36, 100 } + number (96) + Bytes { 0x89, 36, 0 } + endOfTrack);

    const struct
    {
        const char* what;
        const char* option;
        std::string bytes;
        bool symbolic;    // the second name a symbolic link to the file, else a hard link
        bool linkIsInput; // the input given by the second name and the state saved to the file, else the other way
    } cases[] = {
        { "--state through a symbolic link to the file the state is saved to", "--state", state, true, true },
        { "--state through a hard link to the file the state is saved to", "--state", state, false, true },
        { "--save-state to a hard link to the state read", "--state", state, false, false },
        { "--midi through a symbolic link to the file the state is saved to", "--midi",
          std::string (song.begin(), song.end()), true, true },
        { "--save-state to a hard link to the MIDI file", "--midi", std::string (song.begin(), song.end()), false,
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());
        const auto file = writeBytes (folder.getChildFile ("kit.kvstate"), c.bytes);
        const auto second = folder.getChildFile ("current.kvstate");

        if (c.symbolic)
        {
            ASSERT_EQ (::symlink ("kit.kvstate", second.getFullPathName().toRawUTF8()), 0);
        }
        else
        {
            ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), second.getFullPathName().toRawUTF8()), 0);
        }

        const auto& input = c.linkIsInput ? second : file;
        const auto& saved = c.linkIsInput ? file : second;

        struct stat before
        {
        };

        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);

        const auto run = runRender ({ c.option, input.getFullPathName(), "--save-state", saved.getFullPathName(),
                                      folder.getChildFile ("x.wav").getFullPathName() },
                                    log);

        EXPECT_EQ (run.exitCode, refusedArguments) << run.output;
        EXPECT_TRUE (run.output.startsWith ("karvelon_render: refusing to write \"" + saved.getFullPathName() +
                                            "\": it is an input of this render\n"))
            << run.output;

        // Both names still lead to the one file, which holds what it held.
        struct stat after
        {
        }, throughSecond {};

        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &after), 0);
        ASSERT_EQ (::stat (second.getFullPathName().toRawUTF8(), &throughSecond), 0);
        EXPECT_EQ (after.st_ino, before.st_ino);
        EXPECT_EQ (throughSecond.st_ino, before.st_ino);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (bytes.getSize(), c.bytes.size());
        EXPECT_TRUE (std::string ((const char*) bytes.getData(), bytes.getSize()) == c.bytes) << "the input changed";
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "an output was written";
    }
}

TEST (RenderInputs, AChildPastItsLimitIsKilledAndTheLogSaysWhereItsThreadsStood)
{
    const juce::TemporaryFile log ("log");

    // The shell says it started, then becomes a sleep that outlasts the limit, waiting in the kernel.
    testing::internal::CaptureStderr();
    const auto run = runChild ("/bin/sh", { "-c", "echo started; exec sleep 600" }, log.getFile(), 2.0);
    const auto printed = testing::internal::GetCapturedStderr();
    const auto report = run.timeoutReport.toStdString();

    EXPECT_TRUE (run.timedOut);
    EXPECT_EQ (run.exitCode, 128 + SIGKILL);
    EXPECT_EQ (printed, report + "\n");
    // One thread, the process itself, whose name is the program the shell became.
    const std::regex form ("/bin/sh \\(pid ([0-9]+)\\) ran past its limit of 2 s and is killed\\. Its threads:\n"
                           "  thread \\1 \\(sleep\\): state S, wchan [^\n]+\n"
                           "Its output so far:\n"
                           "started\n");
    EXPECT_TRUE (std::regex_match (report, form)) << report;
}

TEST (RenderInputs, AStateTheReaderRepairsOrFullOfJunkIsPlayedInLinearTime)
{
    juce::TemporaryFile scratch ("render-inputs");
    const auto root = scratch.getFile();
    ASSERT_TRUE (root.createDirectory());

    // Unknown elements and as many of the plug-in's chain elements: the render keeps one of the latter.
    const auto junk = [] (int pairs)
    {
        std::string state = stateStart;

        for (int i = 0; i < pairs; ++i)
            state += "<Junk/><KVState><ChainPatterns first=\"0\" last=\"0\" bank=\"0\"/></KVState>";

        return state + stateEnd;
    };

    const struct
    {
        const char* name;
        std::string state;
    } cases[] = {
        { "12,500 elements", junk (6250) },
        { "100,000 elements", junk (50000) },
        // The value reads with U+FFFD where the byte stood, as the plug-in reads it: the state is still the plug-in's.
        { "invalid UTF-8 in a value", "<PluginState application=\"Karvelon\" note=\"caf\xe9\"/>" },
    };

    // Factory pattern 1 plays 16 steps, four a beat, at 124 beats per minute: one pass at 22050 Hz ends on the
    // sample its last step's end falls in, and the render's tail of 1.5 s follows.
    const auto onePassAndTailFrames = (juce::int64) std::floor (16.0 / 4.0 * 60.0 / 124.0 * 22050.0) + 33075;
    double cpuSeconds[std::size (cases)] {};

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        const auto state = writeBytes (root.getChildFile ("state.xml"), cases[i].state);
        const auto mix = root.getChildFile ("take.wav");
        ASSERT_TRUE (mix.deleteFile());
        const auto run = runRender ({ "--state", state.getFullPathName(), "--pattern", "1", "--bars", "1", "--rate",
                                      "22050", mix.getFullPathName() },
                                    root.getChildFile ("log.txt"));

        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (mix.getSize(), WavOutput::headerBytes + onePassAndTailFrames * 2 * (juce::int64) sizeof (float));
        cpuSeconds[i] = run.cpuSeconds;
    }

    // The render's own processor time, which other processes on its core do not change. Eight times the
    // elements cost at most eight times as much where the work is linear, and less, since starting the unit
    // and playing the pass cost the same for both: 0.4 and 1.0 s, 1.6 and 4 s under the sanitizers (measured
    // on a shared core). Work that walks a parent's children for each child grows 64 times: a reader that
    // appends each child at the end of its parent's list, which walks that list, takes over a minute for the
    // larger state.
    EXPECT_LT (cpuSeconds[1], 8.0 * cpuSeconds[0]);
}

TEST (RenderInputs, TheHelpNamesEveryKitThatKitTakes)
{
    const juce::TemporaryFile log ("log");
    const auto kits = RenderJob::getFactoryKitNames();
    ASSERT_EQ (kits.size(), 15);

    const auto shortRun = runRender ({ "-h" }, log.getFile());
    EXPECT_EQ (shortRun.exitCode, 0);
    EXPECT_EQ (shortRun.output, RenderOptions::usage (kits));

    const auto run = runRender ({ "--help" }, log.getFile());
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.output, RenderOptions::usage (kits));

    // The list, its lines joined again, names the kits in the bank's order; no line is wider than the rest.
    const auto list = run.output.fromFirstOccurrenceOf ("Kits for --kit: ", false, false).trimEnd();
    EXPECT_EQ (list.replace ("\n  ", " "), kits.joinIntoString (", "));

    for (const auto& line : juce::StringArray::fromLines (run.output))
        EXPECT_LE (line.length(), 100) << line;
}

TEST (RenderInputs, ThePatternAndBarsOptionsReachTheirLastValues)
{
    juce::TemporaryFile folder ("render");
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto state = folder.getFile().getChildFile ("song.state");
    ASSERT_TRUE (state.replaceWithText ("<PluginState/>"));

    const struct
    {
        juce::StringArray args;
        RenderOptions::Mode mode;
        int pattern, bars;
        const char* mixName;
    } cases[] = {
        { { "--pattern", "96" }, RenderOptions::Mode::pattern, 95, 4, "pattern-96.wav" },
        { { "--pattern", "96", "--bars", "1000" }, RenderOptions::Mode::pattern, 95, 1000, "pattern-96.wav" },
        { { "--state", state.getFullPathName(), "--bars", "3" }, RenderOptions::Mode::savedChain, 0, 3, "song.wav" },
        { { "--state", state.getFullPathName(), "--pattern", "96", "--bars", "2" },
          RenderOptions::Mode::pattern,
          95,
          2,
          "pattern-96.wav" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const auto options = RenderOptions::parse (c.args, folder.getFile(), error);
        ASSERT_TRUE (error.isEmpty()) << c.args.joinIntoString (" ") << ": " << error;
        EXPECT_EQ (options.mode, c.mode) << c.args.joinIntoString (" ");
        EXPECT_EQ (options.pattern, c.pattern) << c.args.joinIntoString (" ");
        EXPECT_EQ (options.bars, c.bars) << c.args.joinIntoString (" ");
        EXPECT_EQ (options.mixFile, folder.getFile().getChildFile (c.mixName)) << c.args.joinIntoString (" ");
    }
}

TEST (RenderInputs, ASavedChainPlaysAsManyTimesAsBarsSays)
{
    // Factory patterns 3 and 4: "Classic Hse Fill" at 124 and "Deep House" at 120 beats per minute, four steps a
    // beat, the bass drum on steps 0, 4, 8 and 12 of both.
    constexpr double rate = 48000.0;
    const double stepSamples[] = { rate * 60.0 / 124.0 / 4.0, rate * 60.0 / 120.0 / 4.0 };
    const int bassDrumSteps[] = { 0, 4, 8, 12 };

    juce::TemporaryFile support ("support"), folder ("render");
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());

    // A state of the machine with each voice on an output of its own and the chain of slots 3 and 4 of the first
    // bank, written as XML text.
    const auto makeMachine = [&]
    {
        auto machine = TestDrumMachine::start (support.getFile());

        for (int v = 0; v < 7; ++v)
            machine->setCurrentOutputAssign (v, v + 1);

        return machine;
    };

    juce::MemoryBlock blob;
    makeMachine()->getStateInformation (blob);
    auto state = StateBlob::decode (blob.getData(), (int) blob.getSize());
    ASSERT_NE (state, nullptr);
    auto* kv = XmlHelpers::findChild (*state, "KVState");
    ASSERT_NE (kv, nullptr);
    auto* chain = XmlHelpers::findChild (*kv, "ChainPatterns");
    ASSERT_NE (chain, nullptr);
    chain->setAttribute ("first", 2);
    chain->setAttribute ("last", 3);
    chain->setAttribute ("bank", 0);
    const auto stateFile = dir.getChildFile ("chain.xml");
    ASSERT_TRUE (XmlHelpers::writeToFile (*state, stateFile));

    juce::String error;
    const auto options = RenderOptions::parse ({ "--state", stateFile.getFullPathName(), "--bars", "2" }, dir, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    const ScopedPluginFactory factory ([&] { return makeMachine().release(); });
    const auto result = RenderJob (options).run();
    ASSERT_TRUE (result.error.isEmpty()) << result.error;

    // The render's first hit, at sample 0, counts like every other. Past the second pass the next one's first
    // step may start before the transport stops.
    std::vector<double> expected;
    double passStart = 0.0;

    for (int pass = 0; pass < 2; ++pass)
        for (const auto samplesPerStep : stepSamples)
        {
            for (const auto step : bassDrumSteps)
                expected.push_back (passStart + step * samplesPerStep);

            passStart += 16 * samplesPerStep;
        }

    const auto hits = findHits (readWavChannels (options.bussesFile), 0, 0, (int) passStart);
    ASSERT_EQ (hits.size(), expected.size());

    // The bass drum reaches a fifth of its peak within a millisecond of its step.
    for (size_t h = 0; h < hits.size(); ++h)
        EXPECT_NEAR (hits[h], expected[h] + 24.0, 24.0) << "hit " << h;
}

TEST (RenderInputs, AKitByProgramChangeSoundsAsTheSameKitRestoredFromAState)
{
    juce::TemporaryFile scratch ("render-inputs");
    const auto dir = scratch.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto log = dir.getChildFile ("log.txt"), state = dir.getChildFile ("clicky.state");
    const juce::StringArray pattern { "--pattern", "1", "--bars", "2" };

    const auto render = [&] (juce::StringArray args, const char* name)
    {
        args.addArray (pattern);
        args.add (dir.getChildFile (name).getFullPathName());
        const auto run = runRender (args, log);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        juce::MemoryBlock mix, busses;
        dir.getChildFile (name).loadFileAsData (mix);
        dir.getChildFile (juce::String (name).replace (".wav", "-busses.wav")).loadFileAsData (busses);
        return std::pair { mix, busses };
    };

    const auto byProgramChange = render ({ "--kit", "Clicky", "--save-state", state.getFullPathName() }, "kit.wav");
    const auto restored = render ({ "--state", state.getFullPathName() }, "restored.wav");
    const auto plain = render ({}, "plain.wav");

    ASSERT_GT (byProgramChange.first.getSize(), 1000u);
    EXPECT_NE (byProgramChange.first, plain.first) << "the kit must change the sound for the test to show anything";
    EXPECT_TRUE (byProgramChange.first == restored.first) << "the mix differs";
    EXPECT_TRUE (byProgramChange.second == restored.second) << "the busses differ";
}

TEST (RenderInputs, AnInputThroughTheSystemsLinksToOpenFilesIsReachedAsTheSystemReachesIt)
{
    // /dev/fd/N and /dev/stdin lead to what the program has open, through links whose text names no file: a file
    // whose name was removed is read, a pipe is refused for what it is, and a descriptor that is not open is
    // a file that is not there.
    juce::TemporaryFile scratch ("render-inputs");
    const auto dir = scratch.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto log = dir.getChildFile ("log.txt"), state = dir.getChildFile ("clicky.state");
    const auto clicky = runRender ({ "--kit", "Clicky", "--pattern", "1", "--bars", "1", "--save-state",
                                     state.getFullPathName(), dir.getChildFile ("kit.wav").getFullPathName() },
                                   log);
    ASSERT_EQ (clicky.exitCode, 0) << clicky.output;
    juce::MemoryBlock expected;
    ASSERT_TRUE (dir.getChildFile ("kit.wav").loadFileAsData (expected));

    // Open in this process without close-on-exec, so that the render has them open too.
    const auto removed = dir.getChildFile ("removed.state");
    ASSERT_TRUE (state.copyFileTo (removed));
    const auto removedFd = ::open (removed.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (removedFd, 0);
    ASSERT_TRUE (removed.deleteFile());
    int pipeFds[2] = { -1, -1 };
    ASSERT_EQ (::pipe (pipeFds), 0);
    const auto notOpen = ::fcntl (pipeFds[1], F_DUPFD, 900);
    ASSERT_GE (notOpen, 900);
    ::close (notOpen);

    const struct
    {
        const char* what;
        int fd;
        int exitCode;
        const char* says; // in the output
    } cases[] = {
        { "an open file whose name was removed", removedFd, 0, "wrote " },
        { "a pipe", pipeFds[0], failedRender, "\" is not a regular file" },
        { "a descriptor that is not open", notOpen, refusedArguments, "\": there is no such file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto mix = dir.getChildFile ("through.wav");
        mix.deleteFile();
        const auto run =
            runRender ({ "--state", "/dev/fd/" + juce::String (c.fd), "--bars", "1", mix.getFullPathName() }, log);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;

        if (c.exitCode == 0)
        {
            juce::MemoryBlock played;
            EXPECT_TRUE (mix.loadFileAsData (played));
            EXPECT_TRUE (played == expected) << "the state read is not the one the descriptor holds";
        }
        else
        {
            EXPECT_FALSE (mix.exists());
        }
    }

    for (const auto fd : { removedFd, pipeFds[0], pipeFds[1] })
        ::close (fd);
}
