/*
 * Keeps the tree of controls: whose child each one is, which window it belongs to, and where
 * focus, hover and tab order point. Parents hold raw pointers in m_children; a control adds itself
 * when constructed and its destructor takes it out again, so deleting a parent deletes its
 * subtree. A control made directly under the root is a window of its own and does not join the
 * root's child list. The focus pointer is kept in the window, so removing or moving a control has
 * to update the window as well as the parent.
 */
#include "gui/framework/control/MControl.h"

#include "graphics/captions/MCaption.h"
#include "gui/framework/layout/MLayout.h"
#include "gui/framework/painting/MWindowPainter.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"

#include <algorithm>
#include <climits>

const MString& MControl::DefaultId()
{
    static const MString id("IDNotDefined");
    return id;
}

MControl::MControl(RootTag, MWindowsModule* module)
{
    m_isRoot = true;
    ResetDefaults();
    guiModule = module;
    SetFlag(Root, true);
    m_window = this;
    window = this;
}

std::unique_ptr<MControl> MControl::CreateRoot(MWindowsModule* module)
{
    return std::unique_ptr<MControl>(new MControl(RootTag{}, module));
}

MControl::MControl(MControl* parent, const MString& id)
{
    ResetDefaults();
    m_id = id;
    guiModule = parent->guiModule;
    if (parent->Is(Root))
    {
        // Because a window is not in the root's m_children, deleting the root does not delete it.
        m_window = this;
    }
    else
    {
        m_parent = parent;
        m_window = parent->m_window;
        parent->m_children.push_back(this);
    }
    window = m_window;
    colorize = parent->colorize;
    position = MPoint{};
    size = MSize{};
}

// Only the root and native bits of the first flag byte survive. That byte lives in flags, where
// SetFlag also looks for it, so m_flags[0] is kept at 0 and the table's first entry goes to flags
// instead.
void MControl::ResetDefaults()
{
    static const uint8_t defaults[13] = {0x0E, 0x12, 0xC0, 0xC0, 0x01, 0x23, 0x6A, 0x01, 0x03, 0xF8, 0x51, 0x0F, 0};
    const uint8_t keep0 = flags & (RootFlag | NativeFlag);
    std::copy(defaults, defaults + 13, m_flags);
    flags = uint8_t(defaults[0] | keep0);
    m_flags[0] = 0;
    m_id = DefaultId();
    sortIndex = 0;
    position = MPoint{};
    size = MSize{};
    minimalSize = MSize{};
    maximalSize = MSize{INT_MAX, INT_MAX};
    collapsedSize = MSize{};
    positionOffset = MPoint{};
    layoutRatioX = layoutRatioY = 100;
    collapsed = false;
    dirtyArea = paintRect = dirtyRect = MRect{};
    dirtyFlag = paintFlag = false;
    m_captionType = 0;
    controlType = TypeControl;
    m_fontIndex = 0;
    captionFlags = 0x1F;
    colorize = 0x00808080;
    m_focus = m_focusPath = m_hover = m_capturePath = nullptr;
    modalResult = 0;
}

