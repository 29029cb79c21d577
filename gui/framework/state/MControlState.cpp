// Control state: what a tree keeps of what the user did (collapsed panels, the window's place
// and size, the states of child controls) in a settings node, the window state files, and
// presets that keep a control's state under "state".

#include "gui/framework/control/MControl.h"
#include "gui/framework/control/MControlSystem.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/module/MWindowsModule.h"
#include "windowing/styles/MStyleBase.h"

#include <cmath>

namespace
{
MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// Reads an optional '-' and digits from position i; false when there are no digits.
bool ReadInt(const MString& text, int32_t& i, int32_t& value)
{
    const int32_t length = text.Length();
    bool negative = false;
    if (i < length && text[i] == '-')
    {
        negative = true;
        ++i;
    }
    // Held in 64 bits and capped at each digit, so long input saturates instead of overflowing:
    // "99999999999" gives 2147483647, and with a minus sign -2147483647.
    int64_t number = 0;
    const int32_t first = i;
    while (i < length && text[i] >= '0' && text[i] <= '9')
    {
        number = std::min<int64_t>(number * 10 + (text[i] - '0'), INT32_MAX);
        ++i;
    }
    // Written even when no digit was found (then 0), which ParsePointValue relies on for missing
    // numbers.
    value = int32_t(negative ? -number : number);
    return i > first;
}

// Two integers with the separator between them; false unless both were found.
bool ParsePair(const MString& text, char16_t separator, MPoint& out)
{
    // Works on a local point, so out is untouched on failure. Text after the second number is not
    // looked at: "10,20x" gives 10 and 20.
    int32_t i = 0;
    MPoint point;
    if (!ReadInt(text, i, point.x))
        return false;
    if (i >= text.Length() || text[i] != separator)
        return false;
    ++i;
    if (!ReadInt(text, i, point.y))
        return false;
    out = point;
    return true;
}

// The result is a positive factor in every case, because SaveState divides by it and LoadState
// multiplies by it. A missing style or a scale that is not above zero counts as 1.
double StyleScaleOf(MControl* control)
{
    MStyleBase* style = control->GetStyle();
    if (!style)
        return 1.0;
    const double scale = style->GetScaledInstance(control->GetWindowControl())->GetScale();
    return scale > 0.0 ? scale : 1.0;
}
} // namespace

MString FormatPointValue(MPoint point)
{
    MFormatter f(MString("{0.6},{1.6}"));
    f.Arg(point.x).Arg(point.y);
    return f.GetResult();
}

// Accepts a comma, as FormatPointValue writes it, or a semicolon. Incomplete text still gives a
// point: "12," becomes (12, 0), and text that does not start with a number becomes (0, 0).
MPoint ParsePointValue(const MString& text)
{
    MPoint point;
    if (ParsePair(text, ',', point) || ParsePair(text, ';', point))
        return point;
    // What was found before the text stopped making sense; missing values are 0.
    int32_t i = 0;
    point = MPoint{};
    if (ReadInt(text, i, point.x) && i < text.Length() && (text[i] == ',' || text[i] == ';'))
    {
        ++i;
        ReadInt(text, i, point.y);
    }
    return point;
}

// One static set of hooks shared by all controls; SaveState and LoadState call each hook only when
// it is set.
MControl::CaptionButtonStates MControl::captionButtonStates;

// Returns whether anything was stored. A parent uses that answer to drop the sub-item it made for
// a child with nothing to keep.
bool MControl::SaveState(MXMLItem& node)
{
    bool wrote = false;
    if (Is(Collapsable))
    {
        node.SetAttribute(Key("collapsed"), MVariant()).SetInt8(collapsed ? 1 : 0);
        wrote = true;
    }
    if (IsWindow())
    {
        if (Is(SaveWindowPosition))
        {
            node.SetAttributeText(Key("WindowPos"), FormatPointValue(position));
            wrote = true;
        }
        if (Is(SaveWindowSize))
        {
            // The size is stored without the style's scale, so it fits another scale later: 900 x
            // 600 at scale 1.5 is stored as 600,400 and loads at scale 2 as 1200 x 800. The
            // position is stored unscaled.
            const double scale = StyleScaleOf(this);
            const MSize current = GetEffectiveSize();
            node.SetAttributeText(Key("WindowSize"),
                                  FormatPointValue(MPoint{int32_t(std::lround(current.width / scale)),
                                                          int32_t(std::lround(current.height / scale))}));
            MWindowSystem* system = MControlSystem();
            if (IsNative() && system && system->IsMaximized(this))
                node.SetAttributeInt(Key("maximized"), 1);
            else
                node.RemoveAttribute(Key("maximized"));
        }
    }
    if (Is(SaveChildStates))
    {
        if (captionButtonStates.save && captionButtonStates.save(this, node))
            wrote = true;
        for (MControl* child : m_children)
        {
            // The id names the child's sub-item, so a child without one cannot be stored.
            if (!child->Is(EnableSaveState) || child->GetId().IsEmpty())
                continue;
            MXMLItem* sub = node.GetOrAddSubItem(child->GetId());
            if (child->SaveState(*sub))
                wrote = true;
            else
                node.UnlinkSubItem(sub, false);
        }
    }
    return wrote;
}

