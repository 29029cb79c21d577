#pragma once

// The shape a style look paints through MDrawer::PaintShape: a rectangle with an optional
// outline and a plain or gradient fill, its corners shaped by the corner type. A colour of
// alpha 0 switches its part off.

#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

struct MStyleShape
{
    enum GradientType : int32_t
    {
        Vertical,
        VerticalInverted,
        VerticalDouble,
        VerticalDoubleInverted,
        Horizontal,
        HorizontalInverted,
        HorizontalDouble,
        HorizontalDoubleInverted,
    };
    enum CornerType : int32_t
    {
        Normal,
        Round,
        RoundExterior,
        RoundLeftLine,
        RoundRightLine,
        RoundLeftRightLine,
        RoundTopLine,
        RoundBottomLine,
        RoundTopBottomLine,
        Triangle,
        TriangleExterior,
    };
    static constexpr int32_t kGradientTypeCount = 8, kCornerTypeCount = 11;
    // The keywords of the style keys "gradienttype" and "cornertype", by value.
    static const char* const kGradientTypeNames[kGradientTypeCount];
    static const char* const kCornerTypeNames[kCornerTypeCount];

    MRect rect;
    int32_t outlineMode = 1;
    int32_t fillMode = 1;
    int32_t lineWidth = 1;
    int32_t cornerSize = 0;
    MColor outline;
    MColor fill;
    MColor fill2; // equal to fill for a plain fill
    int32_t gradientType = Vertical;
    int32_t cornerType = Normal;
};
