#include "midi/MidiBufferWriter.h"

#include "RealtimeTrap.h"
#include "ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
/** An event as a test writes it: its sample and its bytes. */
using Event = std::pair<int, std::vector<juce::uint8>>;
using Events = std::vector<Event>;

Event note (int sample, int key)
{
    const auto m = juce::MidiMessage::noteOn (1, key, (juce::uint8) 100);
    return { sample, { m.getRawData(), m.getRawData() + m.getRawDataSize() } };
}

/** A system exclusive message of numBytes bytes, tagged so that it can be told apart. */
Event sysEx (int sample, int numBytes, juce::uint8 tag)
{
    std::vector<juce::uint8> bytes ((size_t) numBytes, tag);
    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    return { sample, bytes };
}

/** The buffer JUCE's own addEvent builds from the events. */
juce::MidiBuffer addedOneByOne (const Events& events)
{
    juce::MidiBuffer buffer;

    for (const auto& [sample, bytes] : events)
        buffer.addEvent (bytes.data(), (int) bytes.size(), sample);

    return buffer;
}

Events eventsOf (const juce::MidiBuffer& buffer)
{
    Events events;

    for (const auto meta : buffer)
        events.push_back ({ meta.samplePosition, { meta.data, meta.data + meta.numBytes } });

    return events;
}

/** n short notes, evenly over a block of 512 samples. */
juce::MidiBuffer manyNotes (int n)
{
    juce::MidiBuffer buffer;

    for (int i = 0; i < n; ++i)
        MidiBufferWriter::append (buffer, juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100),
                                  (int) ((long) i * 512 / n));

    return buffer;
}
} // namespace

TEST (MidiBufferWriter, AppendAndCopyBuildTheBufferThatAddEventBuilds)
{
    const Events events { note (0, 36),    sysEx (0, 40, 1), note (0, 38),         { 3, { 0xf8 } },
                          sysEx (7, 2, 0), note (7, 42),     sysEx (512, 65535, 2) };
    juce::MidiBuffer appended;

    for (const auto& [sample, bytes] : events)
        MidiBufferWriter::append (appended, bytes.data(), (int) bytes.size(), sample);

    EXPECT_TRUE (appended.data == addedOneByOne (events).data);
    EXPECT_EQ (eventsOf (appended), events);

    juce::MidiBuffer copied = addedOneByOne ({ note (5, 60), note (9, 61) });
    MidiBufferWriter::copy (appended, copied);
    EXPECT_TRUE (copied.data == appended.data);
}

TEST (MidiBufferWriter, MergeAheadPutsEachEventAheadOfTheBuffersOwnOnItsSample)
{
    struct Case
    {
        const char* name;
        Events own, added, expected;
    };

    const Case cases[] = {
        { "nothing added", { note (0, 1), note (4, 2) }, {}, { note (0, 1), note (4, 2) } },
        { "into an empty buffer", {}, { note (2, 1), note (2, 2) }, { note (2, 1), note (2, 2) } },
        { "ahead of the buffer's events on the same sample",
          { note (0, 1), note (5, 2), note (5, 3) },
          { note (5, 10), note (5, 11) },
          { note (0, 1), note (5, 10), note (5, 11), note (5, 2), note (5, 3) } },
        { "before, between and after",
          { note (3, 1), note (8, 2) },
          { note (0, 10), note (4, 11), note (9, 12) },
          { note (0, 10), note (3, 1), note (4, 11), note (8, 2), note (9, 12) } },
        { "long events on both sides move whole",
          { sysEx (0, 50, 1), note (1, 2), sysEx (1, 30, 3), note (6, 4) },
          { sysEx (1, 20, 10), note (6, 11), sysEx (7, 100, 12) },
          { sysEx (0, 50, 1), sysEx (1, 20, 10), note (1, 2), sysEx (1, 30, 3), note (6, 11), note (6, 4),
            sysEx (7, 100, 12) } },
    };

    for (const auto& c : cases)
    {
        auto buffer = addedOneByOne (c.own);
        const auto added = addedOneByOne (c.added);

        // With room for the added events it merges in place: nothing allocated.
        buffer.ensureSize ((size_t) (buffer.data.size() + added.data.size()));
        RealtimeTrap trap;

        {
            const RealtimeTrap::ScopedMark renderThread (trap);
            MidiBufferWriter::mergeAhead (added, buffer);
        }

        EXPECT_TRUE (trap.isClean()) << c.name << "\n" << trap.describe();
        EXPECT_EQ (eventsOf (buffer), c.expected) << c.name;
    }
}

// Both writers must cost time in proportion to the events, not the square: each is timed on n and on 8n
// events, by the thread's CPU time (a busy machine does not skew the ratio), and the ratio must stay near 8.
// The quadratic forms (JUCE's addEvent, an insert per event) give about 64.
TEST (MidiBufferWriter, WritingCostsTimeInProportionToTheEvents)
{
    constexpr int n = 16384, runs = 5;
    constexpr double maxRatio = 16.0;

    const auto appendCost = [] (int numEvents)
    {
        juce::MidiBuffer buffer;
        const auto noteOn = juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100);
        return leastThreadCpuSeconds (
            runs, [&] { buffer.clear(); },
            [&]
            {
                for (int i = 0; i < numEvents; ++i)
                    MidiBufferWriter::append (buffer, noteOn, i / 64);
            });
    };

    // A sixteenth as many events merged into a block as it holds, spread over the same samples.
    const auto mergeCost = [] (int numEvents)
    {
        const auto own = manyNotes (numEvents);
        const auto added = manyNotes (numEvents / 16);
        juce::MidiBuffer buffer;
        return leastThreadCpuSeconds (
            runs,
            [&]
            {
                MidiBufferWriter::copy (own, buffer);
                buffer.ensureSize ((size_t) (own.data.size() + added.data.size()));
            },
            [&] { MidiBufferWriter::mergeAhead (added, buffer); });
    };

    const std::pair<const char*, double> ratios[] = { { "append", appendCost (8 * n) / appendCost (n) },
                                                      { "merge ahead", mergeCost (8 * n) / mergeCost (n) } };

    for (const auto& [name, ratio] : ratios)
        EXPECT_LT (ratio, maxRatio) << name;
}
