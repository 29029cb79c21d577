// The layout builder: the definition's layout item into editor controls. The kinds of the
// "control" items are decided by "type" and "target": "analyzer" and "tuner" make analysis
// displays on a signal source, "lock" a switch shared by macros, a number binds a macro (knob,
// switch, XY pad, order, bar meter, text...), a name runs a command (bypass, A/B, undo, preset
// stepping, the preset panel, the menu, the next GUI variant...).

#include "gui/editor/MPluginEditor.h"

#include "core/encoding/MBase64.h"
#include "core/errors/MException.h"
#include "core/events/MReentryGuard.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MFormatter.h"
#include "core/text/MScanner.h"
#include "core/text/MStringArray.h"
#include "gui/controls/image/MImageControls.h"
#include "gui/controls/image/MImageKnob.h"
#include "gui/controls/image/MImageLookTarget.h"
#include "gui/controls/image/MImageOrderControl.h"
#include "gui/controls/image/MImageXYPad.h"
#include "gui/editor/MEditorAnalysis.h"
#include "gui/editor/MEditorControlView.h"
#include "gui/editor/MEditorKeys.h"
#include "gui/editor/MSkinControls.h"
#include "gui/graphs/bars/MBarIndicator.h"
#include "modular/macros/MMultiParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MPluginConfiguration.h"
#include "plugin/MPluginDefinition.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace MEditorKeys;

namespace
{
[[noreturn]] void Fail(const MString& message)
{
    throw MException(MString(), message, MException::General);
}

MPoint ReadPair(const MXMLItem& item, const char* key, MPoint fallback)
{
    if (!Has(item, key))
        return fallback;
    const MString text = Text(item, key);
    int32_t a = fallback.x, b = fallback.y;
    if (MScanner("{0},{1}", text).Get(a).Get(b).GetMatched() < 2)
    {
        a = fallback.x, b = fallback.y;
        MScanner("{0};{1}", text).Get(a).Get(b);
    }
    return MPoint{a, b};
}

bool IsNumberTarget(const MString& target)
{
    if (target.IsEmpty())
        return false;
    for (int32_t i = 0; i < target.Length(); ++i)
        if (!((target[i] >= '0' && target[i] <= '9') || target[i] == '-'))
            return false;
    return true;
}

// An optional leading "-" and digits, stopping at the first other character.
int32_t ReadTargetNumber(const MString& target)
{
    int64_t n = 0;
    int32_t i = 0;
    const bool negative = target.Length() > 0 && target[0] == '-';
    if (negative)
        ++i;
    for (; i < target.Length() && target[i] >= '0' && target[i] <= '9'; ++i)
        n = std::min<int64_t>(n * 10 + (target[i] - '0'), 1 << 30);
    return int32_t(negative ? -n : n);
}

// A macro's name for title grouping: the text after the first "#", the whole name without one.
MString TitleKey(const MString& name)
{
    const int32_t hash = name.Find("#", 0);
    return hash >= 0 ? name.Mid(hash + 1, name.Length() - hash - 1) : name;
}

// Every "Title enable button" macro enables the macros around it that share its title (and
// those without a name), up to the first one of another title on each side.
void LinkTitleSwitches(const std::vector<MEditorMacro>& macros)
{
    for (const MEditorMacro& macro : macros)
        macro.multi->controlling = nullptr;
    const int32_t count = int32_t(macros.size());
    for (int32_t t = 0; t < count; ++t)
    {
        MMultiParameter* title = macros[size_t(t)].multi;
        if (title->GUIEditorMode != 17)
            continue;
        const MString key = TitleKey(title->Name);
        for (int32_t direction : {-1, 1})
            for (int32_t i = t + direction; i >= 0 && i < count; i += direction)
            {
                MMultiParameter* other = macros[size_t(i)].multi;
                if (!other->Name.IsEmpty())
                {
                    const MString otherKey = TitleKey(other->Name);
                    if (otherKey.Length() != key.Length() ||
                        otherKey.CompareNoCase(0, key, 0, key.Length()) != 0)
                        break;
                }
                other->controlling = title;
            }
    }
}

} // namespace

class MEditorBuilder;

