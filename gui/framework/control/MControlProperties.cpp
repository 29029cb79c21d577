// Enabled, visible and collapsed state, caption, help and the relayout request.

#include "gui/framework/control/MControl.h"

#include "graphics/captions/MCaption.h"
#include "graphics/text/MTextLayout.h"
#include "storage/settings/MXMLItem.h"

#include <vector>

// Does nothing until the window has been laid out, so property changes made while a tree is being
// built cost no layout. After that a window lays itself out at once, while a control inside it
// invalidates its picture and its layout, and only if it is visible in the tree.
void MControl::RelayoutRequest()
{
    if (!m_window->Is(LaidOut))
        return;
    if (IsWindow())
    {
        UpdateLayout();
        return;
    }
    if (IsVisibleInTree())
    {
        Invalidate();
        InvalidateLayout();
    }
}

// The flag is set before the buddy is called. Two controls that are each other's buddy therefore
// stop here: the call that comes back finds the state already equal and returns.
void MControl::Enable(bool enabled)
{
    if (Is(Enabled) == enabled)
        return;
    SetFlag(Enabled, enabled);
    Invalidate();
    if (m_buddy && m_buddy != this)
        m_buddy->Enable(enabled);
    if (!enabled)
        MoveFocusAway();
}

int32_t MControl::SetVisible(bool visible)
{
    // Showing is refused while MayBeShown is clear; hiding is not. The result is 0 when nothing
    // changed and 1 once the flag has changed, whether or not a layout followed.
    if (Is(Visible) == visible || (visible && !Is(MayBeShown)))
        return 0;
    // Taken before the flag changes, because afterwards it could no longer be told whether the
    // control was on show. NotifyHidden is kept for a control that had an area and was visible in
    // the tree.
    const MSize current = GetEffectiveSize();
    const bool wasShown = current.width > 0 && current.height > 0 && IsVisibleInTree();
    SetFlag(Visible, visible);
    // The buddy gets the bare flag, not a SetVisible call, so it raises no NotifyHidden and asks
    // for no layout of its own.
    if (m_buddy && m_buddy != this && m_buddy->Is(Visible) != visible)
        m_buddy->SetFlag(Visible, visible);
    if (!visible && wasShown)
        NotifyHidden();
    if (!m_window->Is(LaidOut))
        return 1;
    if (!visible)
        MoveFocusAway();
    if (m_parent)
    {
        const MSize parentSize = m_parent->GetEffectiveSize();
        // A parent without area or out of view has nothing to lay out now, but the flag has
        // changed, so the result is still 1.
        if (parentSize.width <= 0 || parentSize.height <= 0 || !m_parent->IsVisibleInTree())
            return 1;
        if (m_parent->m_clientControl == this)
            m_parent->Relayout();
        else
            m_parent->RelayoutRequest();
    }
    else
    {
        Invalidate();
    }
    return 1;
}

// A null ring pointer stands for a ring of one. Exchanging the two successors joins the rings:
// with A->B->A and a lone C, A.LinkCollapse(C) gives A->C->B->A. The two controls must come from
// different rings, since the same exchange inside one ring splits it.
void MControl::LinkCollapse(MControl* other)
{
    if (!other || other == this)
        return;
    // Splice the two rings into one.
    MControl* mine = m_collapseRing ? m_collapseRing : this;
    MControl* theirs = other->m_collapseRing ? other->m_collapseRing : other;
    m_collapseRing = theirs;
    other->m_collapseRing = mine;
}

bool MControl::colorizeContainers = true;
bool MControl::colorizeControls = true;

uint32_t MControl::GetColorizeColor() const
{
    const bool on = controlType <= TypeEditor ? colorizeContainers : colorizeControls;
    // Switched off, the colour keeps its low 24 bits and loses the top byte: 0xFF336699 becomes
    // 0x00336699.
    return on ? colorize : colorize & 0x00FFFFFFu;
}

void MControl::FireCollapsedChanged()
{
    changeEvent.Post(nullptr, MEventPayload{nullptr, this});
}

