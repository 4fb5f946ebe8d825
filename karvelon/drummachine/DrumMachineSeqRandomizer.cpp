/*
 * Drives the pattern randomizer: it fills chosen instruments of one pattern with random steps and
 * gives each of their ranked steps a rank, which a per-instrument threshold compares to decide
 * which steps stay. A fill stays pending until it is accepted, which clears the thinned steps, or
 * restored from the backup taken when the randomizer was turned on. Seeds come from a generator
 * reseeded for each sequence and kept in a bounded history, so earlier sequences can be
 * regenerated. A swappable wall-clock function, exchanged by ScopedWallClock, is kept here as
 * well.
 */
#include "DrumMachineSeq.h"

#include <ctime>

namespace
{
std::int64_t systemWallClockSeconds()
{
    return (std::int64_t) std::time (nullptr);
}

// Every getWallClockSeconds call goes through this clock. It is atomic so that a swap and a read
// on different threads each see one whole value.
std::atomic<DrumMachineSeq::WallClock> wallClock { systemWallClockSeconds };

// Seeds are drawn below this and shifted by one, giving 1..1000000, so a drawn seed is never 0.
constexpr std::uint32_t seedRange = 1000000;
// 1/16: the ranks of a 16-step permutation span 0 to 0.9375.
constexpr float rankStep = 0.0625f;
} // namespace

//==============================================================================
DrumMachineSeq::ScopedWallClock::ScopedWallClock (WallClock clock) : previous (wallClock.exchange (clock)) {}

// Puts back the clock that was in force when this scope began, so nested scopes unwind in reverse
// order.
DrumMachineSeq::ScopedWallClock::~ScopedWallClock()
{
    wallClock = previous;
}

std::int64_t DrumMachineSeq::getWallClockSeconds()
{
    return wallClock.load()();
}

//==============================================================================
void DrumMachineSeq::turnOnRandomizer()
{
    clearRandomizerMemory();
    // The pattern is kept by pointer. isStepThinnedByRandomizer reports only steps of this exact
    // pattern, and restore later returns it to the backup taken here.
    randomizedPattern = getEditedPattern();
    backupPatternToBeRandomized (randomizedPattern.load());
}

void DrumMachineSeq::switchRandomizerToCurrentlyEditedPattern()
{
    turnOnRandomizer();
}

void DrumMachineSeq::setRandomizedPatternToCurrentlyEdited()
{
    turnOnRandomizer();
}

void DrumMachineSeq::turnOffRandomizer()
{
    // Restoring reads randomizedPattern, so it must run before the pointer is cleared.
    restoreRandomizedPattern();
    randomizedPattern = nullptr;
    clearRandomizerMemory();
}

void DrumMachineSeq::clearRandomizerMemory()
{
    randomizerFilled = false;

    // Flags first: a track whose ranks are gone must not be thinned by them meanwhile.
    for (auto& flag : randomized)
        flag = false;

    for (auto& ranks : rankValues)
        for (auto& rank : ranks)
            rank = noRank;
}

//==============================================================================
void DrumMachineSeq::randSequence (const bool* selection, bool flam)
{
    // A pending fill is accepted first, so the thinning chosen for the previous sequence is
    // applied before new ranks replace it.
    if (randomizerFilled.load())
        acceptRandomizedPattern();

    clearRandomizerMemory();
    void* const pattern = randomizedPattern.load();

    for (int i = 0; i < numInstruments; ++i)
    {
        // A null selection randomizes no instrument, yet the fill is still marked pending at the
        // end.
        if (selection == nullptr || ! selection[i])
            continue;

        // A random permutation of 0-15: each k goes in at a random place of the list built so far.
        std::array<int, rankedSteps> order {};
        int size = 0;

        for (int k = 0; k < rankedSteps; ++k)
        {
            // Example: k = 0 goes to 0, giving [0]; k = 1 drawn at 0 gives [1, 0]; k = 2 drawn at
            // 1 gives [1, 2, 0]. After 16 rounds each of 0..15 appears once.
            const int at = (int) generator.uniformBelow ((std::uint32_t) size + 1);

            for (int j = size; j > at; --j)
                order[(size_t) j] = order[(size_t) j - 1];

            order[(size_t) at] = k;
            ++size;
        }

        for (int s = 0; s < rankedSteps; ++s)
            rankValues[(size_t) i][(size_t) s] = (float) order[(size_t) s] * rankStep;

        randomized[(size_t) i] = true;

        for (int s = 0; s < rankedSteps; ++s)
        {
            // The kind is drawn with flam too, so that a seed gives the same ranks either way.
            const bool accented = generator.uniformBelow (2) == 1;

            if (flam)
                setFlammedStepInRandomizedPattern (pattern, i, s);
            else if (accented)
                setAccentedStepInRandomizedPattern (pattern, i, s);
            else
                setNormalStepInRandomizedPattern (pattern, i, s);
        }
    }

    randomizerFilled = true;
}

