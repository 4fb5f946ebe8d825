#pragma once

#include "HostTransport.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The play window's own transport: play and stop, the tempo, and where the play head stands. */
class TransportBar final : public juce::Component, private juce::Timer
{
public:
    static constexpr int height = 36;

    /** The bar's colours, its children's included: the text colour has a contrast of 7:1 or more against each
        ground. They are set on every child, so the text reads whatever look and feel is the default (the
        plug-in's editor makes its own the default, whose labels are black). */
    static constexpr juce::uint32 backgroundColour = 0xff17191c;
    static constexpr juce::uint32 textColour = 0xffe8eaed;
    static constexpr juce::uint32 buttonColour = 0xff30343a;
    static constexpr juce::uint32 buttonOnColour = 0xff2f4c73;
    static constexpr juce::uint32 textBoxColour = 0xff0e0f11;
    static constexpr juce::uint32 outlineColour = 0xff4a4f57;
    static constexpr juce::uint32 trackColour = 0xff5a7fb5;
    static constexpr juce::uint32 thumbColour = 0xffc8ccd2;

    explicit TransportBar (HostTransport& transport);
    ~TransportBar() override;

    /** As a click on the play button does. */
    void setPlaying (bool shouldPlay);

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    void setColours();

    HostTransport& transport;
    juce::TextButton playButton { "Play" };
    juce::Label tempoLabel { {}, "Tempo" };
    juce::Slider tempoSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Label position;

    JUCE_DECLARE_NON_COPYABLE (TransportBar)
};
