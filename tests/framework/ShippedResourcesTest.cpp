// Checks the parameter and event definitions that the plug-in bundle ships.

#include "TestDrumMachine.h"
#include "bundle/PluginBundle.h"
#include "events/EventManager.h"
#include "parameters/BoolParameter.h"
#include "parameters/FloatParameter.h"
#include "parameters/ParameterManager.h"
#include "resources/PluginUtilities.h"
#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Folder fixed by a build-time definition; the fixture points the bundle at it, and the tests
// compare resource lookups against its files.
const juce::File shippedResources (KARVELON_SHIPPED_RESOURCES);

/** Names that code creates next to the shipped ones; a shipped name equal to one would replace it. */
std::set<juce::String> namesOfCodeParameters()
{
    // Shipped parameter names are checked against this set, so a name added in code must also be
    // added here for the collision check to cover it.
    std::set<juce::String> names { "Current Preset Number",
                                   "Current Preset Name",
                                   "Midi Learn State",
                                   "Midi Activity",
                                   "Internal Sequencer State",
                                   "Internal Sync State",
                                   "Host Mode State",
                                   "Note Off State",
                                   "Play State",
                                   "Write Mode State",
                                   "Write Mode Activity",
                                   "Auto Follow State",
                                   "Randomizer State",
                                   "Randomizer Active And Filled",
                                   "Randomizer Active But Not Filled",
                                   "Length Mode State",
                                   "Tap Mode State",
                                   "Flam Mode State",
                                   "Native Mode Ready State",
                                   "Instrument Selection",
                                   "Instrument Selection With Accent First",
                                   "Clipboard Tracks State",
                                   "Clipboard Pattern State",
                                   "Pattern Scale 6 SPB State",
                                   "Pattern Scale 3 SPB State",
                                   "Pattern Scale 8 SPB State",
                                   "Pattern Scale 4 SPB State",
                                   "Pattern Number",
                                   "Pattern Name",
                                   "Pattern Name Edition State",
                                   "Pattern Tempo State",
                                   "Pattern Tempo",
                                   "Pattern Shuffle",
                                   "Pattern Flam" };

    // Adds 16 × 4 = 64 step names with two-digit numbers, such as "Step 07 Blinking", giving 98
    // names with the 34 above.
    for (int step = 1; step <= 16; ++step)
        for (const char* kind : { " Length State", " State", " Inverse", " Blinking" })
            names.insert ("Step " + juce::String (step).paddedLeft ('0', 2) + kind);

    return names;
}

std::set<juce::String> namesOfCodeEvents()
{
    std::set<juce::String> names { "Show Options",
                                   "Go To Next Preset",
                                   "Go To Prev Preset",
                                   "Copy Parameters",
                                   "Paste Parameters",
                                   "Store Parameters",
                                   "Browse Presets",
                                   "Toggle Midi Learn",
                                   "Unlink Controller Assign",
                                   "Toggle Internal Sequencer",
                                   "Toggle Internal Sync",
                                   "Toggle Host Mode",
                                   "Toggle Note Off Mode",
                                   "Toggle Pattern Write Mode",
                                   "Toggle Auto Follow Mode",
                                   "Toggle Randomizer",
                                   "Toggle Length Mode",
                                   "Toggle Tap Mode",
                                   "Toggle Flam Mode",
                                   "Start/Stop",
                                   "Start",
                                   "Stop",
                                   "Tap",
                                   "Tap Accented",
                                   "Shift Left",
                                   "Shift Right",
                                   "Shift Left All Tracks",
                                   "Shift Right All Tracks",
                                   "Prev",
                                   "Next",
                                   "Accept",
                                   "Undo",
                                   "Copy Tracks",
                                   "Copy Pattern",
                                   "Paste",
                                   "Clear",
                                   "Clear All Instruments",
                                   "Load Patterns",
                                   "Save Patterns",
                                   "Select Scale 6 SPB",
                                   "Select Scale 3 SPB",
                                   "Select Scale 8 SPB",
                                   "Select Scale 4 SPB" };

    // Adds two names per step, such as "Press Step 09" and "Press Step 09 With Ctrl", giving 32
    // names on top of the 43 listed.
    for (int step = 1; step <= 16; ++step)
    {
        const auto number = juce::String (step).paddedLeft ('0', 2);
        names.insert ("Press Step " + number);
        names.insert ("Press Step " + number + " With Ctrl");
    }

    return names;
}

/** A name a host and a menu can show as it is. */
bool readsWell (const juce::String& name)
{
    // The name must be non-empty, have no leading or trailing whitespace and contain no double
    // space: " Tap" and "Tap  Accented" both fail.
    return name.isNotEmpty() && name == name.trim() && ! name.contains ("  ");
}

