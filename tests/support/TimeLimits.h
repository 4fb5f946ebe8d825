#pragma once

#include "ThreadCpuTime.h"

/** How many times slower the sanitizers make the code under test. A test that shows work to be linear by a
    time limit holds that limit in a plain build; under the sanitizers (on a loaded machine with two cores) the
    limit grows by this factor, and still catches the quadratic work it is there for, which takes minutes. */
#ifdef KARVELON_SANITIZED
constexpr double sanitizerSlowdown = 8.0;
#else
constexpr double sanitizerSlowdown = 1.0;
#endif
