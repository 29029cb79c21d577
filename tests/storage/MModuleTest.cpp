#include "FileTestUtil.h"
#include "core/MException.h"
#include "storage/MFile.h"
#include "storage/MModule.h"
#include "storage/MResourceRegistry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using thrumwell::test::ReadFileBytes;

namespace
{
// Stands in for the resource-library class: "loads" the names listed in the block.
class FakeLibrary : public MRegistryResourceLibrary
{
public:
    void LoadFromMemory(const uint8_t* data, int32_t size) override
    {
        content.assign(reinterpret_cast<const char*>(data), size_t(size));
        ++loads;
    }
    void LoadFile(const MString& path) override { content = ReadFileBytes(U(path)); }
    bool IsEmpty() const override { return content.empty(); }
    void Clear() override
    {
        content.clear();
        ++clears;
    }
    bool Has(const char* name) const { return content.find(name) != std::string::npos; }

    std::string content;
    int loads = 0;
    int clears = 0;
};

FakeLibrary* g_library = nullptr;
MRegistryResourceLibrary* MakeLibrary()
{
    return g_library = new FakeLibrary;
}

const char kEmbedded[] = "resources: mstyle";

std::atomic<int> g_started{0};
std::atomic<int> g_stopped{0};

class ProductModule : public MModule
{
public:
    explicit ProductModule(const MString& name) : MModule(name) {}
    void Initialize() override
    {
        if (GetName() == S("Named"))
            SetDataFolderName(S("Example"));
        MModule::Initialize();
    }
};

MModule* MakeProductModule(const MString& name)
{
    if (name == S("Broken"))
        throw MException(MString(), "WinSock could not be initialized.", MException::Network);
    return new ProductModule(name);
}

class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EmbeddedResourceLibrary = {kEmbedded, int32_t(sizeof kEmbedded - 1)};
        MSetResourceLibraryFactory(MakeLibrary);
        MSetModuleFactory(MakeProductModule);
        MSetModuleServiceHooks({[] { ++g_started; }, [] { ++g_stopped; }});
        ASSERT_EQ(MModule::GetModuleCount(), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(MModule::GetModuleCount(), 0);
        MSetModuleServiceHooks({});
        MSetModuleFactory(nullptr);
    }
    FakeLibrary& Library() { return static_cast<FakeLibrary&>(*MResourceRegistry::Get().GetLibrary()); }
};
} // namespace

