// Storage of control-point curves: attributes are written only when they differ from their
// defaults, a plain two-point line collapses into "ENVPRESET", and loading accepts the older
// flag forms. Loading reads and checks everything before it touches the curve, so a refused
// curve leaves the one in memory as it was.

#include "core/containers/MNameLists.h"
#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "params/curves/MEnvelope.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
// Null when the attribute is missing, so callers can tell a missing value from a stored zero. The
// pointer leads into the item.
const MVariant* Find(const MXMLItem* item, const char* name)
{
    const MXMLAttribute* a = item->FindAttribute(MXMLKey(MString::FromCString(name)));
    return a ? &a->value : nullptr;
}

double ReadDouble(const MXMLItem* item, const char* name, double absent)
{
    const MVariant* v = Find(item, name);
    return v ? v->ToDouble() : absent;
}

int32_t ReadInt(const MXMLItem* item, const char* name, int32_t absent)
{
    const MVariant* v = Find(item, name);
    return v ? v->ToInt() : absent;
}

void WriteDouble(MXMLItem* item, const char* name, double v)
{
    item->SetAttributeDouble(MXMLKey(MString::FromCString(name)), v);
}

// Stored as a signed byte: flags of 200 go out as -56, and the uint8_t cast on loading brings 200
// back.
void WriteInt8(MXMLItem* item, const char* name, int32_t v)
{
    MVariant value;
    value.SetInt8(int8_t(v));
    item->SetAttribute(MXMLKey(MString::FromCString(name)), value);
}

void WriteInt(MXMLItem* item, const char* name, int32_t v)
{
    item->SetAttributeInt(MXMLKey(MString::FromCString(name)), v);
}

void WriteText(MXMLItem* item, const char* name, const char* text)
{
    item->SetAttributeText(MXMLKey(MString::FromCString(name)), MString::FromCString(text));
}

bool Small(double v)
{
    return std::fabs(v) < 1e-10;
}

// Curvatures outside -1..1 are pulled in; no number at all counts as none.
double Curvature(double v)
{
    return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0;
}

// Smoothing amounts outside 0..1 would put a corner's ends past its neighbours.
double SmoothingAmount(double v)
{
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

[[noreturn]] void Refuse(const char* message)
{
    throw MException(MString(), MString::FromCString(message), MException::StreamData);
}

bool IsPointItem(const MXMLItem* item, const MString& name)
{
    return CompareNoCase(item->GetNameRef(), name) == 0;
}

// A range is usable when both ends are numbers and it does not run backwards; an X range also
// needs some width (the remap and the editors divide by it).
bool UsableRange(double lo, double hi, bool needsWidth)
{
    return std::isfinite(lo) && std::isfinite(hi) && (needsWidth ? hi - lo >= 1e-10 : hi >= lo);
}

using PointList = std::vector<std::unique_ptr<MEnvelopePoint>>;

// Loads the sub-items of this name, compared without case, and skips others. The points stay
// outside the curve, so when one is refused the finished ones are freed and the curve has not been
// touched.
PointList LoadPointList(const MXMLItem* item, const MString& name)
{
    PointList loaded;
    for (MXMLItem* sub = item->GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (!IsPointItem(sub, name))
            continue;
        auto point = std::make_unique<MEnvelopePoint>();
        MStoreContext context;
        context.Item = sub;
        point->StoreLoad(context);
        loaded.push_back(std::move(point));
    }
    return loaded;
}
} // namespace

