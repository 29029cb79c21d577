/*
 * Checks a doubly linked list whose links sit inside the elements. The nodes are locals of each
 * test, and the list only connects them. After nearly every change a helper walks the list in both
 * directions and compares the walks with each other and with the count, so one link left stale is
 * noticed even when the forward order looks right.
 */
#include "core/containers/MIntrusiveList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Inherits its own previous and next pointers, so a node can be in only one list at a time through
// them.
struct Node : MListLinks<Node>
{
    int value = 0;
};

// The values front to back, checked against the walk back to front and the count.
std::vector<int> Values(const MIntrusiveList<Node>& list)
{
    std::vector<int> forward;
    for (const Node* node = list.first; node; node = node->next)
        forward.push_back(node->value);
    std::vector<int> backward;
    // Inserting at the front turns the backward walk round, so both vectors must be equal.
    for (const Node* node = list.last; node; node = node->previous)
        backward.insert(backward.begin(), node->value);
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(int32_t(forward.size()), list.count);
    EXPECT_EQ(list.IsEmpty(), forward.empty());
    return forward;
}
} // namespace

TEST(MIntrusiveList, LinksAndUnlinksAtBothEndsAndInTheMiddle)
{
    Node nodes[5];
    for (int i = 0; i < 5; ++i)
        nodes[i].value = i;
    MIntrusiveList<Node> list;
    EXPECT_EQ(Values(list), std::vector<int>{});
    list.PushBack(&nodes[1]);
    list.PushBack(&nodes[2]);
    list.PushFront(&nodes[0]);
    list.PushBack(&nodes[3]);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3}));
    list.Remove(&nodes[2]);
    // A removed node must not keep pointing into the list it left.
    EXPECT_EQ(nodes[2].previous, nullptr);
    EXPECT_EQ(nodes[2].next, nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 3}));
    list.Remove(&nodes[0]);
    list.Remove(&nodes[3]);
    EXPECT_EQ(Values(list), std::vector<int>{1});
    list.Remove(&nodes[1]);
    EXPECT_EQ(Values(list), std::vector<int>{});
    list.PushFront(&nodes[4]);
    EXPECT_EQ(Values(list), std::vector<int>{4});
}

TEST(MIntrusiveList, SwapsNeighboursAnywhere)
{
    // Swapping at the front, in the middle and at the back keeps both directions consistent.
    struct Case
    {
        int at;
        std::vector<int> expected;
    };
    // Position 0 also changes the list's first pointer and position 2 its last one, while position
    // 1 touches only inner links.
    for (const Case& c : {Case{0, {1, 0, 2, 3}}, Case{1, {0, 2, 1, 3}}, Case{2, {0, 1, 3, 2}}})
    {
        Node nodes[4];
        MIntrusiveList<Node> list;
        for (int i = 0; i < 4; ++i)
        {
            nodes[i].value = i;
            list.PushBack(&nodes[i]);
        }
        list.SwapWithNext(&nodes[c.at]);
        EXPECT_EQ(Values(list), c.expected) << c.at;
    }
    Node pair[2];
    pair[1].value = 1;
    MIntrusiveList<Node> two;
    two.PushBack(&pair[0]);
    two.PushBack(&pair[1]);
    // With two nodes a single swap has to update both ends at once.
    two.SwapWithNext(&pair[0]);
    EXPECT_EQ(Values(two), (std::vector<int>{1, 0}));
}

TEST(MIntrusiveList, AppendsWholeListsAndDetachesAll)
{
    Node nodes[4];
    for (int i = 0; i < 4; ++i)
        nodes[i].value = i;
    MIntrusiveList<Node> list;
    MIntrusiveList<Node> other;
    other.PushBack(&nodes[0]);
    // Appending moves the nodes and leaves the source empty, so the same source can serve as the
    // empty list next and then be filled again.
    list.AppendAll(other); // into an empty list
    EXPECT_EQ(Values(list), std::vector<int>{0});
    EXPECT_EQ(Values(other), std::vector<int>{});
    list.AppendAll(other); // an empty list changes nothing
    other.PushBack(&nodes[1]);
    other.PushBack(&nodes[2]);
    list.AppendAll(other);
    list.PushBack(&nodes[3]);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3}));

    // The list forgets its nodes, but they stay linked through next, so the caller can still walk
    // them from the former first one.
    Node* chain = list.DetachAll();
    EXPECT_EQ(Values(list), std::vector<int>{});
    std::vector<int> walked;
    for (Node* node = chain; node; node = node->next)
        walked.push_back(node->value);
    EXPECT_EQ(walked, (std::vector<int>{0, 1, 2, 3}));
}
