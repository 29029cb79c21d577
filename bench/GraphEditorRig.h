#pragma once

// What the graph benchmarks share: a graph editor filling a window of the textured style
// (the font library held around it), a bitmap it paints into through the software drawer,
// and the anchor, memcpy of the window's pixels.

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/text/MFont.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/styles/MTexturedStyle.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

struct GraphEditorRig
{
    // The first member: the library outlives everything painted with it.
    struct FontLibrary
    {
        FontLibrary() { MFont::InitializeLibrary(); }
        ~FontLibrary() { MFont::ShutdownLibrary(); }
    } fonts;
    MTexturedStyle style;
    std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl window{root.get(), MString("W")};
    MGraphEditor* editor = nullptr; // owned by the window
    MBitmap target, copy;
    MDrawerToMBitmap drawer{&target};

    explicit GraphEditorRig(MSize size) : target(size), copy(size)
    {
        style.ReadElements(nullptr);
        window.style = &style;
        window.size = size;
        editor = new MGraphEditor(&window, MString("graph"));
        editor->size = size;
        drawer.SetClipRect(Whole());
    }
    MRect Whole() const { return MRect{0, 0, window.size.width - 1, window.size.height - 1}; }
    // Paints through a control drawer over the whole editor: paint(MControlDrawer&).
    template <class Paint> void PaintWith(Paint paint)
    {
        MControlDrawer control(&drawer, MPoint{}, editor->size, editor, 1, 0);
        control.SetClipRect(Whole());
        paint(control);
    }
    void Anchor()
    {
        std::memcpy(copy.GetPixels(), target.GetPixels(), size_t(window.size.width) * window.size.height * 4);
        benchmark::DoNotOptimize(copy.GetPixels());
    }
};
