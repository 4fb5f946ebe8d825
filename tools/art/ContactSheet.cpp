/*
 * Builds one review image of the control art. Each strip PNG is loaded from the resources folder
 * with its frame count, and chosen frames are grouped into captioned samples, then into titled
 * rows. Sheet::render then sums the row heights and draws the rows top to bottom on a fixed-width
 * canvas. Samples hold raw pointers to the Strip locals in draw, so render must run while those
 * strips still exist, which draw does by rendering before it returns.
 */
#include "ContactSheet.h"

#include "FontArt.h"
#include "Palette.h"

#include <array>
#include <vector>

namespace
{
// Samples start at this x; row titles get the band from margin to here, 154 pixels wide.
constexpr int labelColumn = 170;
// Outer padding and the vertical gap between rows; each row's separator line is drawn halfway into
// the gap above it.
constexpr int margin = 16;
constexpr int sampleGap = 12;
// Floor on a caption's width, so a single narrow frame still gets room for its caption text.
constexpr int minimumSampleWidth = 70;
// Band at the bottom of each row that holds the captions; frames are centred in the space above
// it.
constexpr int captionHeight = 16;
// Fixed canvas width; only the height grows with the rows.
constexpr int sheetWidth = 900;

// A loaded strip whose frames are stacked vertically, framesNum of them at equal height.
struct Strip
{
    juce::Image image;
    // frameHeight divides by this, so it must not be zero; if the image height is not a multiple
    // of it, the leftover rows at the bottom are never shown.
    int framesNum;

    int frameHeight() const { return image.getHeight() / framesNum; }

    // Copies the source rectangle of one frame, starting at y = frame * frameHeight, into a
    // destination scale times larger with its top left at (x, y).
    void drawFrame (juce::Graphics& g, int frame, int x, int y, int scale) const
    {
        g.drawImage (image, x, y, image.getWidth() * scale, frameHeight() * scale, 0, frame * frameHeight(),
                     image.getWidth(), frameHeight());
    }
};

// One captioned cell: a run of frames, possibly from different strips, drawn left to right with no
// gaps.
struct Sample
{
    std::vector<std::pair<const Strip*, int>> frames; // drawn side by side
    juce::String caption;
    int scale = 1; // magnified without smoothing, to judge single pixels
};

// Collects titled rows of samples through addRow and draws them all in one image with render.
class Sheet
{
public:
    Sheet (const juce::File& folder, juce::Typeface::Ptr labelTypeface) : resources (folder), labelFont (labelTypeface)
    {
        labelFont.setHeight (14.0f);
    }

    // A file that fails to load gives a null juce::Image of zero size, so its frames draw nothing
    // and add no height to a row.
    Strip load (const juce::String& name, int framesNum) const
    {
        return { juce::ImageFileFormat::loadFrom (resources.getChildFile (name)), framesNum };
    }

    // Rows are drawn in the order they are added, and the samples are copied in.
    void addRow (const juce::String& title, const std::vector<Sample>& samples) { rows.push_back ({ title, samples }); }

    // Works in two passes: first it sums the row heights to size the image, then it draws each row
    // at a running y.
    juce::Image render() const
    {
        // The height is the top margin plus each row's height and a margin, so two rows 84 high
        // give 16 + 100 + 100 = 216.
        int height = margin;
        for (const auto& row : rows)
            height += rowHeight (row) + margin;

        // The fixed width is set here; the height comes from the first pass.
        juce::Image sheet (juce::Image::RGB, sheetWidth, height, true);
        juce::Graphics g (sheet);
        g.fillAll (Palette::panel);

        int y = margin;
        for (const auto& row : rows)
        {
            const int h = rowHeight (row);
            g.setColour (Palette::panelLight);
            // Drawn margin / 2 above each row, so the first line sits at y = 8 inside the top
            // margin.
            g.drawHorizontalLine (y - margin / 2, (float) margin, (float) (sheetWidth - margin));

            g.setFont (labelFont.boldened());
            g.setColour (Palette::marking);
            // The title box stops at the caption band, so the title is centred against the frames,
            // not the captions.
            g.drawText (row.title, margin, y, labelColumn - margin, h - captionHeight,
                        juce::Justification::centredLeft);

            int x = labelColumn;
            for (const auto& sample : row.samples)
            {
                int w = 0;
                for (const auto& [strip, frame] : sample.frames)
                {
                    // Centres each frame in the band above the captions: a row with h = 84 and a
                    // 64-pixel frame puts its top at y + (84 - 16 - 64) / 2 = y + 2.
                    const int frameHeight = strip->frameHeight() * sample.scale;
                    strip->drawFrame (g, frame, x + w, y + (h - captionHeight - frameHeight) / 2, sample.scale);
                    // The sample's width is the sum of its scaled frame widths.
                    w += strip->image.getWidth() * sample.scale;
                }

                g.setFont (labelFont.withHeight (12.0f));
                g.setColour (Palette::markingDim);
                // The caption box is centred on the frames, so it can start left of x: for w = 30
                // it is 70 wide and starts at x - 20.
                const int captionWidth = juce::jmax (w, minimumSampleWidth);
                g.drawText (sample.caption, x + (w - captionWidth) / 2, y + h - captionHeight, captionWidth,
                            captionHeight, juce::Justification::centred);
                // The next sample starts after the caption box, not after the frames, so narrow
                // samples are spaced by their captions.
                x += captionWidth + sampleGap;
            }

            y += h + margin;
        }

        return sheet;
    }

private:
    struct Row
    {
        juce::String title;
        std::vector<Sample> samples;
    };

