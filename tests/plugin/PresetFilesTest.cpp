/*
 * Saves, loads, steps through and undoes presets of a ProbePlugin with real files below the
 * Documents folder, and checks both the files and the state left in memory. The fixture registers
 * three multiparameters and one stored module by pointer in the plug-in's definition, so a test
 * saves, changes those objects directly, loads and compares. File operations take an identifier,
 * empty for the main preset, and loading opens whichever name is current for it. Warnings go
 * through a process-wide sink into one global string. Some helpers run shell commands, so mkdir
 * and python3 must be available.
 */
#include "core/errors/MException.h"
#include "plugin/MPluginDefinition.h"
#include "plugin/presets/MPresetManager.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"
#include "support/TempDir.h"

#include "PluginTestSupport.h"
#include "ProbePlugin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using thrumwell::test::ReadFileBytes;
using thrumwell::test::RemoveTree;

namespace
{
// Keeps exactly the value it is given, without rounding to its steps. A stepped value seen after a
// load, such as 0.25 where 0.3 was set, therefore comes from the preset code and not from this
// type.
struct PresetMulti : MPresetMultiParameter
{
    explicit PresetMulti(double v, int32_t n = 0) : value(v), steps(n) {}
    double GetNormalized() const override { return value; }
    double GetDefault() const override { return 0.5; }
    int32_t GetStepCount() const override { return steps; }
    void ApplyValue(double v, bool interactive) override
    {
        value = v;
        lastInteractive = interactive;
        ++applied;
    }
    void Randomize(bool) override { value = 0.75; }
    double value;
    int32_t steps;
    bool lastInteractive = false;
    int applied = 0;
};

// A stored module with one number; its load can be made to fail.
class FakeModule : public MAudioPluginCore
{
public:
    FakeModule() : MAudioPluginCore(MInstanceDescriptor{nullptr, "MFake", "Tools"}) {}
    // A failing load throws before number is touched, so the module itself keeps its old value. A
    // missing attribute loads as 0, not as the initial 7, which makes a lost attribute visible to
    // the tests.
    int32_t Store(MStoreContext& context) override
    {
        static const MXMLKey key(MString("v"));
        if (context.IsSaving())
            context.Item->SetAttributeInt(key, number);
        else if (failLoad)
            throw MException(MString(), "Damaged module settings.");
        else
            number = context.Item->FindAttribute(key)
                         ? context.Item->GetAttributeText(key, MString()).ToDouble()
                         : 0;
        return 0;
    }
    int32_t number = 7;
    bool failLoad = false;
};

// Holds just the latest warning and outlives each test, so a test that expects silence has to
// clear it first.
std::string g_last;
void Collect(const MString& text)
{
    g_last = Str(text);
}

struct PresetRig : ::testing::Test
{
    // The serial gives each fixture in the process its own product folder, PresetTest1,
    // PresetTest2 and so on, so files of one test can't show up in another's preset list. The
    // company "Test Co" appears in paths without its space, as Base() expects.
    PresetRig()
    {
        static int serial = 0;
        product = "PresetTest" + std::to_string(++serial);
        MPluginDefinition& d = plugin.GetDefinition();
        d.root.SetAttributeText(MXMLKey(MString("company")), Text("Test Co"));
        d.root.SetAttributeText(MXMLKey(MString("name")), Text(product));
        for (double v : {0.2, 0.3, 0.9})
            multis.push_back(std::make_unique<PresetMulti>(v));
        // Five steps put the grid at 0, 0.25, 0.5, 0.75 and 1, so this multiparameter's 0.3 is
        // stored in a file as 0.25. The other two have a step count of 0 and are stored unchanged.
        multis[1]->steps = 5;
        // The definition receives raw pointers while multis keeps the ownership, so an entry may
        // be used only as long as its object lives.
        for (auto& m : multis)
            d.multiParameters.push_back(m.get());
        d.publicMultiCount = 3;
        d.storedModules.push_back(MStoredModule{"Eq", &module, 1});
        plugin.ApplyDefinitionOptions();
        previous = MSetWarningSink(&Collect);
    }
    // Removes the whole company folder, not just the product's, because a test also checks that
    // the company folder is absent before the first save.
    ~PresetRig() override
    {
        MSetWarningSink(previous);
        RemoveTree(Base());
    }
    std::string Base() const { return Str(MModule::GetSystemPath(MSystemFolders::Documents)) + "/TestCo"; }
    std::string Root() const { return Base() + "/" + product; }
    // An ofstream creates no folders, so the part of the path before the last slash is made first.
    // The path stands in single quotes for the shell, which allows spaces but no single quote in
    // it. The temporary stream closes at the end of its statement, so the file is complete when
    // the next line reads it.
    void Write(const std::string& relative, const std::string& text)
    {
        const std::string path = Root() + "/" + relative;
        std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str());
        std::ofstream(path) << text;
    }
    std::string Name(const char* id = "") { return Str(plugin.GetCurrentPresetName(Text(id))); }
    std::vector<double> Values() const { return {multis[0]->value, multis[1]->value, multis[2]->value}; }

