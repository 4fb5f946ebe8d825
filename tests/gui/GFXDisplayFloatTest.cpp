#include "DisplayTestSupport.h"

#include "displays/GFXDisplayFloat.h"
#include "parameters/FloatParameter.h"

#include <gtest/gtest.h>

using namespace DisplayTestSupport;

TEST (GFXDisplayFloat, ShowsItsParameterAsANumberThatNeverEndsOnItsPoint)
{
    constexpr int cellWidth = 4;
    constexpr int cellHeight = 3;

    struct Case
    {
        float value;
        const char* text;  // the "%.9g" form of the value widened to double, pushed right when needed
        const char* shown; // the four cells
    };

    const Case cases[] = {
        { 120.5f, " 120.5", " 120" }, { 0.25f, "0.25", "0.25" }, { 12.25f, "12.25", "12.2" },
        { 0.1f, "0.100000001", "0.10" }, { 120.0f, "120", "120 " }, { 1234.5f, "1234.5", "1234" },
        { 1e10f, "1e+10", "1e+1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ParameterManager parameters;
        auto* tempo = new FloatParameter (1, "Tempo", "", -1.0e12f, 1.0e12f, 0.0f);
        parameters.addParameter (tempo, true);
        EventManager events;

        GFXDisplayFloat display ("tempo");
        display.setFontHeight (cellHeight);
        display.setImage (solidStrip (cellWidth, cellHeight, 2 * 96));
        display.setSize (4 * cellWidth, cellHeight);
        display.readSettingsFromXml (
            parseSkin ("<DisplayFloat><size width='16' height='3'/>"
                       "<links><link as='connectedTo' param='Tempo'/></links></DisplayFloat>")
                .get(),
            &parameters, &events);

        tempo->setValueAsFloat (c.value);
        pumpUntil ([&] { return display.getText().isNotEmpty(); });
        EXPECT_EQ (display.getText(), juce::String (c.text));

        std::string shown;
        for (int cell = 0; cell < 4; ++cell)
            shown += (char) (' ' + frameAt (display, cell * cellWidth + 1, 1));
        EXPECT_EQ (shown, c.shown);
    }
}
