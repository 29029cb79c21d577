#include "storage/module/MModule.h"
#include "FileTestUtil.h"
#include "core/errors/MException.h"
#include "core/memory/MSmallBlockAllocator.h"
#include "core/streams/MMemoryStream.h"
#include "storage/files/MFile.h"
#include "storage/streams/MFileStream.h"
#include "storage/resources/MResourceLibrary.h"
#include "storage/resources/MResourceRegistry.h"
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
const std::string kStyle = "<mstyle version=\"1\"/>";

// A real library block holding the default style, laid out as the product embeds it.
const std::string& EmbeddedBlock()
{
    static const std::string block = [] {
        MResourceLibrary library;
        library.SetName(S("resources"));
        MXMLItem* item = library.AddSubItem(S("resources"))->AddSubItem(S("resource"));
        item->SetAttributeText(MXMLKey(S("id")), S("mstyle"));
        item->SetAttributeInt(MXMLKey(S("offset")), 0);
        item->SetAttributeInt(MXMLKey(S("size")), int32_t(kStyle.size()));
        library.SetData(kStyle.data(), int64_t(kStyle.size()));
        MMemoryStream out;
        library.Save(out);
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetSize()));
    }();
    return block;
}

// The style as the registry's library lends it; empty when the library lacks it.
std::string StyleFromRegistry()
{
    MResourceLibrary& library = MResourceRegistry::Get().GetLibrary();
    if (!library.HasResource(S("mstyle")))
        return std::string();
    // Other module threads read the same library: through a reader of our own.
    MResourceReader reader(*library.GetResource(S("MStyle")));
    MMemoryStream& data = reader.GetMemoryStream();
    return std::string(reinterpret_cast<const char*>(data.GetData()), size_t(data.GetSize()));
}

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
        EmbeddedResourceLibrary = {EmbeddedBlock().data(), int32_t(EmbeddedBlock().size())};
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
    MResourceLibrary& Library() { return MResourceRegistry::Get().GetLibrary(); }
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
    // The embedded block is read in place: the library lends its bytes, copying nothing.
    EXPECT_EQ(StyleFromRegistry(), kStyle);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(EmbeddedBlock().data());
    EXPECT_TRUE(Library().GetData() > block && Library().GetData() < block + EmbeddedBlock().size());
    EXPECT_EQ(U(module->GetDocumentationName()), "Doc");
    // The library file of this process names the data folder.
    EXPECT_EQ(U(module->GetDataFolderName()), U(MFile::GetFileNameWithoutExtension(module->GetModulePath())));
    EXPECT_EQ(module->GetModulePath()[0], u'/');

    MModule::AddRef(module);
    MModule::AddRef(module);
    MModuleDecRef(module);
    EXPECT_EQ(MModule::Find(S("Thrumwell")), module);
    MModuleDecRef(module);
    EXPECT_EQ(MModule::Find(S("Thrumwell")), nullptr);
    EXPECT_EQ(g_stopped, stopped + 1);
    EXPECT_EQ(ResourcesLoaded.load(), 0);
    EXPECT_TRUE(Library().IsEmpty());
    EXPECT_EQ(Library().GetResourceCount(), 0);
    EXPECT_EQ(Library().GetData(), nullptr);

    // A later instance loads the embedded content again.
    MModule* again = MModule::AcquireReference(S("Thrumwell"));
    EXPECT_EQ(StyleFromRegistry(), kStyle);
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

TEST_F(ModuleTest, DamagedEmbeddedLibraryFailsTheModule)
{
    // Shorter than the block header: the failure leaves the constructor, nothing is registered
    // and the next module tries the load again.
    EmbeddedResourceLibrary = {EmbeddedBlock().data(), 10};
    try
    {
        MModule::Acquire(S("Thrumwell"));
        ADD_FAILURE() << "no failure";
    }
    catch (const MException& e)
    {
        EXPECT_EQ(U(e.GetMessage()), "Could not read the required data from stream.");
        EXPECT_EQ(e.GetCode(), 256);
    }
    EXPECT_EQ(MModule::Find(S("Thrumwell")), nullptr);
    EXPECT_EQ(ResourcesLoaded.load(), 0);

    EmbeddedResourceLibrary = {EmbeddedBlock().data(), int32_t(EmbeddedBlock().size())};
    MModule* module = MModule::AcquireReference(S("Thrumwell"));
    EXPECT_EQ(StyleFromRegistry(), kStyle);
    MModuleDecRef(module);
}

