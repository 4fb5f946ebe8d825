/*
 * Checks the four parameter kinds: how each converts values set as a float, a 0..1 float, an int,
 * a bool or text into its own state and reads them back, how non-finite and huge inputs are
 * refused or clamped, and when a set posts a change notification. The notifies helper wraps one
 * set between two cancelPendingChange calls and reports whether that set alone left a change
 * pending. The later tests set values from other threads while listeners hold the parameter's
 * lock, and check that deliveries are coalesced onto the message thread and carry the newest
 * value.
 */
#include "parameters/BoolParameter.h"
#include "parameters/FloatParameter.h"
#include "parameters/IntParameter.h"
#include "parameters/StringParameter.h"

#include "../support/MessageLoop.h"
#include "../support/RealtimeTrap.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace
{
/** True when the change posted a notification. */
bool notifies (Parameter& p, const std::function<void (Parameter&)>& change)
{
    // Drops any change already pending so only this set is measured.
    p.cancelPendingChange();
    change (p);
    const bool posted = p.isChangePending();
    // Cancels again so the parameter leaves with nothing pending for the next check.
    p.cancelPendingChange();
    return posted;
}

using Setter = std::function<void (Parameter&)>;

// Each Setter binds one conversion and one value, so a table row can say how it sets a parameter.
Setter asFloat (float v)
{
    return [v] (Parameter& p) { p.setValueAsFloat (v); };
}

Setter asFloat01 (float v)
{
    return [v] (Parameter& p) { p.setValueAsFloat01 (v); };
}

Setter asInt (int v)
{
    return [v] (Parameter& p) { p.setValueAsInt (v); };
}

Setter asBool (bool v)
{
    return [v] (Parameter& p) { p.setValueAsBool (v); };
}

Setter asString (const char* v)
{
    return [v] (Parameter& p) { p.setValueAsString (v); };
}

// Used to show that setters refuse input that is not finite.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (BoolParameter, ConvertsByItsWordAndThresholdRules)
{
    struct Case
    {
        const char* what;
        Setter set;
        bool expected;
    };

    // Text is true only for the exact lowercase words true, 1, on and yes; a 0..1 float is true
    // above 0.5, so 0.5 is false and 0.51 true; a plain float or an int is true when nonzero,
    // whatever its sign.
    const Case cases[] = {
        { "true", asString ("true"), true },    { "1", asString ("1"), true },
        { "on", asString ("on"), true },        { "yes", asString ("yes"), true },
        { "True", asString ("True"), false },   { "YES", asString ("YES"), false },
        { "' yes'", asString (" yes"), false }, { "2", asString ("2"), false },
        { "empty", asString (""), false },      { "01 0.5", asFloat01 (0.5f), false },
        { "01 0.51", asFloat01 (0.51f), true }, { "float 0.01", asFloat (0.01f), true },
        { "float 0", asFloat (0.0f), false },   { "float -2", asFloat (-2.0f), true },
        { "int -3", asInt (-3), true },         { "int 0", asInt (0), false },
    };

    for (const auto& c : cases)
    {
        // Start from the opposite value so that every case has to change it.
        BoolParameter p (1, "b", "", ! c.expected);
        c.set (p);
        EXPECT_EQ (p.getValueAsBool(), c.expected) << c.what;
    }

    // The juce::String constructor uses the same word rule: yes is true, Yes is false.
    BoolParameter on (1, "b", "", juce::String ("yes"));
    // True reads as 1 in every numeric form and as the word true.
    EXPECT_EQ (on.getValueAsFloat(), 1.0f);
    EXPECT_EQ (on.getValueAsFloat01(), 1.0f);
    EXPECT_EQ (on.getValueAsInt(), 1);
    EXPECT_EQ (on.getValueAsString(), "true");

    BoolParameter off (1, "b", "", juce::String ("Yes"));
    EXPECT_EQ (off.getValueAsFloat(), 0.0f);
    EXPECT_EQ (off.getValueAsInt(), 0);
    EXPECT_EQ (off.getValueAsString(), "false");

    // A word written as a literal follows the word rule too, not the pointer's truth.
    struct Word
    {
        const char* word;
        bool expected;
    };

    const Word words[] = { { "false", false }, { "off", false }, { "YES", false },
                           { "", false },      { "on", true },   { "1", true } };

    for (const auto& w : words)
        EXPECT_EQ (BoolParameter (1, "b", "", w.word).getValueAsBool(), w.expected) << w.word;
}

TEST (IntParameter, ConvertsIntoItsRange)
{
    struct Case
    {
        const char* what;
        int min, max, start;
        Setter set;
        int expected;
    };

    // A 0..1 value maps to min + v * (max - min), rounded half up and clamped: 0.05 in 0..10 gives
    // 0.5, then 1; 0.5 in -5..5 gives 0; 7 gives 70, clamped to 10. A float is truncated toward
    // zero and clamped, so -2.7 gives -2. Bool gives max or min; text reads its leading number
    // after spaces, so " 4x" gives 4, "2.9" gives 2 and "abc" gives 0.
    const Case cases[] = {
        { "01 0.25", 0, 10, 7, asFloat01 (0.25f), 3 }, // 2.5 rounds half up
        { "01 0.05", 0, 10, 7, asFloat01 (0.05f), 1 },
        { "01 -1", 0, 10, 7, asFloat01 (-1.0f), 0 },
        { "01 7", 0, 10, 7, asFloat01 (7.0f), 10 },
        { "01 0.5 in -5..5", -5, 5, 3, asFloat01 (0.5f), 0 },
        { "float 9.9", 0, 10, 7, asFloat (9.9f), 9 },
        { "float -0.9", 0, 10, 7, asFloat (-0.9f), 0 },
        { "float -2.7 in -5..5", -5, 5, 3, asFloat (-2.7f), -2 },
        { "float 10.5", 0, 10, 7, asFloat (10.5f), 10 },
        { "int 11", 0, 10, 7, asInt (11), 10 },
        { "int -1", 0, 10, 7, asInt (-1), 0 },
        { "bool true", 0, 10, 7, asBool (true), 10 },
        { "bool false", 0, 10, 7, asBool (false), 0 },
        { "string 4", 0, 10, 7, asString ("4"), 4 },
        { "string ' 4x'", 0, 10, 7, asString (" 4x"), 4 },
        { "string abc", 0, 10, 7, asString ("abc"), 0 },
        { "string 12", 0, 10, 7, asString ("12"), 10 },
        { "string 2.9", 0, 10, 7, asString ("2.9"), 2 },
    };

    for (const auto& c : cases)
    {
        IntParameter p (1, "i", "", c.min, c.max, c.start);
        c.set (p);
        EXPECT_EQ (p.getValueAsInt(), c.expected) << c.what;
    }

    struct Reading
    {
        int min, max, value;
        float asFloat01;
        bool asBool;
    };

    // The 0..1 reading is (value - min) / (max - min), e.g. 1 in -5..5 gives 6 / 10 = 0.6; bool is
    // true only above one half, so 5 in 0..10 (0.5) is false and 6 is true. The empty range 4..4
    // reads 0 and false.
    const Reading readings[] = {
        { 0, 10, 3, 0.3f, false }, { 0, 10, 5, 0.5f, false }, { 0, 10, 6, 0.6f, true },
        { 0, 10, 10, 1.0f, true }, { 0, 1, 1, 1.0f, true },   { 0, 1, 0, 0.0f, false },
        { -5, 5, 0, 0.5f, false }, { -5, 5, 1, 0.6f, true },  { 4, 4, 4, 0.0f, false },
    };

    for (const auto& r : readings)
    {
        IntParameter p (1, "i", "", r.min, r.max, r.value);
        EXPECT_FLOAT_EQ (p.getValueAsFloat01(), r.asFloat01) << r.min << ".." << r.max << " at " << r.value;
        EXPECT_EQ (p.getValueAsBool(), r.asBool) << r.min << ".." << r.max << " at " << r.value;
        EXPECT_EQ (p.getValueAsFloat(), (float) r.value);
        EXPECT_EQ (p.getValueAsString(), juce::String (r.value));
    }

    // The constructor clamps the start value into the range too.
    EXPECT_EQ (IntParameter (1, "i", "", 0, 10, -4).getValueAsInt(), 0);
    EXPECT_EQ (IntParameter (1, "i", "", 0, 10, 40).getValueAsInt(), 10);
}

TEST (FloatParameter, ConvertsIntoItsRange)
{
    struct Case
    {
        const char* what;
        Setter set;
        float expected;
    };

    // Range -1..1 starting at 0.3: 0..1 values map linearly, so 0.75 gives -1 + 0.75 * 2 = 0.5;
    // every form is clamped; bool false and true give the bounds; text that is not a number sets
    // 0.
    const Case cases[] = {
        { "01 0.5", asFloat01 (0.5f), 0.0f },     { "01 0", asFloat01 (0.0f), -1.0f },
        { "01 0.75", asFloat01 (0.75f), 0.5f },   { "01 2", asFloat01 (2.0f), 1.0f },
        { "01 -3", asFloat01 (-3.0f), -1.0f },    { "float -0.5", asFloat (-0.5f), -0.5f },
        { "float 3", asFloat (3.0f), 1.0f },      { "float -1.5", asFloat (-1.5f), -1.0f },
        { "int -4", asInt (-4), -1.0f },          { "int 0", asInt (0), 0.0f },
        { "bool false", asBool (false), -1.0f },  { "bool true", asBool (true), 1.0f },
        { "string abc", asString ("abc"), 0.0f }, { "string 0.25", asString ("0.25"), 0.25f },
        { "string 5", asString ("5"), 1.0f },     { "string -1e300", asString ("-1e300"), -1.0f },
    };

    for (const auto& c : cases)
    {
        FloatParameter p (1, "f", "", -1.0f, 1.0f, 0.3f);
        c.set (p);
        EXPECT_EQ (p.getValueAsFloat(), c.expected) << c.what;
    }

    struct Reading
    {
        float value;
        float asFloat01;
        int asInt;
        bool asBool;
        const char* text;
    };

    // The 0..1 reading is (value + 1) / 2, so -0.5 gives 0.25; int truncates toward zero; bool is
    // true for any nonzero value, so -0.5 is true though its 0..1 reading is below one half; 0.1
    // prints as its nearest float, 0.100000001.
    const Reading readings[] = {
        { -0.5f, 0.25f, 0, true, "-0.5" },
        { 0.0f, 0.5f, 0, false, "0" },
        { 0.1f, 0.55f, 0, true, "0.100000001" },
        { 1.0f, 1.0f, 1, true, "1" },
    };

    for (const auto& r : readings)
    {
        FloatParameter p (1, "f", "", -1.0f, 1.0f, r.value);
        EXPECT_FLOAT_EQ (p.getValueAsFloat01(), r.asFloat01) << r.value;
        EXPECT_EQ (p.getValueAsInt(), r.asInt) << r.value;
        EXPECT_EQ (p.getValueAsBool(), r.asBool) << r.value;
        EXPECT_EQ (p.getValueAsString(), juce::String (r.text)) << r.value;
    }

    // The start value 0 is clamped up to 0.121; a range of zero width reads 0 on the 0..1 scale.
    EXPECT_EQ (FloatParameter (1, "f", "", 0.121f, 0.383f, 0.0f).getValueAsFloat(), 0.121f);
    EXPECT_EQ (FloatParameter (1, "f", "", 2.0f, 2.0f, 2.0f).getValueAsFloat01(), 0.0f);
}

TEST (StringParameter, ReadsItsTextAsNumbers)
{
    struct Reading
    {
        const char* text;
        bool asBool;
        float asFloat01;
        int asInt;
        float asFloat;
    };

    // Text is read as a number: non-finite text reads 0 in every form, words such as true are not
    // recognised, the 0..1 reading is the number clamped to 0..1, and huge text clamps to the
    // largest float. In every row the bool matches the int reading being nonzero, so 0.25 is false
    // and 2.5 is true.
    const Reading readings[] = {
        { "1", true, 1.0f, 1, 1.0f },     { "0", false, 0.0f, 0, 0.0f },
        { "abc", false, 0.0f, 0, 0.0f },  { "2.5", true, 1.0f, 2, 2.5f },
        { "-3", true, 0.0f, -3, -3.0f },  { "0.25", false, 0.25f, 0, 0.25f },
        { "true", false, 0.0f, 0, 0.0f }, { "nan", false, 0.0f, 0, 0.0f },
        { "-inf", false, 0.0f, 0, 0.0f }, { "1e300", true, 1.0f, 1, std::numeric_limits<float>::max() },
    };

    for (const auto& r : readings)
    {
        StringParameter p (1, "s", "", r.text);
        EXPECT_EQ (p.getValueAsBool(), r.asBool) << r.text;
        EXPECT_EQ (p.getValueAsFloat01(), r.asFloat01) << r.text;
        EXPECT_EQ (p.getValueAsInt(), r.asInt) << r.text;
        EXPECT_EQ (p.getValueAsFloat(), r.asFloat) << r.text;
    }

    struct Case
    {
        const char* what;
        Setter set;
        const char* expected;
    };

    // Values set as numbers are stored as their text without clamping, so 7 on the 0..1 scale
    // stays 7; bools become the words true and false.
    const Case cases[] = {
        { "01 0.25", asFloat01 (0.25f), "0.25" },       { "01 7", asFloat01 (7.0f), "7" },
        { "float 0.1", asFloat (0.1f), "0.100000001" }, { "int 42", asInt (42), "42" },
        { "bool true", asBool (true), "true" },         { "bool false", asBool (false), "false" },
        { "string", asString ("Kick 2"), "Kick 2" },
    };

    for (const auto& c : cases)
    {
        StringParameter p (1, "s", "", "start");
        c.set (p);
        EXPECT_EQ (p.getValueAsString(), juce::String (c.expected)) << c.what;
    }
}

TEST (Parameter, RefusesValuesThatAreNotFiniteAndClampsHugeOnes)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<Parameter>()> make;
        Setter set;
        const char* expected;
    };

    // Each case builds a fresh parameter so that it starts from a known value.
    const auto int0to10 = [] { return std::make_unique<IntParameter> (1, "i", "", 0, 10, 4); };
    const auto widestInt = []
    {
        return std::make_unique<IntParameter> (1, "i", "", std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max(), 4);
    };
    const auto float0to1 = [] { return std::make_unique<FloatParameter> (1, "f", "", 0.0f, 1.0f, 0.5f); };
    const auto boolOn = [] { return std::make_unique<BoolParameter> (1, "b", "", true); };
    const auto text = [] { return std::make_unique<StringParameter> (1, "s", "", "x"); };

    // Rows to note: text counts as not finite when it reads nan or inf; 3e9 cannot wrap in an int
    // and gives 10; the text 4294967301 also gives 10, not the 5 the row name mentions; the 0..1
    // ends of the widest int range reach INT_MIN and INT_MAX exactly.
    const Case cases[] = {
        // Refused: value and notification unchanged.
        { "int nan", int0to10, asFloat (notANumber), "4" },
        { "int inf", int0to10, asFloat (infinity), "4" },
        { "int 01 nan", int0to10, asFloat01 (notANumber), "4" },
        { "int 01 -inf", int0to10, asFloat01 (-infinity), "4" },
        { "float nan", float0to1, asFloat (notANumber), "0.5" },
        { "float -inf", float0to1, asFloat (-infinity), "0.5" },
        { "float 01 nan", float0to1, asFloat01 (notANumber), "0.5" },
        { "float text nan", float0to1, asString ("nan"), "0.5" },
        { "float text inf", float0to1, asString ("inf"), "0.5" },
        { "bool nan", boolOn, asFloat01 (notANumber), "true" },
        { "bool -inf", boolOn, asFloat (-infinity), "true" },
        { "text nan", text, asFloat (notANumber), "x" },
        { "text 01 inf", text, asFloat01 (infinity), "x" },
        // Finite: clamped, never wrapped.
        { "int 3e9", int0to10, asFloat (3.0e9f), "10" },
        { "int -3e9", int0to10, asFloat (-3.0e9f), "0" },
        { "int text huge", int0to10, asString ("99999999999"), "10" },
        { "int text wraps to 5", int0to10, asString ("4294967301"), "10" },
        { "int text -huge", int0to10, asString ("-99999999999"), "0" },
        { "widest 1e30", widestInt, asFloat (1.0e30f), "2147483647" },
        { "widest -1e30", widestInt, asFloat (-1.0e30f), "-2147483648" },
        { "widest 01 1", widestInt, asFloat01 (1.0f), "2147483647" },
        { "widest 01 0", widestInt, asFloat01 (0.0f), "-2147483648" },
        { "float 1e30", float0to1, asFloat (1.0e30f), "1" },
        { "float text 1e300", float0to1, asString ("1e300"), "1" },
        { "float text -1e300", float0to1, asString ("-1e300"), "0" },
    };

    for (const auto& c : cases)
    {
        auto p = c.make();
        const auto before = p->getValueAsString();
        // Reports whether this one set posted a change.
        const bool changed = notifies (*p, c.set);
        EXPECT_EQ (p->getValueAsString(), juce::String (c.expected)) << c.what;
        // A set must post exactly when the shown value differs: int -3e9 moves 4 to 0 and posts,
        // while every refused case posts nothing.
        EXPECT_EQ (changed, before != c.expected) << c.what;
    }

    // At the top of the widest range the 0..1 reading is exactly 1, even though max - min does not
    // fit in an int.
    IntParameter widest (1, "i", "", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                         std::numeric_limits<int>::max());
    EXPECT_EQ (widest.getValueAsFloat01(), 1.0f);
    EXPECT_TRUE (widest.getValueAsBool());

    // A NaN start value is replaced by 0, which lies inside -1..1.
    FloatParameter fromNan (1, "f", "", -1.0f, 1.0f, notANumber);
    EXPECT_EQ (fromNan.getValueAsFloat(), 0.0f);
}