// The item at hand, for the builder kinds' makers.
struct MEditorItemContext final : MItemBuildContext
{
    MEditorItemContext(MEditorBuilder& b, MXMLItem& i) : builder(b), item(i) {}
    MEditorBuilder& builder;
    MXMLItem& item;
    MString type, target;
    MPoint pos;
    // "followprevctrl" follows the knob of the item just before, none after anything else.
    MImageKnob* previousKnob = nullptr;
};

// One item: creates its control (or none), binds it and records its placement. The item's
// "type" picks the builder kind from the registry; a type without one is an image control on
// a macro (or nothing), and a target that names no macro runs a command.
class MEditorBuilder
{
public:
    MEditorBuilder(MPluginEditor& editor) : e(editor) {}

    // What a macro item becomes where its kind has no image control (or its macro no row).
    enum class Role
    {
        ImageOnly,
        Strip,
        Meter
    };

    void Build(MXMLItem& item)
    {
        MEditorItemContext c(*this, item);
        c.type = Text(item, "type");
        c.target = Text(item, "target");
        c.pos = ReadPair(item, "pos", MPoint{0, 0});
        c.previousKnob = m_lastKnob;
        m_lastKnob = nullptr;
        if (const auto maker = MControlTypeRegistry::Get().FindBuildMaker(c.type))
            maker(c);
        else
            BuildMacroItem(c, Role::ImageOnly);
    }

    static void InstallKinds()
    {
        const auto Set = &MControlTypeRegistry::SetBuildMaker;
        const MControlTypeRegistry::BuildMaker analysis = [](MItemBuildContext& c) {
            Of(c).builder.BuildAnalysis(Of(c));
        };
        Set("analyzer", analysis);
        Set("tuner", analysis);
        Set("lock", [](MItemBuildContext& c) { Of(c).builder.BuildLockItem(Of(c)); });
        Set("meter", [](MItemBuildContext& c) { Of(c).builder.BuildMacroItem(Of(c), Role::Meter); });
        const MControlTypeRegistry::BuildMaker strip = [](MItemBuildContext& c) {
            Of(c).builder.BuildMacroItem(Of(c), Role::Strip);
        };
        for (const char* type : kStripKinds)
            Set(type, strip);
    }

    // The kinds a macro without a host row (or a registered image control) still shows, as
    // the editor's own strip control.
    static constexpr const char* kStripKinds[] = {"", "switch", "text", "needle", "slider"};

private:
    static MEditorItemContext& Of(MItemBuildContext& c) { return static_cast<MEditorItemContext&>(c); }

    void RequireTarget(const MEditorItemContext& c)
    {
        if (!Same(c.type, "text") && c.target.IsEmpty())
            Fail(MFormatter("Control at position {0.6},{1.6} has no target.")
                     .Arg(double(c.pos.x))
                     .Arg(double(c.pos.y))
                     .result);
    }

    void BuildLockItem(MEditorItemContext& c)
    {
        RequireTarget(c);
        Place(c, BuildLock(c.item, c.target), nullptr);
    }