TEST_F(ModuleTest, DestructionReturnsCachedScratchBlocks)
{
    MModule* module = MModule::AcquireReference(S("Thrumwell"));
    MSmallBlockAllocator& allocator = MSmallBlockAllocator::Global();
    MSmallBlock* small = allocator.Allocate(100);
    MSmallBlock* large = allocator.Allocate(100000);
    MSmallBlock* held = allocator.Allocate(100);
    allocator.Free(&small);
    allocator.Free(&large);
    EXPECT_GE(allocator.GetFreeCount(0), 1);
    MModuleDecRef(module);
    EXPECT_EQ(allocator.GetFreeCount(0), 0);
    EXPECT_EQ(allocator.GetFreeCount(MSmallBlockAllocator::kLargeClass), 0);
    // A block still in use when the module went is given back as usual and reused.
    allocator.Free(&held);
    EXPECT_EQ(allocator.GetFreeCount(0), 1);
    EXPECT_EQ(allocator.Allocate(1), held);
    allocator.Free(&held);
}

TEST_F(ModuleTest, LastModuleStopsTheWorkersBeforeItsTeardown)
{
    // The module's teardown (its stop hook first, then the code-page tables) must find the
    // registry's workers stopped: their tasks may be encoding texts.
    static std::atomic<int> workersAtTeardown{-1};
    MSetModuleServiceHooks({nullptr, [] {
                                MResourceRegistry& registry = MResourceRegistry::Get();
                                workersAtTeardown = registry.generalPool.GetWorkerCount() +
                                                    registry.secondPool.GetWorkerCount();
                            }});
    MModule* first = MModule::AcquireReference(S("Thrumwell"));
    MModule* second = MModule::AcquireReference(S("Other"));
    MResourceRegistry::Get().generalPool.SetWorkerCount(2);
    MModuleDecRef(second);
    EXPECT_EQ(workersAtTeardown.load(), 2) << "another module is alive: its workers keep running";
    MModuleDecRef(first);
    EXPECT_EQ(workersAtTeardown.load(), 0);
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
            if (!(module->GetName() == S("Thrumwell")) || module->GetRefCount() < 1 ||
                ResourcesLoaded.load() != 1 || StyleFromRegistry() != kStyle)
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

    // Asking for paths makes no folder, in the all-users folder least of all; a data folder's
    // writer makes it with its first file (the stream alone makes none).
    EXPECT_EQ(U(MModule::GetDataPath_Global(S("MStyles"))), U(MModule::GetSystemPath(0)) + "/MStyles");
    EXPECT_EQ(U(MModule::GetDataPath_File_User(module, S("Settings.xml"), true)), user + "/Settings.xml");
    EXPECT_EQ(U(MModule::GetDataPath_User(S("Fonts"), false)), U(MModule::GetSystemPath(1)) + "/Fonts");
    for (const std::string& folder : {global, user, U(MModule::GetSystemPath(0)) + "/MStyles",
                                      U(MModule::GetSystemPath(1)) + "/Fonts"})
        EXPECT_FALSE(MFile::Exists(S(folder))) << folder;
    const MString settings = MModule::GetDataPath_File_User(module, S("Settings.xml"), false);
    EXPECT_THROW(MFileStream(settings, MFileStream::OpenWrite | MFileStream::OpenCreate), MException);
    EXPECT_FALSE(MFile::Exists(S(user)));
    MFile::CreateFolderOf(settings);
    MFileStream(settings, MFileStream::OpenWrite | MFileStream::OpenCreate).Write("x", 1);
    EXPECT_EQ(ReadFileBytes(user + "/Settings.xml"), "x");
    MFile::DeleteFile(S(user + "/Settings.xml"));
    MFile::RemoveDirectory(S(user));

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
    EXPECT_EQ(U(MModule::GetDataPath_File_User(S("GPU.xml"), false)),
              U(MModule::GetSystemPath(1)) + "/GPU.xml");
    EXPECT_EQ(U(MModule::GetDataPath_File_Global(S("GPU.xml"))), U(MModule::GetSystemPath(0)) + "/GPU.xml");
    // Falling back to the global folder when the user's is missing.
    EXPECT_EQ(U(MModule::GetDataPath_User(S("OnlyGlobal"), true)),
              U(MModule::GetSystemPath(0)) + "/OnlyGlobal");
    MModuleDecRef(module);
}
