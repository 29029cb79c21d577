// The base style: definition, reading of the base elements, metrics, colours by state and the
// geometry answers built on the two operations of the textured style.

#include "gui/styles/MStyle.h"

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MStringArray.h"
#include "graphics/images/MImageReaders.h"
#include "gui/framework/control/MControl.h"
#include "gui/styles/MBuiltInStyle.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/resources/MResourceLibrary.h"
#include "storage/resources/MResourceRegistry.h"
#include "windowing/module/MWindowsModule.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// One metric: its key in the style definition, the value used when the key is absent, and which
// scale applies on reading.
struct MetricRow
{
    const char* name;
    int32_t fallback;
    char scaling; // 'X', 'Y' or '-'
};

// ReadElements stores row i in m_metrics[i], so the rows must stand in the order of the metric
// constants. A row missing at the end would compile and leave a null name for the lookup.
constexpr MetricRow kMetrics[MStyle::kMetricCount] = {
    {"XSpaceInMContent", 4, 'X'},        {"YSpaceInMContent", 2, '-'},
    {"XBorderInMContent", 2, 'X'},       {"YBorderInMContent", 0, '-'},
    {"DefLayoutSpace", 1, '-'},          {"DefGridLayoutSpace", 8, 'X'},
    {"ScrollerLayoutSpace", 1, 'X'},     {"LabelSpace", 0, 'X'},
    {"DefaultListBoxItemHeight", 14, '-'}, {"ListBoxItemCheckBoxSize", 8, '-'},
    {"DefaultTreeItemHeight", 14, '-'},  {"TreeItemCheckBoxSize", 8, '-'},
    {"TabSetLeftSize", 12, '-'},         {"TabSetRightSize", 12, '-'},
    {"TabSetOverlapSize", 0, '-'},       {"MenuBarLeftSize", 4, '-'},
    {"MenuBarRightSize", 4, '-'},        {"MenuBarOverlapSize", 0, '-'},
    {"MaxStdIconSizeX", 16, 'X'},        {"MaxStdIconSizeY", 16, 'Y'},
    {"MaxStdBitmapSizeX", 48, 'X'},      {"MaxStdBitmapSizeY", 48, 'Y'},
    {"HSplitterSize", 6, 'Y'},           {"VSplitterSize", 6, 'X'},
    {"WindowBorderSizeX", 3, 'X'},       {"WindowBorderSizeY", 3, 'X'},
    {"NoColor2ForTextAndShapes", 255, '-'}, {"AutoColorInvertLimit", 128, '-'},
    {"AutoColorInvertPhysical", 255, '-'}, {"BarMeterLineSize", 0, '-'},
    {"BarMeterAlpha", 0, '-'},           {"BarMeterBackgroundAlpha", 0, '-'},
    {"BarMeterColorize", 0, '-'},        {"BarMeterMinLightness", 32, '-'},
    {"SelectorGradient", 40, '-'},       {"SelectorAlpha", 200, '-'},
    {"ValueButtonAlpha", 50, '-'},       {"ValueButtonColorize", 0, '-'},
    {"GraphGridAlpha", 70, '-'},         {"GraphGridSmallAlpha", 35, '-'},
    {"GraphUnitsAlpha", 140, '-'},       {"PointGraphAlpha", 230, '-'},
    {"PointGraphAxisAlpha", 25, '-'},    {"UnitAlphaValueButton", 255, '-'},
    {"UnitAlphaSwitcher", 255, '-'},     {"UnitAlphaTracker", 255, '-'},
    {"UnitAlphaProgressBar", 255, '-'},  {"UnitColorizeValueButton", 0, '-'},
    {"UnitColorizeSwitcher", 0, '-'},    {"UnitColorizeTracker", 0, '-'},
};

static_assert(MStyle::kTypeCount == MControl::TypeCount, "one name per control kind");
// Indexed by control type: entry i names the sub-item of "contentrendering" that ReadElements
// reads for type i. A new control kind needs its name at the matching position; the assertion
// above checks only the count.
const char* const kTypeNames[MStyle::kTypeCount] = {
    "empty",  "nobackground", "window",     "panel",      "control", "display",  "editor",
    "static", "button",       "captionbutton", "checkbox", "tracker", "vtracker", "rotator",
    "knob",   "hscrollbar",   "vscrollbar", "edit",       "switcher", "value",   "selector",
    "progressbar", "tabset",  "menu",       "menubar"};