    ProbePlugin plugin;
    FakeModule module;
    std::vector<std::unique_ptr<PresetMulti>> multis;
    std::string product;
    MWarningSink previous = nullptr;
};

// Returns 0 only when the script runs to its end, since a failed assert makes Python exit with
// another status. The script is passed inside double quotes, so it must use single quotes for its
// own strings and avoid characters the shell expands there, such as the dollar sign.
int RunPython(const std::string& script, const std::string& path)
{
    const std::string command = "python3 -c \"" + script + "\" '" + path + "'";
    return std::system(command.c_str());
}
} // namespace

// XML names can't begin with a digit, so the attribute for multiparameter 1 is written with its
// digit escaped: 48 + 1 is 49, hexadecimal 31, which gives _x0031_. The script builds the expected
// names the same way.
TEST_F(PresetRig, SavedPresetIsValidXmlWithQuantisedValuesAndModules)
{
    plugin.SavePresetFile(MString(), "Warm", MString());
    const std::string path = Root() + "/Warm.preset";
    const std::string text = ReadFileBytes(path);
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    // An independent parser: the root, the quantised step value (0.3 -> 0.25), the module and
    // the empty "Presets" item.
    EXPECT_EQ(RunPython("import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                        "assert r.tag == 'preset', r.tag; "
                        "g = lambda n: float(r.get('_x%04x_' % (48 + n))); "
                        "assert g(1) == 0.2 and g(2) == 0.25 and g(3) == 0.9, r.attrib; "
                        "assert r.find('Eq').get('v') == '7'; "
                        "p = r.find('Presets'); assert p is not None and len(p) == 0",
                        path),
              0);
    EXPECT_EQ(Name(), "Warm");
}

TEST_F(PresetRig, LoadAppliesTheFileAndFillsTheBank)
{
    plugin.SavePresetFile(MString(), "One", MString());
    multis[0]->value = 0.6;
    module.number = 1;
    // No name is passed: the save above made "One" the current name, and that is the file opened
    // here. The second multiparameter still holds 0.3 in memory and becomes 0.25 through the load.
    plugin.LoadPresetFile(MString());
    EXPECT_EQ(Values(), (std::vector<double>{0.2, 0.25, 0.9}));
    EXPECT_EQ(module.number, 7);
    EXPECT_EQ(plugin.GetDefinition().bankValues[0], Values());
}

// Covers an empty file, text that is no tree and a well-formed tree with the wrong root. The
// second value has to stay at 0.3: a result of 0.25 would mean that a stepped value had been
// applied despite the failure.
TEST_F(PresetRig, UnreadablePresetFailsAndChangesNothing)
{
    for (const std::string& content : {std::string(), std::string("garbage \x01\x02 not a tree"),
                                       std::string("<?xml version=\"1.0\"?><other a=\"1\"/>")})
    {
        SCOPED_TRACE(content);
        Write("Bad.preset", content);
        plugin.GetCurrentPresetName(MString()) = "Bad";
        multis[0]->value = 0.6;
        module.number = 3;
        EXPECT_THROW(plugin.LoadPresetFile(MString()), MException);
        EXPECT_EQ(Values(), (std::vector<double>{0.6, 0.3, 0.9}));
        EXPECT_EQ(module.number, 3);
    }
}

