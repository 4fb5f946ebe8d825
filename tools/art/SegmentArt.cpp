/*
 * Builds the seven-segment display strips. Each Symbol holds a bitmask of lit segments plus flags
 * for the point and a sharp sign. drawSymbol paints one frame: the dark ground, all seven segments
 * and the point (lit ones with a glow, the rest in the unlit colour), then any sharp sign, all
 * leaning by the same shear. symbolStrip turns a list of symbols into a strip, so a symbol's place
 * in the list is its frame number.
 */
#include "SegmentArt.h"

#include "Palette.h"
#include "Strip.h"

#include <vector>

namespace
{
// Segment bits: a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle.
enum Segment
{
    // Bit i must match index i of the segments array in drawSymbol, so these two orders have to
    // stay the same.
    a = 1 << 0,
    b = 1 << 1,
    c = 1 << 2,
    d = 1 << 3,
    e = 1 << 4,
    f = 1 << 5,
    g = 1 << 6
};

struct Symbol
{
    // Any mix of Segment bits; zero leaves every segment unlit.
    int segments = 0;
    bool point = false;
    bool sharp = false;
};

const Symbol blank {};
const Symbol minus { g };
// Lights no segment: the sign is drawn as four bars over the unlit segments.
const Symbol sharpSign { 0, false, true };
// digits[n] shows n; for example digits[1] is b | c, the two right-hand verticals.
const Symbol digits[] = { { a | b | c | d | e | f }, { b | c },         { a | b | d | e | g },
                          { a | b | c | d | g },     { b | c | f | g }, { a | c | d | f | g },
                          { a | c | d | e | f | g }, { a | b | c },     { a | b | c | d | e | f | g },
                          { a | b | c | d | f | g } };

// Note letters in the order C D E F G A B; D and B take their lower-case forms, which seven segments can show.
const Symbol noteLetters[] = { { a | d | e | f },    { b | c | d | e | g }, { a | d | e | f | g },
                               { a | e | f | g },    { a | c | d | e | f }, { a | b | c | e | f | g },
                               { c | d | e | f | g } };

// With point set this reads "P.".
const Symbol letterP { a | b | e | f | g, true };

constexpr float thickness = 3.2f;
// Trimmed from each end of a segment so that neighbouring segments do not touch.
constexpr float gap = 0.6f;
constexpr float slant = -0.1f; // a slight forward lean, as on hardware read-outs

// A six-sided bar with pointed ends at x0 and x1, half the thickness above and below y.
juce::Path horizontalSegment (float x0, float x1, float y)
{
    const float h = thickness * 0.5f;
    juce::Path p;
    p.startNewSubPath (x0, y);
    p.lineTo (x0 + h, y - h);
    p.lineTo (x1 - h, y - h);
    p.lineTo (x1, y);
    p.lineTo (x1 - h, y + h);
    p.lineTo (x0 + h, y + h);
    p.closeSubPath();
    return p;
}

juce::Path verticalSegment (float x, float y0, float y1)
{
    const float h = thickness * 0.5f;
    juce::Path p;
    p.startNewSubPath (x, y0);
    p.lineTo (x + h, y0 + h);
    p.lineTo (x + h, y1 - h);
    p.lineTo (x, y1);
    p.lineTo (x - h, y1 - h);
    p.lineTo (x - h, y0 + h);
    p.closeSubPath();
    return p;
}

// A faint 2.5 px stroke gives the glow round the segment, and the solid fill goes on top of it.
void drawLit (juce::Graphics& gr, const juce::Path& path)
{
    gr.setColour (Palette::segmentLit.withAlpha (0.25f));
    gr.strokePath (path, juce::PathStrokeType (2.5f));
    gr.setColour (Palette::segmentLit);
    gr.fillPath (path);
}

void drawSymbol (juce::Graphics& gr, juce::Rectangle<float> area, const Symbol& symbol)
{
    gr.setColour (Palette::segmentBackground);
    gr.fillRect (area);

    const float left = area.getX() + 3.5f;
    // The right side is inset more than the left to leave room for the point at right + 3. In an
    // 18 px frame starting at x 0, left is 3.5, right is 12.5 and the point is centred at 15.5.
    const float right = area.getRight() - 5.5f;
    const float top = area.getY() + 3.5f;
    const float bottom = area.getBottom() - 3.5f;
    const float middle = area.getCentreY();
    // The shear moves each point sideways by slant times its y. Translating by -slant * middle
    // keeps the middle row in place. In a 30 px frame, the top row at y 3.5 moves about 1.15 px
    // right and the bottom row moves as much left. This holds for any frame, because middle comes
    // from the frame's own area.
    const auto lean = juce::AffineTransform::shear (slant, 0.0f).translated (-slant * middle, 0.0f);

    const juce::Path segments[] = {
        horizontalSegment (left + gap, right - gap, top),    verticalSegment (right, top + gap, middle - gap),
        verticalSegment (right, middle + gap, bottom - gap), horizontalSegment (left + gap, right - gap, bottom),
        verticalSegment (left, middle + gap, bottom - gap),  verticalSegment (left, top + gap, middle - gap),
        horizontalSegment (left + gap, right - gap, middle)
    };

    for (int i = 0; i < 7; ++i)
    {
        auto path = segments[i];
        path.applyTransform (lean);

        // Unlit segments are still filled, so a blank frame looks like a display that is switched
        // off.
        if ((symbol.segments & (1 << i)) != 0)
        {
            drawLit (gr, path);
        }
        else
        {
            gr.setColour (Palette::segmentUnlit);
            gr.fillPath (path);
        }
    }

    juce::Path point;
    point.addEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre ({ right + 3.0f, bottom }));
    point.applyTransform (lean);
    if (symbol.point)
        drawLit (gr, point);
    else
    {
        gr.setColour (Palette::segmentUnlit);
        gr.fillPath (point);
    }

