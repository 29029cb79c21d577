#pragma once
// Golden images of rendering tests: a render is compared with a reviewed PNG within a tolerance
// per channel; THRUMWELL_UPDATE_GOLDENS=1 writes the render as the new golden instead (look at
// it before committing it).

#include "graphics/raster/MBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace thrumwell::test
{
// Where a test writes a picture for a person to look at: beside the running test program, in
// the build tree (tests run in the source tree).
inline std::string RenderOutputPath(const std::string& name)
{
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string folder = n > 0 ? std::string(exe, size_t(n)) : std::string("./x");
    folder.resize(folder.rfind('/') + 1);
    return folder + name;
}
inline void ExpectMatchesGolden(const MBitmap& rendered, const std::string& path, int32_t tolerance = 2)
{
    const MString file = MString::FromCString(path.c_str());
    if (std::getenv("THRUMWELL_UPDATE_GOLDENS"))
    {
        rendered.SavePNG(file);
        GTEST_SKIP() << "wrote " << path;
    }
    MBitmap golden;
    golden.LoadPNG(file);
    ASSERT_EQ(golden.GetWidth(), rendered.GetWidth()) << path;
    ASSERT_EQ(golden.GetHeight(), rendered.GetHeight()) << path;
    int32_t worst = 0, x0 = 0, y0 = 0;
    for (int32_t y = 0; y < golden.GetHeight(); ++y)
        for (int32_t x = 0; x < golden.GetWidth(); ++x)
        {
            const MColor a = golden.Pixel(x, y), b = rendered.Pixel(x, y);
            const int32_t d =
                std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
            if (d > worst)
            {
                worst = d;
                x0 = x;
                y0 = y;
            }
        }
    EXPECT_LE(worst, tolerance) << path << " at (" << x0 << ", " << y0 << ")";
}
} // namespace thrumwell::test
