/*
 * Builds and runs the popup menu that edits an envelope graph's points and settings. Build creates
 * the controls, binds them to state fields of the menu and registers commands with MenuActions,
 * which finds the menu method for the source of an event. Change is the shared path for point
 * edits: it refreshes the targets, edits under the envelope's exclusive lock and notifies the
 * graph once the lock is released. m_targets holds raw pointers to the envelope's points, so code
 * that replaces points must rebuild the list or mark it stale before another command uses it.
 * Insert and Clear act on the menu's result in ApplyResult, while the step, grid and file choices
 * answer through callbacks that first test whether the menu still exists.
 */
#include "gui/graphs/envelope/MEnvelopeGraphMenu.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/threads/MLock.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/presets/MPresetBar.h"
#include "gui/controls/values/MSelector.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/envelope/MEnvelopeCSV.h"
#include "gui/graphs/envelope/MEnvelopeEditor.h"
#include "gui/graphs/envelope/MEnvelopeGraph.h"
#include "params/values/MIntegerValues.h"

#include <algorithm>
#include <string>

namespace
{
namespace PF = EnvelopePointFlags;

// Shared by all callers in the process and kept below 2^48. Until SeedEnvelopeRandom is called,
// the sequence starts from this same value in each run.
uint64_t g_randomState = 0x1234ABCD330Eull;

void SetPointFlag(MEnvelopePoint& p, uint8_t flag, bool on)
{
    // The operands are promoted to int, so the result is cast back to the byte. Clearing 0x04 in
    // 0x05 gives 0x05 & ~0x04 = 0x01; the other bits stay as they were.
    p.flags = uint8_t(on ? p.flags | flag : p.flags & ~flag);
}

// Routes the controls' events to the menu's commands by the control that raised them.
class MenuActions : public MEventTarget
{
public:
    using Action = void (MEnvelopeGraphMenu::*)();
    // The menu is not owned here. Ownership runs the other way: the menu holds this object in
    // m_actions.
    explicit MenuActions(MEnvelopeGraphMenu* menu) : m_menu(menu) {}
    // source: a control, or a caption button definition.
    void Add(const void* source, Action action) { m_actions.push_back({source, action}); }
    void OnEvent(MEventPayload* payload)
    {
        // An event without a payload names no sender, so there is nothing to look up and it is
        // ignored.
        if (payload)
            Run(payload->sender);
    }
    void OnClick(MPointEventPayload* payload) { OnEvent(payload); }
    // A caption toggle names its definition in the value (the sender is the panel).
    void OnCaptionClick(MValueEventPayload* payload)
    {
        // The value carries an address as an integer. It goes back through intptr_t to the pointer
        // type, so that it compares equal to the definition registered with Add.
        if (payload)
            Run(reinterpret_cast<const void*>(intptr_t(payload->value)));
    }

private:
    void Run(const void* source)
    {
        // Sources are matched by address, not by id, so two controls with the same id still run
        // their own commands. The loop does not stop at a match: a source added twice runs both
        // actions, and an unregistered one does nothing.
        for (const Entry& entry : m_actions)
            if (source == entry.source)
                (m_menu->*entry.action)();
    }
    struct Entry
    {
        const void* source;
        Action action;
    };
    MEnvelopeGraphMenu* m_menu;
    std::vector<Entry> m_actions;
};
} // namespace

// Returns a value from -1 up to, but not including, 1. It advances the shared state, so each call
// affects the values that later callers get.
double EnvelopeRandom()
{
    // A 48-bit linear congruential step. The product may wrap at 64 bits, which does no harm
    // because only the low 48 bits are kept.
    g_randomState = (g_randomState * 0x5DEECE66Dull + 11) & ((uint64_t(1) << 48) - 1);
    // Takes the upper 32 of the 48 bits, as the low bits of such a generator repeat with short
    // periods.
    uint32_t v = uint32_t(g_randomState >> 16);
    if (v == 0xFFFFFFFFu)
        v = 0;
    // Scales by 2^-31 and shifts down: 0 gives -1, 0x80000000 gives 0, and the largest value left
    // by the test above, 0xFFFFFFFE, gives just under 1.
    return v * (1.0 / 2147483648.0) - 1.0;
}

// Equal seeds give equal sequences. Only the low 48 bits count, so seeds that differ only above
// them behave the same.
void SeedEnvelopeRandom(uint64_t seed)
{
    g_randomState = seed & ((uint64_t(1) << 48) - 1);
}

