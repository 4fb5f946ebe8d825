#pragma once

#include "dsp/SampleRate.h"

#include <atomic>

class DrumMachine;

/**
    What the drum machine asks of a voice core: the synthesis parameters, triggers by instrument and
    velocity, the sample rate, one sample of the seven voice signals at a time, and the trigger-output
    pulse on the last output pair.

    This base renders silence and owns the pulse generator, so that every core clocks external gear the
    same way. The render thread calls trigger(), process() and processTriggerOutput(); the trigger-output
    switches may be called from any other thread and take effect on the render thread's next call.
*/
class DrumMachineCore
{
public:
    /** The owner is kept for the drum machine's use; the core never dereferences it. */
    explicit DrumMachineCore (DrumMachine* owner);

    virtual ~DrumMachineCore() = default;

    /** Called before the sample rate is set. */
    virtual void prepareToPlay() {}

    /** Called when the host releases the plug-in. */
    virtual void releaseResources() {}

    /** Sets one synthesis parameter (index 0..24, value 0..1). The base has none. */
    virtual void setParameter (int index, float value);

    /** Starts a trigger-output pulse when the output is on and this is its instrument (0..7). Render thread. */
    virtual void trigger (int instrument, float velocity);

    /** Takes a new rate (Hz) and returns the pulse generator to idle. Not while rendering. */
    virtual void setSampleRate (float sampleRate);

    /** Writes the next sample of the seven voice signals; the base writes nothing. Render thread. */
    virtual void process (double* outputs);

    /** Switches the trigger output on or off; the generator returns to idle. Any thread. */
    void setTriggerOutputState (bool on);

    /** Chooses the instrument (0..7) whose triggers start a pulse; a pulse under way goes on. Any thread. */
    void setTriggerOutputInstrument (int instrument);

    /** Returns the pulse generator to idle. Any thread. */
    void clearTriggerState();

    /** True while the trigger output is switched on. */
    bool isTriggerOutputOn() const noexcept { return triggerOutputOn.load (std::memory_order_relaxed); }

    /** The instrument whose triggers start a pulse. */
    int getTriggerOutputInstrument() const noexcept { return triggerOutputInstrument.load (std::memory_order_relaxed); }

    /** The next sample of the trigger pulse, within about -0.3..0.3. Render thread, while the output is on. */
    double processTriggerOutput();

    /** The owner given at construction. */
    DrumMachine* getOwner() const noexcept { return owner; }

protected:
    SampleRate rate;

private:
    void resetPulse();
    void applyPendingPulseReset();

    std::atomic<bool> triggerOutputOn { false };
    std::atomic<int> triggerOutputInstrument { 0 };
    std::atomic<bool> pulseResetPending { false };

    double pulsePeriod = 0.0;   // P = sr / 1.1, samples
    double harmonicCount = 0.0; // M, the odd number of harmonics of the band-limited impulses
    double pulseOffset = 0.0;   // d, samples from the rising impulse's period start to the falling one
    double pulsePhase = 0.0;    // n; P while idle
    double blitSum = 0.0;
    double pulseIntegrator = 0.0;
    double pulseLowpass = 0.0;

    DrumMachine* owner;

    DrumMachineCore (const DrumMachineCore&) = delete;
    DrumMachineCore& operator= (const DrumMachineCore&) = delete;
};