TEST (Parameter, NotifiesOnlyWhenTheValueChanges)
{
    BoolParameter b (1, "b", "", false);
    EXPECT_TRUE (notifies (b, asBool (true)));
    EXPECT_FALSE (notifies (b, asBool (true)));
    EXPECT_FALSE (notifies (b, asString ("on")));
    // Int 0 reads as false, a change from true, so it posts.
    EXPECT_TRUE (notifies (b, asInt (0)));

    IntParameter i (1, "i", "", 0, 10, 5);
    EXPECT_FALSE (notifies (i, asFloat (5.7f))); // still 5
    EXPECT_TRUE (notifies (i, asInt (12)));      // 10 ...
    EXPECT_FALSE (notifies (i, asInt (11)));     // ... stays 10

    FloatParameter f (1, "f", "", 0.0f, 1.0f, 0.5f);
    EXPECT_TRUE (notifies (f, asFloat (std::nextafter (0.5f, 1.0f)))); // any change, however small
    EXPECT_FALSE (notifies (f, asFloat (std::nextafter (0.5f, 1.0f))));

    StringParameter s (1, "s", "", "Name");
    EXPECT_TRUE (notifies (s, asString ("name"))); // case-sensitive
    EXPECT_FALSE (notifies (s, asString ("name")));
}

