/*
 * Paints the two full-size pictures that sit behind the controls. background takes a laid-out
 * PanelLayout::Panel and paints it in layers, each over the one before: a vertical gradient with
 * faint grain lines, raised section plates, tinted step groups, engraved rules, sunken windows
 * behind the displays, the printed labels, and finally four corner screws. Each label's font and
 * colour come from its style, through fontFor and colourFor. about draws a fixed picture: a title
 * block, a row of sixteen step lamps and a tag line, and it leaves plain the places the about box
 * writes into itself.
 */
#include "PanelArt.h"

#include "Palette.h"

namespace PanelArt
{
namespace
{
using PanelLayout::LabelStyle;

juce::Font fontFor (LabelStyle style, juce::Typeface::Ptr regular, juce::Typeface::Ptr bold)
{
    // hint has no case of its own. It falls out of the switch to the regular 8-pixel font below,
    // as would any style not listed here.
    switch (style)
    {
        case LabelStyle::title:
            return juce::Font (bold).withHeight (32.0f).withExtraKerningFactor (0.12f);
        case LabelStyle::subtitle:
            return juce::Font (regular).withHeight (10.0f).withExtraKerningFactor (0.35f);
        case LabelStyle::section:
            return juce::Font (bold).withHeight (9.5f).withExtraKerningFactor (0.12f);
        case LabelStyle::strip:
            return juce::Font (bold).withHeight (11.5f).withExtraKerningFactor (0.06f);
        case LabelStyle::control:
            return juce::Font (bold).withHeight (8.5f).withExtraKerningFactor (0.04f);
        case LabelStyle::hint:
            break;
    }
    return juce::Font (regular).withHeight (8.0f);
}

juce::Colour colourFor (LabelStyle style)
{
    // subtitle and hint fall out of the switch and share the dim marking colour returned after it.
    switch (style)
    {
        case LabelStyle::title:
        case LabelStyle::strip:
            return Palette::marking;
        case LabelStyle::section:
            return Palette::accent;
        case LabelStyle::control:
            return Palette::marking.withAlpha (0.85f);
        case LabelStyle::subtitle:
        case LabelStyle::hint:
            break;
    }
    return Palette::markingDim;
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre)
{
    // The screw head is 9 pixels wide, centred on the given point. A diagonal gradient lights it
    // from the top left, and the slot is a horizontal line kept 2 pixels inside the rim.
    const auto head = juce::Rectangle<float> (9.0f, 9.0f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (Palette::capTop, head.getX(), head.getY(), Palette::panelShadow,
                                             head.getRight(), head.getBottom(), false));
    g.fillEllipse (head);
    g.setColour (Palette::edge);
    g.drawEllipse (head, 1.0f);
    g.drawLine (head.getX() + 2.0f, centre.y, head.getRight() - 2.0f, centre.y, 1.5f);
}

void drawSunken (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    g.setColour (Palette::edge);
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    // The faint light outline sits half a pixel outside the dark fill, so it reads as a lip around
    // a recess.
    g.drawRoundedRectangle (area.expanded (0.5f), corner + 0.5f, 1.0f);
}

void drawRaised (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // A dark copy of the plate, 2 pixels lower, acts as a drop shadow, so it has to be painted
    // before the plate itself.
    g.fillRoundedRectangle (area.translated (0.0f, 2.0f), 6.0f);
    g.setGradientFill (
        juce::ColourGradient (top, area.getX(), area.getY(), bottom, area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    // A highlight one pixel below the top edge. It is inset 6 pixels at both ends, matching the
    // corner radius, so it stays off the rounded corners.
    g.drawHorizontalLine ((int) area.getY() + 1, area.getX() + 6.0f, area.getRight() - 6.0f);
}
} // namespace

juce::Image background (const PanelLayout::Panel& panel, juce::Typeface::Ptr labelTypeface,
                        juce::Typeface::Ptr boldTypeface)
{
    // An RGB image with no alpha channel, cleared on creation, and sized by the panel.
    juce::Image image (juce::Image::RGB, panel.width, panel.height, true);
    juce::Graphics g (image);

    const auto whole = image.getBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (Palette::panel.brighter (0.05f), 0.0f, 0.0f, Palette::panelShadow, 0.0f,
                                             whole.getBottom(), false));
    g.fillAll();

    // A fine brushed grain, so the large areas do not look flat.
    juce::Random grain (17);
    // Every second row gets a white line whose alpha is 0.012 plus up to another 0.012. The seed
    // of 17 above makes the grain the same on every run.
    for (int y = 0; y < panel.height; y += 2)
    {
        g.setColour (juce::Colours::white.withAlpha (0.012f + 0.012f * grain.nextFloat()));
        g.drawHorizontalLine (y, 0.0f, whole.getRight());
    }

    for (const auto& area : panel.sections)
        drawRaised (g, area.toFloat(), Palette::panelLight, Palette::panel);

    // Groups of four steps alternate their shade, as a beat reads in fours.
    for (size_t i = 0; i < panel.stepGroups.size(); ++i)
    {
        const auto area = panel.stepGroups[i].toFloat();
        // Even-indexed groups get the accent tint and odd ones a white tint. Because stepSection
        // adds one group per four steps, the tints alternate 1-4, 5-8, 9-12, 13-16.
        g.setColour (i % 2 == 0 ? Palette::accent.withAlpha (0.10f) : juce::Colours::white.withAlpha (0.05f));
        g.fillRoundedRectangle (area, 4.0f);
    }

    // Thin rules between the instrument strips.
    for (const auto& rule : panel.rules)
    {
        g.setColour (Palette::panelShadow.withAlpha (0.9f));
        g.fillRect (rule);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        // Each rule is a dark line with a faint light line one pixel to its right, which gives an
        // engraved look.
        g.fillRect (rule.translated (1, 0));
    }

    for (const auto& window : panel.windows)
        drawSunken (g, window.toFloat(), 3.0f);

    for (const auto& label : panel.labels)
    {
        g.setFont (fontFor (label.style, labelTypeface, boldTypeface));
        g.setColour (colourFor (label.style));
        // Title, subtitle and section headings are left-aligned in their area. Control, strip and
        // hint labels are centred.
        const auto justification = label.style == LabelStyle::title || label.style == LabelStyle::subtitle ||
                                           label.style == LabelStyle::section
                                       ? juce::Justification::centredLeft
                                       : juce::Justification::centred;
        // Each label is kept to one line. Text is squeezed horizontally down to 80 percent before
        // it gets cut short.
        g.drawFittedText (label.text, label.area, justification, 1, 0.8f);
    }

    // The screws sit 6 pixels in from each corner. They are drawn last, so they lie over the
    // plates and the grain.
    for (const auto& corner : { juce::Point<float> (6.0f, 6.0f),
                                { whole.getRight() - 6.0f, 6.0f },
                                { 6.0f, whole.getBottom() - 6.0f },
                                { whole.getRight() - 6.0f, whole.getBottom() - 6.0f } })
        drawScrew (g, corner);

    return image;
}

juce::Image about (juce::Typeface::Ptr labelTypeface, juce::Typeface::Ptr boldTypeface)
{
    constexpr int width = 420;
    constexpr int height = 250;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);