// Applies the node in a fixed order: the collapsed state first, since the window part below
// depends on it, then the window's place, then the children.
void MControl::LoadState(MXMLItem& node)
{
    if (Is(Collapsable))
    {
        const MVariant* value = node.FindValue(Key("collapsed"));
        // A node without the attribute expands the control.
        SetCollapsed(value && value->ToInt() != 0);
    }
    if (IsWindow() && (Is(SaveWindowPosition) || Is(SaveWindowSize)))
    {
        bool applied = false;
        const MVariant* maximized = node.FindValue(Key("maximized"));
        MWindowSystem* system = MControlSystem();
        // A maximized window takes this branch and leaves the stored position and size unread. A
        // collapsed window never does.
        if ((captionFlags & 0x02) && !collapsed && IsResizable(true) && maximized && maximized->ToInt() != 0)
        {
            if (IsNative() && system)
            {
                // Ends a move or resize in progress, which would otherwise carry on with the
                // maximized window.
                system->CaptureMouse(this, false);
                system->Maximize(this);
                resizeMode = 0;
                SetFlag(Moving, false);
                SetFlag(FrameDrag, false);
            }
            applied = true;
        }
        else if (const MVariant* pos = node.FindValue(Key("WindowPos")))
        {
            const MPoint at = ParsePointValue(pos->ToString());
            // The minimal size must be known here, since it replaces a stored size that turns out
            // to be empty.
            if (!Is(MinimalSizeValid))
                UpdateMinimalSize();
            MSize wanted = GetEffectiveSize();
            if (const MVariant* stored = node.FindValue(Key("WindowSize")))
            {
                const MPoint units = ParsePointValue(stored->ToString());
                const double scale = StyleScaleOf(this);
                wanted = MSize{int32_t(std::lround(units.x * scale)), int32_t(std::lround(units.y * scale))};
            }
            // Edges are inclusive, hence the -1 here and the +1 when the size is taken back from
            // the rectangle.
            MRect rect{at.x, at.y, at.x + wanted.width - 1, at.y + wanted.height - 1};
            // The work area is the one at the stored position. Without a window system it is empty
            // and the rectangle is used as stored.
            const MRect work = system ? system->GetWorkAreaAt(&at) : MRect{};
            if (!work.IsEmpty())
            {
                const int32_t width = wanted.width;
                const int32_t height = wanted.height;
                int32_t left = rect.left, top = rect.top;
                // Right before left and bottom before top, so the left and top edges win when the
                // window is too large. With a work area from 0 to 1919, a window 800 wide at 1500
                // would end at 2299 and moves to 1120; one 2500 wide first gets -580, then 0, and
                // is cut to the area's width below.
                if (left + width - 1 > work.right)
                    left = work.right - width + 1;
                if (left < work.left)
                    left = work.left;
                if (top + height - 1 > work.bottom)
                    top = work.bottom - height + 1;
                if (top < work.top)
                    top = work.top;
                rect = MRect{left, top, left + std::min<int32_t>(width, int32_t(work.Width())) - 1,
                             top + std::min<int32_t>(height, int32_t(work.Height())) - 1};
            }
            position = MPoint{rect.left, rect.top};
            const MSize fitted{rect.right - rect.left + 1, rect.bottom - rect.top + 1};
            // A stored "0,0" gives a width of 0 and ends here, with the minimal size in its place.
            if (fitted.width < 1 || fitted.height < 1)
            {
                size = minimalSize;
                RelayoutRequest();
            }
            else
                size = fitted;
            if (collapsed)
            {
                MStyleBase* style = GetStyle();
                collapsedSize.height = style ? style->GetCaptionSize(this).height : collapsedSize.height;
                if (Is(LaidOut))
                    UpdateLayout();
            }
            // Comes after position, size and collapsed height are all set, so the native window
            // gets the finished geometry.
            ApplyNativeGeometry();
            applied = true;
        }
        // Marks only a state that was really found; a node with neither a maximized mark nor a
        // position leaves the flag alone.
        if (applied)
            SetFlag(StateApplied, true);
    }
    if (Is(SaveChildStates))
    {
        if (captionButtonStates.load)
            captionButtonStates.load(this, node);
        // Goes over a copy, because loading a child may change m_children and so invalidate the
        // loop. LoadDefaultState does the same.
        for (MControl* child : std::vector<MControl*>(m_children))
        {
            if (!child->Is(EnableSaveState) || child->GetId().IsEmpty())
                continue;
            if (MXMLItem* sub = node.FindSubItem(child->GetId()))
                child->LoadState(*sub);
            else
                child->LoadDefaultState();
        }
    }
}