TEST (Parameter, SettingTheValueItHoldsNeverWaitsForItsListeners)
{
    // The render thread republishes lamps that mostly hold their value already; it must not wait while
    // the message thread runs the parameter's listeners under its lock.
    struct SlowListener : ParameterListener
    {
        void parameterChanged (Parameter*) override
        {
            // Lets the test know that delivery is under way, then keeps the delivery open for up
            // to two seconds.
            entered.signal();
            release.wait (2000);
        }

        juce::WaitableEvent entered, release;
    };

    struct Case
    {
        const char* what;
        std::unique_ptr<Parameter> p;
        Setter same;
    };

    Case cases[] = { { "bool", std::make_unique<BoolParameter> (1, "b", "", true), asBool (true) },
                     { "int", std::make_unique<IntParameter> (1, "i", "", 0, 10, 4), asInt (4) },
                     { "float", std::make_unique<FloatParameter> (1, "f", "", 0.0f, 1.0f, 0.5f), asFloat (0.5f) } };

    for (auto& c : cases)
    {
        SlowListener listener;
        c.p->addParameterListener (&listener);
        // sendParameterChangeMessage runs the listener on this extra thread, which then blocks
        // inside it.
        std::thread delivery ([&] { c.p->sendParameterChangeMessage(); });
        ASSERT_TRUE (listener.entered.wait (2000)) << c.what;

        // Times only the set of the value the parameter already holds.
        const auto startMs = juce::Time::getMillisecondCounterHiRes();
        c.same (*c.p);
        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;

        listener.release.signal();
        delivery.join();
        c.p->removeParameterListener (&listener);
        // Under one second means the set did not wait for the two-second listener; nothing pending
        // means it posted no change.
        EXPECT_LT (elapsedMs, 1000.0) << c.what;
        EXPECT_FALSE (c.p->isChangePending()) << c.what;
    }
}