int countChildren (const juce::XmlElement& root, const char* tag)
{
    int count = 0;

    // Only direct children of root are counted, so an entry nested deeper does not add to the
    // total.
    for (auto* child = root.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        count += XmlHelpers::hasTag (*child, tag) ? 1 : 0;

    return count;
}

/** Reads the shipped definitions, not whatever Resources folder a build may have beside it. */
class ShippedDefinitions : public ::testing::Test
{
protected:
    /** The resource's document, after checking that it is plain text with numEntries entries. */
    static std::unique_ptr<juce::XmlElement> load (const char* resource, const char* entryTag, int numEntries)
    {
        // A missing resource records a failure and yields null; callers assert on the result, so
        // the test stops there.
        const auto block = PluginUtilities::getPluginResource (resource);

        if (block == nullptr)
        {
            ADD_FAILURE() << resource << " is missing";
            return nullptr;
        }

        // Resource texts are read byte by byte, without UTF-8 decoding: only 7-bit text survives that.
        for (size_t i = 0; i < block->getSize(); ++i)
        {
            // Each bad byte, whether zero or 128 and above, is reported with its offset, so one
            // stray character shows exactly where it is.
            const auto byte = (unsigned char) (*block)[i];
            EXPECT_TRUE (byte > 0 && byte < 128) << resource << " byte " << i;
        }

        // Parses the string form of the same resource, so the text and the byte check above come
        // from the same lookup name.
        auto root = XmlHelpers::parse (PluginUtilities::getPluginResourceAsString (resource));

        // An XML parse failure returns null, just like a missing resource; otherwise the entry
        // count is checked, but the root is still returned when that check fails.
        if (root == nullptr)
            ADD_FAILURE() << resource << " is not XML";
        else
            EXPECT_EQ (countChildren (*root, entryTag), numEntries) << resource;

        return root;
    }

    // Constructed with each fixture before the test body runs and destroyed after it, so every
    // resource lookup in load and in the tests resolves against shippedResources.
    PluginBundle::ScopedResourcesFolder scoped { shippedResources };
};
} // namespace

// A plain test with no scoped folder, so it checks the default lookup: both files must be found
// and must match the shipped files byte for byte as strings.
TEST (ShippedResources, AreFoundWithoutAnySetting)
{
    for (const char* name : { "parameters.xml", "events.xml" })
    {
        // Stops at the first missing file, because comparing the text of a missing resource would
        // only add noise.
        ASSERT_TRUE (PluginUtilities::isPluginResourceExists (name)) << name;
        EXPECT_EQ (PluginUtilities::getPluginResourceAsString (name),
                   shippedResources.getChildFile (name).loadFileAsString())
            << name;
    }
}

TEST_F (ShippedDefinitions, ParametersDefineEveryIndexWithItsKindAndRange)
{
    // Index 53 must be a float in 0..1 and index 54 a bool; index 24 must carry a description and
    // index 25 must not.
    constexpr int numDefined = 86;   // 0-85
    constexpr int firstLamp = 54;    // the lamps and states are bools, everything before a value in 0..1
    constexpr int numDescribed = 25; // the sound parameters 0-24

    const auto root = load ("parameters.xml", "param", numDefined);
    ASSERT_NE (root, nullptr);

    ParameterManager manager;
    manager.importParametersFromXml (root.get());
    // load has already counted 86 entries in the XML; this confirms the manager holds 86
    // parameters after import.
    EXPECT_EQ (manager.getNumParameters(), numDefined); // no entry skipped

    const auto codeNames = namesOfCodeParameters();

    for (auto* entry = XmlHelpers::findChild (*root, "param"); entry != nullptr;
         entry = XmlHelpers::findNextSibling (*entry, "param"))
    {
        // A missing index attribute reads as -1, which fails the range check below.
        const int index = XmlHelpers::getInt (*entry, "index", -1);
        SCOPED_TRACE (index);
        ASSERT_TRUE (index >= 0 && index < numDefined);

        auto* p = manager.findParameter (index);
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (readsWell (p->getName())) << p->getName();
        // A count of zero means the shipped name is not one that code creates next to it.
        EXPECT_EQ (codeNames.count (p->getName()), 0u) << p->getName();
        // Compares two booleans, so a description on index 25 fails just as a missing one on index
        // 0 does.
        EXPECT_EQ (p->getDescription().isNotEmpty(), index < numDescribed) << p->getName();

        const auto valueText = XmlHelpers::getString (*entry, "value");

        if (index < firstLamp)
        {
            auto* f = dynamic_cast<FloatParameter*> (p);
            ASSERT_NE (f, nullptr) << p->getName();
            EXPECT_EQ (f->getMinimum(), 0.0f);
            EXPECT_EQ (f->getMaximum(), 1.0f);
            EXPECT_TRUE (XmlHelpers::hasAttribute (*entry, "value"));
            const double written = valueText.getDoubleValue();
            EXPECT_TRUE (written >= 0.0 && written <= 1.0) << valueText;
        }
        else
        {
            EXPECT_NE (dynamic_cast<BoolParameter*> (p), nullptr) << p->getName();
            // Only the exact lowercase texts pass; "True" or "1" fail.
            EXPECT_TRUE (valueText == "true" || valueText == "false") << valueText;
        }
    }
}

