// The editor's main menu, its settings text and settings files, the A/B copy, the support
// links and the command controls' clicks.

#include "gui/editor/MPluginEditor.h"

#include "core/encoding/MBase64.h"
#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MFormatter.h"
#include "graphics/raster/MBitmap.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/dialogs/MNativeFileDialog.h"
#include "gui/browsers/files/MFileSelector.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/editor/MEditorControlView.h"
#include "gui/editor/MEditorKeys.h"
#include "gui/editor/MSkinControls.h"
#include "gui/editor/dialogs/MPresetPanel.h"
#include "gui/editor/manual/MManual.h"
#include "gui/framework/control/MControlSystem.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/services/MGUIServices.h"
#include "modular/macros/MMultiParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MPluginConfiguration.h"
#include "plugin/MPluginDefinition.h"
#include "storage/files/MFile.h"
#include "storage/settings/MClipboard.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MFileStream.h"
#include "windowing/options/MGUIOptionsFile.h"

#include <memory>

using namespace MEditorKeys;

namespace
{
// Shared by the loaders below, so malformed data and a well-formed tree with a foreign root give
// the user the same message.
const char kInvalidSettings[] = "Invalid settings data.";

// Failures below leave as an MException. The menu callback and the click handlers catch that type
// and hand its message to ReportError, so text passed here is read by the user.
[[noreturn]] void Fail(const MString& message)
{
    throw MException(MString(), message, MException::General);
}

// A settings tree as the editor writes it: root "settings", the whole plug-in's preset content.
void BuildSettingsTree(MAudioPlugin& plugin, MXMLItem& tree)
{
    tree.Clear();
    tree.SetName(MString("settings"));
    // The flag and the root name are set before BuildPresetTree adds the content.
    // ApplySettingsTree tests for this same name, so a change here must be made there too or the
    // editor rejects its own settings.
    tree.flags |= MXMLItem::FlagPresetTree;
    plugin.BuildPresetTree(tree, MString());
}

// Any form the settings-tree loader reads, from bytes in memory.
void LoadTree(MXMLItem& tree, const void* data, int64_t size)
{
    MMemoryStream stream;
    stream.Write(data, size);
    // Writing leaves the position at the end of the data, so without this rewind the loader would
    // start reading where nothing is left.
    stream.Seek(0, MStream::FromStart);
    tree.Load(stream);
}

// Only a "settings" tree with content is applied: a foreign or empty text would otherwise
// reset every parameter to its default.
void ApplySettingsTree(MAudioPlugin& plugin, MXMLItem& tree)
{
    // The test comes before LoadPresetTree, so a rejected tree throws while the plug-in's current
    // settings are still untouched. One attribute or one sub-item on the root is enough to count
    // as content.
    if (!Same(tree.GetName(), "settings") || (tree.GetAttributeCount() == 0 && tree.GetSubItemCount() == 0))
        Fail(MString(kInvalidSettings));
    plugin.LoadPresetTree(tree, MString());
}
} // namespace