TEST (Parameter, TheDirtyFlagForcesOneNotificationOfABoolOnly)
{
    BoolParameter b (1, "b", "", true);
    b.markDirty();
    // The mark forces one post for an unchanged bool set; the next identical set posts nothing, so
    // the mark is used up.
    EXPECT_TRUE (notifies (b, asBool (true)));
    EXPECT_FALSE (notifies (b, asBool (true)));
    b.markDirty();
    // setInternalValue also uses up the mark and posts.
    EXPECT_TRUE (notifies (b, [] (Parameter& p) { static_cast<BoolParameter&> (p).setInternalValue (true); }));

    std::unique_ptr<Parameter> others[] = { std::make_unique<IntParameter> (1, "i", "", 0, 1, 1),
                                            std::make_unique<FloatParameter> (1, "f", "", 0.0f, 1.0f, 1.0f),
                                            std::make_unique<StringParameter> (1, "s", "", "true") };

    for (auto& p : others)
    {
        p->markDirty();
        // The int, float and string kinds ignore the mark; each already holds what true converts
        // to, so nothing posts.
        EXPECT_FALSE (notifies (*p, asBool (true))) << p->getName();
    }
}

TEST (Parameter, KeepsTheEditFlag)
{
    IntParameter p (1, "i", "", 0, 1, 0);
    EXPECT_FALSE (p.isEdited());
    p.startEdit();
    EXPECT_TRUE (p.isEdited());
    p.stopEdit();
    EXPECT_FALSE (p.isEdited());
}

