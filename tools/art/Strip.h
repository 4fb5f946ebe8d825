#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** Paints one frame of a strip into `area` (the frame's own rectangle inside the strip). */
using FramePainter = std::function<void (juce::Graphics&, juce::Rectangle<float> area, int frame)>;

/** An image of `frames` frames of width x height pixels one below the other, frame 0 at the top, each drawn
    by `painter` with its drawing clipped to the frame, on a transparent ground. */
juce::Image drawStrip (int width, int height, int frames, const FramePainter& painter);

/** Where a frame's look lies between its lowest (0) and highest (1) value. */
inline float frameProportion (int frame, int frames)
{
    return frames > 1 ? (float) frame / (float) (frames - 1) : 0.0f;
}