// The graph is dereferenced in the initialiser list and must not be null. The targets are copied
// as a list of pointers; the points still belong to the envelope.
MEnvelopeGraphMenu::MEnvelopeGraphMenu(MGraphEditor* parent, MEnvelopeGraph* graph, MPoint position,
                                       const std::vector<MEnvelopePoint*>& targets, bool allowInsert)
    : MPopupWindow(parent, MString("EnvelopeGraphMenu")), m_parent(parent), m_envelope(graph->GetEnvelope()),
      m_graph(graph), m_targets(targets), m_position(position)
{
    try
    {
        // An exception from Build ends in the handlers below, so the constructor still completes
        // and the menu keeps whatever controls were made before the failure.
        Build(allowInsert);
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MEnvelopeGraphMenu::MEnvelopeGraphMenu");
    }
}

MEnvelopeGraphMenu::~MEnvelopeGraphMenu()
{
    // The controls show the icons and the preset manager's bar: they go first.
    DeleteChildren(0);
}

// Searches the whole tree below the menu with an explicit stack instead of recursion. The menu
// itself is never a match, and the result is null when no id fits. If several controls share an
// id, the first one met is returned.
MControl* MEnvelopeGraphMenu::FindControl(const char* id) const
{
    const MString wanted = MString::FromCString(id);
    std::vector<const MControl*> open{this};
    while (!open.empty())
    {
        const MControl* c = open.back();
        open.pop_back();
        for (MControl* child : c->GetChildren())
        {
            if (child->GetId() == wanted)
                return child;
            open.push_back(child);
        }
    }
    return nullptr;
}