// Each name is joined to "bitmap" to form a resource name, and its position here is its slot in
// m_bitmaps.
const char* const kMessageBitmaps[5] = {"yes", "no", "notice", "question", "exclamation"};

// An unchecked downcast: the pointer must be non-null and point to an MControl.
MControl& Control(MControlBase* control)
{
    return *static_cast<MControl*>(control);
}

// The largest channel equals the V of the colour in HSV, so brightness is had without a full
// conversion.
uint8_t Largest(MColor c)
{
    return std::max({c.r, c.g, c.b});
}

uint8_t ScaleAlpha(uint8_t alpha, float factor)
{
    // Clamped before narrowing, because state factors may exceed 1: alpha 200 at factor 1.5 gives
    // 300 and ends at 255 instead of wrapping to 44.
    const double scaled = double(alpha) * double(factor);
    return uint8_t(std::clamp(scaled, 0.0, 255.0));
}

// Blends b over a by b's alpha (255 replaces, 0 keeps); a keeps its alpha.
void BlendOver(MColor& a, MColor b)
{
    const int32_t alpha = b.a;
    if (alpha == 0)
        return;
    // The weights add up to 255 but the sum is divided by 256, so a partial blend may come out one
    // lower: 200 over 200 at alpha 128 gives 51000 / 256 = 199. Full alpha therefore bypasses the
    // formula and copies the channel exactly.
    const auto mix = [alpha](uint8_t x, uint8_t y) {
        return alpha == 255 ? y : uint8_t((x * (255 - alpha) + y * alpha) / 256);
    };
    a.r = mix(a.r, b.r);
    a.g = mix(a.g, b.g);
    a.b = mix(a.b, b.b);
}
// Lifts the colour to saturation 64 and the given value at least, then blends the main colour
// over it at strength amount with the colour's own brightness.
void TintTowards(MColor& out, MColor main, int32_t amount, int32_t minValue)
{
    uint8_t h, s, v;
    MColor::ToHSV(out, h, s, v);
    const int32_t value = std::max<int32_t>(v, minValue);
    MColor::FromHSV(out, h, s < 65 ? 64 : s, uint8_t(value));
    // The + 1 makes full alpha neutral: alpha 255 with amount 100 gives 256 * 100 / 256 = 100.
    // Amounts have to stay within 0 to 255 for the result to fit the byte.
    main.a = uint8_t(((main.a + 1) * amount) / 256);
    uint8_t th, ts, tv;
    MColor::ToHSV(main, th, ts, tv);
    // Brightness is taken from the already lifted colour, so the blend moves hue and saturation
    // while leaving the lightness nearly as it was.
    MColor::FromHSV(main, th, ts, Largest(out));
    BlendOver(out, main);
}
} // namespace

MStyle::SchemeProvider MStyle::schemeProvider;
const char* const MStyle::kDefaultStyleName = "Default";

MStyle::MStyle()
{
    for (MColor& c : colors)
        c = MColor::FromRGBA(255, 255, 255);
}

MStyle::~MStyle()
{
    // The style owns its definition however it came in, including one handed over through
    // SetDefinition.
    delete m_definition;
}

// Const for the style only: the library comes back modifiable. Throws as long as no definition is
// loaded, so callers need no null check.
MResourceLibrary& MStyle::GetDefinition() const
{
    if (!m_definition)
        throw MException(MString(), MString("Style resources have not been loaded."));
    return *m_definition;
}

void MStyle::LoadDefinition(MStream& stream)
{
    // The old library goes before the new one is read. If Load throws, the style is left without a
    // definition and the unique_ptr frees the partly read library; m_definition never points to a
    // half-loaded one.
    delete m_definition;
    m_definition = nullptr;
    auto library = std::make_unique<MResourceLibrary>();
    library->Load(stream);
    m_definition = library.release();
    m_definitionGiven = false;
}

