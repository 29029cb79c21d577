/*
 * Shows and edits a direction held in a vector binding. Descriptions and saved states go through
 * SetVector, which scales the pair to length 1; the mouse handler does the same scaling itself. A
 * zero vector stays zero. Painting takes the parts as fractions of the circle's radius. A click or
 * drag also posts the change event, which SetVector does not.
 */
#include "gui/elements/editors/MVector2DEditor.h"

#include "graphics/drawing/MDrawer.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

#include <cmath>

namespace
{

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

MString Trim(MString text)
{
    text.TrimLeft();
    text.TrimRight();
    return text;
}

// Reads "x<separator>y" into x and y, keeping what is not found; returns the fields read.
int32_t ScanPair(const MString& text, const char* separator, double& x, double& y)
{
    const int32_t at = text.Find(MString::FromCString(separator), 0);
    if (at < 0)
    {
        // Without a separator the whole text counts as x: "5" sets x to 5, leaves y alone and
        // returns 1.
        const MString whole = Trim(text);
        if (whole.IsEmpty())
            return 0;
        x = whole.ToDouble();
        return 1;
    }
    x = Trim(text.Mid(0, at)).ToDouble();
    // The second part starts one character after the match, so the separator must be a single
    // character.
    y = Trim(text.Mid(at + 1, text.Length() - at - 1)).ToDouble();
    return 2;
}

} // namespace

MVector2DEditor::MVector2DEditor(MControl* parent, const MString& id, const MVectorBinding& vector)
    : MControl(parent, id)
{
    m_vector.changed = 0;
    m_vector.Assign(vector);
    SetFlag(TabStop, true);
    controlType = MControl::TypeDisplay;
    layoutRatioX = 0;
    layoutRatioY = 0;
    layoutPlacement = 0;
}

void MVector2DEditor::SetVector(double x, double y)
{
    m_vector.changed = 1;
    const MVector2D now = m_vector.Get();
    // The raw input is compared, not the scaled one: passing 3, 4 while 0.6, 0.8 is stored still
    // writes and repaints.
    if (std::fabs(x - now.x) < 1e-10 && std::fabs(y - now.y) < 1e-10)
        return;
    const double q = x * x + y * y;
    // A zero vector has no direction and would divide by zero, so it is stored as it is. For 3, 4
    // the length is 5 and the result 0.6, 0.8.
    if (q != 0.0)
    {
        const double n = std::sqrt(q);
        x /= n;
        y /= n;
    }
    *m_vector.Place() = MVector2D{x, y};
    Invalidate();
}

void MVector2DEditor::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    const MVariant* v = node.FindValue(Key("value"));
    if (!v)
        return;
    const MString text = v->ToString();
    double x = 0.0, y = 0.0;
    // For "1;2" the comma scan finds one field, and the second scan then overwrites x and fills y.
    // A lone "5" ends as 5, 0 and is stored as 1, 0.
    if (ScanPair(text, ",", x, y) != 2)
        ScanPair(text, ";", x, y);
    SetVector(x, y);
}

MSize MVector2DEditor::GetContentSize()
{
    return MSize{ScaleX(64), ScaleY(64)};
}

void MVector2DEditor::PaintContent(MDrawer& drawer)
{
    const MColor c = drawer.GetColor(1);
    MColor faint = c;
    // Just under half the style's alpha: 255 gives 120, 127 gives 60.
    faint.a = uint8_t(((int32_t(c.a) + 1) * 120) >> 8);
    const MRect r = contentRect;
    const MPoint centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    drawer.FillCircle(centre, 3, faint, int32_t(MBlendMode::AlphaBlend));
    // The rectangle's edges are inclusive, hence the + 1: 0 to 63 is 64 wide and gives a radius of
    // 32.
    const int32_t w = r.right - r.left + 1, h = r.bottom - r.top + 1;
    const int32_t radius = (w < h ? w : h) / 2;
    drawer.Circle(centre, radius, faint, int32_t(MBlendMode::AlphaBlend));
    const MVector2D v = m_vector.Get();
    MPen pen;
    pen.colour = c;
    drawer.Line(centre, MPoint{int32_t(centre.x + radius * v.x), int32_t(centre.y + radius * v.y)}, pen);
}

bool MVector2DEditor::GetHelp(MXMLItem& node)
{
    MControl::GetHelp(node);
    MControl::SetHelpKind(node, "Vector editor",
                          "Vector editor is a simple control used to specify a 2D vector.");
    MControl::AddHelpItem(
        node, "<control>Click and drag using the left mouse button</control> to set the vector direction.");
    return true;
}

int32_t MVector2DEditor::OnEvent(MInputEvent& event)
{
    if (event.type != MInputEvent::LeftDown && event.type != MInputEvent::Move)
        return MControl::OnEvent(event);
    Invalidate();
    // A move without the left button only repaints and returns 0; the vector stays.
    const bool held = event.type == MInputEvent::LeftDown || (event.state & MInputEvent::LeftButton);
    if (!held)
        return 0;
    const MRect r = contentRect;
    // The offset runs from the centre of the content to the mouse: 30 right and 40 down gives 0.6,
    // 0.8.
    const double dx = double(event.x - windowPosition.x - (r.left + r.right) / 2);
    const double dy = double(event.y - windowPosition.y - (r.top + r.bottom) / 2);
    const double q = dx * dx + dy * dy;
    m_vector.Set(q == 0.0 ? MVector2D{} : MVector2D{dx / std::sqrt(q), dy / std::sqrt(q)});
    Invalidate();
    changeEvent.Post(nullptr, MEventPayload{nullptr, this});
    return 1;
}

bool MVector2DEditor::SaveState(MXMLItem& node)
{
    MControl::SaveState(node);
    const MVector2D v = m_vector.Get();
    node.SetAttributeDouble(Key("x"), v.x);
    node.SetAttributeDouble(Key("y"), v.y);
    return true;
}

void MVector2DEditor::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    const MVector2D now = m_vector.Get();
    const MVariant* y = node.FindValue(Key("y"));
    const MVariant* x = node.FindValue(Key("x"));
    // A missing attribute keeps its current part, but the pair is scaled together: a saved x of 1
    // with a current y of 1 stores about 0.707 for both.
    SetVector(x ? x->ToDouble() : now.x, y ? y->ToDouble() : now.y);
}