void MEnvelopeGraphMenu::Build(bool allowInsert)
{
    auto* actions = new MenuActions(this);
    // The menu takes ownership before any control is connected, so the handler is already held if
    // a later step throws. The raw pointer is kept for the connections below.
    m_actions.reset(actions);
    const MEnvelope& e = *m_envelope;
    const int32_t n = int32_t(m_targets.size());
    for (MEnvelopePoint* p : m_targets)
        lockedCount += (p->flags & PF::Locked) ? 1 : 0;
    // The controls bind to these fields by address, not to the envelope or its points. The fields
    // are therefore filled before any control is made, and each command copies its field back when
    // the user changes it.
    drawingMode = e.DrawingMode;
    snapX = e.SnapToGridX;
    snapY = e.SnapToGridY;
    // With mixed targets the box starts unchecked: two locked points out of three give 0.
    locked = lockedCount == n ? 1 : 0;
    if (n > 0)
    {
        // The first target stands for all of them in the curvature and smoothing controls. Other
        // targets may differ, and keep their own values until the user operates the matching
        // control.
        const MEnvelopePoint& first = *m_targets.front();
        // The selector below accepts 0 to kTypeCount - 1, so a stored type outside that range is
        // shown as the nearest end. The point itself is not altered.
        curvatureType = std::clamp(first.type, 0, EnvelopePointTypeInfo::kTypeCount - 1);
        integralCurvature = (first.flags & PF::IntegralCurvature) ? 1 : 0;
        lockSides = (first.flags & PF::LockSides) ? 1 : 0;
        proportional = (first.flags & PF::Proportional) ? 1 : 0;
        fasterSmoothing = first.smoothingType != 0 ? 1 : 0;
    }

    // Tested before the single-point case, so a lone point in a one-point envelope gets the title
    // for all points.
    if (n == e.GetPointCount())
        m_title = MString("Properties of all points");
    else if (n == 1)
        m_title = MString("Point properties");
    else
    {
        MFormatter f(MString("Properties of {0} points"));
        f.Arg(n);
        m_title = f.result;
    }
    SetCaption(m_title, 2);
    controlType = MControl::TypeWindow;

    // The graph's presets: random settings, the preset list with previous and next, copy and paste.
    SetupEnvelopePresets(m_presets, *m_graph, this);
    m_presets.CreateRandomButton();
    m_presets.CreatePresetBar(1, true, true);
    m_presets.CreateClipboardButtons();
    MPresetBar::AddTo(this, m_presets);
    m_presets.presetLoaded.Connect(this, &MEnvelopeGraphMenu::OnPresetEvent);
    m_presets.randomized.Connect(this, &MEnvelopeGraphMenu::OnPresetEvent);
    m_presets.randomPresetLoaded.Connect(this, &MEnvelopeGraphMenu::OnPresetEvent);

    auto row = [&] { return MSideLayout::AddTo(this, MSideLayout::Top); };
    // The state pointer must outlive the box, which is why fields of the menu are passed and not
    // locals.
    auto check = [&](MSideLayout* layout, const char* id, const char* title, const char* description,
                     uint8_t* state, void (MEnvelopeGraphMenu::*action)(), const char* help)
    {
        MCheckBox* box = CreateDescribedCheckBox(this, MString::FromCString(id), MString::FromCString(title),
                                                 MString::FromCString(description), state);
        if (help)
            box->SetHelp(MString::FromCString(help));
        box->changeEvent.Connect(actions, &MenuActions::OnEvent);
        actions->Add(box, action);
        layout->Add(box);
        return box;
    };
    // A button works in one of two ways. With an action it runs a menu command on click; without
    // one, its modalValue is the result that ApplyResult receives: 10 inserts, 12 clears, and 1
    // just closes.
    auto button = [&](MSideLayout* layout, const char* id, const char* text, void (MEnvelopeGraphMenu::*action)(),
                      const char* help, int32_t modalValue = 0)
    {
        auto* b = new MButton(this, MString::FromCString(id), MCaptionRef(MString::FromCString(text), 24));
        if (help)
            b->SetHelp(MString::FromCString(help));
        b->modalValue = modalValue;
        if (action)
        {
            b->onClick.Connect(actions, &MenuActions::OnClick);
            actions->Add(b, action);
        }
        layout->Add(b);
        return b;
    };

    // Both buttons made here get the id "Clear". Their clicks are told apart by address in
    // MenuActions, but FindControl cannot tell one from the other.
    auto described = [&](MControl* parent, MSideLayout* layout, const char* title, const char* description,
                         void (MEnvelopeGraphMenu::*action)()) {
        MButton* b = CreateDescribedButton(parent, MString("Clear"), MString::FromCString(title),
                                           MString::FromCString(description));
        b->onClick.Connect(actions, &MenuActions::OnClick);
        actions->Add(b, action);
        layout->Add(b);
    };

    MSideLayout* a = row();
    check(a, "DrawingMode", "Drawing mode", "Drawing mode hides smoothing and curvatures and lets you draw the shape.",
          &drawingMode, &MEnvelopeGraphMenu::OnGlobalChange, nullptr);
    check(a, "Locked", "Locked", "Locked points cannot be moved or changed.", &locked,
          &MEnvelopeGraphMenu::OnLockChange, nullptr);
    MSideLayout* b = row();
    const char* snapDescription = "In snap to grid mode most operations are moved to the nearest grid.";
    check(b, "SnaptogridX", "Snap to grid X", snapDescription, &snapX, &MEnvelopeGraphMenu::OnGlobalChange,
          "<name>Snap to grid X</name> activates the snap to grid feature. Alternatively you can press "
          "<control>Alt</control> while dragging a point or selection.");
    check(b, "SnaptogridY", "Snap to grid Y", snapDescription, &snapY, &MEnvelopeGraphMenu::OnGlobalChange,
          "<name>Snap to grid Y</name> activates the snap to grid feature. Alternatively you can press "
          "<control>Alt</control> while dragging a point or selection.");
    // The grid step choices of each axis, behind a small button beside its check box.
    auto snapButton = [&](const char* id, int32_t icon, void (MEnvelopeGraphMenu::*action)())
    {
        // Only an icon is shown, and the button goes into row b, next to the two snap boxes. It
        // opens the choice of steps and does not itself switch snapping on.
        auto* steps = new MButton(this, MString::FromCString(id), MCaptionRef::FromIcon(icon, 0));
        steps->onClick.Connect(actions, &MenuActions::OnClick);
        actions->Add(steps, action);
        b->Add(steps);
    };
    snapButton("SnapX", 56, &MEnvelopeGraphMenu::OnSnapXSteps);
    snapButton("SnapY", 57, &MEnvelopeGraphMenu::OnSnapYSteps);

    MSideLayout* c = row();
    if (allowInsert)
        button(c, "Insert", "Insert points", nullptr, "<name>Insert point</name> button creates a point at mouse position.",
               10)
            ->Enable(e.GetPointCount() < m_graph->maximumPoints);
    button(c, "StepSequencer", "Step sequencer", &MEnvelopeGraphMenu::OnStepSequencer,
           "<name>Step sequencer</name> button generates the envelope from step sequencer.");
    if (n >= 1)
        button(c, "ClearPoints", "Clear points", nullptr, "<name>Clear points</name> button deletes all points.", 12)
            ->Enable(e.GetPointCount() > m_graph->minimumPoints);

    MSideLayout* d = row();
    // With fewer than three targets there is no inner point to space out. OnDistribute repeats the
    // test, because the targets may have been collected again by the time it runs.
    if (n >= 3)
        button(d, "Distribute", "Distribute points", &MEnvelopeGraphMenu::OnDistribute,
               "<name>Distribute points</name> button makes all points equally spaced.");
    if (n >= 1)
    {
        button(d, "Randomize", "Randomize", &MEnvelopeGraphMenu::OnRandomize,
               "<name>Randomize</name> button slightly modifies the Y coordinates.");
        button(d, "MirrorX", "Mirror X", &MEnvelopeGraphMenu::OnInvertX,
               "<name>Mirror X</name> button inverts the X coordinates of all points.");
        button(d, "MirrorY", "Mirror Y", &MEnvelopeGraphMenu::OnInvertY,
               "<name>Mirror Y</name> button inverts the Y coordinates of all points.");
    }
    // Shared by the import and export help. The joined strings are temporaries that last until the
    // end of each button call, long enough for the help text to be made from them.
    const char* csvExample = " Each line holds X and Y delimited by ';', for example:<p>0.275;0.2<p>0.438;0.5<p>0.775;0.67";
    button(d, "ExportCSV", "Export CSV", &MEnvelopeGraphMenu::OnExportCSV,
           (std::string("<name>Export CSV</name> exports the graph to a CSV file.") + csvExample).c_str());
    button(d, "ImportCSV", "Import CSV", &MEnvelopeGraphMenu::OnImportCSV,
           (std::string("<name>Import CSV</name> imports graph points from a selected CSV file.") + csvExample).c_str());
    button(d, "Expression", "Expression evaluator", &MEnvelopeGraphMenu::OnExpressionEvaluator,
           "<name>Expression evaluator</name> lets you generate points based on a mathematic formula. The only "
           "input variable is 'x', so as an example you may write 'ln(x^3 + 1) - sin(x*x)'.");
    button(d, "AnalyseAudio", "Analyse audio", &MEnvelopeGraphMenu::OnAnalyseAudio,
           "<name>Analyse audio</name> analyses a portion of an audio file at intervals and builds the curve from "
           "its level envelope.");

    if (n >= 1)
    {
        // The icons are drawn before the selector's captions take the addresses of their masks.
        // They are fields of the menu because the captions go on using those masks.
        for (int32_t t = 0; t < EnvelopePointTypeInfo::kTypeCount; ++t)
            DrawCurvatureIcon(icons[t], t);
        // A framed panel per topic; its switches sit in its caption bar, its commands inside.
        auto panel = [&](const char* id) {
            auto* framed = new MPanel(this, MString::FromCString(id), true);
            framed->SetCaption(MString::FromCString(id), 2);
            row()->Add(framed);
            return framed;
        };
        // The switch sits in the panel's caption and is not a control of its own, so its clicks
        // arrive through OnCaptionClick and not through OnEvent.
        auto toggle = [&](MControl* owner, const char* id, const char* caption, uint8_t* state,
                          void (MEnvelopeGraphMenu::*action)(), const char* help) {
            auto* definition =
                new MCaptionButton(MString::FromCString(id), MCaptionRef(MString::FromCString(caption), 24),
                                   true, MBoolBinding::Outside(state));
            definition->help = MString::FromCString(help);
            definition->clickEvent.Connect(actions, &MenuActions::OnCaptionClick);
            // The pointer returned by AddCaptionButton is the key that is registered, so it has to
            // be the one the click payload carries in its value.
            actions->Add(owner->AddCaptionButton(definition), action);
        };

        MPanel* curvature = panel("Curvature");
        // One item per point type, the type's picture above its name.
        auto* typeValue = new MInt32Value(MValueBinding<int32_t>::At(&curvatureType), 0,
                                          EnvelopePointTypeInfo::kTypeCount - 1);
        auto* selector = new MSelector(curvature, MString("Value"), typeValue, true);
        selector->ClearItems(); // the pictures, not the value's numbers
        for (int32_t t = 0; t < EnvelopePointTypeInfo::kTypeCount; ++t)
        {
            MCaptionRef caption =
                CaptionFromTextAndMask(MString::FromCString(EnvelopePointTypeInfo::Name(t)), &icons[t].mask, 1, 1);
            MCaption& shown = caption.MakePrivate();
            shown.m_textLayoutFlags = 9; // centred both ways
            shown.m_imagePosition = MCaption::ImageAbove;
            selector->AddItem(caption);
        }
        selector->Actualise();
        // Connected after the items are filled in, so a change raised while filling cannot reach
        // OnCurvatureChange and overwrite the types of the points.
        selector->changeEvent.Connect(actions, &MenuActions::OnEvent);
        actions->Add(selector, &MEnvelopeGraphMenu::OnCurvatureChange);
        MSideLayout::AddTo(curvature, MSideLayout::Top)->Add(selector);
        described(curvature, MSideLayout::AddTo(curvature, MSideLayout::Top), "Clear curvature",
                  "Sets the curvature to the default value, a straight line.",
                  &MEnvelopeGraphMenu::OnClearCurvature);
        toggle(
            curvature, "IntegralCurvature", "Integral curvature", &integralCurvature,
            &MEnvelopeGraphMenu::OnIntegralCurvature,
            "<name>Integral curvature</name> makes multi-curvature modes such as rectangles keep an integral "
            "number of items (1, 2, 3 ...). Switched off, fractional counts such as 2.3 rectangles are "
            "possible, "
            "but they cause a discontinuity.");

        MPanel* smoothing = panel("Smoothing");
        described(smoothing, MSideLayout::AddTo(smoothing, MSideLayout::Top), "Clear smoothing",
                  "Sets the smoothing length to zero, thus smoothing is disabled.",
                  &MEnvelopeGraphMenu::OnClearSmoothing);
        toggle(smoothing, "LockSides", "Lock sides", &lockSides, &MEnvelopeGraphMenu::OnLockSidesChange,
               "<name>Lock sides</name> makes the smoothing factor equal on both sides.");
        toggle(smoothing, "Proportional", "Proportional", &proportional,
               &MEnvelopeGraphMenu::OnProportionalChange,
               "<name>Proportional</name> makes the smoothing area size defined by the smaller side.");
        toggle(
            smoothing, "FasterSmoothness", "Faster smoothing", &fasterSmoothing,
            &MEnvelopeGraphMenu::OnSmoothnessCheckChange,
            "<name>Faster smoothing</name> enables slightly faster algorithm, which can however often cause "
            "unnecessary curving.");
    }
    MSideLayout* bottom = row();
    button(bottom, "Close", "Close", nullptr, nullptr, 1);
}

