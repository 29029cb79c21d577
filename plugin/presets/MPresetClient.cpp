#include "plugin/presets/MPresetClient.h"

#include "storage/settings/MXMLItem.h"


namespace
{
const MXMLKey kName("name", HashNoCaseConst("name"));
const MXMLKey kInfo("info", HashNoCaseConst("info"));
} // namespace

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
    (void)parent;
    const MString info = preset.GetAttributeText(kInfo, MString());
    preset.SetAttributeText(kName, suggested);
    preset.SetAttributeText(kInfo, info);
    return true;
}
