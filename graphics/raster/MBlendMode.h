#pragma once

// The blend modes every drawing primitive takes, in the order of their keyword table. Modes
// outside AlphaBlend .. DarkenByContrast draw nothing. Tables of operators and kernels are
// indexed by this value, never looked up by an operator's name.

#include <cstdint>

enum class MBlendMode : int32_t
{
    None = 0,
    AlphaBlend,
    Combine,
    Modulate,
    Screen,
    ModulateScreen,
    ScreenModulate,
    Color,
    ColorWithSaturation,
    ColorMulSaturation,
    CopyS,
    CopyV,
    Copy,
    Overlay,
    Invert,
    Add,
    Subtract,
    Average,
    Min,
    Max,
    Lighten,
    Darken,
    Difference,
    IncContrast,
    DecContrast,
    LightenByContrast,
    DarkenByContrast,
};

constexpr int32_t kBlendModeCount = 27;

// True for the modes that draw: 1 to 26 (tested as an unsigned mode - 1).
constexpr bool IsDrawingBlendMode(int32_t mode)
{
    return uint32_t(mode) - 1u <= 25u;
}

// Keywords "None" .. "DarkenByContrast" by value; LookupBlendMode gives -1 for an unknown
// name (case ignored).
extern const char* const kBlendModeNames[kBlendModeCount];
int32_t LookupBlendMode(const char* name);

// Bitmap layout modes; any value with the Disabled bit draws nothing.
enum class MBitmapLayout : uint8_t
{
    Stretch = 0,
    HPattern = 1,
    VPattern = 2,
    Pattern = 3,
    Disabled = 4,
};