// Returns without a result; the choice arrives later in the callback. Exceptions are stopped
// inside it: an MException is dropped silently and anything else is traced.
void MEnvelopeGraphMenu::ExecuteMenu()
{
    // The answer runs while the menu still exists (it is deleted after), and not at all when
    // the graph editor that owns it went first.
    ShowAtCursor([this](int32_t result) {
        try
        {
            ApplyResult(result);
        }
        catch (const MException&)
        {}
        catch (...)
        {
            MTraceSystemException("MEnvelopeGraphMenu::ExecuteMenu");
        }
    });
}

// Handles the two buttons that work by closing the menu. Any other result, such as 1 from Close or
// from the step sequencer, changes nothing.
void MEnvelopeGraphMenu::ApplyResult(int32_t result)
{
    if (result == 12)
    {
        // An expression or audio window may have replaced the points since the menu opened, so the
        // pointers are renewed before they are followed.
        RefreshTargets();
        {
            MLockGuard guard(m_envelope->lock, true, MLockGuard::Exclusive);
            for (MEnvelopePoint* p : m_targets)
            {
                // A point fixed on either axis is kept, so clearing can leave points behind.
                if (p->flags & (PF::FixedX | PF::FixedY))
                    continue;
                // RemovePoint takes an index and earlier removals shift the indices, so each
                // target is looked up again by address.
                for (int32_t i = 0; i < m_envelope->GetPointCount(); ++i)
                    if (&m_envelope->GetPoint(i) == p)
                    {
                        m_envelope->RemovePoint(i, false, true);
                        break;
                    }
            }
            // Runs once after all removals, still under the lock, so that other holders of the
            // lock do not see the envelope between the two steps.
            m_envelope->Update();
        }
        // The removed points leave dangling pointers, so the list is emptied before the graph and
        // the editor are told of the change.
        m_targets.clear();
        m_graph->NotifyChanged();
        m_parent->Invalidate();
    }
    else if (result == 10)
    {
        m_graph->InsertPoint(*m_parent, 0, m_position.x, m_position.y, 0, false);
        m_graph->GetDragState(0).Reset();
    }
}

