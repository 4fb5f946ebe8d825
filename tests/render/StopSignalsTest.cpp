// How karvelon_render sets up its signals, in this process: what each signal's disposition becomes.

#include "StopSignals.h"

#include <gtest/gtest.h>

#include <iterator>

TEST (StopSignals, ASignalIgnoredWhenTheProgramStartsStaysIgnoredAndTheOthersAskToStop)
{
    const int touched[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ };
    struct sigaction saved[std::size (touched)];

    for (size_t i = 0; i < std::size (touched); ++i)
        ASSERT_EQ (::sigaction (touched[i], nullptr, &saved[i]), 0);

    const auto handlerOf = [] (int signal)
    {
        struct sigaction action
        {
        };

        ::sigaction (signal, nullptr, &action);
        return action.sa_handler;
    };

    // As nohup starts a program: hang-ups ignored, everything else at its default.
    for (const auto signal : touched)
        ::signal (signal, signal == SIGHUP ? SIG_IGN : SIG_DFL);

    StopSignals::install();

    const auto stopHandler = handlerOf (SIGINT);
    EXPECT_NE (stopHandler, SIG_DFL);
    EXPECT_NE (stopHandler, SIG_IGN);
    EXPECT_EQ (handlerOf (SIGTERM), stopHandler);
    EXPECT_EQ (handlerOf (SIGQUIT), stopHandler);
    EXPECT_EQ (handlerOf (SIGHUP), SIG_IGN) << "a render started under nohup must outlive its terminal";
    EXPECT_EQ (handlerOf (SIGXFSZ), SIG_IGN) << "a write past the file-size limit must fail as a write";

    for (size_t i = 0; i < std::size (touched); ++i)
        ::sigaction (touched[i], &saved[i], nullptr);
}
