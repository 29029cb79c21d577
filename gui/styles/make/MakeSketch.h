#pragma once

// A small pen for the generator's vector artwork (standard icons and cursor images): shapes in
// design units (a 16-unit grid for icons, pixels for cursors) drawn with our software drawer
// onto a transparent canvas, filled polygons only, so every shape is drawn the same way at any
// resolution. Icons are drawn large and box-filtered down, which gives clean edges at 13 and
// 26 pixels. Everything here is deterministic.

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"

#include <initializer_list>
#include <vector>

class MSketch
{
public:
    // A canvas of width x height pixels; unit pixels per design unit.
    MSketch(int32_t width, int32_t height, double unit);

    void SetInk(MColor colour) { m_ink = colour; }
    // While on, shapes clear what lies beneath instead of drawing.
    void SetErasing(bool on) { m_erasing = on; }

    void Fill(const std::vector<MPointF>& points);
    void Fill(std::initializer_list<MPointF> points) { Fill(std::vector<MPointF>(points)); }
    void Disc(MPointF centre, double radius);
    void Box(double x0, double y0, double x1, double y1);
    // Strokes with round ends and joins.
    void Line(MPointF a, MPointF b, double width);
    void Lines(const std::vector<MPointF>& points, double width, bool closed = false);
    void Lines(std::initializer_list<MPointF> points, double width, bool closed = false)
    {
        Lines(std::vector<MPointF>(points), width, closed);
    }
    void Frame(double x0, double y0, double x1, double y1, double width);
    // Angles in degrees, counter-clockwise from the right (y grows downwards); from > to goes
    // clockwise.
    void Arc(MPointF centre, double radius, double from, double to, double width);
    void Ring(MPointF centre, double radius, double width) { Arc(centre, radius, 0, 360, width); }
    // A filled arrow head with its tip at tip, pointing along direction, size long and wide.
    void Head(MPointF tip, MPointF direction, double size);
    // An arc ending in an arrow head that points the way the arc runs.
    void ArcArrow(MPointF centre, double radius, double from, double to, double width, double head);
    // A shaft from a to b ending in an arrow head at b.
    void Arrow(MPointF a, MPointF b, double width, double head);

    MBitmap& GetBitmap() { return m_bitmap; }
    // The canvas's coverage box-filtered by factor (the canvas size must divide by it).
    void Coverage(int32_t factor, MAlphaMask& mask) const;

    static std::vector<MPointF> ArcPoints(MPointF centre, double radius, double from, double to);

private:
    MPointF ToPixels(MPointF p) const { return MPointF{float(p.x * m_unit), float(p.y * m_unit)}; }

    MBitmap m_bitmap;
    MDrawerToMBitmap m_drawer;
    double m_unit;
    MColor m_ink = MColor::FromRGBA(255, 255, 255, 255);
    bool m_erasing = false;
};
