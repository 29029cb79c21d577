// The editor's main menu, its settings text and settings files, the A/B copy, the support
// links and the command controls' clicks.

#include "gui/editor/MPluginEditor.h"

#include "core/encoding/MBase64.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MFormatter.h"
#include "graphics/raster/MBitmap.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/editor/MEditorKeys.h"
#include "gui/editor/MSkinControls.h"
#include "gui/editor/manual/MManual.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/framework/control/MControlSystem.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MPluginConfiguration.h"
#include "plugin/MPluginDefinition.h"
#include "storage/files/MFile.h"
#include "storage/settings/MClipboard.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MFileStream.h"
#include "windowing/options/MGUIOptionsFile.h"

using namespace MEditorKeys;

namespace
{
const char kInvalidSettings[] = "Invalid settings data.";

[[noreturn]] void Fail(const MString& message)
{
    throw MException(MString(), message, MException::General);
}

// A settings tree as the editor writes it: root "settings", the whole plug-in's preset content.
void BuildSettingsTree(MAudioPlugin& plugin, MXMLItem& tree)
{
    tree.Clear();
    tree.SetName(MString("settings"));
    tree.flags |= MXMLItem::FlagPresetTree;
    plugin.BuildPresetTree(tree, MString());
}

// Only a "settings" tree with content is applied: a foreign or empty text would otherwise
// reset every parameter to its default.
void ApplySettingsTree(MAudioPlugin& plugin, MXMLItem& tree)
{
    if (!Same(tree.GetName(), "settings") || (tree.GetAttributeCount() == 0 && tree.GetSubItemCount() == 0))
        Fail(MString(kInvalidSettings));
    plugin.LoadPresetTree(tree, MString());
}
} // namespace

std::vector<MPluginEditor::MenuItem> MPluginEditor::GetMenuItems()
{
    std::vector<MenuItem> items = {
        {MString("Copy settings"), MenuCopySettings},
        {MString("Paste settings"), MenuPasteSettings},
        {MString("Save settings..."), MenuSaveSettings},
        {MString("Load settings..."), MenuLoadSettings},
        {MString(), -1},
        {MString("Undo"), MenuUndo},
        {MString("Redo"), MenuRedo},
        {MString("Default settings"), MenuDefaultSettings},
        {MString(), -1},
        {MString("Use OpenGL"), MenuOpenGL, MGUIOptions::enable.load() != 0, true},
        {MString("Sleep on silence"), MenuSleepOnSilence, MGUIOptions::pluginSleepOnSilence.load(), true},
        {MString("Tablet mode"), MenuTabletMode, MGUIOptions::tabletMode.load(), true},
    };
    if (guiCount > 1)
        items.push_back({MString("Next GUI"), MenuNextGUI});
    items.push_back({MString(), -1});
    items.push_back({MString("Save screenshot"), MenuSaveScreenshot});
    items.push_back({MString("Online help"), MenuHelp});
    items.push_back({MString("Contact support"), MenuSupport});
    items.push_back({MString("Product page"), MenuProductPage});
    return items;
}

int32_t MPluginEditor::ShowPopupMenu(const std::vector<MenuItem>& items)
{
    MPopupMenuList menu(this, MString("Menu"));
    for (const MenuItem& item : items)
    {
        if (item.code <= 0)
            continue; // the list has no separator rows
        MListItem* row = menu.AddItem(new MListItem(item.caption, -1, item.code));
        row->SetHasCheckBox(item.checkable);
        row->SetCheck(item.checked ? 1 : 0);
    }
    menu.PlaceAtPointer();
    return menu.ShowModal() == 1 ? int32_t(menu.GetChosenValue()) : 0;
}

void MPluginEditor::OnSettingsMenu()
{
    if (!showMenu)
        return;
    try
    {
        const int32_t code = showMenu(GetMenuItems());
        if (code > 0)
            OnMenuCommand(code);
    }
    catch (const MException& error)
    {
        ReportError(error.GetMessage());
    }
}