// Runs work on the envelope with fresh targets. The name is used only in the trace text. Failures
// do not reach the caller: the notification and repaint are then skipped, but code after the
// Change call still runs.
template <class F> void MEnvelopeGraphMenu::Change(const char* name, F&& work)
{
    try
    {
        RefreshTargets();
        {
            // The inner block ends the lock before NotifyChanged and Invalidate, so the code they
            // call does not run with the envelope locked by this command.
            MLockGuard guard(m_envelope->lock, true, MLockGuard::Exclusive);
            work(*m_envelope);
        }
        m_graph->NotifyChanged();
        m_parent->Invalidate();
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException((std::string("MEnvelopeGraphMenu::") + name).c_str());
    }
}

// Gives all targets the same state, which also evens out a mixed selection: with one of three
// points locked, switching the box on locks all three.
void MEnvelopeGraphMenu::SetTargetFlag(const char* name, uint8_t flag, bool on)
{
    Change(name, [&](MEnvelope&) {
        for (MEnvelopePoint* p : m_targets)
            SetPointFlag(*p, flag, on);
    });
}

// Must be called whenever points were replaced or reordered, since the old pointers or their order
// no longer hold.
void MEnvelopeGraphMenu::RebuildTargets()
{
    m_graph->CollectMenuTargets(m_targets);
    m_targetsStale = false;
}

