/*
 * Keeps a style's settings item and the size factor derived from it. LoadStyle fills both;
 * StoreSettings and MatchesSettings work from the item, Scale and GetMetric from the factor.
 * MNewStyle makes instances through a replaceable process-wide factory.
 */
#include "windowing/styles/MStyle.h"

#include "core/errors/MException.h"

#include <atomic>
#include <cmath>

namespace
{
std::atomic<MStyleFactory> g_styleFactory{nullptr};

const MXMLKey kResize("Resize", HashNoCaseConst("Resize"));

// Every attribute of one item has an equal attribute in the other, and the counts agree.
bool SameAttributes(const MXMLItem& a, const MXMLItem& b)
{
    // Needed because the walk below covers only a: if b held one attribute more, its tests could
    // still all pass.
    if (a.GetAttributeCount() != b.GetAttributeCount())
        return false;
    for (const MXMLAttribute* node = a.GetFirstAttribute(); node; node = node->next)
    {
        const MXMLAttribute* match = b.FindAttribute(node->key.ToKey());
        if (!match || match->value.Compare(node->value) != 0)
            return false;
    }
    return true;
}
} // namespace

MStyle::MStyle() = default;
MStyle::~MStyle() = default;

void MStyle::LoadStyle(const MXMLItem& settings)
{
    MXMLItem copy(MString("StyleConfiguration"));
    // Merging into a copy first means that an exception leaves the old settings whole.
    copy.MergeAttributes(settings);
    m_settings.SwapContent(copy);
    m_settings.SetName(MString("StyleConfiguration"));
    const MXMLAttribute* resize = m_settings.FindAttribute(kResize);
    const double factor = resize ? resize->value.ToDouble() : 1.0;
    // A factor that is zero, negative or not finite gives scale 1, while the item keeps the value
    // as it was given.
    m_scale = std::isfinite(factor) && factor > 0.0 ? factor : 1.0;
}

void MStyle::StoreSettings(MXMLItem& settings) const
{
    settings.MergeAttributes(m_settings);
}

bool MStyle::MatchesSettings(const MXMLItem& settings) const
{
    return SameAttributes(m_settings, settings);
}

MStyle* MStyle::Clone() const
{
    throw MException(MString(), MString("Creating a copy of this style is not implemented."),
                     MException::NotImplemented);
}

void MStyle::ReadElements(MWindowsModule* owner)
{
    module = owner;
}

int32_t MStyle::Scale(int32_t size) const
{
    if (std::fabs(m_scale - 1.0) < 0.01)
        return size;
    return int32_t(std::lround(size * m_scale));
}

// The layout space is 1 at scale 1, 1 + 4 - 2 = 3 at scale 2 and 0 at scale 0.5. An index not
// handled here gives 0.
int32_t MStyle::GetMetric(int32_t index) const
{
    // The layout spacing is read unscaled and then grows by what scaling adds to 2 pixels; the
    // grid's column spacing scales as a whole.
    if (index == DefLayoutSpace)
        return 1 + Scale(2) - 2;
    if (index == DefGridLayoutSpace)
        return Scale(8);
    return 0;
}

MStyleFactory MSetStyleFactory(MStyleFactory factory)
{
    return g_styleFactory.exchange(factory);
}

MStyle* MNewStyle()
{
    const MStyleFactory factory = g_styleFactory.load();
    return factory ? factory() : new MBasicStyle();
}