    // Two uprights 3.5 px inside the outer segments and two crossbars 3.5 px above and below the
    // middle, drawn lit over the segments.
    if (symbol.sharp)
    {
        juce::Path sharp;
        const float x0 = left + 3.5f, x1 = right - 3.5f, y0 = top + 4.0f, y1 = bottom - 4.0f;
        const float bar0 = middle - 3.5f, bar1 = middle + 3.5f;
        sharp.addRectangle (x0 - 0.9f, y0, 1.8f, y1 - y0);
        sharp.addRectangle (x1 - 0.9f, y0, 1.8f, y1 - y0);
        sharp.addRectangle (left + 0.5f, bar0 - 0.9f, right - left - 1.0f, 1.8f);
        sharp.addRectangle (left + 0.5f, bar1 - 0.9f, right - left - 1.0f, 1.8f);
        sharp.applyTransform (lean);
        drawLit (gr, sharp);
    }
}

juce::Image symbolStrip (const std::vector<Symbol>& symbols)
{
    // The strip is digitHeight times the number of symbols tall, and each frame draws the symbol
    // at its own index.
    return drawStrip (SegmentArt::digitWidth, SegmentArt::digitHeight, (int) symbols.size(),
                      [&symbols] (juce::Graphics& gr, juce::Rectangle<float> area, int frame)
                      { drawSymbol (gr, area, symbols[(size_t) frame]); });
}

/** Blank, then 0 to 9: the frames every digit strip starts with. */
std::vector<Symbol> blankAndDigits()
{
    std::vector<Symbol> symbols { blank };
    // Frame 0 is blank and frame n + 1 shows digit n.
    symbols.insert (symbols.end(), std::begin (digits), std::end (digits));
    return symbols;
}
} // namespace

namespace SegmentArt
{
juce::Image numericDigits()
{
    return symbolStrip (blankAndDigits());
}

juce::Image patternFirstDigit()
{
    auto symbols = blankAndDigits();
    // Frame 11 shows "P.".
    symbols.push_back (letterP);
    return symbolStrip (symbols);
}

juce::Image patternSecondDigit()
{
    auto symbols = blankAndDigits();
    // Frames 11 to 17 show C to B and frame 18 shows the minus.
    symbols.insert (symbols.end(), std::begin (noteLetters), std::end (noteLetters));
    symbols.push_back (minus);
    return symbolStrip (symbols);
}

juce::Image patternThirdDigit()
{
    auto symbols = blankAndDigits();
    // Frame 11 shows the sharp sign and frame 12 the minus.
    symbols.push_back (sharpSign);
    symbols.push_back (minus);
    return symbolStrip (symbols);
}

juce::Image patternFourthDigit()
{
    return symbolStrip (blankAndDigits());
}
} // namespace SegmentArt
