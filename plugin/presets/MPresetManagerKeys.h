#pragma once

// Names, attribute keys and small tree helpers of the presets file, shared by the preset
// manager's source files.

#include "core/containers/MXMLKey.h"
#include "core/text/MString.h"

#include <string>
#include <vector>

class MXMLItem;

namespace MPresetKeys
{
inline constexpr const char* kPreset = "preset";
inline constexpr const char* kDirectory = "Directory";
inline constexpr const char* kRandomizer = "Randomizer";
inline constexpr const char* kRandomizerMulti = "Randomizer Multi";
inline constexpr const char* kOnlineExchange = "ONLINE EXCHANGE";

// "Name" and "name" are one attribute: keys compare ignoring case.
inline const MXMLKey kName("name", HashNoCaseConst("name"));
inline const MXMLKey kInfo("info", HashNoCaseConst("info"));
inline const MXMLKey kCompressed("compressed", HashNoCaseConst("compressed"));
inline const MXMLKey kFavourite("Favourite", HashNoCaseConst("Favourite"));
inline const MXMLKey kExchangeIndex("ExchangeIndex", HashNoCaseConst("ExchangeIndex"));
inline const MXMLKey kProbability("Probability", HashNoCaseConst("Probability"));
inline const MXMLKey kAllowPostProcessing("AllowPostProcessing", HashNoCaseConst("AllowPostProcessing"));
inline const MXMLKey kMerge("Merge", HashNoCaseConst("Merge"));
inline const MXMLKey kIterations("Iterations", HashNoCaseConst("Iterations"));
inline const MXMLKey kEdit("Edit", HashNoCaseConst("Edit"));

// The item's name is the given one (ignoring case and accents).
bool IsItem(const MXMLItem& item, const char* name);
MString FolderName(const MXMLItem& folder);
// The direct "Directory" item with that "Name"; null when there is none.
MXMLItem* FindFolder(const MXMLItem& parent, const char* name);
bool IsRandomizerFolder(const MString& name);
// The direct "Directory" items of a folder but the two given, stably sorted by "Name".
std::vector<MXMLItem*> SortedFolders(const MXMLItem& folder, const MXMLItem* skipA, const MXMLItem* skipB);
} // namespace MPresetKeys

// The text two names share when they are equal ignoring ASCII case and accents.
std::u16string MPresetFoldKey(const MString& text);
