// Draws every image strip of the skin with JUCE's Graphics and writes them as PNG files into the resources
// folder; then lays out the front panel from those strips and writes the skin file, the panel's background
// and the about box's picture; last a contact sheet of the strips, read back from their files, for judging
// the art by eye.
//
//     karvelon_art [resources-folder] [contact-sheet.png]

#include "ContactSheet.h"
#include "ControlArt.h"
#include "FontArt.h"
#include "Palette.h"
#include "PanelArt.h"
#include "PanelLayout.h"
#include "SegmentArt.h"

#include <iostream>
#include <vector>

namespace
{
// Reads the whole font file into memory and builds a typeface from the bytes. An unreadable file
// gives nullptr, which main checks for each of the three fonts.
juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The folder is created so that a fresh resources path works. The old file is deleted first
    // because FileOutputStream appends to an existing file instead of replacing it.
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // Returns false if the stream did not open or the PNG encoder failed.
    return out.openedOk() && png.writeImageToStream (image, out);
}

bool writeSkin (const juce::XmlElement& skin, const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    // Long lines of attributes are wrapped at 120 columns, which keeps the written skin readable.
    format.lineWrapLength = 120;
    return skin.writeTo (file, format);
}
} // namespace

int main (int argc, char* argv[])
{
    // Keeps JUCE's GUI subsystems initialised for the whole of main, before any font or image work
    // starts.
    juce::ScopedJuceInitialiser_GUI juce;

    // A command-line path is resolved against the working directory, so a relative path works.
    // Without arguments, the build-time macros supply the defaults.
    const juce::File resources (argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                         : juce::File (KARVELON_ART_RESOURCES));
    const juce::File sheetFile (argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[2])
                                         : juce::File (KARVELON_ART_SHEET));

    const auto displayTypeface = loadTypeface (juce::File (KARVELON_ART_FONT));
    const auto labelTypeface = loadTypeface (juce::File (KARVELON_ART_LABEL_FONT));
    const auto boldTypeface = loadTypeface (juce::File (KARVELON_ART_BOLD_FONT));
    // If any typeface is missing, the run stops before any file is written. The message names only
    // the display font's path.
    if (displayTypeface == nullptr || labelTypeface == nullptr || boldTypeface == nullptr)
    {
        std::cerr << "The DejaVu fonts are missing (Debian package fonts-dejavu-core): " << KARVELON_ART_FONT << "\n";
        return 1;
    }

    // All strips are drawn here before any is written. Each name becomes a file in the resources
    // folder, and PanelLayout later loads these files by the same names to measure frame sizes, so
    // the two sets of names have to agree.
    const std::vector<std::pair<const char*, juce::Image>> strips {
        { "Knob.png", ControlArt::knob (48, 64) },
        { "KnobSmall.png", ControlArt::knob (32, 64) },
        { "SwitchRotary.png", ControlArt::rotarySwitch (48, 5) },
        { "SwitchOutput.png", ControlArt::rotarySwitch (40, 8) },
        { "SwitchHorizontal.png", ControlArt::slideSwitch (true, 3) },
        { "SwitchVertical.png", ControlArt::slideSwitch (false, 2) },
        { "RockerVertical.png", ControlArt::rocker (false) },
        { "RockerHorizontal.png", ControlArt::rocker (true) },
        { "LedRed.png", ControlArt::led (Palette::ledRed, 16) },
        { "LedGreen.png", ControlArt::led (Palette::ledGreen, 16) },
        { "LedAmber.png", ControlArt::led (Palette::ledAmber, 16) },
        { "Button.png", ControlArt::button (ControlArt::ButtonIcon::none) },
        { "ButtonPrevious.png", ControlArt::button (ControlArt::ButtonIcon::previous) },
        { "ButtonNext.png", ControlArt::button (ControlArt::ButtonIcon::next) },
        { "Toggle2D.png", ControlArt::toggle (false) },
        { "Toggle3D.png", ControlArt::toggle (true) },
        { "StepButton2D.png", ControlArt::stepButton (false) },
        { "StepButton3D.png", ControlArt::stepButton (true) },
        { "Pad.png", ControlArt::pad (88) },
        { "DisplayFont.png", FontArt::displayFont (displayTypeface) },
        { "NumericDigits.png", SegmentArt::numericDigits() },
        { "PatternDigit1.png", SegmentArt::patternFirstDigit() },
        { "PatternDigit2.png", SegmentArt::patternSecondDigit() },
        { "PatternDigit3.png", SegmentArt::patternThirdDigit() },
        { "PatternDigit4.png", SegmentArt::patternFourthDigit() },
    };

    // Stops at the first strip that cannot be written. Strips written before it stay on disk.
    for (const auto& [name, image] : strips)
    {
        if (! writePng (image, resources.getChildFile (name)))
        {
            std::cerr << "Cannot write " << resources.getChildFile (name).getFullPathName() << "\n";
            return 1;
        }
    }

    // PanelLayout::build loads the strips just written to size each control, so it has to run
    // after the loop. A missing strip makes it throw std::runtime_error, which the catch below
    // reports.
    try
    {
        const auto panel = PanelLayout::build (resources);
        const auto skinFile = resources.getChildFile ("skin.xml");
        // The || chain stops at the first failed write. If the skin fails, neither Background.png
        // nor About.png is attempted.
        if (! writeSkin (*PanelLayout::toSkin (panel), skinFile) ||
            ! writePng (PanelArt::background (panel, labelTypeface, boldTypeface),
                        resources.getChildFile ("Background.png")) ||
            ! writePng (PanelArt::about (labelTypeface, boldTypeface), resources.getChildFile ("About.png")))
        {
            std::cerr << "Cannot write the skin, its background or the about picture into "
                      << resources.getFullPathName() << "\n";
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "Cannot lay out the panel: " << e.what() << "\n";
        return 1;
    }

    // The contact sheet is drawn last because it reads the strips back from their files in the
    // resources folder.
    if (! writePng (ContactSheet::draw (resources, labelTypeface), sheetFile))
    {
        std::cerr << "Cannot write " << sheetFile.getFullPathName() << "\n";
        return 1;
    }

    // The last line prints the settings a text display needs to use DisplayFont.png: fontHeight is
    // the cell height and firstASCII is the space, because the font starts at code 32. These are
    // the same values PanelLayout's display writes into the skin.
    std::cout << "Wrote " << strips.size() << " strips, skin.xml, Background.png and About.png to "
              << resources.getFullPathName() << " and the contact sheet " << sheetFile.getFullPathName() << "\n"
              << "Text displays using DisplayFont.png: fontHeight " << FontArt::cellHeight << ", firstASCII \" \", "
              << "backgroundColour " << FontArt::background().toString() << "\n";
    return 0;
}
