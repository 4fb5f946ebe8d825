/*
 * Draws the strips of the image controls. Each public function fixes a frame size and frame count
 * and hands drawStrip a lambda that paints one frame from its index and area, so the index alone
 * decides the look. A small set of shared helpers keeps one style across the controls: caps sunk
 * in an edge that drop a pixel when held, bezelled lamps that glow when lit, and a lit round body
 * with a pointer. Knob and selector angles run from startAngle to endAngle, a 270-degree sweep,
 * and each frame is placed along it by frameProportion.
 */
#include "ControlArt.h"

#include "Palette.h"
#include "Strip.h"

namespace
{
// Angles are measured clockwise from twelve o'clock, the convention onCircle and JUCE's arcs
// share, so this start is lower left.
constexpr float startAngle = -0.75f * juce::MathConstants<float>::pi; // 7.30 on a clock face
constexpr float endAngle = 0.75f * juce::MathConstants<float>::pi;    // 4.30

constexpr int stepStates = 3; // off, on, accent

// Uses sin for x and minus cos for y, so angle 0 points straight up and angle pi / 2 gives
// (centre.x + radius, centre.y).
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// Only sets the fill, so the caller must fill a shape next; the gradient runs from the top of area
// to its bottom.
void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (
        juce::ColourGradient (top, area.getX(), area.getY(), bottom, area.getX(), area.getBottom(), false));
}

/** A rounded key cap sunk into the panel; held caps sit one pixel lower, darker and without their highlight. */
void drawCap (juce::Graphics& g, juce::Rectangle<float> area, bool held, float corner = 3.0f)
{
    // The edge is filled over the whole area and the cap is inset by 1 pixel, which leaves a
    // one-pixel border.
    g.setColour (Palette::edge);
    g.fillRoundedRectangle (area, corner + 1.0f);

    auto cap = area.reduced (1.0f);
    // Shifting down 1 and trimming 1 from the bottom moves only the top edge, so the cap looks
    // pushed in while its base stays put.
    if (held)
        cap = cap.translated (0.0f, 1.0f).withTrimmedBottom (1.0f);

    fillVertical (g, cap, held ? Palette::capPressedTop : Palette::capTop,
                  held ? Palette::capPressedBottom : Palette::capBottom);
    g.fillRoundedRectangle (cap, corner);

    if (! held)
    {
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        // Inset by the corner radius so the highlight stays on the flat top and does not cross the
        // rounded corners.
        g.drawHorizontalLine ((int) cap.getY() + 1, cap.getX() + corner, cap.getRight() - corner);
    }
}

/** A lamp with a dark bezel; lit, it glows past its lens. */
void drawLamp (juce::Graphics& g, juce::Point<float> centre, float diameter, juce::Colour colour, bool lit)
{
    const auto lens = juce::Rectangle<float> (diameter, diameter).withCentre (centre);

    if (lit)
    {
        // The halo reaches 35 % of the diameter past the lens on each side, and its radial
        // gradient fades to transparent at the halo's edge.
        const auto halo = lens.expanded (diameter * 0.35f);
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.45f), centre.x, centre.y, colour.withAlpha (0.0f),
                                                 halo.getRight(), centre.y, true));
        g.fillEllipse (halo);
    }

    g.setColour (Palette::edge);
    g.fillEllipse (lens.expanded (1.0f));

    // Lit lamps brighten toward the centre; unlit ones are darkened and desaturated, and the rim
    // more so than the core.
    const auto core = lit ? colour.brighter (0.6f) : colour.darker (2.2f).withMultipliedSaturation (0.6f);
    const auto rim = lit ? colour : colour.darker (3.0f).withMultipliedSaturation (0.5f);
    // The gradient centre sits up and left of the lens centre, so the lamp looks lit from above
    // left.
    g.setGradientFill (juce::ColourGradient (core, centre.x - diameter * 0.15f, centre.y - diameter * 0.2f, rim,
                                             lens.getRight(), centre.y, true));
    g.fillEllipse (lens);

    g.setColour (juce::Colours::white.withAlpha (lit ? 0.55f : 0.18f));
    // A specular spot, brighter when the lamp is lit.
    g.fillEllipse (juce::Rectangle<float> (diameter * 0.3f, diameter * 0.22f)
                       .withCentre ({ centre.x - diameter * 0.12f, centre.y - diameter * 0.22f }));
}

