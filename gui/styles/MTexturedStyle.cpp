// The textured style: loading, reading the look elements, the per-kind table and the
// geometry answers.

#include "gui/styles/MTexturedStyle.h"

#include "core/errors/MException.h"
#include "core/text/MStringArray.h"
#include "gui/framework/control/MControl.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/files/MFile.h"
#include "storage/resources/MResourceLibrary.h"

#include <algorithm>
#include <cmath>

namespace
{
MControl& Control(MControlBase* control)
{
    return *static_cast<MControl*>(control);
}

bool HasContent(const MXMLItem& item)
{
    return item.GetAttributeCount() > 0 || item.GetSubItemCount() > 0;
}

constexpr int32_t kButton = 8, kCaptionButton = 9, kTracker = 11, kVTracker = 12, kRotator = 13, kKnob = 14,
                  kHScroll = 15, kVScroll = 16, kProgress = 21;
} // namespace

MTexturedStyle::MTexturedStyle() : m_looks(std::make_unique<Looks>()) {}

MTexturedStyle::~MTexturedStyle() = default;

namespace
{
MStyleBase* MakeTexturedStyle()
{
    return new MTexturedStyle();
}
} // namespace

void MTexturedStyle::Install()
{
    MSetStyleFactory(&MakeTexturedStyle);
}

MStyleBase* MTexturedStyle::Clone() const
{
    auto copy = std::make_unique<MTexturedStyle>();
    copy->styleFolder = styleFolder;
    copy->displayScale = displayScale;
    copy->knobValueSource = knobValueSource;
    copy->CopyDefinitionFrom(*this);
    copy->m_settings.MergeAttributes(m_settings);
    copy->m_styleName = m_styleName;
    if (HasDefinition() && module)
        copy->ReadElements(module);
    return copy.release();
}

void MTexturedStyle::LoadStyle(const MXMLItem& settings)
{
    const MString name = MStyleKeys::Text(settings, "Style");
    m_styleName = name;
    bool loaded = false;
    if (!name.IsEmpty() && CompareNoCase(name, MString::FromCString(kDefaultStyleName)) != 0)
    {
        const MString path = MFile::CombinePath(GetStyleFolder(), MStyleConcat(name, MString(".mstyle")));
        if (MFile::Exists(path))
        {
            auto library = std::make_unique<MResourceLibrary>();
            library->LoadFile(path);
            SetDefinition(library.release());
            m_definitionGiven = false;
            loaded = true;
        }
    }
    if (!loaded && !HasDefinition())
        LoadDefaultDefinition();
    if (!HasDefinition())
        throw MException(MString(), MString("No styles are available. Please reinstall the software."));
    MStyle::LoadStyle(settings);
}

void MTexturedStyle::StoreSettings(MXMLItem& settings) const
{
    settings.SetAttributeText(MXMLKey(MString("Style")),
                              m_styleName.IsEmpty() ? MString::FromCString(kDefaultStyleName) : m_styleName);
    MStyle::StoreSettings(settings);
}

