#include "gui/editor/MGUIInstall.h"

#include "gui/browsers/install/MBrowsers.h"
#include "gui/controls/MStandardControls.h"
#include "gui/editor/MPluginEditor.h"
#include "gui/elements/dialogs/MColorSettingsWindow.h"
#include "gui/elements/factories/MElementFactories.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "gui/styles/MTexturedStyle.h"
#include "plugin/presets/MPresetManager.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/styles/MStyleBase.h"

#include <mutex>

namespace
{
const char* const kElementNames[] = {
    "control",       "panel",          "display",     "editor",
    "container",     "static",         "label",       "multilinestatic",
    "button",        "repeaterbutton", "checkbox",    "comboedit",
    "edit",          "multilineedit",  "tabset",      "listbox",
    "treecontrol",   "menubar",        "progressbar", "scrollbar",
    "tracker",       "vtracker",       "rotator",     "knob",
    "valuebutton",   "zoomer",         "splitter",    "switcher",
    "selector",      "directorytree",  "coloreditor", "colorselectbutton",
    "filelistbox",   "fileselector",   "grapheditor", "signalgeneratoreditor",
    "vector2deditor"};
const char* const kValueTypes[] = {"int",
                                   "int32",
                                   "int64",
                                   "int16",
                                   "float",
                                   "double",
                                   "stepdouble",
                                   "percents",
                                   "signalgeneratorshape",
                                   "frequency",
                                   "frequencylog",
                                   "frequencylinear",
                                   "volume",
                                   "panorama",
                                   "pitch",
                                   "timems",
                                   "stdicon",
                                   "stdbitmap",
                                   "stdcursor",
                                   "stdfont",
                                   "stdcolor",
                                   "horizontalobjectlayout",
                                   "verticalobjectlayout",
                                   "language",
                                   "country",
                                   "threadpriority",
                                   "controltype",
                                   "captiontype",
                                   "modalvalue",
                                   "checkboxstate"};
const char* const kItemKinds[] = {"",       "units", "image", "text",  "set",    "slider",
                                  "switch", "menu",  "xypad", "order", "needle", "textbutton"};
// The editor builder's own kinds: analysis displays, locks, bar meters and the strip control.
const char* const kBuildKinds[] = {"analyzer", "tuner", "lock",   "meter", "",
                                   "switch",   "text",  "needle", "slider"};
} // namespace

void MInstallGUI()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Description elements and image controls, lowest library first: a higher library's
        // maker replaces a plain stand-in.
        // The standard controls install the image controls too.
        MStandardControls::Install();
        // The style before the module starts: the module takes its style from this maker.
        MTexturedStyle::Install();
        MInstallColorSettingsWindow();
        // Typed values and editors of descriptions, caption buttons.
        MElementFactories::Install();
        // File browsers and the preset window.
        MBrowsers::Install();
        MPluginEditor::InstallBuildKinds();
    });
}

std::vector<std::string> MMissingGUIServices()
{
    std::vector<std::string> missing;
    auto need = [&](bool set, const char* name) {
        if (!set)
            missing.emplace_back(name);
    };
    // What a lower library may ask of the editor is the services interface (MEditorServices):
    // nothing of it can be left out. What remains here are the makers of styles and windows
    // that a lower library builds from, and the registry's names.
    need(MTexturedStyle::ownCaptionButtons != nullptr, "MTexturedStyle::ownCaptionButtons");
    need(MTexturedStyle::settingsWindowMaker != nullptr, "MTexturedStyle::settingsWindowMaker");
    need(MWindowsModule::defaultStyleMaker != nullptr, "MWindowsModule::defaultStyleMaker");
    const MStyleFactory styles = MSetStyleFactory(nullptr);
    MSetStyleFactory(styles);
    need(styles != nullptr, "MSetStyleFactory");
    need(MPresetManager::GetPresetUI() != nullptr, "preset window");
    // Every control element and value type of descriptions and every item kind of the skinned editor, each
    // added by the library that holds its class.
    for (const char* name : kElementNames)
        if (!MControlTypeRegistry::FindControlMaker(name))
            missing.push_back(std::string("element \"") + name + "\"");
    const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
    for (const char* type : kValueTypes)
        if (!registry.FindValueType(MTextRef::Narrow(type, MTextLength(type))))
            missing.push_back(std::string("value type \"") + type + "\"");
    for (const char* kind : kItemKinds)
        if (!registry.FindItemMaker(MTextRef::Narrow(kind, MTextLength(kind))))
            missing.push_back(std::string("item kind \"") + kind + "\"");
    for (const char* kind : kBuildKinds)
        if (!registry.FindBuildMaker(MTextRef::Narrow(kind, MTextLength(kind))))
            missing.push_back(std::string("builder kind \"") + kind + "\"");
    return missing;
}