// What saving leaves out, loading has to reproduce from its defaults, so the two halves must
// change together.
void MEnvelopePoint::StoreLoad(const MStoreContext& context)
{
    MXMLItem* item = context.Item;
    // The type that loading assumes when none is stored. Type 1 with c = 0 is left out, while type
    // 1 with c = 0.5 must be written, or it would come back as 2.
    const int32_t impliedType = Small(c) ? 1 : 2;
    if (context.IsSaving())
    {
        for (const auto& [key, v] :
             {std::pair{"x", x}, std::pair{"y", y}, std::pair{"c", c}, std::pair{"cx", cx}})
            if (!Small(v))
                WriteDouble(item, key, v);
        if (type != impliedType && type >= 0 && type < 13)
            WriteText(item, "Type", MNamesCurvePointType.GetName(type));
        // Written even when 0, because a missing FlagsB sends loading to the older forms and the
        // bits they add.
        WriteInt8(item, "FlagsB", flags);
        if (smoothingType == 1)
            WriteText(item, "SmoothingType", MNamesCurveSmoothingType.GetName(1));
        if (!Small(SmoothX1))
            WriteDouble(item, "SmoothX1", SmoothX1);
        // With OneSmoothing, loading copies SmoothX1, so the second amount is not needed.
        if (!(flags & OneSmoothing) && !Small(SmoothX2))
            WriteDouble(item, "SmoothX2", SmoothX2);
        return;
    }
    x = ReadDouble(item, "x", 0);
    y = ReadDouble(item, "y", 0);
    // A point without a usable position refuses the whole curve, whereas odd curvatures and
    // smoothing amounts are pulled into range.
    if (!std::isfinite(x) || !std::isfinite(y))
        Refuse("Invalid curve point.");
    c = Curvature(ReadDouble(item, "c", 0));
    cx = Curvature(ReadDouble(item, "cx", 0));
    if (const MVariant* t = Find(item, "Type"))
    {
        const int32_t found = MNamesCurvePointType.Find(t->ToString());
        type = found < 0 ? 1 : found;
    }
    else
        type = Small(c) ? 1 : 2;
    // The forms are tried in order. Flags gains WholeRepeats, fixed gains the two smoothing bits,
    // and an item with none of the three gets just those two bits, without WholeRepeats.
    if (const MVariant* f = Find(item, "FlagsB"))
        flags = uint8_t(f->ToInt());
    else if (const MVariant* old = Find(item, "Flags"))
        flags = uint8_t(old->ToInt() | WholeRepeats);
    else if (const MVariant* fixed = Find(item, "fixed"))
        flags = uint8_t(fixed->ToInt() | OneSmoothing | SymmetricSmoothing);
    else
        flags = OneSmoothing | SymmetricSmoothing;
    smoothingType = 0;
    if (const MVariant* s = Find(item, "SmoothingType"))
        smoothingType = std::max(MNamesCurveSmoothingType.Find(s->ToString()), 0);
    SmoothX1 = SmoothingAmount(ReadDouble(item, "SmoothX1", 0));
    // Depends on flags, which therefore have to be read before it.
    SmoothX2 = (flags & OneSmoothing) ? SmoothX1 : SmoothingAmount(ReadDouble(item, "SmoothX2", 0));
}

// Takes no lock itself; StoreLoad holds one when it calls this. On loading, clear decides between
// replacing the points and appending to them, and either happens after the list has loaded in
// full. On saving it has no effect.
void MEnvelope::StoreLoadPoints(const MStoreContext& context, const MString& name, bool clear)
{
    if (context.IsSaving())
    {
        for (const auto& p : points)
        {
            MStoreContext sub;
            sub.Flags = context.Flags;
            sub.Item = context.Item->AddSubItem(name);
            p->StoreLoad(sub);
        }
        return;
    }
    PointList loaded = LoadPointList(context.Item, name);
    if (clear)
        ClearPoints();
    for (auto& p : loaded)
        points.push_back(std::move(p));
}

