#pragma once
// A caption-bar button definition. It is not a control: code fills in its captions, help and
// options, connects a handler to its click event and attaches it to a control's list; whenever
// the control's caption bar is built, the list makes one push button per definition (sorted
// by order, stably) and feeds clicks and the toggle state back into the definition. The
// definition outlives the button controls, so handlers belong on its events.

#include "core/events/MEvent.h"
#include "graphics/captions/MCaption.h"
#include "gui/controls/MBindings.h"
#include "gui/framework/control/MControl.h"

#include <memory>
#include <vector>

class MButton;
class MLayout;
class MXMLItem;

class MCaptionButton : public MEventTarget
{
public:
    enum Option : uint8_t
    {
        OptVisible = 0x01,
        OptEnabled = 0x02,
        OptPassThrough = 0x04,
        OptFlat = 0x08,
        OptFollowsOwnerSwitch = 0x10,
        OptToggle = 0x20,
        OptSecondSwitchOption = 0x40,
        OptManualSection = 0x80,
    };
    enum Option2 : uint8_t
    {
        Opt2AutoSize = 0x01,
        Opt2LookFlag = 0x02,
        Opt2SpacerAfter = 0x04,
        Opt2Unswitchable = 0x08,
        Opt2UseSwitchedCaption = 0x10,
        Opt2WideCaption = 0x20,
        Opt2FullOpacity = 0x40,
        Opt2ListedInWindowHelp = 0x80, // its help is a paragraph of the owner's window help page
    };

    MCaptionButton(const MString& id, const MCaptionRef& caption, bool toggle, const MBoolBinding& state);
    ~MCaptionButton() override;

    // Told after the state changed by a click (a switch that enables another control).
    virtual void OnStateChanged() {}

    bool GetState() const { return state.Get() != 0; }

    MCaptionRef caption;
    MCaptionRef switchedCaption;
    MCaptionRef valueCaption;
    MCaptionRef wideCaption;
    MBoolBinding state;
    MBoolBinding valueBinding;
    MString id;
    MString help;
    MControl* owner = nullptr;
    MButton* currentControl = nullptr;
    // sender: the owner control; value: this definition.
    MValueEvent clickEvent;
    MEventOf<MInputEventPayload> inputEvent;
    MBareEvent thirdEvent;
    int32_t minimalWidth = 0;
    int32_t maximalWidth = 2147483647;
    int32_t layoutRatio = 0;
    uint8_t options = 0xD3;
    uint8_t options2 = 0x01;
    int8_t order = 0;
    uint32_t colour = 0x00808080; // alpha 0: the owner's colourise colour on attaching
};

// The caption buttons of one control: owned definitions and the bar built from them.
class MCaptionButtonList : public MEventTarget
{
public:
    // One list per owner: the caption bar the style builds for the owner shows its buttons.
    explicit MCaptionButtonList(MControl* owner);
    ~MCaptionButtonList() override;
    static MCaptionButtonList* ForOwner(const MControl* owner);
    // Lets the style's caption bars place the lists' buttons.
    static void InstallStyleHook();

    // Takes ownership; the owner's colourise colour replaces a colour of alpha 0.
    MCaptionButton* Add(MCaptionButton* definition);
    const std::vector<std::unique_ptr<MCaptionButton>>& GetDefinitions() const { return m_definitions; }

    // Builds (or updates) one button control per definition into the bar, in order; spacers
    // follow buttons that ask for one, except the first placed. Returns the controls in bar order.
    std::vector<MButton*> Build(MControl* bar);
    // The same into a row of a panel that someone else lays out (the style's caption bar).
    std::vector<MButton*> BuildInto(MControl* panel, MLayout& row);

    // Toggles store their state under their id (0 or 1); others store nothing (false when
    // nothing was written). A missing attribute keeps the state. The owner's own state
    // saving calls these once the style hook is installed.
    bool SaveState(MXMLItem& node) const;
    void LoadState(MXMLItem& node);

private:
    void OnButtonClick(MEventPayload* payload);
    void OnButtonInput(MInputEventPayload* payload);
    void OnButtonDestroyed(MEventPayload* payload);

    MControl* m_owner;
    std::vector<std::unique_ptr<MCaptionButton>> m_definitions;
    std::vector<std::pair<MButton*, MCaptionButton*>> m_controls;
    std::vector<MControl*> m_spacers;
};
