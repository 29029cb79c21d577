#pragma once
// A graph layer of bars, one per item, whose values the mouse sets: dragging paints values
// across bars, Ctrl drags finely, Ctrl+right click resets a bar, a right click opens the bar's
// menu. The harmonics editor shows the levels and phases of its harmonics with two of them:
// bar 0 is the fundamental, and the octave bars (harmonics 1, 2, 4, 8, ...) are highlighted
// and labelled.

#include "gui/framework/graph/MGraphLayer.h"

#include <memory>
#include <vector>

class MAlphaMask;
class MFont;
class MGraphGrid;

class MBarGraphLayer : public MGraphLayer
{
public:
    enum Flag : uint8_t
    {
        BarsAlongX = 0x01, // bars side by side along x, values along y
        PlainColours = 0x02,
    };
    static constexpr int32_t kPointers = 16;

    MBarGraphLayer();
    ~MBarGraphLayer() override;

    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    int32_t OnEvent(MGraphEditor& editor, MInputEvent& event) override;
    int32_t GetCursor(MGraphEditor& editor, MPoint point, MCursorImage** image) override;

    // Bar i is an octave bar when i is 0 or 1 or i + 1 is a power of two.
    static bool IsOctaveBar(int32_t i);
    // "Fundamental", "+k oct" for harmonic 2^k, else empty.
    static MString BarLabel(int32_t i);
    // A value set by pointing: limited to the range and, with steps above 1, snapped to
    // steps - 1 equal intervals (ties to even).
    double PointedValue(double normalized) const;
    // The bar colour (alpha graded by 220) and the highlighted colour blended toward the
    // highlight colour.
    static void BarColours(MColor bar, MColor highlight, uint8_t barAlpha, MColor& c1, MColor& c2);
    // The bar under a point (control coordinates), -1 for none.
    int32_t HitBar(MGraphEditor& editor, MPoint point) const;
    void SetBar(MGraphEditor& editor, int32_t index, double value);

    double* values = nullptr;
    int32_t* count = nullptr;
    double minimum = 0.0, maximum = 1.0;
    double defaultValue = 0.0;
    int32_t steps = 1;
    int32_t barColourIndex = 1;
    int32_t highlightColourIndex = 4;
    uint8_t barAlpha = 220;
    uint8_t flags = 0;
    // value: the bar index.
    MValueEvent changeEvent;

    struct Press
    {
        bool left = false;
        bool right = false;
        int32_t bar = -1;
    };
    Press presses[kPointers];
    MPoint lastPosition;

private:
    double ValueAxisFraction(MGraphEditor& editor, MPoint point) const;
    int32_t ValueAxisPixels(MPoint from, MPoint to) const;
    void OpenBarMenu(MGraphEditor& editor, int32_t bar);

    // The label of a bar along x as a turned text image, rendered the first time and again
    // when the bar's text changes; kept until the layer goes.
    MAlphaMask* LabelImage(int32_t bar, const MString& text, const MFont& font);

    bool m_ctrlHeld = false;
    struct Label
    {
        int32_t bar = 0;
        MString text;
        std::unique_ptr<MAlphaMask> image;
    };
    std::vector<Label> m_labels; // sorted by bar
};

// The levels and phases of a harmonics generator and the grid behind both graphs.
class MHarmonicBarSet
{
public:
    MHarmonicBarSet();
    ~MHarmonicBarSet();
    MBarGraphLayer levels;
    MBarGraphLayer phases;
    std::unique_ptr<MGraphGrid> grid;
};