// The high part of a flag picks the byte and the low part the bit: 0x0304 is bit 0x04 of
// m_flags[3], and 0x0004 is the same bit of flags.
void MControl::SetFlag(Flag flag, bool on)
{
    uint8_t& byte = (flag >> 8) == 0 ? flags : m_flags[flag >> 8];
    const uint8_t mask = uint8_t(flag & 0xFF);
    byte = on ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

MControl::~MControl()
{
    // Whoever holds the watch token sees null from here on and can tell that the control is gone.
    if (m_watchToken)
        *m_watchToken = nullptr;
    if (m_isRoot)
        return;
    MControl* win = m_window;
    // The window counts as not laid out while part of its tree is taken apart. The old state is
    // put back at the end, unless the window itself is being destroyed.
    const bool wasLaidOut = win->Is(LaidOut);
    win->SetFlag(LaidOut, false);
    {
        MEventPayload payload;
        payload.sender = this;
        // Handlers run before anything is unlinked, so they still find the children, layouts and
        // parent in place.
        destroyEvent.ExecuteImmediately(&payload);
    }
    for (MControl* child : m_children)
        child->PrepareForDestroy();
    if (MWindows* manager = MWindows::Instance.load(); manager && manager->dragSource == this)
        manager->dragSource = nullptr;
    if (win != this)
        win->RemoveWindowListener(this);
    ForgetOwnerLinks();
    ResetInteractionState();
    if (m_parentLayout)
        m_parentLayout->RemoveChild(this);
    if (m_parent && m_parent->m_clientControl == this)
        m_parent->m_clientControl = nullptr;
    m_layouts.clear();
    if (m_painter)
        m_painter->ForgetControl(this);
    // Each child's destructor erases it from this list through RemoveChild. That is what ends the
    // loop, and why it takes the front anew instead of iterating.
    while (!m_children.empty())
        delete m_children.front();
    if (m_parent)
        m_parent->RemoveChild(this);
    if (IsWindow())
        DestroyNativeWindow();
    if (win != this)
        win->SetFlag(LaidOut, wasLaidOut);
}

// Unlinks the child but does not delete it or clear its m_parent. The focus test relies on that:
// InSubtree climbs from the focused control through the parent links and has to be able to reach
// the child.
void MControl::RemoveChild(MControl* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end())
        m_children.erase(it);
    // Links into the removed subtree must not outlive it.
    if (m_window->m_focus && child->InSubtree(m_window->m_focus))
        m_window->m_focus = nullptr;
    if (m_focusPath == child)
        m_focusPath = nullptr;
    if (m_hover == child)
        m_hover = nullptr;
    if (m_capturePath == child)
        m_capturePath = nullptr;
    if (m_buddy == child)
        m_buddy = nullptr;
}

// A control counts as part of its own subtree; null is in none.
bool MControl::InSubtree(const MControl* other) const
{
    for (const MControl* c = other; c; c = c->m_parent)
        if (c == this)
            return true;
    return false;
}

// Clears the state of the window and of this control, using the current m_window. SetParent
// therefore calls it after switching windows, so that it is the new window's state that is reset.
void MControl::ResetInteractionState()
{
    MControl* win = m_window;
    win->m_focus = nullptr;
    win->m_focusPath = win->m_hover = win->m_capturePath = nullptr;
    win->m_nextTab = win->m_prevTab = nullptr;
    win->positionOffset = MPoint{};
    m_nextTab = m_prevTab = nullptr;
    m_focusPath = m_hover = m_capturePath = nullptr;
}

// The old layout, client link and child list are left first, while m_parent and m_window still
// name the old place. A null parent makes the control its own window.
void MControl::SetParent(MControl* newParent)
{
    if (newParent == m_parent)
        return;
    if (m_parentLayout)
        m_parentLayout->RemoveChild(this);
    if (m_parent && m_parent->m_clientControl == this)
        m_parent->m_clientControl = nullptr;
    if (m_parent)
        m_parent->RemoveChild(this);
    if (newParent)
    {
        m_parent = newParent;
        m_window = newParent->m_window;
        newParent->m_children.push_back(this);
    }
    else
    {
        m_parent = nullptr;
        m_window = this;
    }
    window = m_window;
    PropagateWindow();
    ResetInteractionState();
    m_window->PropagateAcceptFiles();
}

// Each control stores its window, so a move has to rewrite the pointer in the whole subtree.
void MControl::PropagateWindow()
{
    for (MControl* child : m_children)
    {
        child->m_window = m_window;
        child->window = m_window;
        child->PropagateWindow();
    }
}

// Looks at the descendants, not at this control's own flag, and one match is enough. The window's
// flags are only ever raised here, so removing the last accepting control does not lower them.
void MControl::PropagateAcceptFiles()
{
    struct Walk
    {
        static bool Any(const MControl* c)
        {
            for (const MControl* child : c->m_children)
                if (child->Is(AcceptsDroppedFiles) || Any(child))
                    return true;
            return false;
        }
    };
    if (Walk::Any(this))
    {
        m_window->SetFlag(AcceptsDroppedFiles, true);
        m_window->Set(AcceptsFiles, true);
    }
}

// Runs from the topmost control down to this one. Ids "main", "" and "volume" with maxLength 4
// give "main_volu": the limit applies to each id, and an empty id adds no separator.
MString MControl::GetIdPath(int32_t maxLength) const
{
    std::vector<const MControl*> chain;
    for (const MControl* c = this; c; c = c->m_parent)
        chain.push_back(c);
    MString path;
    bool first = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        const MString& id = (*it)->m_id;
        if (id.IsEmpty())
            continue;
        if (!first)
            path.Append(MString("_"));
        path.Append(id.Length() > maxLength ? id.Mid(0, maxLength) : id);
        first = false;
    }
    return path;
}