// Takes ownership of the library. Handing in the one already held is allowed: the comparison keeps
// it from being deleted and then used.
void MStyle::SetDefinition(MResourceLibrary* definition)
{
    if (definition != m_definition)
        delete m_definition;
    m_definition = definition;
    m_definitionGiven = true;
}

void MStyle::SaveDefinition(MStream& stream)
{
    GetDefinition().Save(stream);
}

// Goes through a saved copy in memory, so the two styles never share a library that both would
// delete. When the other style has no definition, this one keeps its own.
void MStyle::CopyDefinitionFrom(const MStyle& other)
{
    if (!other.m_definition)
        return;
    MMemoryStream bytes;
    other.m_definition->Save(bytes);
    bytes.Seek(0, 0);
    LoadDefinition(bytes);
}

// Tries the "mstyle" resource of the global registry first, then the built-in style. An MException
// from either ends in the handler, so an unreadable registry style leads to the empty
// configuration and not to the built-in one.
void MStyle::LoadDefaultDefinition()
{
    try
    {
        MResourceLibrary& global = MResourceRegistry::Get().GetLibrary();
        if (global.HasResource(MString("mstyle")))
        {
            MResourceReader reader(*global.GetResource(MString("mstyle")));
            LoadDefinition(reader.GetStream());
            return;
        }
        MMemoryStream stream;
        MBuiltInStyle::OpenDefinition(stream);
        LoadDefinition(stream);
    }
    catch (const MException&)
    {
        MXMLItem empty(MString("StyleConfiguration"));
        LoadStyle(empty);
    }
}

MString MStyle::GetStyleFolder() const
{
    if (!styleFolder.IsEmpty())
        return styleFolder;
    // Style files live in the all-users data folder; a missing one reads as one without styles
    // (reading makes no folder there).
    return MModule::GetDataPath_Global(MString("MStyles"));
}

void MStyle::GetStyleNames(MStringArray& names) const
{
    MStringArray files;
    const MString folder = GetStyleFolder();
    if (MFile::IsDirectory(folder))
        MFile::GetFileList(false, true, MString(), folder, true, files);
    // Cleared even when the folder does not exist, so the caller gets an empty list then and never
    // its earlier contents.
    names.SetCount(0);
    for (const MString& file : files)
        if (CompareNoCase(MFile::GetExtension(file), MString("mstyle")) == 0)
            names.Add(MFile::GetFileNameWithoutExtension(file));
    names.SortNoCase();
}

MStyleBase* MStyle::Clone() const
{
    throw MException(MString(), MString("Service \"Clone style\" is not implemented."), MException::NotImplemented);
}

int32_t MStyle::ScaleX(int32_t n) const
{
    if (std::fabs(m_scale - 1.0) < 0.01)
        return n;
    return int32_t(std::nearbyint(double(n) * m_scale));
}

