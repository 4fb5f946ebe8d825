#pragma once

#include "controls/GFXAnimation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/**
    Shows a pattern number with four digit images, as a note name with octave ("P." C # 1), as a two-digit
    number, or as bank and slot (2 - 0 1). The number comes from the parameter linked as "patternNumber"; the
    boolean parameter linked as "displayType" chooses between the two formats the skin names. A read-out only:
    it sends nothing.

    Each digit is an animation whose frame is the symbol shown; a digit without a strip draws its symbol as
    text on a light box.
*/
class PatternNumberDisplay : public GUIController, public juce::Component
{
public:
    enum DisplayType
    {
        noteDisplay = 0,
        numericDisplay = 1,
        bankAndSlotDisplay = 2
    };

    /** The symbols every digit starts with: frame 0 blank, frames 1-10 the digits 0-9. */
    static constexpr int blankSymbol = 0;
    static constexpr int firstDigitSymbol = 1;

    /** One place of the display; its frame (and symbol) number is its digit value. */
    class PatternNumberDisplayDigit : public GFXAnimation
    {
    public:
        /** Placed at (left, 0); sized to one frame of the strip, or to width x height without one. */
        PatternNumberDisplayDigit (int framesNum, int left, const juce::Image& strip, int width, int height);

        /** Shows symbol value: the strip's frame of that number (kept when the strip has none such). */
        void setDigitValue (int value);

        int getDigitValue() const noexcept { return digitValue; }

        void paint (juce::Graphics& g) override;

    protected:
        /** The symbol's text for the look without strip; empty for a value that has none. */
        virtual juce::String getSymbolText (int value) const = 0;

    private:
        int digitValue = 0;
    };

    /** Blank, 0-9, then "P.": 12 frames. */
    class PatternNumberDisplayFirstDigit : public PatternNumberDisplayDigit
    {
    public:
        static constexpr int framesNum = 12;
        static constexpr int patternSymbol = 11;

        PatternNumberDisplayFirstDigit (int left, const juce::Image& strip, int width, int height);

    protected:
        juce::String getSymbolText (int value) const override;
    };

    /** Blank, 0-9, the note letters C D E F G A B, then "-": 19 frames. */
    class PatternNumberDisplaySecondDigit : public PatternNumberDisplayDigit
    {
    public:
        static constexpr int framesNum = 19;
        static constexpr int firstLetterSymbol = 11;
        static constexpr int dashSymbol = 18;

        PatternNumberDisplaySecondDigit (int left, const juce::Image& strip, int width, int height);

    protected:
        juce::String getSymbolText (int value) const override;
    };

    /** Blank, 0-9, "#", then "-": 13 frames. */
    class PatternNumberDisplayThirdDigit : public PatternNumberDisplayDigit
    {
    public:
        static constexpr int framesNum = 13;
        static constexpr int sharpSymbol = 11;
        static constexpr int dashSymbol = 12;

        PatternNumberDisplayThirdDigit (int left, const juce::Image& strip, int width, int height);

    protected:
        juce::String getSymbolText (int value) const override;
    };

    /** Blank, then 0-9: 11 frames. */
    class PatternNumberDisplayFourthDigit : public PatternNumberDisplayDigit
    {
    public:
        static constexpr int framesNum = 11;

        PatternNumberDisplayFourthDigit (int left, const juce::Image& strip, int width, int height);

    protected:
        juce::String getSymbolText (int value) const override;
    };

    explicit PatternNumberDisplay (const juce::String& name);
    ~PatternNumberDisplay() override;

    /** Stores the number kept within the current format's limits and shows it while the display is enabled. */
    void setPatternNumber (int number);

    int getPatternNumber() const noexcept { return patternNumber; }

    /** Makes type the current format; the number is not limited again. */
    void setDisplayType (DisplayType type);

    DisplayType getDisplayType() const noexcept { return currentDisplayType; }

    /** Sets type from its name ("noteDisplay", "numericDisplay", "bankAndSlotDisplay", compared exactly);
        any other name leaves it unchanged. */
    static void setDisplayType (const juce::String& name, DisplayType& type);

    /** Keeps the stored number within the current format's limits. */
    void limitPatternNumber();

    /** Gives each digit the symbol of the number in the current format (all blank while disabled). */
    void updateDisplay();

    /** The digits left to right (0-3); null before the skin was read. */
    PatternNumberDisplayDigit* getDigit (int place) const noexcept;

    //==============================================================================
    void parameterChanged (Parameter* parameter) override;
    void updateActivityToParameterValue (Parameter* parameter) override;
    void linkToParameter (const juce::String& as, Parameter* parameter, const juce::XmlElement* linkElement) override;
    void readControllerDedicatedSettingsFromXml (const juce::XmlElement* element) override;

    int getValueType() override;
    float getValueAsFloat() override;
    juce::String getValueAsString() override;
    int getControllerKind() override;

    void visibilityChanged() override;

private:
    void applyPatternNumberParameter();
    void applyDisplayTypeParameter();
    void showSymbols (int first, int second, int third, int fourth);

    std::unique_ptr<PatternNumberDisplayFirstDigit> firstDigit;
    std::unique_ptr<PatternNumberDisplaySecondDigit> secondDigit;
    std::unique_ptr<PatternNumberDisplayThirdDigit> thirdDigit;
    std::unique_ptr<PatternNumberDisplayFourthDigit> fourthDigit;
    Parameter* patternNumberParameter = nullptr;
    Parameter* displayTypeParameter = nullptr;
    int patternNumber = 0;
    int noteMinimum = 0;
    int noteMaximum = 127;
    int numericMinimum = 1;
    int numericMaximum = 16;
    int bankAndSlotMinimum = 1;
    int bankAndSlotMaximum = 96;
    DisplayType currentDisplayType = noteDisplay;
    DisplayType firstDisplayType = noteDisplay;
    DisplayType secondDisplayType = noteDisplay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternNumberDisplay)
};
