/*
 * Keeps the format-neutral half of the host: the record of plug-in callbacks and the worker thread
 * that runs audio jobs one at a time. Record reads the thread-local name that Entry sets to tell
 * which host call a callback arrived in, and reports notifications made inside such a call or by
 * the thread that is loading a state. m_lock guards the recorded lists, m_jobLock the hand-over of
 * a job, and m_stateLock is held for the length of a state load.
 */
#include "MPluginHost.h"

#include "MHostCounter.h"

#include <cstring>
#include <filesystem>
#include <utility>

namespace
{
constexpr size_t kRoom = 1 << 16;

// The host call this thread is in (see MPluginHost::Entry).
thread_local const char* tInside = nullptr;

// Callbacks that tell the host something, as opposed to questions it answers at once.
bool IsNotification(const char* name)
{
    static const char* const names[] = {"audioMasterAutomate",  "audioMasterBeginEdit",    "audioMasterEndEdit",
                                        "audioMasterIOChanged", "audioMasterUpdateDisplay", "audioMasterSizeWindow",
                                        "performEdit",          "beginEdit",               "endEdit",
                                        "restartComponent",     "resizeView"};
    for (const char* n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

template <class T> std::vector<T> TakeReserved(std::vector<T>& list)
{
    // The swap hands over the full buffer and leaves the list with no capacity. Without the
    // reserve the recorders would drop everything afterwards, as they append only while size is
    // below capacity.
    std::vector<T> taken;
    taken.swap(list);
    list.reserve(kRoom);
    return taken;
}
} // namespace

MPluginHost::MPluginHost()
{
    m_calls.reserve(kRoom);
    m_midi.reserve(kRoom);
    m_automation.reserve(kRoom);
}

MPluginHost::~MPluginHost()
{
    StopAudioThread();
}

void (*MPluginHost::nestedCallFailure)(const std::string& what) = nullptr;

// Only the outermost Entry on a thread sets and clears the name: with "effSetChunk" open, a second
// Entry changes nothing, and its end leaves "effSetChunk" in place.
MPluginHost::Entry::Entry(const char* name) : m_outer(tInside == nullptr)
{
    if (m_outer)
        tInside = name;
}

MPluginHost::Entry::~Entry()
{
    if (m_outer)
        tInside = nullptr;
}

MPluginHost::StateHold::StateHold(MPluginHost& host) : m_host(host)
{
    m_host.m_stateLock.lock();
    // Stored after locking and cleared before unlocking, so a thread that reads its own id here
    // holds the lock.
    m_host.m_stateOwner.store(std::this_thread::get_id());
}

MPluginHost::StateHold::~StateHold()
{
    m_host.m_stateOwner.store(std::thread::id());
    m_host.m_stateLock.unlock();
}

void MPluginHost::Nested(const std::string& what)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_nested.push_back(what);
    }
    // m_lock is already released, so the callback may call TakeNestedCalls itself.
    if (nestedCallFailure)
        nestedCallFailure(what);
}

std::vector<std::string> MPluginHost::TakeNestedCalls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> taken;
    taken.swap(m_nested);
    return taken;
}

void MPluginHost::Record(const char* name)
{
    const MHostCounter::Pause ours; // the host's lock, not the plug-in's
    const char* inside = tInside;
    if (IsNotification(name))
    {
        if (inside)
            Nested(std::string(name) + " inside " + inside);
        else if (m_stateOwner.load() == std::this_thread::get_id())
            Nested(std::string(name) + " inside a state load");
        else
        {
            // Taking the lock and dropping it at once is the whole wait. The branch above keeps
            // the loading thread out, which would otherwise lock a mutex it already holds.
            std::lock_guard<std::mutex> waits(m_stateLock); // for a load on another thread
        }
    }
    {
        // Once the reserved room (at least 65536 entries) is full, further calls are dropped until
        // TakeCalls. Only the name's pointer is stored, so its string must outlive the record.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_calls.size() < m_calls.capacity())
            m_calls.push_back({name, std::this_thread::get_id() == m_audioThread, inside});
    }
    if (notificationHook && IsNotification(name))
        notificationHook(name);
}

void MPluginHost::RecordMIDI(const MHostMIDI& midi)
{
    const MHostCounter::Pause ours; // the host's lock, not the plug-in's
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_midi.size() < m_midi.capacity())
        m_midi.push_back(midi);
}

void MPluginHost::RecordAutomation(const MHostAutomation& automation)
{
    const MHostCounter::Pause ours; // the host's lock, not the plug-in's
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_automation.size() < m_automation.capacity())
        m_automation.push_back(automation);
}

std::vector<MHostMIDI> MPluginHost::TakeMIDI()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return TakeReserved(m_midi);
}

std::vector<MHostCall> MPluginHost::TakeCalls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return TakeReserved(m_calls);
}

std::vector<MHostAutomation> MPluginHost::TakeAutomation()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return TakeReserved(m_automation);
}

void MPluginHost::MarkCallingThreadAsAudio()
{
    // Only the thread that calls Process writes the id, so its own unlocked read is safe; the
    // lock is taken only when the id changes.
    if (m_audioThread == std::this_thread::get_id())
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_audioThread = std::this_thread::get_id();
}

void MPluginHost::RunOnOwnAudioThread(const std::function<void()>& body)
{
    if (!m_thread)
    {
        m_thread = std::make_unique<std::thread>([this] {
            std::unique_lock<std::mutex> lock(m_jobLock);
            for (;;)
            {
                m_jobReady.wait(lock, [this] { return m_stop || m_job; });
                if (m_stop)
                    return;
                std::function<void()> job = std::move(m_job);
                // A moved-from std::function has an unspecified value, and the wait tests m_job,
                // so it is emptied explicitly.
                m_job = nullptr;
                lock.unlock();
                job();
                lock.lock();
                m_busy = false;
                m_jobDone.notify_all();
            }
        });
        std::lock_guard<std::mutex> guard(m_lock);
        // Set before the first job is posted, so callbacks made in that job are already marked as
        // audio.
        m_audioThread = m_thread->get_id();
    }
    std::unique_lock<std::mutex> lock(m_jobLock);
    m_job = body;
    m_busy = true;
    m_jobReady.notify_all();
    // Waiting here keeps the caller's locals alive while the job uses them, since RunOnAudioThread
    // passes its body by reference.
    m_jobDone.wait(lock, [this] { return !m_busy; });
}

void MPluginHost::StopAudioThread()
{
    if (!m_thread)
        return;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
        // Changed under m_jobLock so that the worker cannot miss it between testing its condition
        // and going to sleep.
        m_stop = true;
        m_jobReady.notify_all();
    }
    m_thread->join();
    m_thread.reset();
}

bool MIsVST3Path(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    // The length test comes first because size() - 5 would wrap around on a shorter path.
    return trimmed.size() >= 5 && trimmed.compare(trimmed.size() - 5, 5, ".vst3") == 0;
}

std::string MPluginBinaryPath(const std::string& path)
{
    if (!MIsVST3Path(path))
        return path;
    const std::filesystem::path bundle = std::filesystem::path(path).lexically_normal();
    // A trailing slash leaves the normalised path without a filename, so its parent is the bundle:
    // "/p/Foo.vst3/" gives "/p/Foo.vst3", then "/p/Foo.vst3/Contents/x86_64-linux/Foo.so".
    const std::filesystem::path folder = bundle.has_filename() ? bundle : bundle.parent_path();
    return (folder / "Contents" / "x86_64-linux" / (folder.stem().string() + ".so")).string();
}
