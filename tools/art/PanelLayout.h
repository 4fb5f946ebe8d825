#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/**
    The drum machine's front panel in one place: where every control of the skin stands, what it is linked
    to, and the words printed on the panel around it. The skin file and the background image are both made
    from it, so a label can never drift away from its control.
*/
namespace PanelLayout
{
enum class LabelStyle
{
    title,    // the product's name
    subtitle, // under the product's name
    section,  // a section's heading
    strip,    // a voice strip's heading
    control,  // under a control
    hint      // the smaller second line under a control, and the legend
};

struct Label
{
    juce::String text;
    juce::Rectangle<int> area;
    LabelStyle style;
};

struct Control
{
    std::unique_ptr<juce::XmlElement> element; // the skin element
    juce::Rectangle<int> bounds;               // where it lies on the panel
};

struct Panel
{
    int width = 0;
    int height = 0;
    std::vector<Control> controls;
    std::vector<Label> labels;
    std::vector<juce::Rectangle<int>> sections;   // raised panel areas
    std::vector<juce::Rectangle<int>> stepGroups; // the shaded groups of four step buttons
    std::vector<juce::Rectangle<int>> windows;    // sunken bezels round the displays
    std::vector<juce::Rectangle<int>> rules;      // thin grooves between the instrument strips
};

/** Lays the panel out; the strips already drawn into `resources` give each control its size. */
Panel build (const juce::File& resources);

/** The skin file's root: a "PluginEditor" element holding every control in panel order. */
std::unique_ptr<juce::XmlElement> toSkin (const Panel& panel);
} // namespace PanelLayout
