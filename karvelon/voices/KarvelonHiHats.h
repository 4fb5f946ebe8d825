#pragma once

#include "KarvelonInstrument.h"
#include "MetalPath.h"

/**
    The open and the closed hi-hat in one voice, both from the core's metal1 signal. Each hat has its own
    trigger, gate, envelope, level and metal path; a closed hit chokes a ringing open hat. The core drives
    the open hat's long release through openDecayDrive and openReleaseCoef, and when it links the hats it
    renders both through the open hat's path with the sum of their envelopes.

    Rendered separately (processInputOH, then processInputCH, every sample) the hats stay active from their
    first trigger until the next rate change; only the shared path (processInput) ends a sound.
*/
class KarvelonHiHats : public KarvelonInstrument
{
public:
    KarvelonHiHats();
    ~KarvelonHiHats() = default;

    /** Does nothing: the hats are started by triggerOH and triggerCH. */
    void trigger (double velocity) override;

    /** Takes a new rate in Hz; the hats fall silent and the closed decay is recomputed for the rate. */
    void setSampleRate (double sampleRate) override;

    /** The shared path, used instead of the separate ones while the core links the hats. */
    double processInput (double metal1) override
    {
        glide (levelSmoothedOH, levelTargetOH, rate.levelSmoothing);

        if (! active)
        {
            sharedOutput = 0.0;
            followSilence();
            return 0.0;
        }

        return processSharedSounding (metal1);
    }

    /** Starts the open hat at velocity 0..1; exactly 0 is ignored. */
    virtual void triggerOH (double velocity);

    /** Starts the closed hat at velocity 0..1 (choking the open one after its gate); exactly 0 is ignored. */
    virtual void triggerCH (double velocity);

    /** The open hat's separate path. */
    double processInputOH (double metal1)
    {
        glide (levelSmoothedOH, levelTargetOH, rate.levelSmoothing);

        if (! active)
        {
            openOutput = 0.0;
            return 0.0;
        }

        return processOpenSounding (metal1);
    }

    /** The closed hat's separate path; it also advances the open hat's envelopes. */
    double processInputCH (double metal1)
    {
        glide (levelSmoothedCH, levelTargetCH, rate.levelSmoothing);

        if (! active)
        {
            closedOutput = 0.0;
            return 0.0;
        }

        return processClosedSounding (metal1);
    }

    /** Lets both paths share the quotient of metal1's nonlinearity with other paths fed with metal1. */
    void shareJunction (JunctionMemo& memo) noexcept
    {
        openPath.shareJunction (memo);
        closedPath.shareJunction (memo);
    }

    /** Open hat level, 0..1, linear; in the shared path it sets both hats. */
    void setLevelOH (double level);

    /** Closed hat level, 0..1, linear; no effect in the shared path. */
    void setLevelCH (double level);

    /** Closed hat decay, 0 (shortest) .. 1. */
    void setDecayCH (double decay);

    /** x * 1.5 - 0.5 x^3, limited to -1..1 outside |x| <= 1. */
    static double myTanh_ (double x) noexcept;

    /** D_c of a closed decay setting at rate constant k: 0.004 k at 0 .. 0.00025 k at 1. */
    static double closedDecayCoefficient (double decay, double k) noexcept;

    /** Velocity of the latest open trigger. */
    double getOpenVelocity() const noexcept { return openVelocity; }

    /** The value the core pushes up after each open trigger to speed up the open hat's release; 0..1. */
    double getOpenDecayDrive() const noexcept { return openDecayDrive; }

    void setOpenDecayDrive (double drive) noexcept { openDecayDrive = drive; }

    /** The open hat's slow release coefficient per sample. */
    double getOpenReleaseCoef() const noexcept { return openReleaseCoef; }

    void setOpenReleaseCoef (double coefficient) noexcept { openReleaseCoef = coefficient; }

private:
    double processSharedSounding (double metal1);
    double processOpenSounding (double metal1);
    double processClosedSounding (double metal1);
    void stepOpenGate();
    void stepClosedGate();
    void stepEnvelopes();
    double openEnvelopeSum() const noexcept;

    double levelOH = 0.0, decayCH = 0.0, levelCH = 0.0;
    double levelTargetOH = 0.0, levelSmoothedOH = 0.0;
    double levelTargetCH = 0.0, levelSmoothedCH = 0.0;

    double openVelocity = 0.0;
    double openGateCountdown = 0.0;
    double openGate = 0.0;
    double openDecayDrive = 0.0;

    double closedEnvelope = 0.0; // e_c, at most 1
    double closedVelocity = 0.0;
    double closedGateCountdown = 0.0;
    double closedGate = 0.0; // 0.723 while open
    double closedRaw = 0.0;  // r_c
    double closedCoef = 0.0; // c_c

    double openFast = 0.0;     // e1
    double openFastCoef = 0.0; // c_1
    double openSlow = 0.0;     // e2
    double openReleaseCoef = 0.0;
    double openEnvelope = 0.0; // e_o

    MetalPath openPath;
    MetalPath closedPath;

    double closedDecayCoef = 0.0; // D_c

    double sharedOutput = 0.0, openOutput = 0.0, closedOutput = 0.0;
};
