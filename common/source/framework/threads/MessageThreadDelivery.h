#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

/**
    Tells on the message thread what other threads changed.

    An owner gives it the function that tells its changes (listeners, the host) and calls requestDelivery()
    on whatever thread changes something: one atomic exchange, no lock, no allocation, no message posted,
    so the render thread may call it for every value it publishes. All deliveries of the process share one
    poller on the message thread, which calls the function of every delivery that was requested since its
    last call, at most pollIntervalMs later. A request made on the message thread itself also posts one
    message, so that it is told on the next turn of the message loop; many requests before a delivery come
    as one.

    The request is cleared before the function runs: a change made during a delivery asks for another one,
    so the last change is always told.

    Deliveries run with the poller's lock held. The owner calls stopDeliveries() first in its destructor:
    it waits for a delivery in progress on the message thread, and none runs afterwards. The function is
    called directly, not through a virtual call on the owner, so an owner of a derived class that is being
    destroyed on another thread is never reached through its half-destroyed type. Without a message
    manager nothing is delivered.
*/
class MessageThreadDelivery final
{
public:
    /** How often the message thread looks for changes made on other threads. */
    static constexpr int pollIntervalMs = 10;

    /** deliver: called on the message thread with the changes made since its last call. */
    explicit MessageThreadDelivery (std::function<void()> deliver);
    ~MessageThreadDelivery();

    /** Any thread; never blocks or allocates. Asks for a delivery on the message thread. */
    void requestDelivery() noexcept;

    /** True while a requested delivery has not run yet. */
    bool isDeliveryPending() const noexcept { return requested.load(); }

    /** Forgets a requested delivery. */
    void cancelPendingDelivery() noexcept { requested = false; }

    /** Message thread: runs every requested delivery of the process now, without waiting for the poller
        (tests that want every change told at a known moment). */
    static void deliverAllPending();

    /** Leaves the poller: no delivery runs after this returns. Idempotent. */
    void stopDeliveries();

    /** True on the message thread. Unlike MessageManager::isThisTheMessageThread() it takes no lock, so
        the render thread may ask it; false when no message manager exists. */
    static bool isMessageThread() noexcept;

private:
    class Poller;
    friend class Poller;

    void deliverNowIfPendingLocked();

    const std::function<void()> deliver;
    std::atomic<bool> requested { false };
    std::atomic<Poller*> poller { nullptr };

    JUCE_DECLARE_NON_COPYABLE (MessageThreadDelivery)
};
