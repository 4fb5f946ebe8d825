#include "threads/MessageThreadDelivery.h"

namespace
{
/** Guards the poller's existence and its client list. One lock for both: a client may be created or
    destroyed inside a delivery (recursively, on the message thread) and on other threads at once, and two
    locks taken in opposite orders there could deadlock. Never destroyed: clients may outlive JUCE. */
juce::CriticalSection& pollerLock()
{
    static auto* lock = new juce::CriticalSection();
    return *lock;
}
} // namespace

/** The one poller of the process: a timer on the message thread that delivers every client's requested
    changes, and an asynchronous update for requests made on the message thread itself. It lives from its
    first client to JUCE's shutdown. */
class MessageThreadDelivery::Poller final : private juce::Timer,
                                            private juce::AsyncUpdater,
                                            private juce::DeletedAtShutdown
{
public:
    ~Poller() override
    {
        const juce::ScopedLock sl (pollerLock());
        stopTimer();
        cancelPendingUpdate();
        instance = nullptr;

        for (auto* client : clients)
            client->poller = nullptr;
    }

    /** Adds the client, creating the poller if need be; under pollerLock(). */
    static Poller* attach (MessageThreadDelivery& client)
    {
        if (instance == nullptr)
            instance = new Poller();

        instance->clients.add (&client);
        instance->startPolling();
        return instance;
    }

    /** Removes the client; under pollerLock(). */
    void detach (MessageThreadDelivery& client)
    {
        clients.removeFirstMatchingValue (&client);

        // Nobody to poll for: the message thread sleeps until the next client comes.
        if (clients.isEmpty())
            stopTimer();
    }

    void post() { triggerAsyncUpdate(); }

    void deliverAll()
    {
        const juce::ScopedLock sl (pollerLock());

        // A delivery may add or remove clients; one skipped by a removal keeps its request for the next round.
        for (int i = 0; i < clients.size(); ++i)
            clients.getUnchecked (i)->deliverNowIfPendingLocked();
    }

    static Poller* instance;

private:
    Poller() = default;

    void startPolling()
    {
        if (! isTimerRunning() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer (pollIntervalMs);
    }

    void timerCallback() override { deliverAll(); }

    void handleAsyncUpdate() override
    {
        {
            const juce::ScopedLock sl (pollerLock());

            if (! clients.isEmpty())
                startPolling();
        }

        deliverAll();
    }

    juce::Array<MessageThreadDelivery*> clients;
};

MessageThreadDelivery::Poller* MessageThreadDelivery::Poller::instance = nullptr;

//==============================================================================
MessageThreadDelivery::MessageThreadDelivery (std::function<void()> deliverToUse) : deliver (std::move (deliverToUse))
{
    jassert (deliver != nullptr);

    const juce::ScopedLock sl (pollerLock());
    poller = Poller::attach (*this);
}

MessageThreadDelivery::~MessageThreadDelivery()
{
    stopDeliveries();
}

void MessageThreadDelivery::stopDeliveries()
{
    const juce::ScopedLock sl (pollerLock());
    requested = false;

    if (auto* current = poller.exchange (nullptr))
        current->detach (*this);
}

void MessageThreadDelivery::requestDelivery() noexcept
{
    if (requested.exchange (true))
        return; // already asked: the coming delivery tells this change too

    // Only the message thread posts: it owns the poller, so the pointer cannot go meanwhile, and posting
    // takes the message queue's lock, which the render thread must never wait for.
    if (! isMessageThread())
        return;

    if (auto* current = poller.load())
        current->post();
}

void MessageThreadDelivery::deliverNowIfPendingLocked()
{
    if (requested.exchange (false))
        deliver();
}

void MessageThreadDelivery::deliverAllPending()
{
    const juce::ScopedLock sl (pollerLock());

    if (Poller::instance != nullptr)
        Poller::instance->deliverAll();
}

bool MessageThreadDelivery::isMessageThread() noexcept
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}
