// Input of the graph editor: its own zoom gestures (Alt-drag rectangle, Alt+Ctrl drag scroll,
// Alt double-clicks, the wheel), arrow-key scrolling, then the layers, then the control's
// default handling; the cursor it asks for and its help text.

#include "gui/graphs/editor/MGraphEditor.h"

#include "core/text/MFormatter.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

namespace
{

// Both edges count as inside, matching the width of right - left + 1 used when painting. The
// initial area {0, 0, -1, -1} therefore contains no point.
bool Inside(const MRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

void SetLengthAndStart(MZoomer* zoomer, double length, double start)
{
    // Written directly, regardless of the lock; the zoomer keeps the view inside its range.
    zoomer->length.Set(length);
    zoomer->start.Set(start);
    zoomer->UpdateScrollBar(false);
}
} // namespace

// Zooms the axis or axes that the point selects. The Y zoomer counts from the top while the view
// counts from the bottom, so yPosition is one minus the Y fraction under the point. With a view of
// 0.2 to 0.6 and a point halfway up, it is 0.8 - 0.4 * 0.5 = 0.6, the mirror of 0.4.
void MGraphEditor::Zoom(MPoint point, int32_t mask, bool in)
{
    const MRect& g = m_graphArea;
    const double yPosition =
        (1.0 - MinY()) + (MinY() - MaxY()) * (g.bottom - point.y) / double(g.bottom - g.top);
    const double fx = PixelToFractionX(point.x);
    auto zoom = [in](MZoomer* zoomer, double at, bool force)
    {
        if (!zoomer)
            return;
        if (in)
            zoomer->ZoomIn(at, false, force);
        else
            zoomer->ZoomOut(at, false, force);
    };
    // Over a label strip only that strip's axis zooms, without asking the mask or the zoom
    // options. The left strip is tested first, so the corner below and left of the graph counts as
    // Y.
    if (point.x < g.left)
        zoom(m_zoomerY, yPosition, true); // over the Y labels
    else if (point.y > g.bottom)
        zoom(m_zoomerX, fx, true); // over the X labels
    else
    {
        if ((mask & 1) && (optionsA & ZoomX))
            zoom(m_zoomerX, fx, false);
        if ((mask & 2) && (optionsA & ZoomY))
            zoom(m_zoomerY, yPosition, false);
    }
    ReadViewFromZoomers();
    ViewChanged();
}

void MGraphEditor::ZoomInAt(MPoint point, int32_t mask)
{
    Zoom(point, mask, true);
}

void MGraphEditor::ZoomOutAt(MPoint point, int32_t mask)
{
    Zoom(point, mask, false);
}

// Zoom gestures come first, then the layers, then wheel and arrow scrolling, then MControl.
// Whoever returns non-zero ends the chain, so a layer can claim the wheel or an arrow key before
// the editor uses it, but does not see an Alt press that starts a drag.
int32_t MGraphEditor::OnEvent(MInputEvent& event)
{
    // Gestures work with control-relative positions. The event itself stays unchanged, and the
    // layers receive it as it came.
    const int32_t x = event.x - windowPosition.x, y = event.y - windowPosition.y;
    const MRect& g = m_graphArea;
    const bool ctrl = (event.state & MInputEvent::Ctrl) != 0;
    const bool alt = (event.state & MInputEvent::Alt) != 0;
    const bool shift = (event.state & MInputEvent::Shift) != 0;
    const bool inside = Inside(g, x, y);

    if (optionsA & (ZoomX | ZoomY))
    {
        switch (event.type)
        {
        case MInputEvent::LeftDown:
            if (alt && !shift && inside)
            {
                // The drag is kept as axis fractions, not pixels, so its corners stay attached to
                // the graph if the view changes meanwhile.
                dragStartX = dragEndX = PixelToFractionX(x);
                dragStartY = dragEndY = PixelToFractionY(y);
                // The running drag is remembered as a bit in optionsA beside the permanent
                // settings, so it has to be set and cleared without touching the other bits.
                optionsA |= ctrl ? ScrollDrag : ZoomRectangle;
                Invalidate();
                return 1;
            }
            break;
        // A release ends either kind of drag. Only a finished rectangle is consumed here; after a
        // drag scroll or a plain click the event goes on to the layers.
        case MInputEvent::LeftUp:
        {
            Invalidate();
            optionsA &= uint8_t(~ScrollDrag);
            if (optionsA & ZoomRectangle)
            {
                optionsA &= uint8_t(~ZoomRectangle);
                // The user may drag in any direction, so the ends are ordered before a length is
                // taken from them.
                if (dragStartX > dragEndX)
                    std::swap(dragStartX, dragEndX);
                if (dragStartY > dragEndY)
                    std::swap(dragStartY, dragEndY);
                // Without extent on both axes there is nothing to zoom into, and a zoomer would be
                // given a length of practically zero. The release still counts as handled.
                if (std::fabs(dragEndX - dragStartX) < 1e-10 || std::fabs(dragEndY - dragStartY) < 1e-10)
                    return 1;
                if (m_zoomerX)
                    SetLengthAndStart(m_zoomerX, dragEndX - dragStartX, dragStartX);
                // The start is mirrored because the Y zoomer counts from the top. A drag over Y
                // fractions 0.1 to 0.4 gives length 0.3 and start 0.6, which covers 0.6 to 0.9
                // from the top.
                if (m_zoomerY)
                    SetLengthAndStart(m_zoomerY, dragEndY - dragStartY, 1.0 - dragEndY);
                OnZoomerChanged();
                return 1;
            }
            break;
        }
        case MInputEvent::LeftDoubleClick:
            if (alt && !ctrl && !shift && inside)
            {
                // Mask 3 asks for both axes, but inside the graph area Zoom still leaves out an
                // axis whose zoom option is off.
                ZoomOutAt(MPoint{x, y}, 3);
                return 1;
            }
            break;
        case MInputEvent::RightDoubleClick:
            if (alt && !ctrl && !shift && inside)
            {
                ZoomInAt(MPoint{x, y}, 3);
                return 1;
            }
            break;
        case MInputEvent::Move:
            // The crosshair and the readout are drawn at the mouse position during painting, so
            // they follow the pointer only if each move repaints. The move is not consumed by
            // this.
            if ((optionsB & (HoverReadout | CrosshairVertical)) || (optionsC & CrosshairHorizontal))
                Invalidate();
            if (optionsA & ScrollDrag)
            {
                const double fx = PixelToFractionX(x), fy = PixelToFractionY(y);
                if (m_zoomerX)
                {
                    // The view moves against the pointer. With start 0.30, a point grabbed at 0.40
                    // and the pointer now at 0.45, the new start is 0.25. The Y line below has the
                    // opposite sign because its zoomer counts from the top.
                    m_zoomerX->start.Set(m_zoomerX->GetStart() + dragStartX - fx);
                    m_zoomerX->UpdateScrollBar(false);
                }
                if (m_zoomerY)
                {
                    m_zoomerY->start.Set(m_zoomerY->GetStart() + fy - dragStartY);
                    m_zoomerY->UpdateScrollBar(false);
                }
                // The view has to be up to date before the grab point is read again below: once
                // the view has moved, the same pixel stands for another fraction, and a stale grab
                // point would distort the next step.
                ReadViewFromZoomers();
                ViewChanged();
                // The grabbed point stays under the pointer in the new view.
                dragStartX = PixelToFractionX(x);
                dragStartY = PixelToFractionY(y);
                return 1;
            }
            if (optionsA & ZoomRectangle)
            {
                dragEndX = PixelToFractionX(x);
                dragEndY = PixelToFractionY(y);
                Invalidate();
                return 1;
            }
            break;
        default:
            break;
        }
    }

    // Layers are asked from first to last, the reverse of the painting order, so among ordinary
    // layers the upper one answers first. The size is read anew on each turn, which keeps the
    // index in range if a handler changes the list.
    if (!g.IsEmpty())
        for (size_t i = 0; i < m_layers.size(); ++i)
        {
            MGraphLayer* layer = m_layers[i];
            if (!layer->IsShownAndInteractive())
                continue;
            if (const int32_t result = layer->OnEvent(*this, event))
                return result;
        }

    if (event.type == MInputEvent::Wheel && !alt)
    {
        const int32_t d = event.delta;
        // Large deltas are divided with truncation, smaller ones still give one step in their
        // direction: 240 gives 2, -300 gives -2 and 30 gives 1. Scrolling uses the whole count,
        // zooming only its sign.
        const int32_t steps = std::abs(d) >= 120 ? d / 120 : (d > 0) - (d < 0);
        // Shift is tested before Ctrl, so holding both scrolls horizontally.
        if (shift)
        {
            if (m_zoomerX)
                m_zoomerX->ScrollBy(steps, true);
        }
        else if (ctrl)
        {
            if (m_zoomerY)
                m_zoomerY->ScrollBy(steps, true);
        }
        else if (steps < 0)
            ZoomOutAt(MPoint{x, y}, 3);
        else
            ZoomInAt(MPoint{x, y}, 3);
        return 1;
    }
    // The range test relies on Left, Up, Right and Down having consecutive key codes in that
    // order.
    const bool arrow = event.key >= MVirtualKey::Left && event.key <= MVirtualKey::Down;
    if (event.type == MInputEvent::KeyDown && arrow)
    {
        const bool horizontal = event.key == MVirtualKey::Left || event.key == MVirtualKey::Right;
        if (MZoomer* zoomer = horizontal ? m_zoomerX : m_zoomerY)
            if (MScrollBar* bar = zoomer->GetScrollBar())
            {
                // A sixteenth of the visible page, but at least one position, so a deep zoom can
                // still be scrolled: a page of 100 moves by 6, a page of 10 by 1.
                const int32_t step = std::max(1, bar->GetPage() / 16);
                const bool back = event.key == MVirtualKey::Left || event.key == MVirtualKey::Up;
                // The sum is formed in 64 bits and clamped afterwards, so a position near the
                // 32-bit limits cannot overflow.
                const int64_t target = int64_t(bar->GetPosition()) + (back ? -step : step);
                bar->SetPosition(int32_t(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX)), true);
                return 1;
            }
    }
    // The release of an arrow key is consumed whether or not its press scrolled anything.
    if (event.type == MInputEvent::KeyUp && arrow)
        return 1;
    return MControl::OnEvent(event);
}

