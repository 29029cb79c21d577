// The textured style: loading, reading the look elements, the per-kind table and the
// geometry answers.

#include "gui/styles/MTexturedStyle.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MStringArray.h"
#include "gui/framework/control/MControl.h"
#include "gui/styles/MBuiltInStyle.h"
#include "gui/styles/MCaptionData.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/MStyleSettingsPresets.h"
#include "storage/files/MFile.h"
#include "storage/resources/MResourceLibrary.h"
#include "storage/resources/MResourceRegistry.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/system/MWindowSystem.h"

#include <algorithm>
#include <cmath>

namespace
{
// The cast is unchecked, so each control handed to this style must really be an MControl.
MControl& Control(MControlBase* control)
{
    return *static_cast<MControl*>(control);
}

// Tells an item that merely exists from one that defines something. ReadElements needs this for
// "vtracker", where an empty item has to count as missing.
bool HasContent(const MXMLItem& item)
{
    return item.GetAttributeCount() > 0 || item.GetSubItemCount() > 0;
}

// These numbers index the rows of FillKindTable and the kinds array: kKnob = 14 belongs to
// rows[14], which takes its values from the knob look. Both places must change together.
constexpr int32_t kButton = 8, kCaptionButton = 9, kTracker = 11, kVTracker = 12, kRotator = 13, kKnob = 14,
                  kHScroll = 15, kVScroll = 16, kProgress = 21;
} // namespace

MTexturedStyle::SettingsWindowMaker MTexturedStyle::settingsWindowMaker = nullptr;

// The looks exist from construction on, so the other methods dereference m_looks without a test.
// Useful contents arrive with ReadElements.
MTexturedStyle::MTexturedStyle() : m_looks(std::make_unique<Looks>())
{}

MTexturedStyle::~MTexturedStyle() = default;

namespace
{
MStyleBase* MakeTexturedStyle()
{
    return new MTexturedStyle();
}

// Holds no dot: LoadStyle puts one between the name and the extension.
const MString kStyleExtension("mstyle");

// The base scale of the window system; without one the caller's own scale.
double BaseScale(double fallback)
{
    MWindows* manager = MWindows::Instance.load();
    return manager && manager->windowSystem ? manager->windowSystem->GetBaseScale() : fallback;
}

void CopyHooks(MTexturedStyle& to, const MTexturedStyle& from)
{
    to.styleFolder = from.styleFolder;
}
} // namespace

void MTexturedStyle::Install()
{
    MSetStyleFactory(&MakeTexturedStyle);
    MWindowsModule::defaultStyleMaker = &MTexturedStyle::Create;
    MStyleSettingsPresets::InstallSchemeProvider();
}

MTexturedStyle::ClassInfo MTexturedStyle::GetClassInfo()
{
    return ClassInfo{"MTexturedStyle", "Universal textured style using XML definition", "Thrumwell", 0, 1};
}

MControl* MTexturedStyle::CreateSettingsWindow(MControl* parent)
{
    // Without a registered maker or a parent there is no window, and null is the answer; callers
    // must expect it.
    if (!settingsWindowMaker || !parent)
        return nullptr;
    MControl* window = settingsWindowMaker(parent, this);
    if (window)
        window->SetFlag(MControl::CloseOnDeactivation, false);
    return window;
}

// The copy gets the definition, settings and name, and then reads its own looks, because the kind
// table points into the looks of its own object. Scaled instances are not copied; they are made
// again on demand. The caller owns the result.
MStyleBase* MTexturedStyle::Clone() const
{
    auto copy = std::make_unique<MTexturedStyle>();
    CopyHooks(*copy, *this);
    copy->displayScale = displayScale;
    copy->CopyDefinitionFrom(*this);
    copy->m_definitionGiven = m_definitionGiven;
    copy->m_settings.MergeAttributes(m_settings);
    copy->m_styleName = m_styleName;
    // Without a definition or a module nothing can be read yet, and the copy keeps its initial
    // looks until ReadElements is called on it.
    if (HasDefinition() && module)
        copy->ReadElements(module);
    return copy.release();
}

