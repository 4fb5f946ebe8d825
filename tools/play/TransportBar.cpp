#include "TransportBar.h"

#include <cmath>

TransportBar::TransportBar (HostTransport& transportToDrive) : transport (transportToDrive)
{
    playButton.setClickingTogglesState (true);
    playButton.onClick = [this]
    {
        transport.setPlaying (playButton.getToggleState());
        playButton.setButtonText (playButton.getToggleState() ? "Stop" : "Play");
    };
    addAndMakeVisible (playButton);

    tempoLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (tempoLabel);

    tempoSlider.setRange (HostTransport::minTempo, HostTransport::maxTempo, 0.1);
    tempoSlider.setValue (transport.getTempo(), juce::dontSendNotification);
    tempoSlider.setTextValueSuffix (" bpm");
    tempoSlider.onValueChange = [this] { transport.setTempo (tempoSlider.getValue()); };
    addAndMakeVisible (tempoSlider);

    addAndMakeVisible (position);
    setSize (400, height);
    startTimerHz (15);
}

TransportBar::~TransportBar()
{
    stopTimer();
}

void TransportBar::setPlaying (bool shouldPlay)
{
    playButton.setToggleState (shouldPlay, juce::sendNotificationSync);
}

void TransportBar::resized()
{
    auto area = getLocalBounds().reduced (6, 5);
    playButton.setBounds (area.removeFromLeft (70));
    area.removeFromLeft (10);
    tempoLabel.setBounds (area.removeFromLeft (50));
    tempoSlider.setBounds (area.removeFromLeft (260));
    area.removeFromLeft (10);
    position.setBounds (area);
}

void TransportBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff17191c));
}

void TransportBar::timerCallback()
{
    // Bars and beats counted from 1, as a host shows them.
    const auto beat = transport.getBeat();
    const auto bar = (int) std::floor (beat / HostTransport::beatsPerBar) + 1;
    const auto beatInBar = (int) std::floor (std::fmod (beat, HostTransport::beatsPerBar)) + 1;
    position.setText ("Host transport  " + juce::String (bar) + "." + juce::String (beatInBar) +
                          (transport.isPlaying() ? "  playing" : "  stopped"),
                      juce::dontSendNotification);
}
