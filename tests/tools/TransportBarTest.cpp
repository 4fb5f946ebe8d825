// The play window's transport bar drawn offscreen: every text in it must read on what lies behind it.

#include "TransportBar.h"
#include "editor/DefaultLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** WCAG's relative luminance of an sRGB colour. */
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

/** WCAG's contrast ratio, from 1 (none) to 21 (black on white). */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

struct TextReading
{
    juce::String text;
    int pixels = 0;        // pixels the text changes
    double contrast = 0.0; // the strongest of them against what lies behind it without the text
};

/** Every label and button of the component's tree with its text: drawn with and without the text, the pixels
    that differ are the text's, and their colour is held against the same pixel without it. */
std::vector<TextReading> readTexts (juce::Component& bar)
{
    std::vector<juce::Component*> tree { &bar };

    for (size_t i = 0; i < tree.size(); ++i)
        for (auto* child : tree[i]->getChildren())
            if (child->isVisible())
                tree.push_back (child);

    const auto snapshot = [&bar] { return bar.createComponentSnapshot (bar.getLocalBounds(), false, 1.0f); };
    const auto withText = snapshot();
    std::vector<TextReading> readings;

    for (auto* c : tree)
    {
        auto* label = dynamic_cast<juce::Label*> (c);
        auto* button = dynamic_cast<juce::Button*> (c);

        if (label == nullptr && button == nullptr)
            continue;

        TextReading reading;
        reading.text = label != nullptr ? label->getText() : button->getButtonText();
        const auto setText = [&] (const juce::String& t)
        {
            if (label != nullptr)
                label->setText (t, juce::dontSendNotification);
            else
                button->setButtonText (t);
        };

        setText ({});
        const auto without = snapshot();
        setText (reading.text);

        for (int y = 0; y < withText.getHeight(); ++y)
            for (int x = 0; x < withText.getWidth(); ++x)
                if (const auto a = withText.getPixelAt (x, y), b = without.getPixelAt (x, y); a != b)
                {
                    ++reading.pixels;
                    reading.contrast = juce::jmax (reading.contrast, contrast (a, b));
                }

        readings.push_back (reading);
    }

    return readings;
}

/** Runs the message loop in short steps until every visible label in the component's tree has its text,
    or for ten seconds at most: on a busy machine a timer may take far longer than its interval. */
void pumpUntilEveryLabelHasText (juce::Component& root)
{
    const auto everyLabelHasText = [&root]
    {
        std::vector<juce::Component*> tree { &root };

        for (size_t i = 0; i < tree.size(); ++i)
        {
            if (auto* label = dynamic_cast<juce::Label*> (tree[i]); label != nullptr && label->getText().isEmpty())
                return false;

            for (auto* child : tree[i]->getChildren())
                if (child->isVisible())
                    tree.push_back (child);
        }

        return true;
    };

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    do
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    while (! everyLabelHasText() && juce::Time::getMillisecondCounter() < deadline);
}

TEST (TransportBar, EveryTextReadsOnItsBackgroundInEitherLookAndEitherState)
{
    juce::LookAndFeel_V4 standardLook;

    const struct
    {
        const char* look;
        juce::LookAndFeel* lookAndFeel;
        bool playing;
        juce::StringArray texts;
    } cases[] = {
        { "standard", &standardLook, false, { "Play", "Tempo", "Host transport  1.1  stopped", "120.0 bpm" } },
        { "standard", &standardLook, true, { "Stop", "Tempo", "Host transport  1.1  playing", "120.0 bpm" } },
        { "the editor's",
          DefaultLookAndFeel::getInstance(),
          false,
          { "Play", "Tempo", "Host transport  1.1  stopped", "120.0 bpm" } },
        { "the editor's",
          DefaultLookAndFeel::getInstance(),
          true,
          { "Stop", "Tempo", "Host transport  1.1  playing", "120.0 bpm" } },
    };

    for (const auto& c : cases)
    {
        HostTransport transport;
        TransportBar bar (transport);
        bar.setLookAndFeel (c.lookAndFeel);
        bar.setSize (720, TransportBar::height);
        bar.setPlaying (c.playing);
        pumpUntilEveryLabelHasText (bar); // the position is shown from the bar's timer

        juce::StringArray found;

        for (const auto& reading : readTexts (bar))
        {
            found.add (reading.text);
            EXPECT_GT (reading.pixels, 20) << c.look << ": \"" << reading.text << "\" is not drawn";
            EXPECT_GE (reading.contrast, 4.5) << c.look << ": \"" << reading.text << "\"";
        }

        EXPECT_EQ (found.joinIntoString (" | "), c.texts.joinIntoString (" | ")) << c.look;
        bar.setLookAndFeel (nullptr);
    }
}
} // namespace