// Priority runs from a running drag over the layers and the Alt gestures to the label strips. The
// drag comes first so that the cursor does not change while the pointer crosses a layer.
int32_t MGraphEditor::GetCursor(MPoint point, MCursorImage** image)
{
    if (optionsA & ScrollDrag)
        return MControl::CursorMove;
    if (optionsA & ZoomRectangle)
        return MControl::CursorCross;
    for (size_t i = 0; i < m_layers.size(); ++i)
    {
        MGraphLayer* layer = m_layers[i];
        if (!layer->IsShownAndInteractive())
            continue;
        const int32_t cursor = layer->GetCursor(*this, point, image);
        // A layer answers -1 when it has no cursor to offer; any other value ends the search.
        if (cursor != -1)
            return cursor;
    }
    const uint8_t keys = GetKeyState();
    if ((keys & MInputEvent::Alt) && !(keys & MInputEvent::Shift))
    {
        const bool ctrl = (keys & MInputEvent::Ctrl) != 0;
        if (optionsA & ZoomX)
        {
            if (ctrl)
                return MControl::CursorMove;
            if (optionsA & ZoomY)
                return MControl::CursorCross;
        }
        else if (ctrl && (optionsA & ZoomY))
            return MControl::CursorMove;
    }
    // These are the strips where Zoom works on a single axis, tested in the same order, left
    // before below.
    if (point.x < m_graphArea.left)
        return CursorArrowUD;
    if (point.y > m_graphArea.bottom)
        return CursorArrowLR;
    return MControl::GetCursor(point, image);
}

