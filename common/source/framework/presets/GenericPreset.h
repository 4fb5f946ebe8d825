#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/**
    One preset of the bank: a name and one stored value per presetable parameter.

    A value is the parameter's own value (not necessarily in 0..1). Values are written by the render
    thread (automatic storing, program changes) while the message thread reads them, so each value is
    an atomic word; the name is a text and is guarded by a short lock of its own.
*/
class GenericPreset
{
public:
    /** A preset named "Preset" with numValues values, all 0.0. numValues is fixed for the preset's life. */
    explicit GenericPreset (int numValues);

    /** The number of stored values. */
    int getNumValues() const noexcept { return numValues; }

    /** Value i; 0.0 when i is out of range. */
    float getParam (int i) const noexcept;

    /** Sets value i; ignored when i is out of range. */
    void setParam (int i, float value) noexcept;

    /** A copy of the name, read under the name lock. */
    juce::String getName() const;

    /** Replaces the name under the name lock. */
    void setName (const juce::String& newName);

private:
    const int numValues;
    std::unique_ptr<std::atomic<float>[]> values;

    mutable juce::SpinLock nameLock;
    juce::String name { "Preset" };

    JUCE_DECLARE_NON_COPYABLE (GenericPreset)
};