// Rebuilds what the style derives from its definition. The order matters: flags and main colours
// first, then the scale, then the metrics, icon size and bitmaps that are computed with it.
void MStyle::ReadElements(MWindowsModule* source)
{
    MStyleBase::ReadElements(source);
    // A definition loaded or set beforehand is kept; the default is fetched only when there is
    // none.
    if (!m_definition)
        LoadDefaultDefinition();
    MResourceLibrary& root = GetDefinition();

    invertColors = MStyleKeys::Int(root, "InvertColors", 0) != 0;
    enableUpperCase = MStyleKeys::Int(root, "EnableUpperCase", 0) != 0;
    ReadMainColors(root, mainColors);
    // Copied before the inversion below, so mainColorsAsSet keeps the colours as the definition
    // gives them while mainColors holds those used for drawing.
    std::copy(mainColors, mainColors + 5, mainColorsAsSet);
    if (invertColors)
        for (MColor& c : mainColors)
            c = InvertBrightness(c);

    resize = MStyleKeys::Double(root, "Resize", 1.0);
    // Written as a negated comparison so that NaN fails it too; isfinite then rejects infinity.
    // Such values, and those below 0.1, fall back to 1.
    if (!(resize >= 0.1) || !std::isfinite(resize))
        resize = 1.0;
    // A size factor from a hostile settings file must not ask for bitmaps of any size.
    resize = std::min(resize, kMaxResize);
    // Has to be set before the metrics are read, since ScaleX works from m_scale and would
    // otherwise apply the previous scale.
    m_scale = resize * displayScale;

    for (int32_t i = 0; i < kMetricCount; ++i)
    {
        int32_t value = MStyleKeys::Int(root, kMetrics[i].name, kMetrics[i].fallback);
        if (kMetrics[i].scaling != '-')
            value = kMetrics[i].scaling == 'X' ? ScaleX(value) : ScaleY(value);
        m_metrics[i] = value;
    }
    // The metric itself is not scaled; only the growth of a 2 pixel gap is added. At scale 1 that
    // is 0, at scale 2 it is 4 - 2 = 2, turning the default of 1 into 3.
    m_metrics[DefLayoutSpace] += ScaleX(2) - 2;
    // Zero in the definition counts as not set.
    if (m_metrics[AutoColorInvertLimit] == 0)
        m_metrics[AutoColorInvertLimit] = 128;

    const int32_t side = ScaleY(13);
    iconSize = MSize{side, side};
    largeIconSet = side >= 18;
    // GetIcon returns any icon that has a size without looking further, so the cache must be
    // emptied when the icon size or set may have changed. The icons are read again on demand.
    for (MAlphaMask& icon : m_icons)
        icon.Clear();

    const bool invertBitmaps = MStyleKeys::Int(root, "invertbitmaps", 0) != 0;
    for (int32_t i = 0; i < 5; ++i)
    {
        LoadBitmap(m_bitmaps[i], MStyleConcat(MString("bitmap"), MString::FromCString(kMessageBitmaps[i])), true);
        if (invertBitmaps)
            m_bitmaps[i].InvertValue();
    }

    ReadFonts();
    ReadColorTable();

    MXMLItem& rendering = MStyleKeys::SubItem(root, "contentrendering");
    for (int32_t type = 0; type < kTypeCount; ++type)
    {
        // A type without an entry gets 0 here, unlike an unknown type, for which
        // GetTextShadowAlpha answers 255.
        MXMLItem& item = MStyleKeys::SubItem(rendering, kTypeNames[type]);
        textShadowAlphas[type] = uint8_t(MStyleKeys::Int(item, "textshadowalpha", 0));
    }
}

// Accepts TGA or JPEG data under one name, trying TGA first. An MException from the JPEG attempt
// reaches the caller; a missing resource does not throw but gives a 1 by 1 bitmap.
void MStyle::LoadBitmap(MBitmap& bitmap, const MString& name, bool scaleToStyle)
{
    MResourceLibrary& library = GetDefinition();
    if (library.HasResource(name))
    {
        MResource& resource = *library.GetResource(name);
        try
        {
            MResourceReader reader(resource);
            TGARead(bitmap, reader.GetStream(), true);
        }
        catch (const MException&)
        {
            // A fresh reader is needed because the failed TGA attempt may already have consumed
            // part of the first stream.
            MResourceReader reader(resource);
            JPEGRead(bitmap, reader.GetStream());
        }
    }
    else
    {
        bitmap.SetSize(MSize{1, 1});
        bitmap.Fill(MColor{});
    }
    // Scales from 1 up to just under 1.5 keep the stored size: at 1.25 a 48 pixel image stays 48,
    // at 1.5 it becomes 72. The small tolerances keep rounding errors in m_scale from tipping the
    // choice at either limit.
    if (scaleToStyle && (m_scale < 0.9999999999 || m_scale + 1e-10 >= 1.5))
        bitmap.Resize(MSize{ScaleX(bitmap.GetWidth()), ScaleY(bitmap.GetHeight())}, 0);
    bitmap.SetFlags(uint8_t(bitmap.GetFlags() & ~MImage::FlagFollowsScale));
}

