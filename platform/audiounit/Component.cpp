/*
 * Provides the one process-wide recursive lock for opening units.
 */
#include "Component.h"

std::recursive_mutex& componentOpenLock()
{
    static std::recursive_mutex lock;
    return lock;
}
