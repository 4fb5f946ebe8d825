/*
 * Keeps a preset's values in a fixed array of atomic floats, used with relaxed ordering, so each
 * value reads whole but two values carry no order between them; the name is copied in and out
 * under the spin lock.
 */
#include "presets/GenericPreset.h"

GenericPreset::GenericPreset (int numValuesToHold)
    : numValues (juce::jmax (0, numValuesToHold)), values (new std::atomic<float>[(size_t) numValues])
{
    for (int i = 0; i < numValues; ++i)
        values[(size_t) i].store (0.0f, std::memory_order_relaxed);
}

float GenericPreset::getParam (int i) const noexcept
{
    return juce::isPositiveAndBelow (i, numValues) ? values[(size_t) i].load (std::memory_order_relaxed) : 0.0f;
}

void GenericPreset::setParam (int i, float value) noexcept
{
    if (juce::isPositiveAndBelow (i, numValues))
        values[(size_t) i].store (value, std::memory_order_relaxed);
}

juce::String GenericPreset::getName() const
{
    const juce::SpinLock::ScopedLockType lock (nameLock);
    return name;
}

void GenericPreset::setName (const juce::String& newName)
{
    const juce::SpinLock::ScopedLockType lock (nameLock);
    name = newName;
}