// Gives the module its default style and returns it, or throws; the result is never null. An
// existing style is made unique and reloaded. Otherwise the embedded definition is tried first,
// and if that fails the style comes from the stored settings, then from the caller's settings
// alone.
MStyleBase* MTexturedStyle::Create(MWindowsModule* module, MXMLItem* settings)
{
    MWindows* manager = MWindows::Instance.load();
    if (!manager)
        throw MException(MString(), MString("Could not initialize the GUI subsystem."));
    // The style may be shared with other modules, so it is separated before the reload below
    // changes it.
    if (module->defaultStyle)
        module->defaultStyle = manager->MakeStyleUnique(module->defaultStyle);
    else
    {
        // The embedded definition. Only what was registered is released again: a missing
        // resource throws before any style exists.
        std::unique_ptr<MTexturedStyle> made;
        MTexturedStyle* registered = nullptr;
        try
        {
            MResourceLibrary& global = MResourceRegistry::Get().GetLibrary();
            if (!global.HasResource(MString("mstyle")))
                throw MException(MString(), MString("Resource \"mstyle\" hasn't been found."));
            auto library = std::make_unique<MResourceLibrary>();
            {
                MResourceReader reader(*global.GetResource(MString("mstyle")));
                library->Load(reader.GetStream());
            }
            made = std::make_unique<MTexturedStyle>();
            registered = made.get();
            manager->AddStyle(made.release());
            module->defaultStyle = registered;
            registered->module = module;
            if (settings)
            {
                // The caller's settings go into the definition before SetDefinition and
                // ReadElements, so the looks are already read with them.
                library->MergeAttributes(*settings);
                library->CopySubItems(*settings);
            }
            registered->SetDefinition(library.release());
            registered->ReadElements(module);
            return registered;
        }
        catch (const MException&)
        {
            // The module must not keep a pointer to a style about to be released. The null also
            // sends finish below down its GetStyleInstance branch.
            module->defaultStyle = nullptr;
            if (registered)
                manager->ReleaseStyle(registered);
        }
    }
    // Reloads a style that is already there in place, or asks the manager for one matching the
    // tree. It may throw, and is run a second time with a simpler tree when it does.
    const auto finish = [&](MXMLItem& tree) {
        if (MStyleBase* style = module->defaultStyle)
        {
            style->module = module;
            style->LoadStyle(tree);
            style->ReadElements(module);
        }
        else
            module->defaultStyle = manager->GetStyleInstance(module, tree);
    };
    try
    {
        MXMLItem tree(MString("StyleConfiguration"));
        if (module->LoadStyleSettings(tree) && settings)
            tree.MergeAttributes(*settings);
        finish(tree);
    }
    catch (const MException&)
    {
        module->styleSettingsSource = -1;
        try
        {
            // The second attempt starts from an empty tree with just the caller's settings, so
            // stored values that made the first attempt fail are not used again.
            MXMLItem tree(MString("StyleConfiguration"));
            if (settings)
                tree.MergeAttributes(*settings);
            finish(tree);
        }
        catch (const MException&)
        {}
    }
    // Failures of the second attempt end here. A style that was there before the call is still
    // returned, so the exception is left for the case where none exists.
    if (!module->defaultStyle)
        throw MException(MString(),
                         MString("No style couldn't be created. Ensure you have any fonts installed in "
                                 "your operating system. Consider reinstalling the software and/or "
                                 "operating system."));
    return module->defaultStyle;
}

// Accepts a plain file name stem: "Dark" and "a.b" pass, while an empty name, ".", "x/y", "C:x"
// and "my..style" are refused. Both kinds of slash are refused on all platforms, and so is a zero
// character, which would end the path early in C interfaces.
bool MTexturedStyle::IsSafeStyleName(const MString& name)
{
    if (name.IsEmpty() || CompareNoCase(name, MString("..")) == 0 || CompareNoCase(name, MString(".")) == 0)
        return false;
    for (int32_t i = 0; i < name.Length(); ++i)
        if (name[i] == '/' || name[i] == '\\' || name[i] == ':' || name[i] == 0)
            return false;
    return name.Find(MString(".."), 0) < 0;
}

