#pragma once

#include <ctime>

/** How many times slower the sanitizers make the code under test. A test that shows work to be linear by a
    time limit holds that limit in a plain build; under the sanitizers (on a loaded machine with two cores) the
    limit grows by this factor, and still catches the quadratic work it is there for, which takes minutes. */
#ifdef KARVELON_SANITIZED
constexpr double sanitizerSlowdown = 8.0;
#else
constexpr double sanitizerSlowdown = 1.0;
#endif

/** Seconds of processor time the calling thread has used so far. Unlike the wall clock it stands still while
    other threads and programs have the core, so a limit on it bounds the thread's own work, however busy
    the machine is. */
inline double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}
