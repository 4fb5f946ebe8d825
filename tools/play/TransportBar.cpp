/*
 * Builds the play window's transport strip: a toggling play button and a tempo slider that write
 * straight into the HostTransport, and a position label that a 15 Hz timer refreshes from it.
 * Every child gets explicit colours, so the default look and feel cannot change them. Layout is a
 * row of fixed widths from the left, with the position label taking what remains.
 */
#include "TransportBar.h"

#include <cmath>

TransportBar::TransportBar (HostTransport& transportToDrive) : transport (transportToDrive)
{
    playButton.setClickingTogglesState (true);
    // Clicking toggles the state before onClick runs, so the callback reads the new state;
    // setPlaying goes through this same callback, so the transport and the button text stay in
    // step either way.
    playButton.onClick = [this]
    {
        transport.setPlaying (playButton.getToggleState());
        playButton.setButtonText (playButton.getToggleState() ? "Stop" : "Play");
    };
    addAndMakeVisible (playButton);

    tempoLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (tempoLabel);

    tempoSlider.setRange (HostTransport::minTempo, HostTransport::maxTempo, 0.1);
    // dontSendNotification keeps the initial value from calling setTempo back onto the transport.
    tempoSlider.setValue (transport.getTempo(), juce::dontSendNotification);
    tempoSlider.setTextValueSuffix (" bpm");
    tempoSlider.onValueChange = [this] { transport.setTempo (tempoSlider.getValue()); };
    addAndMakeVisible (tempoSlider);

    addAndMakeVisible (position);
    setColours();
    setSize (400, height);
    startTimerHz (15);
}

TransportBar::~TransportBar()
{
    // Stopped here, while the members still exist; the Timer base is only destroyed after them.
    stopTimer();
}

void TransportBar::setPlaying (bool shouldPlay)
{
    // sendNotificationSync runs onClick at once, so this acts exactly like a click.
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
    g.fillAll (juce::Colour (backgroundColour));
}

void TransportBar::setColours()
{
    // Transparent label backgrounds and outlines let the bar's painted background show through.
    const juce::Colour text (textColour), none (juce::Colours::transparentBlack);

    for (auto* label : { &tempoLabel, &position })
    {
        label->setColour (juce::Label::textColourId, text);
        label->setColour (juce::Label::backgroundColourId, none);
        label->setColour (juce::Label::outlineColourId, none);
    }

    playButton.setColour (juce::TextButton::buttonColourId, juce::Colour (buttonColour));
    playButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (buttonOnColour));
    playButton.setColour (juce::TextButton::textColourOffId, text);
    playButton.setColour (juce::TextButton::textColourOnId, text);
    playButton.setColour (juce::ComboBox::outlineColourId, juce::Colour (outlineColour));

    // The slider hands its text box colours on to the box's label.
    tempoSlider.setColour (juce::Slider::textBoxTextColourId, text);
    tempoSlider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (textBoxColour));
    tempoSlider.setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (buttonOnColour));
    tempoSlider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (outlineColour));
    tempoSlider.setColour (juce::Slider::backgroundColourId, juce::Colour (buttonColour));
    tempoSlider.setColour (juce::Slider::trackColourId, juce::Colour (trackColour));
    tempoSlider.setColour (juce::Slider::thumbColourId, juce::Colour (thumbColour));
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
