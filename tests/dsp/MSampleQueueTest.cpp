#include "dsp/buffers/MSampleQueue.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace
{
// Brings a queue to a ring of `size` holding `count` samples 0, 1, ... from position `read`.
void Prepare(MSampleQueue& q, int32_t size, int32_t read, int32_t count)
{
    std::vector<float> v(static_cast<size_t>(size));
    q.Write(v.data(), size);
    q.Read(v.data(), size); // empty again: the read position returns to 0
    for (int32_t i = 0; i < size; ++i)
        v[size_t(i)] = float(i);
    q.Write(v.data(), read + count);
    q.Read(v.data(), read);
}
} // namespace

TEST(MSampleQueue, RingRules)
{
    // Size 8 holding 6 from read position 2: three more do not fit at the tail or the front,
    // so the ring grows to 16 and they follow the stored ones.
    MSampleQueue a;
    Prepare(a, 8, 2, 6);
    ASSERT_EQ(a.GetSize(), 8);
    const float three[] = {100, 101, 102};
    a.Write(three, 3);
    EXPECT_EQ(a.GetSize(), 16);
    EXPECT_EQ(a.GetCount(), 9);
    EXPECT_EQ(a.GetReadPosition(), 2);
    EXPECT_FALSE(a.IsWrapped());
    EXPECT_EQ(a.GetData()[8], 100.0f);
    EXPECT_EQ(a.GetData()[10], 102.0f);

    // Size 8 holding 4 from read position 4: three go to the front and the queue wraps.
    MSampleQueue b;
    Prepare(b, 8, 4, 4);
    b.Write(three, 3);
    EXPECT_TRUE(b.IsWrapped());
    EXPECT_EQ(b.GetSize(), 8);
    EXPECT_EQ(b.GetData()[0], 100.0f);
    float out[5];
    b.Read(out, 5);
    EXPECT_EQ(out[0], 4.0f);
    EXPECT_EQ(out[3], 7.0f);
    EXPECT_EQ(out[4], 100.0f);
    EXPECT_EQ(b.GetReadPosition(), 1);
    EXPECT_FALSE(b.IsWrapped());
    // Reading exactly what is stored brings the read position back to 0.
    b.Read(out, 2);
    EXPECT_EQ(b.GetReadPosition(), 0);
    EXPECT_EQ(b.GetCount(), 0);
}

// Random writes (of samples and of values), reads and linearisations against a std::deque.
TEST(MSampleQueue, MatchesADequeModel)
{
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        std::mt19937 rng(seed);
        MSampleQueue q;
        std::deque<float> model;
        float next = 0;
        for (int32_t step = 0; step < 3000; ++step)
        {
            const int32_t op = int32_t(rng() % 10);
            const int32_t n = int32_t(rng() % 40);
            if (op < 4)
            {
                std::vector<float> v(static_cast<size_t>(n));
                for (float& x : v)
                    model.push_back(x = next++);
                q.Write(v.data(), n);
            }
            else if (op == 4)
            {
                q.WriteValue(-1.0f - float(n), n);
                model.insert(model.end(), size_t(n), -1.0f - float(n));
            }
            else if (op == 5)
                q.Linearize();
            else
            {
                const int32_t m = std::min(n, int32_t(model.size()));
                std::vector<float> v(static_cast<size_t>(m));
                q.Read(v.data(), m);
                for (int32_t i = 0; i < m; ++i)
                {
                    ASSERT_EQ(v[size_t(i)], model.front()) << seed << " step " << step;
                    model.pop_front();
                }
            }
            ASSERT_EQ(q.GetCount(), int32_t(model.size()));
            ASSERT_LE(q.GetSize(), q.GetCapacity());
        }
    }
}

TEST(MSampleQueue, ReadingMoreThanStoredZeroesTheRest)
{
    MSampleQueue q;
    const float two[] = {1, 2};
    q.Write(two, 2);
    float out[4] = {9, 9, 9, 9};
    q.Read(out, 4);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(q.GetCount(), 0);
}
