/*
 * Checks that sorting keeps the input order of items that count as equal: doubles closer than a
 * small tolerance, and records with the same key. The larger inputs carry a tag that the order
 * ignores, and the result is compared item by item with std::stable_sort. Fixed seeds make each
 * run sort the same values.
 */
#include "core/containers/MSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// Compares the bytes because == takes -0.0 and 0.0 as equal and would miss a swap of the two.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof(double)) == 0;
}
} // namespace

TEST(MSortTest, DoublesWithinToleranceKeepTheirOrder)
{
    struct Case
    {
        std::vector<double> input, expected;
    };
    // Neighbours 1e-11 apart stay as they came, those 1e-9 apart are sorted: in 1.0,
    // 0.99999999999, 0.5 only the 0.5 moves to the front.
    const Case cases[] = {
        {{}, {}},
        {{3.0}, {3.0}},
        {{1.0, 0.99999999999, 0.5}, {0.5, 1.0, 0.99999999999}},
        {{0.99999999999, 1.0, 0.5}, {0.5, 0.99999999999, 1.0}},
        {{2.0, 1.0, 1.0 + 1e-9}, {1.0, 1.0 + 1e-9, 2.0}}, // 1e-9 is beyond the tolerance
        {{1.0 + 1e-9, 1.0}, {1.0, 1.0 + 1e-9}},
        {{-0.0, 0.0, -1e-11}, {-0.0, 0.0, -1e-11}},
        {{5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        MDoubleArray a;
        for (double v : c.input)
            a.Add(v);
        a.Sort();
        ASSERT_EQ(a.GetCount(), int32_t(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_TRUE(SameBits(a[int32_t(i)], c.expected[i]))
                << "case starting " << (c.input.empty() ? 0 : c.input[0]) << " index " << i;
    }
}

TEST(MSortTest, DoublesAgreeWithStableReferenceOnStackAndHeapSizes)
{
    // Values are a coarse key plus a tiny tag below the tolerance: the tags must come out in
    // input order within each key, on both sides of the stack limit.
    std::mt19937 random(7);
    for (int32_t n : {2, 3, 17, 1000, kDoubleSortStackLimit - 1, kDoubleSortStackLimit, 30001})
    {
        std::vector<double> values(n);
        for (int32_t i = 0; i < n; ++i)
            values[i] = double(random() % 100) + double(i % 50) * 1e-12;
        std::vector<double> expected = values;
        // floor drops the tag, at most 49 * 1e-12, so the reference compares just the whole keys
        // from 0 to 99.
        std::stable_sort(expected.begin(), expected.end(),
                         [](double a, double b) { return std::floor(a) < std::floor(b); });
        std::vector<double> sorted = values;
        MSortDoubles(sorted.data(), n);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_TRUE(SameBits(sorted[i], expected[i])) << "n=" << n << " i=" << i;
    }
}

TEST(MSortTest, MergeSortIsStableForTaggedDuplicates)
{
    struct Tagged
    {
        int key;
        int tag;
    };
    std::mt19937 random(3);
    for (int32_t n : {0, 1, 2, 5, 8, 9, 64, 333})
    {
        std::vector<Tagged> items(n);
        for (int32_t i = 0; i < n; ++i)
            items[i] = {int(random() % 4), i};
        std::vector<Tagged> expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Tagged& a, const Tagged& b) { return a.key < b.key; });
        std::vector<Tagged> scratch(n);
        // The callback says whether l belongs after r, the reverse of the less-than that
        // std::stable_sort takes. It is false for equal keys, which leaves duplicates in place.
        // The caller supplies scratch room for n items.
        MMergeSort(items.data(), n, scratch.data(),
                   [](const Tagged& l, const Tagged& r) { return l.key > r.key; });
        for (int32_t i = 0; i < n; ++i)
        {
            ASSERT_EQ(items[i].key, expected[i].key) << "n=" << n;
            ASSERT_EQ(items[i].tag, expected[i].tag) << "n=" << n;
        }
    }
}