    g.setGradientFill (
        juce::ColourGradient (Palette::panelLight, 0.0f, 0.0f, Palette::panelShadow, 0.0f, (float) height, false));
    g.fillAll();

    // The name over the designer, right-aligned above the version line that the box writes itself: the
    // framework's box writes it 48 pixels down, the instrument's 69, so both stay clear of the picture.
    const juce::Rectangle<int> block (width - 225 - 10, 6, 225, 40);
    g.setColour (Palette::marking);
    g.setFont (juce::Font (boldTypeface).withHeight (28.0f).withExtraKerningFactor (0.12f));
    g.drawText ("KARVELON", block.withHeight (28), juce::Justification::centredRight, false);
    g.setColour (Palette::accent);
    g.setFont (juce::Font (labelTypeface).withHeight (12.0f));
    g.drawText ("Quolmar", block.withTrimmedTop (28), juce::Justification::centredRight, false);

    // A row of sixteen step lamps playing a beat, the machine's signature.
    const bool lit[16] = { true, false, false, true,  false, false, true,  false,
                           true, false, true,  false, false, true,  false, false };
    for (int k = 0; k < 16; ++k)
    {
        // Lamps are 23 pixels apart, with an extra 6 after each group of four. For k = 5, x is 24
        // + 115 + 6 = 145.
        const auto x = 24.0f + (float) k * 23.0f + (float) (k / 4) * 6.0f;
        const auto cap = juce::Rectangle<float> (x, 130.0f, 17.0f, 26.0f);
        g.setColour (Palette::edge);
        g.fillRoundedRectangle (cap.expanded (1.0f), 3.0f);
        g.setColour (Palette::capTop);
        g.fillRoundedRectangle (cap, 3.0f);
        // Each lamp is centred at y 120, just above its cap, which starts at y 130.
        const auto lamp = juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ cap.getCentreX(), 120.0f });
        if (lit[k])
        {
            g.setColour (Palette::ledRed.withAlpha (0.35f));
            // A lit lamp first gets a translucent glow that is 4 pixels larger on each side than
            // the lamp.
            g.fillEllipse (lamp.expanded (4.0f));
        }
        // An unlit lamp is the same red, darkened heavily, so the whole row still reads as red
        // lamps.
        g.setColour (lit[k] ? Palette::ledRed.brighter (0.4f) : Palette::ledRed.darker (2.5f));
        g.fillEllipse (lamp);
    }

    g.setColour (Palette::markingDim);
    g.setFont (juce::Font (labelTypeface).withHeight (11.0f).withExtraKerningFactor (0.2f));
    g.drawText ("SEVEN VOICES  -  SIXTEEN STEPS  -  EIGHT OUTPUTS", 0, 180, width, 14, juce::Justification::centred,
                false);

    g.setColour (Palette::edge);
    // A 2-pixel dark frame drawn around the whole image.
    g.drawRect (image.getBounds(), 2);
    return image;
}
} // namespace PanelArt
