/*
 * Saves and loads the arpeggiator's settings and step banks through an XML item, with the same
 * functions serving both directions. The control set's Store supplies the "Arp" item, the
 * arpeggiator writes or reads its settings and bank 1 directly in it, and banks 2 to 64 each have
 * a sub-item of their own. A bank in turn hands its matrices to one shared helper that leaves out
 * defaults on saving and restores them on loading. This works only while the default patterns, the
 * tests for them and the load fallbacks agree.
 */
#include "modular/midi/MArp.h"

#include "dsp/store/MStoreAttributes.h"
#include "plugin/MAudioPluginBase.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// MArpBank

void MArpBank::SetLevelDefault(uint8_t (&m)[LevelRows][Columns])
{
    // The parameter is a reference to the array, so sizeof gives all 128 bytes; with a plain
    // pointer it would give only the pointer's size.
    std::memset(m, 0, sizeof m);
    std::memset(m[0], 1, Columns);
}

// The same patterns are spelled out again in the fallbacks of Store and in the Is...Default tests.
// Change them together, or a matrix left out as default would load as something else.
void MArpBank::SetDefaults()
{
    std::memset(note, 0, sizeof note);
    std::memset(note[RowUp], 1, Columns);
    std::memset(octave, 0, sizeof octave);
    std::memset(octave[2], 1, Columns);
    SetLevelDefault(velocity);
    SetLevelDefault(length);
    SetLevelDefault(probability);
}

namespace
{
// Whether the rows equal a pattern with only row setRow set (any nonzero cell counts as set).
bool OnlyRowSet(const uint8_t* cells, int32_t rows, int32_t setRow)
{
    // Cells are compared as set or not set, so a default row holding 7 instead of 1 still counts
    // as default, is not written and comes back as 1.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < MArpBank::Columns; ++c)
            if ((cells[r * MArpBank::Columns + c] != 0) != (r == setRow))
                return false;
    return true;
}

// One matrix in both directions. minimum: the bytes a load must decode to keep it.
void StoreMatrix(const MStoreContext& context, const char* key, uint8_t* cells, int32_t size, int32_t minimum,
                 bool isDefault, void (*setDefault)(uint8_t*))
{
    if (context.IsSaving())
    {
        if (!isDefault)
            context.Item->GetOrAddSubItem(MString::FromCString(key))->SetValueData(cells, size, false);
        return;
    }
    // A failed read may already have changed some cells, so the fallback rewrites the whole
    // matrix.
    const MXMLItem* item = context.Item->FindSubItem(MString::FromCString(key));
    if (item && item->GetValueData(cells, size, true, 2) >= minimum)
        return;
    setDefault(cells);
}
} // namespace

bool MArpBank::IsMatrixDefault() const
{
    return OnlyRowSet(&note[0][0], NoteRows, RowUp);
}

bool MArpBank::IsOctaveMatrixDefault() const
{
    return OnlyRowSet(&octave[0][0], OctaveRows, 2);
}

bool MArpBank::IsLevelMatrixDefault(const uint8_t (&m)[LevelRows][Columns])
{
    return OnlyRowSet(&m[0][0], LevelRows, 0);
}

void MArpBank::Store(const MStoreContext& context)
{
    // This changes the bank even though it is saving, and must run before the octave matrix is
    // tested below: a fully cleared one becomes the default here and is then not written.
    if (context.IsSaving())
        for (int32_t c = 0; c < Columns; ++c)
        {
            // A column without an octave plays unchanged; saved so it reads back the same.
            bool any = false;
            for (int32_t r = 0; r < OctaveRows; ++r)
                any = any || octave[r][c];
            if (!any)
                octave[2][c] = 1;
        }
    // The note matrix is kept from one decoded byte on; the other four need their full size, 160
    // bytes for octave and 128 for each level matrix. The fallbacks see flat bytes, so row 18
    // starts at 18 * 32 = 576.
    StoreMatrix(context, "Matrix", &note[0][0], int32_t(sizeof note), 1, IsMatrixDefault(),
                [](uint8_t* cells) {
                    std::memset(cells, 0, sizeof(MArpBank::note));
                    std::memset(cells + RowUp * Columns, 1, Columns);
                });
    StoreMatrix(context, "OctaveMatrix", &octave[0][0], int32_t(sizeof octave), int32_t(sizeof octave),
                IsOctaveMatrixDefault(), [](uint8_t* cells) {
                    std::memset(cells, 0, sizeof(MArpBank::octave));
                    std::memset(cells + 2 * Columns, 1, Columns);
                });
    auto levelDefault = [](uint8_t* cells) {
        std::memset(cells, 0, LevelRows * Columns);
        std::memset(cells, 1, Columns);
    };
    StoreMatrix(context, "VelocityMatrix", &velocity[0][0], int32_t(sizeof velocity),
                int32_t(sizeof velocity), IsLevelMatrixDefault(velocity), levelDefault);
    StoreMatrix(context, "LengthMatrix", &length[0][0], int32_t(sizeof length), int32_t(sizeof length),
                IsLevelMatrixDefault(length), levelDefault);
    StoreMatrix(context, "ProbabilityMatrix", &probability[0][0], int32_t(sizeof probability),
                int32_t(sizeof probability), IsLevelMatrixDefault(probability), levelDefault);
}

