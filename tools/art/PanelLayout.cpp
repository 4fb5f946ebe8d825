/*
 * Lays out the front panel as data and turns it into a skin document. build creates a Builder and
 * runs the section functions in turn, each placing its controls and labels at fixed pixel
 * positions, then returns the collected Panel. Each control is an XmlElement paired with its
 * bounds, and the bounds come from measuring the strip images in the resources folder, so those
 * strips have to exist before build runs; a missing one throws. The same Panel carries the plates,
 * rules, step groups, windows and labels that PanelArt paints, which keeps the picture in register
 * with the controls. toSkin copies the control elements under a root that names Background.png.
 */
#include "PanelLayout.h"

#include "FontArt.h"

namespace PanelLayout
{
namespace
{
// The panel size in pixels. PanelArt::background sizes its image from these values through the
// Panel.
constexpr int panelWidth = 980;
constexpr int panelHeight = 688;

constexpr int stripWidth = 100;
// Strips are 100 wide at a pitch of 104. The rule after each strip lands at x0 + 102, inside the
// 4-pixel gap.
constexpr int stripPitch = 104;
constexpr int firstStripX = 20;

// The height of an ordinary label line. It is also the step from a control's label down to its
// hint line.
constexpr int labelHeight = 10;

// One instrument strip. Its sounds become small knobs in order, and a non-null linkParameter adds
// a LINK toggle after them.
struct Voice
{
    const char* name;                                        // as the parameters and events spell it
    const char* title;                                       // as the panel prints it
    std::vector<std::pair<const char*, const char*>> sounds; // parameter suffix, label
    const char* linkParameter;                               // a "linked" switch on this strip, or nullptr
};

// Seven voices, placed left to right in this order. Parameter and event names are built by
// appending words to name; for example, "Bass Drum" with the suffix "Tune" gives the parameter
// "Bass Drum Tune".
const Voice voices[] = {
    { "Bass Drum", "BASS DRUM", { { "Tune", "TUNE" }, { "Tone", "TONE" }, { "Decay", "DECAY" } }, nullptr },
    { "Snare Drum", "SNARE", { { "Tune", "TUNE" }, { "Tone", "TONE" }, { "Snappy", "SNAPPY" } }, nullptr },
    { "Low Tom", "LOW TOM", { { "Tune", "TUNE" }, { "Decay", "DECAY" } }, nullptr },
    { "High Tom", "HIGH TOM", { { "Tune", "TUNE" }, { "Decay", "DECAY" } }, "Toms Linked" },
    { "Cymbal", "CYMBAL", { { "Tone", "TONE" }, { "Decay", "DECAY" } }, nullptr },
    { "Open Hi-Hat", "OPEN HAT", { { "Decay", "DECAY" } }, nullptr },
    { "Closed Hi-Hat", "CLOSED HAT", { { "Decay", "DECAY" } }, "Hi-Hats Linked" },
};

const char* const accentName = "Accent";

juce::String compact (const juce::String& words)
{
    // Control ids are made by removing spaces, hyphens and slashes: "Open Hi-Hat" becomes
    // "OpenHiHat".
    return words.removeCharacters (" -/");
}

juce::String twoDigits (int number)
{
    // Pads to two digits, so 7 becomes "07", which gives the names Step01 to Step16.
    return juce::String (number).paddedLeft ('0', 2);
}

/** Adds controls and labels to a panel, sizing each control from its strip. */
class Builder
{
public:
    // Only the panel size is set here. Everything else is appended by later calls.
    explicit Builder (const juce::File& resourcesFolder) : resources (resourcesFolder)
    {
        panel.width = panelWidth;
        panel.height = panelHeight;
    }

    // Moves the panel out of the builder. A second call would return the moved-from panel.
    Panel take() { return std::move (panel); }

    //==============================================================================
    juce::XmlElement& knob (const juce::String& name, const juce::String& parameter, bool small, int x, int y)
    {
        // Knob strips hold 64 frames. small selects the 32-pixel art instead of the 48-pixel one.
        auto& e = strip ("Knob", name, small ? "KnobSmall.png" : "Knob.png", 64, x, y);
        link (e, "connectedTo", parameter);
        return e;
    }

