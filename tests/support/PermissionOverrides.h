#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

/**
    What root passes over, for the tests that need a write refused: a folder without write permission
    refuses a user but not root, and root may replace a device of the system's.
*/
namespace PermissionOverrides
{
/** The capabilities that let root pass over permissions. */
inline constexpr int capabilities[] = { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH };

inline bool runsAsRoot()
{
    return ::geteuid() == 0;
}

/** The character device a test writes to in folder: as root a node of the test's own with /dev/null's
    numbers (makeCharacterDevice makes it), so that a broken refusal could replace nothing of the
    system's; else /dev/null itself, which no user may replace. */
inline juce::String characterDevicePath (const juce::File& folder)
{
    return runsAsRoot() ? folder.getChildFile ("null").getFullPathName() : juce::String ("/dev/null");
}

/** Makes the test's own node at characterDevicePath (folder) as root; fails with the system's reason
    when no node can be made there. */
inline juce::Result makeCharacterDevice (const juce::File& folder)
{
    if (runsAsRoot() && ::mknod (characterDevicePath (folder).toRawUTF8(), S_IFCHR | 0666, ::makedev (1, 3)) != 0)
        return juce::Result::fail (std::strerror (errno));

    return juce::Result::ok();
}

/** Says that the running test left out one of its cases, and why (the system would not let it make what the
    case needs): as a property of the test in the XML report, and as one line of output. The test goes on
    with its other cases, and gtest reports it as passed. */
inline void reportLeftOut (const juce::String& situation, const juce::String& why)
{
    ::testing::Test::RecordProperty (("left out: " + situation).toStdString(), why.toStdString());
    std::cout << "This test left out " << situation << ": " << why << std::endl;
}

/**
    While it lives, the calling thread has neither capability in effect, so that a folder without write
    permission refuses it as it refuses a user; or, given others, none of those (CAP_CHOWN: no file can be
    given away). Capabilities belong to each thread: the others keep theirs. The capabilities stay
    permitted and are in effect again when it goes.
*/
class ScopedWithout
{
public:
    ScopedWithout() : ScopedWithout (std::vector<int> (std::begin (capabilities), std::end (capabilities))) {}

    explicit ScopedWithout (const std::vector<int>& droppedCapabilities)
    {
        if (::syscall (SYS_capget, &header, saved) != 0)
        {
            whyNot = std::strerror (errno);
            return;
        }

        __user_cap_data_struct reduced[2] = { saved[0], saved[1] };

        for (const auto capability : droppedCapabilities)
            reduced[capability / 32].effective &= ~(1u << (capability % 32));

        if (::syscall (SYS_capset, &header, reduced) != 0)
            whyNot = std::strerror (errno);
        else
            dropped = true;
    }

    ~ScopedWithout()
    {
        if (dropped)
            ::syscall (SYS_capset, &header, saved);
    }

    /** Whether the capabilities are out of effect; whyNot says why they could not be taken out. */
    bool holds() const noexcept { return dropped; }

    juce::String whyNot;

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved[2] {};
    bool dropped = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedWithout)
};
} // namespace PermissionOverrides
