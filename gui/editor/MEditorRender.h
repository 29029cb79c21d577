#pragma once

// Paints a window control's tree into a bitmap through the software drawer, without a native
// window (the render tool and the editor's golden tests): the same looks and contents the
// window's painter draws, in tree order, clipped to each control's visible part.

class MBitmap;
class MControl;

// Lays the window out at its current size, then paints it; out takes the window's size.
void MRenderEditor(MControl& window, MBitmap& out);