namespace
{
// The definition's "menu" items: the macros behind the switch rows (in row order) and whether
// "oversampling" asked for its rows. A missing target, or a macro number that does not
// exist, is an error of the definition.
struct MenuEntries
{
    // Negative, so it can never collide with a macro index, which starts at 0.
    static constexpr int32_t kOversampling = -1;
    std::vector<int32_t> macros; // indices into the editor's macros
    std::vector<int32_t> rows;   // in document order: a macro's index, or kOversampling
    bool any = false;
};

// Called both when the rows are built and again when a switch row is chosen. Both calls walk the
// items in document order, so the position of a macro in the list means the same macro in each,
// provided the definition and the number of macros have not changed in between. It throws on the
// first bad target, so no partial list is returned.
MenuEntries ReadMenuEntries(MXMLItem& root, int32_t macroCount)
{
    MenuEntries entries;
    MXMLSubItemIterator items;
    items.Start(root, MString("menu"));
    while (items.Next())
    {
        MXMLItem& item = *items.GetCurrent();
        entries.any = true;
        const MString target = item.GetRequiredAttribute(MXMLKey(MString("target"))).ToString();
        MString plain = target;
        plain.RemoveAccents();
        if (Same(plain, "oversampling"))
        {
            entries.rows.push_back(MenuEntries::kOversampling);
            continue;
        }
        // Reads leading digits only: "3" and "3x" both give 3, and a text without leading digits
        // stays at 0 and is rejected below. The running value is capped at 2^31, so a very long
        // number cannot overflow the 64-bit arithmetic and still ends up far above any real macro
        // count.
        int64_t n = 0;
        int32_t i = target.Length() > 0 && target[0] == '-' ? 1 : 0;
        for (; i < target.Length() && target[i] >= '0' && target[i] <= '9'; ++i)
            n = std::min<int64_t>(n * 10 + (target[i] - '0'), int64_t(1) << 31);
        if (target.Length() > 0 && target[0] == '-')
            n = -n;
        if (n < 1 || n > macroCount)
            Fail(MFormatter("Menu item attached to multiparameter {0} by specifying '{2}' (mp count is {1}).")
                     .Arg(int32_t(n - 1))
                     .Arg(macroCount)
                     .Arg(target)
                     .result);
        // Targets count from 1 and m_macros from 0, so target "3" is stored as 2. The same macro
        // named twice gets two entries, and so two rows with separate codes.
        entries.macros.push_back(int32_t(n - 1));
        entries.rows.push_back(int32_t(n - 1));
    }
    return entries;
}

const char* Check(bool on)
{
    return on ? "checkboxon" : "checkboxoff";
}

MString Formatted(const char* pattern, const MString& a, const MString& b, const MString& c = MString())
{
    return MFormatter(MString::FromCString(pattern)).Arg(a).Arg(b).Arg(c).result;
}
} // namespace

// Builds the rows afresh from the current state, so ticks and captions are right for the moment
// the menu opens. A bad menu target in the definition throws from here. Without a plug-in the list
// is empty. An entry made with empty braces is a separator, which OnSettingsMenu recognises by its
// MenuNone code.
std::vector<MPluginEditor::MenuItem> MPluginEditor::GetMenuItems()
{
    std::vector<MenuItem> items;
    if (!m_plugin)
        return items;
    MPluginDefinition& d = m_plugin->GetDefinition();
    const MenuEntries entries = ReadMenuEntries(d.root, int32_t(m_macros.size()));
    // Counts macro rows only, because OnMenuCommand uses the offset as an index into
    // entries.macros, not into rows. With targets "2", "oversampling", "1", rows is {1, -1, 0} and
    // macros is {1, 0}: the first switch gets MenuMacroSwitch + 0 and the last MenuMacroSwitch +
    // 1, whatever number of oversampling rows lies between them.
    int32_t k = 0;
    for (const int32_t row : entries.rows)
    {
        if (row != MenuEntries::kOversampling)
        {
            const MMultiParameter& multi = *m_macros[size_t(row)].multi;
            // The 0.5 threshold must match the one in OnMenuCommand, or a click could set the
            // switch to the state the tick already shows.
            items.push_back({multi.Name, MenuMacroSwitch + k++, Check(multi.GetValue() >= 0.5)});
            continue;
        }
        items.push_back({MString("Oversampling OFF"), MenuOversampling, Check(d.oversamplingChoice == 0)});
        // The choice is an exponent, not a factor: with oversamplingChoiceMax at 3 the rows read
        // 2x, 4x and 8x for n = 1, 2 and 3, and n = 0 is the OFF row above.
        for (int32_t n = 1; n <= d.oversamplingChoiceMax; ++n)
            items.push_back({MFormatter("Oversampling {0}x").Arg(int32_t(1) << n).result,
                             MenuOversampling + n, Check(d.oversamplingChoice == n)});
    }
    if (entries.any)
        items.push_back({});
    static const char* const zoomIcons[] = {"zoomout", "zoomout", "zoomdefault", "zoomin", "zoomin"};
    // The row index v serves three things at once: the percentage, the icon and the code. The five
    // zoom codes must therefore be consecutive and in the order of kZoomPercents.
    for (int32_t v = 0; v < 5; ++v)
    {
        MString caption = MString::FromInteger(kZoomPercents[v], 10, 0, u' ');
        caption.Append("%");
        items.push_back({caption, MenuSize50 + v, zoomIcons[v]});
    }
    items.push_back({MString("Copy settings"), MenuCopySettings, "clipboardcopy"});
    items.push_back({MString("Paste settings"), MenuPasteSettings, "clipboardpaste"});
    items.push_back({MString("Save screenshot"), MenuSaveScreenshot, "save"});
    items.push_back({});
    items.push_back({MString("WWW"), MenuWWW, "www"});
    items.push_back({MString("Documentation"), MenuDocumentation, "help"});
    items.push_back({MString("Contact support"), MenuSupport, "mail"});
    items.push_back({MString("Open presets folder"), MenuPresetsFolder, "directory"});
    MString version("Version: ");
    version.Append(versionText);
    items.push_back({version, MenuVersion, "www"});
    items.push_back({});
    items.push_back({MString("GPU acceleration"), MenuGPU, Check(MGUIOptions::enable.load() != 0)});
    const uint32_t options = m_plugin->options.load();
    if (options & MAudioPlugin::OptSleepAllowed)
    {
        const bool sleepOn = MGUIOptions::pluginSleepOnSilence.load();
        items.push_back({MString("Intelligent sleep on silence"), MenuSleepOnSilence, Check(sleepOn)});
        if (sleepOn)
        {
            // A plug-in with a parent counts as asleep here only if it carries OptSleepWhenHosted;
            // one without a parent needs no such option. The row is informative: its code falls
            // through to the default case of OnMenuCommand.
            const bool asleep =
                m_plugin->IsAsleep() && ((options & MAudioPlugin::OptSleepWhenHosted) || !m_plugin->parent);
            MString status("Current status: ");
            status.Append(MString::FromCString(asleep ? "Disabled" : "Active"));
            items.push_back({status, MenuSleepStatus, "signal"});
        }
    }
    items.push_back({MString("Tablet mode"), MenuTabletMode, Check(MGUIOptions::tabletMode.load())});
    return items;
}