void MEnvelope::StoreLoad(const MStoreContext& context, bool normalize)
{
    // Saving shares the lock with readers, while loading excludes them.
    MLockGuard guard(lock, true, context.IsSaving() ? MLockGuard::Shared : MLockGuard::Exclusive);
    MXMLItem* item = context.Item;
    if (!context.IsSaving())
        return LoadFull(context, normalize);

    // A missing attribute loads as 1, so just the 0 is written. It goes before the compact form,
    // which returns early.
    if (!Assignable)
        WriteInt8(item, "Assignable", 0);
    // The compact form of a plain line at one of three levels at each end.
    if (!(curveFlags & CurveStoresRanges) && points.size() == 2 && !DrawingMode && !SnapToGridX &&
        !SnapToGridY && !OverrideUnitsX && !OverrideUnitsY)
    {
        // The settings tested above must be 0 here because loading a preset resets them to 0, and
        // the code has no room for ranges.
        const MEnvelopePoint &a = *points[0], &b = *points[1];
        // Codes 0, 1 and 2 mean bottom, middle and top, multiplied by unit: the start fills bits 0
        // and 1, the end bits 2 and 3. A line from MinY to MaxY is 0 + 8 = 8, one from the middle
        // to MaxY 1 + 8 = 9. Another height gives -1 and leads to the full form.
        const auto level = [this](double y, int32_t unit) {
            if (std::fabs(y - MinY) < 1e-8)
                return 0;
            if (std::fabs(y - MaxY) < 1e-8)
                return 2 * unit;
            if (std::fabs(y - (MinY + MaxY) / 2) < 1e-8)
                return unit;
            return -1;
        };
        const bool plain = std::fabs(a.x - MinX) < 1e-8 && std::fabs(b.x - MaxX) < 1e-8 && Small(a.cx) &&
                           Small(a.c) && Small(a.SmoothX1) && Small(a.SmoothX2) && a.type == 1 &&
                           a.smoothingType == 0 &&
                           (a.flags & (MEnvelopePoint::SymmetricSmoothing | MEnvelopePoint::WholeRepeats)) ==
                               (MEnvelopePoint::SymmetricSmoothing | MEnvelopePoint::WholeRepeats) &&
                           Small(b.SmoothX1) && Small(b.SmoothX2) && b.smoothingType == 0 &&
                           (b.flags & MEnvelopePoint::SymmetricSmoothing);
        const int32_t start = level(a.y, 1), end = level(b.y, 4);
        if (plain && start >= 0 && end >= 0)
            return WriteInt(item, "ENVPRESET", start + end);
    }
    if (DrawingMode)
        WriteInt8(item, "DrawingMode", DrawingMode);
    if (SnapToGridX)
        WriteInt8(item, "SnapToGridX", SnapToGridX);
    if (SnapToGridY)
        WriteInt8(item, "SnapToGridY", SnapToGridY);
    if (OverrideUnitsX)
        WriteInt(item, "OverrideUnitsX", OverrideUnitsX);
    if (OverrideUnitsY)
        WriteInt(item, "OverrideUnitsY", OverrideUnitsY);
    // The omitted ends match the defaults in LoadFull: 0 for the minima and 1 for the maxima.
    if (curveFlags & CurveStoresRanges)
    {
        if (!Small(MinX))
            WriteDouble(item, "MinX", MinX);
        if (!Small(MinY))
            WriteDouble(item, "MinY", MinY);
        if (!Small(MaxX - 1))
            WriteDouble(item, "MaxX", MaxX);
        if (!Small(MaxY - 1))
            WriteDouble(item, "MaxY", MaxY);
    }
    StoreLoadPoints(context, "Point", true);
}

