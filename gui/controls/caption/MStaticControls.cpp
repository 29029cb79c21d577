/*
 * Sets up the passive controls of the GUI: static texts, labels, panels, colour swatches and
 * label-and-control pairs. Most of the work is done in constructors, which set type, flags and
 * layout ratios and leave measuring and painting to the base classes. The swatch differs: it
 * paints its own fill and calls the caption code only when there is something to show.
 */
#include "gui/controls/caption/MStaticControls.h"

#include "gui/framework/layout/MGridLayouts.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"

namespace
{
// What every static-like control shares: no tab stop, no upper case, the faded caption.
void MakeStaticLike(MCaptionControl& control)
{
    control.controlType = MStatic::kType;
    control.captionAlpha = 180;
    control.SetFlag(MControl::UpperCase, false);
    control.SetFlag(MControl::TabStop, false);
}
} // namespace

MStatic::MStatic(MControl* parent, const MString& id, const MCaptionRef& caption, bool keepWidthRatio)
    : MCaptionControl(parent, id, caption)
{
    MakeStaticLike(*this);
    // Without the ratio the control claims no share of spare width.
    if (!keepWidthRatio)
        layoutRatioX = 0;
}

MLabel::MLabel(MControl* parent, const MString& id, const MCaptionRef& caption) : MStatic(parent, id, caption, false)
{
    layoutPlacement = 1;
    layoutRatioX = 0;
    layoutRatioY = 0;
}

MSize MLabel::GetContentSize()
{
    constexpr int32_t kLabelSpace = 7;
    MSize size = MStatic::GetContentSize();
    // The style's spacing is part of the label's own width, so the layout keeps the gap to the
    // control beside it.
    size.width += GetStyleMetric(kLabelSpace);
    return size;
}

MPanel::MPanel(MControl* parent, const MString& id, bool framed) : MControl(parent, id)
{
    controlType = framed ? TypePanel : TypeEmpty;
    SetFlag(TabStop, false);
    // An unframed panel is just a container, so help requests are answered with its parent's help.
    if (!framed)
        SetFlag(UseParentHelp, true);
}

MColorSwatch::MColorSwatch(MControl* parent, const MString& id)
    : MCaptionControl(parent, id, MCaptionRef::FromText("", 24))
{
    controlType = MControl::TypeNoBackground;
    SetFlag(TabStop, false);
}

bool MColorSwatch::HasCaptionContent()
{
    MCaptionRef caption = GetCaptionRef();
    const MCaption* c = caption.Get();
    if (!c)
        return false;
    // An image, custom or rich text caption counts as content even when its plain text is empty.
    return (c->m_flags & (MCaption::FlagImage | MCaption::FlagCustom | MCaption::FlagRichText)) ||
           !c->m_text.IsEmpty();
}

MSize MColorSwatch::GetContentSize()
{
    // An empty swatch asks for 1 by 1, leaving its real size to the layout.
    return HasCaptionContent() ? MCaptionControl::GetContentSize() : MSize{1, 1};
}

MColor MColorSwatch::FillColour(MColor c, uint8_t alpha, uint8_t colour1Alpha)
{
    // Adding 1 before each scaling keeps full opacity exact: 255 with 255 gives 256 * 255 / 256 =
    // 255. An alpha of 255 with a fillAlpha of 128 gives 128 before colour 1's alpha is applied.
    const int32_t a = (int32_t(c.a) + 1) * alpha / 256;
    c.a = uint8_t((a + 1) * colour1Alpha / 256);
    return c;
}

void MColorSwatch::PaintContent(MDrawer& drawer)
{
    const MRect content = GetPaintContentRect();
    const MRect fill{content.left + inset, content.top + inset, content.right - inset, content.bottom - inset};
    // An explicit colour with alpha 0 counts as not set, and the indexed colour is used.
    const MColor base = explicitColor.a != 0 ? explicitColor : drawer.GetColor(fillColorIndex);
    const MColor colour = FillColour(base, fillAlpha, drawer.GetColor(1).a);
    // An inset too large for the content leaves no fill, but a caption is still painted.
    if (!fill.IsEmpty())
    {
        if (cornerRadius)
            drawer.FillRoundRectangle(fill, cornerRadius, colour, int32_t(MBlendMode::AlphaBlend));
        else
            drawer.FillRectangle(fill, colour, int32_t(MBlendMode::AlphaBlend));
    }
    if (HasCaptionContent())
        MCaptionControl::PaintContent(drawer);
}

MCaptionControl* MMakeMultilineStatic(MControl* parent, const MString& id)
{
    auto* control = new MCaptionControl(parent, id, MCaptionRef::FromText("", 8));
    MakeStaticLike(*control);
    control->layoutRatioX = 100;
    control->layoutRatioY = 100;
    return control;
}

MControl* MControl::AddLabeledControl(MControl* container, const MString& labelText, MControl* control)
{
    // An existing layout is reused, the last one if there are several; only a container without
    // one gets a new grid.
    if (container->GetLayouts().empty())
        container->AddLayout(std::make_unique<MGridLayout>(container, 2));
    MLayout& layout = *container->GetLayouts().back();
    MString id = control->GetId();
    // The label's id derives from the control's: "Gain" gives "GainLabel".
    id.Append(MString("Label"));
    auto* label = new MLabel(container, id, MCaptionRef(labelText, 24));
    label->layoutRatioX = label->layoutRatioY = 0;
    // The label is added before its control, so it takes the earlier place in the layout.
    layout.Add(label);
    control->layoutRatioX = 100;
    control->SetBuddy(label);
    layout.Add(control);
    // The caller already has the control, so the new label is what it gets back.
    return label;
}
