// What the editor's buttons do in each mode: one table of events and their effects.

#include "../support/RenderTestMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
using M = RenderTestMachine;

/** A pseudo event of the table: render one block, so that the render loop takes up requests. */
constexpr int renderOneBlock = -1;

// Instrument indices as the pattern tracks and the selection use them; the accent lane is the
// eighth instrument, index 7, after the seven voices.
constexpr int bd = 0, sd = 1, lt = 2, ht = 3, ch = 6, accent = 7;

int pressStep (int button)
{
    // Buttons are numbered from 1 as on the panel, event ids from 0: button 1 is
    // firstPressStepEvent itself and button 16 is firstPressStepEvent + 15.
    return DrumMachine::firstPressStepEvent + button - 1;
}

int pressStepWithCtrl (int button)
{
    // The same one-based numbering as pressStep, on the Ctrl range of events.
    return DrumMachine::firstPressStepWithCtrlEvent + button - 1;
}

int selectAlone (int i)
{
    // Unlike the buttons, the instrument index here starts at 0, so selectAlone (bd) is
    // firstSelectAloneEvent itself.
    return DrumMachine::firstSelectAloneEvent + i;
}

int toggleSelection (int i)
{
    return DrumMachine::firstToggleSelectionEvent + i;
}

bool boolParameter (M& m, int index)
{
    return m.getParameterManager().getParameterAsBool (index);
}

float lampLevel (M& m, int k)
{
    // k is the step from 0; the checks read 0.0 for an off or disagreeing step, 0.5 for a normal
    // one and 1.0 for an accented one or a lamp that is lit.
    return m.getParameterManager().getParameterAsFloat (DrumMachine::firstStepStateIndex + k);
}

KarvelonPattern& edited (M& m)
{
    // Follows the sequencer's edited number, so after Next this is pattern 1, not pattern 0.
    return m.sequencer().getPattern (m.sequencer().getEditedPatternNumber());
}

/** The tap values waiting for the render thread, taken up as the render thread does. */
std::vector<int> tapValues (M& m)
{
    // Called first, as the render thread does, before the values are read; its answer is not
    // needed because every value is read anyway.
    juce::ignoreUnused (m.getSeq()->isAnythingToTap());
    std::vector<int> values;

    // One value per instrument: 0 for no tap, 1 for a plain tap, 2 for an accented one, as the tap
    // rows check.
    for (int i = 0; i < m.getNumOfInstruments(); ++i)
        values.push_back (m.getSeq()->getTapValue (i));

    return values;
}

void writeMode (M& m)
{
    // Write mode is the editing state that selection, step and clipboard events need.
    m.setPattWriteModeState (true);
}

void expectMutes (M& m, std::vector<bool> expected)
{
    // expected needs one entry per voice; each voice is checked both in the machine and in its
    // mute parameter, 1.0 when muted.
    for (int v = 0; v < m.getNumOfVoices(); ++v)
    {
        EXPECT_EQ (m.getMute (v), expected[(size_t) v]) << "voice " << v;
        EXPECT_EQ (m.getParameterManager().getParameterAsFloat01 (DrumMachine::firstMuteParameter + v),
                   expected[(size_t) v] ? 1.0f : 0.0f)
            << "voice " << v;
    }
}

void expectChain (M& m, int first, int last, int bank)
{
    EXPECT_EQ (m.sequencer().getChainFirst(), first);
    EXPECT_EQ (m.sequencer().getChainLast(), last);
    EXPECT_EQ (m.sequencer().getChainBank(), bank);
}

// One table row: arrange runs on a fresh machine, then the events in order, then check.
struct Row
{
    const char* what;
    std::function<void (M&)> arrange;
    std::vector<int> events;
    std::function<void (M&)> check;
};

const auto nothing = [] (M&) {};