MPopupMenuList* MPluginEditor::GetOpenMenu() const
{
    // The cast relies on m_openMenu being given nothing but the MPopupMenuList made in
    // OnSettingsMenu. Once that menu has gone the watch yields null, and so does this.
    return static_cast<MPopupMenuList*>(m_openMenu.Get());
}

void MPluginEditor::OnSettingsMenu()
{
    // At most one menu is open: a second request closes the first before building its own.
    if (MControl* open = m_openMenu.Get())
        open->Close();
    try
    {
        // The items are collected before the menu window is created, so a definition error throws
        // without leaving a half-filled menu behind.
        const std::vector<MenuItem> items = GetMenuItems();
        auto* menu = new MPopupMenuList(this, MString("Menu"));
        for (const MenuItem& item : items)
        {
            if (item.code == MenuNone)
                menu->AddSeparator();
            else
                menu->AddItem(new MListItem(item.caption, MKeywords::IconIndex(item.icon), item.code));
        }
        m_openMenu = menu->Watch();
        // The menu is the editor's owned window: it goes with the editor, and then this never runs.
        menu->ShowAsync(
            [this, menu](int32_t result) {
                // Any other result means the menu closed without a choice, and then GetChosenValue
                // must not be acted on.
                if (result != 1)
                    return;
                // The callback runs when the menu is answered, possibly long after OnSettingsMenu
                // has returned, so the outer try does not cover it and errors must be caught here.
                try
                {
                    OnMenuCommand(int32_t(menu->GetChosenValue()));
                }
                catch (const MException& error)
                {
                    ReportError(error.GetMessage());
                }
            },
            true);
    }
    catch (const MException& error)
    {
        ReportError(error.GetMessage());
    }
}

void MPluginEditor::SetZoom(int32_t percent)
{
    // FitToRoom may shrink the wanted size. If it changed neither dimension, the exact zoom size
    // is used without rounding.
    const MSize wanted = GetZoomSize(percent), fitted = FitToRoom(wanted);
    // A fitted size is rounded as the host's own resizes are, so that the host's window and
    // the editor agree on it.
    ResizeWindow(fitted.width == wanted.width && fitted.height == wanted.height ? wanted
                                                                                : ConstrainSize(fitted));
}

