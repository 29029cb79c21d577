#pragma once

// The preset bar of a window or panel: one button per button of its preset manager's bar data,
// in the data's order keys, showing the data's icons, captions, help and enabled states. A click
// runs the manager's operation for that button with the key state held; when that loaded
// settings into the owner, the owner hears of it through onSettingsChanged. An operation that
// fails (a stored preset that does not decode) is shown through the services' error box and
// changes nothing. The bar is also what the preset management window opens beside.
//
// The manager outlives the bar or dies with the bar's window; the bar never touches the
// manager from its destructor (a window's manager member is gone before its children).

#include "gui/controls/caption/MStaticControls.h"

#include <functional>
#include <vector>

class MButton;
class MPresetManager;
struct MPointEventPayload;

class MPresetBar : public MPanel
{
public:
    MPresetBar(MControl* parent, MPresetManager& manager);

    // A new bar on the top side of owner, laid out before owner's other content.
    static MPresetBar* AddTo(MControl* owner, MPresetManager& manager);

    // Captions and enabled states from the manager's data again (the name button follows the
    // current preset).
    void Refresh();

    MPresetManager& GetManager() const { return m_manager; }
    size_t GetButtonCount() const { return m_buttons.size(); }
    MButton* GetButton(size_t i) const { return m_buttons[i]; }
    // The index in the manager's bar data of the i-th button.
    int32_t GetDataIndex(size_t i) const { return m_dataIndex[i]; }

    // Raised after a click that loaded settings into the owner (a preset, a random preset,
    // pasted or randomized settings).
    std::function<void()> onSettingsChanged;

private:
    void OnButton(MPointEventPayload* payload);
    void OnLoaded(MEventPayload* payload);
    void OnRefreshLater(MEventPayload* payload);

    MPresetManager& m_manager;
    std::vector<MButton*> m_buttons;
    std::vector<int32_t> m_dataIndex;
    // A load from elsewhere names the current preset only after its event: the name button
    // follows once that caller is done.
    MBareEvent m_refreshLater;
    bool m_inClick = false;
    bool m_loaded = false;
};