void DrumMachineSeq::reseed (std::int32_t seed)
{
    currentSeed = seed;
    generator.seed ((std::uint32_t) seed);
}

void DrumMachineSeq::goToNextRandomSequence (const bool* selection, bool flam)
{
    // Seed 0 is not stored, and drawn seeds are never 0.
    if (currentSeed != 0)
    {
        seedHistory.push_back (currentSeed);

        while ((int) seedHistory.size() > maxSeedHistory)
            seedHistory.pop_front();
    }

    // The next seed comes from the generator as seeded by the current one, so a starting seed
    // fixes the whole run of seeds after it.
    reseed ((std::int32_t) generator.uniformBelow (seedRange) + 1);
    randSequence (selection, flam);
}

void DrumMachineSeq::goToPrevRandomSequence (const bool* selection, bool flam)
{
    if (seedHistory.empty())
        return;

    const auto seed = seedHistory.back();
    // Popped, not copied: going back twice steps two seeds back, and the seed being left is not
    // pushed.
    seedHistory.pop_back();
    reseed (seed);
    randSequence (selection, flam);
}

//==============================================================================
void DrumMachineSeq::acceptRandomizedPattern()
{
    if (! randomizerFilled.load())
        return;

    void* const pattern = randomizedPattern.load();

    for (int i = 0; i < numInstruments; ++i)
        if (randomized[(size_t) i].load())
            for (int s = 0; s < rankedSteps; ++s)
                if (! isRandomizedStepBelowThreshold (i, s))
                    clearStepInRandomizedPattern (pattern, i, s);

    clearRandomizerMemory();
}

void DrumMachineSeq::flatRandomizedInstruments()
{
    acceptRandomizedPattern();
}

void DrumMachineSeq::restoreRandomizedPattern()
{
    // Without a pending fill, the pattern holds nothing of the randomizer to undo.
    if (! randomizerFilled.load())
        return;

    for (int i = 0; i < numInstruments; ++i)
        if (randomized[(size_t) i].load())
            restoreInstrumentInRandomizedPattern (randomizedPattern.load(), i);

    clearRandomizerMemory();
}

//==============================================================================
bool DrumMachineSeq::isInstrumentRandomized (int instrument) const noexcept
{
    // An out-of-range instrument reads as not randomized instead of indexing past the arrays.
    return juce::isPositiveAndBelow (instrument, numInstruments) && randomized[(size_t) instrument].load();
}

float DrumMachineSeq::getRandomizerRankValue (int instrument, int step) const noexcept
{
    if (! juce::isPositiveAndBelow (instrument, numInstruments) || ! juce::isPositiveAndBelow (step, rankedSteps))
        return noRank;

    return rankValues[(size_t) instrument][(size_t) step].load();
}

bool DrumMachineSeq::isRandomizedStepBelowThreshold (int instrument, int step) const noexcept
{
    if (! juce::isPositiveAndBelow (instrument, numInstruments) || ! juce::isPositiveAndBelow (step, rankedSteps))
        return false;

    // Strictly greater: a threshold of 0 keeps no step, and a step whose rank equals the threshold
    // is thinned.
    return thresholds[(size_t) instrument].load() > rankValues[(size_t) instrument][(size_t) step].load();
}

bool DrumMachineSeq::isStepThinnedByRandomizer (const void* pattern, int instrument, int step) const noexcept
{
    // True exactly for the steps acceptRandomizedPattern would clear on this pattern, so they can
    // be shown as thinned before they are.
    return pattern != nullptr && pattern == randomizedPattern.load() && isInstrumentRandomized (instrument) &&
           ! isRandomizedStepBelowThreshold (instrument, step);
}