TEST_F(ModuleTest, AcquireFindAddRefAndRelease)
{
    EXPECT_EQ(MModule::Find(S("Thrumwell")), nullptr);
    const int started = g_started, stopped = g_stopped;
    MModule::Acquire(S("Thrumwell"));
    MModule::Acquire(S("thrumwell")); // names ignore case
    MModule* module = MModule::Find(S("Thrumwell"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(MModule::GetModuleCount(), 1);
    EXPECT_EQ(module->GetRefCount(), 0);
    EXPECT_EQ(g_started, started + 1);
    EXPECT_EQ(ResourcesLoaded.load(), 1);
    EXPECT_TRUE(Library().Has("mstyle"));
    EXPECT_EQ(U(module->GetDocumentationName()), "Doc");
    // The library file of this process names the data folder.
    EXPECT_EQ(U(module->GetDataFolderName()), U(MFile::GetFileNameWithoutExtension(module->GetModulePath())));
    EXPECT_EQ(module->GetModulePath()[0], u'/');

    MModule::AddRef(module);
    MModule::AddRef(module);
    MModuleDecRef(module);
    EXPECT_EQ(MModule::Find(S("Thrumwell")), module);
    const int clears = Library().clears;
    MModuleDecRef(module);
    EXPECT_EQ(MModule::Find(S("Thrumwell")), nullptr);
    EXPECT_EQ(g_stopped, stopped + 1);
    EXPECT_EQ(ResourcesLoaded.load(), 0);
    EXPECT_EQ(Library().clears, clears + 1);
    EXPECT_FALSE(Library().Has("mstyle"));

    // A later instance loads the embedded content again.
    MModule* again = MModule::AcquireReference(S("Thrumwell"));
    EXPECT_TRUE(Library().Has("mstyle"));
    EXPECT_EQ(ResourcesLoaded.load(), 1);
    MModuleDecRef(again);
}

TEST_F(ModuleTest, ProductInitializeAndFailingFactory)
{
    MModule* module = MModule::AcquireReference(S("Named"));
    EXPECT_EQ(U(module->GetDataFolderName()), "Example");
    EXPECT_EQ(module->GetModuleKind(), 0);
    MModuleDecRef(module);

    try
    {
        MModule::Acquire(S("Broken"));
        FAIL();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(e.GetCode(), MException::Network);
    }
    EXPECT_EQ(MModule::Find(S("Broken")), nullptr);
    // The embedded content loaded before the failure is released with the next last module.
    MModuleDecRef(MModule::AcquireReference(S("Other")));
}

TEST_F(ModuleTest, TwoThreadsCreatingAndDestroyingTheOnlyInstance)
{
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> cycles{0};
    auto worker = [&] {
        while (!stop.load())
        {
            MModule* module = MModule::AcquireReference(S("Thrumwell"));
            if (!(module->GetName() == S("Thrumwell")) || module->GetRefCount() < 1 || ResourcesLoaded.load() != 1 ||
                !Library().Has("mstyle"))
                ++failures;
            MModuleDecRef(module);
            ++cycles;
        }
    };
    std::thread a(worker), b(worker);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(cycles.load(), 100);
    EXPECT_EQ(ResourcesLoaded.load(), 0);
}

TEST_F(ModuleTest, WarningsGoToTheInstalledSink)
{
    static std::string shown;
    static int openWhileShown = -1;
    MWarningSink previous = MSetWarningSink([](const MString& text) {
        shown = U(text);
        openWhileShown = WarningBoxOpen.load();
    });
    ShowWarningMessage(S("Could not create plugin Thrumwell.\n\nError: bad"));
    EXPECT_EQ(shown, "Could not create plugin Thrumwell.\n\nError: bad");
    MModule::ShowWarning(MString("8-bit"));
    EXPECT_EQ(shown, "8-bit");
    EXPECT_EQ(openWhileShown, 1);
    EXPECT_EQ(WarningBoxOpen.load(), 0);
    MSetWarningSink(previous);
}

TEST_F(ModuleTest, DataFoldersCopyInstalledDefaults)
{
    MModule* module = MModule::AcquireReference(S("Named"));
    const std::string global = U(MModule::GetSystemPath(0)) + "/Example";
    const std::string user = U(MModule::GetSystemPath(1)) + "/Example";

    // The installed default is a folder: copied whole on first use.
    EXPECT_EQ(U(MModule::GetDataPath_File_Global(module, S("Presets"))), global + "/Presets");
    MFile::CreatePath(S(global + "/Presets/Bass"));
    thrumwell::test::TempDir scratch;
    MFile::CopyFile(S(scratch.Write("p", "preset")), S(global + "/Presets/Bass/Deep.preset"));
    EXPECT_EQ(U(MModule::GetDataPath_File_User(module, S("Presets"), true)), user + "/Presets");
    EXPECT_EQ(ReadFileBytes(user + "/Presets/Bass/Deep.preset"), "preset");

    // No default: the path comes back, only the data folders are made.
    const MString config = MModule::GetDataPath_File_User(module, S("MPluginConfiguration.xml"), true);
    EXPECT_EQ(U(config), user + "/MPluginConfiguration.xml");
    EXPECT_FALSE(MFile::Exists(config));
    EXPECT_TRUE(MFile::IsDirectory(S(user)));
    EXPECT_TRUE(MFile::IsDirectory(S(global)));

    // Without a module: directly in the roots.
    EXPECT_EQ(U(MModule::GetDataPath_File_User(S("GPU.xml"), false)), U(MModule::GetSystemPath(1)) + "/GPU.xml");
    EXPECT_EQ(U(MModule::GetDataPath_File_Global(S("GPU.xml"))), U(MModule::GetSystemPath(0)) + "/GPU.xml");
    // Falling back to the global folder when the user's is missing.
    EXPECT_EQ(U(MModule::GetDataPath_User(S("OnlyGlobal"), true)), U(MModule::GetSystemPath(0)) + "/OnlyGlobal");
    MModuleDecRef(module);
}