// Dispatches by code range. The zoom codes are lowest, then the single commands, then the macro
// switches from MenuMacroSwitch, with the oversampling choices from MenuOversampling on top. The
// order of the tests depends on this layout: the oversampling range has to be tested before the
// macro range, whose test has no upper bound of its own. Exceptions pass through to the caller,
// except those in the screenshot callbacks, which run later and catch their own.
void MPluginEditor::OnMenuCommand(int32_t code)
{
    if (!m_plugin || code < 0)
        return;
    MPluginDefinition& d = m_plugin->GetDefinition();
    // A set hook replaces the system browser altogether, which lets the owner of the editor decide
    // what happens to an address.
    auto open = [this](const MString& address) {
        if (openAddress)
            openAddress(address);
        else
            MFile::ExecuteWWW(address);
    };
    if (code <= MenuSize200)
    {
        // The code itself is the index, which holds only while the zoom codes start at 0.
        SetZoom(kZoomPercents[code]);
        return;
    }
    if (code >= MenuOversampling)
    {
        const int32_t n = code - MenuOversampling;
        if (n > d.oversamplingChoiceMax)
            return;
        // ApplyOversamplingChoice is not handed the factor, so the choice has to be in the
        // definition before the call.
        if (d.oversamplingChoice != n)
            d.oversamplingChoice = n;
        m_plugin->ApplyOversamplingChoice(true);
        return;
    }
    if (code >= MenuMacroSwitch)
    {
        // The list is read again rather than kept from the time the menu was built, and k is
        // checked against it, so a code beyond the current switches does nothing.
        const MenuEntries entries = ReadMenuEntries(d.root, int32_t(m_macros.size()));
        const size_t k = size_t(code - MenuMacroSwitch);
        if (k >= entries.macros.size())
            return;
        const MEditorMacro& macro = m_macros[size_t(entries.macros[k])];
        // A value of exactly 0.5 counts as on and goes to 0.0; 0.49 counts as off and goes to 1.0.
        MEditMacroOnce(m_plugin, macro.multi, macro.row, macro.multi->GetValue() < 0.5 ? 1.0 : 0.0);
        return;
    }
    switch (code)
    {
    case MenuWWW:
        open(Formatted("{0}/{1}/", productWebAddress, Text(d.root, "name", m_plugin->GetPluginName())));
        break;
    case MenuDocumentation:
        OpenHelpPage();
        break;
    case MenuSupport:
        SendEmail();
        break;
    case MenuPresetsFolder: {
        const MString folder = m_plugin->GetPresetRoot(MString(), false);
        if (openFolder)
            openFolder(folder);
        else
            MFile::Execute(folder, nullptr, MString(), false, true);
        break;
    }
    case MenuVersion:
        open(Formatted("{0}/{1}/version-check?v={2}", productWebAddress,
                       Text(d.root, "name", m_plugin->GetPluginName()), versionText));
        break;
    case MenuSaveScreenshot: {
        // Captured before the dialog opens, so the dialog is never part of the picture.
        auto shot = std::make_shared<MBitmap>();
        MString why;
        if (!TakeScreenshot(*shot, &why))
        {
            ReportError(why);
            break;
        }
        // The dialog may be answered after the editor has been destroyed. The watch then tests
        // false, and it must be tested before anything touches this. The inner callback tests it
        // again, because ScreenshotTarget may call back later still.
        const MControlWatch self = Watch();
        GetServices().AskFile(
            this, true, MString("Save screenshot"), MString("SaveScreenshot"), {{MString("PNG files"), MString("png")}},
            true, [this, self, shot](const MString& chosen) {
                if (!self)
                    return;
                MManual::ScreenshotTarget(this, chosen, [this, self, shot](const MString& path) {
                    if (!self)
                        return;
                    try
                    {
                        shot->SavePNG(path);
                    }
                    catch (const MException& error)
                    {
                        ReportError(error.GetMessage());
                    }
                });
            });
        break;
    }
    case MenuCopySettings:
        MClipboard::SetText(GetSettingsText());
        break;
    case MenuPasteSettings:
        LoadSettingsText(MClipboard::GetText());
        break;
    case MenuGPU:
    case MenuSleepOnSilence:
    case MenuTabletMode:
        // The GPU option is a number, not a flag: turning it off stores 0 and turning it on stores
        // 2, while the menu ticks any value other than 0. The other two are plain toggles.
        if (code == MenuGPU)
            MGUIOptions::enable.store(MGUIOptions::enable.load() == 0 ? 2 : 0);
        else if (code == MenuSleepOnSilence)
            MGUIOptions::pluginSleepOnSilence.store(!MGUIOptions::pluginSleepOnSilence.load());
        else
            MGUIOptions::tabletMode.store(!MGUIOptions::tabletMode.load());
        // MAudioPlugin keeps its own copy of the sleep flag, which must follow the GUI option for
        // the new setting to reach it. The copy is harmlessly refreshed for the other two options
        // as well.
        MAudioPlugin::pluginSleepOnSilence.store(MGUIOptions::pluginSleepOnSilence.load());
        SaveGUIOptions();
        break;
    default:
        break; // the status row and codes without an entry do nothing
    }
}