    void BuildMacroItem(MEditorItemContext& c, Role role)
    {
        RequireTarget(c);
        MXMLItem& item = c.item;
        const MString& type = c.type;
        const MString& target = c.target;
        if (!IsNumberTarget(target))
        {
            Place(c, BuildCommand(item, target), nullptr);
            return;
        }
        MMultiParameter* multi = nullptr;
        const int32_t m = int32_t(e.m_macros.size());
        const int32_t n = ReadTargetNumber(target);
        if (!Same(type, "text") && (n < 1 || n > m))
            Fail(MFormatter("Control attached to multiparameter {0} by specifying '{2}' (mp count is {1}).")
                     .Arg(n - 1)
                     .Arg(m)
                     .Arg(target)
                     .result);
        if (n >= 1 && n <= m)
            multi = e.m_macros[size_t(n - 1)].multi;
        bool showHelp = Int(item, "ShowHelp", 1) != 0;
        if (multi)
            multi->xyPartner = nullptr;
        if (role == Role::Meter)
        {
            BuildMeter(item, target, *multi, c.pos);
            return;
        }
        // The registered image controls of the kind, on the macro's host row; the editor's
        // own strip control where none is registered (or for a macro without a row).
        // A trigger's switch fires instead of holding a value: the strip control does that.
        const bool triggerSwitch = multi && Same(type, "switch") && multi->Mode == MMultiParameter::Trigger;
        if (multi && !triggerSwitch && !Same(type, "text") && e.m_macros[size_t(n - 1)].row &&
            MControlTypeRegistry::Get().FindItemMaker(type) &&
            BuildImageControl(item, type, target, e.m_macros[size_t(n - 1)], c.pos, c.previousKnob))
            return;
        if (role != Role::Strip)
            return; // an unknown kind on a macro creates nothing
        MSkinControl::Kind kind;
        if (type.IsEmpty())
            kind = multi && multi->Mode == MMultiParameter::Meter ? MSkinControl::Meter : MSkinControl::Knob;
        else if (Same(type, "switch"))
            kind = MSkinControl::Switch;
        else if (Same(type, "text"))
            kind = MSkinControl::Text, showHelp = false;
        else
            kind = MSkinControl::Knob; // "needle", "slider"
        MParameter* row = nullptr;
        auto* control = new MSkinControl(&e, target, kind);
        control->ReadLook(item, *e.m_images);
        if (multi && kind != MSkinControl::Text)
        {
            // The host row where the macro has one, as the image controls; else the macro's
            // own value.
            row = e.m_macros[size_t(n - 1)].row;
            control->Bind(multi, row ? row : &multi->Value);
            if (kind == MSkinControl::Switch && multi->Mode == MMultiParameter::Trigger)
                control->trigger = true;
            if (multi->Mode == MMultiParameter::Meter)
            {
                control->SetFlag(MControl::InputTransparent, true);
                e.m_meterControls.push_back({control, multi, -1.0});
            }
        }
        else if (kind == MSkinControl::Text)
            control->text = Text(item, "text", multi ? multi->Name : MString());
        if (multi && Int(item, "hideonbypass", 0) != 0)
        {
            multi->hideOnBypass = true;
            e.m_hideOnBypass.push_back(control);
        }
        if (multi && showHelp)
            ShowHelp(*control, *multi);
        if (multi)
            Watch(*multi, control);
        Place(c, control, row);
    }

    // A strip control's common part: no background, "static", "sortindex", its placement.
    void Place(const MEditorItemContext& c, MSkinControl* control, MParameter* row)
    {
        if (!control)
            return;
        control->controlType = MControl::TypeNoBackground; // "nobackground": the skin is the whole look
        if (Int(c.item, "static", 0) != 0)
            control->SetFlag(MControl::InputTransparent, true);
        control->sortIndex = int8_t(Int(c.item, "sortindex", 0) != 0 ? 1 : 0);
        const MSize natural = control->GetNaturalSize();
        const MPoint placed = ReadPair(c.item, "size", MPoint{natural.width, natural.height});
        e.placements.push_back({control, control->scale,
                                MRect{c.pos.x, c.pos.y, c.pos.x + placed.x - 1, c.pos.y + placed.y - 1},
                                row});
    }

public:
    bool analysisBuilt = false;

private:
    // An analyzer or tuner display on the source's slot; the placed size is "size" alone.
    void BuildAnalysis(const MEditorItemContext& c)
    {
        MXMLItem& item = c.item;
        const MString& target = c.target;
        const MPoint pos = c.pos;
        const bool analyzer = Same(c.type, "analyzer");
        if (!Has(item, "source"))
            Fail(MFormatter("Could not find required attribute ({0}).").Arg(MString("source")).result);
        const int32_t source = Int(item, "source", 0);
        if (source < 1 || source > MAnalyzerHooks::kSources)
            Fail(analyzer ? MString("Analyzer has invalid source.") : MString("Tuner has invalid source."));
        MAnalyzerHooks& hooks = e.m_plugin->GetDefinition().analyzerHooks;
        MControl* display = nullptr;
        if (analyzer)
        {
            auto* graph = new MEditorAnalyzerDisplay(&e, MString("Graph"), hooks, source);
            display = graph;
            LoadAnalyzerSettings(item, graph->analyzer);
            graph->Attach();
            e.m_analyzers.push_back(graph);
        }
        else
        {
            auto* tuner = new MEditorTunerDisplay(&e, target, hooks, source);
            display = tuner;
            if (Has(item, "notes"))
                tuner->SetNotes(Text(item, "notes"));
            tuner->SetPolyTuner(Int(item, "polytuner", 0) != 0);
            tuner->Attach();
            e.m_tuners.push_back(tuner);
        }
        analysisBuilt = true;
        if (Int(item, "sortindex", 0) != 0)
            display->sortIndex = 1;
        const MPoint size = ReadPair(item, "size", MPoint{0, 0});
        e.placements.push_back(
            {display, nullptr, MRect{pos.x, pos.y, pos.x + size.x - 1, pos.y + size.y - 1}, nullptr});
    }