void MStyle::LoadMask(MAlphaMask& mask, const MString& name, bool scaleToStyle)
{
    MResourceLibrary& library = GetDefinition();
    if (library.HasResource(name))
    {
        try
        {
            MResourceReader reader(*library.GetResource(name));
            mask.Read(reader.GetStream());
        }
        catch (const MException&)
        {
        }
    }
    else
        mask.Clear();
    // Masks are resized at any scale, without the range that LoadBitmap leaves alone. Empty ones
    // are skipped.
    if (scaleToStyle && mask.GetWidth() > 0 && mask.GetHeight() > 0)
        mask.Resize(MSize{ScaleX(mask.GetWidth()), ScaleY(mask.GetHeight())}, 0);
    mask.SetFlags(uint8_t(mask.GetFlags() & ~MImage::FlagFollowsScale));
}

namespace
{
// A style file of the user's need not carry icons and cursors: the built-in style's serve then.
MResource* FindStdResource(MResourceLibrary* own, const MString& name)
{
    if (own && own->HasResource(name))
        return own->GetResource(name);
    // Loaded once, at the first name the style's own library lacks, and then shared by all styles
    // for the rest of the run. If loading throws an MException the library object still exists, so
    // the lookup below needs no null check. Returned resources stay owned by their library.
    static const std::unique_ptr<MResourceLibrary> builtIn = [] {
        auto library = std::make_unique<MResourceLibrary>();
        try
        {
            MMemoryStream stream;
            MBuiltInStyle::OpenDefinition(stream);
            library->Load(stream);
        }
        catch (const MException&)
        {
        }
        return library;
    }();
    return builtIn->HasResource(name) ? builtIn->GetResource(name) : nullptr;
}

// Appends the index in decimal without padding: "stdcursor" and 3 give "stdcursor3".
MString StdResourceName(const char* prefix, int32_t index)
{
    return MString::FromCString((std::string(prefix) + std::to_string(index)).c_str());
}

// Hot spots of the cursor images by kind, in pixels of the stored (twice oversampled) images.
constexpr int16_t kCursorHotSpots[MStyle::kStdImageCount][2] = {
    {1, 1},   {14, 22}, {25, 22}, {13, 19}, {19, 1},  {25, 18}, {8, 0},  {14, 5},
    {10, 0},  {35, 33}, {30, 18}, {30, 23}, {36, 16}, {10, 0},  {1, 1},  {1, 1}};
// "Scri" in memory order: the record's own index.
constexpr uint32_t kIndexTag = uint32_t('S') | uint32_t('c') << 8 | uint32_t('r') << 16 | uint32_t('i') << 24;
} // namespace

// Loads an icon at its first use and keeps it. For a valid index the pointer is never null, but
// the mask may be empty; an empty one is tried again at the next call. The style owns the mask.
MAlphaMask* MStyle::GetIcon(int32_t index)
{
    if (index < 0 || index >= kIconCount)
        return nullptr; // no such icon: nothing to draw
    MAlphaMask& icon = m_icons[index];
    if (icon.GetWidth() > 0 && icon.GetHeight() > 0)
        return &icon;
    try
    {
        if (MResource* resource = FindStdResource(m_definition, StdResourceName(largeIconSet ? "stdiconlarge" : "stdiconsmall", index)))
        {
            MResourceReader reader(*resource);
            icon.Read(reader.GetStream());
            icon.SetFlags(uint8_t(icon.GetFlags() & ~MImage::FlagFollowsScale));
            // Stored icons come in two sizes only, so one that differs from the size set by
            // ReadElements is fitted once here and cached in its final size.
            if (icon.GetWidth() > 0 && icon.GetHeight() > 0 && MSize{icon.GetWidth(), icon.GetHeight()} != iconSize)
                icon.Resize(iconSize, 2);
        }
    }
    catch (const MException&)
    {
        icon.Clear(); // an unreadable icon draws nothing
    }
    return &icon;
}

