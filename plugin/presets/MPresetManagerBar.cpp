// The data of the preset bar: its buttons, the Presets button's caption and what a click runs.
// The caption bar shows the buttons sorted by their order keys.

#include "plugin/presets/MPresetManager.h"

#include <atomic>

namespace
{
// CreatePresetBar, CreateClipboardButtons and CreateRandomButton each OR this into the last button
// they add, so every group carries its own end mark.
constexpr uint8_t kLastButton = 4;
constexpr uint8_t kShowsName = 0x20;
constexpr uint8_t kNameText = 0x10;
} // namespace

// Appends a copy of the button, so a caller that needs more than these fields sets them through
// barButtons.back() right after the call.
void MPresetManager::AddBarButton(MPresetBarButton::Action action, const char* id, const char* icon,
                                  int32_t orderKey, const char* help)
{
    MPresetBarButton button;
    button.action = action;
    button.id = MString::Literal(id);
    button.icon = MString::Literal(icon);
    button.orderKey = orderKey;
    button.helpText = MString::Literal(help);
    barButtons.push_back(button);
}

// A showName of zero or below hides the preset name. The Presets button is added in every case;
// the other two options only add buttons behind it.
int32_t MPresetManager::CreatePresetBar(int32_t showName, bool random, bool previousAndNext)
{
    showPresetName = showName > 0;
    // Taken before the push, so it is the index the Presets button is about to get. An index stays
    // valid when later pushes move the vector's storage; a pointer would not.
    presetButton = int32_t(barButtons.size());
    AddBarButton(MPresetBarButton::ShowPresets, "Presets", "presets", 156,
                 "<name><img icon=presets /> Presets</name> button displays a window where you can load and "
                 "manage available presets. Hold <control>Ctrl</control> when clicking to load a random "
                 "preset instead.");
    if (showPresetName)
    {
        // This reference must not outlive the block: the next AddBarButton may reallocate
        // barButtons.
        MPresetBarButton& button = barButtons.back();
        button.caption = currentPreset.name.IsEmpty() ? caption : currentPreset.name;
        button.captionFlags |= kShowsName;
        button.minWidth = 100;
        button.maxWidth = 320;
    }
    if (previousAndNext)
    {
        AddBarButton(MPresetBarButton::Previous, "Previous", "lefttriangle", 157,
                     "<name><img icon=lefttriangle> Left arrow</name> button loads the previous preset.");
        AddBarButton(MPresetBarButton::Next, "Next", "righttriangle", 158,
                     "<name><img icon=righttriangle> Right arrow</name> button loads the next preset.");
    }
    if (random)
        AddBarButton(MPresetBarButton::RandomPreset, "Random", "randomize", 159,
                     "<name><img icon=randomize> Randomize</name> button loads a random preset.");
    // Which button ends the group depends on the options: Random if wanted, otherwise Next,
    // otherwise Presets itself. The mark therefore has to wait until all of them are added.
    barButtons.back().captionFlags |= kLastButton;
    return presetButton;
}

void MPresetManager::CreateClipboardButtons()
{
    AddBarButton(MPresetBarButton::Copy, "Copy", "clipboardcopy", 165,
                 "<name><img icon=clipboardcopy> Copy</name> button copies the settings onto the system "
                 "clipboard.");
    AddBarButton(MPresetBarButton::Paste, "Paste", "clipboardpaste", 165,
                 "<name><img icon=clipboardpaste> Paste</name> button loads the settings from the system "
                 "clipboard.");
    barButtons.back().captionFlags |= kLastButton;
}

int32_t MPresetManager::CreateRandomButton()
{
    AddBarButton(
        MPresetBarButton::Randomizer, "Random", "", 166,
        "<name><img icon=randomize> Random</name> button generates random settings using the existing "
        "presets.");
    barButtons.back().caption = "Random";
    barButtons.back().captionFlags |= kLastButton;
    return int32_t(barButtons.size()) - 1;
}

void MPresetManager::UpdatePresetCaption()
{
    // presetButton is -1 once the bar is destroyed, and indexing with it would run outside
    // barButtons.
    if (presetButton < 0 || !showPresetName)
        return;
    MPresetBarButton& button = barButtons[size_t(presetButton)];
    const bool named = !currentPreset.name.IsEmpty();
    button.caption = named ? currentPreset.name : caption;
    // Marks the text as a real preset name, as opposed to the fallback caption. The assignment
    // replaces the whole field, so any other text flag set on this button is lost here.
    button.textFlags = named ? kNameText : 0;
    for (MPresetBarButton& each : barButtons)
        each.enabled = IsActive();
}

void MPresetManager::OnPresetBarDestroyed()
{
    // Clearing the buttons makes the stored index stale; -1 turns later UpdatePresetCaption calls
    // into no-ops until CreatePresetBar sets it again.
    presetButton = -1;
    barButtons.clear();
}

namespace
{
// One pointer shared by all managers. The atomic covers only the pointer itself: it neither owns
// the object nor keeps it alive.
std::atomic<MPresetUI*> g_presetUI{nullptr};
}

// Hands back the interface registered before, so a caller can restore it later. Passing null
// unregisters, and ShowPresetWindow then only flips its flag.
MPresetUI* MPresetManager::SetPresetUI(MPresetUI* ui)
{
    return g_presetUI.exchange(ui);
}

MPresetUI* MPresetManager::GetPresetUI()
{
    return g_presetUI.load();
}

// Works as a toggle: an open window is closed, otherwise a new one is made. With no interface, or
// when it makes no window, only presetWindowOpen changes.
void MPresetManager::ShowPresetWindow(MParameterView* parent)
{
    MPresetUI* ui = GetPresetUI();
    if (!ui)
    {
        presetWindowOpen = !presetWindowOpen;
        return;
    }
    // A link whose window is no longer open fails this test and is replaced below, so one click is
    // enough to reopen it.
    if (presetWindow && presetWindow->IsOpen())
    {
        presetWindow.reset();
        presetWindowOpen = false;
        return;
    }
    // Held separately until it is known to be non-null, so a failed creation leaves the existing
    // link in place.
    std::unique_ptr<MPresetWindowLink> fresh(ui->CreatePresetWindow(*this, parent));
    if (!fresh)
    {
        presetWindowOpen = !presetWindowOpen;
        return;
    }
    presetWindow = std::move(fresh);
    presetWindowOpen = true;
}

// The index counts buttons in the order they were added, not in the sorted order on screen. With
// every option on in a fresh bar, Presets is 0, Previous 1, Next 2 and Random 3.
bool MPresetManager::ClickBarButton(int32_t index, MParameterView* sender, uint32_t keyState)
{
    if (index < 0 || index >= int32_t(barButtons.size()))
        return false;
    switch (barButtons[size_t(index)].action)
    {
    case MPresetBarButton::ShowPresets:
        if (!IsActive())
            return false;
        if (keyState & KeyCtrl)
            return LoadRandomPreset(sender);
        ShowPresetWindow(sender);
        return true;
    case MPresetBarButton::Previous:
        return StepPreset(sender, -1);
    case MPresetBarButton::Next:
        return StepPreset(sender, 1);
    case MPresetBarButton::RandomPreset:
        return LoadRandomPreset(sender);
    case MPresetBarButton::Copy:
        return ClipboardCopy(sender, keyState);
    case MPresetBarButton::Paste:
        return ClipboardPaste(sender);
    // Unlike RandomPreset, this builds new settings by merging presets. Randomize returns nothing,
    // so the click counts as handled even if no settings were loaded.
    case MPresetBarButton::Randomizer:
        Randomize();
        return true;
    }
    return false;
}