// ---------------------------------------------------------------------------------------------
// MArp settings

void MArp::Store(const MStoreContext& context, bool withEnabled)
{
    const bool saving = context.IsSaving();
    // Without withEnabled, both the switch and lastEnabled keep their present state.
    if (withEnabled)
    {
        enabledParam.StoreLoad(context, "Enabled", false);
        lastEnabled = enabledParam.GetState() != 0;
    }
    // The integer parameters pull a load into their ranges; Process checks them again.
    steps.StoreLoad(context, "Steps", steps.value.defaultValue);
    if (saving)
    {
        if (rate.value.GetIndex() != 4)
            context.Item->SetAttributeInt(MXMLKey(MString("Rate")), rate.value.GetIndex());
    }
    else
    {
        // A missing attribute means item 4, the one value saving leaves out. A stored 12 is
        // clamped to 9, so the index stays within the ten rates.
        const MXMLAttribute* stored = context.Item->FindAttribute(MXMLKey(MString("Rate")));
        rate.value.Index() = stored ? std::clamp(stored->value.ToInt(), 0, 9) : 4;
        rate.value.SetChanged(true);
    }
    octaves.StoreLoad(context, "Octaves", octaves.value.defaultValue);
    noteLength.StoreLoadByName(context);
    StoreLoadSwitch(context, "NoteLength8", noteLength8, false);
    shuffle.StoreLoadByName(context);
    sequenceLength.StoreLoad(context, "SequenceLength", sequenceLength.value.defaultValue);
    channel.StoreLoad(context, "Channel", channel.value.defaultValue);
    bank.StoreLoad(context, "Bank", bank.value.defaultValue);
    tempo.StoreLoadByName(context);
    hold.StoreLoad(context, "Hold", false);
    StoreLoadSwitch(context, "Monophonic", monophonic, false);
    StoreLoadSwitch(context, "IgnoreVelocity", ignoreVelocity, true);
    StoreLoadSwitch(context, "AutoReset", autoReset, true);

    // Bank 1 shares the item with the settings, so there is no "Bank1" sub-item, and its in-use
    // mark is not touched here.
    banks[0].Store(context);
    char key[16];
    if (!saving)
        for (int32_t n = 2; n <= 64; ++n)
            bankUsed[n - 1] = false;
    for (int32_t n = 2; n <= 64; ++n)
    {
        std::snprintf(key, sizeof key, "Bank%d", int(n));
        MArpBank& b = banks[size_t(n - 1)];
        MStoreContext sub = context;
        if (saving)
        {
            // The mark decides, not the content: a used bank still at its defaults gets an item
            // without matrices, and finding that item on load marks the bank as used again.
            if (!bankUsed[n - 1])
                continue;
            sub.Item = context.Item->GetOrAddSubItem(MString(key));
        }
        else
        {
            // The reset comes before the lookup so that a bank absent from the item doesn't keep
            // the cells of the previous preset.
            b.SetDefaults();
            sub.Item = context.Item->FindSubItem(MString(key));
            if (!sub.Item)
                continue;
            bankUsed[n - 1] = true;
        }
        b.Store(sub);
    }
}

void MArp::RegisterParameters(MAudioPluginBase& plugin, int32_t tag)
{
    // Only the parameter objects are listed; the plain bool settings, such as monophonic and
    // autoReset, are stored but get no host row.
    MParameter* const list[] = {&enabledParam,   &steps,   &rate, &octaves, &noteLength, &shuffle,
                                &sequenceLength, &channel, &bank, &tempo,   &hold};
    for (MParameter* p : list)
        plugin.AddParameterInGroup(p, "Arpeggiator", tag, -1, true);
}

void MArpSet::AddParameters(MAudioPluginBase& plugin)
{
    arp.RegisterParameters(plugin, CompareNoCase(plugin.pluginName, MString("Qorx")) == 0 ? 91100 : 0);
}

void MArpSet::Store(MStoreContext& context)
{
    // The item is also created on loading, so a preset without "Arp" loads from an empty one and
    // falls back to defaults. The emptiness test has to follow the call, as only then is it known
    // whether anything was written.
    MXMLItem* item = context.Item->GetOrAddSubItem(MString("Arp"));
    arp.Store(MStoreContext{context.Flags, item}, true);
    if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0)
        item->Delete();
}
