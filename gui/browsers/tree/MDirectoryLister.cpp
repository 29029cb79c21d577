/*
 * Moves each listing from m_queue through m_current to m_finished, under the task's lock, while
 * the disk itself is read with the lock released. Request queues a listing and wakes the task,
 * whose step ListNext fills it and posts listed. The result reaches its node by one of two routes:
 * WaitAndTake when it is done in time, or DeliverFinished later.
 */
#include "gui/browsers/tree/MDirectoryLister.h"

#include "gui/browsers/files/MBrowserHelpers.h"
#include "gui/browsers/tree/MDirectoryNode.h"

#include <algorithm>

int32_t MDirectoryLister::waitMilliseconds = 8;

MDirectoryLister::MDirectoryLister()
    : m_task(MBrowserWorkers(), [this](MSerialTask::Lock& lock) { return ListNext(lock); })
{}

MDirectoryLister::~MDirectoryLister()
{
    {
        MSerialTask::Lock lock = m_task.Acquire();
        for (const auto& listing : m_queue)
            listing->cancelled.store(true, std::memory_order_relaxed);
        if (m_current)
            m_current->cancelled.store(true, std::memory_order_relaxed);
    }
    // Runs after the lock is released, since a running step needs it again to end. Pending notices
    // are cancelled last because that step may still post one.
    m_task.Finish();
    listed.CancelPending();
}

void MDirectoryLister::Request(const std::shared_ptr<MDirectoryListing>& listing)
{
    {
        MSerialTask::Lock lock = m_task.Acquire();
        m_queue.push_back(listing);
    }
    m_task.Wake();
}

bool MDirectoryLister::WaitAndTake(const std::shared_ptr<MDirectoryListing>& listing, int32_t milliseconds)
{
    MSerialTask::Lock lock = m_task.Acquire();
    if (!m_task.WaitFor(lock, milliseconds, [&] { return listing->done; }))
        return false;
    // Left in m_finished, the listing would be offered to its node a second time by
    // DeliverFinished.
    m_finished.erase(std::remove(m_finished.begin(), m_finished.end(), listing), m_finished.end());
    return true;
}

bool MDirectoryLister::DeliverFinished()
{
    std::vector<std::shared_ptr<MDirectoryListing>> finished;
    {
        // Swapping the list out lets AdoptListing run without the lock; listings that finish
        // meanwhile wait for the next call.
        MSerialTask::Lock lock = m_task.Acquire();
        finished.swap(m_finished);
    }
    bool delivered = false;
    for (const auto& listing : finished)
        if (MDirectoryNode* node = listing->node)
        {
            node->AdoptListing(*listing);
            delivered = true;
        }
    return delivered;
}

bool MDirectoryLister::Busy()
{
    MSerialTask::Lock lock = m_task.Acquire();
    return m_current || !m_queue.empty() || !m_finished.empty();
}

bool MDirectoryLister::ListNext(MSerialTask::Lock& lock)
{
    if (m_queue.empty())
        return false;
    std::shared_ptr<MDirectoryListing> listing = std::move(m_queue.front());
    m_queue.pop_front();
    if (listing->cancelled.load(std::memory_order_relaxed))
        return true;
    // Keeps the running listing within reach of the destructor and Busy while the lock is
    // released.
    m_current = listing;
    lock.unlock();
    std::vector<std::unique_ptr<MDirectoryNode>> children;
    bool complete = false;
    try
    {
        complete = MDirectoryNode::ListInto(listing->path, listing->showIcons, listing->showFiles,
                                            &listing->cancelled, children);
    }
    catch (...)
    {
        // What was read stays; the folder shows it as after a failed listing.
    }
    if (listing->cancelled.load(std::memory_order_relaxed))
        children.clear(); // freed here, not on the GUI thread
    lock.lock();
    m_current.reset();
    // Tested again because a node can cancel after the first test. One that cancels later still
    // has cleared listing->node, so DeliverFinished skips it.
    if (listing->cancelled.load(std::memory_order_relaxed))
        return true;
    listing->children = std::move(children);
    listing->complete = complete;
    listing->done = true;
    m_finished.push_back(std::move(listing));
    lock.unlock();
    MEventPayload payload;
    listed.Post(nullptr, payload);
    lock.lock();
    return true;
}