// Controls with equal sortIndex keep their order. Tab links already built do not follow a new sort
// until BuildTabOrder runs again.
void MControl::SortChildren()
{
    std::stable_sort(m_children.begin(), m_children.end(),
                     [](const MControl* a, const MControl* b) { return a->sortIndex < b->sortIndex; });
}

// Links the subtree depth first into a ring. If the window holds A and C, and A holds B, the order
// is window, A, B, C and back to the window; without children the control links to itself.
void MControl::BuildTabOrder()
{
    MControl* last = this;
    struct Walk
    {
        static void Link(MControl* c, MControl*& last)
        {
            for (MControl* child : c->m_children)
            {
                last->m_nextTab = child;
                child->m_prevTab = last;
                last = child;
                Link(child, last);
            }
        }
    };
    Walk::Link(this, last);
    last->m_nextTab = this;
    m_prevTab = last;
}

// A startIndex of 0 removes every child, even those marked KeepOnDelete, and has the style applied
// anew; any other index spares the marked ones. Returns whether the focused control was among
// those deleted.
bool MControl::DeleteChildren(int32_t startIndex)
{
    SetClientControl(nullptr);
    m_layouts.clear();
    if (startIndex == 0)
    {
        SetFlag(StyleApplied, false);
        if (MWindowPainter* painter = GetPainter())
            painter->ForgetControl(this);
    }
    // Read before the loop, because the first child deleted already clears the window's focus
    // pointer.
    MControl* focus = m_window->m_focus;
    bool focusDeleted = false;
    // Collected first, since each deletion shrinks m_children and would shift the indexes.
    std::vector<MControl*> doomed;
    for (size_t i = size_t(std::max(startIndex, 0)); i < m_children.size(); ++i)
        if (startIndex == 0 || !m_children[i]->Is(KeepOnDelete))
            doomed.push_back(m_children[i]);
    for (MControl* child : doomed)
    {
        if (focus && child->InSubtree(focus))
        {
            focusDeleted = true;
            focus = nullptr; // gone with this child: the next ones must not walk up from it
        }
        delete child;
    }
    ResetInteractionState();
    return focusDeleted;
}

int32_t MControl::CountDescendants() const
{
    int32_t count = 0;
    for (const MControl* child : m_children)
        count += 1 + child->CountDescendants();
    return count;
}

bool MControl::IsVisibleInTree() const
{
    for (const MControl* c = this; c; c = c->m_parent)
        if (!c->Is(Visible))
            return false;
    return true;
}

bool MControl::IsEnabledInTree() const
{
    for (const MControl* c = this; c; c = c->m_parent)
    {
        if (!c->Is(Enabled))
            return false;
        // The child is disabled by a parent without ChildrenEnabled unless it has
        // FollowsParentEnabled or ExemptFromChildrenEnabled. The same test is made at each level
        // up to the top.
        if (c->m_parent && !c->Is(FollowsParentEnabled) && !c->m_parent->Is(ChildrenEnabled) &&
            !c->Is(ExemptFromChildrenEnabled))
            return false;
    }
    return true;
}

bool MControl::HasFocus() const
{
    return m_window->m_focus == this;
}

// Does nothing unless the focus is on this control or below it. Otherwise it follows the tab ring
// from here, skips this subtree, and stops at the first control that accepts the focus. Coming
// full circle means no other control took it.
void MControl::MoveFocusAway()
{
    MControl* focus = m_window->m_focus;
    if (!focus || !InSubtree(focus))
        return;
    if (!m_nextTab)
        m_window->BuildTabOrder();
    for (MControl* c = m_nextTab; c; c = c->m_nextTab)
    {
        if (c == this)
        {
            SetFocus(); // refused while disabled or hidden
            return;
        }
        if (!InSubtree(c) && c->SetFocus())
            return;
    }
}

void MControl::NotifyHidden()
{
    if (MWindowPainter* painter = GetPainter())
        painter->ControlHidden(this);
    // A child whose own Visible flag is off is skipped with everything below it, as it was not
    // showing before either.
    for (MControl* child : m_children)
        if (child->Is(Visible))
            child->NotifyHidden();
}
