// The play window's transport as the plug-in's play head reads it, through the host callbacks alone.

#include "HostTransport.h"

#include <gtest/gtest.h>

namespace
{
// Every field starts at a value the tests never expect, so a callback that leaves an output
// unwritten fails the comparison.
struct Reading
{
    double beat = -1.0, tempo = -1.0, sample = -1.0, downBeat = -1.0;
    bool playing = false, changed = false;
};

// Calls all three host callbacks with the transport's user data and expects noErr from each. The
// meter outputs start at 0 and cycling starts true, so the 4/4 and no-cycle checks pass only if
// the callbacks write them.
Reading read (HostTransport& transport)
{
    const auto callbacks = transport.getCallbacks();
    Reading r;
    std::uint32_t toNextBeat = 0, denominator = 0;
    float numerator = 0.0f;
    bool cycling = true;
    double cycleStart = -1.0, cycleEnd = -1.0;

    EXPECT_EQ (callbacks.beatAndTempoProc (callbacks.hostUserData, &r.beat, &r.tempo), AudioUnitStatus::noErr);
    EXPECT_EQ (
        callbacks.musicalTimeLocationProc (callbacks.hostUserData, &toNextBeat, &numerator, &denominator, &r.downBeat),
        AudioUnitStatus::noErr);
    EXPECT_EQ (callbacks.transportStateProc (callbacks.hostUserData, &r.playing, &r.changed, &r.sample, &cycling,
                                             &cycleStart, &cycleEnd),
               AudioUnitStatus::noErr);
    EXPECT_EQ (numerator, 4.0f);
    EXPECT_EQ (denominator, 4u);
    EXPECT_FALSE (cycling);
    return r;
}

TEST (HostTransport, PlayingMovesThePositionAtTheTempoAndStoppingReturnsToTheStart)
{
    HostTransport transport;
    transport.setTempo (150.0);

    // One second of samples while stopped must leave the beat at 0.
    transport.advance (44100, 44100.0);
    auto r = read (transport);
    EXPECT_EQ (r.beat, 0.0) << "a stopped transport stands still";
    EXPECT_FALSE (r.playing);
    EXPECT_FALSE (r.changed);

    transport.setPlaying (true);
    r = read (transport);
    EXPECT_TRUE (r.playing);
    EXPECT_TRUE (r.changed);
    // Reading clears the changed flag: the first read after setPlaying reports the change and the
    // next one does not.
    EXPECT_FALSE (read (transport).changed) << "a change is told once";

    // Four seconds at 150 bpm are ten beats: the third bar, whose downbeat is beat 8.
    for (int block = 0; block < 4; ++block)
        transport.advance (44100, 44100.0);
    r = read (transport);
    EXPECT_DOUBLE_EQ (r.beat, 10.0);
    EXPECT_DOUBLE_EQ (r.tempo, 150.0);
    // The sample position counts the samples played: four blocks of 44100.
    EXPECT_DOUBLE_EQ (r.sample, 4.0 * 44100.0);
    EXPECT_DOUBLE_EQ (r.downBeat, 8.0);

    transport.setPlaying (false);
    r = read (transport);
    EXPECT_FALSE (r.playing);
    EXPECT_TRUE (r.changed);
    EXPECT_DOUBLE_EQ (r.beat, 10.0) << "the render thread rewinds, on its next block";

    // The next advance does the rewind, whatever its size: beat and sample go to 0 rather than on
    // by 512 samples.
    transport.advance (512, 44100.0);
    r = read (transport);
    EXPECT_EQ (r.beat, 0.0);
    EXPECT_EQ (r.sample, 0.0);
}

TEST (HostTransport, KeepsTheTempoWithinItsRange)
{
    // A tempo below minTempo or above maxTempo is clamped to that bound. 97.5 lies inside the
    // range and must come back exactly, so a fractional tempo is not rounded.
    const std::pair<double, double> cases[] = { { 10.0, HostTransport::minTempo },
                                                { 97.5, 97.5 },
                                                { 1000.0, HostTransport::maxTempo } };

    for (const auto& [asked, kept] : cases)
    {
        HostTransport transport;
        transport.setTempo (asked);
        EXPECT_EQ (read (transport).tempo, kept) << asked;
    }
}
} // namespace