void MPluginEditor::OpenWebPage()
{
    const MString address = Text(m_plugin->GetDefinition().root, "www");
    if (openAddress)
        openAddress(address);
    else
        MFile::ExecuteWWW(address);
}

// Moves on by way of the stored configuration: the next index is saved first, and then the
// controls are torn down and built again. Since ClearGUI removes the controls, this must not run
// inside one of their event handlers; the "gui" command therefore posts nextGUIEvent instead of
// calling it.
void MPluginEditor::SwitchToNextGUI()
{
    if (!m_plugin)
        return;
    // One variant rebuilds the same layout.
    MXMLItem configuration;
    // The whole configuration is loaded before one attribute is changed, so that saving it back
    // keeps the other settings.
    LoadGlobalConfiguration(m_plugin, configuration);
    configuration.SetAttributeInt(MXMLKey(MString("GUI")), guiIndex + 1);
    SaveGlobalConfiguration(m_plugin, configuration);
    ClearGUI();
    BuildGUI(nullptr);
    RelayoutRequest();
    Invalidate();
}

// Serialises the whole plug-in to a tree, the tree to a stream in memory and the stream to Base64
// text. The clipboard and the settings files share this text, and LoadSettingsText reads it back.
// It needs a plug-in, since m_plugin is not tested here.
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
    // Every form the settings-tree loader reads: binary, XML text, "$" and Base64, each plain
    // or compressed. Only the root check below decides whether it is ours.
    MString trimmed = text;
    // Text from the clipboard often carries stray blanks or a line break, and SaveSettingsFile
    // ends its text with one. The loader tells the forms apart by how the data starts, so leading
    // blanks have to go.
    trimmed.TrimLeft();
    trimmed.TrimRight();
    if (trimmed.IsEmpty())
        Fail(MString(kInvalidSettings));
    const MBuffer bytes = MTextToUTF8(trimmed, false);
    MXMLItem tree;
    try
    {
        LoadTree(tree, bytes.GetData(), bytes.GetSize());
    }
    catch (const MException&)
    {
        // Whatever the loader objected to becomes one plain message. The tree is local and nothing
        // has been applied yet, so the plug-in keeps its settings.
        Fail(MString(kInvalidSettings));
    }
    ApplySettingsTree(*m_plugin, tree);
}

void MPluginEditor::SaveSettingsFile(const MString& path)
{
    // The text is made before the file is opened, so a failure while collecting the settings never
    // reaches the target file.
    const MString text = GetSettingsText();
    // The file stream writes a temporary file beside the target and renames it over on Close:
    // a failed write leaves the old file as it was.
    MFileStream file(path, MFileStream::OpenWrite | MFileStream::OpenCreate);
    file.WriteLine(text);
    file.Close();
}

// Accepts the text form written by SaveSettingsFile as well as the binary and XML forms. Text
// starting with "$" takes the route through LoadSettingsText; the rest goes to the loader as raw
// bytes.
void MPluginEditor::LoadSettingsFile(const MString& path)
{
    MXMLItem tree;
    {
        MFileStream file(path, MFileStream::OpenRead | MFileStream::OpenRegularOnly);
        const int64_t size = file.GetSize();
        // Bounds the memory taken for a wrongly chosen file: at most 64 MiB (64 << 20 bytes) are
        // read, and a negative size counts as 0.
        std::string bytes(size_t(std::max<int64_t>(0, std::min<int64_t>(size, int64_t(64) << 20))), '\0');
        file.ReadExactly(bytes.data(), int64_t(bytes.size()));
        // Only the "$" form may pass through a C string. Binary data can contain zero bytes, at
        // which the conversion would stop.
        if (!bytes.empty() && bytes[0] == '$')
        {
            LoadSettingsText(MString::FromCString(bytes.c_str()));
            return;
        }
        LoadTree(tree, bytes.data(), int64_t(bytes.size()));
    }
    // Outside the inner block, so the file is already closed while the settings are being applied.
    ApplySettingsTree(*m_plugin, tree);
}