namespace
{
// Counts calls, records whether a call ran on the message thread and the value it saw, then runs
// an optional hook that a test uses to act during delivery.
struct Recorder : ParameterListener
{
    void parameterChanged (Parameter* p) override
    {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        seen = p->getValueAsFloat();

        if (onChange)
            onChange (p);
    }

    int calls = 0;
    bool onMessageThread = false;
    float seen = -1.0f;
    std::function<void (Parameter*)> onChange;
};
} // namespace

TEST (Parameter, TellsListenersOnceOnTheMessageThreadWithTheLatestValue)
{
    FloatParameter p (1, "f", "", 0.0f, 100.0f, 0.0f);
    Recorder listener;
    p.addParameterListener (&listener);

    // Fifty sets from another thread, each one a change.
    std::thread render (
        [&]
        {
            for (int i = 1; i <= 50; ++i)
                p.setValueAsFloat ((float) i);
        });
    render.join();

    EXPECT_EQ (listener.calls, 0); // nothing runs on the setting thread
    // Runs the message loop until the first delivery, then 20 ms more so that any extra delivery
    // would show up.
    runMessageLoopUntil ([&] { return listener.calls > 0; });
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // All fifty changes arrive as one call carrying the last value, 50.
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (listener.seen, 50.0f);

    p.setValueAsFloat (50.0f); // unchanged: nothing posted
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (listener.calls, 1);
    p.removeParameterListener (&listener);
}

