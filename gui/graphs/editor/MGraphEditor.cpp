// The graph editor: construction, the layer list, the view and its zoomers, the graph area and
// the stored view state.

#include "gui/graphs/editor/MGraphEditor.h"

#include "core/text/MFormatter.h"
#include "core/text/MUnitText.h"
#include "graphics/drawing/MOffsetDrawer.h"
#include "gui/controls/scrolling/MZoomer.h"
#include "gui/framework/layout/MCornerLayout.h"
#include "storage/settings/MGUIOptions.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kTypeDisplay = 5;
constexpr int32_t kTypeNoBackground = 1;

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// Names a layer's state element by its place in the layer list, "graph0" for the first. Stored
// states therefore belong to positions: layers must be added in the same order before loading as
// before saving.
MString GraphElementName(size_t index)
{
    MString name("graph");
    name.Append(MString::FromInteger(int64_t(index), 10, 0, u' '));
    return name;
}
} // namespace

// --- the layer control ---

MGraphLayerControl::MGraphLayerControl(MGraphEditor* owner, MGraphLayer* shown)
    : MControl(owner, MString()), layer(shown), editor(owner)
{
    controlType = kTypeNoBackground;
    SetFlag(Overlay, true);
    SetFlag(InputTransparent, true);
    SetFlag(TabStop, false);
}

MControlBase* MGraphLayerControl::FindControlAt(MPoint, bool)
{
    // The editor keeps every pointer event over the graph area.
    return nullptr;
}

void MGraphLayerControl::PaintContent(MDrawer& drawer)
{
    if (!layer || !editor)
        return;
    const MRect& area = editor->GetLayerControlArea();
    // Layers paint in the editor's coordinates, and the shift maps these onto this control. With
    // an area starting at x = 39, a layer drawing at x = 41 lands on x = 2 here. The size reaches
    // to right + 1 and bottom + 1 because the area's edges are inclusive.
    MOffsetDrawer offset(&drawer, MPoint{-area.left, -area.top}, MSize{area.right + 1, area.bottom + 1});
    offset.SetClipRect(drawer.GetClipRect());
    layer->Paint(*editor, offset);
}

// --- construction and layers ---

MGraphEditor::MGraphEditor(MControl* parent, const MString& id) : MNotifyingControl(parent, id)
{
    controlType = kTypeDisplay;
    auto corner = std::make_unique<MCornerLayout>(this);
    MCornerLayout* layout = corner.get();
    AddLayout(std::move(corner));
    const uint8_t buttons = MZoomer::ZoomInButton | MZoomer::ZoomOutButton | MZoomer::ZoomDefaultButton |
                            MZoomer::ZoomLockButton;
    m_zoomerX = new MZoomer(this, MString("ZoomerX"), 1, 0.0, 1.0, buttons, 1e-8);
    m_zoomerY = new MZoomer(this, MString("ZoomerY"), 2, 0.0, 1.0, buttons, 1e-8);
    for (MZoomer* zoomer : {m_zoomerX, m_zoomerY})
    {
        // Both axes start with the whole range 0..1 in view.
        zoomer->SetView(0.0, 1.0, 0.0, 1.0, false);
        zoomer->changeEvent.Connect(this, &MGraphEditor::OnZoomerChanged);
    }
    layout->Place(m_zoomerX, MCornerLayout::BottomEdge);
    layout->Place(m_zoomerY, MCornerLayout::RightEdge);
}

MGraphEditor::~MGraphEditor()
{
    // The editor does not own its layers, so they are only unlinked here, and just those that
    // still name this editor as their host. Each listed layer is dereferenced, so a layer that
    // dies earlier must be taken out with DetachLayer first.
    for (MGraphLayer* layer : m_layers)
        if (layer->host == this)
        {
            layer->host = nullptr;
            layer->owner = nullptr;
            layer->ownControl = nullptr; // a child: it dies with the editor
        }
    m_layers.clear();
}

