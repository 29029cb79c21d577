#pragma once

// A check box: a caption beside a box with the states off (0), on (1) and grayed (2). A click
// or Enter toggles it (three-state boxes cycle), Ctrl+right click resets it to its default;
// boxes joined in an MCheckBoxGroup behave as radio buttons (the box that changed is on).
// States read from descriptions and window states are normalised as the constructor does.

#include "gui/controls/MBindings.h"
#include "gui/controls/caption/MCaptionControl.h"

#include <vector>

struct MInputEvent;
class MCheckBoxGroup;

class MCheckBox : public MCaptionControl
{
public:
    enum BoxFlag : uint8_t
    {
        RadioButton = 0x01,
        ThreeState = 0x02,
    };
    static constexpr int32_t kType = MControl::TypeCheckBox;

    MCheckBox(MControl* parent, const MString& id, const MCaptionRef& caption, const MBoolBinding& state);

    // -1 (and every value from 128 as a byte) -> 1, 2..127 -> 2, 0 and 1 stay.
    static uint8_t Normalise(int64_t value);

    void ReadDescription(MXMLItem& node) override;
    int32_t OnEvent(MInputEvent& event) override;
    // The hand cursor.
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;
    void LoadDefaultState() override;
    // The style's box look with this box's state and form.
    bool PaintLook(MDrawer& drawer) override;
    // The check mark in a square at the content's left, the caption beside it.
    void PaintContent(MDrawer& drawer) override;

    uint8_t GetState() const { return m_state.Get(); }
    void SetState(const MBoolBinding& state);
    void Toggle();
    // Without an event: back to the default state; a right-button release with only Ctrl
    // resets too. (The context menu of other right releases belongs to the popup layer.)
    void ResetOrMenu(const MInputEvent* event);
    // Throws "Invalid checkbox state to get image to." for a state other than 0, 1, 2.
    MCaptionRef GetStateCaption(int32_t state) const;
    void SetStateCaption(int32_t state, const MCaptionRef& caption);

    MCheckBoxGroup* group = nullptr;
    uint8_t boxFlags = 0;
    uint8_t defaultState = 0;

private:
    friend class MCheckBoxGroup;
    void ApplyState(uint8_t state);
    void RadioRule();

    MBoolBinding m_state;
    bool m_markPainted = false; // by the style's look at the last paint
    MCaptionRef m_captions[3]; // off, on, grayed
    bool m_captionSet[3] = {};
};

// Boxes of which exactly the last changed one is on; the members are not owned.
class MCheckBoxGroup
{
public:
    void Add(MCheckBox* box);
    void Clear();
    MCheckBox* GetCurrent() const { return m_current; }
    const std::vector<MCheckBox*>& GetMembers() const { return m_members; }

private:
    friend class MCheckBox;
    std::vector<MCheckBox*> m_members;
    MCheckBox* m_current = nullptr;
};