// Changes nothing on this control itself; it only passes the call to the children that LoadState
// would visit.
void MControl::LoadDefaultState()
{
    for (MControl* child : std::vector<MControl*>(m_children))
        if (child->Is(EnableSaveState) && !child->GetId().IsEmpty())
            child->LoadDefaultState();
}

// Turns SaveChildStates on for the duration, so the preset holds the children even when the
// control normally does not keep them. The flag gets its old value back on success and on an
// exception.
bool MControl::SavePreset(MXMLItem& item)
{
    const bool saveChildren = Is(SaveChildStates);
    SetFlag(SaveChildStates, true);
    try
    {
        SaveState(*item.GetOrAddSubItem(MString("state")));
    }
    catch (...)
    {
        SetFlag(SaveChildStates, saveChildren);
        throw;
    }
    SetFlag(SaveChildStates, saveChildren);
    return true;
}

bool MControl::LoadPreset(MXMLItem& item)
{
    MControl* win = m_window;
    const bool laidOut = win->Is(LaidOut);
    // The window counts as not laid out while values are loaded; the request at the end asks for
    // the layout once everything is back.
    win->SetFlag(LaidOut, false);
    // What is collapsed anywhere in the subtree stays so: presets keep values, not the view.
    std::vector<std::pair<MControl*, bool>> wasCollapsed;
    struct Walk
    {
        static void Collect(MControl* c, std::vector<std::pair<MControl*, bool>>& out)
        {
            out.emplace_back(c, c->IsCollapsed());
            for (MControl* child : c->GetChildren())
                Collect(child, out);
        }
    };
    // Taken from the whole subtree before loading, because LoadState sets the collapsed state even
    // where the preset has none. A panel the user closed may be opened by loading, and restore
    // closes it again.
    Walk::Collect(this, wasCollapsed);
    const bool savePosition = Is(SaveWindowPosition);
    const bool saveSize = Is(SaveWindowSize);
    const bool saveChildren = Is(SaveChildStates);
    // With both flags off, LoadState skips its window part for this control, so a preset neither
    // moves, resizes nor maximizes it.
    SetFlag(SaveWindowPosition, false);
    SetFlag(SaveWindowSize, false);
    SetFlag(SaveChildStates, true);
    // Whatever happens, the flags, the collapsed states and the layout come back.
    auto restore = [&] {
        SetFlag(SaveWindowPosition, savePosition);
        SetFlag(SaveWindowSize, saveSize);
        SetFlag(SaveChildStates, saveChildren);
        // Runs before LaidOut comes back, so the collapsed states change while the window still
        // counts as not laid out.
        for (const auto& [control, value] : wasCollapsed)
            control->SetCollapsed(value);
        win->SetFlag(LaidOut, laidOut);
    };
    try
    {
        LoadState(*item.GetOrAddSubItem(MString("state")));
        Actualise();
    }
    catch (...)
    {
        restore();
        throw;
    }
    restore();
    RelayoutRequest();
    return true;
}

// Named after the window's id, also when called on a control inside it: id "Main" gives
// "Window_Main.winstate". Windows of one module with the same id therefore share a file.
MString MControl::GetWindowStateFileName() const
{
    MFormatter f(MString("Window_{0}.winstate"));
    f.Arg(m_window->GetId());
    return MModule::GetDataPath_File_User(m_window->guiModule, f.GetResult(), false);
}

// Returns 0 when saved and 1 after an MException; other exceptions pass on to the caller.
int32_t MControl::SaveWindowStateFile()
{
    try
    {
        MXMLItem root(MString("ControlState"));
        SaveState(root);
        const MString path = GetWindowStateFileName();
        MFile::CreateFolderOf(path); // the data folder comes with its first file
        // Saved at every close of the window: the layout is not worth holding the GUI thread
        // for the disk, and a state lost to a power cut reads as none.
        root.SaveFile(path, MXMLItem::Compressed, MXMLItem::Unsynced);
        return 0;
    }
    catch (const MException&)
    {
        return 1;
    }
}

// Returns 0 when a state was loaded and 1 when there is no file or reading failed. An MException
// from LoadFile ends the call before LoadState, so the window then keeps its current state.
int32_t MControl::LoadWindowStateFile()
{
    try
    {
        const MString path = GetWindowStateFileName();
        if (!MFile::Exists(path))
            return 1;
        MXMLItem root;
        root.LoadFile(path);
        LoadState(root);
        return 0;
    }
    catch (const MException&)
    {
        return 1;
    }
}
