// The play window's mix peak, which decides whether its smoke test heard sound.

#include "MixPeak.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One stereo block. The loop asserts that left and right are the same length before it passes that
// single length to add.
struct Block
{
    std::vector<float> left, right;
};

TEST (MixPeak, IsTheLargestMagnitudeOfEitherSignOnEitherChannelOverEveryBlock)
{
    struct Case
    {
        const char* what;
        std::vector<Block> blocks;
        float expected;
    };

    // With no block, add is never called and the peak reads 0. The two-block cases check that add
    // keeps the peak across calls: 0.5 followed by a block peaking at 0.2 still reads 0.5.
    const Case cases[] = {
        { "nothing yet", {}, 0.0f },
        { "silence", { { { 0.0f, 0.0f }, { 0.0f, 0.0f } } }, 0.0f },
        { "a negative excursion on the left", { { { 0.1f, -0.5f, 0.05f }, { 0.1f, 0.0f, -0.1f } } }, 0.5f },
        { "a negative excursion on the right", { { { 0.1f, 0.0f, -0.1f }, { 0.05f, 0.1f, -0.25f } } }, 0.25f },
        { "a positive excursion", { { { -0.1f, 0.3f }, { -0.2f, 0.0f } } }, 0.3f },
        { "a quieter block after a louder one",
          { { { -0.5f, 0.1f }, { 0.0f, 0.0f } }, { { 0.2f, -0.2f }, { 0.1f, 0.0f } } },
          0.5f },
        { "a louder block after a quieter one",
          { { { 0.2f, -0.2f }, { 0.1f, 0.0f } }, { { 0.0f, 0.0f }, { 0.05f, -0.75f } } },
          0.75f },
    };

    for (const auto& c : cases)
    {
        // A fresh MixPeak for each case, so no peak carries over from the case before.
        MixPeak peak;

        for (const auto& block : c.blocks)
        {
            ASSERT_EQ (block.left.size(), block.right.size()) << c.what;
            peak.add (block.left.data(), block.right.data(), (int) block.left.size());
        }

        EXPECT_EQ (peak.get(), c.expected) << c.what;
    }
}
} // namespace