// Registers a layer without taking ownership; a null layer is ignored. There is no test for a
// layer already in the list, so the caller must add each one once.
void MGraphEditor::AddGraph(MGraphLayer* layer, bool useRange)
{
    if (!layer)
        return;
    m_layers.push_back(layer);
    layer->owner = this;
    layer->host = this;
    // Only the first layer may set the axis range. The size is tested after the push, hence 1;
    // later layers are drawn in the range already there, even if they ask for their own.
    if (useRange && m_layers.size() == 1)
        layer->GetRange(axisXMin, axisXMax, axisYMin, axisYMax);
    if (MGUIOptions::enable == 0 && layer->HasLayerFlag(MGraphLayer::LayerOwnControl) && !layer->ownControl)
        layer->ownControl = new MGraphLayerControl(this, layer);
    // The layer gets its view at once, without waiting for the next change of size or zoom.
    layer->UpdateView(*this);
    Invalidate();
}

// Undoes AddGraph. A layer that is not in the list is left untouched, so a second call does no
// harm. Unlike in the destructor, the layer's own control is deleted here, because the editor
// lives on and would otherwise keep it as a child.
void MGraphEditor::DetachLayer(MGraphLayer* layer)
{
    const auto found = std::find(m_layers.begin(), m_layers.end(), layer);
    if (found == m_layers.end())
        return;
    layer->owner = nullptr;
    layer->host = nullptr;
    if (layer->ownControl)
    {
        delete layer->ownControl;
        layer->ownControl = nullptr;
    }
    m_layers.erase(found);
    Invalidate();
}

void MGraphEditor::InvalidateGraph(MGraphLayer* layer)
{
    // A layer with its own control repaints alone. For the others, and for null, the whole editor
    // is repainted.
    if (layer && layer->ownControl)
        layer->ownControl->Invalidate();
    else
        Invalidate();
}

// --- formatters ---

void MGraphEditor::SetXFormatter(GraphValueFormatter formatter)
{
    // Null brings back the default, so the stored pointer can be called without a test, as
    // DefaultFormatPoint does. The three setters below follow the same rule.
    m_xFormatter = formatter ? formatter : &DefaultFormatValue;
}

void MGraphEditor::SetYFormatter(GraphValueFormatter formatter)
{
    m_yFormatter = formatter ? formatter : &DefaultFormatValue;
}

void MGraphEditor::SetRightYFormatter(GraphValueFormatter formatter)
{
    m_y2Formatter = formatter ? formatter : &DefaultFormatValue;
}

void MGraphEditor::SetPointFormatter(GraphPointFormatter formatter)
{
    m_pointFormatter = formatter ? formatter : &DefaultFormatPoint;
}

MString MGraphEditor::DefaultFormatValue(MGraphEditor&, double value)
{
    return FormatPercent(value);
}

MString MGraphEditor::FormatDecibels(MGraphEditor&, double value)
{
    MFormatter formatter("{+0.2} dB");
    formatter.Arg(value);
    return formatter.GetResult();
}

MString MGraphEditor::FormatMilliseconds(MGraphEditor&, double value)
{
    // The leading :: is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return ::FormatMilliseconds(value);
}

MString MGraphEditor::DefaultFormatPoint(MGraphEditor& editor, double x, double y)
{
    // Goes through the editor's current axis formatters, so changing one of them also changes the
    // default point text. X comes first, Y on the line below.
    MString text = editor.m_xFormatter(editor, x);
    text.Append(MString("\n"));
    text.Append(editor.m_yFormatter(editor, y));
    return text;
}

// --- view ---

void MGraphEditor::BindRange(MGraphRange& range)
{
    if (m_zoomerX)
    {
        // The view now reads and writes the caller's range directly, so the range must outlive the
        // editor or be replaced by another binding before it goes.
        m_minX.Assign(MDoubleBinding::Outside(&range.minX));
        m_maxX.Assign(MDoubleBinding::Outside(&range.maxX));
        m_zoomerX->SetLocked(MBoolBinding::Outside(&range.lockX), false);
    }
    if (m_zoomerY)
    {
        m_minY.Assign(MDoubleBinding::Outside(&range.minY));
        m_maxY.Assign(MDoubleBinding::Outside(&range.maxY));
        m_zoomerY->SetLocked(MBoolBinding::Outside(&range.lockY), false);
    }
    // Leads to UpdateGraphArea, which moves the zoomers to the newly bound view and updates the
    // layers.
    UpdatePosition();
}

