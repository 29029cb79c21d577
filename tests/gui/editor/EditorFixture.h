#pragma once

// The product's plug-in with its editor built on the headless window system, and layouts
// written inline as XML for the builder.

#include "support/gui/RecordingGUIServices.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/text/MFont.h"
#include "gui/browsers/files/MFileListBox.h"
#include "gui/browsers/tree/MDirectoryLister.h"
#include "gui/editor/MEditorControlView.h"
#include "gui/editor/MEditorGUI.h"
#include "gui/editor/MEditorRootControl.h"
#include "gui/editor/MPluginEditor.h"
#include "gui/editor/MSkinControls.h"
#include "modular/macros/MMultiParameter.h"
#include "plugin/MAudioPluginInterface.h"
#include "product/CustomPlugin.h"
#include "storage/module/MModule.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"
#include "windowing/headless/MWindowSystemHeadless.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace editortest
{
using thrumwell::test::Str;

inline MString Text(const std::string& s)
{
    return MString::FromCString(s.c_str());
}

inline void ParseXML(MXMLItem& item, const std::string& text)
{
    MMemoryStream stream;
    stream.Write(text.data(), int64_t(text.size()));
    stream.Seek(0, 0);
    item.ParseText(stream);
}

// A macro edited as an editor command edits it (one gesture the host hears), and its value as
// the editor's controls show it: the host row's, else the macro's own.
inline void SetMacro(MPluginEditor& editor, int32_t index, double value)
{
    const MEditorMacro& macro = editor.GetMacros().at(size_t(index));
    MEditMacroOnce(editor.GetPlugin(), macro.multi, macro.row, value);
}
inline double MacroValue(const MPluginEditor& editor, int32_t index)
{
    const MEditorMacro& macro = editor.GetMacros().at(size_t(index));
    return macro.row ? macro.row->GetNormalized() : macro.multi->GetValue();
}

// One macro of the editor, set and read as above.
struct TestMacro
{
    MPluginEditor& editor;
    int32_t index;
    void Set(double value) const { SetMacro(editor, index, value); }
    double GetValue() const { return MacroValue(editor, index); }
};

// A host that records the edit gestures and the editor's size requests; onGesture, when set,
// runs inside each gesture call as the host's own work there.
struct EditHost : MAudioPluginInterface
{
    void BeginEdit(int32_t index) override { Record("begin " + std::to_string(index)); }
    void PerformEdit(int32_t index, double) override { Record("perform " + std::to_string(index)); }
    void EndEdit(int32_t index) override { Record("end " + std::to_string(index)); }
    void Record(std::string call)
    {
        calls.push_back(std::move(call));
        if (onGesture)
            onGesture();
    }
    std::function<void()> onGesture;
    bool ChangeEditorSize(int32_t width, int32_t height) override
    {
        sizes.push_back({width, height});
        return true;
    }
    void SendBypassAutomation(bool on) override { bypassReports.push_back(on); }
    std::vector<std::string> calls;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<bool> bypassReports;
};

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each GUI start-up reads the saved options file, which a menu test may have written
        // in this process's user folder: every test starts as a first start-up does.
        std::remove(Str(MModule::GetDataPath_File_User(MString("GPU.xml"), false)).c_str());
        MGUIOptions::ResetToBuiltIn();
        MGUIOptions::enable = 0;
        MWindowSystemHeadless::UseFakeClock(100000);
        // File lists and folder trees wait one frame of real time for their workers and show
        // the rows later when the machine is slower than that; the dialogs' tests choose a
        // file right after opening a folder, so here they wait until the rows are there.
        m_listingWait = MFileListBox::listingWaitMilliseconds;
        m_treeWait = MDirectoryLister::waitMilliseconds;
        MFileListBox::listingWaitMilliseconds = 20000;
        MDirectoryLister::waitMilliseconds = 20000;
        MEditorGUI::ForceHeadless(true);
        MFont::InitializeLibrary();
        plugin = new CustomPlugin(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"});
        host.AttachPlugin(plugin, "VST3");
        host.SetSampleRate(48000);
        host.SetChannelCounts(2, 2);
        host.UpdateSetup(false);
    }
    void TearDown() override
    {
        // The editor is a guest in a host's GUI thread: nothing it opened ran a loop of its own.
        if (auto* native = dynamic_cast<MNativeWindowSystem*>(MEditorGUI::GetSystem()))
        {
            EXPECT_EQ(native->GetModalLoopRuns(), 0) << "a nested event loop ran in the editor's GUI";
        }
        plugin->DestroyPluginWindow();
        MWindowSystemHeadless::UseSystemClock();
        MFileListBox::listingWaitMilliseconds = m_listingWait;
        MDirectoryLister::waitMilliseconds = m_treeWait;
        MFont::ShutdownLibrary();
        MGUIOptions::ResetToBuiltIn();
        // A test's answers and recorders hold its locals: none may reach the next test.
        TestGUIServices().Reset();
    }
    MPluginEditor& Editor()
    {
        EXPECT_TRUE(plugin->CreateEditor());
        return *static_cast<MPluginEditor*>(static_cast<MEditorRootControl*>(plugin->GetEditorRoot())->GetWindow());
    }
    // A fresh build of the layout on the editor; the message it raised ("" for none).
    std::string Build(const std::string& xml)
    {
        MPluginEditor& editor = Editor();
        editor.ClearGUI();
        MXMLItem layout;
        ParseXML(layout, xml);
        try
        {
            editor.BuildGUI(&layout);
        }
        catch (const MException& error)
        {
            return Str(error.GetMessage());
        }
        return std::string();
    }

    // The editor opened into a host's window of 800 by 640; the host window (0 when the open
    // failed). Close with plugin->CloseEditor() and System().DestroyForeignWindow.
    MNativeHandle OpenInHostWindow()
    {
        const MNativeHandle parent = System().CreateForeignWindow(MRect{0, 0, 799, 639}, 0, true);
        if (!plugin->OpenEditor(parent))
            return 0;
        System().Pump();
        return parent;
    }

    // A click on the command control of the target, as its click event delivers it.
    static void ClickCommand(MPluginEditor& editor, const char* target)
    {
        auto* control = dynamic_cast<MSkinControl*>(editor.FindControl(Text(target)));
        ASSERT_NE(control, nullptr) << target;
        MEventPayload payload;
        payload.sender = control;
        control->clickEvent.ExecuteImmediately(&payload);
    }

    static MWindowSystemHeadless& System() { return *static_cast<MWindowSystemHeadless*>(MEditorGUI::GetSystem()); }

    EditHost host;
    CustomPlugin* plugin = nullptr;

private:
    int32_t m_listingWait = 8;
    int32_t m_treeWait = 8;
};
} // namespace editortest