void MPluginEditor::ChooseSettingsFile(bool save, std::function<void(const MString&)> chosen)
{
    // Saving and loading share one dialog name, so both remember the same folder.
    GetServices().AskFile(this, save, MString(save ? "Save settings" : "Load settings"), MString("SaveSettings"),
                          {{MString("Settings files"), MString("settings")}}, false, std::move(chosen));
}

// A plain click copies the current bank to the other one, while the modifiers turn the same
// control into save or load. The outer try covers the copy and the opening of the dialog; the
// callback has its own, because it can run after this method has returned.
void MPluginEditor::OnCopyABClick(uint8_t keyState)
{
    try
    {
        if (keyState & (MInputEvent::Ctrl | MInputEvent::Alt))
        {
            // Ctrl saves (also with Alt), Alt alone loads.
            const bool save = (keyState & MInputEvent::Ctrl) != 0;
            const MControlWatch self = Watch();
            ChooseSettingsFile(save, [this, self, save](const MString& path) {
                if (!self)
                    return;
                try
                {
                    if (save)
                        SaveSettingsFile(path);
                    else
                        LoadSettingsFile(path);
                }
                catch (const MException& error)
                {
                    ReportError(error.GetMessage());
                }
            });
        }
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
    // A definition without "wwwhelp" falls back to its "www" address.
    const MString address = Text(root, "wwwhelp", Text(root, "www"));
    if (openAddress)
        openAddress(address);
    else
        MFile::ExecuteWWW(address);
}

void MPluginEditor::SendEmail()
{
    const MString address = Text(m_plugin->GetDefinition().root, "email");
    // The hook takes complete addresses, so the mail scheme is added for it; ExecuteMail takes the
    // bare address and the plug-in's name.
    if (openAddress)
    {
        MString mail("mailto:");
        mail.Append(address);
        openAddress(mail);
    }
    else
        MFile::ExecuteMail(address, m_plugin->pluginName);
}

// Gives the text for the current bank's preset, taken from entry 0 of that bank's lists. With
// folder "Drums" and name "Kick" the result is "Drums / Kick"; with presetfolders set to 0, or an
// empty folder, it is just "Kick". No plug-in, no definition or no name gives an empty text.
MString MPluginEditor::CurrentPresetText()
{
    if (!m_plugin || !m_plugin->definition)
        return MString();
    MPluginPresetList& list = m_plugin->definition->presetList;
    // The mask keeps the index at 0 or 1, one for each of the two banks.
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

void MPluginEditor::ClosePresetPanel()
{
    m_presetPanel.reset();
}

// Returns the new panel, or null when the call closed one or there is no plug-in. The editor owns
// the panel, so the pointer is good only until the next toggle or ClosePresetPanel.
MPresetPanel* MPluginEditor::TogglePresetPanel(MControl* at)
{
    if (!m_plugin)
        return nullptr;
    if (m_presetPanel)
    {
        const MSize shownSize = m_presetPanel->GetEffectiveSize();
        // The panel object can outlive its window being visible. Only a panel that is really on
        // screen is treated as closed by this click; a hidden or zero-sized one is discarded and a
        // new one opened in its place, so the user need not click twice.
        const bool shown = m_presetPanel->IsVisibleInTree() && shownSize.width > 0 && shownSize.height > 0;
        m_presetPanel.reset();
        if (shown)
            return nullptr; // the click closed it
    }
    try
    {
        m_presetPanel = std::make_unique<MPresetPanel>(this, *m_plugin, MString());
        if (at)
            m_presetPanel->PlaceNextTo(at, true);
        m_presetPanel->ShowNative();
    }
    catch (const MException&)
    {
        m_presetPanel.reset(); // a panel that failed to build is not kept
        throw;
    }
    return m_presetPanel.get();
}

// Receives the click event of the command controls, finds the sender among m_commands and runs the
// command named by the control's ID. Errors from any command end in ReportError.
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
        const uint8_t keys = MControlSystem() ? MControlSystem()->GetButtonsAndModifiers() : 0;
        using Run = void (*)(MPluginEditor & e, MAudioPlugin & p, MSkinControl & c, uint8_t keys);
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // can be static, shared by every editor. Whatever a command needs must therefore come in
        // through its four arguments.
        static const std::pair<const char*, Run> commands[] = {
            {"bypass",
             [](MPluginEditor&, MAudioPlugin& p, MSkinControl&, uint8_t) {
                 p.ToggleBypass();
                 if (MAudioPluginInterface* host = p.hostInterface)
                     host->ToHost([host, on = p.IsBypassed()] { host->SendBypassAutomation(on); });
             }},
            {"a", [](MPluginEditor&, MAudioPlugin& p, MSkinControl&, uint8_t) { p.SwitchBank(); }},
            {"b", [](MPluginEditor&, MAudioPlugin& p, MSkinControl&, uint8_t) { p.SwitchBank(); }},
            {"ab", [](MPluginEditor&, MAudioPlugin& p, MSkinControl&, uint8_t) { p.SwitchBank(); }},
            {"undo", [](MPluginEditor&, MAudioPlugin& p, MSkinControl&, uint8_t) { p.Undo(); }},
            {"redo", [](MPluginEditor&, MAudioPlugin& p, MSkinControl&, uint8_t) { p.Redo(); }},
            {"www", [](MPluginEditor& e, MAudioPlugin&, MSkinControl&, uint8_t) { e.OpenWebPage(); }},
            {"help", [](MPluginEditor& e, MAudioPlugin&, MSkinControl&, uint8_t) { e.OpenHelpPage(); }},
            {"email", [](MPluginEditor& e, MAudioPlugin&, MSkinControl&, uint8_t) { e.SendEmail(); }},
            {"random", [](MPluginEditor&, MAudioPlugin& p, MSkinControl&,
                          uint8_t keys) { p.RandomizePreset(MString(), (keys & MInputEvent::Ctrl) != 0); }},
            {"panic", [](MPluginEditor&, MAudioPlugin& p, MSkinControl&, uint8_t) { p.Reset(); }},
            {"oversampling",
             [](MPluginEditor&, MAudioPlugin& p, MSkinControl&, uint8_t) {
                 // The switch steps through the factors the definition allows: 1, 2, 4, ...
                 MPluginDefinition& d = p.GetDefinition();
                 // With a maximum of 3 the choice runs 0, 1, 2, 3 and back to 0. Testing with >=
                 // also brings a stored choice above the maximum back to 0.
                 d.oversamplingChoice =
                     d.oversamplingChoice >= d.oversamplingChoiceMax ? 0 : d.oversamplingChoice + 1;
                 p.ApplyOversamplingChoice(true);
             }},
            {"presetprev",
             [](MPluginEditor&, MAudioPlugin& p, MSkinControl& c, uint8_t) { p.StepPreset(-1, c.text); }},
            {"presetnext",
             [](MPluginEditor&, MAudioPlugin& p, MSkinControl& c, uint8_t) { p.StepPreset(1, c.text); }},
            {"menu", [](MPluginEditor& e, MAudioPlugin&, MSkinControl&, uint8_t) { e.OnSettingsMenu(); }},
            {"copyab",
             [](MPluginEditor& e, MAudioPlugin&, MSkinControl&, uint8_t keys) { e.OnCopyABClick(keys); }},
            // The rebuild deletes the clicked control: it runs from the event queue.
            {"gui", [](MPluginEditor& e, MAudioPlugin&, MSkinControl&,
                       uint8_t) { e.nextGUIEvent.Post(nullptr, MEventPayload{}); }},
            {"presets",
             [](MPluginEditor& e, MAudioPlugin&, MSkinControl& c, uint8_t) { e.TogglePresetPanel(&c); }},
        };
        // Any other name is a switch that does nothing.
        for (const auto& [name, run] : commands)
            if (Same(target, name))
            {
                run(*this, *m_plugin, *control, keys);
                break;
            }
        // Runs after unknown names too, so the controls show the state the command left. A command
        // that throws skips it.
        Refresh();
    }
    catch (const MException& error)
    {
        ReportError(error.GetMessage());
    }
}
