#include "KarvelonCore.h"

#include <cmath>

namespace
{
constexpr double epsilon = 1e-20;
constexpr double masterScale = 4.0;                        // master volume 1 is +12 dB
constexpr double switchThreshold = 0.5;                    // linking switches are on above this
constexpr double openTimerSamplesAtReferenceRate = 1000.0; // push period at open decay 1
constexpr double openBurstSeconds = 0.0001;
constexpr double openDriveRise = 7e-5;     // times k
constexpr double openDriveThreshold = 0.5; // the drive speeds up the release only above this
} // namespace

KarvelonCore::KarvelonCore (DrumMachine* ownerToKeep) : DrumMachineCore (ownerToKeep)
{
    // Three paths read metal1 while the hats are separate, two while linked: with everything sounding the
    // exponentials per sample drop from four to two (separate) and from three to two (linked).
    cymbal.shareBrightJunction (metal1Junction);
    hiHats.shareJunction (metal1Junction);
}

void KarvelonCore::setParameter (int index, float value)
{
    if (index < 0 || index >= numParameters)
        return;

    pendingParameters.set (index, value);
}

void KarvelonCore::applyPendingParameters()
{
    pendingParameters.applyPending ([this] (int index, float value) { applyParameter (index, (double) value); });
}

int KarvelonCore::openTimerPeriodFor (double decay) const noexcept
{
    return (std::int32_t) (decay * openTimerSamplesAtReferenceRate * rate.rateRatio);
}

void KarvelonCore::applyParameter (int index, double v)
{
    switch (index)
    {
        case bassDrumLevel:
            bassDrum.setLevel (v);
            break;
        case snareDrumLevel:
            snareDrum.setLevel (v);
            break;
        case lowTomLevel:
            lowTom.setLevel (v);
            break;
        case hiTomLevel:
            hiTom.setLevel (v);
            break;
        case cymbalLevel:
            cymbal.setLevel (v);
            break;
        case openHiHatLevel:
            hiHats.setLevelOH (v);
            break;
        case closedHiHatLevel:
            hiHats.setLevelCH (v);
            break;
        case accentAmount:
            break; // the drum machine applies the accent to velocities
        case bassDrumTune:
            bassDrum.setTune (v);
            break;
        case bassDrumTone:
            bassDrum.setTone (v);
            break;
        case bassDrumDecay:
            bassDrum.setDecay (v);
            break;
        case snareDrumTune:
            snareDrum.setTune (v);
            break;
        case snareDrumTone:
            snareDrum.setTone (v);
            break;
        case snareDrumSnappy:
            snareDrum.setSnappy (v);
            break;
        case lowTomTune:
            lowTom.setTune (v);
            break;
        case lowTomDecay:
            lowTom.setDecay (v);
            break;
        case hiTomTune:
            hiTom.setTune (v);
            break;
        case hiTomDecay:
            hiTom.setDecay (v);
            break;
        case cymbalTone:
            cymbal.setTone (v);
            break;
        case cymbalDecay:
            cymbal.setDecay (v);
            break;
        case openHiHatDecay:
            ohDecay = v;
            ohTimerPeriod = openTimerPeriodFor (v);
            break;
        case closedHiHatDecay:
            hiHats.setDecayCH (v);
            break;
        case tomsLinkedSwitch:
            tomsLinked = v > switchThreshold;
            break;
        case hiHatsLinkedSwitch:
            hatsLinked = v > switchThreshold;
            break;
        case masterVolume:
            masterTarget = v * masterScale;
            break;
        default:
            break;
    }
}

