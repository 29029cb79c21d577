/*
 * Holds the settings and scale by which a style is recognised and sized, and gives plain answers
 * for colours and content area. LoadStyle must run before MatchesSettings or Scale reflect a
 * request; until then the settings have no attributes and the scale is 1.
 */
#include "windowing/styles/MStyleBase.h"

#include "core/errors/MException.h"
#include "windowing/framework/MControlBase.h"

#include <atomic>
#include <cmath>

namespace
{
std::atomic<MStyleFactory> g_styleFactory{nullptr};

const MXMLKey kResize("Resize", HashNoCaseConst("Resize"));

// Every attribute of one item has an equal attribute in the other, and the counts agree.
bool SameAttributes(const MXMLItem& a, const MXMLItem& b)
{
    if (a.GetAttributeCount() != b.GetAttributeCount())
        return false;
    // One direction is enough once the counts agree; a missing key or a differing value ends the
    // walk.
    for (const MXMLAttribute* node = a.GetFirstAttribute(); node; node = node->next)
    {
        const MXMLAttribute* match = b.FindAttribute(node->key.ToKey());
        if (!match || match->value.Compare(node->value) != 0)
            return false;
    }
    return true;
}
} // namespace

MStyleBase::MStyleBase() = default;
MStyleBase::~MStyleBase() = default;

void MStyleBase::LoadStyle(const MXMLItem& settings)
{
    MXMLItem copy(MString("StyleConfiguration"));
    copy.MergeAttributes(settings);
    // The new content replaces the old as a whole, so attributes of an earlier load that the new
    // settings lack do not linger.
    m_settings.SwapContent(copy);
    m_settings.SetName(MString("StyleConfiguration"));
    const MXMLAttribute* resize = m_settings.FindAttribute(kResize);
    const double factor = resize ? resize->value.ToDouble() : 1.0;
    m_scale = std::isfinite(factor) && factor > 0.0 ? factor : 1.0;
}

void MStyleBase::StoreSettings(MXMLItem& settings) const
{
    settings.MergeAttributes(m_settings);
}

bool MStyleBase::MatchesSettings(const MXMLItem& settings) const
{
    return SameAttributes(m_settings, settings);
}

MStyleBase* MStyleBase::Clone() const
{
    // A style class whose instances are to be copied must override this; otherwise the caller gets
    // a NotImplemented exception.
    throw MException(MString(), MString("Creating a copy of this style is not implemented."),
                     MException::NotImplemented);
}

void MStyleBase::ReadElements(MWindowsModule* owner)
{
    module = owner;
}

int32_t MStyleBase::Scale(int32_t size) const
{
    if (std::fabs(m_scale - 1.0) < 0.01)
        return size;
    // Halves round away from zero: 10 at scale 1.25 is 12.5 and gives 13, and -10 gives -13.
    return int32_t(std::lround(size * m_scale));
}

MColor MStyleBase::GetColor(int32_t index, MControlBase* control, uint8_t state)
{
    (void)index;
    (void)control;
    (void)state;
    // White whatever the index, control or state.
    return MColor::FromRGBA(255, 255, 255);
}

MColor MStyleBase::GetContrastColor(MColor colour, MControlBase* control, uint8_t state)
{
    (void)control;
    (void)state;
    return colour;
}

void MStyleBase::GetContentRect(MControlBase* control, MRect& outer, MRect& inner)
{
    const MSize current = control->GetCurrentSize();
    // A control of 100 by 40 gives 0, 0, 99, 39, and a width of 0 gives -1. Inner equals outer, so
    // no border is set aside.
    outer = MRect{0, 0, current.width - 1, current.height - 1};
    inner = outer;
}

MStyleFactory MSetStyleFactory(MStyleFactory factory)
{
    return g_styleFactory.exchange(factory);
}

MStyleBase* MNewStyle()
{
    // Loaded once into a local, so a factory reset to null by another thread between the test and
    // the call does no harm.
    const MStyleFactory factory = g_styleFactory.load();
    return factory ? factory() : new MBasicStyle();
}