TEST_F(PresetRig, FailureWhileApplyingRestoresTheSound)
{
    plugin.SavePresetFile(MString(), "One", MString());
    multis[0]->value = 0.6;
    // The file is sound this time and the module throws halfway through the load. The expected 0.6
    // is the value from just before the load, not the 0.2 in the file, so the load has to keep the
    // earlier state until everything has been applied.
    module.failLoad = true;
    EXPECT_THROW(plugin.LoadPresetFile(MString()), MException);
    EXPECT_DOUBLE_EQ(multis[0]->value, 0.6);
}

TEST_F(PresetRig, NamesNeverLeaveThePresetRoot)
{
    // The check concerns the parts of the path, not where it ends up: "./a" would stay below the
    // root and still has to throw. Ordinary nested folders such as Pads/Soft are accepted.
    for (const char* folder : {"..", "../x", "/tmp", "a/../../b", "a\\..\\b", "./a"})
        EXPECT_THROW(plugin.GetPresetPath(Text(folder), "x", MString()), MException) << folder;
    // A name is a single file name, so "a/b" is refused here although a folder may contain a
    // slash; an empty name is refused too.
    for (const char* name : {"..", ".", "", "a/b", "a\\b", "/x"})
        EXPECT_THROW(plugin.SavePresetFile(MString(), Text(name), MString()), MException) << name;
    EXPECT_EQ(Str(plugin.GetPresetPath("Pads/Soft", "x", MString())), Root() + "/Pads/Soft/x.preset");
}

TEST_F(PresetRig, NewPresetNeverReplacesAFile)
{
    Write("Lead.preset", "keep");
    // Numbering starts at 2. The second call returns "Lead 3" because the first has already taken
    // "Lead 2", and the unreadable content of Lead.preset doesn't make its name free.
    EXPECT_EQ(Str(plugin.NewPresetFile(MString(), "Lead", MString())), "Lead 2");
    EXPECT_EQ(Str(plugin.NewPresetFile(MString(), "Lead", MString())), "Lead 3");
    EXPECT_EQ(ReadFileBytes(Root() + "/Lead.preset"), "keep");
    EXPECT_EQ(Name(), "Lead 3");
}

TEST_F(PresetRig, SteppingOrderWrapsAndStartsAtTheFirst)
{
    // The three lists grow together: the identifier with index 1 uses entry 0 of
    // multiParameterLists and moduleLists, because the main identifier at index 0 has no entry
    // there.
    plugin.GetDefinition().presetList.AddPresetId("Extra");
    plugin.GetDefinition().presetList.multiParameterLists.push_back({0});
    plugin.GetDefinition().presetList.moduleLists.emplace_back();
    for (const char* file :
         {"B.preset", "a10.preset", "a9.preset", "X/c.preset", "@Extra/e.preset", "notes.txt"})
        Write(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<preset 1=\"0.5\"/>");
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i)
    {
        plugin.StepPreset(1, MString());
        const auto& folders = plugin.GetDefinition().presetList.folders[0];
        seen.push_back(Str(folders[0]).empty() ? Name() : Str(folders[0]) + "/" + Name());
    }
    // "INIT" is no file: the first step loads the first preset.
    EXPECT_EQ(seen, (std::vector<std::string>{"a9", "a10", "B", "X/c", "a9"}));
    plugin.StepPreset(-1, MString());
    EXPECT_EQ(Name(), "c");
    plugin.StepPreset(-1, "extra");
    EXPECT_EQ(Name("Extra"), "e");
}