void MGraphEditor::HideZoomersAndAxes()
{
    // Clearing the option bits is what makes this last: UpdateGraphArea sets the zoomers'
    // visibility from ZoomX and ZoomY and would show them again if only SetVisible were called.
    optionsA &= uint8_t(~(ZoomX | ZoomY | LabelsX | LabelsY | LabelsY2));
    optionsB &= uint8_t(~AxisLines);
    if (m_zoomerX)
        m_zoomerX->SetVisible(false);
    if (m_zoomerY)
        m_zoomerY->SetVisible(false);
}

void MGraphEditor::ReadViewFromZoomers()
{
    if (m_zoomerX)
    {
        m_minX.Set(m_zoomerX->GetStart());
        m_maxX.Set(m_zoomerX->GetStart() + m_zoomerX->GetLength());
    }
    if (m_zoomerY)
    {
        // The Y zoomer counts from the top of the axis, the view from the bottom.
        m_minY.Set(1.0 - (m_zoomerY->GetStart() + m_zoomerY->GetLength()));
        m_maxY.Set(1.0 - m_zoomerY->GetStart());
    }
}

// Call after any change of the view limits: it repaints, recomputes the areas and zoomers, and
// lets the layers follow.
void MGraphEditor::ViewChanged()
{
    Actualise();
    for (size_t i = 0; i < m_layers.size(); ++i)
        m_layers[i]->UpdateView(*this);
}

void MGraphEditor::OnZoomerChanged(MEventPayload*)
{
    // The zoomers are read first, because ViewChanged ends up writing the view back to them; in
    // the other order the user's movement would be overwritten by the old view.
    ReadViewFromZoomers();
    ViewChanged();
}

MGraphEditor::Margins MGraphEditor::ComputeMargins()
{
    Margins m;
    // A right-hand grid paints its labels whatever the option says: they need the room too.
    const bool rightLabels = (optionsA & LabelsY2) || gridY2 || gridY2Override;
    if ((optionsB & AxisLines) || (optionsA & (LabelsX | LabelsY)) || rightLabels)
    {
        // Sides without labels still get 5 pixels once an axis line or label is shown. With labels
        // on the left only, and ScaleX(36) giving 36, the margins are 41 on the left and 5 on the
        // right.
        m.left = (optionsA & LabelsY) ? ScaleX(36) + 5 : 5;
        m.right = rightLabels ? ScaleX(36) + 5 : 5;
        m.top = 5;
        m.bottom = (optionsA & LabelsX) ? ScaleY(12) + 5 : 5;
    }
    return m;
}

