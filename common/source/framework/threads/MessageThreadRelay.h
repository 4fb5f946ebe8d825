#pragma once

#include "threads/MessageThreadDelivery.h"

#include <functional>
#include <memory>

/**
    Numbered values handed from any thread to the message thread.

    post() stores a slot's value and marks the slot, without a lock, an allocation or a posted message, so
    the render thread may post as often as it likes. On the message thread the handler is then called once
    for every marked slot, in slot order, with the value most recently posted to it: values posted faster
    than the message thread runs come as one call with the last value.
*/
class MessageThreadRelay final
{
public:
    /** Called on the message thread with a slot and its latest value. */
    using Handler = std::function<void (int slot, float value)>;

    MessageThreadRelay (int numSlots, Handler handler);
    ~MessageThreadRelay();

    /** Any thread; never blocks or allocates. A slot outside 0..numSlots-1 is ignored. */
    void post (int slot, float value = 0.0f) noexcept;

    /** Forgets a value posted to the slot that has not been handed over yet. */
    void discard (int slot) noexcept;

    /** True while a value posted to the slot has not been handed over yet. */
    bool isPending (int slot) const noexcept;

    int getNumSlots() const noexcept { return numSlots; }

    /** No handler runs after this returns; the owner calls it first in its destructor. */
    void stopDeliveries() { delivery.stopDeliveries(); }

private:
    struct Slot
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> marked { false };
    };

    void deliverPendingValues();

    const int numSlots;
    std::unique_ptr<Slot[]> slots;
    const Handler handler;
    MessageThreadDelivery delivery { [this] { deliverPendingValues(); } };

    JUCE_DECLARE_NON_COPYABLE (MessageThreadRelay)
};
