/*
 * Paints parents before children, narrowing the clip at each level so that a child stays inside
 * its ancestors' visible part. Rectangles include their right and bottom pixels, hence the size
 * minus one.
 */
#include "gui/editor/MEditorRender.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/painting/MControlDrawer.h"

namespace
{
void PaintSubtree(MDrawer& target, MControl& control, const MRect& clip)
{
    // A window paints even without its Visible flag; a hidden child takes its whole subtree with
    // it.
    if (!control.Is(MControl::Visible) && !control.IsWindow())
        return;
    const MSize size = control.GetEffectiveSize();
    if (size.width <= 0 || size.height <= 0)
        return;
    const MPoint at = control.windowPosition;
    const MRect own{at.x, at.y, at.x + size.width - 1, at.y + size.height - 1};
    const MRect visible = MIntersectRect(own, clip);
    if (visible.IsEmpty())
        return;
    {
        MControlDrawer drawer(&target, at, size, &control, control.GetVisualState(), 0);
        // The drawer counts from the control's corner: a control at x 10 clipped to 10..59 gets
        // 0..49.
        drawer.SetClipRect(MRect{visible.left - at.x, visible.top - at.y, visible.right - at.x, visible.bottom - at.y});
        // A false result skips the control's content, but its children are still painted.
        if (control.PaintLook(drawer))
            control.PaintContent(drawer);
    }
    for (MControl* child : control.GetChildren())
        PaintSubtree(target, *child, visible);
}
} // namespace

void MRenderEditor(MControl& window, MBitmap& out)
{
    window.Relayout();
    window.UpdateLayout();
    // Read after both layout passes, so the bitmap matches the size they settle on.
    const MSize size = window.GetEffectiveSize();
    out.SetSize(MSize{size.width, size.height});
    out.Fill(MColor::FromRGBA(0, 0, 0, 255));
    MDrawerToMBitmap drawer(&out);
    MPaintEditorTree(window, drawer);
}

void MPaintEditorTree(MControl& window, MDrawer& target)
{
    const MSize size = window.GetEffectiveSize();
    MPaintEditorTree(window, target, MRect{0, 0, size.width - 1, size.height - 1});
}

void MPaintEditorTree(MControl& window, MDrawer& target, const MRect& region)
{
    const MSize size = window.GetEffectiveSize();
    const MRect clip = MIntersectRect(MRect{0, 0, size.width - 1, size.height - 1}, region);
    if (clip.IsEmpty())
        return;
    target.SetClipRect(clip);
    PaintSubtree(target, window, clip);
}
