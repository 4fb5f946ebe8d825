/*
 * Allocates one cleared ARGB image that holds all the frames stacked, then calls the painter once
 * for each frame. Each call is clipped to that frame's band and restored afterwards.
 */
#include "Strip.h"

juce::Image drawStrip (int width, int height, int frames, const FramePainter& painter)
{
    juce::Image strip (juce::Image::ARGB, width, height * frames, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frames; ++frame)
    {
        const juce::Rectangle<int> area (0, frame * height, width, height);
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        painter (g, area.toFloat(), frame);
    }

    return strip;
}
