#pragma once

#include <juce_graphics/juce_graphics.h>

/** The strips of the image-drawn controls. Frame 0 is always the resting or lowest look. */
namespace ControlArt
{
/** A rotary knob of size x size pixels: a value ring round a capped body with a pointer, over 270 degrees. */
juce::Image knob (int size, int frames);

/** A rotary selector: a pointer cap over a ring of position dots, the chosen one lit; one frame per position. */
juce::Image rotarySwitch (int size, int positions);

/** A slide switch with one frame per lever position, left to right or bottom to top. */
juce::Image slideSwitch (bool horizontal, int positions);

/** A two-way rocker: frame 0 the less half held, 1 at rest, 2 the more half held. The vertical one has the
    more half on top, the horizontal one on the right. */
juce::Image rocker (bool horizontal);

/** A round lamp: frame 0 off, frame 1 on. */
juce::Image led (juce::Colour colour, int size);

enum class ButtonIcon
{
    none,
    previous,
    next
};

/** A momentary button: frame 0 at rest, frame 1 held. */
juce::Image button (ButtonIcon icon);

/** A latching button with a lamp bar: 2 frames (off, on) or, with the held look, 4 (off, off held, on, on held). */
juce::Image toggle (bool withHeldLook);

/** A step button with a lamp over its cap, for the states off, on and accent: one frame per state or, with
    the held look, two per state (the state, then the state held). */
juce::Image stepButton (bool withHeldLook);

/** A wide drum pad with a red lamp that lights while its instrument sounds: 4 frames (dark, dark held, lit,
    lit held), so that a two-state 3D multi-state button shows the lamp and the press. */
juce::Image pad (int width);
} // namespace ControlArt
