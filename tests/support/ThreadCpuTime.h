#pragma once

#include <algorithm>
#include <ctime>

/** CPU seconds the calling thread has used. Unlike wall time it stands still while the thread waits for a
    core, so the ratio of two measurements holds on a busy machine. */
inline double threadCpuSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** The least thread CPU seconds that work took over several runs: a run that met a cold cache or another
    program's interrupts counts least. prepare runs before each run, unmeasured. */
template <typename Prepare, typename Work>
double leastThreadCpuSeconds (int runs, Prepare&& prepare, Work&& work)
{
    double least = 1.0e300;

    for (int r = 0; r < runs; ++r)
    {
        prepare();
        const double start = threadCpuSeconds();
        work();
        least = std::min (least, threadCpuSeconds() - start);
    }

    return least;
}