TEST_F(PresetRig, FailedStepKeepsTheCurrentNameAndTheNextGoesPastIt)
{
    // Attribute 1 sets the first multiparameter. The reader takes the plain digit here as well as
    // the escaped form that saving writes.
    Write("a.preset", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<preset 1=\"0.5\"/>");
    Write("b.preset", "broken");
    plugin.StepPreset(1, MString());
    ASSERT_EQ(Name(), "a");
    // The stepping position moves on to the failed file while the current name stays. From a, this
    // step fails at b, so the next one forward reaches c; stepping back from c fails at b again,
    // and one more step reaches a.
    EXPECT_THROW(plugin.StepPreset(1, MString()), MException);
    EXPECT_EQ(Name(), "a");
    EXPECT_DOUBLE_EQ(multis[0]->value, 0.5);
    // The next step goes past the file that failed, either way.
    Write("c.preset", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<preset 1=\"0.25\"/>");
    // Loaded by name plus ".preset", another spelling of the extension could never load.
    Write("bb.PRESET", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<preset 1=\"0.75\"/>");
    plugin.StepPreset(1, MString());
    EXPECT_EQ(Name(), "c");
    EXPECT_DOUBLE_EQ(multis[0]->value, 0.25);
    EXPECT_THROW(plugin.StepPreset(-1, MString()), MException);
    EXPECT_EQ(Name(), "c");
    plugin.StepPreset(-1, MString());
    EXPECT_EQ(Name(), "a");
}

TEST_F(PresetRig, MainPresetCarriesTheOtherIdentifiers)
{
    MPluginPresetList& list = plugin.GetDefinition().presetList;
    // The hyphen can't be seen in the file's element name: "Fx-1" is stored under Presets as Fx1,
    // with the folder as its text and the preset name as an attribute. In folders and names the
    // first index is the bank and the second the identifier.
    list.AddPresetId("Fx-1");
    list.multiParameterLists.push_back({2});
    list.moduleLists.emplace_back();
    list.folders[0][1] = "Dark";
    list.names[0][1] = "Deep";
    plugin.SavePresetFile(MString(), "Main", MString());
    list.folders[0][1] = MString();
    list.names[0][1] = "Other";
    plugin.LoadPresetFile(MString());
    EXPECT_EQ(Str(list.folders[0][1]), "Dark");
    EXPECT_EQ(Str(list.names[0][1]), "Deep");

    // Names from a file are checked like every other: a hostile one falls back.
    Write("Evil.preset", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<preset><Presets><Fx1 name=\"../../x\">../..</Fx1></Presets></preset>");
    plugin.GetCurrentPresetName(MString()) = "Evil";
    plugin.LoadPresetFile(MString());
    EXPECT_EQ(Str(list.folders[0][1]), "");
    EXPECT_EQ(Str(list.names[0][1]), "INIT");

    // A preset of the identifier covers only its own multiparameter.
    plugin.SavePresetFile(MString(), "Mine", "fx-1");
    // The identifier is matched without regard to case, but the folder takes the spelling from the
    // list, @Fx-1. List entry 2 counts from zero, so its attribute is number 3. Its value is 0.5,
    // no longer 0.9, because Evil.preset held no values and loading it set the default.
    const std::string text = ReadFileBytes(Root() + "/@Fx-1/Mine.preset");
    EXPECT_NE(text.find("_x0033_=\"0.5\""), std::string::npos) << text;
    EXPECT_EQ(text.find("_x0031_="), std::string::npos) << text;
}