bool MTexturedStyle::MatchesSettings(const MXMLItem& settings) const
{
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

MStyle* MTexturedStyle::GetScaledInstanceForScale(double scale)
{
    if (std::fabs(scale - displayScale) < 1e-10)
        return this;
    if (m_scaled && std::fabs(m_scaled->displayScale - scale) < 1e-10)
        return m_scaled.get();
    auto copy = std::make_unique<MTexturedStyle>();
    copy->styleFolder = styleFolder;
    copy->displayScale = scale;
    copy->knobValueSource = knobValueSource;
    copy->CopyDefinitionFrom(*this);
    copy->m_styleName = m_styleName;
    copy->ReadElements(module);
    m_scaled = std::move(copy);
    return m_scaled.get();
}

MStyleBase* MTexturedStyle::GetScaledInstance(MControlBase* window)
{
    (void)window;
    // The window system here reports one display scale for every window.
    return this;
}

void MTexturedStyle::ReadElements(MWindowsModule* source)
{
    MStyle::ReadElements(source);
    MResourceLibrary& root = GetDefinition();
    Looks& l = *m_looks;
    const auto element = [&root](const char* name) -> MXMLItem& { return MStyleKeys::SubItem(root, name); };
    const auto find = [&root](const char* name) { return root.FindSubItem(MString::FromCString(name)); };

    struct FrameKey
    {
        const char* name;
        MFrameLook* look;
    };
    for (const FrameKey& key : {FrameKey{"window", &l.window}, FrameKey{"panel", &l.panel},
                                FrameKey{"control", &l.control}, FrameKey{"edit", &l.edit}, FrameKey{"menu", &l.menu}})
    {
        key.look->Reset();
        MFrameLook::Read(*key.look, element(key.name), *this);
    }
    for (const FrameKey& key : {FrameKey{"display", &l.display}, FrameKey{"editor", &l.editor}})
    {
        key.look->Reset();
        MXMLItem* node = find(key.name);
        MFrameLook::Read(*key.look, node ? *node : element("control"), *this);
    }
    for (auto [name, look] : {std::pair<const char*, MStateLook*>{"value", &l.value}, {"selector", &l.selector}})
    {
        look->Reset();
        MXMLItem* node = find(name);
        MStateLook::Read(*look, node ? *node : MStyleKeys::SubItem(element("edit"), "image"), *this, 0);
    }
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
    l.vtracker.vertical = 1;
    MXMLItem* vtracker = find("vtracker");
    if (vtracker && HasContent(*vtracker))
        MSelectorLook::Read(l.vtracker, *vtracker, *this);
    else
    {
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
          KnobKey{"knobincontrol", &l.knobInControl, false}, KnobKey{"knobindisplay", &l.knobInDisplay, false},
          KnobKey{"knobineditor", &l.knobInEditor, false}, KnobKey{"rotatorincontrol", &l.rotatorInControl, true},
          KnobKey{"rotatorindisplay", &l.rotatorInDisplay, true},
          KnobKey{"rotatorineditor", &l.rotatorInEditor, true}})
    {
        key.look->Reset();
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
    LoadMask(l.iconOn, MStyleKeys::Text(check, "iconon"), false);
    LoadMask(l.iconOff, MStyleKeys::Text(check, "iconoff"), false);
    LoadMask(l.iconGrayed, MStyleKeys::Text(check, "icongrayed"), false);
    l.checkIconAlpha = MStyleKeys::Int(check, "alpha", 255);
    MXMLItem& tree = element("treecontrol");
    l.invertLineColor = uint8_t(MStyleKeys::Int(tree, "invertlinecolor", 0));
    l.parentCrossOffset = MStyleKeys::Int(tree, "parentcrossoffset", 3);
    FillKindTable();
}

void MTexturedStyle::FillKindTable()
{
    Looks& l = *m_looks;
    MStateLook* const table[kTypeCount] = {
        nullptr,         nullptr,           &l.window.body,    &l.panel.body,     &l.control.body,
        &l.display.body, &l.editor.body,    nullptr,           &l.button.image,   &l.captionButton.image,
        &l.checkBox.image, &l.tracker.image, &l.vtracker.image, &l.rotator.image, &l.knob.image,
        &l.hscrollbar.image, &l.vscrollbar.image, &l.edit.body, &l.button.image,  &l.value,
        &l.selector,     &l.progressBar.image, &l.tabset.image, &l.menu.body,     &l.menubar.image};
    for (int32_t type = 0; type < kTypeCount; ++type)
    {
        kinds[type] = KindEntry{};
        defaultLayoutBorders[type] = MSize{};
        if (MStateLook* look = table[type])
        {
            kinds[type] = KindEntry{MSize{look->borderX, look->borderY},
                                    MSize{look->contentOffsetX, look->contentOffsetY}, look->invertClicked, look};
            defaultLayoutBorders[type] = MSize{look->defLayoutBorderX, look->defLayoutBorderY};
        }
    }
}

MSize MTexturedStyle::GetTypeBorders(int32_t type, int32_t kind) const
{
    (void)kind;
    return type >= 0 && type < kTypeCount ? kinds[type].borders : MSize{};
}

MCaptionLook* MTexturedStyle::GetCaptionLook(int32_t type, int32_t captionType) const
{
    Looks& l = *m_looks;
    MFrameLook* frame = nullptr;
    switch (type)
    {
    case 2: frame = &l.window; break;
    case 3: frame = &l.panel; break;
    case 4: frame = &l.control; break;
    case 5: frame = &l.display; break;
    case 6: frame = &l.editor; break;
    case 17: frame = &l.edit; break;
    case 23: frame = &l.menu; break;
    default: return nullptr;
    }
    return frame->GetCaption(captionType);
}

int32_t MTexturedStyle::GetCaptionHeight(int32_t type, int32_t captionType, bool windowFrame) const
{
    const MCaptionLook* caption = GetCaptionLook(type, captionType);
    if (!caption)
        return 0;
    return caption->captionHeight + (windowFrame ? 0 : caption->topBorder);
}

bool MTexturedStyle::IsInvertedLook(MControlBase* control, uint8_t state)
{
    bool inverted = MStyle::IsInvertedLook(control, state);
    const int32_t type = Control(control).controlType;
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
    if ((type == kTracker && l.tracker.enableValueButton) || (type == kVTracker && l.vtracker.enableValueButton))
    {
        // The standard trackers report whether they show a value button; a plain control does not.
        (void)size;
    }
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
        if ((type == kButton || type == kCaptionButton) && (c.GetVisualState() & MControl::StatePressed))
        {
            const MButtonLook& look = type == kButton ? l.button : l.captionButton;
            outer = MOffsetRect(outer, look.contentMoveX, look.contentMoveY);
            inner = MOffsetRect(inner, look.contentMoveX, look.contentMoveY);
        }
    }
    if (type >= 0 && type < kTypeCount)
    {
        const MSize o = kinds[type].contentOffset;
        outer = MOffsetRect(outer, o.width, o.height);
        inner = MOffsetRect(inner, o.width, o.height);
    }
}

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
        const int32_t w = look.enableValueButton ? size.width + e + 2 * bx : std::max(size.width + 2 * bx, e);
        return MSize{w, std::max(size.height + 2 * by, e)};
    }
    if (type == kHScroll || type == kVScroll)
    {
        const MScrollBarLook& look = type == kHScroll ? l.hscrollbar : l.vscrollbar;
        const MSize n = look.image.states[MStateLook::Normal].GetShapeSize();
        return MSize{std::max({size.width, look.barThickness, n.width}),
                     std::max({size.height, look.barThickness, n.height})};
    }
    MSize s = GetTypeBorders(type, 0);
    if (c.Is(MControl::Overlay) || c.Is(MControl::WindowFrame))
        s = MSize{GetMetric(WindowBorderSizeX), GetMetric(WindowBorderSizeY)};
    MSize out{size.width + 2 * s.width, 0};
    if (c.GetCaptionType() != 0)
        out.height = size.height + s.height + GetCaptionHeight(type, c.GetCaptionType(), c.Is(MControl::WindowFrame));
    else
        out.height = size.height + 2 * s.height;
    if (type == kProgress)
    {
        const MSize n = l.progressBar.image.states[MStateLook::Normal].GetShapeSize();
        out = MSize{std::max(out.width, n.width), std::max(out.height, n.height)};
    }
    return out;
}

// --- trackers ---

double MTexturedStyle::GetTrackerValue(MControl* control, int32_t position, bool showsValueButton)
{
    const MSize size = control->GetCurrentSize();
    const MSelectorLook& look = control->controlType == kVTracker ? m_looks->vtracker : m_looks->tracker;
    const MSelectorLook::Layout layout =
        look.DoLayout(*this, MRect{0, 0, size.width - 1, size.height - 1}, showsValueButton);
    if (layout.q == layout.p)
        return 0.0;
    return double(position - layout.p) / double(layout.q - layout.p);
}

MRect MTexturedStyle::GetTrackerValueButtonRect(MControl* control, bool showsValueButton)
{
    const MSize size = control->GetCurrentSize();
    return m_looks->tracker.DoLayout(*this, MRect{0, 0, size.width - 1, size.height - 1}, showsValueButton)
        .valueButton;
}

MRect MTexturedStyle::GetVTrackerValueButtonRect(MControl* control, bool showsValueButton)
{
    const MSize size = control->GetCurrentSize();
    return m_looks->vtracker.DoLayout(*this, MRect{0, 0, size.width - 1, size.height - 1}, showsValueButton)
        .valueButton;
}