// Collects the targets again only when marked stale; otherwise the list is used as it is.
void MEnvelopeGraphMenu::RefreshTargets()
{
    if (m_targetsStale)
        RebuildTargets();
}

// Reads the switches from the envelope before calling OnGlobalChange, which writes them back. In
// the other order the menu's old settings would overwrite those of the loaded preset.
void MEnvelopeGraphMenu::OnPresetChange()
{
    // The loaded curve brings its own switches; the points the menu covered are gone.
    drawingMode = m_envelope->DrawingMode;
    snapX = m_envelope->SnapToGridX;
    snapY = m_envelope->SnapToGridY;
    // The boxes show the fields by address, so a repaint is enough to display the new values. A
    // box that is not found is skipped.
    for (const char* id : {"DrawingMode", "SnaptogridX", "SnaptogridY"})
        if (MControl* box = FindControl(id))
            box->Invalidate();
    OnGlobalChange();
}

// Copies all three switches, whichever one changed, so the fields must match the envelope
// beforehand or an untouched setting would be overwritten too.
void MEnvelopeGraphMenu::OnGlobalChange()
{
    m_envelope->DrawingMode = drawingMode;
    m_envelope->SnapToGridX = snapX;
    m_envelope->SnapToGridY = snapY;
    m_parent->Invalidate();
    RebuildTargets();
}

void MEnvelopeGraphMenu::OnLockChange()
{
    SetTargetFlag("OnLockChange", PF::Locked, locked != 0);
}

void MEnvelopeGraphMenu::FillSnapMenu(MPopupMenuList& menu, int32_t axis)
{
    // The value in use is marked by a different icon, 93 instead of 92. Zero stands for no
    // override and marks "Disable".
    const int32_t current = axis == 0 ? m_envelope->OverrideUnitsX : m_envelope->OverrideUnitsY;
    auto add = [&](const MString& text, int32_t value)
    { menu.AddItem(new MListItem(text, value == current ? 93 : 92, value)); };
    add(MString("Disable"), 0);
    for (int32_t k = 3; k <= 16; ++k)
        add(MString::FromInteger(k, 10, 0, ' '), k);
}

void MEnvelopeGraphMenu::ChooseSnapSteps(int32_t axis)
{
    auto* list = new MPopupMenuList(this, MString("SnapSteps"));
    FillSnapMenu(*list, axis);
    const MControlWatch watch = Watch();
    // The list answers later, when the menu may be gone. The watch is tested before this or the
    // list is touched, and any result other than 1 is passed on as -1, meaning no choice.
    list->ShowAsync(
        [this, watch, list, axis](int32_t result) {
            if (watch)
                OnSnapGridSteps(axis, result == 1 ? intptr_t(list->GetChosenValue()) : -1);
        },
        true);
}

// A negative choice leaves the grid alone. Values from 0 to 2 become 0 and switch the override
// off, while 5 sets five units on the chosen axis.
void MEnvelopeGraphMenu::OnSnapGridSteps(int32_t axis, intptr_t choice)
{
    if (choice < 0)
        return;
    const int32_t count = choice >= 3 ? int32_t(choice) : 0;
    (axis == 0 ? m_envelope->OverrideUnitsX : m_envelope->OverrideUnitsY) = count;
    m_graph->UpdateUnitGrids(*m_parent);
    m_parent->Invalidate();
}

void MEnvelopeGraphMenu::OnStepSequencer()
{
    MEnvelopeGraph& g = *m_graph;
    // A negative count means that no steps have been set up yet. They are kept in the graph and
    // not in the menu, so a later menu starts from the steps last used.
    if (g.stepCount < 0)
    {
        g.stepCount = 8;
        // All 32 slots are filled, not just the first eight, so steps added in the editor also
        // start at the baseline.
        std::fill(g.stepValues, g.stepValues + 32, double(float(m_envelope->baseline)));
    }
    const MControlWatch watch = Watch();
    GetServices().EditSteps(this, g.stepCount, g.stepValues, m_envelope->MinY, m_envelope->MaxY,
                            m_envelope->baseline, [this, watch](int32_t count, const double* values) {
                                if (!watch)
                                    return;
                                MEnvelopeGraph& graph = *m_graph;
                                // stepValues holds 32 entries, so the count is limited before the
                                // copy; 40 becomes 32.
                                graph.stepCount = std::clamp(count, 2, 32);
                                std::copy(values, values + graph.stepCount, graph.stepValues);
                                ApplyStepSequence();
                                // Comes last because it ends the menu. The result 1 makes
                                // ApplyResult do nothing, so the new points stay as they are.
                                EndModal(1);
                            });
}