    // The tallest scaled frame in the row, plus the caption band and 4 pixels; a row with no
    // frames, or only null images, is 20 high.
    static int rowHeight (const Row& row)
    {
        int h = 0;
        for (const auto& sample : row.samples)
            for (const auto& [strip, frame] : sample.frames)
                h = juce::jmax (h, strip->frameHeight() * sample.scale);
        return h + captionHeight + 4;
    }

    juce::File resources;
    juce::Font labelFont;
    std::vector<Row> rows;
};

/** The frame a value in 0..1 shows on a strip of `framesNum` frames, rounded to the nearest. */
int frameOfValue (double value, int framesNum)
{
    // With 64 frames, 0.25 gives floor(63 * 0.25 + 0.5) = floor(16.25) = frame 16; with 5 frames,
    // 0.75 gives floor(3.5) = 3.
    return (int) std::floor ((framesNum - 1) * value + 0.5);
}

std::vector<Sample> valueSamples (const Strip& strip, std::initializer_list<double> values)
{
    std::vector<Sample> samples;
    for (const auto value : values)
        samples.push_back ({ { { &strip, frameOfValue (value, strip.framesNum) } }, juce::String (value, 2) });
    return samples;
}

std::vector<Sample> frameSamples (const Strip& strip, std::initializer_list<const char*> captions)
{
    std::vector<Sample> samples;
    int frame = 0;
    for (const auto* caption : captions)
        samples.push_back ({ { { &strip, frame++ } }, caption });
    return samples;
}

/** A text display's cells for `text` (8-bit codes outside the font show the placeholder glyph of code 127),
    with the caret before character `caret` when it is not negative. */
Sample textSample (const Strip& font, const juce::String& text, int cells, int caret, const juce::String& caption)
{
    Sample sample { {}, caption };
    for (int i = 0; i < cells; ++i)
    {
        // Cells past the end of the text are filled with spaces, and every character code is
        // clamped into the font's range.
        const auto c = i < text.length() ? (int) text[i] : ' ';
        const int code = juce::jlimit (FontArt::firstCode, FontArt::lastCode, c);
        // The caret cell adds glyphCount, which selects the second half of a strip loaded with 2 *
        // glyphCount frames; a negative caret never matches any cell.
        sample.frames.push_back ({ &font, code - FontArt::firstCode + (i == caret ? FontArt::glyphCount : 0) });
    }
    return sample;
}
} // namespace

