/*
 * Keeps images by name and puts off decoding, where it can, until the pixels are asked for. An
 * entry that waits holds its header's size, which is enough for a set to choose among variants;
 * GetBitmap then collects the result of a worker started by DecodeAhead or runs the same Decode
 * itself. MImageSet::Load fills a set through Add, which looks in the maps, then the folder, and
 * wraps an adjusted image as a second entry that copies the first. The maps own what Add
 * registers, while a set owns the halved copies made in GetForSize.
 */
#include "graphics/images/MImageRegistry.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MFormatter.h"
#include "core/threads/MWorkerPool.h"
#include "graphics/images/MImageReaders.h"
#include "storage/files/MFile.h"
#include "storage/streams/MFileStream.h"

#include <atomic>
#include <memory>

namespace
{
// The plug-in's map is asked first, so its image hides a global one of the same name.
MImageEntry* Lookup(MImageMap* pluginMap, MTextRef name)
{
    MImageEntry* found = pluginMap ? FindImage(*pluginMap, name) : nullptr;
    return found ? found : FindImage(MResourceRegistry::Get().images, name);
}
} // namespace

MImageEntry* FindImage(MImageMap& map, MTextRef name)
{
    // The map holds registry objects of any type; a name taken by something other than an image
    // gives null, as an absent name does.
    return dynamic_cast<MImageEntry*>(map.Find(name));
}

void RegisterEmbeddedImages(MImageMap& map, const char* name, const void* data, int32_t size)
{
    auto entry = std::make_unique<MImageEntry>();
    entry->data = static_cast<const uint8_t*>(data);
    entry->dataSize = size;
    MMemoryStream stream;
    stream.Attach(data, size);
    entry->SetHeaderSize(MIMGReadHeader(stream));
    map.Insert(MString::FromCString(name), entry.release());
}

void MImageEntry::Load(const MString& filePath, const MColorizeSettings& colourAdjustment, bool bleedColours)
{
    const MString extension = MFile::GetExtension(filePath);
    const auto loadNow = [this, &colourAdjustment](const MString& file) {
        LoadImageFile(m_bitmap, file);
        m_bitmap.Colorize(colourAdjustment);
        m_loaded = true;
    };
    // Such an entry keeps an empty path, by which DecodeAhead and Unload know that it cannot be
    // decoded again.
    if (!extension.IsEmpty() && CompareNoCase(extension, "mimg") != 0)
    {
        loadNow(filePath);
        return;
    }
    // Decode reads these fields at first use, possibly on a worker, so they are complete before
    // anything can ask for the pixels.
    m_loaded = false;
    adjustment = colourAdjustment;
    bleed = bleedColours;
    path = filePath;
    if (extension.IsEmpty())
        path.Append(""
                    ".mimg");
    if (MFile::Exists(path))
    {
        MFileStream stream(path, MFileStream::OpenRead);
        m_size = MIMGReadHeader(stream);
        return;
    }
    loadNow(MFile::ChangeExtension(path, "png"));
}

// One entry's decoding on a worker. The worker writes bitmap, error and ok before `done`; the
// entry's thread reads them only after it.
class MImageEntry::AheadTask : public MWorkerTask
{
public:
    AheadTask(const MImageEntry& owner, MWorkerPool& workers) : entry(owner), pool(workers) {}
    void Run(MWorkerPool*, MWorkerThread*) override
    {
        ok = entry.Decode(bitmap, error);
        // The release pairs with the acquire in TakeAhead, which makes the three results visible
        // to the entry's thread.
        done.store(true, std::memory_order_release);
        done.notify_all();
    }

    const MImageEntry& entry;
    // Kept because the task can be withdrawn only from the pool it was submitted to.
    MWorkerPool& pool;
    MBitmap bitmap;
    MString error;
    bool ok = false;
    std::atomic<bool> done{false};
};

// Defined here, where AheadTask is a complete type, as the unique_ptr member needs it to be.
MImageEntry::MImageEntry() = default;

// The task refers to this entry and is a member of it, so no worker may still be running it when
// the members are destroyed.
MImageEntry::~MImageEntry()
{
    // An idle task is in no list (a pool that went first has let go of it): the pool is not
    // touched then.
    if (m_ahead && m_ahead->GetState() != MWorkerTask::Idle && !m_ahead->pool.Withdraw(m_ahead.get()))
        m_ahead->Wait();
}