const Row rows[] = {
    // Mute and solo.
    { "exclusive mute on an unmuted voice mutes it alone",
      nothing,
      { DrumMachine::firstExclusiveMuteEvent + 3 },
      [] (M& m) {
          // Exclusive mute on unmuted voice 3 leaves only voice 3 muted.
          expectMutes (m, { false, false, false, true, false, false, false });
      } },
    { "exclusive mute twice unmutes it alone",
      nothing,
      { DrumMachine::firstExclusiveMuteEvent + 3, DrumMachine::firstExclusiveMuteEvent + 3 },
      [] (M& m) {
          // The second exclusive mute on the same voice inverts the first: voice 3 plays and every
          // other voice is muted.
          expectMutes (m, { true, true, true, false, true, true, true });
      } },
    { "toggle mute flips one voice",
      nothing,
      { DrumMachine::firstToggleMuteEvent, DrumMachine::firstToggleMuteEvent, DrumMachine::firstToggleMuteEvent + 6 },
      [] (M& m) {
          // Voice 0 is toggled twice and so ends unmuted; voice 6 is toggled once.
          expectMutes (m, { false, false, false, false, false, false, true });
      } },
    { "exclusive solo on a soloed voice unsolos it and solos the rest",
      nothing,
      { DrumMachine::firstToggleSoloEvent + 2, DrumMachine::firstExclusiveSoloEvent + 2 },
      [] (M& m)
      {
          // Toggle solo on voice 2, then exclusive solo on it: every voice except 2 ends soloed,
          // and instrument 2 is no longer enabled.
          for (int v = 0; v < m.getNumOfVoices(); ++v)
              EXPECT_EQ (m.getSolo (v), v != 2) << v;

          EXPECT_FALSE (m.isInstrumentEnabled (2));
      } },

    // Tap mode: the step buttons become tap pads in pairs.
    { "tap mode: button 1 taps the accent lane plainly, button 16 the closed hi-hat accented",
      [] (M& m)
      {
          writeMode (m);
          m.setTapModeState (true);
      },
      { pressStep (1), pressStep (16) },
      [] (M& m)
      {
          // Button 1 taps the accent lane (index 7) plainly with 1, button 16 the closed hi-hat
          // (index 6) accented with 2.
          EXPECT_EQ (tapValues (m), (std::vector<int> { 0, 0, 0, 0, 0, 0, 2, 1 }));
          // In tap mode the press taps and does not toggle the step.
          EXPECT_EQ (edited (m).getStepValue (bd, 0), 0) << "no step toggled";
      } },
    { "tap mode: buttons 3 and 6 tap the bass drum plainly and the snare accented",
      [] (M& m)
      {
          writeMode (m);
          m.setTapModeState (true);
      },
      { pressStep (3), pressStep (6) },
      [] (M& m) {
          // Button 3 gives the bass drum 1 and button 6 gives the snare 2.
          EXPECT_EQ (tapValues (m), (std::vector<int> { 1, 2, 0, 0, 0, 0, 0, 0 }));
      } },
    { "plain and accented tap events reach the sequencer whatever the mode",
      nothing,
      { DrumMachine::firstPlainTapEvent + lt, DrumMachine::firstAccentedTapEvent + ch },
      [] (M& m) {
          // With no mode set, the low tom gets a plain 1 and the closed hi-hat an accented 2.
          EXPECT_EQ (tapValues (m), (std::vector<int> { 0, 0, 1, 0, 0, 0, 2, 0 }));
      } },
    { "the tap-or-accept button taps the selection while editing",
      writeMode,
      { toggleSelection (sd), DrumMachine::tapOrAcceptEvent },
      [] (M& m) {
          // The bass drum is selected by default and the snare is added, so both get a plain tap.
          EXPECT_EQ (tapValues (m), (std::vector<int> { 1, 1, 0, 0, 0, 0, 0, 0 }));
      } },
    { "the tap-or-accept button does nothing without editing",
      nothing,
      { DrumMachine::tapOrAcceptEvent },
      [] (M& m) { EXPECT_EQ (tapValues (m), (std::vector<int> (8, 0))); } },

    // The chain and bank selector without editing.
    { "button 13 proposes bank 0 when bank 2 is proposed",
      [] (M& m) { m.sequencer().setChain (0, 0, 2); },
      { pressStep (13) },
      [] (M& m) { EXPECT_EQ (m.sequencer().getProposedChainBank(), 0); } },
    { "button 13 pressed again proposes bank 4",
      [] (M& m) { m.sequencer().setChain (0, 0, 2); },
      { pressStep (13), pressStep (13) },
      [] (M& m)
      {
          // From bank 2 the first press proposes bank 0 and the second bank 4, which lights lamp
          // 12 (button 13) fully.
          EXPECT_EQ (m.sequencer().getProposedChainBank(), 4);
          EXPECT_EQ (lampLevel (m, 12), 1.0f);
      } },
    { "button 13 a third time proposes bank 0 again, and button 5 makes slot 4 the chain",
      [] (M& m) { m.sequencer().setChain (0, 0, 2); },
      { pressStep (13), pressStep (13), pressStep (13), pressStep (5) },
      [] (M& m)
      {
          EXPECT_EQ (m.sequencer().getProposedChainBank(), 0);
          // Button 5 is slot 4: the chain becomes 4 to 4 in the proposed bank 0, its lamp is full
          // and lamp 12 drops to half.
          expectChain (m, 4, 4, 0);
          EXPECT_EQ (m.sequencer().getEditedPatternNumber(), 4) << "the stopped chain's first is edited";
          EXPECT_EQ (lampLevel (m, 4), 1.0f);
          EXPECT_EQ (lampLevel (m, 12), 0.5f);
      } },
    { "Ctrl with button 9 extends chain 2-2 to 2-8",
      [] (M& m) { m.sequencer().setChain (2, 2, 1); },
      { pressStepWithCtrl (9) },
      [] (M& m) { expectChain (m, 2, 8, 1); } },
    { "Ctrl with button 1 then gives the chain 0-2",
      [] (M& m) { m.sequencer().setChain (2, 2, 1); },
      { pressStepWithCtrl (9), pressStepWithCtrl (1) },
      [] (M& m) { expectChain (m, 0, 2, 1); } },
    { "Ctrl with another bank proposed starts the chain there",
      [] (M& m)
      {
          m.sequencer().setChain (2, 2, 1);
          // With bank 3 proposed instead of the chain's bank 1, Ctrl with button 9 starts a new
          // chain 8 to 8 in bank 3 rather than extending 2 to 2.
          m.sequencer().proposeChainBank (3);
      },
      { pressStepWithCtrl (9) },
      [] (M& m) { expectChain (m, 8, 8, 3); } },
    { "Ctrl while editing changes no chain and no step",
      [] (M& m)
      {
          m.sequencer().setChain (2, 2, 1);
          writeMode (m);
      },
      { pressStepWithCtrl (9) },
      [] (M& m)
      {
          // Neither the chain nor the bass drum's step 8 changes while editing.
          expectChain (m, 2, 2, 1);
          EXPECT_EQ (edited (m).getStepValue (bd, 8), 0);
      } },

    // The clipboard.
    { "Clear with a copy pending cancels the copy and clears nothing",
      [] (M& m)
      {
          writeMode (m);
          edited (m).setStepValue (bd, 3, 1);
      },
      { DrumMachine::copyTracksEvent, DrumMachine::clearEvent },
      [] (M& m)
      {
          EXPECT_FALSE (boolParameter (m, DrumMachine::clipboardTracksStateIndex));
          EXPECT_FALSE (m.isClipboardNotEmpty());
          // The first Clear only cancels the pending copy, so the step set in arrange keeps its 1.
          EXPECT_EQ (edited (m).getStepValue (bd, 3), 1);
      } },
    { "a second Clear then clears the selected tracks only",
      [] (M& m)
      {
          writeMode (m);
          edited (m).setStepValue (bd, 3, 1);
          edited (m).setStepValue (sd, 3, 2);
      },
      { DrumMachine::copyTracksEvent, DrumMachine::clearEvent, DrumMachine::clearEvent },
      [] (M& m)
      {
          EXPECT_EQ (edited (m).getStepValue (bd, 3), 0);
          // The second Clear empties the selected bass drum only; the unselected snare keeps its
          // 2.
          EXPECT_EQ (edited (m).getStepValue (sd, 3), 2);
      } },
    { "Host mode toggled while a pattern copy is pending cancels it",
      writeMode,
      { DrumMachine::copyPatternEvent, DrumMachine::toggleHostModeEvent },
      [] (M& m)
      {
          EXPECT_FALSE (boolParameter (m, DrumMachine::clipboardPatternStateIndex));
          // The host mode toggle drops a pending pattern copy; the next row shows that a track
          // copy stays.
          EXPECT_FALSE (m.isClipboardHoldingPattern());
      } },
    { "a pending track copy survives the host mode toggle",
      writeMode,
      { DrumMachine::copyTracksEvent, DrumMachine::toggleHostModeEvent },
      [] (M& m)
      {
          EXPECT_TRUE (boolParameter (m, DrumMachine::clipboardTracksStateIndex));
          EXPECT_TRUE (m.isClipboardHoldingTracks());
      } },
    { "one copied track is pasted into every selected track",
      [] (M& m)
      {
          writeMode (m);
          edited (m).setStepValue (sd, 1, 1);
          edited (m).setStepValue (sd, 6, 2);
          edited (m).setStepValue (lt, 3, 1);
      },
      { selectAlone (sd), DrumMachine::copyTracksEvent, selectAlone (lt), toggleSelection (ht),
        DrumMachine::pasteEvent },
      [] (M& m)
      {
          // In these strings '.' is 0, 'o' is 1 and 'O' is 2: snare steps 1 = 1 and 6 = 2 give
          // ".o....O.........".
          EXPECT_EQ (edited (m).getTrackAsString (sd), ".o....O.........") << "the source keeps its steps";
          EXPECT_EQ (edited (m).getTrackAsString (lt), ".o....O.........");
          EXPECT_EQ (edited (m).getTrackAsString (ht), ".o....O.........");
          EXPECT_EQ (edited (m).getTrackAsString (bd), "................");
          // Pasting leaves the copy in place for another paste.
          EXPECT_TRUE (boolParameter (m, DrumMachine::clipboardTracksStateIndex)) << "the copy can be pasted again";
      } },
    { "several copied tracks go back onto their own tracks, whatever is selected",
      [] (M& m)
      {
          writeMode (m);
          edited (m).setStepValue (sd, 1, 1);
          edited (m).setStepValue (ch, 9, 2);
      },
      { selectAlone (sd), toggleSelection (ch), DrumMachine::copyTracksEvent, pressStep (2), pressStep (10),
        selectAlone (bd), DrumMachine::pasteEvent },
      [] (M& m)
      {
          // Whatever buttons 2 and 10 did to the snare and hi-hat after the copy, the paste
          // restores each copied track onto its own track and leaves the selected bass drum empty.
          EXPECT_EQ (edited (m).getTrackAsString (sd), ".o..............");
          EXPECT_EQ (edited (m).getTrackAsString (ch), ".........O......");
          EXPECT_EQ (edited (m).getTrackAsString (bd), "................");
      } },
    { "Copy Tracks with no instrument selected leaves no copy pending",
      [] (M& m)
      {
          writeMode (m);
          // Deselects the default bass drum so that nothing is selected when Copy Tracks comes.
          m.setInstrumentSelectionState (bd, false);
      },
      { DrumMachine::copyTracksEvent, DrumMachine::pasteEvent },
      [] (M& m)
      {
          EXPECT_FALSE (boolParameter (m, DrumMachine::clipboardTracksStateIndex));
          EXPECT_FALSE (boolParameter (m, DrumMachine::clipboardPatternStateIndex));
      } },
    { "Copy Pattern, Next, Paste copies the steps but keeps the target's tempo",
      [] (M& m)
      {
          writeMode (m);
          edited (m).setTempo (90.0);
          edited (m).setLength (7);
          edited (m).setStepValue (ht, 2, 2);
          m.sequencer().getPattern (1).setTempo (140.0);
      },
      { DrumMachine::copyPatternEvent, DrumMachine::nextEvent, DrumMachine::pasteEvent },
      [] (M& m)
      {
          // Next moves editing from pattern 0 to pattern 1, where the paste lands.
          EXPECT_EQ (m.sequencer().getEditedPatternNumber(), 1);
          EXPECT_EQ (edited (m).getStepValue (ht, 2), 2);
          EXPECT_EQ (edited (m).getLength(), 7);
          // The copied steps and length 7 arrive, but the tempo stays the target's 140, not the
          // source's 90.
          EXPECT_EQ (edited (m).getTempo(), 140.0);
          // The published pattern number reads 2 while pattern 1 is edited.
          EXPECT_EQ (m.getParameterManager().getParameterAsInt (DrumMachine::patternNumberIndex), 2);
      } },

    // Steps, length and selection.
    { "Press Step 05 in length mode sets the length to 5 and the step-length parameters",
      writeMode,
      { DrumMachine::toggleLengthModeEvent, pressStep (5) },
      [] (M& m)
      {
          EXPECT_EQ (edited (m).getLength(), 5);

          for (int k = 0; k < 16; ++k)
          {
              EXPECT_EQ (boolParameter (m, DrumMachine::firstStepLengthStateIndex + k), k < 5) << k;
              // In length mode every step lamp is lit fully, whatever the length.
              EXPECT_EQ (lampLevel (m, k), 1.0f) << k;
          }

          // The press sets the length and toggles no step.
          EXPECT_EQ (edited (m).getStepValue (bd, 4), 0) << "no step toggled";
      } },
    { "Press Step 05 toggles step 5 of the selected track",
      writeMode,
      { pressStep (5) },
      [] (M& m)
      {
          EXPECT_EQ (edited (m).getStepValue (bd, 4), 1);
          // Button 5 is step 4; it becomes a normal step, shown at half level.
          EXPECT_EQ (lampLevel (m, 4), 0.5f);
      } },
    { "a step past the length is left alone",
      [] (M& m)
      {
          writeMode (m);
          // With length 8 only steps 0 to 7 exist, and button 9 is step 8.
          edited (m).setLength (8);
      },
      { pressStep (9) },
      [] (M& m) { EXPECT_EQ (edited (m).getStepValue (bd, 8), 0); } },
    { "selected tracks that agree cycle together: normal, then accented",
      [] (M& m)
      {
          writeMode (m);
          edited (m).setStepValue (bd, 2, 1);
          edited (m).setStepValue (sd, 2, 2);
      },
      { toggleSelection (sd), pressStep (3), pressStep (3) },
      [] (M& m)
      {
          // The bass drum's 1 and the snare's 2 at step 2 both end at 2 after two presses, and the
          // lamp is full because they agree.
          EXPECT_EQ (edited (m).getStepValue (bd, 2), 2);
          EXPECT_EQ (edited (m).getStepValue (sd, 2), 2);
          EXPECT_EQ (lampLevel (m, 2), 1.0f);
      } },
    { "the bass drum and the accent lane: normal on one is accented on the other, and they stay so",
      writeMode,
      { toggleSelection (accent), pressStep (3), pressStep (3) },
      [] (M& m)
      {
          EXPECT_EQ (edited (m).getStepValue (bd, 2), 1);
          EXPECT_EQ (edited (m).getStepValue (accent, 2), 2);
          // After two presses the bass drum has 1 and the accent lane 2, so the lamp shows 0.
          EXPECT_EQ (lampLevel (m, 2), 0.0f) << "the two tracks differ";
      } },
    { "deselecting the only selected instrument leaves it selected",
      writeMode,
      { toggleSelection (bd) },
      [] (M& m)
      {
          EXPECT_TRUE (m.getInstrumentSelectionState (bd));
          EXPECT_TRUE (boolParameter (m, DrumMachine::firstSelectedLampParameter + bd));
      } },
    { "selecting the accent lane alone publishes 7 and 0",
      writeMode,
      { selectAlone (accent) },
      [] (M& m)
      {
          EXPECT_EQ (m.getParameterManager().getParameterAsInt (DrumMachine::instrumentSelectionIndex), 7);
          EXPECT_EQ (m.getParameterManager().getParameterAsInt (DrumMachine::instrumentSelectionAccentFirstIndex), 0);
          // Selecting the accent lane alone deselects the default bass drum.
          EXPECT_FALSE (m.getInstrumentSelectionState (bd));
      } },
    { "the selection does not change without editing",
      nothing,
      { selectAlone (sd), toggleSelection (ht) },
      [] (M& m)
      {
          EXPECT_TRUE (m.getInstrumentSelectionState (bd));
          EXPECT_FALSE (m.getInstrumentSelectionState (sd));
          // Without write mode the default selection, the bass drum alone, stays as it was.
          EXPECT_FALSE (m.getInstrumentSelectionState (ht));
      } },
    { "Shift Left rotates the selected track only",
      [] (M& m)
      {
          writeMode (m);
          edited (m).setStepValue (bd, 0, 1);
          edited (m).setStepValue (sd, 0, 1);
      },
      { DrumMachine::shiftLeftEvent },
      [] (M& m)
      {
          // Only the selected bass drum rotates, its step 0 wrapping round to step 15; the snare
          // is untouched.
          EXPECT_EQ (edited (m).getTrackAsString (bd), "...............o");
          EXPECT_EQ (edited (m).getTrackAsString (sd), "o...............");
      } },
    { "Shift Right All Tracks rotates every track",
      [] (M& m)
      {
          writeMode (m);
          edited (m).setStepValue (bd, 15, 1);
          edited (m).setStepValue (accent, 3, 2);
      },
      { DrumMachine::shiftRightAllTracksEvent },
      [] (M& m)
      {
          EXPECT_EQ (edited (m).getTrackAsString (bd), "o...............");
          // Step 15 wraps to step 0, and the accent lane's 2 moves from step 3 to step 4, keeping
          // its value.
          EXPECT_EQ (edited (m).getTrackAsString (accent), "....O...........");
      } },
    { "Clear All Instruments is refused in length mode",
      [] (M& m)
      {
          writeMode (m);
          edited (m).setStepValue (sd, 5, 1);
          // Length mode is switched on after the step is set, so the refusal below is for the
          // mode.
          m.setLengthModeState (true);
      },
      { DrumMachine::clearAllInstrumentsEvent },
      [] (M& m) { EXPECT_EQ (edited (m).getStepValue (sd, 5), 1); } },
    { "Select Scale 3 SPB sets the edited pattern's scale and its lamps",
      writeMode,
      { DrumMachine::firstSelectScaleEvent + 1 },
      [] (M& m)
      {
          // Offset 1 from the first scale event gives scale 3, and only that scale's lamp is lit.
          EXPECT_EQ (edited (m).getScale(), 3);
          EXPECT_TRUE (boolParameter (m, DrumMachine::patternScale3StateIndex));
          EXPECT_FALSE (boolParameter (m, DrumMachine::patternScale4StateIndex));
      } },

    // Modes and their conditions.
    { "write mode cannot be toggled in host mode",
      [] (M& m) { m.setHostModeState (true); },
      { DrumMachine::togglePatternWriteModeEvent },
      [] (M& m) { EXPECT_FALSE (m.getPattWriteModeState()); } },
    { "length mode cannot be toggled without editing",
      nothing,
      { DrumMachine::toggleLengthModeEvent },
      [] (M& m) { EXPECT_FALSE (m.getLengthModeState()); } },
    { "tap mode switches length mode off",
      writeMode,
      { DrumMachine::toggleLengthModeEvent, DrumMachine::toggleTapModeEvent },
      [] (M& m)
      {
          EXPECT_FALSE (m.getLengthModeState());
          EXPECT_TRUE (m.getTapModeState());
          EXPECT_FALSE (boolParameter (m, DrumMachine::lengthModeStateIndex));
          EXPECT_TRUE (boolParameter (m, DrumMachine::tapModeStateIndex));
          // Switching tap mode on also turns auto follow on.
          EXPECT_TRUE (boolParameter (m, DrumMachine::autoFollowStateIndex)) << "tap mode follows playback";
      } },
    { "Next walks the edited pattern while editing",
      writeMode,
      { DrumMachine::nextEvent, DrumMachine::nextEvent, DrumMachine::prevEvent, DrumMachine::nextEvent },
      [] (M& m) { EXPECT_EQ (m.sequencer().getEditedPatternNumber(), 2); } },
    { "Prev and Next do nothing while auto follow is in force",
      writeMode,
      { DrumMachine::toggleAutoFollowModeEvent, DrumMachine::nextEvent, DrumMachine::nextEvent },
      [] (M& m)
      {
          EXPECT_TRUE (m.isAutoFollowModeActive());
          // Both Next events are ignored, so editing stays on pattern 0.
          EXPECT_EQ (m.sequencer().getEditedPatternNumber(), 0);
      } },
    { "the internal sequencer toggled off while playing: lamps off, no marks and pattern number 0",
      [] (M& m)
      {
          m.sequencer().getPattern (0).setStepValue (bd, 0, 1);
          m.setStartStopRequest (1);
          m.renderBlock (512);
          m.updatePlayingStepState();
          // Makes sure playback has lit the step marks, so the check below sees them switched off
          // and not just never set.
          ASSERT_TRUE (boolParameter (m, DrumMachine::firstStepInverseIndex));
          ASSERT_TRUE (boolParameter (m, DrumMachine::firstStepBlinkingIndex));
      },
      { DrumMachine::toggleInternalSequencerEvent, DrumMachine::togglePatternWriteModeEvent },
      [] (M& m)
      {
          EXPECT_FALSE (m.getIntSeqState());
          // The second event asks for write mode, which is refused once the sequencer is off.
          EXPECT_FALSE (m.getPattWriteModeState()) << "write mode needs the sequencer";
          EXPECT_EQ (m.getParameterManager().getParameterAsInt (DrumMachine::patternNumberIndex), 0);

          for (int k = 0; k < 16; ++k)
          {
              EXPECT_EQ (lampLevel (m, k), 0.0f) << k;
              EXPECT_FALSE (boolParameter (m, DrumMachine::firstStepBlinkingIndex + k)) << k;
              EXPECT_FALSE (boolParameter (m, DrumMachine::firstStepInverseIndex + k)) << k;
              EXPECT_FALSE (boolParameter (m, DrumMachine::firstStepLengthStateIndex + k)) << k;
          }
      } },

    // Start and stop.
    { "Start/Stop twice with a block between starts and stops",
      nothing,
      { DrumMachine::startStopEvent, renderOneBlock, DrumMachine::startStopEvent, renderOneBlock },
      [] (M& m) { EXPECT_FALSE (m.getNativeClock().isRunning()); } },
    { "Start/Stop twice before the render loop applies the first asks for start both times",
      nothing,
      { DrumMachine::startStopEvent, DrumMachine::startStopEvent, renderOneBlock },
      [] (M& m) { EXPECT_TRUE (m.getNativeClock().isRunning()); } },
    { "Stop ends playback that the lowest C started",
      [] (M& m)
      {
          m.setHostPlayDetectionType (DrumMachine::byLowestCNoteOn);
          juce::MidiBuffer midi;
          // A note-on of note 0, the lowest C, starts the native clock in this detection mode.
          midi.addEvent (juce::MidiMessage::noteOn (1, 0, (juce::uint8) 100), 0);
          m.renderBlock (512, midi);
          ASSERT_TRUE (m.getNativeClock().isRunning());
      },
      { DrumMachine::stopEvent, renderOneBlock },
      [] (M& m) { EXPECT_FALSE (m.getNativeClock().isRunning()); } },
    { "Start/Stop stops playback that the lowest C started",
      [] (M& m)
      {
          m.setHostPlayDetectionType (DrumMachine::byLowestCNoteOn);
          m.setStartStopRequest (2);
          m.renderBlock (512);
          juce::MidiBuffer midi;
          midi.addEvent (juce::MidiMessage::noteOn (1, 0, (juce::uint8) 100), 0);
          m.renderBlock (512, midi);
          // Playback must be running before the Start/Stop event is sent, or the check below would
          // prove nothing.
          ASSERT_TRUE (m.getNativeClock().isRunning());
      },
      { DrumMachine::startStopEvent, renderOneBlock },
      [] (M& m) { EXPECT_FALSE (m.getNativeClock().isRunning()); } },
    { "Start is ignored with the internal sequencer off",
      [] (M& m) { m.setIntSeqState (false); },
      { DrumMachine::startEvent, renderOneBlock },
      [] (M& m) { EXPECT_FALSE (m.getNativeClock().isRunning()); } },
};
} // namespace

TEST (DrumMachineEvents, EachEventActsAsItsModeAllows)
{
    // Each row gets a new machine with its own temporary support file, so no row sees another's
    // state.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        juce::TemporaryFile support ("support");
        auto machine = RenderTestMachine::start (support.getFile());
        // The internal sequencer is on and host mode off before arrange, so every row starts from
        // the same modes unless its arrange changes them.
        machine->setIntSeqState (true);
        machine->setHostModeState (false);
        row.arrange (*machine);

        for (const int uid : row.events)
        {
            // The pseudo event renders one 512-sample block so that requests the events made are
            // applied; every other entry is passed to processEvent as an id.
            if (uid == renderOneBlock)
                machine->renderBlock (512);
            else
                machine->processEvent (uid);
        }

        row.check (*machine);
    }
}
