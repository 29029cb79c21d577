#pragma once

// A post that a thread which must not wait (the audio thread) could not make because another
// thread held the event lock. The post is owed: it waits, without a lock or an allocation, in
// one process-wide list until a thread that may wait makes it (the GUI timer's drain of the
// global queue, or the next post from such a thread). An owed post is in the list once,
// however often it is owed before it is made.

#include <atomic>

class MOwedPost
{
public:
    MOwedPost() = default;
    MOwedPost(const MOwedPost&) = delete;
    MOwedPost& operator=(const MOwedPost&) = delete;

    // Lock-free and allocation-free; any thread.
    void Owe();
    bool IsOwed() const { return m_owed.load(std::memory_order_acquire); }
    // Makes the post now when the event lock is free, else owes it; never waits. True when made.
    bool TryPost();
    // Waits for the event lock and makes the post, except inside MNoWaitScope: TryPost there.
    void Post();

    // Makes every owed post; the caller holds the event lock.
    static void PostAll_Locked();
    // Takes the event lock when anything is owed, then makes the posts.
    static void PostAll();

protected:
    // Leaves the list under the event lock, so no drain makes the post of a dead object.
    ~MOwedPost();
    // The post itself, under the event lock; it decides again whether one is needed.
    virtual void PostOwed_Locked() = 0;

private:
    std::atomic<bool> m_owed{false};
    MOwedPost* m_next = nullptr; // written by the thread that put the post in the list

    static constinit inline std::atomic<MOwedPost*> s_first{nullptr};
};
