#include "MPluginHost.h"

#include "MHostCounter.h"

#include <filesystem>
#include <utility>

namespace
{
constexpr size_t kRoom = 1 << 16;

template <class T> std::vector<T> TakeReserved(std::vector<T>& list)
{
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

void MPluginHost::Record(const char* name)
{
    const MHostCounter::Pause ours; // the host's lock, not the plug-in's
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_calls.size() < m_calls.capacity())
        m_calls.push_back({name, std::this_thread::get_id() == m_audioThread});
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
                m_job = nullptr;
                lock.unlock();
                job();
                lock.lock();
                m_busy = false;
                m_jobDone.notify_all();
            }
        });
        std::lock_guard<std::mutex> guard(m_lock);
        m_audioThread = m_thread->get_id();
    }
    std::unique_lock<std::mutex> lock(m_jobLock);
    m_job = body;
    m_busy = true;
    m_jobReady.notify_all();
    m_jobDone.wait(lock, [this] { return !m_busy; });
}

void MPluginHost::StopAudioThread()
{
    if (!m_thread)
        return;
    {
        std::lock_guard<std::mutex> lock(m_jobLock);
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
    return trimmed.size() >= 5 && trimmed.compare(trimmed.size() - 5, 5, ".vst3") == 0;
}

std::string MPluginBinaryPath(const std::string& path)
{
    if (!MIsVST3Path(path))
        return path;
    const std::filesystem::path bundle = std::filesystem::path(path).lexically_normal();
    const std::filesystem::path folder = bundle.has_filename() ? bundle : bundle.parent_path();
    return (folder / "Contents" / "x86_64-linux" / (folder.stem().string() + ".so")).string();
}