    juce::XmlElement& rotarySwitch (const juce::String& name, const juce::String& parameter,
                                    const juce::String& resource, int positions, int x, int y)
    {
        // The caller passes the strip and its position count, because the same tag serves strips
        // with different numbers of positions, such as the 8-way output switch.
        auto& e = strip ("Switch", name, resource, positions, x, y);
        e.setAttribute ("style", "Rotary");
        link (e, "connectedTo", parameter);
        return e;
    }

    /** A latching button that shows a state parameter and sends events: the drum machine decides what a
        press does, the lamp shows what came of it. The 3D strips show the press as well. */
    juce::XmlElement& stateButton (const juce::String& name, const juce::String& stateParameter,
                                   const juce::String& onClick, const juce::String& onClickWithCtrl, int x, int y,
                                   const juce::String& resource = "Toggle2D.png", bool threeD = false, int states = 2)
    {
        // A 3D strip holds two frames per state, so 3 states give 6 frames. framesNum and the
        // measured frame height use the doubled count, while the states attribute keeps the plain
        // state count.
        auto& e = strip ("MultiStateButton", name, resource, threeD ? 2 * states : states, x, y);
        e.setAttribute ("style", threeD ? "3D" : "2D");
        e.setAttribute ("states", states);
        link (e, "connectedTo", stateParameter);
        actions (e, onClick, onClickWithCtrl);
        return e;
    }

    juce::XmlElement& toggle (const juce::String& name, const juce::String& parameter, int x, int y)
    {
        // A two-frame strip linked straight to its parameter, with no actions.
        auto& e = strip ("ToggleButton", name, "Toggle2D.png", 2, x, y);
        e.setAttribute ("style", "2D");
        link (e, "connectedTo", parameter);
        return e;
    }

    juce::XmlElement& button (const juce::String& name, const juce::String& resource, const juce::String& onClick,
                              const juce::String& onClickWithCtrl, int x, int y)
    {
        // A two-frame strip that only sends events and has no parameter link.
        auto& e = strip ("Button", name, resource, 2, x, y);
        actions (e, onClick, onClickWithCtrl);
        return e;
    }

    juce::XmlElement& lamp (const juce::String& name, const juce::String& parameter, const juce::String& colour, int x,
                            int y)
    {
        // The colour word chooses the file, so it must be "Red", "Green" or "Amber" to match an
        // LED strip that Main writes.
        auto& e = strip ("Animation", name, "Led" + colour + ".png", 2, x, y);
        link (e, "connectedTo", parameter);
        return e;
    }

    juce::XmlElement& rocker (const juce::String& name, const juce::String& less, const juce::String& more,
                              const juce::String& lessWithCtrl, const juce::String& moreWithCtrl, int x, int y)
    {
        // A three-frame horizontal rocker. Each of its four events becomes an action only if the
        // event is non-empty.
        auto& e = strip ("Rocker", name, "RockerHorizontal.png", 3, x, y);
        e.setAttribute ("type", "horizontal");
        auto* list = e.createNewChildElement ("actions");
        for (const auto& [type, event] : { std::pair<const char*, juce::String> { "onLessClick", less },
                                           { "onMoreClick", more },
                                           { "onLessClickWithCtrl", lessWithCtrl },
                                           { "onMoreClickWithCtrl", moreWithCtrl } })
            addAction (*list, type, event);
        return e;
    }

    /** A line of text in the bitmap font, `characters` wide, in a sunken window. */
    juce::XmlElement& display (const juce::String& name, int characters, int x, int y)
    {
        // Built by hand rather than through strip, because the font strip's frame is one character
        // cell, not the whole control. The size is characters × cellWidth by cellHeight, so 20
        // characters give 200 × 20.
        auto e = std::make_unique<juce::XmlElement> ("Display");
        e->setAttribute ("name", name);
        e->setAttribute ("backgroundColour", FontArt::background().toString());
        auto* gfx = e->createNewChildElement ("gfx");
        gfx->setAttribute ("resource", "DisplayFont.png");
        gfx->setAttribute ("fontHeight", FontArt::cellHeight);
        gfx->setAttribute ("firstASCII", " ");
        position (*e, x, y);
        const juce::Rectangle<int> bounds (x, y, characters * FontArt::cellWidth, FontArt::cellHeight);
        size (*e, bounds.getWidth(), bounds.getHeight());
        // Each display also gets a sunken window, 3 pixels larger on every side, for PanelArt to
        // paint behind it.
        panel.windows.push_back (bounds.expanded (3));
        return add (std::move (e), bounds);
    }

