#pragma once

#include "DrumMachineCore.h"
#include "JunctionMemo.h"
#include "KarvelonBassDrum.h"
#include "KarvelonCymbal.h"
#include "KarvelonHiHats.h"
#include "KarvelonHiTom.h"
#include "KarvelonLowTom.h"
#include "KarvelonSnareDrum.h"
#include "MetalSource.h"
#include "NoiseSource.h"
#include "ParameterHandOver.h"

#include <cstdint>

/**
    The product's voice core: the seven voices (the two hi-hats share one voice object), the white noise of
    the snare drum and the toms, the metal source of the cymbal and the hi-hats, the timer that shapes the
    open hi-hat's decay, the toms and hi-hats linking and the master volume.

    Parameters may be set from any thread: they are handed to the render thread, which applies them at the
    start of its next sample. Triggers and rendering belong to the render thread; setSampleRate is called
    while the host does not render.
*/
class KarvelonCore : public DrumMachineCore
{
public:
    /** Synthesis parameter indices. */
    enum Parameter
    {
        bassDrumLevel,
        snareDrumLevel,
        lowTomLevel,
        hiTomLevel,
        cymbalLevel,
        openHiHatLevel,
        closedHiHatLevel,
        accentAmount,
        bassDrumTune,
        bassDrumTone,
        bassDrumDecay,
        snareDrumTune,
        snareDrumTone,
        snareDrumSnappy,
        lowTomTune,
        lowTomDecay,
        hiTomTune,
        hiTomDecay,
        cymbalTone,
        cymbalDecay,
        openHiHatDecay,
        closedHiHatDecay,
        tomsLinkedSwitch,
        hiHatsLinkedSwitch,
        masterVolume,
        numParameters
    };

    /** Instruments as trigger() numbers them; accent (7) starts no voice. */
    enum Instrument
    {
        bassDrumVoice,
        snareDrumVoice,
        lowTomVoice,
        hiTomVoice,
        cymbalVoice,
        openHiHatVoice,
        closedHiHatVoice,
        accent,
        numInstruments
    };

    /** The number of signals process() writes. */
    static constexpr int numVoiceOutputs = 7;

    /** Creates the six voice objects, all silent; set the rate and every parameter before rendering. */
    explicit KarvelonCore (DrumMachine* owner);
    ~KarvelonCore() override = default;

    /** Sets parameter 0..24 to a value 0..1; other indices are ignored. Any thread. */
    void setParameter (int index, float value) override;

    /** Starts the instrument's voice at velocity 0..1 (and the trigger pulse). Render thread. */
    void trigger (int instrument, float velocity) override;

    /** Takes a rate in Hz (finite, above 0; any other value is ignored), silences every voice and restarts
        the noise and the metal source. Not while rendering. */
    void setSampleRate (float sampleRate) override;

    /** Writes the next sample of the seven voice signals to outputs[0..6]. Render thread. */
    void process (double* outputs) override;

    /** The noise source, for inspection. */
    const NoiseSource& getNoiseSource() const noexcept { return noise; }

    /** The metal source, for inspection. */
    const MetalSource& getMetalSource() const noexcept { return metalSource; }

    /** The hi-hats voice, for inspection. */
    const KarvelonHiHats& getHiHats() const noexcept { return hiHats; }

private:
    void applyPendingParameters();
    void applyParameter (int index, double value);
    void driveOpenHiHatDecay();
    int openTimerPeriodFor (double decay) const noexcept;

    // The voices live in the core itself, created in this order; none is ever used through the base.
    KarvelonBassDrum bassDrum;
    KarvelonSnareDrum snareDrum;
    KarvelonLowTom lowTom;
    KarvelonHiTom hiTom;
    KarvelonCymbal cymbal;
    KarvelonHiHats hiHats;

    double masterTarget = 0.0;
    double masterSmoothed = 0.0;
    bool hatsLinked = false;
    bool tomsLinked = false;

    std::int32_t ohBurstCountdown = 0; // samples left in the current push of the open hi-hat's decay drive
    double ohDriveTarget = 0.0;
    std::int32_t ohTimerPeriod = 0; // samples between pushes, less one
    std::int32_t ohTimerCountdown = 0;
    double ohDecay = 0.0;

    NoiseSource noise;
    MetalSource metalSource;
    JunctionMemo metal1Junction; // shared by the cymbal's bright path and the hi-hats' paths

    ParameterHandOver<numParameters> pendingParameters;

    KarvelonCore (const KarvelonCore&) = delete;
    KarvelonCore& operator= (const KarvelonCore&) = delete;
};