bool MImageEntry::TakeAhead(MBitmap& decoded, MString& error, bool& ok)
{
    AheadTask& task = *m_ahead;
    // Withdraw can still fail when a worker takes the task just after the state was read; the code
    // then goes on to wait for that worker.
    if (task.GetState() == MWorkerTask::Queued && task.pool.Withdraw(&task))
        return false;
    // Idle and not done: its pool let it go unrun (`done` is set before a run ends).
    if (task.GetState() == MWorkerTask::Idle && !task.done.load(std::memory_order_acquire))
        return false;
    // A worker has it: its result, once it is done.
    task.done.wait(false, std::memory_order_acquire);
    // `done` is set inside Run, before the worker has left the task. The callers free the task
    // next, so the end of the run itself must be awaited too.
    task.Wait();
    decoded.Swap(task.bitmap);
    error = task.error;
    ok = task.ok;
    return true;
}

void MImageEntry::DecodeAhead(MWorkerPool* pool)
{
    if (m_loaded || m_ahead || source || (!data && path.IsEmpty()))
        return;
    MWorkerPool* workers = pool;
    if (!workers)
    {
        workers = &MResourceRegistry::Get().generalPool;
        if (workers->GetWorkerCount() == 0)
            workers->SetWorkerCount(-1);
    }
    m_ahead = std::make_unique<AheadTask>(*this, *workers);
    workers->Submit(m_ahead.get(), 2, false);
}

bool MImageEntry::Decode(MBitmap& decoded, MString& error) const
{
    try
    {
        // The source's GetBitmap may decode and change that entry, so this branch must stay off
        // the workers; DecodeAhead turns away entries with a source. A source that failed earlier
        // yields its 0 x 0 bitmap here, not an exception.
        if (source)
            decoded.CopyFrom(source->GetBitmap());
        else if (data)
        {
            MMemoryStream stream;
            stream.Attach(data, dataSize);
            MIMGReadEmbedded(decoded, stream);
        }
        else
        {
            MFileStream stream(path, MFileStream::OpenRead);
            MIMGRead(decoded, stream);
        }
        if (bleed)
            decoded.BleedTransparentColors();
        decoded.Colorize(adjustment);
        return true;
    }
    catch (const MException&)
    {
        // The text is returned, not thrown, so that a failure on a worker can travel through the
        // task and be thrown by GetBitmap on the entry's thread.
        if (source)
            error = "Error loading image from a copy.";
        else if (data)
            error = "Error loading image from a data storage.";
        else
        {
            MFormatter message("Error loading image {0}.");
            message.Arg(path);
            error = message.GetResult();
        }
        return false;
    }
}

// The header size is kept, so GetWidth and GetHeight answer from it again. Clearing m_loaded also
// gives an entry whose decoding failed another attempt.
void MImageEntry::Unload()
{
    if (source || (!data && path.IsEmpty()) || (!m_loaded && !m_ahead))
        return;
    if (m_ahead)
    {
        MBitmap decoded;
        MString error;
        bool ok = false;
        TakeAhead(decoded, error, ok);
        m_ahead.reset();
    }
    MBitmap empty;
    m_bitmap.Swap(empty);
    m_bitmap.DropCaches();
    m_loaded = false;
}

MBitmap& MImageEntry::GetBitmap()
{
    if (m_loaded)
        return m_bitmap;
    // Loaded before decoding: a failed decoding is never repeated, and the bitmap stays 0 x 0.
    m_loaded = true;
    m_bitmap.SetSize(MSize{0, 0});
    MBitmap decoded;
    MString error;
    bool ok = false;
    // A worker's failure counts as the one attempt: TakeAhead returns true with ok false, and
    // Decode is not run again.
    if (!m_ahead || !TakeAhead(decoded, error, ok))
        ok = Decode(decoded, error);
    m_ahead.reset();
    if (!ok)
        throw MException(MString(), error);
    m_bitmap.Swap(decoded);
    return m_bitmap;
}

MImageSet::~MImageSet()
{
    for (MImageEntry* entry : m_owned)
        delete entry;
}

// The index sets the preference, since GetForSize searches from the front. An owned entry must be
// in no map, or it would be deleted twice.
void MImageSet::Insert(int32_t index, MImageEntry* entry, bool owned)
{
    m_variants.InsertAt(index, entry);
    if (owned)
        m_owned.Add(entry);
}