    juce::XmlElement& numericDisplay (const juce::String& name, const juce::String& parameter, int digits,
                                      double minValue, double maxValue, int x, int y)
    {
        auto e = std::make_unique<juce::XmlElement> ("NumericDisplay");
        e->setAttribute ("name", name);
        e->setAttribute ("digitsNum", digits);
        // firstDigitOrder is the place value of the leading digit: 3 digits give 10² = 100.
        e->setAttribute ("firstDigitOrder", std::pow (10.0, digits - 1));
        e->setAttribute ("minValue", minValue);
        e->setAttribute ("maxValue", maxValue);
        e->createNewChildElement ("gfx")->setAttribute ("resource", "NumericDigits.png");
        position (*e, x, y);
        link (*e, "connectedTo", parameter);
        // The digit strip is measured as 11 frames, and the control's bounds are that digit width
        // times the number of digits. No size element is written here, unlike in display.
        const auto digit = frameSize ("NumericDigits.png", 11);
        const juce::Rectangle<int> bounds (x, y, digits * digit.x, digit.y);
        panel.windows.push_back (bounds.expanded (3));
        return add (std::move (e), bounds);
    }

    juce::XmlElement& patternNumberDisplay (const juce::String& name, int x, int y)
    {
        const char* const places[] = { "firstDigit", "secondDigit", "thirdDigit", "fourthDigit" };
        // The frame counts of the four digit strips, in the same order as places and the
        // PatternDigit files.
        const int frames[] = { 12, 19, 13, 11 };

        auto e = std::make_unique<juce::XmlElement> ("PatternNumberDisplay");
        e->setAttribute ("name", name);
        // The native chain counts patterns by bank and slot; host mode picks them with notes.
        e->setAttribute ("firstDisplayType", "bankAndSlotDisplay");
        e->setAttribute ("secondDisplayType", "noteDisplay");
        auto* gfx = e->createNewChildElement ("gfx");
        int width = 0, height = 0;
        // The four digits sit side by side, so their widths add up and the tallest digit sets the
        // height.
        for (int i = 0; i < 4; ++i)
        {
            const auto resource = "PatternDigit" + juce::String (i + 1) + ".png";
            gfx->setAttribute (places[i], resource);
            const auto digit = frameSize (resource, frames[i]);
            width += digit.x;
            height = juce::jmax (height, digit.y);
        }
        position (*e, x, y);
        size (*e, width, height);
        link (*e, "patternNumber", "Pattern Number");
        link (*e, "displayType", "Host Mode State");
        const juce::Rectangle<int> bounds (x, y, width, height);
        panel.windows.push_back (bounds.expanded (3));
        return add (std::move (e), bounds);
    }

    //==============================================================================
    static void link (juce::XmlElement& e, const juce::String& as, const juce::String& parameter)
    {
        // All links of an element go into one links child, created on first use, so repeated calls
        // append to it.
        auto* list = e.getChildByName ("links");
        if (list == nullptr)
            list = e.createNewChildElement ("links");
        auto* l = list->createNewChildElement ("link");
        l->setAttribute ("as", as);
        l->setAttribute ("param", parameter);
    }

    static void actions (juce::XmlElement& e, const juce::String& onClick, const juce::String& onClickWithCtrl)
    {
        // An actions child is always added, and it stays empty when both events are empty.
        auto* list = e.createNewChildElement ("actions");
        addAction (*list, "onClick", onClick);
        addAction (*list, "onClickWithCtrl", onClickWithCtrl);
    }

