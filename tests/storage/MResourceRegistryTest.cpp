/*
 * Runs the process-wide resource registry through its whole cycle: the global embedded tables are
 * pointed at test data, loaded, looked up, unloaded and loaded again. The registry is one shared
 * object, so the fixture's TearDown resets those globals and unloads it after each case. Image
 * reports its destruction through an outside counter, which is how the cases tell a table that
 * deletes its objects from one that only forgets them. SlowTask samples the event-locking flag on
 * a worker thread to show the order in which Unload shuts things down.
 */
#include "storage/resources/MResourceRegistry.h"
#include "FileTestUtil.h"
#include "core/events/MEvent.h"
#include "core/memory/MBuffer.h"
#include "core/threads/MWorkerPool.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// The counter belongs to the test and must outlive the image, since the destructor writes through
// the pointer.
class Image : public MRegistryObject
{
public:
    explicit Image(int* deleted) : m_deleted(deleted) {}
    ~Image() override { ++*m_deleted; }

private:
    int* m_deleted;
};

// Sees whether event locking is still on while it runs on a worker.
class SlowTask : public MWorkerTask
{
public:
    void Run(MWorkerPool*, MWorkerThread*) override
    {
        // Set before the sleep, so the test can call Unload while this task is still busy.
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Read after the sleep: an Unload that switched locking off before waiting for the workers
        // would leave false here.
        lockedAtEnd = MEventLock::IsMultiThreaded();
    }
    std::atomic<bool> started{false};
    std::atomic<bool> lockedAtEnd{false};
};

// The registry gets a bare pointer without a length, so the pair of nulls marks the end.
const MEmbeddedText kTexts[] = {{"Company", "Farrowdyne"}, {"Product", "Thrumwell"}, {nullptr, nullptr}};
const char kRaw[] = "raw block";

class RegistryTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no case runs while a module is
    // still counted.
    void SetUp() override { ASSERT_EQ(MModule::GetModuleCount(), 0); }
    void TearDown() override
    {
        // Without this reset the next test's LoadEmbedded would pick up the texts and raw data of
        // this one.
        EmbeddedTexts = nullptr;
        EmbeddedRawData = {nullptr, 0};
        MResourceRegistry::Get().Unload();
    }
};
} // namespace

TEST_F(RegistryTest, LoadOnceUnloadAndReload)
{
    MResourceRegistry& registry = MResourceRegistry::Get();
    EmbeddedTexts = kTexts;
    // sizeof counts the closing zero too, so the block is 10 bytes long.
    EmbeddedRawData = {kRaw, int32_t(sizeof kRaw)};
    registry.LoadEmbedded();
    EXPECT_EQ(ResourcesLoaded.load(), 1);
    EXPECT_TRUE(MEventLock::IsMultiThreaded());
    EXPECT_EQ(registry.secondPool.GetWorkerPriority(), 5);
    ASSERT_NE(registry.namedTexts.Find("product"), nullptr);
    EXPECT_EQ(U(*registry.namedTexts.Find("Product")), "Thrumwell");
    // The same address means the bytes are borrowed, not copied, so kRaw has to stay alive while
    // the registry is loaded.
    EXPECT_EQ(registry.GetRawData().GetData(), reinterpret_cast<const uint8_t*>(kRaw));
    EXPECT_TRUE(registry.GetRawData().IsBorrowed());

    // A second load changes nothing.
    registry.namedTexts.Clear(true);
    // The texts were cleared just before, so a load that really ran again would bring Product
    // back.
    registry.LoadEmbedded();
    EXPECT_EQ(registry.namedTexts.Find("Product"), nullptr);

    int deleted = 0;
    registry.images.Insert(S("Background"), new Image(&deleted));
    registry.textureDeletions.Add(7);
    registry.Unload();
    EXPECT_EQ(ResourcesLoaded.load(), 0);
    EXPECT_FALSE(MEventLock::IsMultiThreaded());
    EXPECT_EQ(registry.GetRawData().GetSize(), 0);
    EXPECT_EQ(registry.textureDeletions.GetCount(), 0);
    // Images outlive the unload.
    EXPECT_NE(registry.images.Find("background"), nullptr);
    EXPECT_EQ(deleted, 0);

    // Unload also ends the loaded state, so this call does fill the texts again.
    registry.LoadEmbedded();
    EXPECT_EQ(U(*registry.namedTexts.Find("Company")), "Farrowdyne");
    // The image must leave the shared registry before this test ends, because its counter is a
    // local variable.
    registry.images.Remove("Background", false);
    EXPECT_EQ(deleted, 1);
}

