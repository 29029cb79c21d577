#pragma once

// Lists folders for a directory tree on the browsers' worker pool (MBrowserWorkers), one folder at a
// time, so that a folder of many entries (or a slow mount) never holds the GUI thread. A
// node asks with Request and waits at most waitMilliseconds for its children, so small folders
// open at once as before; a slower listing is posted through the pending-event queue (listed)
// and handed to its node on the GUI thread by DeliverFinished. Requests are served in the order
// they came. A node closed or destroyed before its listing arrived cancels it: the listing
// stops at its next entry, and whatever it read is dropped.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "core/threads/MSerialTask.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class MDirectoryNode;

// One folder's listing, shared by the node that asked and the worker.
struct MDirectoryListing
{
    // Set before it is queued; read by the worker.
    MString path;
    bool showIcons = false;
    bool showFiles = false;
    // The node waiting for it; GUI thread only (null once cancelled).
    MDirectoryNode* node = nullptr;
    std::atomic<bool> cancelled{false};
    // Filled by the worker under the lister's lock; done once they are there.
    std::vector<std::unique_ptr<MDirectoryNode>> children;
    bool complete = false;
    bool done = false;
};

class MDirectoryLister
{
public:
    // How long a node waits for its listing before it shows the pending row instead.
    static int32_t waitMilliseconds;

    MDirectoryLister();
    // Cancels what is queued and waits for a running listing, which stops at its next entry.
    ~MDirectoryLister();
    MDirectoryLister(const MDirectoryLister&) = delete;
    MDirectoryLister& operator=(const MDirectoryLister&) = delete;

    void Request(const std::shared_ptr<MDirectoryListing>& listing);
    // Waits up to milliseconds for the listing; true when it is done and taken from the
    // finished ones (its posted notice then finds nothing of it).
    bool WaitAndTake(const std::shared_ptr<MDirectoryListing>& listing, int32_t milliseconds);
    // Hands every finished listing to its node (cancelled ones are dropped); true when a node
    // received children.
    bool DeliverFinished();
    // Whether a listing is queued, running or waiting for delivery.
    bool Busy();

    // Posted (from the worker) when a listing is done.
    MBareEvent listed;

private:
    // Lists the oldest request; false when none is queued.
    bool ListNext(MSerialTask::Lock& lock);

    std::shared_ptr<MDirectoryListing> m_current;
    std::deque<std::shared_ptr<MDirectoryListing>> m_queue;
    std::vector<std::shared_ptr<MDirectoryListing>> m_finished;
    // Last: it goes first, so no step runs once the fields above go.
    MSerialTask m_task;
};