TEST (Parameter, AListenerMayRemoveItselfWhileNotified)
{
    IntParameter p (1, "i", "", 0, 10, 0);
    std::vector<Recorder*> order;
    Recorder first, second, third;

    // Listeners are told newest first, so third, second, then first.
    for (auto* r : { &first, &second, &third })
    {
        r->onChange = [&order, r] (Parameter*) { order.push_back (r); };
        p.addParameterListener (r);
    }

    p.addParameterListener (&first); // already there: not added twice
    // second now removes itself during its own call; the others in the same delivery are still
    // told.
    second.onChange = [&order, &second] (Parameter* changed)
    {
        order.push_back (&second);
        changed->removeParameterListener (&second);
    };

    p.setValueAsInt (3);
    runMessageLoopUntil ([&] { return ! order.empty(); });
    EXPECT_EQ (order, (std::vector<Recorder*> { &third, &second, &first }));

    order.clear();
    // A direct send no longer reaches second, and first sees the value 3 set earlier.
    p.sendParameterChangeMessage();
    EXPECT_EQ (order, (std::vector<Recorder*> { &third, &first }));
    EXPECT_EQ (first.seen, 3.0f);
}

TEST (Parameter, ARenderThreadSetNeverWaitsForListenersAndTheirNextCallSeesIt)
{
    // While the listeners of a parameter run (with its lock held), another thread changes its value: the
    // set neither waits nor allocates nor posts, and the next delivery tells the new value.
    struct HeldListener : Recorder
    {
        void parameterChanged (Parameter* p) override
        {
            Recorder::parameterChanged (p);

            // Only the first call blocks, so the later delivery on the message thread runs
            // straight through.
            if (holdOnce.exchange (false))
            {
                entered.signal();
                release.wait (2000);
            }
        }

        std::atomic<bool> holdOnce { true };
        juce::WaitableEvent entered, release;
    };

    struct Case
    {
        const char* what;
        std::unique_ptr<Parameter> p;
        Setter change;
        float expected;
    };

    Case cases[] = { { "bool", std::make_unique<BoolParameter> (1, "b", "", false), asBool (true), 1.0f },
                     { "int", std::make_unique<IntParameter> (1, "i", "", 0, 10, 4), asInt (7), 7.0f },
                     { "float", std::make_unique<FloatParameter> (1, "f", "", 0.0f, 1.0f, 0.5f), asFloat01 (0.25f),
                       0.25f } };

    for (auto& c : cases)
    {
        HeldListener listener;
        c.p->addParameterListener (&listener);
        // Delivers on this thread and stays inside the listener until release is signalled.
        std::thread delivery ([&] { c.p->sendParameterChangeMessage(); });
        ASSERT_TRUE (listener.entered.wait (2000)) << c.what;

        // The set runs on its own thread inside a RealtimeTrap mark; the trap's record is checked
        // once delivery is done.
        RealtimeTrap trap;
        std::thread render (
            [&]
            {
                const RealtimeTrap::ScopedMark renderThread (trap);
                c.change (*c.p);
            });
        render.join();

        // The set left a change pending even though a delivery was under way.
        EXPECT_TRUE (c.p->isChangePending()) << c.what;
        listener.release.signal();
        delivery.join();

        const int callsBefore = listener.calls;
        // The delivery after the held one must carry the value set while it was held: one more
        // call, on the message thread.
        runMessageLoopUntil ([&] { return listener.calls > callsBefore; });

        EXPECT_TRUE (trap.isClean()) << c.what << ": " << trap.describe();
        EXPECT_EQ (listener.calls, callsBefore + 1) << c.what;
        EXPECT_TRUE (listener.onMessageThread) << c.what;
        EXPECT_EQ (listener.seen, c.expected) << c.what;
        c.p->removeParameterListener (&listener);
    }
}

TEST (Parameter, AChangeMadeWhileItsListenersRunIsToldAgain)
{
    // The mark is cleared before the listeners run: a value they did not see yet comes in one more call.
    IntParameter p (1, "i", "", 0, 100, 0);
    Recorder listener;
    // On the first call only, a set to 42 runs on another thread and is joined, so it completes
    // while this call is still running.
    listener.onChange = [&] (Parameter* changed)
    {
        if (listener.calls == 1)
            std::thread ([changed] { changed->setValueAsInt (42); }).join();
    };
    p.addParameterListener (&listener);

    // The first set comes from a thread other than the message thread, so its delivery runs from
    // the message loop.
    std::thread ([&] { p.setValueAsInt (1); }).join();
    runMessageLoopUntil ([&] { return listener.calls >= 2; });

    // Exactly two calls, the last seeing 42, with nothing left pending.
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (listener.seen, 42.0f);
    EXPECT_FALSE (p.isChangePending());
    p.removeParameterListener (&listener);
}