    /** Labels centred under a control, the second line smaller. */
    void labelUnder (const juce::XmlElement& control, const juce::String& text, const juce::String& hint = {},
                     int width = 0)
    {
        // The control has to come from this builder. Otherwise boundsOf asserts and hands back an
        // empty rectangle.
        const auto& bounds = boundsOf (control);
        // A label is at least 12 pixels wider than its control. width can only widen it: a 32-wide
        // knob with width 34 gets 44.
        const auto w = juce::jmax (width, bounds.getWidth() + 12);
        label (text, bounds.getCentreX(), bounds.getBottom() + 2, w, LabelStyle::control);
        if (hint.isNotEmpty())
            label (hint, bounds.getCentreX(), bounds.getBottom() + 2 + labelHeight, w, LabelStyle::hint);
    }

    void label (const juce::String& text, int centreX, int y, int width, LabelStyle style)
    {
        // Title labels are 34 high, strip labels 14, and all others labelHeight.
        const auto height = style == LabelStyle::title ? 34 : style == LabelStyle::strip ? 14 : labelHeight;
        // The rectangle is centred on centreX. With an odd width, integer division puts the extra
        // pixel on the right.
        panel.labels.push_back ({ text, { centreX - width / 2, y, width, height }, style });
    }

    void labelAt (const juce::String& text, juce::Rectangle<int> area, LabelStyle style)
    {
        panel.labels.push_back ({ text, area, style });
    }

    void section (juce::Rectangle<int> area, const juce::String& title = {})
    {
        panel.sections.push_back (area);
        if (title.isNotEmpty())
            labelAt (title, { area.getX() + 8, area.getY() + 4, area.getWidth() - 16, labelHeight },
                     LabelStyle::section);
    }

    void stepGroup (juce::Rectangle<int> area) { panel.stepGroups.push_back (area); }

    void rule (juce::Rectangle<int> area) { panel.rules.push_back (area); }

    const juce::Rectangle<int>& boundsOf (const juce::XmlElement& e) const
    {
        // A linear search by address. The returned reference points into panel.controls, so adding
        // another control can invalidate it.
        for (const auto& c : panel.controls)
            if (c.element.get() == &e)
                return c.bounds;
        jassertfalse;
        // Only reached for an element this builder did not add; in that case a shared empty
        // rectangle is returned.
        static const juce::Rectangle<int> none;
        return none;
    }

private:
    juce::XmlElement& strip (const juce::String& tag, const juce::String& name, const juce::String& resource,
                             int frames, int x, int y)
    {
        // The common path for strip-based controls. The bounds are one measured frame placed at x,
        // y.
        auto e = std::make_unique<juce::XmlElement> (tag);
        e->setAttribute ("name", name);
        auto* gfx = e->createNewChildElement ("gfx");
        gfx->setAttribute ("resource", resource);
        gfx->setAttribute ("framesNum", frames);
        position (*e, x, y);
        // frames has to match how the strip was drawn, since it divides the image height; a wrong
        // count gives a wrong size.
        const auto frame = frameSize (resource, frames);
        return add (std::move (e), { x, y, frame.x, frame.y });
    }

    juce::XmlElement& add (std::unique_ptr<juce::XmlElement> e, juce::Rectangle<int> bounds)
    {
        // The reference is taken before ownership moves into the vector. It stays valid because
        // the vector holds unique_ptrs, and their targets do not move when the vector grows.
        auto& ref = *e;
        panel.controls.push_back ({ std::move (e), bounds });
        return ref;
    }

    static void position (juce::XmlElement& e, int x, int y)
    {
        auto* pos = e.createNewChildElement ("pos");
        pos->setAttribute ("left", x);
        pos->setAttribute ("top", y);
    }

    static void size (juce::XmlElement& e, int width, int height)
    {
        auto* s = e.createNewChildElement ("size");
        s->setAttribute ("width", width);
        s->setAttribute ("height", height);
    }

    static void addAction (juce::XmlElement& list, const juce::String& type, const juce::String& event)
    {
        // An empty event adds nothing, which lets callers pass {} when a control has no Ctrl
        // action.
        if (event.isEmpty())
            return;
        auto* a = list.createNewChildElement ("action");
        a->setAttribute ("type", type);
        a->setAttribute ("event", event);
    }