/** The round body of knobs and selectors, lit from above, with a pointer at `angle`. */
void drawKnobBody (juce::Graphics& g, juce::Point<float> centre, float radius, float angle, float pointerWidth)
{
    const auto body = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // A soft shadow 1.5 pixels below the body, drawn first so the body covers most of it.
    g.fillEllipse (body.translated (0.0f, 1.5f).expanded (0.5f));

    g.setColour (Palette::edge);
    g.fillEllipse (body);
    // The body is filled with edge colour, then redrawn 1 pixel smaller with a light-to-dark
    // gradient as the rim.
    fillVertical (g, body, Palette::capTop.brighter (0.15f), Palette::capBottom.darker (0.3f));
    g.fillEllipse (body.reduced (1.0f));

    // The face is inset by 22 % of the radius and its gradient runs the other way from the rim's,
    // so it reads as dished.
    const auto face = body.reduced (radius * 0.22f);
    fillVertical (g, face, Palette::capBottom, Palette::capTop);
    g.fillEllipse (face);

    g.setColour (Palette::marking);
    juce::Path pointer;
    // The pointer runs from 30 % to 92 % of the radius, leaving the centre clear.
    pointer.startNewSubPath (onCircle (centre, radius * 0.3f, angle));
    pointer.lineTo (onCircle (centre, radius * 0.92f, angle));
    g.strokePath (pointer,
                  juce::PathStrokeType (pointerWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to, float thickness,
              juce::Colour colour)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

juce::Path triangle (juce::Point<float> centre, float size, float angle)
{
    juce::Path p;
    // The apex is at -size / 2 and the base at +0.4 size, so angle 0 points up and pi / 2 points
    // right before it is moved to centre.
    p.addTriangle (0.0f, -size * 0.5f, size * 0.5f, size * 0.4f, -size * 0.5f, size * 0.4f);
    p.applyTransform (juce::AffineTransform::rotation (angle).translated (centre));
    return p;
}
} // namespace

namespace ControlArt
{
juce::Image knob (int size, int frames)
{
    return drawStrip (size, size, frames,
                      [size, frames] (juce::Graphics& g, juce::Rectangle<float> area, int frame)
                      {
                          const auto centre = area.getCentre();
                          // At size 64 the ring radius is 29.5 and its width is max(2.5, 4.48) =
                          // 4.48, which leaves a body radius of 29.5 - 2.24 - 2.5 = 24.76.
                          const auto ringRadius = (float) size * 0.5f - 2.5f;
                          const auto ringWidth = juce::jmax (2.5f, (float) size * 0.07f);
                          const auto angle = startAngle + frameProportion (frame, frames) * (endAngle - startAngle);

                          drawArc (g, centre, ringRadius, startAngle, endAngle, ringWidth, Palette::track);
                          // Frame 0 shows only the track, with no accent arc.
                          if (frame > 0)
                              drawArc (g, centre, ringRadius, startAngle, angle, ringWidth, Palette::accent);

                          drawKnobBody (g, centre, ringRadius - ringWidth * 0.5f - 2.5f, angle,
                                        juce::jmax (2.0f, (float) size * 0.05f));
                      });
}

juce::Image rotarySwitch (int size, int positions)
{
    return drawStrip (
        size, size, positions,
        [size, positions] (juce::Graphics& g, juce::Rectangle<float> area, int frame)
        {
            const auto centre = area.getCentre();
            // Dots sit 3 pixels in from the edge, and the body stays 5 pixels inside the ring of
            // dots.
            const auto dotRadius = (float) size * 0.5f - 3.0f;

            for (int position = 0; position < positions; ++position)
            {
                const auto angle = startAngle + frameProportion (position, positions) * (endAngle - startAngle);
                // Only the dot for this frame's position is lit.
                g.setColour (position == frame ? Palette::accent : Palette::markingDim.darker (0.5f));
                g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (onCircle (centre, dotRadius, angle)));
            }

            const auto angle = startAngle + frameProportion (frame, positions) * (endAngle - startAngle);
            drawKnobBody (g, centre, dotRadius - 5.0f, angle, 2.5f);
        });
}

juce::Image slideSwitch (bool horizontal, int positions)
{
    // For 3 positions the length is 54, and the lever has 54 - 4 - 16 = 34 pixels of travel, with
    // offsets running from 2 to 36.
    const int length = 18 + 12 * positions;
    const int breadth = 20;
    const int width = horizontal ? length : breadth;
    const int height = horizontal ? breadth : length;

    return drawStrip (
        width, height, positions,
        [=] (juce::Graphics& g, juce::Rectangle<float> area, int frame)
        {
            // The slot is inset 5 pixels across the breadth and 2 pixels along the length, so it
            // is a narrow groove the lever covers.
            const auto slot = area.reduced (horizontal ? 2.0f : 5.0f, horizontal ? 5.0f : 2.0f);
            g.setColour (Palette::edge);
            g.fillRoundedRectangle (slot, 3.0f);
            g.setColour (Palette::track);
            g.fillRoundedRectangle (slot.reduced (1.0f), 2.5f);

            const float lever = 16.0f;
            const float travel = (float) length - 4.0f - lever;
            const float offset = 2.0f + travel * frameProportion (frame, positions);
            // The vertical offset is measured up from the bottom, so frame 0 puts the lever at the
            // bottom.
            const auto cap = horizontal ? juce::Rectangle<float> (area.getX() + offset, area.getY() + 2.0f, lever,
                                                                  (float) breadth - 4.0f)
                                        : juce::Rectangle<float> (area.getX() + 2.0f, area.getBottom() - offset - lever,
                                                                  (float) breadth - 4.0f, lever);
            drawCap (g, cap, false, 2.5f);

            g.setColour (Palette::marking.withAlpha (0.8f));
            // A grip line across the lever: vertical on a horizontal lever, horizontal on a
            // vertical one.
            if (horizontal)
                g.fillRect (juce::Rectangle<float> (2.0f, cap.getHeight() - 8.0f).withCentre (cap.getCentre()));
            else
                g.fillRect (juce::Rectangle<float> (cap.getWidth() - 8.0f, 2.0f).withCentre (cap.getCentre()));
        });
}

juce::Image rocker (bool horizontal)
{
    const int width = horizontal ? 44 : 24;
    const int height = horizontal ? 24 : 44;

    return drawStrip (width, height, 3,
                      [=] (juce::Graphics& g, juce::Rectangle<float> area, int frame)
                      {
                          g.setColour (Palette::edge);
                          g.fillRoundedRectangle (area.reduced (0.5f), 4.0f);

                          const auto inner = area.reduced (2.0f);
                          // Each half stops 1 pixel short of the middle, leaving a 2-pixel gap;
                          // vertically, the less half is the lower one.
                          const auto lessHalf = horizontal ? inner.withWidth (inner.getWidth() * 0.5f - 1.0f)
                                                           : inner.withTrimmedTop (inner.getHeight() * 0.5f + 1.0f);
                          const auto moreHalf = horizontal ? inner.withTrimmedLeft (inner.getWidth() * 0.5f + 1.0f)
                                                           : inner.withHeight (inner.getHeight() * 0.5f - 1.0f);
                          const float pi = juce::MathConstants<float>::pi;

                          for (const bool more : { false, true })
                          {
                              // Frame 0 holds the less half, frame 2 the more half, and frame 1
                              // holds neither.
                              const bool held = more ? frame == 2 : frame == 0;
                              const auto half = more ? moreHalf : lessHalf;
                              // Expanded by 1 because drawCap insets by 1, so the cap fills the
                              // half exactly.
                              drawCap (g, half.expanded (1.0f), held, 2.5f);

                              // Arrows point away from the middle: right or left on the horizontal
                              // rocker, up or down on the vertical one.
                              const auto pointing = horizontal ? (more ? 0.5f * pi : -0.5f * pi) : (more ? 0.0f : pi);
                              g.setColour (held ? Palette::accent : Palette::marking);
                              g.fillPath (
                                  triangle (half.getCentre().translated (0.0f, held ? 1.0f : 0.0f), 8.0f, pointing));
                          }
                      });
}

juce::Image led (juce::Colour colour, int size)
{
    // The lens is 55 % of size and the halo adds 35 % per side, so the glow spans 0.55 * 1.7 =
    // 93.5 % of the frame and fits inside it.
    return drawStrip (size, size, 2,
                      [=] (juce::Graphics& g, juce::Rectangle<float> area, int frame)
                      { drawLamp (g, area.getCentre(), (float) size * 0.55f, colour, frame == 1); });
}

juce::Image button (ButtonIcon icon)
{
    return drawStrip (40, 22, 2,
                      [icon] (juce::Graphics& g, juce::Rectangle<float> area, int frame)
                      {
                          const bool held = frame == 1;
                          drawCap (g, area.reduced (1.0f), held);

                          // A plain button is just the cap.
                          if (icon == ButtonIcon::none)
                              return;

                          const float pi = juce::MathConstants<float>::pi;
                          g.setColour (held ? Palette::accent : Palette::marking);
                          g.fillPath (triangle (area.getCentre().translated (0.0f, held ? 1.0f : 0.0f), 9.0f,
                                                icon == ButtonIcon::next ? 0.5f * pi : -0.5f * pi));
                      });
}

juce::Image toggle (bool withHeldLook)
{
    const int frames = withHeldLook ? 4 : 2;
    return drawStrip (
        40, 30, frames,
        [withHeldLook] (juce::Graphics& g, juce::Rectangle<float> area, int frame)
        {
            // With four frames: 0 off, 1 off held, 2 on, 3 on held; with two frames: 0 off, 1 on,
            // and never held.
            const bool on = withHeldLook ? frame >= 2 : frame == 1;
            const bool held = withHeldLook && frame % 2 == 1;

            // An 18 by 4 lamp bar centred 4 pixels below the top; the cap takes the area below the
            // top 10 pixels.
            const auto bar =
                juce::Rectangle<float> (18.0f, 4.0f).withCentre ({ area.getCentreX(), area.getY() + 4.0f });
            if (on)
            {
                // The glow is drawn before the bezel and bar, so they cover its middle.
                g.setColour (Palette::accent.withAlpha (0.35f));
                g.fillRoundedRectangle (bar.expanded (2.5f), 3.0f);
            }
            g.setColour (Palette::edge);
            g.fillRoundedRectangle (bar.expanded (1.0f), 2.0f);
            g.setColour (on ? Palette::accent.brighter (0.3f)
                            : Palette::accent.darker (2.5f).withMultipliedSaturation (0.5f));
            g.fillRoundedRectangle (bar, 1.5f);

            drawCap (g, area.withTrimmedTop (10.0f).reduced (2.0f, 1.0f), held);
        });
}

juce::Image stepButton (bool withHeldLook)
{
    const int frames = withHeldLook ? 2 * stepStates : stepStates;
    return drawStrip (30, 40, frames,
                      [withHeldLook] (juce::Graphics& g, juce::Rectangle<float> area, int frame)
                      {
                          // With the held look, frames 0 to 5 map to states 0, 0, 1, 1, 2, 2, and
                          // odd frames are held.
                          const int state = withHeldLook ? frame / 2 : frame;
                          const bool held = withHeldLook && frame % 2 == 1;

                          const auto lampCentre = juce::Point<float> (area.getCentreX(), area.getY() + 6.5f);
                          // The accent state lights amber and on lights red; the lamp is dark only
                          // in state 0.
                          const auto lampColour = state == 2 ? Palette::ledAmber : Palette::ledRed;
                          drawLamp (g, lampCentre, 7.0f, lampColour, state > 0);

                          // The cap sits below the 14-pixel band that holds the lamp.
                          const auto capArea = area.withTrimmedTop (14.0f).reduced (2.0f, 1.0f);
                          drawCap (g, capArea, held);

                          // The accent state also marks the cap itself, so that it reads apart from "on" at a glance.
                          if (state == 2)
                          {
                              // The bar's centre moves down a pixel with a held cap, so it stays
                              // in place on the cap.
                              g.setColour (Palette::ledAmber.withAlpha (0.9f));
                              g.fillRect (juce::Rectangle<float> (capArea.getWidth() - 10.0f, 2.0f)
                                              .withCentre ({ capArea.getCentreX(),
                                                             capArea.getBottom() - 5.0f + (held ? 1.0f : 0.0f) }));
                          }
                      });
}

juce::Image pad (int width)
{
    return drawStrip (width, 30, 4,
                      [] (juce::Graphics& g, juce::Rectangle<float> area, int frame)
                      {
                          // Frames 2 and 3 are lit and odd frames are held.
                          const bool lit = frame >= 2;
                          const bool held = frame % 2 == 1;
                          const auto capArea = area.reduced (1.0f);
                          drawCap (g, capArea, held, 4.0f);

                          // A lit pad glows over its whole cap, so a hit reads from across the room.
                          if (lit)
                          {
                              g.setColour (Palette::ledRed.withAlpha (0.22f));
                              // The glow is inset 2 pixels and drops a pixel with a held cap.
                              g.fillRoundedRectangle (capArea.reduced (2.0f).translated (0.0f, held ? 1.0f : 0.0f),
                                                      3.0f);
                          }

                          // The lamp sits 12 pixels in from the cap's left edge, vertically
                          // centred, and drops with the cap when held.
                          drawLamp (g, { capArea.getX() + 12.0f, capArea.getCentreY() + (held ? 1.0f : 0.0f) }, 9.0f,
                                    Palette::ledRed, lit);
                      });
}
} // namespace ControlArt