// Reports a missing or unreadable file as false instead of throwing, so LoadStyle can go on to its
// next choice. The exact name is tried first, and the folder is listed only when that misses.
bool MTexturedStyle::LoadStyleFile(const MString& fileName)
{
    const MString folder = GetStyleFolder();
    MString path = MFile::CombinePath(folder, fileName);
    if (!MFile::Exists(path))
    {
        // Style names match ignoring case, also on file systems that do not.
        MStringArray files;
        if (MFile::IsDirectory(folder))
            MFile::GetFileList(false, true, MString(), folder, true, files);
        bool found = false;
        for (const MString& file : files)
            if (CompareNoCase(MFile::GetFileName(file), fileName) == 0)
            {
                // The path is rebuilt from the name as listed: asking for "Dark.mstyle" may find
                // "dark.mstyle", and a file system that minds case opens only the latter.
                path = MFile::CombinePath(folder, MFile::GetFileName(file));
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    try
    {
        // The file is read into a separate library and handed over only on success, so a broken
        // file leaves the current definition as it was.
        auto library = std::make_unique<MResourceLibrary>();
        library->LoadFile(path);
        SetDefinition(library.release());
        // A definition from a file is not one given from outside; clearing the flag lets a later
        // LoadStyle replace it.
        m_definitionGiven = false;
        return true;
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("Load style");
    }
    return false;
}

// Looks for a definition in four steps: the named style file, the default style's file, the
// built-in definition, and lastly whatever file in the styles folder loads. m_styleName follows
// the choice, because StoreSettings and MatchesSettings work with it. Throws when all four fail.
void MTexturedStyle::LoadStyle(const MXMLItem& settings)
{
    // A definition given from outside stays; the user's scheme still goes into it, so the
    // colour window's changes and Cancel reach the painted style.
    if (m_definitionGiven && HasDefinition())
    {
        MStyle::LoadStyle(settings);
        return;
    }
    const MString dot(".");
    // An absent "Style" key gives an empty text, which the name check refuses, so the default
    // style is taken.
    MString name = MStyleKeys::Text(settings, "Style");
    // The name becomes part of a path: anything that could leave the styles folder is refused.
    bool loaded =
        IsSafeStyleName(name) && LoadStyleFile(MStyleConcat(MStyleConcat(name, dot), kStyleExtension));
    if (loaded)
        m_styleName = name;
    else
    {
        m_styleName = MString::FromCString(kDefaultStyleName);
        loaded = LoadStyleFile(MStyleConcat(MStyleConcat(m_styleName, dot), kStyleExtension));
    }
    if (!loaded)
    {
        // The default style is built in.
        try
        {
            std::unique_ptr<MResourceLibrary> library = std::make_unique<MResourceLibrary>();
            MMemoryStream stream;
            MBuiltInStyle::OpenDefinition(stream);
            library->Load(stream);
            SetDefinition(library.release());
            m_definitionGiven = false;
            loaded = true;
        }
        catch (const MException&)
        {}
    }
    if (!loaded)
    {
        MStringArray files;
        const MString folder = GetStyleFolder();
        if (MFile::IsDirectory(folder))
            MFile::GetFileList(false, true, MString(), folder, true, files);
        // Sorting makes the choice independent of the order in which the folder is listed. The
        // extension counts before the name: with "a.mrf" and "z.mstyle" present, "z.mstyle" is
        // tried first. A file that doesn't load is passed over for the next.
        files.SortNoCase();
        for (const char* extension : {"mstyle", "mrf"})
        {
            for (const MString& file : files)
                if (CompareNoCase(MFile::GetExtension(file), MString::FromCString(extension)) == 0 &&
                    LoadStyleFile(MFile::GetFileName(file)))
                {
                    m_styleName = MFile::GetFileNameWithoutExtension(file);
                    loaded = true;
                    break;
                }
            if (loaded)
                break;
        }
    }
    if (!loaded)
        throw MException(MString(), MString("No styles are available. Please reinstall the software."));
    // Comes last because the base class puts the user's scheme into the definition, which must be
    // the chosen one by then.
    MStyle::LoadStyle(settings);
}

void MTexturedStyle::StoreSettings(MXMLItem& settings) const
{
    // The base class writes its keys first, then the name is added. An empty name is stored as the
    // default style's, so the stored settings always name a style.
    MStyle::StoreSettings(settings);
    settings.SetAttributeText(MXMLKey(MString("Style")),
                              m_styleName.IsEmpty() ? MString::FromCString(kDefaultStyleName) : m_styleName);
}

bool MTexturedStyle::MatchesSettings(const MXMLItem& settings) const
{
    // Both sides replace an empty name by the default one before comparing, so settings without
    // "Style" match a style that was never named as well as one named as the default. The base
    // class compares the rest.
    MString name = MStyleKeys::Text(settings, "Style");
    MString mine = m_styleName;
    if (name.IsEmpty())
        name = MString::FromCString(kDefaultStyleName);
    if (mine.IsEmpty())
        mine = MString::FromCString(kDefaultStyleName);
    if (CompareNoCase(name, mine) != 0)
        return false;
    return MStyle::MatchesSettings(settings);
}

// Returns this style, a cached copy or a new copy for the display scale. The copies belong to
// m_scaled, so a returned pointer holds only until the next ReadElements clears that list.
MStyle* MTexturedStyle::GetScaledInstanceForScale(double scale)
{
    if (std::fabs(scale - displayScale) < 1e-10)
        return this;
    for (const std::unique_ptr<MTexturedStyle>& instance : m_scaled)
        if (std::fabs(instance->displayScale - scale) < 1e-10)
            return instance.get();
    // The copy is read with the size factor that gives this display scale, then told its scale.
    MXMLItem& root = m_definitionGiven ? static_cast<MXMLItem&>(GetDefinition()) : m_settings;
    const MXMLKey resizeKey(MString("Resize"));
    const double r = MStyleKeys::Double(root, "Resize", 1.0);
    const double base = BaseScale(displayScale);
    // The user's own size factor is kept in the product: scale 2 with "Resize" 1.5 and base 1
    // gives 3. The change is temporary, and both the normal path and the handler below put r back.
    root.SetAttributeDouble(resizeKey, scale * r / base);
    try
    {
        auto copy = std::make_unique<MTexturedStyle>();
        CopyHooks(*copy, *this);
        copy->module = module;
        // During reading the copy carries the base scale, since the changed "Resize" already holds
        // the rest. The wanted scale is set after ReadElements, and the cache search above
        // compares against it.
        copy->displayScale = base;
        if (m_definitionGiven)
        {
            copy->CopyDefinitionFrom(*this);
            copy->m_definitionGiven = true;
            copy->m_styleName = m_styleName;
            copy->m_settings.MergeAttributes(m_settings);
        }
        else
            copy->LoadStyle(m_settings);
        copy->ReadElements(module);
        copy->displayScale = scale;
        root.SetAttributeDouble(resizeKey, r);
        m_scaled.push_back(std::move(copy));
        return m_scaled.back().get();
    }
    catch (const MException&)
    {
        root.SetAttributeDouble(resizeKey, r);
        // A copy that can't be made is not cached: the caller gets the unscaled style, and the
        // next call tries again.
        return this;
    }
}

MStyleBase* MTexturedStyle::GetScaledInstance(MControlBase* window)
{
    MWindows* manager = MWindows::Instance.load();
    // Without a window system there is no display scale to ask for, so the style serves as it is.
    if (!manager || !manager->windowSystem)
        return this;
    return GetScaledInstanceForScale(manager->windowSystem->GetDPIScale(window));
}

// Rebuilds all looks from the definition and may run repeatedly on one object, which is why looks
// are reset before they are read. Missing items are either added empty, so that they read as
// defaults, or replaced by a related element.
void MTexturedStyle::ReadElements(MWindowsModule* source)
{
    // The scaled copies were read from the earlier state and would paint an outdated look, so they
    // are dropped and made again when asked for.
    m_scaled.clear();
    MStyle::ReadElements(source);
    MResourceLibrary& root = GetDefinition();
    Looks& l = *m_looks;
    // The two lookups differ on purpose: element adds a missing item to the definition, while find
    // leaves the tree alone and returns null. Where a fallback depends on absence, find has to be
    // used, as element would make the item exist.
    const auto element = [&root](const char* name) -> MXMLItem& { return MStyleKeys::SubItem(root, name); };
    const auto find = [&root](const char* name) { return root.FindSubItem(MString::FromCString(name)); };

    struct FrameKey
    {
        const char* name;
        MFrameLook* look;
    };
    for (const FrameKey& key :
         {FrameKey{"window", &l.window}, FrameKey{"panel", &l.panel}, FrameKey{"control", &l.control},
          FrameKey{"edit", &l.edit}, FrameKey{"menu", &l.menu}})
    {
        key.look->Reset();
        MFrameLook::Read(*key.look, element(key.name), *this);
    }
    // Displays and editors without an element of their own look like "control".
    for (const FrameKey& key : {FrameKey{"display", &l.display}, FrameKey{"editor", &l.editor}})
    {
        key.look->Reset();
        MXMLItem* node = find(key.name);
        MFrameLook::Read(*key.look, node ? *node : element("control"), *this);
    }
    // Values and selectors without their own element take the image of "edit".
    for (auto [name, look] :
         {std::pair<const char*, MStateLook*>{"value", &l.value}, {"selector", &l.selector}})
    {
        look->Reset();
        MXMLItem* node = find(name);
        MStateLook::Read(*look, node ? *node : MStyleKeys::SubItem(element("edit"), "image"), *this, 0);
    }
    l.focusFrame.Reset();
    MXMLItem* focusFrame = find("focusframe");
    l.hasFocusFrame = focusFrame != nullptr;
    if (focusFrame)
        MStateLook::Read(l.focusFrame, *focusFrame, *this, 0);
    l.button.Reset();
    MButtonLook::Read(l.button, element("button"), *this);
    l.captionButton.Reset();
    MButtonLook::Read(l.captionButton, element("captionbutton"), *this);
    l.radioButton.Reset();
    MCheckLook::Read(l.radioButton, element("radiobutton"), *this);
    l.checkBox.Reset();
    MCheckLook::Read(l.checkBox, element("checkbox"), *this);
    l.tracker.Reset();
    MSelectorLook::Read(l.tracker, element("tracker"), *this);
    l.vtracker.Reset();
    // Set after Reset and before Read, so that the look is read as a vertical one.
    l.vtracker.vertical = 1;
    MXMLItem* vtracker = find("vtracker");
    if (vtracker && HasContent(*vtracker))
        MSelectorLook::Read(l.vtracker, *vtracker, *this);
    else
    {
        // No usable "vtracker": the horizontal tracker is read a second time into this look and
        // its three pictures are turned. The tracker look itself stays unturned.
        MSelectorLook::Read(l.vtracker, element("tracker"), *this);
        l.vtracker.image.Rotate();
        l.vtracker.selector.Rotate();
        l.vtracker.pointer.Rotate();
    }
    l.progressBar.Reset();
    MSelectorLook::Read(l.progressBar, element("progressbar"), *this);

    struct KnobKey
    {
        const char* name;
        MKnobLook* look;
        bool rotator;
    };
    for (const KnobKey& key :
         {KnobKey{"knob", &l.knob, false}, KnobKey{"rotator", &l.rotator, true},
          KnobKey{"knobincontrol", &l.knobInControl, false},
          KnobKey{"knobindisplay", &l.knobInDisplay, false}, KnobKey{"knobineditor", &l.knobInEditor, false},
          KnobKey{"rotatorincontrol", &l.rotatorInControl, true},
          KnobKey{"rotatorindisplay", &l.rotatorInDisplay, true},
          KnobKey{"rotatorineditor", &l.rotatorInEditor, true}})
    {
        key.look->Reset();
        // Cleared before the search, so a knob or rotator variant whose item is missing stays
        // disabled whatever Reset left there.
        key.look->enabled = 0;
        if (MXMLItem* node = find(key.name))
            MKnobLook::Read(*key.look, *node, *this, key.rotator);
    }
    l.hscrollbar.Reset();
    MScrollBarLook::Read(l.hscrollbar, element("hscrollbar"), *this);
    l.vscrollbar.Reset();
    MScrollBarLook::Read(l.vscrollbar, element("vscrollbar"), *this);
    l.tabset.Reset();
    MListLook::Read(l.tabset, element("tabset"), *this);
    l.menubar.Reset();
    MListLook::Read(l.menubar, element("menubar"), *this);

    MXMLItem& list = element("listcontrol");
    MStateLook::Read(l.listSelector, MStyleKeys::SubItem(list, "selector"), *this, 0);
    MStateLook::Read(l.listSelectedItem, MStyleKeys::SubItem(list, "selecteditem"), *this, 0);
    MXMLItem& menu = element("menu");
    MStateLook::Read(l.menuSelector, MStyleKeys::SubItem(menu, "selector"), *this, 0);
    MStateLook::Read(l.menuSelectedItem, MStyleKeys::SubItem(menu, "selecteditem"), *this, 0);
    MXMLItem& splitter = element("splitter");
    MStateLook::Read(l.splitterV, MStyleKeys::SubItem(splitter, "vimage"), *this, 0);
    MStateLook::Read(l.splitterH, MStyleKeys::SubItem(splitter, "himage"), *this, 0);
    MXMLItem& check = element("controlcheckbox");
    // The three marks have no fallback here, unlike the integers read below: a definition has to
    // name all of them.
    const auto required = [&check](const char* name) {
        return check.GetRequiredAttribute(MXMLKey(MString::FromCString(name))).ToString();
    };
    LoadMask(l.iconOn, required("iconon"), false);
    LoadMask(l.iconOff, required("iconoff"), false);
    LoadMask(l.iconGrayed, required("icongrayed"), false);
    l.checkIconAlpha = MStyleKeys::Int(check, "alpha", 255);
    MXMLItem& tree = element("treecontrol");
    l.invertLineColor = uint8_t(MStyleKeys::Int(tree, "invertlinecolor", 0));
    l.parentCrossOffset = MStyleKeys::Int(tree, "parentcrossoffset", 3);
    // Must come last: the table copies borders and offsets out of the looks and tests their
    // images, so looks read later would not show up in it.
    FillKindTable();
}

// Condenses the looks into one entry per control type, which the measuring methods then read by
// index. The entries point into m_looks as well as copying from it.
void MTexturedStyle::FillKindTable()
{
    Looks& l = *m_looks;
    // Chooses the look that decides about inversion: the value button where the element has one
    // enabled, otherwise the background image.
    const auto valueButtonRule = [](MStateLook& valueButton, MStateLook& image, uint8_t enabled) {
        return enabled ? &valueButton : &image;
    };
    // values supplies the borders and offsets, inversion the look stored for inversion. grows
    // marks containers whose borders widen at larger scales, and layoutBorder those whose default
    // layout border is taken from the look.
    struct Row
    {
        MStateLook* values;
        MStateLook* inversion;
        bool grows;
        bool layoutBorder;
    };
    // Indexes without a row keep null pointers. A control type therefore needs either a row or a
    // place among the types skipped in the loop, because values is dereferenced there.
    Row rows[kTypeCount] = {};
    rows[2] = {&l.window.body, &l.window.body, true, false};
    rows[3] = {&l.panel.body, &l.panel.body, true, true};
    rows[4] = {&l.control.body, &l.control.body, true, true};
    rows[5] = {&l.display.body, &l.display.body, true, true};
    rows[6] = {&l.editor.body, &l.editor.body, true, true};
    rows[8] = {&l.button.image, &l.button.image, false, true};
    rows[9] = {&l.captionButton.image, &l.captionButton.image, false, true};
    rows[10] = {&l.checkBox.image, &l.checkBox.image, false, true};
    rows[11] = {&l.tracker.image,
                valueButtonRule(l.tracker.valueButton, l.tracker.image, l.tracker.enableValueButton), false,
                true};
    rows[12] = {&l.vtracker.image,
                valueButtonRule(l.vtracker.valueButton, l.vtracker.image, l.vtracker.enableValueButton),
                false, true};
    rows[13] = {&l.rotator.image,
                valueButtonRule(l.rotator.valueButton, l.rotator.image, l.rotator.enableValueButton), false,
                true};
    rows[14] = {&l.knob.image, valueButtonRule(l.knob.valueButton, l.knob.image, l.knob.enableValueButton),
                false, true};
    rows[15] = {&l.hscrollbar.image, &l.hscrollbar.image, false, true};
    rows[16] = {&l.vscrollbar.image, &l.vscrollbar.image, false, true};
    rows[17] = {&l.edit.body, &l.edit.body, false, true};
    rows[18] = {&l.value, &l.value, false, true};
    rows[19] = {&l.value, &l.value, false, true};
    rows[20] = {&l.selector, &l.selector, false, true};
    rows[21] = {
        &l.progressBar.image,
        valueButtonRule(l.progressBar.valueButton, l.progressBar.image, l.progressBar.enableValueButton),
        false, true};
    // Tab sets and menu bars take their borders from the background but their inversion from the
    // selected item.
    rows[22] = {&l.tabset.image, &l.tabset.selectedItem, false, true};
    rows[23] = {&l.menu.body, &l.menu.body, true, false};
    rows[24] = {&l.menubar.image, &l.menubar.selectedItem, false, true};

    // Containers drawn from plain images get the border the larger scale needs around their
    // content; oversampled artwork already carries it.
    const int32_t gx = ScaleX(8), gy = ScaleY(8);
    for (int32_t type = 0; type < kTypeCount; ++type)
    {
        // Cleared before the skip below, so types without a look report zero borders and no
        // inversion look.
        kinds[type] = KindEntry{};
        inversion[type] = nullptr;
        if (type == MControl::TypeEmpty || type == MControl::TypeNoBackground || type == MControl::TypeStatic)
            continue;
        const Row& row = rows[type];
        MStateLook& look = *row.values;
        KindEntry entry{MSize{look.borderX, look.borderY}, MSize{look.contentOffsetX, look.contentOffsetY},
                        look.invertClicked, &look};
        if (row.layoutBorder)
            defaultLayoutBorders[type] = MSize{look.defLayoutBorderX, look.defLayoutBorderY};
        // Nothing grows at the normal scale or below. Where ScaleX(8) gives 12, each side gains 4,
        // provided the normal state has no images or none that is oversampled.
        if (row.grows && (gx > 8 || gy > 8) &&
            (look.states[MStateLook::Normal].images.empty() || look.GetNormalOversampling() <= 1))
        {
            entry.borders.width += gx - 8;
            entry.borders.height += gy - 8;
        }
        if (type == MControl::TypeCheckBox)
        {
            // The box sits in the left border: room for the "on" mark and the space after it.
            const int32_t grow = (l.checkBox.on.GetNormalSize().width + l.checkBox.contentSpace + 1) / 2;
            entry.borders.width += grow;
            entry.contentOffset.width += grow;
        }
        kinds[type] = entry;
        inversion[type] = row.inversion;
    }
}

MSize MTexturedStyle::GetTypeBorders(int32_t type, int32_t kind) const
{
    (void)kind;
    // Types outside the table get a zero size instead of reading past the array.
    return type >= 0 && type < kTypeCount ? kinds[type].borders : MSize{};
}

MSize MTexturedStyle::GetDefaultLayoutBorder(int32_t type) const
{
    return type >= 0 && type < kTypeCount ? defaultLayoutBorders[type] : MSize{};
}

MCaptionLook* MTexturedStyle::GetCaptionLook(int32_t type, int32_t captionType) const
{
    MFrameLook* frame = m_looks->FrameFor(type);
    return frame ? frame->GetCaption(captionType) : nullptr;
}

int32_t MTexturedStyle::GetCaptionHeight(int32_t type, int32_t captionType, bool windowFrame) const
{
    const MCaptionLook* caption = GetCaptionLook(type, captionType);
    if (!caption)
        return 0;
    // Window frames leave out the top border: with a caption height of 20 and a top border of 3
    // the result is 20 for them and 23 for other controls.
    return caption->captionHeight + (windowFrame ? 0 : caption->topBorder);
}

bool MTexturedStyle::IsInvertedLook(MControlBase* control, uint8_t state)
{
    bool inverted = MStyle::IsInvertedLook(control, state);
    const int32_t type = Control(control).controlType;
    // A press flips the answer of the base class, so a control that is already inverted turns
    // normal while pressed.
    if ((state & MControl::StatePressed) && type >= 0 && type < kTypeCount && kinds[type].invertClicked)
        inverted = !inverted;
    return inverted;
}

MSize MTexturedStyle::GetCaptionSize(MControlBase* control)
{
    MControl& c = Control(control);
    const MSize borders = GetTypeBorders(c.controlType, 0);
    const MCaptionLook* caption = GetCaptionLook(c.controlType, c.GetCaptionType());
    if (!caption)
        return MSize{0, 2 * borders.height};
    // Only the height is answered. With a caption of 20 and a border of 4 it is 24, or 20 when the
    // background runs under the caption; without a caption the two borders give 8.
    return MSize{0, caption->captionHeight + (caption->backgroundUnderCaption ? 0 : borders.height)};
}

namespace
{
MSize KnobFrame(const MStyle& style, const MKnobLook& look)
{
    return MSize{style.ScaleY(look.frameSize.width), 0};
}
} // namespace

void MTexturedStyle::GetContentRect(MControlBase* control, MRect& outer, MRect& inner)
{
    MControl& c = Control(control);
    const int32_t type = c.controlType;
    const MSize size = c.GetCurrentSize();
    Looks& l = *m_looks;
    bool done = false;
    if ((type == kTracker && l.tracker.enableValueButton) ||
        (type == kVTracker && l.vtracker.enableValueButton))
    {
        // The standard trackers report whether they show a value button; a plain control does not.
        (void)size;
    }
    // Knobs and rotators are centred vertically, with the value text to the right of the knob if
    // enabled. For size 100 x 60, e = 40 and borders of 2, d is 10 and the rectangle runs from
    // (41, 12) to (97, 47), edges included. Without the value button it starts at x = 2, over the
    // knob.
    if (type == kRotator || type == kKnob)
    {
        const MKnobLook& look = type == kKnob ? l.knob : l.rotator;
        const int32_t e = KnobFrame(*this, look).width;
        const MSize b = kinds[type].borders;
        const int32_t bx = ScaleX(b.width), by = ScaleY(b.height);
        const int32_t d = (size.height - e) / 2;
        outer = MRect{look.enableValueButton ? bx + e - 1 : bx, d + by, size.width - bx - 1, d + e - 1 - by};
        inner = outer;
        done = true;
    }
    if (!done)
    {
        MStyle::GetContentRect(control, outer, inner);
        // Content moves with a pressed button; both rectangles shift alike, so their distance
        // stays the same.
        if ((type == kButton || type == kCaptionButton) && (c.GetVisualState() & MControl::StatePressed))
        {
            const MButtonLook& look = type == kButton ? l.button : l.captionButton;
            outer = MOffsetRect(outer, look.contentMoveX, look.contentMoveY);
            inner = MOffsetRect(inner, look.contentMoveX, look.contentMoveY);
        }
    }
    // Applied after either branch, knobs included. For check boxes this is the step that moves the
    // content clear of the mark.
    if (type >= 0 && type < kTypeCount)
    {
        const MSize o = kinds[type].contentOffset;
        outer = MOffsetRect(outer, o.width, o.height);
        inner = MOffsetRect(inner, o.width, o.height);
    }
}

// The counterpart of GetContentRect: tells how large a control must be to hold content of the
// given size. Changes to borders or captions in one usually need the same change in the other.
MSize MTexturedStyle::GetOuterSize(MControlBase* control, MSize size, int32_t kind)
{
    (void)kind;
    MControl& c = Control(control);
    const int32_t type = c.controlType;
    Looks& l = *m_looks;
    if (type == kRotator || type == kKnob)
    {
        const MKnobLook& look = type == kKnob ? l.knob : l.rotator;
        const int32_t e = KnobFrame(*this, look).width;
        const MSize b = kinds[type].borders;
        const int32_t bx = ScaleX(b.width), by = ScaleY(b.height);
        // With a value button the text stands beside the knob, otherwise both share the space. For
        // text 50 x 14, e = 40 and borders of 2 the widths are 94 and 54; the height is 40 in both
        // cases, as the knob is taller than 14 + 4.
        const int32_t w = look.enableValueButton ? size.width + e + 2 * bx : std::max(size.width + 2 * bx, e);
        return MSize{w, std::max(size.height + 2 * by, e)};
    }
    if (type == kHScroll || type == kVScroll)
    {
        const MScrollBarLook& look = type == kHScroll ? l.hscrollbar : l.vscrollbar;
        const MSize n = look.image.states[MStateLook::Normal].GetShapeSize();
        // A scroll bar has no border added, but neither side may fall below the bar thickness or
        // the size of the normal artwork.
        return MSize{std::max({size.width, look.barThickness, n.width}),
                     std::max({size.height, look.barThickness, n.height})};
    }
    MSize s = GetTypeBorders(type, 0);
    // Overlays and window frames use the window border metrics in place of their type's own
    // borders.
    if (c.Is(MControl::Overlay) || c.Is(MControl::WindowFrame))
        s = MSize{GetMetric(WindowBorderSizeX), GetMetric(WindowBorderSizeY)};
    MSize out{size.width + 2 * s.width, 0};
    // A caption takes the place of the upper border, so just one border is added: content 100
    // high, border 4 and caption 23 give 127, against 108 without a caption.
    if (c.GetCaptionType() != 0)
        out.height =
            size.height + s.height + GetCaptionHeight(type, c.GetCaptionType(), c.Is(MControl::WindowFrame));
    else
        out.height = size.height + 2 * s.height;
    if (type == kProgress)
    {
        // The bar's artwork sets a minimum size, so small content can't make the control smaller
        // than its picture.
        const MSize n = l.progressBar.image.states[MStateLook::Normal].GetShapeSize();
        out = MSize{std::max(out.width, n.width), std::max(out.height, n.height)};
    }
    // At least as wide as the caption row (measured before its control), so the caption text and
    // its buttons are never cut off.
    if (const MCaptionData* data = GetCaptionData(&c); data && data->panel->Is(MControl::Visible))
        out.width = std::max(out.width, data->panel->minimalSize.width);
    return out;
}

// --- trackers ---

double MTexturedStyle::GetTrackerValue(MControl* control, int32_t position, bool showsValueButton,
                                       int32_t textWidth)
{
    const MSize size = control->GetCurrentSize();
    // Anything that isn't a vertical tracker is measured with the horizontal look.
    const MSelectorLook& look = control->controlType == kVTracker ? m_looks->vtracker : m_looks->tracker;
    const MSelectorLook::Layout layout =
        look.DoLayout(*this, MRect{0, 0, size.width - 1, size.height - 1}, showsValueButton, textWidth);
    // Equal ends leave no travel and would divide by zero, so the value is 0.
    if (layout.q == layout.p)
        return 0.0;
    // Linear between the ends and not clamped: with layout.p = 10 and layout.q = 110, position 35
    // gives 0.25 and position 120 gives 1.1. Callers that need 0 to 1 must limit it themselves.
    return double(position - layout.p) / double(layout.q - layout.p);
}

MRect MTexturedStyle::GetTrackerValueButtonRect(MControl* control, bool showsValueButton, int32_t textWidth)
{
    const MSize size = control->GetCurrentSize();
    // Runs the same layout as GetTrackerValue. Both need the same flag and text width, or the
    // button's rectangle and the value under the pointer would belong to different layouts.
    return m_looks->tracker
        .DoLayout(*this, MRect{0, 0, size.width - 1, size.height - 1}, showsValueButton, textWidth)
        .valueButton;
}

MRect MTexturedStyle::GetVTrackerValueButtonRect(MControl* control, bool showsValueButton)
{
    const MSize size = control->GetCurrentSize();
    // Passes no text width, unlike the horizontal version, so the default of DoLayout applies.
    return m_looks->vtracker.DoLayout(*this, MRect{0, 0, size.width - 1, size.height - 1}, showsValueButton)
        .valueButton;
}