    /** One frame's width and height; a strip that is missing stops the tool, since the panel would be wrong. */
    juce::Point<int> frameSize (const juce::String& resource, int frames) const
    {
        // The strip is loaded from disk on every call. The frame height is the image height
        // divided by frames, rounded down.
        const auto image = juce::ImageFileFormat::loadFrom (resources.getChildFile (resource));
        if (! image.isValid())
            throw std::runtime_error (("missing strip " + resource).toStdString());
        return { image.getWidth(), image.getHeight() / frames };
    }

    juce::File resources;
    Panel panel;
};

//==============================================================================
void topBar (Builder& b)
{
    b.labelAt ("KARVELON", { 24, 8, 300, 34 }, LabelStyle::title);
    b.labelAt ("DRUM MACHINE", { 26, 40, 300, labelHeight }, LabelStyle::subtitle);

    auto& midi = b.lamp ("MidiActivityLamp", "Midi Activity", "Green", 420, 26);
    b.labelUnder (midi, "MIDI");
    auto& learn = b.stateButton ("MidiLearnButton", "Midi Learn State", "Toggle Midi Learn", {}, 446, 12);
    b.labelUnder (learn, "LEARN");
    auto& options = b.button ("OptionsButton", "Button.png", "Show Options", {}, 500, 20);
    b.labelUnder (options, "OPTIONS");

    auto& prev = b.button ("PrevPresetButton", "ButtonPrevious.png", "Go To Prev Preset", "Copy Parameters", 560, 20);
    b.labelUnder (prev, "PRESET");
    b.display ("PresetNameDisplay", 20, 608, 21);
    auto& next = b.button ("NextPresetButton", "ButtonNext.png", "Go To Next Preset", "Paste Parameters", 816, 20);
    b.labelUnder (next, "PRESET");
    auto& browse = b.button ("BrowsePresetButton", "Button.png", "Browse Presets", "Store Parameters", 872, 20);
    b.labelUnder (browse, "BROWSE");
}

/** One instrument's column: sound, level, mute and solo, output, selection, its pad and its randomizer
    threshold. The accent lane has no sound, mute, solo or output of its own. */
void instrumentStrip (Builder& b, const Voice* voice, int x0)
{
    // A null voice stands for the accent lane. Its name "Accent" feeds the ids and parameter names
    // below.
    const juce::String name = voice != nullptr ? voice->name : accentName;
    const auto id = compact (name);
    const auto centre = x0 + stripWidth / 2;

    b.label (voice != nullptr ? voice->title : "ACCENT", centre, 68, stripWidth, LabelStyle::strip);

    if (voice != nullptr)
    {
        // The LINK toggle counts as one more item after the sound knobs.
        const auto items = (int) voice->sounds.size() + (voice->linkParameter != nullptr ? 1 : 0);
        for (int j = 0; j < items; ++j)
        {
            // Items are spaced 34 pixels apart and centred on the strip. With 3 items the offsets
            // are -34, 0 and +34; with 2 items they are -17 and +17.
            const auto itemCentre = centre + (2 * j - (items - 1)) * 17;
            if (j < (int) voice->sounds.size())
            {
                const auto [suffix, text] = voice->sounds[(size_t) j];
                // The small knob is 32 wide, so subtracting 16 centres it on itemCentre. Its
                // parameter is, for example, "Low Tom Tune".
                auto& k = b.knob (id + suffix + "Knob", name + " " + suffix, true, itemCentre - 16, 90);
                b.labelUnder (k, text, {}, 34);
            }
            else
            {
                // The toggle is offset by 20 and sits one pixel lower than the knobs.
                auto& t = b.toggle (id + "LinkButton", voice->linkParameter, itemCentre - 20, 91);
                b.labelUnder (t, "LINK", {}, 34);
            }
        }

        auto& level = b.knob (id + "LevelKnob", name + " Level", false, centre - 24, 136);
        b.labelUnder (level, "LEVEL");

        auto& mute = b.stateButton (id + "MuteButton", name + " Mute", "Toggle " + name + " Mute",
                                    "Toggle " + name + " Exclusive Mute", x0 + 6, 204);
        b.labelUnder (mute, "MUTE");
        auto& solo = b.stateButton (id + "SoloButton", name + " Solo", "Toggle " + name + " Solo",
                                    "Toggle " + name + " Exclusive Solo", x0 + 54, 204);
        b.labelUnder (solo, "SOLO");

        auto& output = b.rotarySwitch (id + "OutputSwitch", name + " Output", "SwitchOutput.png", 8, x0 + 6, 250);
        b.labelUnder (output, "OUT 1-8");
    }
    else
    {
        auto& amount = b.knob ("AccentAmountKnob", "Accent Amount", false, centre - 24, 136);
        b.labelUnder (amount, "AMOUNT");
    }

    // Select, pad and randomizer controls are shared by the voices and the accent lane. For the
    // accent lane, the ids become "AccentSelectButton" and so on.
    auto& select = b.stateButton (id + "SelectButton", name + " Selected", "Select Only " + name,
                                  "Toggle " + name + " Selection", x0 + 54, 260);
    b.labelUnder (select, "SELECT");

    // The pad is 3D with two states, so its strip is measured as 4 frames.
    auto& pad = b.stateButton (id + "Pad", name + " Triggered", "Tap " + name, "Tap " + name + " Accented", x0 + 6, 304,
                               "Pad.png", true);
    b.labelUnder (pad, "TAP");

    auto& threshold = b.knob (id + "ThresholdKnob", name + " Randomizer Threshold", true, x0 + 6, 352);
    b.labelUnder (threshold, "RANDOM", {}, 40);
    auto& focus = b.lamp (id + "FocusLamp", name + " Randomizer Focus", "Green", x0 + 50, 368);
    b.labelUnder (focus, "FOCUS", {}, 26);
    auto& randomized = b.lamp (id + "RandomizedLamp", name + " Randomized", "Amber", x0 + 76, 368);
    b.labelUnder (randomized, "RND", {}, 26);
}

void voiceSection (Builder& b)
{
    b.section ({ 12, 62, 956, 340 });

    // Seven voice strips and then the accent strip, each followed by a rule. The master column
    // therefore starts from firstStripX + 8 × 104 = 852.
    int x0 = firstStripX;
    for (const auto& voice : voices)
    {
        instrumentStrip (b, &voice, x0);
        x0 += stripPitch;
        b.rule ({ x0 - 2, 70, 1, 326 });
    }
    instrumentStrip (b, nullptr, x0);
    x0 += stripPitch;
    b.rule ({ x0 - 2, 70, 1, 326 });

    // The centre is 852 + 4 + 50 = 906.
    const auto centre = x0 + 4 + stripWidth / 2;
    b.label ("MASTER", centre, 68, stripWidth, LabelStyle::strip);
    auto& volume = b.knob ("MasterVolumeKnob", "Master Volume", false, centre - 24, 136);
    b.labelUnder (volume, "VOLUME");
}

void stepSection (Builder& b)
{
    b.section ({ 12, 410, 956, 102 }, "STEPS  -  CHAIN  -  BANK");

    const char* const banks[] = { "A / E", "B / F", "C / G", "D / H" };

    for (int k = 0; k < 16; ++k)
    {
        // Steps are 52 apart, with an extra 12 after each group of four. k = 4 (step 5) sits at 34
        // + 208 + 12 = 254.
        const auto x = 34 + k * 52 + (k / 4) * 12;
        const auto step = twoDigits (k + 1);

        if (k % 4 == 0)
            b.stepGroup ({ x - 9, 424, 3 * 52 + 30 + 18, 84 });

        b.lamp ("Step" + step + "LengthLamp", "Step " + step + " Length State", "Green", x + 7, 426);

        // Off, on and accent, lit from the step's level; the playing step shows inverted.
        auto& button = b.stateButton ("Step" + step + "Button", "Step " + step + " State", "Press Step " + step,
                                      "Press Step " + step + " With Ctrl", x, 444, "StepButton3D.png", true, 3);
        // The step button gets two more links after its state link, in the same links child.
        Builder::link (button, "invertedBy", "Step " + step + " Inverse");
        Builder::link (button, "blink", "Step " + step + " Blinking");

        // Only steps 13 to 16 carry a hint line, and it holds their bank letters.
        b.labelUnder (button, juce::String (k + 1), k >= 12 ? banks[k - 12] : "", 40);
    }

    auto& startStop =
        b.stateButton ("StartStopButton", "Play State", "Start/Stop", "Stop", 912, 448, "Toggle3D.png", true);
    b.labelUnder (startStop, "START/STOP", "ctrl: stop", 56);
    auto& ready = b.lamp ("NativeReadyLamp", "Native Mode Ready State", "Green", 924, 426);
    // The lamp goes into the skin with no label.
    juce::ignoreUnused (ready);
}

void patternSection (Builder& b)
{
    b.section ({ 12, 520, 568, 74 }, "PATTERN");

    // The pattern number is four digit strips wide.
    auto& number = b.patternNumberDisplay ("PatternNumberDisplay", 26, 542);
    b.labelUnder (number, "NUMBER");

    auto& prev = b.button ("PattPrevButton", "ButtonPrevious.png", "Prev", "Load Patterns", 112, 550);
    b.labelUnder (prev, "PREV", "ctrl: load");
    auto& next = b.button ("PattNextButton", "ButtonNext.png", "Next", "Save Patterns", 158, 550);
    b.labelUnder (next, "NEXT", "ctrl: save");

    // The name display is 16 characters wide, which makes it 160 pixels. Its links are added after
    // it is built, because display itself adds none.
    auto& name = b.display ("PatternNameDisplay", 16, 212, 552);
    Builder::link (name, "connectedTo", "Pattern Name");
    Builder::link (name, "editionState", "Pattern Name Edition State");
    b.labelUnder (name, "NAME");

    // Three digits showing values from 30 to 300.
    auto& tempo = b.numericDisplay ("PatternTempoDisplay", "Pattern Tempo", 3, 30.0, 300.0, 392, 542);
    b.labelUnder (tempo, "TEMPO");

    auto& shuffle = b.knob ("PatternShuffleKnob", "Pattern Shuffle", true, 468, 540);
    b.labelUnder (shuffle, "SHUFFLE", {}, 44);
    auto& flam = b.knob ("PatternFlamKnob", "Pattern Flam", true, 520, 540);
    b.labelUnder (flam, "FLAM", {}, 44);

    b.section ({ 588, 520, 380, 74 }, "STEPS PER BEAT");
    const std::pair<int, const char*> scales[] = { { 3, "3" }, { 4, "4" }, { 6, "6" }, { 8, "8" } };
    int x = 600;
    // Four scale buttons, 46 pixels apart, starting at x 600.
    for (const auto& [spb, text] : scales)
    {
        const auto id = juce::String (spb) + " SPB";
        auto& s = b.stateButton ("Scale" + juce::String (spb) + "Button", "Pattern Scale " + id + " State",
                                 "Select Scale " + id, {}, x, 542);
        b.labelUnder (s, text);
        x += 46;
    }

    // Taps while editing, accepts a filled randomizer.
    auto& tap = b.button ("TapButton", "Button.png", "Tap Or Accept", "Tap Accented", 800, 550);
    b.labelUnder (tap, "TAP", "ctrl: accent");
    auto& tapMode = b.stateButton ("TapModeButton", "Tap Mode State", "Toggle Tap Mode", {}, 852, 542);
    b.labelUnder (tapMode, "TAP MODE", {}, 48);
    auto& flamMode = b.stateButton ("FlamModeButton", "Flam Mode State", "Toggle Flam Mode", {}, 904, 542);
    b.labelUnder (flamMode, "FLAM MODE", {}, 48);
}

void modeSection (Builder& b)
{
    b.section ({ 12, 602, 382, 70 }, "SEQUENCER");

    // Each row gives the control name, state parameter, toggle event and label. The buttons are
    // placed 52 pixels apart, starting at x 22.
    const struct
    {
        const char* name;
        const char* state;
        const char* event;
        const char* text;
    } modes[] = {
        { "IntSeqButton", "Internal Sequencer State", "Toggle Internal Sequencer", "INT SEQ" },
        { "IntSyncButton", "Internal Sync State", "Toggle Internal Sync", "SYNC" },
        { "HostModeButton", "Host Mode State", "Toggle Host Mode", "HOST" },
        { "NoteOffButton", "Note Off State", "Toggle Note Off Mode", "NOTE OFF" },
        { "WriteModeButton", "Write Mode State", "Toggle Pattern Write Mode", "WRITE" },
        { "AutoFollowButton", "Auto Follow State", "Toggle Auto Follow Mode", "FOLLOW" },
        { "LengthModeButton", "Length Mode State", "Toggle Length Mode", "LENGTH" },
    };

    int x = 22;
    for (const auto& m : modes)
    {
        auto& button = b.stateButton (m.name, m.state, m.event, {}, x, 620);
        b.labelUnder (button, m.text, {}, 46);
        x += 52;
    }
}

void editSection (Builder& b)
{
    b.section ({ 402, 602, 256, 70 }, "EDIT");

    auto& copy = b.button ("CopyButton", "Button.png", "Copy Tracks", "Copy Pattern", 412, 624);
    b.labelUnder (copy, "COPY", "ctrl: pattern");
    auto& paste = b.button ("PasteButton", "Button.png", "Paste", {}, 460, 624);
    b.labelUnder (paste, "PASTE");
    auto& clear = b.button ("ClearButton", "Button.png", "Clear", "Clear All Instruments", 508, 624);
    b.labelUnder (clear, "CLEAR", "ctrl: all");
    auto& shift = b.rocker ("ShiftRocker", "Shift Left", "Shift Right", "Shift Left All Tracks",
                            "Shift Right All Tracks", 556, 622);
    b.labelUnder (shift, "SHIFT", "ctrl: all");
    auto& tracks = b.lamp ("ClipboardTracksLamp", "Clipboard Tracks State", "Amber", 608, 630);
    b.labelUnder (tracks, "TRK", {}, 24);
    auto& pattern = b.lamp ("ClipboardPatternLamp", "Clipboard Pattern State", "Amber", 632, 630);
    b.labelUnder (pattern, "PAT", {}, 24);
}

void randomizerSection (Builder& b)
{
    b.section ({ 666, 602, 302, 70 }, "RANDOMIZER");

    auto& onOff = b.stateButton ("RandomizerButton", "Randomizer State", "Toggle Randomizer", {}, 676, 616);
    b.labelUnder (onOff, "ON");
    auto& filled = b.lamp ("RandomizerFilledLamp", "Randomizer Active And Filled", "Amber", 722, 630);
    b.labelUnder (filled, "FILLED", {}, 30);
    auto& prev = b.button ("RandomPrevButton", "ButtonPrevious.png", "Prev", {}, 748, 624);
    b.labelUnder (prev, "PREV");
    auto& next = b.button ("RandomNextButton", "ButtonNext.png", "Next", {}, 802, 624);
    b.labelUnder (next, "NEXT");
    auto& accept = b.button ("AcceptButton", "Button.png", "Accept", {}, 856, 624);
    b.labelUnder (accept, "ACCEPT");
    auto& undo = b.button ("UndoButton", "Button.png", "Undo", {}, 910, 624);
    b.labelUnder (undo, "UNDO");
}
} // namespace

//==============================================================================
Panel build (const juce::File& resources)
{
    // The sections are added top to bottom. This order sets the order of controls in the skin and
    // the order in which PanelArt paints the labels.
    Builder b (resources);
    topBar (b);
    voiceSection (b);
    stepSection (b);
    patternSection (b);
    modeSection (b);
    editSection (b);
    randomizerSection (b);
    // A single hint line along the bottom, spanning the panel's inner width.
    b.labelAt ("Ctrl-click: MUTE / SOLO alone  -  SELECT more  -  TAP accented  -  STEP extends the chain  -  "
               "PRESET copy / paste, BROWSE store",
               { 12, 676, 956, labelHeight }, LabelStyle::hint);
    return b.take();
}

std::unique_ptr<juce::XmlElement> toSkin (const Panel& panel)
{
    auto root = std::make_unique<juce::XmlElement> ("PluginEditor");
    root->setAttribute ("background", "Background.png");
    // Each control element is copied, so the Panel keeps its own elements and the returned root
    // owns the copies.
    for (const auto& control : panel.controls)
        root->addChildElement (new juce::XmlElement (*control.element));
    return root;
}
} // namespace PanelLayout