    // The item's text: Base64 of a settings tree (binary or XML) the analyzer loads.
    static void LoadAnalyzerSettings(MXMLItem& item, MSpectrumAnalyzer& analyzer)
    {
        const MString text = item.GetValue().ToString();
        if (text.IsEmpty())
            return;
        MMemoryStream bytes;
        MBase64::DecodeToStream(bytes, text, true);
        bytes.Seek(0, 0);
        MXMLItem tree;
        tree.Load(bytes);
        MStoreContext context;
        context.Item = &tree;
        analyzer.Store(context);
    }

    // An image control made by the registered maker of the type; false when the maker made
    // none. The control's look gives its size unless the item has "size".
    bool BuildImageControl(MXMLItem& item, const MString& type, const MString& target,
                           const MEditorMacro& macro, MPoint pos, MImageKnob* previousKnob)
    {
        const MEditorMacro* second = Same(type, "xypad") ? &SecondAxis(item) : nullptr;
        MImageControls::Args args;
        args.parent = &e;
        args.id = target;
        args.target = macro.row;
        args.target2 = second ? second->row : nullptr;
        MControl* made = MImageControls::Create(type, args);
        if (!made)
            return false;
        bool showHelp = Int(item, "ShowHelp", 1) != 0 && !Same(type, "image") && !Same(type, "set");
        // Knobs are the items without a type (a switch is drawn by a knob class too).
        if (auto* knob = type.IsEmpty() ? dynamic_cast<MImageKnob*>(made) : nullptr)
        {
            if (Int(item, "followprevctrl", 0) != 0 && previousKnob)
            {
                knob->Follow(previousKnob);
                showHelp = false;
            }
            m_lastKnob = knob;
        }
        if (auto* pad = dynamic_cast<MImageXYPad*>(made))
            BindPad(*pad, macro, *second);
        if (auto* order = dynamic_cast<MImageOrderControl*>(made))
        {
            order->macros.push_back(macro.multi);
            // Items from the macro's "Info" come first; the look keeps them. A help text there
            // is the control's own.
            if (macro.multi->BuildOrderControl(*order) && !order->GetHelpText().IsEmpty())
                showHelp = false;
        }
        MImageLookTarget* look = MImageControls::LookOf(made);
        if (look)
            look->ReadLook(item, e.m_images);
        // A knob of a "down" meter macro fills from the far end.
        const int32_t mode = macro.multi->GUIEditorMode;
        if (auto* knob = dynamic_cast<MImageKnob*>(made);
            knob && type.IsEmpty() && (mode == kMeterDownHorizontal || mode == kMeterDown))
            knob->look.fillerInverted = 1;
        made->controlType = MControl::TypeNoBackground;
        if (Int(item, "static", 0) != 0 || macro.multi->Mode == MMultiParameter::Meter)
            made->SetFlag(MControl::InputTransparent, true);
        if (auto* meter = dynamic_cast<MValueControl*>(made);
            meter && macro.multi->Mode == MMultiParameter::Meter)
            e.m_meterControls.push_back({meter, macro.multi, -1.0});
        made->sortIndex = int8_t(Int(item, "sortindex", 0) != 0 ? 1 : 0);
        if (Int(item, "hideonbypass", 0) != 0)
        {
            macro.multi->hideOnBypass = true;
            e.m_hideOnBypass.push_back(made);
        }
        if (auto* order = dynamic_cast<MImageOrderControl*>(made))
            ReadEnableParams(item, *order); // the look gave the items
        if (showHelp)
            ShowHelp(*made, *macro.multi);
        Watch(*macro.multi, made);
        const MSize own = made->GetEffectiveSize();
        const MPoint placed = ReadPair(item, "size", MPoint{own.width, own.height});
        e.placements.push_back({made, look ? &look->scale.x : nullptr,
                                MRect{pos.x, pos.y, pos.x + placed.x - 1, pos.y + placed.y - 1}, macro.row});
        return true;
    }

