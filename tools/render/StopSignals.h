#pragma once

#include <atomic>
#include <csignal>

/**
    How karvelon_render stops on a signal.

    SIGINT, SIGTERM, SIGHUP (its terminal closed) and SIGQUIT ask the render to stop between two cycles, so
    that it removes its temporary files and the private settings folder and keeps the old outputs, instead
    of dying with them left behind; a second one of them ends the program at once, as if nothing had been
    caught. One that was ignored when the program started stays ignored, as nohup and the background jobs
    of scripts expect. SIGXFSZ is ignored: a write past the file-size limit then fails as a write, and the
    render that failed is cleaned up as any other.
*/
struct StopSignals
{
    /** The signals that ask the render to stop. */
    static constexpr int stopping[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

    /** Sets the signals' handling up; the flag returned turns true on the first stopping signal. */
    static const std::atomic<bool>& install();
};