void MGraphEditor::UpdateGraphArea()
{
    // Everything below derives from the client rectangle and the margins, so this has to run again
    // after a change of size, options or view.
    const MRect client = clientRect;
    const Margins m = ComputeMargins();
    m_graphArea = MRect{client.left + m.left, client.top + m.top, client.right - m.right, client.bottom - m.bottom};
    m_outerArea = MRect{m_graphArea.left - 2, m_graphArea.top - 2, m_graphArea.right + 2, m_graphArea.bottom + 2};
    // Wider than the graph area: it runs up to the top of the client area and out to its right
    // edge, so a layer with its own control can also paint in the right margin.
    m_layerControlArea = MRect{m_graphArea.left - 2, client.top, client.right, m_graphArea.bottom + 2};

    if (m_zoomerY && m_zoomerY->IsVisibleInTree() != ((optionsA & ZoomY) != 0))
        m_zoomerY->SetVisible((optionsA & ZoomY) != 0);
    if (m_zoomerX && m_zoomerX->IsVisibleInTree() != ((optionsA & ZoomX) != 0))
        m_zoomerX->SetVisible((optionsA & ZoomX) != 0);
    if (m_zoomerX && (optionsA & ZoomX))
        m_zoomerX->SetView(0.0, 1.0, MinX(), MaxX() - MinX(), false);
    // Flipped for the zoomer, which counts from the top: a view of 0.5..0.8 becomes start 0.2 and
    // length 0.3.
    if (m_zoomerY && (optionsA & ZoomY))
        m_zoomerY->SetView(0.0, 1.0, 1.0 - MaxY(), MaxY() - MinY(), false);

    // UpdateView must not add or detach layers here, since that would invalidate the iterators of
    // this loop. It runs after the areas are set, so layers see the new geometry.
    for (MGraphLayer* layer : m_layers)
    {
        layer->UpdateView(*this);
        if (layer->ownControl)
        {
            layer->ownControl->position = MPoint{m_layerControlArea.left, m_layerControlArea.top};
            // The area's right and bottom are inclusive, hence the + 1 in both sizes.
            layer->ownControl->SetSize(m_layerControlArea.right - m_layerControlArea.left + 1,
                                       m_layerControlArea.bottom - m_layerControlArea.top + 1);
        }
    }
}

void MGraphEditor::Actualise()
{
    Invalidate();
    UpdateGraphArea();
}

void MGraphEditor::UpdatePosition()
{
    // The base class goes first, so that the graph area is computed after its positioning is done.
    MControl::UpdatePosition();
    UpdateGraphArea();
}

MSize MGraphEditor::GetContentSize()
{
    // Layers lie on top of each other, so the largest width and the largest height count, not a
    // sum; the two may come from different layers. Without layers the floor is labelSpacingX by
    // 30, plus margins.
    int32_t width = 0, height = 0;
    for (MGraphLayer* layer : m_layers)
    {
        MSize size;
        layer->GetMinimalSize(size, *this);
        width = std::max(width, size.width);
        height = std::max(height, size.height);
    }
    const Margins m = ComputeMargins();
    return MSize{std::max(width, labelSpacingX) + m.left + m.right, std::max(height, 30) + m.top + m.bottom};
}

void MGraphEditor::ResetToDefault()
{
    MNotifyingControl::ResetToDefault();
    for (size_t i = 0; i < m_layers.size(); ++i)
        m_layers[i]->ResetToDefault(*this);
}

void MGraphEditor::WriteSubWindowManual(MManualContext& context)
{
    if (MManualContext::manualMode != 2)
    {
        struct Level
        {
            int32_t& level;
            // Restores the heading level when the block is left, also by an exception.
            // Pre-increment yields the context's own counter, so the reference works on it and not
            // on a copy. Layer pages thus sit one heading deeper than what the base class writes
            // afterwards.
            ~Level() { --level; }
        } level{++context.headingLevel};
        for (size_t i = 0; i < m_layers.size(); ++i)
            m_layers[i]->WriteSubWindowPages(*this, context);
    }
    MNotifyingControl::WriteSubWindowManual(context);
}

bool MGraphEditor::SaveState(MXMLItem& node)
{
    bool stored = MControl::SaveState(node);
    for (size_t i = 0; i < m_layers.size(); ++i)
    {
        MXMLItem* element = node.GetOrAddSubItem(GraphElementName(i));
        // Called in a statement of its own, so that an earlier layer's success cannot skip it
        // through short-circuiting.
        const bool layerStored = m_layers[i]->SaveState(*element);
        // An element the layer left empty is not kept.
        if (!layerStored && element->GetAttributeCount() == 0 && element->GetSubItemCount() == 0)
            node.UnlinkSubItem(element, false);
        // The result is true as soon as the base class or one layer has stored something.
        stored = layerStored || stored;
    }
    return stored;
}

void MGraphEditor::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    // A layer without an element is not called and keeps its present state.
    for (size_t i = 0; i < m_layers.size(); ++i)
        if (MXMLItem* element = node.FindSubItem(GraphElementName(i)))
            m_layers[i]->LoadState(*element);
    // The view is taken from the zoomers once loading is done, then passed to the layers.
    ReadViewFromZoomers();
    ViewChanged();
}

