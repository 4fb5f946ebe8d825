#pragma once

#include "TestDrumMachine.h"

#include <optional>
#include <vector>

/**
    A headless drum machine that renders through processBlock and records what it does: every voice
    trigger with its sample (counted from the first rendered sample), every lamp switched on, and the
    generated MIDI with absolute sample positions. The voices are the product's own, so the audio is real.

    flam: the flam the sequencer reports for every pattern (the product's patterns have none), so that
    the grace-note points can be checked.
*/
class RenderTestMachine : public TestDrumMachine
{
public:
    struct Trigger
    {
        int instrument;
        float velocity;
        long sample;
    };

    struct MidiEvent
    {
        juce::MidiMessage message;
        long sample;
    };

    /** The product's core, counting its samples and recording its triggers. */
    class RecordingCore final : public KarvelonCore
    {
    public:
        RecordingCore (DrumMachine* owner, std::vector<Trigger>& log) : KarvelonCore (owner), triggers (log)
        {
            triggers.reserve (1 << 16);
        }

        void trigger (int instrument, float velocity) override
        {
            triggers.push_back ({ instrument, velocity, samples });
            KarvelonCore::trigger (instrument, velocity);
        }

        void process (double* outputs) override
        {
            KarvelonCore::process (outputs);
            ++samples;
        }

        long samples = 0;

    private:
        std::vector<Trigger>& triggers;
    };

    /** The product's sequencer with a flam of the test's choosing. */
    class FlamSeq final : public KarvelonSeq
    {
    public:
        FlamSeq (DrumMachine& owner, int numInstruments, double flamToUse)
            : KarvelonSeq (owner, numInstruments), flam (flamToUse)
        {
        }

        double getActualHostPatternFlam() override { return flam; }

        double getActualNativePatternFlam() override { return flam; }

    private:
        const double flam;
    };

    /** A host's play head whose answers the test sets between blocks; nothing means no position. */
    struct PlayHead final : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return position; }

        juce::Optional<PositionInfo> position;
    };

    explicit RenderTestMachine (double flamToUse = 0.0) : flam (flamToUse) {}

    /** A started machine with the shipped resources, prepared at sampleRate. Unless the support folder
        already holds settings, the patterns start clear rather than from the factory bank, so that what
        plays is only what the test lays down. */
    static std::unique_ptr<RenderTestMachine> start (const juce::File& supportFolder, double flam = 0.0,
                                                     double sampleRate = 44100.0)
    {
        const auto settings = supportFolder.getChildFile ("Karvelon.ini");

        if (! settings.existsAsFile() && supportFolder.createDirectory())
            settings.replaceWithText ("<UserSettings application=\"Karvelon\"><ResourcesSettings><DMSeqRes>"
                                      "<Patterns default=\"clearPatterns\"/></DMSeqRes></ResourcesSettings>"
                                      "</UserSettings>");

        const PluginBundle::ScopedResourcesFolder scoped (juce::File (KARVELON_SHIPPED_RESOURCES));
        auto machine = std::make_unique<RenderTestMachine> (flam);
        machine->preinitialize();
        machine->supportFolder = supportFolder;
        machine->initialize();
        machine->prepareToPlay (sampleRate, 512);
        return machine;
    }

    std::unique_ptr<DrumMachineCore> createCore() override { return std::make_unique<RecordingCore> (this, triggers); }

    std::unique_ptr<DrumMachineSeq> createSeq() override
    {
        return std::make_unique<FlamSeq> (*this, getNumOfInstruments(), flam);
    }

    void processParameterAsBool (int index, bool value) override
    {
        if (value && index >= firstTriggeredLampParameter &&
            index < firstTriggeredLampParameter + getNumOfInstruments())
            litLamps.push_back (index);

        TestDrumMachine::processParameterAsBool (index, value);
    }

    KarvelonSeq& sequencer() { return static_cast<KarvelonSeq&> (*getSeq()); }

    long getRenderedSamples() const { return static_cast<RecordingCore*> (getCore())->samples; }

    /** Renders one block of n samples with the given incoming events (positions within the block); the
        block's outgoing MIDI is appended to midiOutLog and, when audio is given, the channels to it. */
    void renderBlock (int n, const juce::MidiBuffer& incoming = {}, std::vector<std::vector<float>>* audio = nullptr,
                      int numChannels = 16)
    {
        juce::AudioBuffer<float> buffer (numChannels, n);
        juce::MidiBuffer midi (incoming);
        const long blockStart = getRenderedSamples();
        processBlock (buffer, midi);

        for (const auto meta : midi)
            midiOutLog.push_back ({ meta.getMessage(), blockStart + meta.samplePosition });

        if (audio != nullptr)
        {
            audio->resize ((size_t) numChannels);

            for (int c = 0; c < numChannels; ++c)
                (*audio)[(size_t) c].insert ((*audio)[(size_t) c].end(), buffer.getReadPointer (c),
                                             buffer.getReadPointer (c) + n);
        }
    }

    /** The samples at which instrument was triggered. */
    std::vector<long> triggerSamples (int instrument) const
    {
        std::vector<long> samples;

        for (const auto& t : triggers)
            if (t.instrument == instrument)
                samples.push_back (t.sample);

        return samples;
    }

    std::vector<Trigger> triggers;
    std::vector<int> litLamps;
    std::vector<MidiEvent> midiOutLog;
    PlayHead playHead;

private:
    const double flam;
};

/** The keys the machine's drum map gives the instrument, lowest first. */
inline std::vector<int> keysOf (DrumMachine& machine, int instrument)
{
    std::vector<int> keys;

    for (int key = 0; key < 128; ++key)
        if (machine.getAssignedInstrument (key) == instrument)
            keys.push_back (key);

    return keys;
}
