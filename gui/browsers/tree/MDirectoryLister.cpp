#include "gui/browsers/tree/MDirectoryLister.h"

#include "gui/browsers/tree/MDirectoryNode.h"

#include <algorithm>
#include <chrono>

int32_t MDirectoryLister::waitMilliseconds = 8;

MDirectoryLister::MDirectoryLister() = default;

MDirectoryLister::~MDirectoryLister()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        for (const auto& listing : m_queue)
            listing->cancelled.store(true, std::memory_order_relaxed);
        if (m_current)
            m_current->cancelled.store(true, std::memory_order_relaxed);
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    listed.CancelPending();
}

void MDirectoryLister::Request(const std::shared_ptr<MDirectoryListing>& listing)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(listing);
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Loop(); }); // started by the first folder listed
    m_wake.notify_all();
}

bool MDirectoryLister::WaitAndTake(const std::shared_ptr<MDirectoryListing>& listing, int32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_wake.wait_for(lock, std::chrono::milliseconds(std::max(0, milliseconds)),
                         [&] { return listing->done; }))
        return false;
    m_finished.erase(std::remove(m_finished.begin(), m_finished.end(), listing), m_finished.end());
    return true;
}

bool MDirectoryLister::DeliverFinished()
{
    std::vector<std::shared_ptr<MDirectoryListing>> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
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
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current || !m_queue.empty() || !m_finished.empty();
}

void MDirectoryLister::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        std::shared_ptr<MDirectoryListing> listing = std::move(m_queue.front());
        m_queue.pop_front();
        if (listing->cancelled.load(std::memory_order_relaxed))
            continue;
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
        if (listing->cancelled.load(std::memory_order_relaxed))
            continue;
        listing->children = std::move(children);
        listing->complete = complete;
        listing->done = true;
        m_finished.push_back(std::move(listing));
        lock.unlock();
        m_wake.notify_all();
        MEventPayload payload;
        listed.Post(nullptr, payload);
        lock.lock();
    }
}
