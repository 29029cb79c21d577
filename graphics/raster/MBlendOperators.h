#pragma once

// The per-pixel blend operators: one small type per blend mode, holding the mode's whole
// rule (the skip at effective alpha 0, the exact store at 255, the mode's special cases).
// Every operator has the one entry
//     static void Apply(MColor& target, MColor colour, uint32_t a)
// where colour supplies the s channels (blue, green, red) and a is the effective alpha. The
// two forms differ only in where a comes from:
//   point form (lines, shapes, masks, glyphs): a = ((colour alpha + 1) * coverage) >> 8,
//   blit form (bitmaps):                       a = ((source alpha + 1) * global alpha) >> 8.
// Colours are never premultiplied; Mix(d, x, a) = (d * (255 - a) + x * a) >> 8 with a = 0
// and a = 255 exact.
//
// Operators are keyed by mode (MBlendOperatorFor<mode>). Mode Combine (2) runs the overlay
// formula (multiply where the target channel is dark, screen where it is light) and mode
// Overlay (13) the alpha-accumulating one; looks stored by name rely on that pairing.

#include "graphics/raster/MBlendMode.h"
#include "graphics/raster/MColor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

class MBitmap;

namespace MBlend
{
inline uint32_t Mix(uint32_t d, uint32_t x, uint32_t a)
{
    return a == 255 ? x : a == 0 ? d : (d * (255 - a) + x * a) >> 8;
}
inline uint32_t Multiply(uint32_t d, uint32_t s)
{
    return ((d + 1) * s) >> 8;
}
inline uint32_t Screen(uint32_t d, uint32_t s)
{
    return 255 - (((256 - d) * (255 - s)) >> 8);
}

inline uint32_t PointAlpha(MColor colour, uint8_t coverage)
{
    return ((uint32_t(colour.a) + 1) * coverage) >> 8;
}
inline uint32_t BlitAlpha(MColor source, uint8_t globalAlpha)
{
    return ((uint32_t(source.a) + 1) * globalAlpha) >> 8;
}

// Operators whose channels are Mix(d, X(d, s), a) and whose target alpha stays.
template <typename Channel> struct Mixed
{
    static void Apply(MColor& t, MColor c, uint32_t a)
    {
        if (a == 0)
            return;
        t.b = uint8_t(Mix(t.b, Channel::X(t.b, c.b), a));
        t.g = uint8_t(Mix(t.g, Channel::X(t.g, c.g), a));
        t.r = uint8_t(Mix(t.r, Channel::X(t.r, c.r), a));
    }
};

// Operators that fold a into the channel themselves and store the result unmixed.
template <typename Channel> struct Folded
{
    static void Apply(MColor& t, MColor c, uint32_t a)
    {
        if (a == 0)
            return;
        t.b = uint8_t(Channel::X(t.b, c.b, a));
        t.g = uint8_t(Channel::X(t.g, c.g, a));
        t.r = uint8_t(Channel::X(t.r, c.r, a));
    }
};

// A target of alpha 0 takes the colour with alpha a; otherwise Base runs.
template <typename Base> struct TakesEmptyTarget
{
    static void Apply(MColor& t, MColor c, uint32_t a)
    {
        if (t.a == 0)
        {
            t = MColor{c.b, c.g, c.r, uint8_t(a)};
            return;
        }
        Base::Apply(t, c, a);
    }
};

// HSV operators: the pixel FromHSV(Pick(target, colour)) mixed in by a.
template <typename Pick> struct Hsv
{
    static void Apply(MColor& t, MColor c, uint32_t a)
    {
        if (a == 0)
            return;
        uint8_t th, ts, tv, ch, cs, cv;
        MColor::ToHSV(t, th, ts, tv);
        MColor::ToHSV(c, ch, cs, cv);
        uint8_t h, s, v;
        Pick::Select(th, ts, tv, ch, cs, cv, h, s, v);
        MColor x = c;
        MColor::FromHSV(x, h, s, v);
        t.b = uint8_t(Mix(t.b, x.b, a));
        t.g = uint8_t(Mix(t.g, x.g, a));
        t.r = uint8_t(Mix(t.r, x.r, a));
    }
};

// Lighten and Darken move the target's value to Value(V, C, a) and keep its channel ratios.
template <typename Value> struct Valued
{
    static void Apply(MColor& t, MColor c, uint32_t a)
    {
        if (a == 0)
            return;
        const uint32_t v = std::max({t.r, t.g, t.b}), cv = std::max({c.r, c.g, c.b});
        const uint32_t to = Value::Of(v, cv, a);
        const auto scale = [v, to](uint32_t d) { return uint8_t(v == 0 ? to : d * to / v); };
        t.b = scale(t.b);
        t.g = scale(t.g);
        t.r = scale(t.r);
    }
};

struct ChannelSource
{
    static uint32_t X(uint32_t, uint32_t s) { return s; }
};
struct ChannelCombine
{
    static uint32_t X(uint32_t d, uint32_t s)
    {
        return d < 128 ? (((d + 1) * s) >> 7) & ~1u : 255 - (((255 - s) * (512 - 2 * d)) >> 8);
    }
};
struct ChannelModulate
{
    static uint32_t X(uint32_t d, uint32_t s) { return Multiply(d, s); }
};
struct ChannelScreen
{
    static uint32_t X(uint32_t d, uint32_t s) { return Screen(d, s); }
};
struct ChannelModulateScreen
{
    static uint32_t X(uint32_t d, uint32_t s)
    {
        return d == 255 ? Screen(d, s)
               : d == 0 ? Multiply(d, s)
                        : (Multiply(d, s) * (255 - d) + Screen(d, s) * d) >> 8;
    }
};
struct ChannelScreenModulate
{
    static uint32_t X(uint32_t d, uint32_t s)
    {
        return d == 0     ? Screen(d, s)
               : d == 255 ? Multiply(d, s)
                          : (Multiply(d, s) * d + Screen(d, s) * (255 - d)) >> 8;
    }
};
struct ChannelInvert
{
    static uint32_t X(uint32_t d, uint32_t) { return 255 - d; }
};
struct ChannelAverage
{
    static uint32_t X(uint32_t d, uint32_t s) { return (s + d) >> 1; }
};
struct ChannelMin
{
    static uint32_t X(uint32_t d, uint32_t s) { return std::min(s, d); }
};
struct ChannelMax
{
    static uint32_t X(uint32_t d, uint32_t s) { return std::max(s, d); }
};
struct ChannelDifference
{
    static uint32_t X(uint32_t d, uint32_t s) { return s > d ? s - d : 0; }
};
struct ChannelIncContrast
{
    static uint32_t X(uint32_t d, uint32_t s)
    {
        return uint32_t(std::clamp((4335 - 16 * int32_t(s)) * (int32_t(d) - 127) / 255, -127, 128) + 127);
    }
};
struct ChannelDecContrast
{
    static uint32_t X(uint32_t d, uint32_t s)
    {
        return uint32_t((int32_t(d) - 127) * int32_t(s) / 255 + 127);
    }
};
struct ChannelAdd
{
    static uint32_t X(uint32_t d, uint32_t s, uint32_t a) { return std::min(255u, d + (((s + 1) * a) >> 8)); }
};
struct ChannelSubtract
{
    static uint32_t X(uint32_t d, uint32_t s, uint32_t a)
    {
        const uint32_t k = ((s + 1) * a) >> 8;
        return d > k ? d - k : 0;
    }
};
// LightenByContrast and DarkenByContrast (modes 25 and 26) fold the source alpha into the
// source channel before the dodge or burn (a partly transparent source is a weaker one), as
// the drawing system has always done: at partial alpha they differ from the common dodge and
// burn, which mix the full-strength result with the target by alpha. On purpose; only at
// alpha 255 do they meet the usual forms.
struct ChannelLightenByContrast
{
    static uint32_t X(uint32_t d, uint32_t s, uint32_t a)
    {
        const uint32_t u = (a * (s + 1)) >> 8;
        return u == 255 ? 255 : std::min(255u, d * 255 / (255 - u));
    }
};
struct ChannelDarkenByContrast
{
    static uint32_t X(uint32_t d, uint32_t s, uint32_t a)
    {
        const int32_t t = int32_t((a * (256 - s)) >> 8);
        return t == 255 ? 0 : uint32_t(std::clamp((int32_t(d) - t) * 255 / (255 - t), 0, 255));
    }
};

struct PickColor // hue of the colour; saturation and value of the target
{
    static void Select(uint8_t, uint8_t ts, uint8_t tv, uint8_t ch, uint8_t, uint8_t, uint8_t& h, uint8_t& s,
                       uint8_t& v)
    {
        h = ch, s = ts, v = tv;
    }
};
struct PickColorWithSaturation
{
    static void Select(uint8_t, uint8_t, uint8_t tv, uint8_t ch, uint8_t cs, uint8_t, uint8_t& h, uint8_t& s,
                       uint8_t& v)
    {
        h = ch, s = cs, v = tv;
    }
};
struct PickColorMulSaturation
{
    static void Select(uint8_t, uint8_t ts, uint8_t tv, uint8_t ch, uint8_t cs, uint8_t, uint8_t& h,
                       uint8_t& s, uint8_t& v)
    {
        h = ch, s = uint8_t(((uint32_t(cs) + 1) * ts) >> 8), v = tv;
    }
};
struct PickCopyS
{
    static void Select(uint8_t th, uint8_t, uint8_t tv, uint8_t, uint8_t cs, uint8_t, uint8_t& h, uint8_t& s,
                       uint8_t& v)
    {
        h = th, s = cs, v = tv;
    }
};
struct PickCopyV
{
    static void Select(uint8_t th, uint8_t ts, uint8_t, uint8_t, uint8_t, uint8_t cv, uint8_t& h, uint8_t& s,
                       uint8_t& v)
    {
        h = th, s = ts, v = cv;
    }
};

struct ValueLighten
{
    static uint32_t Of(uint32_t v, uint32_t c, uint32_t a)
    {
        return std::min(255u, v + (((c + 1) * a) >> 8));
    }
};
struct ValueDarken
{
    static uint32_t Of(uint32_t v, uint32_t c, uint32_t a)
    {
        const uint32_t k = (a * (256 - c)) >> 8;
        return v > k ? v - k : 0;
    }
};

// Overlay (13) over a target with alpha: the colour mixed in, the alphas added up to 255.
struct AccumulateAlpha
{
    static void Apply(MColor& t, MColor c, uint32_t a)
    {
        if (a == 0)
            return;
        Mixed<ChannelSource>::Apply(t, c, a);
        t.a = uint8_t(std::min(255u, t.a + a));
    }
};

// Copy: the pixel becomes the colour with alpha a, whatever it held.
struct Replace
{
    static void Apply(MColor& t, MColor c, uint32_t a) { t = MColor{c.b, c.g, c.r, uint8_t(a)}; }
};
} // namespace MBlend

