// The signal type menu of the generator editor: the 16 built-in shapes in a grid of four
// columns, each entry its name under a picture of one period.
#include "gui/graphs/generator/MSignalGeneratorEditor.h"

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MTextLayout.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/framework/painting/MControlDrawer.h"
#include "gui/graphs/generator/MSignalViewer.h"
#include "modulation/generators/MGeneratorShapes.h"
#include "windowing/framework/MInputEvent.h"

#include <algorithm>
#include <cmath>

// Draws the picture on the first request for an index and keeps it in m_typeIcons, so later calls
// return the same bitmap. The editor owns it and callers must not delete it. An index outside 0 to
// 15 gives null.
MBitmap* MSignalGeneratorEditor::GetTypeIcon(int32_t index)
{
    if (index < 0 || index >= kShapeIcons)
        return nullptr;
    if (m_typeIcons[index])
        return m_typeIcons[index].get();
    // Setting the lowest bit makes both sizes odd, so there is a true middle row. If ScaleY(40)
    // gives 40, h is 41 and cy and amplitude are both 20, so samples from -1 to 1 land on rows 40
    // to 0, just inside the bitmap.
    const int32_t w = ScaleX(60) | 1, h = ScaleY(40) | 1;
    const int32_t amplitude = (ScaleY(40) & ~1) / 2, cy = h / 2;
    auto bitmap = std::make_unique<MBitmap>(MSize{w, h});
    MDrawerToMBitmap target(bitmap.get());
    MControlDrawer drawer(&target, MPoint{}, MSize{w, h}, this, GetVisualState(), 0);
    drawer.SetClipRect(MRect{0, 0, w - 1, h - 1});
    const MColor c = drawer.GetColor(1);
    bitmap->Fill(MColor::FromRGBA(c.r, c.g, c.b, 0));
    const float* t = GetWaveShape(index);
    // A quarter of the colour's alpha, so the filled area stays fainter than the curve: 255 gives
    // 64.
    const MColor bar = MColor::FromRGBA(c.r, c.g, c.b, uint8_t(((c.a + 1) / 4) & 0x7F));
    MPointFArray points;
    // Starting at the period's last sample makes a jump between its end and its start show as a
    // vertical line at the left edge.
    points.Add(MPointF{0.0f, float(cy - t[MSignalGenerator::kSize - 1] * amplitude)});
    for (int32_t x = 0; x < w; ++x)
    {
        // Nearest sample for this column; the modulo wraps an index rounded up to kSize back to 0
        // instead of reading past the table.
        const int32_t k = int32_t(std::lround(double(x) * MSignalGenerator::kSize / w)) % MSignalGenerator::kSize;
        const double y = cy - t[k] * amplitude;
        points.Add(MPointF{float(x), float(y)});
        const int32_t yi = int32_t(std::lround(y));
        drawer.FillRectangle(MRect{x, std::min(cy, yi), x, std::max(cy, yi)}, bar, int32_t(MBlendMode::Overlay));
    }
    points.Add(MPointF{float(w), float(cy - t[0] * amplitude)});
    drawer.PolyLineF(points, MPen{MColor::FromRGBA(c.r, c.g, c.b, 255), 1, int32_t(MBlendMode::Overlay)}, MPoint{});
    m_typeIcons[index] = std::move(bitmap);
    return m_typeIcons[index].get();
}

void MSignalGeneratorEditor::OpenTypeMenu(MTwoValueEventPayload*)
{
    MSignalGenerator& g = *m_generator;
    if (GetKeyState() & MInputEvent::Ctrl)
    {
        g.edited.Phase = 0;
        Regenerate(false, [&] { RaiseSetting(MSignalGenerator::EventPhase); });
        return;
    }
    // Destroys the previous menu before the new one is built, so two never exist at once.
    m_typeMenu.reset();
    m_typeMenu = std::make_unique<MPopupMenuList>(this, MString("SignalTypeMenu"));
    m_typeMenu->columnCount = 4;
    for (int32_t i = 0; i < kShapeIcons; ++i)
    {
        MCaptionRef caption(MString::FromCString(GetShapeName(i)),
                            uint8_t(MTextLayout::Centre | MTextLayout::VerticalCentre | MTextLayout::OneLine));
        MCaption& c = caption.MakePrivate();
        c.SetBitmap(GetTypeIcon(i));
        c.m_imagePosition = MCaption::ImageAbove;
        c.SetBorder(8, 8);
        MListItem* item = m_typeMenu->AddItem(new MListItem(std::move(caption), i));
        item->onChosen.Connect(this, &MSignalGeneratorEditor::OnTypeChosen);
    }
    m_typeMenu->Show();
}

void MSignalGeneratorEditor::OnTypeChosen(MEventPayload* payload)
{
    // Without a sender the menu's own chosen value is used, and without a menu -1, which
    // ChooseType rejects.
    auto* item = payload ? static_cast<MListItem*>(payload->sender) : nullptr;
    ChooseType(item ? item->GetValue() : (m_typeMenu ? m_typeMenu->GetChosenValue() : -1));
}

void MSignalGeneratorEditor::ChooseType(int64_t value)
{
    // The unsigned cast turns negatives into huge numbers, so one comparison accepts just 0 to 99.
    if (uint64_t(value) > 99)
        return;
    MSignalGenerator& g = *m_generator;
    const double v = double(value);
    m_shapeValue.SetChanged(true);
    // Must precede Regenerate, which commits the edited settings.
    g.edited.value = v;
    m_knobs[KnobShape]->Actualise();
    Regenerate(false, [&] { RaiseSetting(MSignalGenerator::EventShape); });
}
