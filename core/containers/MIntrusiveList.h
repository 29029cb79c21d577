#pragma once

// A doubly linked list whose elements carry their own links: an element derives from
// MListLinks<T>, so linking and unlinking never allocate, take constant time and need no
// search. The list neither owns nor destroys its elements, and an element is in at most one
// list at a time. first, last and count are plain fields for walks (element->next) and for
// exchanging whole lists; change them only through the members below.
//
// A class that derives from MListLinks<T> privately names MIntrusiveList<T> its friend.

#include <cstdint>

template <typename T> struct MListLinks
{
    T* previous = nullptr;
    T* next = nullptr;
};

template <typename T> struct MIntrusiveList
{
    T* first = nullptr;
    T* last = nullptr;
    int32_t count = 0;

    bool IsEmpty() const { return first == nullptr; }

    // (Before the first node; into an empty list, as its only node.)
    void PushFront(T* node) { InsertBefore(node, first); }

    void PushBack(T* node)
    {
        Links(node).previous = last;
        Links(node).next = nullptr;
        if (last)
            Links(last).next = node;
        else
            first = node;
        last = node;
        ++count;
    }

    // Links a node in before another node of this list (at the end for none).
    void InsertBefore(T* node, T* before)
    {
        if (!before)
        {
            PushBack(node);
            return;
        }
        T* previous = Links(before).previous;
        Links(node).previous = previous;
        Links(node).next = before;
        Links(before).previous = node;
        if (previous)
            Links(previous).next = node;
        else
            first = node;
        ++count;
    }

    // Unlinks a node of this list and clears its links.
    void Remove(T* node)
    {
        MListLinks<T>& links = Links(node);
        if (links.previous)
            Links(links.previous).next = links.next;
        else
            first = links.next;
        if (links.next)
            Links(links.next).previous = links.previous;
        else
            last = links.previous;
        links.previous = links.next = nullptr;
        --count;
    }

    // Exchanges a node with the one after it (which must exist) by relinking.
    void SwapWithNext(T* a)
    {
        T* b = Links(a).next;
        T* before = Links(a).previous;
        T* after = Links(b).next;
        if (before)
            Links(before).next = b;
        else
            first = b;
        if (after)
            Links(after).previous = a;
        else
            last = a;
        Links(b).previous = before;
        Links(b).next = a;
        Links(a).previous = b;
        Links(a).next = after;
    }

    // Moves every node of other, in order, to the end of this list; other ends empty.
    void AppendAll(MIntrusiveList& other)
    {
        if (!other.first)
            return;
        Links(other.first).previous = last;
        if (last)
            Links(last).next = other.first;
        else
            first = other.first;
        last = other.last;
        count += other.count;
        other = MIntrusiveList();
    }

    // Empties the list and returns its old first node; the nodes keep their links, so the
    // caller walks them by next (to destroy them outside a lock, say).
    T* DetachAll()
    {
        T* chain = first;
        *this = MIntrusiveList();
        return chain;
    }

private:
    static MListLinks<T>& Links(T* node) { return *static_cast<MListLinks<T>*>(node); }
};