// Replaces the whole envelope with n + 1 points for n steps.
void MEnvelopeGraphMenu::ApplyStepSequence()
{
    const int32_t n = std::clamp(m_graph->stepCount, 2, 32);
    Change("OnStepSequencer", [&](MEnvelope& e) {
        const int32_t count = e.GetPointCount();
        // The FixedX bits of the end points are read before the points are removed, and are put on
        // the new ends below. An envelope with a single point passes its bit only to the first.
        const uint8_t firstFixed = count > 0 ? e.GetPoint(0).flags & PF::FixedX : 0;
        const uint8_t lastFixed = count > 1 ? e.GetPoint(count - 1).flags & PF::FixedX : 0;
        while (e.GetPointCount() > 0)
            e.RemovePoint(e.GetPointCount() - 1, false, true);
        for (int32_t i = 0; i <= n; ++i)
        {
            // The extra last point repeats the final step, because n steps have only n values.
            // With n = 4 and X from 0 to 1, the points lie at 0, 0.25, 0.5, 0.75 and 1 and use
            // values 0, 1, 2, 3 and 3.
            MEnvelopePoint p(i * (e.MaxX - e.MinX) / n + e.MinX, m_graph->stepValues[std::min(i, n - 1)], 0);
            p.type = 8;
            if (i == 0)
                p.flags = uint8_t((p.flags & ~PF::FixedX) | firstFixed);
            if (i == n)
                p.flags = uint8_t((p.flags & ~PF::FixedX) | lastFixed);
            e.AddPoint(p);
        }
        e.Update();
    });
    // All former targets were removed above, so the list has to be collected anew even though
    // Change has just used it.
    RebuildTargets();
}

void MEnvelopeGraphMenu::OnDistribute()
{
    Change("OnDistribute", [&](MEnvelope& e) {
        const size_t n = m_targets.size();
        if (n >= 3)
        {
            const double first = m_targets.front()->x, last = m_targets.back()->x, r = 1.0 / double(n - 1);
            // The first and last targets stay in place and only those between them move. Five
            // targets from 0.2 to 0.6 put the inner ones at 0.3, 0.4 and 0.5.
            for (size_t i = 1; i + 1 < n; ++i)
                m_targets[i]->x = double(i) * (last - first) * r + first;
        }
        e.SortPoints();
    });
}

void MEnvelopeGraphMenu::OnRandomize()
{
    Change("OnRandomize", [&](MEnvelope& e) {
        // The random factor runs from -1 to just under 1, so a point moves by at most a tenth of
        // the Y range: with Y from 0 to 1, by up to 0.1 either way. The loop covers the whole
        // envelope, not just the targets.
        const double a = 0.1 * (e.MaxY - e.MinY);
        for (int32_t i = 0; i < e.GetPointCount(); ++i)
        {
            MEnvelopePoint& p = e.GetPoint(i);
            if (!(p.flags & PF::FixedY))
                p.y += EnvelopeRandom() * a;
        }
        e.SortPoints();
        e.Update();
    });
}

void MEnvelopeGraphMenu::OnInvertX()
{
    try
    {
        RefreshTargets();
        {
            MLockGuard guard(m_envelope->lock, true, MLockGuard::Exclusive);
            MEnvelope& e = *m_envelope;
            // Reflects about the middle of the X range: with limits 0 and 1, 0.2 becomes 0.8.
            // Points with a fixed X stay where they are.
            for (MEnvelopePoint* p : m_targets)
                if (!(p->flags & PF::FixedX))
                    p->x = e.MaxX - p->x + e.MinX;
            // Fixed ends cannot trade places, so they trade heights instead, which mirrors the
            // shape at the borders too. This must come before sorting, while front and back are
            // still the ends of the target list.
            if (m_targets.size() > 1 && (m_targets.front()->flags & PF::FixedX) &&
                (m_targets.back()->flags & PF::FixedX))
                std::swap(m_targets.front()->y, m_targets.back()->y);
            e.SortPoints();
            e.Update();
        }
        // Mirroring reverses the order of the points, so the targets are collected again here. It
        // runs after the guarded block, with the lock already released.
        OnGlobalChange();
        m_graph->NotifyChanged();
        m_parent->Invalidate();
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MEnvelopeGraphMenu::OnInvertX");
    }
}

void MEnvelopeGraphMenu::OnInvertY()
{
    Change("OnInvertY", [&](MEnvelope& e) {
        // Reflects about the middle of the Y range: with limits -1 and 1, 0.4 becomes -0.4. X is
        // untouched, so the points need no sorting.
        for (MEnvelopePoint* p : m_targets)
            if (!(p->flags & PF::FixedY))
                p->y = e.MaxY - p->y + e.MinY;
    });
}

