// Draws the product's editor while a pattern plays, with its lamps lit, and its about box into PNG files.
// Everything is painted offscreen, so no display is needed.
//
//     karvelon_snapshot [output-folder]        (default: out/, as editor.png and about.png)

#include "Karvelon.h"
#include "KarvelonSeq.h"
#include "bundle/PluginBundle.h"
#include "editor/BasePluginEditor.h"

#include <iostream>
#include <set>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int lampsWanted = 3;
constexpr double longestPlaySeconds = 8.0;

// The voices' instrument numbers.
constexpr int bassDrum = 0, snareDrum = 1, openHiHat = 5, closedHiHat = 6;

/** A bar a drummer would recognise, written into the first pattern when it holds nothing yet. */
void writeBeatIfEmpty (KarvelonSeq& seq)
{
    auto& pattern = seq.getPattern (0);

    for (int track = 0; track < KarvelonPattern::numTracks; ++track)
        for (int step = 0; step < KarvelonPattern::numSteps; ++step)
            if (pattern.getStepValue (track, step) != KarvelonStep::emptyValue)
                return;

    const auto normal = KarvelonStep::normalValue;
    const auto accented = KarvelonStep::accentedValue;
    for (int step : { 0, 6, 10 })
        pattern.setStepValue (bassDrum, step, step == 0 ? accented : normal);
    for (int step : { 4, 12 })
        pattern.setStepValue (snareDrum, step, normal);
    for (int step = 0; step < KarvelonPattern::numSteps; step += 2)
        pattern.setStepValue (closedHiHat, step, step % 4 == 0 ? accented : normal);
    pattern.setStepValue (openHiHat, 14, normal);
    pattern.setStepValue (InstrumentNames::accent, 0, normal);
    pattern.setTempo (120.0);
}

/**
    The product, with settings of its own so that the pictures neither depend on nor change the user's,
    and a note of the lamps each rendered block lit. The render loop lights a lamp at the hit and puts it
    out at the end of the block, so the editor would only ever see it dark; the snapshot shows the
    instant of the last block's hits instead.
*/
class SnapshotMachine final : public Karvelon
{
public:
    explicit SnapshotMachine (const juce::File& settingsFolder)
    {
        preinitialize();
        supportFolder = settingsFolder;
        initialize();
    }

    void processParameterAsBool (int index, bool value) override
    {
        const auto instrument = index - firstTriggeredLampParameter;
        if (value && juce::isPositiveAndBelow (instrument, getNumOfInstruments()))
            litInBlock.insert (index);
        Karvelon::processParameterAsBool (index, value);
    }

    /** Renders one block; the lamps it lit. */
    std::set<int> renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        litInBlock.clear();
        midi.clear();
        processBlock (buffer, midi);
        return litInBlock;
    }

private:
    std::set<int> litInBlock;
};

/** Plays the native pattern until a block lights several lamps at once (or gives up after a while) and
    shows that block's lamps lit. */
int playUntilLampsLight (SnapshotMachine& machine)
{
    machine.setPlayConfigDetails (0, 2 * machine.getNumOfAudioOutputs(), sampleRate, blockSize);
    machine.prepareToPlay (sampleRate, blockSize);
    machine.setIntSeqState (true);
    machine.setHostModeState (false);
    writeBeatIfEmpty (machine.getKarvelonSeq());
    machine.updateEditedPatternControls();
    machine.setStartStopRequest (1);

    juce::AudioBuffer<float> buffer (2 * machine.getNumOfAudioOutputs(), blockSize);
    juce::MidiBuffer midi;
    const auto blocks = (int) (longestPlaySeconds * sampleRate / blockSize);
    std::set<int> lit;

    // Half a second first, so that the pattern has moved on from its first step.
    for (int block = 0; block < blocks && (block * blockSize < sampleRate / 2 || (int) lit.size() < lampsWanted);
         ++block)
        lit = machine.renderBlock (buffer, midi);

    for (int lamp : lit)
        machine.getParameterManager().setParameterAsBool (lamp, true, false);

    // The controls hear of the new values through the message queue.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    return (int) lit.size();
}

bool writeSnapshot (juce::Component& component, const juce::File& file)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace

int snapshot (const juce::File& settings, const juce::File& folder);

int main (int argc, char* argv[])
{
    const juce::File folder (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                      : juce::File (KARVELON_SNAPSHOT_FOLDER));
    const auto settings = juce::File::createTempFile ("-karvelon-snapshot");
    const int status = snapshot (settings, folder);
    settings.deleteRecursively();
    return status;
}

int snapshot (const juce::File& settings, const juce::File& folder)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SnapshotMachine machine (settings);
    auto* editor = dynamic_cast<BasePluginEditor*> (machine.getEditor());

    if (editor == nullptr || editor->getAboutComponent() == nullptr)
    {
        std::cerr << "The product made no editor with an about box\n";
        return 1;
    }

    const auto lit = playUntilLampsLight (machine);
    editor->setVisible (true);

    if (! writeSnapshot (*editor, folder.getChildFile ("editor.png")) ||
        ! writeSnapshot (*editor->getAboutComponent(), folder.getChildFile ("about.png")))
    {
        std::cerr << "Cannot write the snapshots into " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "Wrote editor.png (" << editor->getWidth() << " x " << editor->getHeight() << ", " << lit
              << " lamps lit) and about.png to " << folder.getFullPathName() << "\n";
    return 0;
}