TEST(PresetList, IdentifiersAndDefinitionOptions)
{
    ProbePlugin plugin;
    MPluginDefinition& d = plugin.GetDefinition();
    EXPECT_EQ(d.presetList.GetCount(), 1);
    EXPECT_EQ(Str(d.presetList.names[1][0]), "INIT");
    MXMLItem* item = d.root.AddSubItem(MString("presetid"));
    item->SetAttributeText(MXMLKey(MString("name")), Text("extra"));
    // Numbers in the definition count from one and blank entries are skipped, so 2 and 5 become
    // the indices 1 and 4.
    item->GetValue().SetText(Text(" 2, ,  ,5"));
    plugin.ReadPresetIds();
    EXPECT_EQ(d.presetList.GetPresetIndex("EXTRA"), 1);
    EXPECT_EQ(d.presetList.multiParameterLists[0], (std::vector<int32_t>{1, 4}));
    EXPECT_THROW(d.presetList.GetPresetIndex("nothing"), MException);

    d.root.AddSubItem(MString("presetid"))->SetAttributeText(MXMLKey(MString("name")), Text("bad"));
    d.root.GetLastSubItem()->SetAttributeText(MXMLKey(MString("Modules")), Text("Nope"));
    EXPECT_THROW(plugin.ReadPresetIds(), MException);

    // The attribute is a factor and the result its power of two, rounded down: 3 gives 1 and 16
    // gives 4, while 0 and 1 both give 0. The absent case has to come first, because the attribute
    // stays set once a later case writes it.
    const std::pair<const char*, int32_t> cases[] = {{nullptr, 3}, {"0", 0}, {"1", 0}, {"3", 1}, {"16", 4}};
    for (const auto& [text, exponent] : cases)
    {
        if (text)
            d.root.SetAttributeText(MXMLKey(MString("maxoversampling")), Text(text));
        plugin.ApplyDefinitionOptions();
        EXPECT_EQ(d.oversamplingChoiceMax, exponent) << (text ? text : "absent");
    }
    EXPECT_TRUE(plugin.options & MAudioPlugin::OptEditorResizable);
    d.root.SetAttributeText(MXMLKey(MString("resizable")), Text("0"));
    plugin.ApplyDefinitionOptions();
    EXPECT_FALSE(plugin.options & MAudioPlugin::OptEditorResizable);
}

TEST_F(PresetRig, BanksSwitchAndCopy)
{
    MPluginDefinition& d = plugin.GetDefinition();
    plugin.SwitchBank(); // B starts as a copy of A
    EXPECT_EQ(d.currentBank, 1);
    EXPECT_FALSE(d.bankIndicators[0]);
    EXPECT_TRUE(d.bankIndicators[1]);
    EXPECT_EQ(Values(), (std::vector<double>{0.2, 0.3, 0.9}));
    EXPECT_TRUE(multis[0]->lastInteractive);

    multis[0]->value = 0.7; // edit bank B
    // The edit went straight into the object, so the switch has to read the current values into
    // bank B before it applies bank A. The next switch then brings 0.7 back.
    plugin.SwitchBank();
    EXPECT_EQ(Values(), (std::vector<double>{0.2, 0.3, 0.9}));
    plugin.SwitchBank();
    EXPECT_DOUBLE_EQ(multis[0]->value, 0.7);

    d.presetList.names[1][0] = "Bright";
    d.presetList.folders[1][0] = "Leads";
    // Copies from the current bank, here B, to the other one without switching. The preset's name
    // and folder go along with the values.
    plugin.CopyBankToOther();
    EXPECT_EQ(d.currentBank, 1);
    EXPECT_EQ(d.bankValues[0], d.bankValues[1]);
    EXPECT_EQ(Str(d.presetList.names[0][0]), "Bright");
    EXPECT_EQ(Str(d.presetList.folders[0][0]), "Leads");
}

TEST(CurrentPresetIdentity, SavesTheIdentityAndDerivesTheName)
{
    MPresetManager manager;
    MXMLItem item(MString("Gen"));
    MStoreContext save{MStoreContext::Save, &item};
    manager.StoreCurrentPreset(save);
    EXPECT_EQ(item.GetAttributeCount(), 0);
    // Without the Save flag the context loads. The item is still empty here, so this also shows
    // that loading a missing identity leaves the name empty.
    MStoreContext load{0, &item};
    manager.StoreCurrentPreset(load);
    EXPECT_TRUE(manager.currentPreset.name.IsEmpty());

    manager.currentPreset.path = "Basses~Sub";
    manager.currentPreset.name = "Sub";
    manager.StoreCurrentPreset(save);
    // Only the path is written, since the name "Sub" can be taken from the part of "Basses~Sub"
    // after the tilde. A CurrentPresetName attribute, when present, wins over the derived name.
    EXPECT_EQ(item.GetAttributeCount(), 1);
    manager.currentPreset = MCurrentPreset();
    manager.StoreCurrentPreset(load);
    EXPECT_EQ(Str(manager.currentPreset.name), "Sub");
    EXPECT_EQ(Str(manager.currentPreset.path), "Basses~Sub");

    item.SetAttributeText(MXMLKey(MString("CurrentPresetName")), Text("Shown"));
    manager.StoreCurrentPreset(load);
    EXPECT_EQ(Str(manager.currentPreset.name), "Shown");
}