TEST_F (ShippedDefinitions, EventsNameEveryNumber)
{
    constexpr int numDefined = 61; // 0-60

    const auto root = load ("events.xml", "event", numDefined);
    ASSERT_NE (root, nullptr);

    EventManager events;
    events.importEventsFromXml (root.get());
    EXPECT_EQ (events.size(), numDefined); // no entry dropped

    const auto codeNames = namesOfCodeEvents();

    // Walks the numbers 0-60 rather than the entries, so every number in that range must carry a
    // readable name that code does not also use.
    for (int uid = 0; uid < numDefined; ++uid)
    {
        const auto& name = events.getEventName (uid);
        EXPECT_TRUE (readsWell (name)) << uid << " '" << name << "'";
        EXPECT_EQ (codeNames.count (name), 0u) << name;
    }
}

TEST (ShippedResources, DrumMachineNumbersExistAfterStartUpAndCollideWithNothingShipped)
{
    // A plain test has no fixture member, so it scopes the shipped folder itself for the imports
    // below.
    const PluginBundle::ScopedResourcesFolder scoped (shippedResources);
    ParameterManager shippedParameters;
    shippedParameters.importParametersFromResource ("parameters.xml");
    EventManager shippedEvents;
    shippedEvents.importEventsFromResource ("events.xml");
    // Without these checks, empty managers would make every containsParameter and containsEvent
    // check below pass trivially.
    ASSERT_GT (shippedParameters.getNumParameters(), 0);
    ASSERT_GT (shippedEvents.size(), 0);

    // The temporary file gives the machine a support location of its own; the file is removed when
    // it goes out of scope.
    juce::TemporaryFile support ("support");
    const auto machine = TestDrumMachine::start (support.getFile(), shippedResources);
    std::set<juce::String> names;

    // Indexes 3000-3093 make 94 numbers; each must have a readable name that the running machine
    // reports under the same index, and neither its number nor its name may appear among the
    // shipped parameters.
    for (int index = 3000; index <= 3093; ++index)
    {
        SCOPED_TRACE (index);
        const auto name = DrumMachine::getInternalParameterName (index);
        EXPECT_TRUE (readsWell (name)) << name;
        EXPECT_EQ (machine->getParameterManager().findParameterName (index), name);
        EXPECT_FALSE (shippedParameters.containsParameter (index));
        EXPECT_FALSE (shippedParameters.containsParameter (name)) << name;
        names.insert (name);
    }

    // A set of 94 proves that the 94 names are distinct.
    EXPECT_EQ (names.size(), 94u);
    // The set is reused for the event names.
    names.clear();

    // Uids 3000-3065 make 66 numbers, checked the same way against the running machine and the
    // shipped events.
    for (int uid = 3000; uid <= 3065; ++uid)
    {
        SCOPED_TRACE (uid);
        const auto name = DrumMachine::getEventName (uid);
        EXPECT_TRUE (readsWell (name)) << name;
        EXPECT_EQ (machine->getEventManager().getEventName (uid), name);
        EXPECT_FALSE (shippedEvents.containsEvent (uid));
        EXPECT_FALSE (shippedEvents.containsEvent (name)) << name;
        names.insert (name);
    }

    EXPECT_EQ (names.size(), 66u);
}

TEST_F (ShippedDefinitions, TheFactoryDrumMapMapsEveryVoice)
{
    constexpr int numVoices = 7;
    // The factory drum map needs one "assign" entry per voice, 7 in total, plus the version and
    // application attributes checked below.
    const auto root = load ("default.kvdrmap", "assign", numVoices);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (XmlHelpers::getString (*root, "ver"), "1.1");
    EXPECT_EQ (XmlHelpers::getString (*root, "application"), "Karvelon");

    juce::TemporaryFile support ("support");
    const auto machine = TestDrumMachine::start (support.getFile(), shippedResources);

    for (int voice = 0; voice < numVoices; ++voice)
    {
        int keys = 0;

        // Scans every MIDI key from 0 to 127; a voice that no key reaches fails with its number,
        // for example "voice 3".
        for (int key = 0; key < 128; ++key)
            keys += machine->getAssignedInstrument (key) == voice ? 1 : 0;

        EXPECT_GT (keys, 0) << "voice " << voice;
    }
}