// Always returns an entry, since an index out of range is clamped to the nearest valid one. A
// width above 0 marks the entry as loaded; after a failure it stays 0 and the next call tries
// again.
MStyle::StdImage& MStyle::GetStdImage(int32_t index)
{
    index = std::clamp(index, 0, kStdImageCount - 1);
    StdImage& image = m_stdImages[index];
    if (image.bitmap.GetWidth() > 0)
        return image;
    try
    {
        if (MResource* resource = FindStdResource(m_definition, StdResourceName("stdcursor", index)))
        {
            MBitmap bitmap;
            MResourceReader reader(*resource);
            TGARead(bitmap, reader.GetStream(), true);
            bitmap.SetOversampling(2);
            // Emptied before the index tag is added below, so a repeated load leaves no older tags
            // behind.
            image.tags.Clear();
            image.bitmap.Assign(bitmap);
            image.bitmap.SetOversampling(2);
            image.hotspotX = kCursorHotSpots[index][0];
            image.hotspotY = kCursorHotSpots[index][1];
            image.alphaThreshold = 50;
            // The index itself is stored in the pointer value. It is no address and must not be
            // dereferenced.
            image.tags.Insert(kIndexTag, 1, reinterpret_cast<void*>(intptr_t(index)));
        }
    }
    catch (const MException&)
    {
        image.bitmap.SetSize(MSize{0, 0}); // without an image the window system's cursor shows
    }
    return image;
}

// The returned font is shared by all users of that index, and each call rewrites its upper-case
// flag for the control given. Use it before asking for the same index for another control.
MFont* MStyle::GetFont(int32_t index, MControlBase* control)
{
    // A caption without a font of its own asks for -1: the control's font. No index may
    // address outside the table.
    if (index < 0 && control)
        index = Control(control).GetFontIndex();
    if (index < 0 || index >= kFontCount)
        index = 0;
    MFont& font = m_fonts[index];
    // The style setting is a master switch: with a control, its UpperCase flag must be set as
    // well; without one, the style setting alone decides.
    bool upper = enableUpperCase;
    if (control)
        upper = upper && Control(control).Is(MControl::UpperCase);
    font.m_upperCase = upper ? 1 : 0;
    return &font;
}

// The factors multiply, so states combine: a disabled factor of 0.5 with a highlighted factor of
// 1.5 gives 0.75. The result can exceed 1, which ScaleAlpha caps when it is applied.
float MStyle::StateAlphaFactor(uint8_t state) const
{
    float factor = (state & MControl::StateEnabled) ? 1.0f : stateAlphas[DisabledAlpha];
    if (state & MControl::StateFocused)
        factor *= stateAlphas[FocusedAlpha];
    if (state & MControl::StateHighlighted)
        factor *= stateAlphas[HighlightedAlpha];
    if (state & MControl::StatePressed)
        factor *= stateAlphas[ClickedAlpha];
    return factor;
}

bool MStyle::IsInvertedLook(MControlBase* control, uint8_t state)
{
    (void)state;
    const MControl& c = Control(control);
    // Exclusive or: either flag alone inverts the look, and both together cancel out.
    return c.Is(MControl::DarkBackground) != c.Is(MControl::InvertTemporarily);
}

// The inverted counterpart of a colour lies five entries further on, so index + 5 must also be
// inside the table when a control is given. Without a control the entry is returned as stored and
// the state has no effect.
MColor MStyle::GetColor(int32_t index, MControlBase* control, uint8_t state)
{
    MColor out = colors[index];
    if (!control)
        return out;
    if (IsInvertedLook(control, state))
        out = colors[index + 5];
    out.a = ScaleAlpha(out.a, StateAlphaFactor(state));
    return out;
}

MColor MStyle::GetMainColor() const
{
    MColor c = mainColors[4];
    // Halves the alpha, rounding up: 255 gives 32768 / 256 = 128, and 0 stays 0.
    c.a = uint8_t((c.a * 128 + 128) / 256);
    return c;
}

// Moves a colour towards the light or dark end when its brightness is too far from it; colours
// near enough change only in alpha.
MColor MStyle::GetContrastColor(MColor colour, MControlBase* control, uint8_t state)
{
    colour.a = ScaleAlpha(colour.a, StateAlphaFactor(state));
    const int32_t m = Largest(colour);
    // The style counts as bright when colour 1 has a channel of 129 or more. An inverted look
    // swaps the target, so a bright style aims at 255 normally and at 0 for an inverted control.
    const bool bright = Largest(colors[1]) >= 129;
    const bool inverted = control && IsInvertedLook(control, state);
    const int32_t target = bright != inverted ? 255 : 0;
    // With target 255, a brightness of 100 is 155 away and is raised to 255, with saturation
    // capped at 128; 120 is 135 away and stays. With target 0, a brightness of 200 drops to 96 and
    // not to black, which keeps some of the hue visible.
    if (std::abs(m - target) >= 140)
    {
        uint8_t h, s, v;
        MColor::ToHSV(colour, h, s, v);
        MColor::FromHSV(colour, h, std::min<uint8_t>(s, 128), target == 255 ? 255 : 96);
    }
    return colour;
}

