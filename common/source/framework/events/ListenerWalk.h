#pragma once

#include <algorithm>

/**
    The one order in which every sender of the system calls its listeners: from the last added to the
    first. After each call the walk goes on one below the smaller of the position just called and
    the current number of listeners, so a listener may remove itself or others while it runs without
    any other being skipped or called twice.
*/
struct ListenerWalk
{
    /** Calls callAt (position) for each position of the walk; currentSize() is asked anew after
        every call. */
    template <typename SizeFunction, typename CallFunction>
    static void newestFirst (SizeFunction&& currentSize, CallFunction&& callAt)
    {
        for (int i = currentSize() - 1; i >= 0; i = std::min (i, (int) currentSize()) - 1)
            callAt (i);
    }
};