void MEnvelopeGraphMenu::OnCurvatureChange()
{
    Change("OnCurvatureChange", [&](MEnvelope& e) {
        // The selector has already written the chosen index into curvatureType, so it only has to
        // be copied to the targets.
        for (MEnvelopePoint* p : m_targets)
            p->type = curvatureType;
        e.AdvanceCounter();
    });
}

void MEnvelopeGraphMenu::OnClearCurvature()
{
    Change("OnClearCurvature", [&](MEnvelope&) {
        for (MEnvelopePoint* p : m_targets)
            p->cx = p->c = 0;
    });
}

void MEnvelopeGraphMenu::OnIntegralCurvature()
{
    SetTargetFlag("OnIntegralCurvature", PF::IntegralCurvature, integralCurvature != 0);
}

void MEnvelopeGraphMenu::OnLockSidesChange()
{
    SetTargetFlag("OnLockSidesChange", PF::LockSides, lockSides != 0);
}

void MEnvelopeGraphMenu::OnProportionalChange()
{
    SetTargetFlag("OnProportionalChange", PF::Proportional, proportional != 0);
}

void MEnvelopeGraphMenu::OnSmoothnessCheckChange()
{
    Change("OnSmoothnessCheckChange", [&](MEnvelope&) {
        // Stores exactly 0 or 1, while Build shows any nonzero type as switched on. A point with
        // another nonzero value thus keeps it until the switch is used.
        for (MEnvelopePoint* p : m_targets)
            p->smoothingType = fasterSmoothing ? 1 : 0;
    });
}

void MEnvelopeGraphMenu::OnClearSmoothing()
{
    Change("OnClearSmoothing", [&](MEnvelope&) {
        // Both sides are cleared together, so the result is the same whether or not the sides are
        // locked.
        for (MEnvelopePoint* p : m_targets)
            p->SmoothX1 = p->SmoothX2 = 0;
    });
}

void MEnvelopeGraphMenu::ReportError(const MString& text)
{
    GetServices().ShowError(this, text);
}

void MEnvelopeGraphMenu::OnExportCSV()
{
    const MControlWatch watch = Watch();
    // The path arrives in a callback, so the watch is tested before the graph is reached through
    // the menu. The flag that comes with the path has no use in an export.
    GetServices().AskPath(this, true, [this, watch](const MString& path, bool) {
        if (!watch)
            return;
        try
        {
            ExportEnvelopeCSV(*m_graph, path);
        }
        catch (const MException& failure)
        {
            ReportError(failure.GetMessage());
        }
    });
}

void MEnvelopeGraphMenu::OnImportCSV()
{
    const MControlWatch watch = Watch();
    GetServices().AskPath(this, false, [this, watch](const MString& path, bool replace) {
        if (!watch)
            return;
        try
        {
            bool stopped = false;
            const int32_t imported = ImportEnvelopeCSV(*m_graph, path, replace, &stopped);
            // The import changes the envelope's points, so the targets are renewed before the
            // message is shown and before another command can use them.
            RebuildTargets();
            GetServices().ShowInformation(this, EnvelopeImportMessage(*m_graph, imported, stopped));
        }
        catch (const MException& failure)
        {
            ReportError(failure.GetMessage());
        }
    });
}

// Takes the service window as a member pointer, so both commands share the stale mark and the
// error report. The targets are not rebuilt here; the next command that calls RefreshTargets does
// that.
void MEnvelopeGraphMenu::RunWindow(void (MGUIServices::*window)(MControl* owner, MEnvelopeGraph& graph))
{
    // The window replaces the points while it is shown: the old targets are gone.
    m_targetsStale = true;
    try
    {
        (GetServices().*window)(this, *m_graph);
    }
    catch (const MException& failure)
    {
        ReportError(failure.GetMessage());
    }
}

void MEnvelopeGraphMenu::OnExpressionEvaluator()
{
    RunWindow(&MGUIServices::EditExpression);
}

void MEnvelopeGraphMenu::OnAnalyseAudio()
{
    RunWindow(&MGUIServices::AnalyseAudio);
}

// Nothing is kept of the new menu here, since it is deleted after its answer has run. The graph
// and the editor are held by pointer and must outlive it.
void RunEnvelopeGraphMenu(MEnvelopeGraph& graph, MGraphEditor& editor, MPoint position,
                          const std::vector<MEnvelopePoint*>& targets, bool allowInsert)
{
    (new MEnvelopeGraphMenu(&editor, &graph, position, targets, allowInsert))->ExecuteMenu();
}
