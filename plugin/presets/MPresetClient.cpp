#include "plugin/presets/MPresetClient.h"

#include "storage/settings/MXMLItem.h"

#include <atomic>

namespace
{
const MXMLKey kName("name", HashNoCaseConst("name"));
const MXMLKey kInfo("info", HashNoCaseConst("info"));
std::atomic<MPresetNameQuery> g_nameQuery{nullptr};
} // namespace

MPresetNameQuery MSetPresetNameQuery(MPresetNameQuery query)
{
    return g_nameQuery.exchange(query);
}

MPresetClient::~MPresetClient() = default;

bool MPresetClient::GetPresetName(const MXMLItem& preset, MString& caption, MParameterView*)
{
    MXMLAttribute* name = preset.FindAttribute(kName);
    if (!name)
        return false;
    caption = name->value.ToString();
    if (caption.IsEmpty())
        caption = "Unnamed preset";
    return true;
}

bool MPresetClient::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                               const MString& name)
{
    if (quiet)
        return true;
    MString suggested = name;
    if (suggested.IsEmpty())
    {
        suggested = "Preset ";
        suggested.Append(MString::FromInteger(int64_t(index) + 1, 10, 0, u'0'));
    }
    MString info = preset.GetAttributeText(kInfo, MString());
    if (MPresetNameQuery query = g_nameQuery.load())
    {
        // An empty name is no answer: ask again until the user names the preset or cancels.
        do
        {
            if (!query(parent, "Enter the name of the new preset", suggested, "Information", info))
                return false;
        } while (suggested.IsEmpty());
    }
    preset.SetAttributeText(kName, suggested);
    preset.SetAttributeText(kInfo, info);
    return true;
}
