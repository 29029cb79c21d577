#include "gui/framework/painting/MControlDrawer.h"

#include "gui/framework/control/MControl.h"
#include "windowing/styles/MStyleBase.h"

namespace
{
MStyleBase* StyleOf(MControl* control)
{
    return control ? control->GetStyleInstance() : nullptr;
}
} // namespace

MAlphaMask* MControlDrawer::GetIcon(int32_t index)
{
    MStyleBase* style = StyleOf(m_control);
    return style ? style->GetIcon(index) : MOffsetDrawer::GetIcon(index);
}

MBitmap* MControlDrawer::GetBitmap(int32_t index)
{
    MStyleBase* style = StyleOf(m_control);
    return style ? style->GetBitmap(index) : MOffsetDrawer::GetBitmap(index);
}

MFont* MControlDrawer::GetFont(int32_t index)
{
    MStyleBase* style = StyleOf(m_control);
    return style ? style->GetFont(index, m_control) : MOffsetDrawer::GetFont(index);
}

MColor MControlDrawer::GetColor(int32_t index)
{
    MStyleBase* style = StyleOf(m_control);
    return style ? style->GetColor(index, m_control, m_state) : MOffsetDrawer::GetColor(index);
}

MColor MControlDrawer::GetContrastColor(MColor colour)
{
    MStyleBase* style = StyleOf(m_control);
    return style ? style->GetContrastColor(colour, m_control, m_state) : MOffsetDrawer::GetContrastColor(colour);
}

int32_t MControlDrawer::GetMetric(int32_t index)
{
    MStyleBase* style = StyleOf(m_control);
    return style ? style->GetMetric(index) : MOffsetDrawer::GetMetric(index);
}

int32_t MControlDrawer::ScaleX(int32_t length)
{
    MStyleBase* style = StyleOf(m_control);
    return style ? style->ScaleX(length) : MOffsetDrawer::ScaleX(length);
}

int32_t MControlDrawer::ScaleY(int32_t length)
{
    MStyleBase* style = StyleOf(m_control);
    return style ? style->ScaleY(length) : MOffsetDrawer::ScaleY(length);
}