template <MBlendMode Mode> struct MBlendOperatorFor;
#define THRUMWELL_BLEND_OPERATOR(mode, ...)                                                                  \
    template <> struct MBlendOperatorFor<MBlendMode::mode> : __VA_ARGS__                                     \
    {}
THRUMWELL_BLEND_OPERATOR(AlphaBlend, MBlend::Mixed<MBlend::ChannelSource>);
THRUMWELL_BLEND_OPERATOR(Combine, MBlend::Mixed<MBlend::ChannelCombine>);
THRUMWELL_BLEND_OPERATOR(Modulate, MBlend::Mixed<MBlend::ChannelModulate>);
THRUMWELL_BLEND_OPERATOR(Screen, MBlend::Mixed<MBlend::ChannelScreen>);
THRUMWELL_BLEND_OPERATOR(ModulateScreen, MBlend::Mixed<MBlend::ChannelModulateScreen>);
THRUMWELL_BLEND_OPERATOR(ScreenModulate, MBlend::Mixed<MBlend::ChannelScreenModulate>);
THRUMWELL_BLEND_OPERATOR(Color, MBlend::Hsv<MBlend::PickColor>);
THRUMWELL_BLEND_OPERATOR(ColorWithSaturation, MBlend::Hsv<MBlend::PickColorWithSaturation>);
THRUMWELL_BLEND_OPERATOR(ColorMulSaturation, MBlend::Hsv<MBlend::PickColorMulSaturation>);
THRUMWELL_BLEND_OPERATOR(CopyS, MBlend::Hsv<MBlend::PickCopyS>);
THRUMWELL_BLEND_OPERATOR(CopyV, MBlend::Hsv<MBlend::PickCopyV>);
THRUMWELL_BLEND_OPERATOR(Copy, MBlend::Replace);
THRUMWELL_BLEND_OPERATOR(Overlay, MBlend::TakesEmptyTarget<MBlend::AccumulateAlpha>);
THRUMWELL_BLEND_OPERATOR(Invert, MBlend::Mixed<MBlend::ChannelInvert>);
THRUMWELL_BLEND_OPERATOR(Add, MBlend::Folded<MBlend::ChannelAdd>);
THRUMWELL_BLEND_OPERATOR(Subtract, MBlend::Folded<MBlend::ChannelSubtract>);
THRUMWELL_BLEND_OPERATOR(Average, MBlend::TakesEmptyTarget<MBlend::Mixed<MBlend::ChannelAverage>>);
THRUMWELL_BLEND_OPERATOR(Min, MBlend::Mixed<MBlend::ChannelMin>);
THRUMWELL_BLEND_OPERATOR(Max, MBlend::Mixed<MBlend::ChannelMax>);
THRUMWELL_BLEND_OPERATOR(Lighten, MBlend::Valued<MBlend::ValueLighten>);
THRUMWELL_BLEND_OPERATOR(Darken, MBlend::Valued<MBlend::ValueDarken>);
THRUMWELL_BLEND_OPERATOR(Difference, MBlend::Mixed<MBlend::ChannelDifference>);
THRUMWELL_BLEND_OPERATOR(IncContrast, MBlend::Mixed<MBlend::ChannelIncContrast>);
THRUMWELL_BLEND_OPERATOR(DecContrast, MBlend::Mixed<MBlend::ChannelDecContrast>);
THRUMWELL_BLEND_OPERATOR(LightenByContrast, MBlend::Folded<MBlend::ChannelLightenByContrast>);
THRUMWELL_BLEND_OPERATOR(DarkenByContrast, MBlend::Folded<MBlend::ChannelDarkenByContrast>);
#undef THRUMWELL_BLEND_OPERATOR

