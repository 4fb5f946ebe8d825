/*
 * Sets flush-to-zero in the calling thread's floating-point control register while a guard lives:
 * the constructor saves the whole register word before OR-ing in the bits, and the destructor
 * writes it back unchanged. On other targets both are empty.
 */
#include "DenormalFlushGuard.h"

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define KARVELON_DENORMALS_MXCSR 1
#elif defined(__aarch64__)
#define KARVELON_DENORMALS_FPCR 1
#endif

namespace
{
#if KARVELON_DENORMALS_MXCSR
constexpr unsigned int flushToZero = 0x8000;      // FTZ: denormal results become 0
constexpr unsigned int denormalsAreZero = 0x0040; // DAZ: denormal inputs read as 0
#elif KARVELON_DENORMALS_FPCR
constexpr unsigned long long flushToZero = 1ull << 24; // FZ
#endif
} // namespace

DenormalFlushGuard::DenormalFlushGuard() noexcept
{
#if KARVELON_DENORMALS_MXCSR
    const auto mode = _mm_getcsr();
    previousMode = mode;
    _mm_setcsr (mode | flushToZero | denormalsAreZero);
#elif KARVELON_DENORMALS_FPCR
    unsigned long long mode;
    asm volatile("mrs %0, fpcr" : "=r"(mode));
    previousMode = mode;
    asm volatile("msr fpcr, %0" : : "r"(mode | flushToZero));
#endif
}

DenormalFlushGuard::~DenormalFlushGuard() noexcept
{
#if KARVELON_DENORMALS_MXCSR
    // previousMode only ever held a 32-bit MXCSR value on this path, so the cast loses nothing.
    _mm_setcsr ((unsigned int) previousMode);
#elif KARVELON_DENORMALS_FPCR
    asm volatile("msr fpcr, %0" : : "r"(previousMode));
#endif
}
