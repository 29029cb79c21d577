// Reading a control's description node, and writing the control structure for developers.

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "graphics/raster/MColor.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/description/MDescriptionSource.h"
#include "gui/framework/layout/MLayout.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/manager/MWindows.h"

namespace
{
// Null means the attribute is absent, which the readers below take as "leave the present value
// alone".
const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}

// An unknown word is not an error: it yields the fallback.
template <int N> int32_t Keyword(const MVariant& value, const MNameTable<N>& table, int32_t fallback)
{
    const int32_t index = table.Find(value.ToString());
    return index < 0 ? fallback : index;
}

MString Pair(int32_t a, int32_t b)
{
    MFormatter f(MString("{0.6},{1.6}"));
    f.Arg(a).Arg(b);
    return f.GetResult();
}
} // namespace

// Applies the node's attributes to this control first and creates its children last, so they meet
// a parent that is already set up. The order of the attributes matters where one setter touches
// what another attribute states. A failure leaves as an exception; MDescriptionSource::Read then
// removes the children and layouts added to the root control.
void MControl::ReadDescription(MXMLItem& node)
{
    // Numbers the layout cannot hold are refused before anything is applied.
    for (const char* key : {"posx", "posy", "sizex", "sizey", "minclientsizex", "minclientsizey", "layoutratiox",
                            "layoutratioy", "layoutborderx", "layoutbordery"})
        MDescriptionSource::CheckInt(node, key, -MDescriptionSource::kMaxCoordinate,
                                     MDescriptionSource::kMaxCoordinate);
    const MVariant* v = nullptr;
    auto flag = [&](const char* key, Flag f) {
        if ((v = Key(node, key)) != nullptr)
            SetFlag(f, v->ToBool());
    };
    auto integer = [&](const char* key, int32_t& target) {
        if ((v = Key(node, key)) != nullptr)
            target = v->ToInt();
    };
    if ((v = Key(node, "id")))
        m_id = v->ToString();
    if ((v = Key(node, "visible")))
        SetVisible(v->ToBool());
    // An unknown type name becomes TypeWindow instead of keeping the present type.
    if ((v = Key(node, "controltype")))
        controlType = Keyword(*v, MKeywords::ControlTypes(), TypeWindow);
    if ((v = Key(node, "enabled")))
        Enable(v->ToBool());
    flag("tabstop", TabStop);
    if ((v = Key(node, "font")))
        m_fontIndex = Keyword(*v, MKeywords::Fonts(), 0);
    if ((v = Key(node, "colorize")))
        colorize = MColor::FromHex(v->ToString()).Word();
    integer("posx", position.x);
    integer("posy", position.y);
    integer("sizex", size.width);
    integer("sizey", size.height);
    integer("minclientsizex", minimalClientSize.width);
    integer("minclientsizey", minimalClientSize.height);
    // One attribute drives both axes.
    if ((v = Key(node, "autodetectminimalsize")))
    {
        SetFlag(AutoMinWidth, v->ToBool());
        SetFlag(AutoMinHeight, v->ToBool());
    }
    flag("overlaycontrol", Overlay);
    flag("plastic", Plastic);
    flag("plasticadaptsize", PlasticAdapts);
    flag("collapsable", Collapsable);
    // Goes through the setter, so controls linked by a collapse ring follow, and a window already
    // laid out is laid out again.
    if ((v = Key(node, "collapsed")))
        SetCollapsed(v->ToBool());
    integer("layoutratiox", layoutRatioX);
    integer("layoutratioy", layoutRatioY);
    integer("layoutborderx", layoutBorderX);
    integer("layoutbordery", layoutBorderY);
    // A value of 0 does not take the client role away from a control that has it; it merely claims
    // nothing.
    if ((v = Key(node, "clientlayout")) && v->ToInt() != 0 && m_parent && m_parent->m_clientControl != this)
        m_parent->SetClientControl(this);
    if ((v = Key(node, "layoutplacement")))
        layoutPlacement = Keyword(*v, MKeywords::LayoutPlacements(), 0);
    flag("layoutsaveratiox", SaveRatioX);
    flag("layoutsaveratioy", SaveRatioY);
    // SetCaption sets the caption type to 2, so captiontype has to be read after it. A caption
    // without captiontype stays at 2; with one, the named type replaces it, and an unknown name
    // gives 0.
    if ((v = Key(node, "caption")))
        SetCaption(v->ToString(), 2);
    if ((v = Key(node, "captiontype")))
    {
        m_captionType = Keyword(*v, MKeywords::CaptionTypes(), 0);
        // The type was written directly, so the layout is requested here. Unlike RelayoutRequest,
        // this looks at the control's own Visible flag and not at its parents.
        if (m_window->Is(LaidOut))
        {
            if (IsWindow())
                UpdateLayout();
            else if (Is(Visible))
            {
                Invalidate();
                InvalidateLayout();
            }
        }
    }
    // A missing showhelp counts as yes. A value of 0 does not clear the bit, and a non-empty help
    // text read next sets it anyway.
    if ((v = Key(node, "showhelp")) == nullptr || v->ToInt() != 0)
        captionFlags |= 0x08;
    if ((v = Key(node, "help")))
        SetHelp(v->ToString());
    // Has to follow help, because SetHelp clears UseParentHelp for a non-empty text; in this order
    // an explicit attribute has the last word.
    flag("useparenthelp", UseParentHelp);
    flag("closeonescape", Flag(0x0110));
    flag("movetoscreencenter", MoveToScreenCentre);
    flag("autosavestate", AutoSaveState);
    flag("savewindowpos", SaveWindowPosition);
    flag("savewindowsize", SaveWindowSize);
    flag("enablesavestate", Flag(0x0B04));
    flag("savesubcontrolstate", Flag(0x0B08));

    const MControlTypeRegistry& registry = MControlTypeRegistry::Get();
    // Child nodes without a registered factory are passed over silently, since not every sub-item
    // need be a control. CreateChild counts the nesting depth and adds the line number to a
    // failure, so children should be made through it and not by calling the factory directly.
    for (MXMLItem* child = node.GetFirstSubItem(); child; child = child->GetNext())
        if (const MControlTypeFactory* entry = registry.Find(*child))
            MDescriptionSource::CreateChild(*entry, this, *child, false);
}

