#pragma once

/**
    While alive, the current thread's floating-point unit flushes denormal results to zero and treats
    denormal inputs as zero; the previous mode comes back on destruction.

    A voice's peak follower keeps decaying towards zero after the voice has ended and would otherwise
    settle on a denormal, where every multiplication takes a slow path. No audible signal of the voices
    reaches the denormal range (the 1e-20 added in every filter keeps them far above it), so rendering
    under the guard changes no audible sample. Wrap each rendered block in one; constructing it costs a
    few cycles, so not each sample.

    On processors without such a mode the guard does nothing.
*/
class DenormalFlushGuard
{
public:
    DenormalFlushGuard() noexcept;
    ~DenormalFlushGuard() noexcept;

    DenormalFlushGuard (const DenormalFlushGuard&) = delete;
    DenormalFlushGuard& operator= (const DenormalFlushGuard&) = delete;

private:
    unsigned long long previousMode = 0;
};
