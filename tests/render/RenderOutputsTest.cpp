// What karvelon_render does to its outputs when they cannot all be written: the program itself runs as a
// child, so that exit codes, signals and file-size limits are real.

#include "../support/PermissionOverrides.h"
#include "../support/TestDrumMachine.h"
#include "../support/TestPluginEntry.h"
#include "RenderJob.h"
#include "WavOutput.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using PermissionOverrides::characterDevicePath;
using PermissionOverrides::runsAsRoot;

const juce::String oldMix = "old mix", oldBusses = "old busses", oldState = "old state";
const juce::StringArray onePass { "--pattern", "1", "--bars", "1" };

struct Outcome
{
    int exitCode = -1;   // the status the program exited with
    int killedBy = 0;    // the signal that ended it instead
    juce::String output; // stdout and stderr together
};

enum class WhileRunning
{
    nothing,
    interrupt, // SIGINT once the render writes
    terminate  // SIGTERM once the render writes
};

/** Waits until a temporary WAV file in folder holds at least a megabyte: the render loop is running. */
bool waitForTheRender (const juce::File& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (std::chrono::steady_clock::now() < deadline)
    {
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*_temp*.wav"))
            if (file.getSize() >= (1 << 20))
                return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return false;
}

/** Runs karvelon_render with args, its temporary folder tmp, under a file-size limit when one is given. */
Outcome runProgram (const juce::StringArray& args, const juce::File& tmp, std::optional<rlim_t> fileSizeLimit = {},
                    WhileRunning whileRunning = WhileRunning::nothing, const juce::File& outputFolder = {})
{
    // Everything the child needs is made before the fork: after it only async-signal-safe calls are made.
    std::vector<std::string> argStrings { KARVELON_RENDER_PROGRAM };

    for (const auto& arg : args)
        argStrings.push_back (arg.toStdString());

    std::vector<char*> argv;

    for (auto& arg : argStrings)
        argv.push_back (arg.data());

    argv.push_back (nullptr);

    std::vector<std::string> envStrings { "TMPDIR=" + tmp.getFullPathName().toStdString() };

    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (std::string (*variable).rfind ("TMPDIR=", 0) != 0)
            envStrings.emplace_back (*variable);

    std::vector<char*> envp;

    for (auto& variable : envStrings)
        envp.push_back (variable.data());

    envp.push_back (nullptr);

    const auto log = tmp.getSiblingFile ("output.txt");
    const auto logFd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);

    if (logFd < 0)
        return {};

    const auto dropOverrides = runsAsRoot();
    const auto pid = ::fork();

    if (pid == 0)
    {
        if (fileSizeLimit)
        {
            const rlimit limit { *fileSizeLimit, *fileSizeLimit };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }

        // A write past the limit then fails with EFBIG instead of killing the program.
        ::signal (SIGXFSZ, SIG_IGN);
        ::dup2 (logFd, STDOUT_FILENO);
        ::dup2 (logFd, STDERR_FILENO);

        // Root may write into any folder: the child loses the capabilities that let root pass over
        // permissions (from the bounding set, so that they stay lost across exec), and a folder without
        // write permission refuses it as it refuses a user. It keeps root's identity, so it reaches a
        // build in a folder only root may enter.
        if (dropOverrides)
            for (const auto capability : PermissionOverrides::capabilities)
                if (::prctl (PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
                    ::_exit (126);

        ::execve (argv[0], argv.data(), envp.data());
        ::_exit (127);
    }

    ::close (logFd);
    Outcome outcome;

    if (pid < 0)
        return outcome;

    if (whileRunning != WhileRunning::nothing)
    {
        const auto running = waitForTheRender (outputFolder);
        EXPECT_TRUE (running) << "the render never started writing";
        ::kill (pid, whileRunning == WhileRunning::interrupt ? SIGINT : SIGTERM);
    }

    int status = 0;
    ::waitpid (pid, &status, 0);

    if (WIFEXITED (status))
        outcome.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        outcome.killedBy = WTERMSIG (status);

    outcome.output = log.loadFileAsString();
    return outcome;
}

/** A folder of the test's own: out/ holds the old outputs, readOnly/ old outputs in a folder no one may
    write into, tmp/ the program's temporary folder. */
struct Fixture
{
    Fixture()
    {
        root.getFile().createDirectory();
        out.createDirectory();
        readOnly.createDirectory();
        tmp.createDirectory();

        for (const auto& folder : { out, readOnly })
        {
            folder.getChildFile ("song.wav").replaceWithText (oldMix);
            folder.getChildFile ("song-busses.wav").replaceWithText (oldBusses);
            folder.getChildFile ("state.kvstate").replaceWithText (oldState);
        }
    }

    ~Fixture()
    {
        ::chmod (readOnly.getFullPathName().toRawUTF8(), 0755);
        root.getFile().deleteRecursively();
    }

    /** Locks readOnly: the children may read it, and may not write into it. */
    void finish()
    {
        ::chmod (readOnly.getFullPathName().toRawUTF8(), 0555);
    }

    /** The argument with "{out}", "{readOnly}" and "{device}" made paths. */
    juce::String expand (const juce::String& arg) const
    {
        return arg.replace ("{out}", out.getFullPathName())
            .replace ("{readOnly}", readOnly.getFullPathName())
            .replace ("{device}", characterDevicePath (out));
    }

    juce::TemporaryFile root { "outputs" };
    juce::File out = root.getFile().getChildFile ("out"), readOnly = root.getFile().getChildFile ("readOnly"),
               tmp = root.getFile().getChildFile ("tmp");
};

/** The sizes of the two files of one pass of pattern 1 at 48 kHz, as the program writes them. */
struct Reference
{
    juce::int64 mixBytes = 0, bussesBytes = 0;
    juce::MemoryBlock bussesHeader, mixHeader;

    static const Reference& get()
    {
        static const Reference reference = []
        {
            Fixture fixture;
            fixture.finish();
            auto args = onePass;
            args.add (fixture.out.getChildFile ("reference.wav").getFullPathName());
            const auto outcome = runProgram (args, fixture.tmp);
            EXPECT_EQ (outcome.exitCode, 0) << outcome.output;

            Reference r;
            const auto mix = fixture.out.getChildFile ("reference.wav");
            const auto busses = fixture.out.getChildFile ("reference-busses.wav");
            r.mixBytes = mix.getSize();
            r.bussesBytes = busses.getSize();
            mix.createInputStream()->readIntoMemoryBlock (r.mixHeader, 104);
            busses.createInputStream()->readIntoMemoryBlock (r.bussesHeader, 104);
            return r;
        }();

        return reference;
    }
};

bool isSymbolicLink (const juce::File& file)
{
    struct stat info
    {
    };

    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace

TEST (RenderOutputs, AnOutputThatCannotBeWrittenFailsTheRenderAndKeepsEveryOldFile)
{
    const auto& reference = Reference::get();
    ASSERT_GT (reference.bussesBytes, 2 << 20) << "the busses file must outgrow the writer's buffer";

    const struct
    {
        const char* situation;
        juce::StringArray args; // after one pass of pattern 1; {out} and {readOnly} are the fixture's folders
        std::optional<rlim_t> fileSizeLimit;
        WhileRunning whileRunning;
        int exitCode;
        const char* says;
    } cases[] = {
        // Both files fail part way: the busses file after its first megabyte.
        { "file-size limit", { "{out}/song.wav" }, 1 << 20, WhileRunning::nothing, 1, "File too large" },
        // Every buffered write succeeds; only the last flush of the busses file goes past the limit.
        { "file-size limit at the last flush",
          { "{out}/song.wav" },
          (rlim_t) reference.bussesBytes - 100,
          WhileRunning::nothing,
          1,
          "song-busses.wav\": File too large" },
        { "character device",
          { "--save-state", "{device}", "{out}/song.wav" },
          {},
          WhileRunning::nothing,
          1,
          "\"{device}\": it is a character device" },
        { "symbolic link",
          { "--save-state", "{out}/link.kvstate", "{out}/song.wav" },
          {},
          WhileRunning::nothing,
          1,
          "link.kvstate\": it is a symbolic link" },
        { "named pipe", { "{out}/fifo.wav" }, {}, WhileRunning::nothing, 1, "fifo.wav\": it is a named pipe" },
        // The command line already refuses a folder, as a bad argument.
        { "folder", { "{out}/folder.wav" }, {}, WhileRunning::nothing, 2, "folder-busses.wav\": it is a folder" },
        // Refused before the render: under the file-size limit a render that started would fail otherwise.
        { "saved state in a read-only folder",
          { "--save-state", "{readOnly}/state.kvstate", "{out}/song.wav" },
          1 << 20,
          WhileRunning::nothing,
          1,
          "cannot write \"{readOnly}/state.kvstate\": Permission denied" },
        { "output in a read-only folder",
          { "{readOnly}/song.wav" },
          {},
          WhileRunning::nothing,
          1,
          "cannot write \"{readOnly}/song.wav\": Permission denied" },
        { "output folder that cannot be made",
          { "{out}/song.wav/inside.wav" },
          {},
          WhileRunning::nothing,
          1,
          "inside.wav\": \"{out}/song.wav\" is not a folder" },
        { "SIGINT",
          { "--pattern", "1", "--bars", "100", "{out}/song.wav" },
          {},
          WhileRunning::interrupt,
          130,
          "interrupted" },
        { "SIGTERM",
          { "--pattern", "1", "--bars", "100", "{out}/song.wav" },
          {},
          WhileRunning::terminate,
          130,
          "interrupted" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.situation);

        Fixture fixture;

        const bool writesToTheDevice = c.args.contains ("{device}");

        if (const auto made =
                writesToTheDevice ? PermissionOverrides::makeCharacterDevice (fixture.out) : juce::Result::ok();
            made.failed())
        {
            std::cout << "[  SKIPPED ] " << c.situation << ": no device node can be made here ("
                      << made.getErrorMessage() << ")" << std::endl;
            continue;
        }

        const auto link = fixture.out.getChildFile ("link.kvstate");
        fs::create_symlink ("state.kvstate", link.getFullPathName().toStdString());
        ASSERT_EQ (::mkfifo (fixture.out.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0666), 0);
        ASSERT_TRUE (fixture.out.getChildFile ("folder-busses.wav").createDirectory());
        fixture.finish();

        juce::StringArray args;

        if (c.whileRunning == WhileRunning::nothing)
            args = onePass;

        for (const auto& arg : c.args)
            args.add (fixture.expand (arg));

        const auto outcome = runProgram (args, fixture.tmp, c.fileSizeLimit, c.whileRunning, fixture.out);
        EXPECT_EQ (outcome.killedBy, 0);
        EXPECT_EQ (outcome.exitCode, c.exitCode) << outcome.output;
        EXPECT_TRUE (outcome.output.contains (fixture.expand (c.says))) << outcome.output;
        EXPECT_FALSE (outcome.output.contains ("wrote")) << outcome.output;

        for (const auto& folder : { fixture.out, fixture.readOnly })
        {
            EXPECT_EQ (folder.getChildFile ("song.wav").loadFileAsString(), oldMix);
            EXPECT_EQ (folder.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
            EXPECT_EQ (folder.getChildFile ("state.kvstate").loadFileAsString(), oldState);
            EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*_temp*").size(), 0)
                << "temporary files left in " << folder.getFullPathName();
        }

        EXPECT_TRUE (isSymbolicLink (link));
        EXPECT_TRUE (fixture.out.getChildFile ("folder-busses.wav").isDirectory());
        EXPECT_FALSE (fixture.out.getChildFile ("folder.wav").exists());
        EXPECT_FALSE (fixture.out.getChildFile ("fifo-busses.wav").exists());
        EXPECT_EQ (fixture.tmp.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << "the private settings folder was left in the temporary folder";

        struct stat info
        {
        };

        if (writesToTheDevice)
        {
            EXPECT_TRUE (::stat (characterDevicePath (fixture.out).toRawUTF8(), &info) == 0 && S_ISCHR (info.st_mode));
        }
    }
}

TEST (RenderOutputs, ARenderThatWouldNotFitInTheFreeSpaceIsRefusedWithTheSizes)
{
    const auto& reference = Reference::get();
    const auto needed = reference.mixBytes + reference.bussesBytes;
    juce::TemporaryFile support ("support");
    const ScopedPluginFactory factory ([&] { return TestDrumMachine::start (support.getFile()).release(); });

    // One byte short is refused before anything is written; exactly enough renders.
    const struct
    {
        juce::int64 freeBytes;
        int exitCode;
    } cases[] = { { needed - 1, 1 }, { needed, 0 } };

    for (const auto& c : cases)
    {
        Fixture fixture;
        auto args = onePass;
        args.add (fixture.out.getChildFile ("song.wav").getFullPathName());
        juce::String error;
        const auto options = RenderOptions::parse (args, fixture.out, error);
        ASSERT_TRUE (error.isEmpty()) << error;

        juce::File asked;
        const auto result = RenderJob (options,
                                       [&] (const juce::File& folder)
                                       {
                                           asked = folder;
                                           return c.freeBytes;
                                       })
                                .run();

        EXPECT_EQ (asked, fixture.out);
        EXPECT_EQ (result.getExitCode(), c.exitCode) << result.error;

        if (c.exitCode == 0)
        {
            EXPECT_EQ (fixture.out.getChildFile ("song.wav").getSize(), reference.mixBytes);
            EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").getSize(), reference.bussesBytes);
            continue;
        }

        EXPECT_EQ (result.error, "not enough free space in \"" + fixture.out.getFullPathName() +
                                     "\": the render needs " + juce::String (needed) + " bytes (" +
                                     juce::String (reference.mixBytes) + " for the mix, " +
                                     juce::String (reference.bussesBytes) + " for the busses), " +
                                     juce::String (needed - 1) + " bytes are free");
        EXPECT_EQ (fixture.out.getChildFile ("song.wav").loadFileAsString(), oldMix);
        EXPECT_EQ (fixture.out.getChildFile ("song-busses.wav").loadFileAsString(), oldBusses);
        EXPECT_EQ (fixture.out.findChildFiles (juce::File::findFiles, false, "*_temp*").size(), 0);
    }
}

TEST (RenderOutputs, TheBussesFileHasAnExtensibleFormatChunkAndTheMixAPlainOne)
{
    const auto& reference = Reference::get();
    const auto frames = (reference.bussesBytes - 104) / 64;
    ASSERT_EQ ((reference.mixBytes - 104) / 8, frames);

    const auto le32 = [] (juce::int64 v)
    {
        return std::array<juce::uint8, 4> { (juce::uint8) v, (juce::uint8) (v >> 8), (juce::uint8) (v >> 16),
                                            (juce::uint8) (v >> 24) };
    };
    const auto bytes = [] (std::initializer_list<std::array<juce::uint8, 4>> words, std::vector<juce::uint8> tail)
    {
        std::vector<juce::uint8> all;

        for (const auto& w : words)
            all.insert (all.end(), w.begin(), w.end());

        all.insert (all.end(), tail.begin(), tail.end());
        return all;
    };
    const auto tag = [] (const char* t)
    {
        return std::array<juce::uint8, 4> { (juce::uint8) t[0], (juce::uint8) t[1], (juce::uint8) t[2],
                                            (juce::uint8) t[3] };
    };
    const auto asVector = [] (const juce::MemoryBlock& block)
    {
        return std::vector<juce::uint8> (static_cast<const juce::uint8*> (block.getData()),
                                         static_cast<const juce::uint8*> (block.getData()) + block.getSize());
    };

    // RIFF, padding that RF64's ds64 chunk could take, then the fmt chunk: WAVE_FORMAT_EXTENSIBLE (0xfffe),
    // 16 channels, 48000 Hz, 3072000 bytes a second, 64 bytes a frame, 32 bits; 22 bytes of extension,
    // 32 valid bits, no speaker positions (mask 0), the IEEE float sub-format.
    auto busses = bytes ({ tag ("RIFF"), le32 (reference.bussesBytes - 8), tag ("WAVE"), tag ("JUNK"), le32 (28) },
                         std::vector<juce::uint8> (28, 0));
    const auto bussesFormat =
        bytes ({ tag ("fmt "),
                 le32 (40),
                 { 0xfe, 0xff, 16, 0 },
                 le32 (48000),
                 le32 (3072000),
                 { 64, 0, 32, 0 },
                 { 22, 0, 32, 0 },
                 le32 (0) },
               { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 });
    busses.insert (busses.end(), bussesFormat.begin(), bussesFormat.end());
    const auto bussesData = bytes ({ tag ("data"), le32 (frames * 64) }, {});
    busses.insert (busses.end(), bussesData.begin(), bussesData.end());
    EXPECT_EQ (asVector (reference.bussesHeader), busses);

    // The stereo mix keeps the plain 16-byte chunk of WAVE_FORMAT_IEEE_FLOAT (3), with longer padding.
    auto mix = bytes ({ tag ("RIFF"), le32 (reference.mixBytes - 8), tag ("WAVE"), tag ("JUNK"), le32 (52) },
                      std::vector<juce::uint8> (52, 0));
    const auto mixRest = bytes ({ tag ("fmt "),
                                  le32 (16),
                                  { 3, 0, 2, 0 },
                                  le32 (48000),
                                  le32 (384000),
                                  { 8, 0, 32, 0 },
                                  tag ("data"),
                                  le32 (frames * 8) },
                                {});
    mix.insert (mix.end(), mixRest.begin(), mixRest.end());
    EXPECT_EQ (asVector (reference.mixHeader), mix);
}

TEST (RenderOutputs, AFilePastFourGigabytesBecomesRF64AndReadsWhole)
{
    // A RIFF file counts its bytes after the first eight in 32 bits: 96 header bytes and the samples.
    constexpr juce::int64 largestRiffData = 0xffffffffLL - 96;

    const struct
    {
        int channels;
        juce::int64 dataBytes;
        const char* form;
    } cases[] = {
        { 2, largestRiffData / 8 * 8, "RIFF" },    { 2, largestRiffData / 8 * 8 + 8, "RF64" },
        { 16, largestRiffData / 64 * 64, "RIFF" }, { 16, largestRiffData / 64 * 64 + 64, "RF64" },
        { 16, 24LL * 3600 * 192000 * 64, "RF64" }, // a day at 192 kHz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.dataBytes) + " bytes");
        juce::MemoryBlock file (WavOutput::headerBytes + 4096, true);
        WavOutput::fillHeader (static_cast<char*> (file.getData()), c.channels, 48000.0, c.dataBytes);
        EXPECT_EQ (file.toString().substring (0, 4), c.form);

        // JUCE's reader takes the length from the header, not from the bytes that follow it.
        juce::WavAudioFormat wav;
        const std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (file, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, (unsigned) c.channels);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->lengthInSamples, c.dataBytes / (c.channels * 4));
    }
}
