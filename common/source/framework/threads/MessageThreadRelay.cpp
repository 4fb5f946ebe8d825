#include "threads/MessageThreadRelay.h"

MessageThreadRelay::MessageThreadRelay (int numSlotsToUse, Handler handlerToUse)
    : numSlots (juce::jmax (0, numSlotsToUse)), slots (new Slot[(size_t) numSlots]), handler (std::move (handlerToUse))
{
    jassert (handler != nullptr);
}

MessageThreadRelay::~MessageThreadRelay()
{
    stopDeliveries();
}

void MessageThreadRelay::post (int slot, float value) noexcept
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    // The value goes first: a delivery that sees the mark also sees this value or a later one.
    slots[(size_t) slot].value = value;
    slots[(size_t) slot].marked = true;
    delivery.requestDelivery();
}

void MessageThreadRelay::discard (int slot) noexcept
{
    if (juce::isPositiveAndBelow (slot, numSlots))
        slots[(size_t) slot].marked = false;
}

bool MessageThreadRelay::isPending (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, numSlots) && slots[(size_t) slot].marked.load();
}

void MessageThreadRelay::deliverPendingValues()
{
    for (int i = 0; i < numSlots; ++i)
    {
        auto& slot = slots[(size_t) i];

        // The mark is cleared before the value is read: a post meanwhile marks the slot again and is handed
        // over next time, so the last value always arrives.
        if (slot.marked.exchange (false))
            handler (i, slot.value.load());
    }
}