// --- coordinates ---

double MGraphEditor::PixelToFractionX(double x) const
{
    const MRect& g = m_graphArea;
    // Linear across the graph area: with left 41, right 241 and a view of 0.25..0.75, pixel 141
    // gives 0.5. Pixels outside the area give fractions outside the view, as nothing is clamped.
    // The area must be wider than zero.
    return MinX() + (MaxX() - MinX()) * (x - g.left) / double(g.right - g.left);
}

double MGraphEditor::PixelToFractionY(double y) const
{
    const MRect& g = m_graphArea;
    // Pixels grow downwards and fractions upwards, so the distance is measured from the bottom:
    // with top 5, bottom 105 and a view of 0..1, y = 30 gives 0.75.
    return MinY() + (MaxY() - MinY()) * (g.bottom - y) / double(g.bottom - g.top);
}

double MGraphEditor::FractionToPixelX(double f) const
{
    const MRect& g = m_graphArea;
    // The inverse of PixelToFractionX. It divides by the length of the view, so the two limits
    // must differ.
    return g.left + (f - MinX()) * (g.right - g.left) / (MaxX() - MinX());
}

double MGraphEditor::FractionToPixelY(double g) const
{
    const MRect& a = m_graphArea;
    return a.bottom - (g - MinY()) * (a.bottom - a.top) / (MaxY() - MinY());
}

// --- stored view range ---

void MGraphRange::Store(MStoreContext& context, const MString& elementName)
{
    // A context without an item leaves the range as it is.
    if (!context.Item)
        return;
    MXMLItem* element = context.Item->GetOrAddSubItem(elementName);
    const bool saving = context.IsSaving();
    const double kLimit = 0.9999999999;
    auto pair = [&](const char* minKey, const char* maxKey, double& lo, double& hi)
    {
        if (saving)
        {
            // Limits at their defaults, 0 and 1, are not written; loading puts them back when the
            // attribute is missing.
            if (std::fabs(lo) >= 1e-10)
                element->SetAttributeDouble(Key(minKey), lo);
            lo = std::min(lo, kLimit);
            if (std::fabs(hi - 1.0) >= 1e-10)
                element->SetAttributeDouble(Key(maxKey), hi);
            return;
        }
        const MVariant* a = element->FindValue(Key(minKey));
        lo = a ? a->ToDouble() : 0.0;
        if (!std::isfinite(lo))
            lo = 0.0;
        // Keeps the lower limit just under 1, so that there is room for the upper one above it.
        lo = std::min(lo, kLimit);
        const MVariant* b = element->FindValue(Key(maxKey));
        // The upper limit is cut to 1 and then lifted above the lower one, so the view never has
        // zero length. Stored limits of 0.6 and 0.4 load as 0.6 and 0.6000000001.
        if (b && std::isfinite(b->ToDouble()))
            hi = std::max(std::min(b->ToDouble(), 1.0), lo + 1e-10);
        else
            hi = 1.0;
    };
    pair("MinX", "MaxX", minX, maxX);
    pair("MinY", "MaxY", minY, maxY);
    for (auto [key, value] : {std::pair{"LX", &lockX}, std::pair{"LY", &lockY}})
    {
        if (saving)
        {
            // Only a set lock is written; a missing attribute loads as unlocked, and any stored
            // non-zero number as 1.
            if (*value)
            {
                MVariant v;
                v.SetInt8(int8_t(*value));
                element->SetAttribute(Key(key), v);
            }
        }
        else
        {
            const MVariant* v = element->FindValue(Key(key));
            *value = uint8_t(v && v->ToInt() != 0 ? 1 : 0);
        }
    }
    // GetOrAddSubItem may have created the element just for this call, even while loading. If it
    // holds nothing it is removed, so a range at its defaults leaves no trace.
    if (element->GetAttributeCount() == 0 && element->GetSubItemCount() == 0)
        context.Item->UnlinkSubItem(element, false);
}
