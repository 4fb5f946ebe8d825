#include "StopSignals.h"

namespace
{
std::atomic<bool> stopAsked { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

extern "C" void askToStop (int signal)
{
    if (! stopAsked.exchange (true))
        return;

    // A second signal: its default action, once this handler returns and unblocks it.
    struct sigaction fallBack
    {
    };

    fallBack.sa_handler = SIG_DFL;
    sigemptyset (&fallBack.sa_mask);
    ::sigaction (signal, &fallBack, nullptr);
    ::raise (signal);
}
} // namespace

const std::atomic<bool>& StopSignals::install()
{
    ::signal (SIGXFSZ, SIG_IGN);

    struct sigaction action
    {
    };

    action.sa_handler = askToStop;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    for (const auto signal : stopping)
    {
        struct sigaction previous
        {
        };

        if (::sigaction (signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction (signal, &action, nullptr);
    }

    return stopAsked;
}
