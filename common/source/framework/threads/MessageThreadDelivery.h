#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

/**
    Something whose changes are made on any thread and told on the message thread.

    A thread that changes the object calls requestDelivery(): one atomic exchange, no lock, no allocation,
    no message posted, so the render thread may call it for every value it publishes. All clients share one
    poller on the message thread, which calls deliverPendingChanges() of every client that asked since its
    last delivery, at most pollIntervalMs later. A request made on the message thread itself also posts
    one message, so that it is told on the next turn of the message loop; many requests before a delivery
    come as one.

    The request flag is cleared before deliverPendingChanges() runs: a change made during a delivery asks
    for another one, so the last change is always told.

    Deliveries run with the poller's lock held. A client destroyed on another thread therefore waits for a
    delivery in progress; a derived class calls stopDeliveries() first in its destructor, so that no delivery
    reaches a half-destroyed object. Without a message manager nothing is delivered.
*/
class MessageThreadDelivery
{
public:
    /** How often the message thread looks for changes made on other threads. */
    static constexpr int pollIntervalMs = 10;

    MessageThreadDelivery();
    virtual ~MessageThreadDelivery();

    /** Any thread; never blocks or allocates. Asks for deliverPendingChanges() on the message thread. */
    void requestDelivery() noexcept;

    /** True while a requested delivery has not run yet. */
    bool isDeliveryPending() const noexcept { return requested.load(); }

    /** Forgets a requested delivery. */
    void cancelPendingDelivery() noexcept { requested = false; }

    /** Message thread: runs a requested delivery now. */
    void deliverNowIfPending();

    /** Message thread: runs every client's requested delivery now. */
    static void deliverAllPending();

    /** Leaves the poller: no delivery runs after this returns. Called by destructors; idempotent. */
    void stopDeliveries();

    /** True on the message thread. Unlike MessageManager::isThisTheMessageThread() it takes no lock, so
        the render thread may ask it; false when no message manager exists. */
    static bool isMessageThread() noexcept;

protected:
    /** Message thread: tell the changes made since the last delivery. */
    virtual void deliverPendingChanges() = 0;

private:
    class Poller;
    friend class Poller;

    void deliverNowIfPendingLocked();

    std::atomic<bool> requested { false };
    std::atomic<Poller*> poller { nullptr };

    JUCE_DECLARE_NON_COPYABLE (MessageThreadDelivery)
};
