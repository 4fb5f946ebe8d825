#pragma once

#include "HostTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The play window's own transport: play and stop, the tempo, and where the play head stands. */
class TransportBar final : public juce::Component, private juce::Timer
{
public:
    static constexpr int height = 36;

    explicit TransportBar (HostTransport& transport);
    ~TransportBar() override;

    /** As a click on the play button does. */
    void setPlaying (bool shouldPlay);

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    HostTransport& transport;
    juce::TextButton playButton { "Play" };
    juce::Label tempoLabel { {}, "Tempo" };
    juce::Slider tempoSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label position;

    JUCE_DECLARE_NON_COPYABLE (TransportBar)
};