void KarvelonCore::trigger (int instrument, float velocity)
{
    DrumMachineCore::trigger (instrument, velocity);

    const double v = velocity;

    switch (instrument)
    {
        case bassDrumVoice:
            bassDrum.trigger (v);
            break;
        case snareDrumVoice:
            snareDrum.trigger (v);
            break;
        case lowTomVoice:
            lowTom.trigger (v);
            break;
        case hiTomVoice:
            hiTom.trigger (v);
            break;
        case cymbalVoice:
            cymbal.trigger (v);
            break;
        case openHiHatVoice:
            hiHats.triggerOH (v);
            break;
        case closedHiHatVoice:
            hiHats.triggerCH (v);
            break;
        default:
            break;
    }
}

void KarvelonCore::setSampleRate (float sampleRate)
{
    if (! SampleRate::isUsable (sampleRate))
        return;

    // Values set before the rate belong before it.
    applyPendingParameters();

    DrumMachineCore::setSampleRate (sampleRate);

    const double sr = sampleRate;
    bassDrum.setSampleRate (sr);
    snareDrum.setSampleRate (sr);
    lowTom.setSampleRate (sr);
    hiTom.setSampleRate (sr);
    cymbal.setSampleRate (sr);
    hiHats.setSampleRate (sr);

    noise.setSampleRate (rate);
    metalSource.setSampleRate (rate);
    ohTimerPeriod = openTimerPeriodFor (ohDecay);
}

void KarvelonCore::driveOpenHiHatDecay()
{
    // Every ohTimerPeriod + 1 samples the drive target is lifted for a few samples. The drive creeps up
    // towards it; once past 0.5 it speeds up the open hat's release. A longer period (more open decay)
    // takes longer to get there, and a harder hit lowers the target.
    if (ohTimerCountdown-- == 0)
    {
        ohDriveTarget = ((hiHats.getOpenVelocity() * -0.3) + 1.0 + 0.3) * 90.0;
        ohBurstCountdown = (std::int32_t) (rate.sampleRate * openBurstSeconds);
        ohTimerCountdown = ohTimerPeriod;
    }

    if (ohBurstCountdown-- == 0)
        ohDriveTarget = 0.0;

    const double k = rate.coefScale;
    double x = hiHats.getOpenDecayDrive();

    if (x > openDriveThreshold)
        hiHats.setOpenReleaseCoef (k * ((x - openDriveThreshold) * 0.001 + 2e-5) + epsilon);

    x = x - ((x - ohDriveTarget) * (k * openDriveRise) + epsilon);
    if (x > 1.0)
        x = 1.0;
    hiHats.setOpenDecayDrive (x);
}

void KarvelonCore::process (double* outputs)
{
    // The check stays inline and the hand-over out of line: a call every sample cost more than the load.
    if (pendingParameters.hasPending())
        applyPendingParameters();

    masterSmoothed = masterSmoothed - ((masterSmoothed - masterTarget) * rate.levelSmoothing + epsilon);
    const double master = masterSmoothed;

    driveOpenHiHatDecay();

    const double n = noise.process();
    metalSource.process();
    const double metal1 = metalSource.getMetal1();

    outputs[bassDrumVoice] = bassDrum.process() * master;
    outputs[snareDrumVoice] = snareDrum.processInput (n) * master;

    if (tomsLinked)
    {
        hiTom.followLevelOf (lowTom);
        const double low = lowTom.processInput (n);
        outputs[lowTomVoice] = (low + hiTom.processInput (n)) * master;
        outputs[hiTomVoice] = 0.0;
    }
    else
    {
        hiTom.resumeOwnLevel();
        outputs[lowTomVoice] = lowTom.processInput (n) * master;
        outputs[hiTomVoice] = hiTom.processInput (n) * master;
    }

    outputs[cymbalVoice] = cymbal.processTwoInputs (metal1, metalSource.getMetal2()) * master;

    if (hatsLinked)
    {
        outputs[openHiHatVoice] = hiHats.processInput (metal1) * master;
        outputs[closedHiHatVoice] = 0.0;
    }
    else
    {
        outputs[openHiHatVoice] = hiHats.processInputOH (metal1) * master;
        outputs[closedHiHatVoice] = hiHats.processInputCH (metal1) * master;
    }
}
