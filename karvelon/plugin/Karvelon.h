#pragma once

#include "DrumMachine.h"

class KarvelonSeq;

/**
    The product: the drum machine with Karvelon's names, eight stereo outputs, trigger velocities, voice
    core and sequencer, and its own piece of the plug-in state, the native chain (element "KVState").

    It holds no data of its own. createBasePlugin makes one for the framework's createPluginFilter.
*/
class Karvelon : public DrumMachine
{
public:
    static constexpr int numPresetable = 24;
    static constexpr int numNotPresetable = 23;

    Karvelon();

    /** Writes the user settings (the only time they are written), then the drum machine goes. */
    ~Karvelon() override;

    void initialize() override;

    std::unique_ptr<PluginEditorComponent> createBasePluginEditor() override;

    juce::String getPluginName() const override { return "Karvelon"; }

    juce::String getPluginShortName() const override { return "KV"; }

    //==============================================================================
    // The whole plug-in state is the program the host saves: the drum machine's state with "KVState" as
    // its first child.

    void importPluginStateInformationFromXml (const juce::XmlElement& e) override;
    std::unique_ptr<juce::XmlElement> exportPluginStateInformationToXml() override;
    void importCurrentProgramStateInformationFromXml (const juce::XmlElement& e) override;
    bool isXmlOfCurrentProgramState (const juce::XmlElement& e) override;
    std::unique_ptr<juce::XmlElement> exportCurrentProgramStateInformationToXml() override;

    /** A "KVState" element holding one "ChainPatterns" with the chain's first and last slot and bank. */
    std::unique_ptr<juce::XmlElement> exportKarvelonInternalStateToXml();

    /** Applies every "ChainPatterns" child of a "KVState" element in turn; anything else is ignored. Values
        outside the chain's ranges are limited to them before they reach the chain. */
    void importKarvelonInternalStateFromXml (const juce::XmlElement& e);

    /** Orders first and last, makes bank the chain's and the proposed one, and refreshes what depends on
        the chain. */
    void setChain (int first, int last, int bank);

    KarvelonSeq& getKarvelonSeq() const;

    //==============================================================================
    // The step buttons as the product uses them: tap pads in tap mode, chain and bank selectors when the
    // chain plays without editing, and the tap-or-accept button.

    void processEvent (int uid) override;

    /** The 16 step lamp levels: 0.0 off, 0.5 half (a normal step, a lower bank), 1.0 full (an accented
        step, a chain member, length mode, an upper bank). Also on the render thread. */
    void updateStepButtonsParameters() override;

    //==============================================================================
    int getNumOfAudioOutputs() const override { return 8; }

    std::unique_ptr<DrumMachineCore> createCore() override;
    std::unique_ptr<DrumMachineSeq> createSeq() override;

    /** A normal step plays at 48/127, an accented one 0.377 louder, and a set accent track adds 0.623
        times the accent amount. */
    double getBaseTriggerVelocity() const override { return 48.0 / 127.0; }

    double getAccentedStepVelocityAdd() const override { return 0.377; }

    double getAccentTrackVelocityFactor() const override { return 0.623; }

    //==============================================================================
    juce::String getSoftwareVersion() override { return "1.4.4"; }

    juce::String getSoftwareUrl() override { return "https://quolmar.example/karvelon"; }

    juce::String getSoftwareYear() override { return "2009"; }

    juce::String getSoftwareDesigner() override { return "Quolmar"; }

private:
    void chooseChainOrBank (int button, bool extend);
    float getStepLampLevel (int k);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Karvelon)
};
