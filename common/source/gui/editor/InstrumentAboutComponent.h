/*
 * Narrows the base about box's text block to 225 by 80 pixels, pins it to the top right with
 * insets of 10 and 9 pixels, and right-justifies its lines.
 */
#pragma once

#include "editor/AboutComponent.h"

/** The about box of instrument plug-ins: the same box with a narrower, taller text block. */
class InstrumentAboutComponent : public AboutComponent
{
public:
    explicit InstrumentAboutComponent (SoftwareDesignation* designation) : AboutComponent (designation) {}

    int getTextBlockWidth() override { return 225; }

    int getTextBlockHeight() override { return 80; }

    juce::Justification getTextBlockPlacement() override { return juce::Justification::topRight; }

    int getTextBlockHorizontalMargin() override { return 10; }

    int getTextBlockVerticalMargin() override { return 9; }

    juce::Justification getTextJustification() override { return juce::Justification::right; }

    int getNameLineOffset() override { return 0; }

    int getDesignerLineOffset() override { return 37; }

    /* The version line's offset of 60 leaves 20 of the block's 80 pixels at or below it. */
    int getVersionLineOffset() override { return 60; }
};
