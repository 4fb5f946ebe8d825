/*
 * Checks that a float display writes its parameter's value as "%.9g" text and shows only as many
 * characters as it has cells, shifting the text right by a space when the visible cells would
 * otherwise end on the decimal point. Each case builds a fresh registry and a display linked
 * through a skin element, sets the value, delivers the change, then reads both the text and the
 * frame drawn in each cell.
 */
#include "ControlTestKit.h"

#include "displays/GFXDisplayFloat.h"
#include "parameters/FloatParameter.h"

#include <gtest/gtest.h>

using namespace ControlTestKit;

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

    // With four cells, "120.5" would show "120.", so a leading space makes it " 120"; "1234.5"
    // already shows "1234" and needs no shift.
    const Case cases[] = {
        { 120.5f, " 120.5", " 120" },    { 0.25f, "0.25", "0.25" }, { 12.25f, "12.25", "12.2" },
        { 0.1f, "0.100000001", "0.10" }, { 120.0f, "120", "120 " }, { 1234.5f, "1234.5", "1234" },
        { 1e10f, "1e+10", "1e+1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        Registry registry;
        // The range is wide enough to hold the 1e10 case.
        auto& tempo = registry.addFloat ("Tempo", 0.0f, -1.0e12f, 1.0e12f);

        GFXDisplayFloat display ("tempo");
        display.setFontHeight (cellHeight);
        display.setImage (makeStrip (2 * 96, cellWidth, cellHeight));
        display.setSize (4 * cellWidth, cellHeight);
        display.readSettingsFromXml (element ("<DisplayFloat><size width='16' height='3'/>"
                                              "<links><link as='connectedTo' param='Tempo'/></links></DisplayFloat>")
                                         .get(),
                                     &registry.parameters, &registry.events);

        tempo.setValueAsFloat (c.value);
        deliverParameterChanges();
        EXPECT_EQ (display.getText(), juce::String (c.text));

        std::string shown;
        for (int cell = 0; cell < 4; ++cell)
            shown += (char) (' ' + shownFrame (display, 2 * 96, cell * cellWidth + 1, 1));
        EXPECT_EQ (shown, c.shown);
    }
}