void MControl::SetCollapsed(bool value)
{
    if (collapsed == value)
        return;
    collapsed = value;
    OnCollapsedChanged(value);
    // Ring members take over the value alone, without OnCollapsedChanged or a layout of their own;
    // the one window layout below serves them too. The walk ends at null for an unlinked control,
    // or on coming back to this one.
    for (MControl* c = m_collapseRing; c && c != this; c = c->m_collapseRing)
        c->collapsed = value;
    MControl* win = m_window;
    if (!win->Is(LaidOut))
        return;
    if (IsWindow())
    {
        SetFlag(MinimalSizeValid, false);
        UpdateLayout();
        return;
    }
    // Measured before the layout, to be compared after an expansion with the size the window ends
    // up with.
    const MSize before = win->GetEffectiveSize();
    if (collapsed && Is(CollapseResizesWindow))
    {
        win->minimalSize = MSize{};
        win->SetFlag(SaveWindowSize, false);
    }
    if (collapsed && (Is(GrewWidth) || Is(GrewHeight)))
    {
        // The amount is the control's own difference, taken on the axes where the last expansion
        // enlarged the window. With a window 500 wide, a control 300 wide and a collapsed width of
        // 120, the window goes to 500 - 180 = 320. A difference of zero or less is ignored, so
        // collapsing does not widen the window here.
        MSize next = win->size;
        // Give back what expanding this control added to the window.
        if (Is(GrewWidth) && size.width - collapsedSize.width > 0)
            next.width -= size.width - collapsedSize.width;
        if (Is(GrewHeight) && size.height - collapsedSize.height > 0)
            next.height -= size.height - collapsedSize.height;
        win->size = next;
    }
    win->SetFlag(MinimalSizeValid, false);
    win->UpdateLayout();
    if (!collapsed)
    {
        // Remembers for the next collapse which axes really grew. A window that already had room
        // for the expanded control keeps its size then, unless the layout itself changes it.
        const MSize after = win->GetEffectiveSize();
        SetFlag(GrewWidth, after.width > before.width);
        SetFlag(GrewHeight, after.height > before.height);
    }
}

void MControl::SetCaption(const MString& text, int32_t captionType)
{
    if (captionType == m_captionType && caption.Equals(text))
        return;
    caption = text;
    m_captionType = captionType;
    RelayoutRequest();
}

// Content set through SetCaptionContent wins over the plain caption; without it a reference is
// made from the text on each call.
MCaptionRef MControl::GetCaptionContent() const
{
    if (m_captionContent)
        return *m_captionContent;
    return MCaptionRef(caption, uint8_t(MTextLayout::VerticalCentre | kDerivedCaption));
}

// Null content drops the override, so the plain caption applies again.
void MControl::SetCaptionContent(const MCaptionRef& content)
{
    if (content.IsNull())
        m_captionContent.reset();
    else
        m_captionContent = std::make_unique<MCaptionRef>(content);
    RelayoutRequest();
}

void MControl::SetCaptionType(int32_t type)
{
    m_captionType = type;
    RelayoutRequest();
}

void MControl::SetHelp(const MString& text)
{
    m_help = text;
    // Own help text ends the use of the parent's. Empty text leaves both flags as they are, so
    // clearing the help does not bring the parent's back.
    if (!text.IsEmpty())
    {
        SetFlag(UseParentHelp, false);
        captionFlags |= 0x08;
    }
}

// The result is false with or without text; what was found travels in the node.
bool MControl::GetHelp(MXMLItem& node)
{
    if (!m_help.IsEmpty())
        node.SetAttributeText(MXMLKey(MString("info")), m_help);
    return false;
}

// Both strings must be non-null, as their first character is read; an empty one writes no
// attribute.
void MControl::SetHelpKind(MXMLItem& node, const char* name, const char* description)
{
    if (*name)
        node.SetAttributeText(MXMLKey(MString("controlname")), MString::FromCString(name));
    if (*description)
        node.SetAttributeText(MXMLKey(MString("control")), MString::FromCString(description));
}

void MControl::AddHelpItem(MXMLItem& node, const char* line)
{
    AddHelpItem(node, MString::FromCString(line));
}

void MControl::AddHelpItem(MXMLItem& node, const MString& line)
{
    node.AddSubItem(MString("controlitem"))->GetValue().SetText(line);
}

// Starts from the children, so the control's own help does not count.
bool MControl::HasHelpInSubtree() const
{
    // Iterative: the depth of a control tree is the program's, but a walk costs nothing here.
    std::vector<const MControl*> pending(m_children.begin(), m_children.end());
    while (!pending.empty())
    {
        const MControl* c = pending.back();
        pending.pop_back();
        if (!c->m_help.IsEmpty())
            return true;
        pending.insert(pending.end(), c->m_children.begin(), c->m_children.end());
    }
    return false;
}

// Collapsed and enabled go through their setters, so ring members and the buddy follow and the
// window may be laid out again.
void MControl::ResetToDefault()
{
    SetCollapsed(false);
    Enable(true);
    SetFlag(ChildrenEnabled, true);
    SetFlag(CloseOnDeactivation, false);
    SetFlag(AutoSaveState, false);
    for (MControl* child : m_children)
        child->ResetToDefault();
}
