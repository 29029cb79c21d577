#pragma once

// Bodies of the fuzz targets of the GUI's readers of outside input: an envelope's CSV import,
// a GUI description, a preset backup and a style definition. Each input ends in a result the
// oracle accepts or in an MException that leaves its target as it was.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "gui/browsers/presets/MPresetBackup.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/description/MDescriptionSource.h"
#include "gui/graphs/envelope/MEnvelopeCSV.h"
#include "gui/styles/MStyle.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace thrumwell::fuzz
{

// Every point is finite, inside the ranges, and there are no more than the limit.
inline void ParseEnvelopeText(const uint8_t* data, size_t size)
{
    const MEnvelopeCSVRanges ranges{-1.0, 2.0, 0.0, 1.0};
    constexpr int64_t kLimit = 64;
    const auto points = ParseEnvelopeCSV(reinterpret_cast<const char*>(data), size, ranges, kLimit);
    Check(int64_t(points.size()) <= kLimit);
    for (const MEnvelopeCSVPoint& p : points)
        Check(std::isfinite(p.x) && std::isfinite(p.y) && p.x >= ranges.minX && p.x <= ranges.maxX &&
              p.y >= ranges.minY && p.y <= ranges.maxY);
}

// A description either builds or leaves the window without children and layouts.
inline void ReadGUIDescription(const uint8_t* data, size_t size)
{
    static std::unique_ptr<MControl> root = MControl::CreateRoot(nullptr);
    MControl window(root.get(), MString("W"));
    MMemoryStream stream;
    stream.Attach(data, int64_t(size));
    MDescriptionSource source;
    MXMLItem tree;
    try
    {
        source.Parse(stream, tree);
        source.Read(window, tree);
    }
    catch (const MException&)
    {
        Check(window.GetChildren().empty() && window.GetLayouts().empty());
    }
}

// A folder of the process's own below the temporary folder, emptied for each input.
inline std::filesystem::path FreshFolder(const char* name)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("thrumwell-fuzz-" + std::to_string(getpid())) / name;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}

// A refused backup writes nothing; an accepted one writes only ".presets" files, all inside the
// folder.
inline void RestorePresetBackup(const uint8_t* data, size_t size)
{
    const std::filesystem::path work = FreshFolder("backup"), folder = work / "data";
    std::filesystem::create_directories(folder);
    const std::string file = (work / "in.presetbackup").string();
    if (FILE* out = std::fopen(file.c_str(), "wb"))
    {
        Check(size == 0 || std::fwrite(data, 1, size, out) == size);
        std::fclose(out);
    }
    bool restored = true;
    try
    {
        MPresetBackup::Restore(MString::FromCString(file.c_str()),
                               MString::FromCString(folder.string().c_str()), MString("s"));
    }
    catch (const MException&)
    {
        restored = false;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(work))
        if (entry.is_regular_file() && entry.path() != file)
            Check(restored && entry.path().extension() == ".presets" &&
                  entry.path().string().rfind(folder.string() + "/", 0) == 0);
}

// A style either takes the definition or is left without one.
inline void LoadStyleDefinition(const uint8_t* data, size_t size)
{
    MStyle style;
    MMemoryStream stream;
    stream.Attach(data, int64_t(size));
    try
    {
        style.LoadDefinition(stream);
    }
    catch (const MException&)
    {
        Check(!style.HasDefinition());
        return;
    }
    Check(style.HasDefinition());
}

} // namespace thrumwell::fuzz