    MSkinControl* BuildLock(MXMLItem& item, const MString& target)
    {
        item.SetAttributeText(MXMLKey(MString("count")), MString("2"));
        MStringArray parts;
        target.Split(',', parts, MString());
        std::vector<int32_t> numbers;
        for (int32_t i = 0; i < parts.GetCount(); ++i)
            if (!parts[i].IsEmpty())
                numbers.push_back(ReadTargetNumber(parts[i]));
        if (numbers.empty())
            Fail(MString("Lock doesn't have any targets."));
        for (int32_t n : numbers)
            if (n < 1 || n > int32_t(e.m_macros.size()))
                Fail(MFormatter("Invalid lock multiparameter number {0}.").Arg(n).result);
        MMultiParameter& first = *e.m_macros[size_t(numbers[0] - 1)].multi;
        for (int32_t n : numbers)
            e.m_macros[size_t(n - 1)].multi->lockLink = &first.lockFlag;
        auto* control = new MSkinControl(&e, target, MSkinControl::Switch);
        control->stateValue = &first.lockFlag;
        control->ReadLook(item, *e.m_images);
        return control;
    }

    // "target2" of an XY pad: its macro, read like a target number.
    const MEditorMacro& SecondAxis(MXMLItem& item)
    {
        const MString text = Text(item, "target2");
        const int32_t m = int32_t(e.m_macros.size());
        const int32_t n = IsNumberTarget(text) ? ReadTargetNumber(text) : 0;
        if (n < 1 || n > m)
            Fail(MFormatter("XY pad attached to multiparameter {0} by specifying '{2}' (mp count is {1}).")
                     .Arg(n - 1)
                     .Arg(m)
                     .Arg(text)
                     .result);
        return e.m_macros[size_t(n - 1)];
    }

    // Both macros drive the pad and record each other; a Banks macro on a pad of its own
    // banks shows one labelled point per bank.
    void BindPad(MImageXYPad& pad, const MEditorMacro& x, const MEditorMacro& y)
    {
        MMultiParameter& first = *x.multi;
        first.xyPartner = y.multi;
        y.multi->xyPartner = &first;
        const bool last = &x == &e.m_macros.back();
        if (first.Mode == MMultiParameter::Banks && first.BankCount > 2 && first.XYPad4Banks && !last)
        {
            pad.SetItemCount(first.BankCount);
            pad.pointCaptions.clear();
            for (int32_t k = 0; k < first.BankCount; ++k)
            {
                MString label =
                    size_t(k) < first.BankNames.size() ? MString(first.BankNames[size_t(k)]) : MString();
                if (label.IsEmpty())
                    label = MString::FromCString(std::string(1, char('A' + k % 26)).c_str());
                pad.pointCaptions.emplace_back(label, 24);
            }
        }
        Watch(*y.multi, &pad);
    }

    // "enableparams": one macro per order item ("," or ";" between them); each macro's value
    // switches its item.
    void ReadEnableParams(MXMLItem& item, MImageOrderControl& order)
    {
        MString text = Text(item, "enableparams");
        if (text.IsEmpty())
            return;
        text.ReplaceChar(u',', u';');
        MStringArray parts;
        text.Split(';', parts, MString());
        if (parts.GetCount() != order.GetItemCount())
            Fail(MString("Order has incorrect number of enableparams."));
        const int32_t m = int32_t(e.m_macros.size());
        order.switches.clear();
        for (int32_t i = 0; i < parts.GetCount(); ++i)
        {
            const int32_t n = ReadTargetNumber(parts[i]);
            if (n < 1 || n > m)
                Fail(MFormatter("Control attached to multiparameter {0} (mp count is {1}).")
                         .Arg(n - 1)
                         .Arg(m)
                         .result);
            MMultiParameter* multi = e.m_macros[size_t(n - 1)].multi;
            order.switches.push_back(&multi->Value);
            if (std::find(order.macros.begin(), order.macros.end(), multi) == order.macros.end())
                order.macros.push_back(multi);
        }
    }