void MPluginEditor::OnMenuCommand(int32_t code)
{
    if (!m_plugin)
        return;
    switch (code)
    {
    case MenuCopySettings:
        MClipboard::SetText(GetSettingsText());
        break;
    case MenuPasteSettings:
        LoadSettingsText(MClipboard::GetText());
        break;
    case MenuSaveSettings:
    case MenuLoadSettings: {
        const MString path = chooseFile ? chooseFile(code == MenuSaveSettings) : MString();
        if (path.IsEmpty())
            break;
        if (code == MenuSaveSettings)
            SaveSettingsFile(path);
        else
            LoadSettingsFile(path);
        break;
    }
    case MenuUndo:
        m_plugin->Undo();
        break;
    case MenuRedo:
        m_plugin->Redo();
        break;
    case MenuDefaultSettings: {
        MXMLItem tree(MString("settings"));
        tree.flags |= MXMLItem::FlagPresetTree;
        const MPluginDefinition& d = m_plugin->GetDefinition();
        for (size_t m = 0; m < d.multiParameters.size(); ++m)
            if (d.multiParameters[m]->InPresets())
                tree.SetAttributeText(MXMLKey(MString::FromInteger(int64_t(m) + 1, 10, 0, u'0')),
                                      MString::FromDouble(d.multiParameters[m]->GetDefault(), 10));
        if (tree.GetAttributeCount() > 0)
            m_plugin->LoadPresetTree(tree, MString());
        break;
    }
    case MenuOpenGL:
    case MenuSleepOnSilence:
    case MenuTabletMode:
        if (code == MenuOpenGL)
            MGUIOptions::enable.store(MGUIOptions::enable.load() != 0 ? 0 : 1);
        else if (code == MenuSleepOnSilence)
            MGUIOptions::pluginSleepOnSilence.store(!MGUIOptions::pluginSleepOnSilence.load());
        else
            MGUIOptions::tabletMode.store(!MGUIOptions::tabletMode.load());
        MAudioPlugin::pluginSleepOnSilence.store(MGUIOptions::pluginSleepOnSilence.load());
        SaveGUIOptions();
        break;
    case MenuNextGUI:
        SwitchToNextGUI();
        break;
    case MenuHelp:
        OpenHelpPage();
        break;
    case MenuSupport:
        SendEmail();
        break;
    case MenuSaveScreenshot: {
        // Captured before the dialog opens, so the dialog is never part of the picture.
        MBitmap shot;
        if (!TakeScreenshot(shot))
            break;
        const MString chosen = chooseScreenshotFile ? chooseScreenshotFile() : MString();
        if (chosen.IsEmpty())
            break;
        const MString path = MManual::ScreenshotTarget(chosen, [this](const MString& question) {
            return askReplace ? askReplace(question)
                              : MMessageBox::AskQuestion(this, MCaptionRef(question, 0), false);
        });
        if (!path.IsEmpty())
            shot.SavePNG(path);
        break;
    }
    case MenuProductPage: {
        const MString address = Text(m_plugin->GetDefinition().root, "www");
        if (openAddress)
            openAddress(address);
        else
            MFile::ExecuteWWW(address);
        break;
    }
    default:
        Fail(MFormatter("Unknown menu command {0}.").Arg(code).result);
    }
}

void MPluginEditor::SwitchToNextGUI()
{
    if (!m_plugin || guiCount < 2)
        return;
    MXMLItem configuration;
    LoadGlobalConfiguration(m_plugin, configuration);
    configuration.SetAttributeInt(MXMLKey(MString("GUI")), (guiIndex + 1) % guiCount);
    SaveGlobalConfiguration(m_plugin, configuration);
    ClearGUI();
    BuildGUI(nullptr);
    RelayoutRequest();
    Invalidate();
}

MString MPluginEditor::GetSettingsText()
{
    MXMLItem tree;
    BuildSettingsTree(*m_plugin, tree);
    MMemoryStream stream;
    tree.Save(stream, true);
    return MBase64::EncodeStream(stream, true, true);
}

void MPluginEditor::LoadSettingsText(const MString& text)
{
    MString trimmed = text;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    if (trimmed.Length() < 2 || trimmed[0] != '$')
        Fail(MString(kInvalidSettings));
    MMemoryStream bytes;
    MBase64::DecodeToStream(bytes, trimmed, true);
    if (bytes.GetSize() == 0)
        Fail(MString(kInvalidSettings));
    bytes.Seek(0, 0);
    MXMLItem tree;
    try
    {
        tree.Load(bytes);
    }
    catch (const MException&)
    {
        Fail(MString(kInvalidSettings));
    }
    ApplySettingsTree(*m_plugin, tree);
}