// States are written when they differ from the usual, so a missing Visible, Enabled or Collapsed
// attribute means shown, enabled or expanded. Sizes, positions and ratios are written regardless.
void MControl::WriteControlStructure(MXMLItem& item)
{
    auto key = [](const char* name) { return MXMLKey(MString::FromCString(name)); };
    const MSize current = GetEffectiveSize();
    item.SetAttributeText(key("ID"), m_id);
    item.SetAttributeInt(key("SUBCONTROLS"), CountDescendants());
    // Visible tells whether the control really shows, VisibleControl below tells its own flag. A
    // control with the flag set but a width of 0 gets Visible 0 and no VisibleControl.
    if (current.width <= 0 || current.height <= 0 || !IsVisibleInTree())
        item.SetAttribute(key("Visible"), MVariant()).SetInt8(0);
    if (!Is(Visible))
        item.SetAttribute(key("VisibleControl"), MVariant()).SetInt8(0);
    if (!IsEnabledInTree())
        item.SetAttribute(key("Enabled"), MVariant()).SetInt8(0);
    if (Is(Plastic))
        item.SetAttribute(key("Plastic"), MVariant()).SetInt8(1);
    if (Is(UseParentHelp))
        item.SetAttribute(key("UseParentHelp"), MVariant()).SetInt8(1);
    if (Is(HelpRoot))
        item.SetAttribute(key("HelpRoot"), MVariant()).SetInt8(1);
    if (!Is(ChildrenEnabled))
        item.SetAttribute(key("EnabledSubControls"), MVariant()).SetInt8(0);
    if (collapsed)
        item.SetAttribute(key("Collapsed"), MVariant()).SetInt8(1);
    // Bit 1 stands for the width and bit 2 for the height: a value of 2 writes ResizableX 0 and no
    // ResizableY.
    const uint8_t resizable = GetResizable();
    if (!(resizable & 1))
        item.SetAttribute(key("ResizableX"), MVariant()).SetInt8(0);
    if (!(resizable & 2))
        item.SetAttribute(key("ResizableY"), MVariant()).SetInt8(0);
    item.SetAttributeText(key("Pos"), Pair(position.x, position.y));
    item.SetAttributeText(key("MinSize"), Pair(minimalSize.width, minimalSize.height));
    item.SetAttributeText(key("Size"), Pair(current.width, current.height));
    item.SetAttributeText(key("TotalPos"), Pair(windowPosition.x, windowPosition.y));
    item.SetAttributeText(key("LayoutRatio"), Pair(layoutRatioX, layoutRatioY));
    if (m_clientControl)
        item.SetAttributeText(key("ClientLayout"), m_clientControl->m_id);
    for (const auto& layout : m_layouts)
    {
        MString ids;
        // The separator follows the last id too: controls a and b give "a, b, ".
        for (const MControl* c : layout->GetControls())
        {
            ids.Append(c->m_id);
            ids.Append(MString(", "));
        }
        item.AddSubItem(MString("layout"))->GetValue().SetText(ids);
    }
    // Recursion mirrors the control tree, with each child in a "control" item of its own under its
    // parent's.
    for (MControl* child : m_children)
        child->WriteControlStructure(*item.AddSubItem(MString("control")));
}

// Returns the path of the written file, or an empty string after an MException, whose message has
// then been shown as a warning. Other exception types pass through to the caller.
MString MControl::SaveControlStructure()
{
    try
    {
        // The mode ends on every way out, before a failure is shown.
        struct ScreenShotMode
        {
            ScreenShotMode() { MWindows::BeginScreenShotMode(); }
            ~ScreenShotMode() { MWindows::EndScreenShotMode(); }
        } mode;
        MString name(MString("ControlStructure_"));
        // The id names a file in the temporary folder, never a path out of it.
        MString id = m_id;
        // Both separators are replaced, so an id "main/tools" gives the file
        // ControlStructure_main_tools.xml.
        id.ReplaceChar(u'/', u'_');
        id.ReplaceChar(u'\\', u'_');
        name.Append(id);
        name.Append(MString(".xml"));
        const MString path = MFile::CombinePath(MModule::GetSystemPath(MSystemFolders::UserTemp), name);
        MXMLItem root(MString("ControlStructure"));
        WriteControlStructure(root);
        root.SaveTextFile(path, false);
        return path;
    }
    catch (const MException& e)
    {
        MModule::ShowWarning(e.GetMessage());
    }
    return MString();
}