    // A bar meter with a label row below it over one of the macro's meter records: the second
    // for the "down" editor modes. "size" is required.
    void BuildMeter(MXMLItem& item, const MString& target, MMultiParameter& multi, MPoint pos)
    {
        if (!Has(item, "size"))
            Fail(MFormatter("Could not find required attribute ({0}).").Arg(MString("size")).result);
        const bool down = multi.GUIEditorMode == kMeterDownHorizontal || multi.GUIEditorMode == kMeterDown;
        MMultiParameter::MeterRecord& record = multi.meterRecords[down ? 1 : 0];
        record.level = multi.GetValue();
        record.colour1 = Colour(Text(item, "color1", MString("000000FF")), 0x000000FFu);
        record.colour2 = Colour(Text(item, "color2", MString("000000FF")), 0x000000FFu);
        auto* bar = new MBarIndicator(&e, target, true, false, 1, 0, 16);
        bar->segmentSize = Int(item, "linesize", 0);
        auto source = std::make_unique<MBarSourceDual>();
        source->zone1.ownColour = Rgba(record.colour1);
        source->zone2.ownColour = Rgba(record.colour2);
        source->toValue = &record.level;
        bar->sources.push_back(source.get());
        e.m_meters.push_back({&multi, down ? 1 : 0, bar, std::move(source)});
        Watch(multi, bar);
        const MPoint size = ReadPair(item, "size", MPoint{0, 0});
        e.placements.push_back(
            {bar, nullptr, MRect{pos.x, pos.y, pos.x + size.x - 1, pos.y + size.y - 1}, nullptr});
    }

    static MColor Rgba(uint32_t word)
    {
        return MColor::FromRGBA(uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word));
    }

    // The macro's help on the control, which the manual documents as the macro says.
    static void ShowHelp(MControl& control, const MMultiParameter& multi)
    {
        control.SetHelp(multi.GetHelpText());
        control.SetFlag(MControl::ExcludedFromManual, !multi.GenerateDoc);
    }

    // The control joins the macro's editor controls: enable and visibility follow the macro.
    void Watch(MMultiParameter& multi, MControl* control)
    {
        e.m_views.push_back(std::make_unique<MEditorControlView>(control));
        multi.editorControls.push_back(e.m_views.back().get());
        if (multi.GUIEditorMode == kTitleEnableButton)
            e.m_titleSwitches.push_back({&multi, multi.GetValue()});
        multi.UpdateControls();
    }

public:
    static constexpr int32_t kTitleEnableButton = 17, kMeterDownHorizontal = 25, kMeterDown = 27;

private:
    MImageKnob* m_lastKnob = nullptr;

    MSkinControl* BuildCommand(MXMLItem& item, const MString& target)
    {
        // A name without a command ("reset") is placed and shown, and does nothing.
        const bool presets = Same(target, "presets");
        auto* control = new MSkinControl(&e, target, presets ? MSkinControl::Text : MSkinControl::Button);
        control->ReadLook(item, *e.m_images);
        if (presets)
        {
            control->SetFlag(MControl::InputTransparent, false);
            e.m_presetDisplay = control;
        }
        if (Same(target, "presetprev") || Same(target, "presetnext"))
        {
            // The preset list the arrows step through ("presetid", default the main one); an
            // identifier the definition does not know is the item's error.
            control->text = Text(item, "presetid");
            e.m_plugin->GetDefinition().presetList.GetPresetIndex(control->text);
        }
        control->clickEvent.Connect(&e, &MPluginEditor::OnCommandClick);
        e.m_commands.push_back(control);
        return control;
    }

    MPluginEditor& e;
};