TEST_F(RegistryTest, TablesOfTreesAndImagesAreEmptied)
{
    MResourceRegistry& registry = MResourceRegistry::Get();
    // Trees go back to the item pool: the next pooled item reuses the last one freed.
    MXMLItem* tree = MXMLItem::NewItem(S("preset"));
    tree->AddSubItem(S("value"))->SetAttributeInt(MXMLKey(S("id")), 1);
    registry.namedTrees.Insert(S("Default"), tree);
    EXPECT_EQ(registry.namedTrees.Find("default"), tree);
    // Nothing was loaded in this test, and Unload still has to free the named trees.
    registry.Unload();
    EXPECT_EQ(registry.namedTrees.GetCount(), 0);
    EXPECT_EQ(registry.namedTrees.Find("Default"), nullptr);
    MXMLItem* reused = MXMLItem::NewItem();
    // The equal address shows that the root went back to the pool, and that it was the last item
    // freed.
    EXPECT_EQ(reused, tree);
    MXMLItem::FreeItem(reused);

    // With keep the trees stay the caller's.
    MNamedTreeMap table;
    MXMLItem* kept = MXMLItem::NewItem(S("kept"));
    table.Insert(S("a"), kept);
    MResourceRegistry::ClearEntries(table, true, true);
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(U(kept->GetName()), "kept");
    MXMLItem::FreeItem(kept);

    int deleted = 0;
    MStringHashMap<MRegistryObject> images;
    Image* keptImage = new Image(&deleted);
    images.Insert(S("one"), keptImage);
    // With keep set only the entries go; the image still belongs to the test and can be inserted
    // again below.
    MResourceRegistry::ClearImages(images, true, false);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(images.GetCount(), 0);
    images.Insert(S("one"), keptImage);
    images.Insert(S("two"), new Image(&deleted));
    // Without keep both images are deleted, and the last flag drops the buckets as well, hence the
    // bucket count of 0.
    MResourceRegistry::ClearImages(images, false, true);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(images.GetBucketCount(), 0);
}

TEST_F(RegistryTest, NamedTextsExpandTheirReferences)
{
    // D_Attack takes two nested steps: Unit turns D_Units into "In milliseconds.", which then
    // replaces the reference in D_Attack.
    static const MEmbeddedText texts[] = {{"D_Attack", "Attack time. {{{D_Units}}}"},
                                          {"D_Units", "In {{{Unit}}}."},
                                          {"Unit", "milliseconds"},
                                          {"Loop", "x{{{Loop}}}"},
                                          {nullptr, nullptr}};
    MResourceRegistry& registry = MResourceRegistry::Get();
    EXPECT_EQ(U(registry.ExpandText("D_Attack")), "");
    EmbeddedTexts = texts;
    registry.LoadEmbedded();
    EXPECT_EQ(U(registry.ExpandText("d_attack")), "Attack time. In milliseconds.");
    EXPECT_EQ(U(registry.ExpandText("Missing")), "");
    // A text that refers to itself ends at the repeat instead of growing.
    EXPECT_EQ(U(registry.ExpandText("Loop")), "x");
    registry.Unload();
    EXPECT_EQ(U(registry.ExpandText("D_Attack")), "");
}

TEST_F(RegistryTest, UnloadStopsWorkersBeforeEventLockingGoesOff)
{
    MResourceRegistry& registry = MResourceRegistry::Get();
    registry.LoadEmbedded();
    registry.generalPool.SetWorkerCount(2);
    SlowTask task;
    registry.generalPool.Submit(&task, 2, false);
    // Unload has to meet a running task; if it came earlier, the task might never run and
    // lockedAtEnd would stay false.
    while (!task.started)
        std::this_thread::yield();
    // The task lives on this stack frame, so the workers must be finished with it when Unload
    // returns.
    registry.Unload();
    EXPECT_TRUE(task.lockedAtEnd);
    EXPECT_EQ(registry.generalPool.GetWorkerCount(), 0);
    EXPECT_FALSE(MEventLock::IsMultiThreaded());
}
