#include "FileTestUtil.h"
#include "core/MBuffer.h"
#include "core/MEvent.h"
#include "core/MWorkerPool.h"
#include "storage/MModule.h"
#include "storage/MResourceRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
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
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        lockedAtEnd = MEventLock::IsMultiThreaded();
    }
    std::atomic<bool> started{false};
    std::atomic<bool> lockedAtEnd{false};
};

const MEmbeddedText kTexts[] = {{"Company", "Farrowdyne"}, {"Product", "Thrumwell"}, {nullptr, nullptr}};
const char kRaw[] = "raw block";

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(MModule::GetModuleCount(), 0); }
    void TearDown() override
    {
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
    EmbeddedRawData = {kRaw, int32_t(sizeof kRaw)};
    registry.LoadEmbedded();
    EXPECT_EQ(ResourcesLoaded.load(), 1);
    EXPECT_TRUE(MEventLock::IsMultiThreaded());
    EXPECT_EQ(registry.secondPool.GetWorkerPriority(), 5);
    ASSERT_NE(registry.namedTexts.Find("product"), nullptr);
    EXPECT_EQ(U(*registry.namedTexts.Find("Product")), "Thrumwell");
    EXPECT_EQ(registry.GetRawData().GetData(), reinterpret_cast<const uint8_t*>(kRaw));
    EXPECT_TRUE(registry.GetRawData().IsBorrowed());

    // A second load changes nothing.
    registry.namedTexts.Clear(true);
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

    registry.LoadEmbedded();
    EXPECT_EQ(U(*registry.namedTexts.Find("Company")), "Farrowdyne");
    registry.images.Remove("Background", false);
    EXPECT_EQ(deleted, 1);
}

TEST_F(RegistryTest, UnloadStopsWorkersBeforeEventLockingGoesOff)
{
    MResourceRegistry& registry = MResourceRegistry::Get();
    registry.LoadEmbedded();
    registry.generalPool.SetWorkerCount(2);
    SlowTask task;
    registry.generalPool.Submit(&task, 2, false);
    while (!task.started)
        std::this_thread::yield();
    registry.Unload();
    EXPECT_TRUE(task.lockedAtEnd);
    EXPECT_EQ(registry.generalPool.GetWorkerCount(), 0);
    EXPECT_FALSE(MEventLock::IsMultiThreaded());
}