// A table of one function per drawing mode, indexed by mode (entry 0, None, empty):
// Entry<mode>::kFunction for each mode 1 to 26. Every kernel family is built this way from
// one walk and the mode's operator.
template <typename Fn, template <MBlendMode> typename Entry>
constexpr std::array<Fn, kBlendModeCount> MakeBlendTable()
{
    return []<size_t... I>(std::index_sequence<I...>)
    {
        return std::array<Fn, kBlendModeCount>{nullptr, Entry<MBlendMode(I + 1)>::kFunction...};
    }
    (std::make_index_sequence<kBlendModeCount - 1>());
}

// The operators as plain functions, indexed by mode (entry 0 empty), for primitives that
// blend single pixels. The point form takes a colour and a coverage, the blit form a source
// pixel and the global alpha. Neither clips: (x, y) must lie inside the target's clip.
using MPointOperator = void (*)(const MColor& colour, MBitmap& target, int32_t x, int32_t y,
                                uint8_t coverage);
using MBlitOperator = void (*)(const MColor& globalAlpha, MBitmap& target, int32_t x, int32_t y,
                               MColor& source);
extern const std::array<MPointOperator, kBlendModeCount> kPointOperators;
extern const std::array<MBlitOperator, kBlendModeCount> kBlitOperators;
