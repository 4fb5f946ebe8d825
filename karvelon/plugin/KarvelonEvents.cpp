// The product's step buttons: tap pads, chain and bank selectors, the tap-or-accept button and the
// step lamps' levels.

#include "Karvelon.h"

#include "KarvelonSeq.h"

namespace
{
constexpr float lampOff = 0.0f, lampHalf = 0.5f, lampFull = 1.0f;

/** The banks the last four step buttons propose before a second press moves them up. */
constexpr int numLowerBanks = 4;
constexpr int firstBankButton = KarvelonSeq::slotsPerBank + 1;

/** In tap mode the buttons go in pairs, plain then accented, from the accent lane to the closed hi-hat. */
int tapEventOfButton (int button)
{
    const int pair = (button - 1) / 2;
    const int instrument = pair == 0 ? KarvelonPattern::accentTrack : pair - 1;
    const bool accented = button % 2 == 0;
    return (accented ? DrumMachine::firstAccentedTapEvent : DrumMachine::firstPlainTapEvent) + instrument;
}

float levelOfStep (int value, int step, int length)
{
    if (step >= length || value == KarvelonStep::emptyValue)
        return lampOff;

    return value == KarvelonStep::accentedValue ? lampFull : lampHalf;
}
} // namespace

//==============================================================================
void Karvelon::processEvent (int uid)
{
    const bool seqOn = getIntSeqState();
    const bool editing = isPattWriteModeActive();

    if (uid >= firstPressStepEvent && uid < firstPressStepEvent + numSteps && seqOn)
    {
        const int button = uid - firstPressStepEvent + 1;

        if (isTapModeActive())
        {
            uid = tapEventOfButton (button);
        }
        else if (! editing)
        {
            chooseChainOrBank (button, false);
            return;
        }
    }
    else if (uid >= firstPressStepWithCtrlEvent && uid < firstPressStepWithCtrlEvent + numSteps && seqOn && ! editing)
    {
        chooseChainOrBank (uid - firstPressStepWithCtrlEvent + 1, true);
        return;
    }
    else if (uid == tapOrAcceptEvent)
    {
        if (editing && ! getRandModeState())
            DrumMachine::processEvent (tapEvent);
        else if (isRandModeActiveAndFilled())
            DrumMachine::processEvent (acceptEvent);
    }

    DrumMachine::processEvent (uid);
}

void Karvelon::chooseChainOrBank (int button, bool extend)
{
    auto* seq = dynamic_cast<KarvelonSeq*> (getSeq());

    if (seq == nullptr)
        return;

    if (button < firstBankButton)
    {
        const int slot = button - 1;

        if (extend && seq->getChainBank() == seq->getProposedChainBank())
            seq->setChainLastPattern (slot);
        else
            seq->setChainPatterns (slot, slot);
    }
    else
    {
        // A second press of the same button moves to the upper four banks, a third back down.
        int bank = button - firstBankButton;

        if (bank == seq->getProposedChainBank())
            bank += numLowerBanks;

        seq->proposeChainBank (bank);
    }

    updateEditedPatternControls();
}

//==============================================================================
void Karvelon::updateStepButtonsParameters()
{
    auto* seq = getSeq();

    if (seq != nullptr)
        for (int k = 0; k < numSteps; ++k)
            parameters.setParameterAsFloat (firstStepStateIndex + k, getStepLampLevel (k));

    DrumMachine::updateStepButtonsParameters();
}

float Karvelon::getStepLampLevel (int k)
{
    auto* seq = getSeq();

    if (isTapModeActive())
    {
        // The buttons are tap pads; the one of the playing pattern lights while the chain plays.
        return getNativeClock().isRunning() && seq->getActualNativePatternNumber() == k ? lampFull : lampOff;
    }

    if (isLengthModeActive())
        return lampFull;

    const auto* edited = seq->getEditedPattern();

    if (isPattWriteModeActive())
    {
        if (edited == nullptr)
            return lampOff;

        const int length = seq->getEditedPatternLength();

        if (isRandModeActiveAndFilled())
        {
            const int shown = getRandomizerCurrentInstrument();

            if (shown < 0)
                return lampOff;

            // A step the randomizer thins out is not heard, so it is not lit.
            return levelOfStep (getKarvelonSeq().getRandStepFromEditedPattern (shown, k), k, length);
        }

        // The value the selected tracks share at this step; empty when they differ or none is selected.
        const int first = getFirstSelectedInstrument();
        int common = first < 0 ? KarvelonStep::emptyValue : seq->getStepFromEditedPattern (first, k);

        for (int i = first + 1; first >= 0 && i < getNumOfInstruments(); ++i)
            if (getInstrumentSelectionState (i) && seq->getStepFromEditedPattern (i, k) != common)
                common = KarvelonStep::emptyValue;

        return levelOfStep (common, k, length);
    }

    auto* karvelonSeq = dynamic_cast<KarvelonSeq*> (seq);

    if (! getIntSeqState() || karvelonSeq == nullptr)
        return lampOff;

    // The chain selector: the chain's slots in the proposed bank, and the proposed bank's button.
    const int proposed = karvelonSeq->getProposedChainBank();

    if (k < KarvelonSeq::slotsPerBank)
        return karvelonSeq->getChainBank() == proposed && k >= karvelonSeq->getChainFirst()
                       && k <= karvelonSeq->getChainLast()
                   ? lampFull
                   : lampOff;

    if (k - KarvelonSeq::slotsPerBank != proposed % numLowerBanks)
        return lampOff;

    return proposed < numLowerBanks ? lampHalf : lampFull;
}