TEST_F(PresetRig, UserPresetsAreSeededOnceFromTheFactoryPresets)
{
    const std::string common =
        Str(MModule::GetSystemPath(MSystemFolders::CommonDocuments)) + "/TestCo/" + product;
    std::system(("mkdir -p '" + common + "/Factory'").c_str());
    std::ofstream(common + "/Factory/Init.preset") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<preset/>";
    plugin.GetPresetRoot(MString(), false);
    EXPECT_FALSE(ReadFileBytes(Root() + "/Factory/Init.preset").empty());
    // An existing user tree is never seeded again, even an empty one.
    RemoveTree(Root() + "/Factory");
    // Only the Factory folder was removed, so the user's root still exists, and its existence is
    // what prevents another copy. ReadFileBytes gives an empty result for the missing file.
    plugin.GetPresetRoot(MString(), false);
    EXPECT_TRUE(ReadFileBytes(Root() + "/Factory/Init.preset").empty());
    // The fixture's destructor clears only the user's tree, so the shared one has to be removed
    // here or later tests would find factory presets.
    RemoveTree(Str(MModule::GetSystemPath(MSystemFolders::CommonDocuments)) + "/TestCo");
}

TEST_F(PresetRig, FirstUseMakesNoFolderAndNeverCopiesAFolderIntoItself)
{
    // The shared and the user presets are one folder here: looking for presets says nothing
    // and makes nothing; the first saved preset makes the folders it goes into.
    ASSERT_EQ(Str(plugin.GetPresetRoot(MString(), true)), Root());
    g_last.clear();
    EXPECT_EQ(Str(plugin.GetPresetRoot(MString(), false)), Root());
    plugin.StepPreset(1, MString());
    EXPECT_EQ(g_last, "");
    EXPECT_FALSE(MFile::Exists(Text(Base())));
    plugin.SavePresetFile(Text("Pads"), Text("Warm"), MString());
    EXPECT_FALSE(ReadFileBytes(Root() + "/Pads/Warm.preset").empty());
    EXPECT_EQ(g_last, "");
}

// With the lock option the set-up after the values runs before the lock comes free: no block
// runs the new values without it.
TEST_F(PresetRig, LockOptionKeepsTheLockUntilTheSetUp)
{
    plugin.SavePresetFile(MString(), "Locked", MString());
    plugin.options |= MAudioPlugin::OptLockOnPresetLoad;
    CountingLock& lock = *plugin.processingCounter;
    // Counted after the save, so the difference covers the load alone. A second release would mean
    // a gap in which a block could run between the values and the set-up.
    const int frees = lock.frees.load();
    plugin.LoadPresetFile(MString());
    EXPECT_EQ(lock.frees.load() - frees, 1);
}

// The audio thread finds the processing lock taken while a preset applies, with the lock option
// or without it: the values never change under a running block.
TEST_F(PresetRig, APresetLoadHoldsTheProcessingLockWhileApplying)
{
    struct Probe : PresetMulti
    {
        Probe(MAudioPlugin& owner) : PresetMulti(0.1), plugin(owner) {}
        // Runs in the middle of the load and tries the lock from a second thread, as the audio
        // thread would. The attempt must not wait: the load is blocked in join until this thread
        // ends, so a waiting acquire would never return. A lock that was obtained is released at
        // once.
        void ApplyValue(double v, bool interactive) override
        {
            PresetMulti::ApplyValue(v, interactive);
            bool got = true;
            std::thread([&] {
                got = plugin.GetProcessingLock().Acquire(false, MLockGuard::Shared, false);
                if (got)
                    plugin.GetProcessingLock().Release(MLockGuard::Shared);
            }).join();
            heldByLoad = !got;
        }
        MAudioPlugin& plugin;
        bool heldByLoad = false;
    } probe(plugin);
    plugin.GetDefinition().multiParameters[0] = &probe;
    plugin.SavePresetFile(MString(), "Locked", MString());
    plugin.LoadPresetFile(MString());
    EXPECT_TRUE(probe.heldByLoad);
    probe.heldByLoad = false;
    plugin.options |= MAudioPlugin::OptLockOnPresetLoad;
    plugin.LoadPresetFile(MString());
    EXPECT_TRUE(probe.heldByLoad);
}