bool MGraphEditor::GetHelp(MXMLItem& node)
{
    MControl::GetHelp(node);
    MControl::SetHelpKind(node, "Graph editor", "Graph editor will show and edit one or more graphs.");
    auto item = [&](const char* text) { MControl::AddHelpItem(node, text); };
    if (optionsA & (ZoomX | ZoomY))
        item("<control>Zoomers</control> below and on the right control the zoom amount and position of the "
             "view.");
    if ((optionsA & ZoomX) && (optionsA & ZoomY))
    {
        item("<control>Mouse wheel</control> zooms in or out. Hold Shift to move the view horizontally or Ctrl "
             "to move it vertically without zooming. Alt + right double-click zooms in and Alt + left "
             "double-click zooms out. The keys 0 to 9 set the zoom level quickly.");
        item("<control>Drag a rectangle using the left mouse button while holding Alt</control> zooms into the "
             "selected rectangle if possible.");
        item("<control>Drag using the left mouse button while holding Alt and Ctrl</control> to scroll the "
             "view. This is not possible when zoomed all the way out as there is nothing to scroll.");
    }
    MString running;
    for (size_t i = 0; i < m_layers.size(); ++i)
    {
        MGraphLayer* layer = m_layers[i];
        // Only visibility counts here, so a layer that is shown but takes no input is still
        // documented.
        if (!layer->HasLayerFlag(MGraphLayer::LayerVisible))
            continue;
        // Each layer writes into a scratch item, so its name and texts cannot overwrite those
        // already set on the editor's node.
        MXMLItem help;
        layer->GetHelp(help);
        const MString name = help.GetAttributeText(Key("controlname"), MString());
        if (!name.IsEmpty())
        {
            running.Append(MString("<header1>"));
            running.Append(name);
            running.Append(MString("</header1>"));
        }
        if (help.FindAttribute(Key("control")))
            running.Append(help.GetAttributeText(Key("control"), MString()));
        for (MXMLItem* sub = help.GetFirstSubItem(); sub; sub = sub->GetNext())
            if (sub->GetName() == MString("controlitem"))
            {
                const MString text = sub->GetValue().ToString();
                MFormatter formatter("<li>{0}</li>");
                formatter.Arg(MTextRef(text));
                running.Append(formatter.GetResult());
            }
    }
    if (!running.IsEmpty())
    {
        // The layers' text is appended to any info already present. If no layer contributed, the
        // attribute is left untouched.
        MString info = node.GetAttributeText(Key("info"), MString());
        info.Append(running);
        node.SetAttributeText(Key("info"), info);
    }
    return true;
}
