/*
 * Checks how analyzer sources are chosen and fed. The first tests cover plain functions of their
 * arguments: the case for a configuration and selection, the signals each case feeds, and the
 * tuner choice. The last one registers sinks by index and feeds them, with a second thread held
 * inside one sink so that the lock is surely taken when the main thread tries its own feed.
 */
#include "plugin/frame/MAnalyzerHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(MAnalyzerHooks, SourceCasesFollowTheConfiguration)
{
    const uint8_t both = MAnalyzerHasFirstSignal | MAnalyzerHasThirdSignal;
    struct Case
    {
        uint8_t configuration;
        int32_t selections[6];
    };
    // The place in a row is the selection, the number there the case to feed. With the first
    // signal alone, selection 5 gives case 3, fed below as a0 b1 instead of b0 c1.
    const Case cases[] = {
        {both, {0, 1, 2, 3, 4, 5}},
        {MAnalyzerHasFirstSignal, {0, 1, 3, 3, 3, 3}},
        {MAnalyzerHasThirdSignal, {1, 2, 5, 1, 1, 1}},
        {0, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
        for (int32_t s = 0; s < 6; ++s)
            EXPECT_EQ(MAnalyzerSourceCase(c.configuration, s), c.selections[s])
                << int(c.configuration) << " " << s;

    // Which signal goes in as which curve.
    float* a[1] = {nullptr};
    float* b[1] = {nullptr};
    float* c[1] = {nullptr};
    const std::vector<std::string> expected = {"a-1", "b-1", "c-1", "a0 b1", "a0 c1", "b0 c1", ""};
    // Case 6 lies past the last one that feeds anything, so its string stays empty.
    for (int32_t k = 0; k <= 6; ++k)
    {
        std::string fed;
        MFeedAnalyzerCase(k, a, b, c, [&](float** signal, int32_t curve) {
            fed += std::string(fed.empty() ? "" : " ") +
                   (signal == a   ? "a"
                    : signal == b ? "b"
                                  : "c") +
                   std::to_string(curve);
        });
        EXPECT_EQ(fed, expected[size_t(k)]) << k;
    }
}

TEST(MAnalyzerHooks, TunerFeed)
{
    // The second argument is enough by itself, while the first counts only together with the
    // third.
    EXPECT_FALSE(MTunerFeed::For(false, false, true).polyTuner);
    EXPECT_TRUE(MTunerFeed::For(true, false, true).polyTuner);
    EXPECT_TRUE(MTunerFeed::For(false, true, false).polyTuner);
    EXPECT_FALSE(MTunerFeed::For(true, false, false).polyTuner);
}

// The count lives outside the sink, since the hooks take ownership of the sink itself.
struct CountingAnalyzer : MAnalyzerSink
{
    explicit CountingAnalyzer(int* count) : count(count) {}
    void FeedSources(float**, float**, float**, int32_t samples, int32_t) override { *count += samples; }
    int* count;
};

TEST(MAnalyzerHooks, FeedsRegisteredSourcesOnlyWhileActiveAndNeverWaits)
{
    MAnalyzerHooks hooks;
    int fed = 0;
    EXPECT_FALSE(hooks.RegisterAnalyzer(17, std::make_unique<CountingAnalyzer>(&fed)));
    EXPECT_TRUE(hooks.RegisterAnalyzer(2, std::make_unique<CountingAnalyzer>(&fed)));
    std::vector<float> samples(32);
    float* channels[1] = {samples.data()};
    EXPECT_FALSE(hooks.Feed(2, channels, 32, 1)); // not switched on yet
    hooks.SetActive(true);
    EXPECT_TRUE(hooks.Feed(2, channels, 32, 1));
    EXPECT_FALSE(hooks.Feed(1, channels, 32, 1));
    EXPECT_EQ(fed, 32);

    // A feed in progress elsewhere holds the hook lock: this one is skipped at once.
    struct Blocking : MAnalyzerSink
    {
        void FeedSources(float**, float**, float**, int32_t, int32_t) override
        {
            inside = true;
            while (!release)
                std::this_thread::yield();
        }
        std::atomic<bool> inside{false}, release{false};
    };
    auto blocking = std::make_unique<Blocking>();
    Blocking& slow = *blocking;
    hooks.RegisterAnalyzer(3, std::move(blocking));
    std::thread other([&] { hooks.Feed(3, channels, 32, 1); });
    // Waits until the other feed is inside its sink; without this the next call could come first
    // and find the lock free.
    while (!slow.inside)
        std::this_thread::yield();
    EXPECT_FALSE(hooks.Feed(2, channels, 32, 1));
    slow.release = true;
    // The join makes sure the lock is free again, as the feed below could otherwise be skipped
    // too.
    other.join();
    EXPECT_TRUE(hooks.Feed(2, channels, 32, 1));

    hooks.DestroyAll();
    EXPECT_FALSE(hooks.IsActive());
    EXPECT_FALSE(hooks.Feed(2, channels, 32, 1));
}
} // namespace
