#pragma once

// The window in which the user picks the style of the GUI and its colour scheme: the
// installed styles, a size factor, the five main colours, inverted colours and upper-case
// captions, and named schemes through the scheme presets. Every change is applied at once.
//
// Built from the standard controls that exist: the style list and the size list are rows of
// radio buttons (their selection is an index each), the colours are colour select buttons that
// open the colour editor (each change reaches SetMainColor), the two toggles are switch buttons
// beside them.

#include "core/text/MStringArray.h"
#include "gui/controls/dialogs/MBaseStyleConfiguration.h"

class MButton;
class MColorSelectButton;
struct MEventPayload;
class MPanel;

class MColorSettingsWindow : public MBaseStyleConfiguration
{
public:
    static constexpr int32_t kSizeCount = 11;
    static const int32_t kSizePercent[kSizeCount];
    // "90%": the size list's default item.
    static constexpr int32_t kDefaultSizeItem = 2;

    MColorSettingsWindow(MControl* owner, MTexturedStyle* style);
    ~MColorSettingsWindow() override;

    void Update(bool resetColors, bool reloadOnly) override;

    // The size item for a size factor: the first at least the factor in percent (rounded);
    // 60% and below give the first, above 300% the default item.
    static int32_t SizeItemFor(double factor);
    // Columns of the style list: min(floor(sqrt(n)), 4), at least 1.
    static int32_t StyleColumns(int32_t styleCount);

    // What the colour button of main colour i calls once its editor changed it; applies at once.
    void SetMainColor(int32_t index, MColor colour);
    // The size list's "Default value": back to 90%, applied.
    void ResetSizeToDefault();

    int32_t GetStyleIndex() const { return m_styleIndex; }
    int32_t GetSizeItem() const { return m_sizeItem; }
    const MStringArray& GetStyleNames() const { return m_styleNames; }
    MColor GetMainColor(int32_t index) const { return m_colors[index]; }
    bool IsInverted() const { return m_inverted != 0; }
    bool IsUpperCase() const { return m_upperCase != 0; }
    MPanel* GetStylesPanel() const { return m_styles; }

private:
    void OnStyleClicked(struct MPointEventPayload*);
    void OnValueClicked(struct MPointEventPayload*);
    void OnCancelClicked(struct MPointEventPayload*);
    void OnColorChanged(MEventPayload* payload);
    void CopyFromStyle();
    void SelectedStyleName(MString& name) const;

    MPanel* m_styles = nullptr;
    MStringArray m_styleNames;
    int32_t m_styleIndex = -1;
    int32_t m_sizeItem = kDefaultSizeItem;
    uint8_t m_inverted = 0;
    uint8_t m_upperCase = 0;
    MColor m_colors[5];
    MColorSelectButton* m_colorButtons[5] = {};
};

// Makes the colour settings window the textured style's settings window.
void MInstallColorSettingsWindow();