namespace ContactSheet
{
// The frame counts passed to load here fix each strip's frame height by division, so they must
// match the number of frames in each PNG.
juce::Image draw (const juce::File& resources, juce::Typeface::Ptr labelTypeface)
{
    Sheet sheet (resources, labelTypeface);

    const auto knob = sheet.load ("Knob.png", 64);
    const auto knobSmall = sheet.load ("KnobSmall.png", 64);
    const auto rotary = sheet.load ("SwitchRotary.png", 5);
    const auto slideH = sheet.load ("SwitchHorizontal.png", 3);
    const auto slideV = sheet.load ("SwitchVertical.png", 2);
    const auto rockerV = sheet.load ("RockerVertical.png", 3);
    const auto rockerH = sheet.load ("RockerHorizontal.png", 3);
    const auto ledRed = sheet.load ("LedRed.png", 2);
    const auto ledGreen = sheet.load ("LedGreen.png", 2);
    const auto ledAmber = sheet.load ("LedAmber.png", 2);
    const auto button = sheet.load ("Button.png", 2);
    const auto previous = sheet.load ("ButtonPrevious.png", 2);
    const auto next = sheet.load ("ButtonNext.png", 2);
    const auto toggle2D = sheet.load ("Toggle2D.png", 2);
    const auto toggle3D = sheet.load ("Toggle3D.png", 4);
    const auto step2D = sheet.load ("StepButton2D.png", 3);
    const auto step3D = sheet.load ("StepButton3D.png", 6);
    // Holds plain glyphs and then the same glyphs with the caret, as textSample expects.
    const auto font = sheet.load ("DisplayFont.png", 2 * FontArt::glyphCount);
    // Frame 0 is the blank place and frame d + 1 is digit d, as the numeric samples below encode
    // them.
    const auto numeric = sheet.load ("NumericDigits.png", 11);
    const Strip pattern[] = { sheet.load ("PatternDigit1.png", 12), sheet.load ("PatternDigit2.png", 19),
                              sheet.load ("PatternDigit3.png", 13), sheet.load ("PatternDigit4.png", 11) };

    sheet.addRow ("Knob (64)", valueSamples (knob, { 0.0, 0.25, 0.5, 0.75, 1.0 }));
    sheet.addRow ("Small knob (64)", valueSamples (knobSmall, { 0.0, 0.1, 0.5, 0.9, 1.0 }));
    sheet.addRow ("Rotary switch (5)", valueSamples (rotary, { 0.0, 0.25, 0.5, 0.75, 1.0 }));

    // The horizontal and vertical slides share one row: three values, then two.
    auto slides = valueSamples (slideH, { 0.0, 0.5, 1.0 });
    for (auto& sample : valueSamples (slideV, { 0.0, 1.0 }))
        slides.push_back (sample);
    sheet.addRow ("Slide switches", slides);

    auto rockers = frameSamples (rockerV, { "less", "rest", "more" });
    for (auto& sample : frameSamples (rockerH, { "less", "rest", "more" }))
        rockers.push_back (sample);
    sheet.addRow ("Rockers", rockers);

    std::vector<Sample> leds;
    for (const auto* strip : { &ledRed, &ledGreen, &ledAmber })
        for (auto& sample : frameSamples (*strip, { "off", "on" }))
            leds.push_back (sample);
    sheet.addRow ("Lamps", leds);

    std::vector<Sample> buttons;
    for (const auto* strip : { &button, &previous, &next })
        for (auto& sample : frameSamples (*strip, { "rest", "held" }))
            buttons.push_back (sample);
    sheet.addRow ("Buttons", buttons);

    auto toggles = frameSamples (toggle2D, { "off", "on" });
    for (auto& sample : frameSamples (toggle3D, { "off", "off held", "on", "on held" }))
        toggles.push_back (sample);
    sheet.addRow ("Toggles 2D, 3D", toggles);

    sheet.addRow ("Step buttons 2D", frameSamples (step2D, { "off", "on", "accent" }));
    sheet.addRow ("Step buttons 3D",
                  frameSamples (step3D, { "off", "off held", "on", "on held", "accent", "accent held" }));

    sheet.addRow ("Text display", { textSample (font, "Karvelon Kit 01", 20, -1, "idle"),
                                    textSample (font, "Karvelon Kit 01", 20, 8, "editing, caret before K") });
    // fromUTF8 reads the two-byte sequence as one character, so the text is 13 characters long and
    // caret 13 falls on the first padding cell.
    sheet.addRow ("", { textSample (font, juce::String::fromUTF8 ("Caf\xc3\xa9 & <Tape>"), 20, 13,
                                    "code above 127, caret at the end"),
                        textSample (font, "0123456789+-.:/ ", 16, -1, "digits and signs") });

    std::vector<Sample> numbers;
    for (const auto& [text, caption] : { std::pair { "120", "120 of 3" },
                                         { "_95", "95 of 3" },
                                         { "___", "0 of 3" },
                                         { "1234", "12.34 of 4" },
                                         { "_550", "5.5 of 4" } })
    {
        Sample sample { {}, caption };
        // An underscore picks the blank frame 0 and digit d picks frame d + 1, so "_95" draws
        // frames 0, 10 and 6.
        for (const char* c = text; *c != 0; ++c)
            sample.frames.push_back ({ &numeric, *c == '_' ? 0 : *c - '0' + 1 });
        numbers.push_back (sample);
    }
    sheet.addRow ("Numeric display", numbers);

    // Each pattern-number sample: the four places' frames, left to right.
    std::vector<Sample> patterns;
    // Each array holds the frame shown by each of the four pattern strips, taken in order from
    // pattern[0] to pattern[3].
    for (const auto& [frames, caption] : { std::pair { std::array { 11, 11, 12, 2 }, "note 12" },
                                           { std::array { 11, 11, 11, 2 }, "note 13" },
                                           { std::array { 11, 17, 12, 9 }, "note 107" },
                                           { std::array { 0, 2, 3, 0 }, "numeric 12" },
                                           { std::array { 3, 18, 1, 2 }, "bank 13" } })
    {
        Sample sample { {}, caption };
        for (size_t place = 0; place < 4; ++place)
            sample.frames.push_back ({ &pattern[place], frames[place] });
        patterns.push_back (sample);
    }
    sheet.addRow ("Pattern number", patterns);

    // This copies the second pattern sample, whose frames still point at the same strips, and
    // triples its scale.
    auto magnified = patterns[1];
    magnified.caption = "note 13, 3x";
    magnified.scale = 3;
    // Three cells with the caret on the middle one, so both halves of the font strip show when
    // magnified.
    auto magnifiedText = textSample (font, "Ag#", 3, 1, "text, 3x");
    magnifiedText.scale = 3;
    sheet.addRow ("Magnified", { magnified, magnifiedText });

    return sheet.render();
}
} // namespace ContactSheet