namespace
{
// A macro that is a row of the plug-in: the preset applies it through the row's parameter.
struct RowMulti : MPresetMultiParameter
{
    explicit RowMulti(MRealParameter& p) : param(p) {}
    double GetNormalized() const override { return param.GetNormalized(); }
    double GetDefault() const override { return 0.5; }
    void ApplyValue(double v, bool) override
    {
        param.SetNormalized(v);
        param.ApplyNormalized(v);
    }
    void Randomize(bool) override {}
    MRealParameter& param;
};
} // namespace

// A real preset load, then an editor edit, undone twice and redone twice: every step lands on
// a whole state. The first redo goes back to the whole preset, not to the state before it with
// the edited row alone changed (a values step after a snapshot knows only its own rows).
TEST_F(PresetRig, UndoAndRedoAcrossAPresetLoadRestoreWholeStates)
{
    TestClock clock;
    ProbeHost host;
    MRealParameter a, b, c;
    std::vector<std::unique_ptr<RowMulti>> rows;
    MPluginDefinition& d = plugin.GetDefinition();
    d.multiParameters.clear();
    for (MRealParameter* p : {&a, &b, &c})
    {
        p->SetupReal(&plugin, Text(p == &a ? "A" : p == &b ? "B" : "C"), MString(), MString());
        rows.push_back(std::make_unique<RowMulti>(*p));
        d.multiParameters.push_back(rows.back().get());
    }
    plugin.hostInterface = &host;
    plugin.RebuildParameterList(true);
    plugin.undoSuppressed = 0;
    const auto set = [&](std::vector<double> v) {
        for (size_t i = 0; i < 3; ++i)
            rows[i]->ApplyValue(v[i], false);
    };
    const auto values = [&] {
        return std::vector<double>{a.GetNormalized(), b.GetNormalized(), c.GetNormalized()};
    };
    // All values are multiples of an eighth and so exact in binary, which lets whole states be
    // compared with == after passing through the file. No value occurs in both states, so a mixed
    // state can't pass for a whole one.
    const std::vector<double> preset = {0.5, 0.625, 0.75}, before = {0.125, 0.25, 0.375};
    set(preset);
    plugin.SavePresetFile(MString(), "Bright", MString());
    set(before);
    plugin.LoadPresetFile(MString());
    ASSERT_EQ(values(), preset);
    // The editor drags A.
    TestClock::now += 5000;
    a.SetNormalized(0.875);
    plugin.ReportParameterChange(plugin.FindParameterIndex(&a), 0.875);
    const std::vector<double> edited = {0.875, 0.625, 0.75};

    // The history runs from before to preset to edited. Two undos walk it back and two redos
    // forward, with B and C checked at each stop as well as the edited A.
    plugin.Undo();
    EXPECT_EQ(values(), preset);
    plugin.Undo();
    EXPECT_EQ(values(), before);
    plugin.Redo();
    EXPECT_EQ(values(), preset);
    plugin.Redo();
    EXPECT_EQ(values(), edited);
    // The host and the parameters are locals of this test while the plug-in belongs to the fixture
    // and is destroyed later, so it has to let go of them before the test returns.
    plugin.hostInterface = nullptr;
    plugin.ClearParameters();
    plugin.parameterList.DeleteAll(true, true); // the parameters are the test's
}