bool MImageSet::Add(const MString& name, MImageMap* pluginMap, const MColorizeSettings& colourAdjustment,
                    const MString& folder)
{
    MImageEntry* entry = Lookup(pluginMap, name);
    if (!entry)
    {
        // An image loaded from the folder needs the plug-in's map as its owner; without one, only
        // registered images can be found.
        if (!pluginMap || folder.IsEmpty())
            return false;
        auto loaded = std::make_unique<MImageEntry>();
        try
        {
            // Loaded without adjustment because it is registered under the plain name, where sets
            // with different adjustments share it.
            loaded->Load(MFile::CombinePath(folder, name), MColorizeSettings(), false);
        }
        catch (const MException&)
        {
            return false;
        }
        entry = loaded.get();
        pluginMap->Insert(name, loaded.release());
    }
    // The variant is registered as the name, "#" and the adjustment's key, so a second set with
    // the same adjustment finds it instead of making another.
    if (pluginMap && colourAdjustment.IsActive())
    {
        MString variantName = name;
        variantName.Append("#");
        variantName.Append(colourAdjustment.GetKey());
        MImageEntry* variant = Lookup(pluginMap, variantName);
        if (!variant)
        {
            auto made = std::make_unique<MImageEntry>();
            made->source = entry;
            made->adjustment = colourAdjustment;
            // Lets GetForSize judge the variant's width before either entry is decoded.
            made->SetHeaderSize(MSize{entry->GetWidth(), entry->GetHeight()});
            variant = made.get();
            pluginMap->Insert(variantName, made.release());
        }
        entry = variant;
    }
    Insert(0, entry, false);
    return true;
}

void MImageSet::Load(const MString& name, MImageMap* pluginMap, const MColorizeSettings& colourAdjustment,
                     const MString& folder)
{
    if (name.IsEmpty() || !Add(name, pluginMap, colourAdjustment, folder))
        return;
    // The base keeps the first character; a run of at most one digit numbers from 2.
    int32_t digitsStart = name.Length();
    while (digitsStart > 1 && name[digitsStart - 1] >= u'0' && name[digitsStart - 1] <= u'9')
        --digitsStart;
    const MString base = name.Mid(0, digitsStart);
    int32_t start = 2;
    const int32_t digits = name.Length() - digitsStart;
    if (digits > 1)
    {
        // Names that end in several digits go on from the number they carry.
        int64_t number = 0;
        // Stopping at 64 keeps the number at 639 or less (63 followed by a 9), so a long run of
        // digits cannot overflow.
        for (int32_t i = digitsStart; i < name.Length() && number < 64; ++i)
            number = number * 10 + (name[i] - u'0');
        start = int32_t(std::min<int64_t>(number + 1, 64));
    }
    for (int32_t k = start; k <= 63; ++k)
    {
        MString numbered = base;
        numbered.Append(MString::FromInteger(k, 10, 0, u' '));
        // The first gap ends the run: with Knob, Knob2 and Knob4 present, the set holds Knob2,
        // then Knob.
        if (!Add(numbered, pluginMap, colourAdjustment, folder))
            break;
    }
}

void MImageSet::DecodeAhead()
{
    for (MImageEntry* entry : m_variants)
        entry->DecodeAhead();
}

// With variants 32, 64 and 128 wide, size 60 accepts 58 or more and takes 64, while size 200 finds
// none and falls back to 128.
MBitmap& MImageSet::GetForSize(int32_t size, bool halvingAllowed)
{
    const int32_t count = m_variants.GetCount();
    if (count == 0)
        throw MException(MString(), MString("Image set is empty."));
    int32_t taken = -1;
    for (int32_t i = 0; i < count && taken < 0; ++i)
    {
        const int32_t width = m_variants[i]->GetWidth();
        if (width >= 8 && int64_t(width) >= int64_t(size) - 2)
            taken = i;
    }
    // False only when no variant suits and the last is narrower than 8; such a fallback is not
    // halved.
    const bool walked = taken >= 0 || m_variants[count - 1]->GetWidth() >= 8;
    if (taken < 0)
        taken = count - 1;
    MImageEntry* entry = m_variants[taken];
    // A first variant 64 wide is halved for size 34 (32 + 2 reaches 34) but not for size 35. The
    // next call for 34 finds the 32-wide copy in front, and 16 + 2 is too small to halve it again.
    if (walked && halvingAllowed && taken == 0 && entry->GetWidth() % 2 == 0 && entry->GetHeight() % 2 == 0 &&
        int64_t(entry->GetWidth() / 2) + 2 >= int64_t(size))
    {
        // When this decoding fails it throws before the copy exists, so the set is unchanged.
        const MBitmap& full = entry->GetBitmap();
        auto half = std::make_unique<MImageEntry>();
        half->TakeLoaded().Halve(full);
        entry = half.get();
        Insert(0, half.release(), true);
    }
    return entry->GetBitmap();
}
