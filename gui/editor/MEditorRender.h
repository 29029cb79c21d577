#pragma once

// Paints a window control's tree into a bitmap through the software drawer, without a native
// window (the render tool and the editor's golden tests): the same looks and contents the
// window's painter draws, in tree order, clipped to each control's visible part.

class MBitmap;
struct MRect;
class MControl;
class MDrawer;

// Lays the window out at its current size, then paints it; out takes the window's size.
void MRenderEditor(MControl& window, MBitmap& out);
// Paints the window's tree as it is laid out into target (clipped to the window's size).
void MPaintEditorTree(MControl& window, MDrawer& target);
// Paints only what lies in region (window pixels), as a partial repaint of the window does:
// the controls it meets, each clipped to it.
void MPaintEditorTree(MControl& window, MDrawer& target, const MRect& region);
