#pragma once

#include <juce_graphics/juce_graphics.h>

/** One picture of every control kind at several values, drawn from the strips as written to the resources
    folder, so that the art can be judged at a glance. */
namespace ContactSheet
{
juce::Image draw (const juce::File& resources, juce::Typeface::Ptr labelTypeface);
}
