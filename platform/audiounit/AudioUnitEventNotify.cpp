/*
 * Keeps one process-wide list of host listener callbacks and hands each unit event to all of them
 * in the order they were added; notifications share the lock, while add and remove take it alone.
 */
#include "AudioUnitEventNotify.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace
{
struct Registry
{
    std::shared_mutex lock;
    std::vector<std::pair<AudioUnitEventListeners::Callback, void*>> listeners;
};

Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

OSStatus AUEventListenerNotify (void*, void*, const AudioUnitEvent* event)
{
    if (event == nullptr)
        return AudioUnitStatus::paramErr;

    const AudioUnitEvent copy = *event;
    auto& r = registry();
    // Units on several threads notify side by side; only adding and removing listeners excludes them.
    const std::shared_lock<std::shared_mutex> guard (r.lock);

    // Callbacks run while the shared lock is held, so a callback must not add or remove listeners.
    for (auto& [callback, context] : r.listeners)
        callback (context, copy);

    return AudioUnitStatus::noErr;
}

void AudioUnitEventListeners::add (Callback callback, void* context)
{
    auto& r = registry();
    const std::lock_guard<std::shared_mutex> guard (r.lock);
    r.listeners.emplace_back (callback, context);
}

void AudioUnitEventListeners::remove (Callback callback, void* context)
{
    auto& r = registry();
    const std::lock_guard<std::shared_mutex> guard (r.lock);
    // Removes every entry equal to the pair, so a listener added twice is removed entirely.
    r.listeners.erase (std::remove (r.listeners.begin(), r.listeners.end(), std::make_pair (callback, context)),
                       r.listeners.end());
}