void MPluginEditor::SaveSettingsFile(const MString& path)
{
    const MString text = GetSettingsText();
    // The file stream writes a temporary file beside the target and renames it over on Close:
    // a failed write leaves the old file as it was.
    MFileStream file(path, MFileStream::OpenWrite | MFileStream::OpenCreate);
    file.WriteLine(text);
    file.Close();
}

void MPluginEditor::LoadSettingsFile(const MString& path)
{
    MXMLItem tree;
    {
        MFileStream file(path, MFileStream::OpenRead | MFileStream::OpenRegularOnly);
        const int64_t size = file.GetSize();
        std::string bytes(size_t(std::max<int64_t>(0, std::min<int64_t>(size, int64_t(64) << 20))), '\0');
        file.ReadExactly(bytes.data(), int64_t(bytes.size()));
        if (!bytes.empty() && bytes[0] == '$')
        {
            LoadSettingsText(MString::FromCString(bytes.c_str()));
            return;
        }
        MMemoryStream stream;
        stream.Write(bytes.data(), int64_t(bytes.size()));
        stream.Seek(0, 0);
        tree.Load(stream);
    }
    ApplySettingsTree(*m_plugin, tree);
}

void MPluginEditor::OnCopyABClick(uint8_t keyState)
{
    try
    {
        if (keyState & MInputEvent::Ctrl)
            OnMenuCommand(MenuSaveSettings);
        else if (keyState & MInputEvent::Alt)
            OnMenuCommand(MenuLoadSettings);
        else
            m_plugin->CopyBankToOther();
    }
    catch (const MException& error)
    {
        ReportError(error.GetMessage());
    }
}

void MPluginEditor::OpenHelpPage()
{
    const MXMLItem& root = m_plugin->GetDefinition().root;
    const MString address = Text(root, "wwwhelp", Text(root, "www"));
    if (openAddress)
        openAddress(address);
    else
        MFile::ExecuteWWW(address);
}

void MPluginEditor::SendEmail()
{
    const MString address = Text(m_plugin->GetDefinition().root, "email");
    if (openAddress)
    {
        MString mail("mailto:");
        mail.Append(address);
        openAddress(mail);
    }
    else
        MFile::ExecuteMail(address, m_plugin->pluginName);
}

MString MPluginEditor::CurrentPresetText()
{
    if (!m_plugin || !m_plugin->definition)
        return MString();
    MPluginPresetList& list = m_plugin->definition->presetList;
    const int32_t bank = m_plugin->definition->currentBank & 1;
    if (list.names[bank].empty())
        return MString();
    MString text;
    const bool folders = Int(m_plugin->definition->root, "presetfolders", 1) != 0;
    if (folders && !list.folders[bank].empty() && !list.folders[bank][0].IsEmpty())
    {
        text = list.folders[bank][0];
        text.Append(" / ");
    }
    text.Append(list.names[bank][0]);
    return text;
}

void MPluginEditor::OnCommandClick(MEventPayload* payload)
{
    MSkinControl* control = nullptr;
    for (MSkinControl* command : m_commands)
        if (static_cast<void*>(command) == payload->sender)
            control = command;
    if (!control || !m_plugin)
        return;
    try
    {
        const MString& target = control->GetId();
        if (Same(target, "bypass"))
            m_plugin->ToggleBypass();
        else if (Same(target, "presetprev") || Same(target, "presetnext"))
            m_plugin->StepPreset(Same(target, "presetnext") ? 1 : -1, control->text);
        else if (Same(target, "menu"))
            OnSettingsMenu();
        else if (Same(target, "copyab"))
            OnCopyABClick(MControlSystem() ? MControlSystem()->GetButtonsAndModifiers() : 0);
        else if (Same(target, "ab"))
            m_plugin->SwitchBank();
        else if (Same(target, "gui"))
            SwitchToNextGUI();
        Refresh();
    }
    catch (const MException& error)
    {
        ReportError(error.GetMessage());
    }
}