uint8_t MStyle::GetTextShadowAlpha(MControlBase* control) const
{
    const int32_t type = Control(control).controlType;
    return type >= 0 && type < kTypeCount ? textShadowAlphas[type] : 255;
}

// Builds the colour in layers: the state colour, the style's tint, the control's own tint, then
// the alpha. For both settings a negative value means the style's metric and 0 means the step is
// skipped.
MColor MStyle::GetValueControlColor(MControlBase* control, uint8_t state, int16_t amountSetting,
                                    int16_t alphaSetting)
{
    MControl& c = Control(control);
    const int32_t amount = amountSetting < 0 ? m_metrics[ValueButtonColorize] : amountSetting;
    MColor out = GetColor(1, control, state);
    if (amount > 0)
        TintTowards(out, mainColors[3], amount, 64);
    // A control without a colour of its own has alpha 0 here.
    MColor colourise = MColor::FromWord(c.colorize);
    if (colourise.a != 0)
    {
        uint8_t h, s, v, os, oh, ov;
        MColor::ToHSV(colourise, h, s, v);
        MColor::ToHSV(out, oh, os, ov);
        // Only the hue is taken over in full. Saturation is scaled by that of the colour so far
        // (255 with 128 gives 256 * 128 / 256 = 128) and brightness is copied from it, so a grey
        // base stays grey.
        MColor::FromHSV(colourise, h, uint8_t(((s + 1) * os) / 256), Largest(out));
        BlendOver(out, colourise);
    }
    if (alphaSetting != 0)
    {
        const int32_t setting = alphaSetting < 0 ? m_metrics[ValueButtonAlpha] : alphaSetting;
        // Scales the alpha that already carries the state factor: 255 with a setting of 50 gives
        // 50, and a half-faded 127 gives 25.
        out.a = uint8_t(((out.a + 1) * setting) / 256);
    }
    return out;
}

MColor MStyle::GetSelectorColor(MControlBase* control, uint8_t state, int16_t amount, int16_t alphaSetting)
{
    // As a value control, except that the alpha is always scaled: a setting of 0 hides it.
    MColor out = GetValueControlColor(control, state, amount, 0);
    // The call above passed 0 as its alpha setting, so the alpha is scaled here once and not
    // twice.
    const int32_t setting = alphaSetting < 0 ? m_metrics[ValueButtonAlpha] : alphaSetting;
    out.a = uint8_t(((out.a + 1) * setting) / 256);
    return out;
}

MColor MStyle::GetBarMeterColor(MControlBase* control, uint8_t state)
{
    MColor out = GetColor(1, control, state);
    const int32_t c = m_metrics[BarMeterColorize];
    if (c == 0)
        return out;
    // The minimum comes from the style definition and is narrowed to a byte inside TintTowards,
    // hence the clamp.
    TintTowards(out, mainColors[0], c, std::clamp(m_metrics[BarMeterMinLightness], 0, 255));
    return out;
}

// --- geometry ---

int32_t MStyle::GetCaptionHeight(int32_t type, int32_t captionType, bool windowFrame) const
{
    (void)type;
    (void)captionType;
    (void)windowFrame;
    // The base style has no captions. The methods below take caption heights from here and borders
    // from GetTypeBorders, so these two answers determine all of the geometry.
    return 0;
}

MSize MStyle::GetTypeBorders(int32_t type, int32_t kind) const
{
    (void)type;
    (void)kind;
    return MSize{};
}

namespace
{
// A window frame takes its borders from the metrics, the same for both kinds; other controls get
// those of their type for the kind asked.
MSize Borders(const MStyle& style, MControl& c, int32_t kind)
{
    if (c.Is(MControl::WindowFrame))
        return MSize{style.GetMetric(MStyle::WindowBorderSizeX), style.GetMetric(MStyle::WindowBorderSizeY)};
    return style.GetTypeBorders(c.controlType, kind);
}
} // namespace