// Expects the exclusive lock taken by StoreLoad. In the full form, values go into locals first and
// reach the members after the last check that can refuse them.
void MEnvelope::LoadFull(const MStoreContext& context, bool normalize)
{
    const MXMLItem* item = context.Item;
    const uint8_t assignable = Find(item, "Assignable") ? uint8_t(Find(item, "Assignable")->ToBool()) : 1;
    if (const MVariant* preset = Find(item, "ENVPRESET"))
    {
        const int32_t e = preset->ToInt();
        // Undoes the codes written on saving: 9 has start bits 1, the middle, and end bits 2, the
        // top. The heights come from the range the curve has in memory.
        const auto level = [this](int32_t code) {
            return code == 2 ? MaxY : (code == 1 || code == 3) ? (MinY + MaxY) / 2 : MinY;
        };
        Assignable = assignable;
        ClearPoints();
        AdvanceCounter();
        SetLine(level(e & 3), level((e >> 2) & 3));
        DrawingMode = SnapToGridX = SnapToGridY = 0;
        OverrideUnitsX = OverrideUnitsY = 0;
    }
    else
    {
        const uint8_t drawing = uint8_t(ReadInt(item, "DrawingMode", 0));
        const uint8_t snapX = uint8_t(ReadInt(item, "SnapToGridX", 0));
        const uint8_t snapY = uint8_t(ReadInt(item, "SnapToGridY", 0));
        const int32_t unitsX = ReadInt(item, "OverrideUnitsX", 0),
                      unitsY = ReadInt(item, "OverrideUnitsY", 0);
        // A curve that does not store ranges keeps the ones it has.
        double minX = MinX, maxX = MaxX, minY = MinY, maxY = MaxY;
        if (curveFlags & CurveStoresRanges)
        {
            minX = ReadDouble(item, "MinX", 0);
            minY = ReadDouble(item, "MinY", 0);
            maxX = ReadDouble(item, "MaxX", 1);
            maxY = ReadDouble(item, "MaxY", 1);
            if (!UsableRange(minX, maxX, true) || !UsableRange(minY, maxY, false))
                Refuse("Invalid curve range.");
        }
        PointList loaded = LoadPointList(item, "Point");
        if (!(curveFlags & CurveStoresRanges) && item->GetRootFlags() & MXMLItem::FlagPresetTree)
        {
            // Preset libraries keep their own ranges: map the points into this curve's.
            const double sMinX = ReadDouble(item, "MinX", minX), sMaxX = ReadDouble(item, "MaxX", maxX);
            const double sMinY = ReadDouble(item, "MinY", minY), sMaxY = ReadDouble(item, "MaxY", maxY);
            if (!UsableRange(sMinX, sMaxX, true) || !UsableRange(sMinY, sMaxY, true))
                Refuse("Invalid curve range.");
            for (auto& p : loaded)
            {
                // Source ranges need width because this divides by them. A stored 50 in a source
                // range of 0 to 100 lands in a curve range of 0 to 1 at 50 * 1 / 100 + 0 = 0.5.
                p->x = (p->x - sMinX) * (maxX - minX) / (sMaxX - sMinX) + minX;
                p->y = (p->y - sMinY) * (maxY - minY) / (sMaxY - sMinY) + minY;
            }
        }
        Assignable = assignable;
        DrawingMode = drawing;
        SnapToGridX = snapX;
        SnapToGridY = snapY;
        OverrideUnitsX = unitsX;
        OverrideUnitsY = unitsY;
        MinX = minX;
        MaxX = maxX;
        MinY = minY;
        MaxY = maxY;
        // After the swap loaded holds the old points, which the loop below hands to Recycle. The
        // incoming vector brings its own capacity, so the reserve has to be repeated.
        points.swap(loaded);
        points.reserve(size_t(reserved));
        for (auto& p : loaded)
            Recycle(std::move(p));
    }
    if (normalize)
    {
        Normalize();
        // Follows Normalize, so that the evaluation copies are taken from the normalized points.
        RefreshEvaluationCopies();
        AdvanceCounter();
    }
    if (!(curveFlags & CurveDrivenByParameters))
    {
        // Drops a point that repeats the one before it in position and fixed bits. i stays put
        // after a removal, so a run of three equal points shrinks to the first. Testing i + 1 <
        // size() also covers an empty list, where size() - 1 would wrap around.
        for (size_t i = 0; i + 1 < points.size();)
        {
            const MEnvelopePoint &p = *points[i], &q = *points[i + 1];
            const uint8_t bits = MEnvelopePoint::FixedX | MEnvelopePoint::FixedY;
            if (std::fabs(q.x - p.x) <= 1e-10 && std::fabs(q.y - p.y) <= 1e-10 &&
                (p.flags & bits) == (q.flags & bits))
            {
                ErasePoint(i + 1);
                ShrinkStorage();
            }
            else
                ++i;
        }
    }
    // MEnvelopeSegments::Build compares this counter to notice that its list is out of date.
    AdvanceCounter();
}