void MPluginEditor::InstallBuildKinds()
{
    static std::once_flag once;
    std::call_once(once, &MEditorBuilder::InstallKinds);
}

void MPluginEditor::BuildGUI(MXMLItem* layout)
{
    if (!m_plugin)
        Fail(MString("Main image is not available."));
    const MReentryGuard building(m_plugin->editorBuilding);
    if (!building.Entered())
        return;
    if (!m_plugin->definition)
        m_plugin->definition = std::make_unique<MPluginDefinition>();
    MPluginDefinition& d = *m_plugin->definition;
    MXMLItem configuration;
    LoadGlobalConfiguration(m_plugin, configuration);
    MXMLItem& r = layout ? *layout : d.root;
    guiCount = Int(r, "GUICount", 1);
    if (guiCount < 1)
        Fail(MFormatter("The layout's GUICount is {0}; it must be 1 or more.").Arg(guiCount).result);
    const int32_t stored = Int(configuration, "GUI", 0);
    guiIndex = ((stored % guiCount) + guiCount) % guiCount;
    MString variantName("GUI");
    variantName.Append(MString::FromInteger(guiIndex, 10, 0, u' '));
    MXMLItem* found = r.FindSubItem(variantName);
    MXMLItem& v = found ? *found : r;

    background.~MImageSet();
    new (&background) MImageSet();
    background.Load(Text(v, "Background", MString("plugin")), m_images, MColorizeSettings(), MString());
    if (background.GetCount() == 0)
        Fail(MString("Main image is not available."));
    // Decoded on workers while the controls are built and the window made; the background is
    // painted first, so it goes first.
    background.DecodeAhead();
    bottomStretch = std::max(0, Int(v, "BottomStretch", 0));
    {
        const uint32_t rgba = Colour(Text(v, "BottomColor"), 0);
        bottomColor =
            MColor::FromRGBA(uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba));
    }
    if (MEditorKeys::Has(r, "ResizingBorderSize"))
        resizeBorder = int8_t(Int(r, "ResizingBorderSize", 24));
    controlType = MControl::TypeNoBackground;
    SetFlag(AutoSaveState, false);
    const bool first = baseScale[0] == 0.0;
    if (first)
        baseScale[0] = baseScale[1] = GetDisplayScale() * 0.5;

    LinkTitleSwitches(m_macros);
    InstallBuildKinds();
    MEditorBuilder builder(*this);
    MXMLSubItemIterator items;
    items.Start(v, MString("control"));
    while (items.Next())
    {
        MXMLItem& item = *items.GetCurrent();
        try
        {
            builder.Build(item);
        }
        catch (const MException& error)
        {
            throw MException(MString(), MFormatter("Error loading control {0} of type {1}.\n\nError: {2}")
                                            .Arg(Text(item, "target"))
                                            .Arg(Text(item, "type"))
                                            .Arg(error.GetMessage())
                                            .result);
        }
    }
    SortChildren();
    if (builder.analysisBuilt)
    {
        // From here on the audio side feeds the displays.
        const double rate = m_plugin->sampleRate > 0 ? m_plugin->sampleRate : 44100.0;
        for (MEditorAnalyzerDisplay* analyzer : m_analyzers)
            analyzer->SetUp(rate);
        for (MEditorTunerDisplay* tuner : m_tuners)
            tuner->SetUp(rate);
        d.analyzerHooks.SetActive(true);
    }
    m_bypassShown = false;
    Refresh();

    const bool resizable = (m_plugin->options.load() & MAudioPlugin::OptEditorResizable) != 0;
    const MSize reference = GetReferenceSize();
    const MSize natural{int32_t(std::lrint(reference.width * baseScale[0])),
                        int32_t(std::lrint(reference.height * baseScale[1]))};
    if (!first)
        return;
    MSize chosen = StoredSizeInPixels();
    if (chosen.width <= 0)
        chosen = natural;
    SetFixedSize(chosen.width, chosen.height);
    if (resizable)
    {
        SetFlag(FixedSize, false);
        SetFlag(ResizableX, true);
        SetFlag(ResizableY, true);
        minimalSize = MSize{natural.width / 2, natural.height / 2};
    }
}