// Adds the border on both sides and leaves the caption out. InnerSize undoes it: with a border of
// 3, 100 becomes 106 and goes back to 100.
int32_t MStyle::OuterSize(MControlBase* control, bool vertical, int32_t size)
{
    const MSize b = Borders(*this, Control(control), 0);
    return size + 2 * (vertical ? b.height : b.width);
}

int32_t MStyle::InnerSize(MControlBase* control, bool vertical, int32_t size)
{
    const MSize b = Borders(*this, Control(control), 0);
    return size - 2 * (vertical ? b.height : b.width);
}

void MStyle::ApplyCaptionHeight(MControlBase* control, MRect& rect)
{
    MControl& c = Control(control);
    // The caption height replaces the top border instead of adding to it. Without a caption the
    // rectangle keeps its top.
    if (c.GetCaptionType() != 0)
        rect.top = GetCaptionHeight(c.controlType, c.GetCaptionType(), c.Is(MControl::WindowFrame));
}

void MStyle::GetContentRect(MControlBase* control, MRect& outer, MRect& inner)
{
    MControl& c = Control(control);
    const MSize current = c.GetCurrentSize();
    const MSize b0 = Borders(*this, c, 0), b1 = Borders(*this, c, 1);
    // Right and bottom are the last pixels inside, hence the - 1: a width of 100 with a border of
    // 3 runs from 3 to 96, which is 94 pixels, as InnerSize gives.
    outer = MRect{b0.width, b0.height, current.width - 1 - b0.width, current.height - 1 - b0.height};
    ApplyCaptionHeight(control, outer);
    inner = MRect{b1.width, b1.height, current.width - 1 - b1.width, current.height - 1 - b1.height};
    ApplyCaptionHeight(control, inner);
}

bool MStyle::IsOnCaption(MControlBase* control, MPoint point)
{
    MControl& c = Control(control);
    // Without a caption, the top border strip of kind 1 takes its place. Only y is compared, so
    // the caller has to know that the point lies within the control.
    const int32_t h = c.GetCaptionType() != 0 ? GetCaptionHeight(c.controlType, c.GetCaptionType(), false)
                                              : Borders(*this, c, 1).height;
    return point.y < h;
}

MSize MStyle::GetOverhang(MControlBase* control)
{
    MControl& c = Control(control);
    if (c.controlType >= kTypeCount)
        return MSize{};
    const MSize b = Borders(*this, c, 0);
    // A negative border means that the look reaches beyond the control: -4 on each side gives an
    // overhang of 8. Positive borders give 0.
    return MSize{std::max(0, -2 * b.width), std::max(0, -2 * b.height)};
}

// The width is always 0, as only the height is taken up. Without a caption it is the top and
// bottom borders together.
MSize MStyle::GetCaptionSize(MControlBase* control)
{
    MControl& c = Control(control);
    if (c.GetCaptionType() != 0)
        return MSize{0, GetCaptionHeight(c.controlType, c.GetCaptionType(), c.Is(MControl::WindowFrame))};
    return MSize{0, 2 * Borders(*this, c, 1).height};
}

MSize MStyle::GetOuterSize(MControlBase* control, MSize size, int32_t kind)
{
    MControl& c = Control(control);
    const MSize b = Borders(*this, c, kind);
    MSize out{size.width + 2 * b.width, 0};
    // With a caption only the bottom border is added, because the caption stands in for the top
    // one as in ApplyCaptionHeight. A height of 100 with a border of 3 and a caption of 20 gives
    // 123, without a caption 106.
    if (c.GetCaptionType() != 0)
        out.height = size.height + b.height +
                     GetCaptionHeight(c.controlType, c.GetCaptionType(), c.Is(MControl::WindowFrame));
    else
        out.height = size.height + 2 * b.height;
    return out;
}

// Drops the height alone, both current and minimal; the widths stay as they are.
void MStyle::ClearMinimalSize(MControlBase* control)
{
    control->size.height = 0;
    control->minimalSize.height = 0;
}
