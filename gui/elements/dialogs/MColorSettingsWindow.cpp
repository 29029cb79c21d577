/*
 * Builds the style window from radio buttons, colour buttons and switches tied to member
 * variables, which hold the user's current choice. A click or colour change ends in Update, which
 * lets the style write its settings, overwrites them with those members, loads the result back and
 * applies it. CopyFromStyle goes the other way and refreshes the colours and toggles from the
 * style, at construction and when a style change or reload may have altered them. The selected
 * style's name is handed to the presets after each update.
 */
#include "gui/elements/dialogs/MColorSettingsWindow.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/presets/MPresetBar.h"
#include "gui/elements/editors/MColorEditor.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/styles/MStyleKeys.h"
#include "gui/styles/MTexturedStyle.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Must stay in ascending order, since SizeItemFor takes the first entry that is large enough.
// Moving the 90 means changing kDefaultSizeItem too.
const int32_t MColorSettingsWindow::kSizePercent[kSizeCount] = {60, 80, 90, 100, 120, 140, 160, 180, 200, 250, 300};

namespace
{
// In the order of m_colors, the style's mainColorsAsSet and the numbered MainColor attributes; the
// index ties them together.
const char* const kColorLabels[5] = {"Background", "Title & border", "Text & shapes", "Highlights",
                                     "Inactive window overlay"};

MString Text(const char* text)
{
    return MString::FromCString(text);
}

MXMLKey Key(const char* name)
{
    return MXMLKey(Text(name));
}

template <class L, class... A> L* AddLayoutTo(MControl* owner, A... args)
{
    auto layout = std::make_unique<L>(owner, args...);
    L* raw = layout.get();
    owner->AddLayout(std::move(layout));
    return raw;
}

// The buttons of a group share one integer, and the button whose value equals it is the selected
// one. The integer must outlive the buttons, so the callers pass members of the window.
MButton* RadioButton(MControl* parent, const MString& id, const MString& caption, int32_t* group, int32_t value)
{
    auto* button = new MButton(parent, id, MCaptionRef(caption, 24));
    button->buttonFlags |= MButton::Switchable;
    button->SetRadioGroupValue(group);
    button->SetRadioValue(value);
    return button;
}

// Closes the buttons of one radio group into a ring, so a change repaints the one it leaves.
void Ring(const std::vector<MButton*>& buttons)
{
    // The modulo leads the last button back to the first and a single button to itself; with no
    // buttons the body never runs.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->SetNextInGroup(buttons[(i + 1) % buttons.size()]);
}
} // namespace

// A factor of 1.1 gives 110, and the first entry not below it is 120, item 4; 3.5 passes the whole
// table and gives the default item.
int32_t MColorSettingsWindow::SizeItemFor(double factor)
{
    // Without rounding, a product a hair above 140 would select 160.
    const double e = std::nearbyint(factor * 100.0);
    // Written as a negation so that a NaN factor also lands on the first item.
    if (!(e > kSizePercent[0]))
        return 0;
    for (int32_t i = 0; i < kSizeCount; ++i)
        if (kSizePercent[i] >= e)
            return i;
    return kDefaultSizeItem;
}

int32_t MColorSettingsWindow::StyleColumns(int32_t styleCount)
{
    // No style file installed (the embedded style alone) still makes a one-column list.
    const int32_t root = int32_t(std::floor(std::sqrt(double(std::max(0, styleCount)))));
    // Ten styles have a root of 3 and get three columns; thirty have 5, cut to 4.
    return std::clamp(root, 1, 4);
}

MColorSettingsWindow::MColorSettingsWindow(MControl* owner, MTexturedStyle* style)
    : MBaseStyleConfiguration(owner, style)
{
    for (MColor& c : m_colors)
        c = MColor{255, 255, 255, 255};
    // Added before the column so that the Ok and Cancel row, created last, gets its strip first.
    MSideLayout* bottom = AddLayoutTo<MSideLayout>(this, int32_t(3));
    MObjectLayout* column = AddLayoutTo<MObjectLayout>(this, int32_t(1));

    // A style's position in this list is its radio value and thus the meaning of m_styleIndex.
    style->GetStyleNames(m_styleNames);
    m_styles = new MPanel(this, Text("Styles"), false);
    m_styles->minimalClientSize = MSize{300, 200};
    m_styles->SetFont(5); // large2
    MGridLayout* grid = AddLayoutTo<MGridLayout>(m_styles, StyleColumns(m_styleNames.GetCount()));
    std::vector<MButton*> group;
    for (int32_t i = 0; i < m_styleNames.GetCount(); ++i)
    {
        MButton* item = RadioButton(m_styles, MStyleNumbered("style", i), m_styleNames[i], &m_styleIndex, i);
        item->onClick.Connect(this, &MColorSettingsWindow::OnStyleClicked);
        grid->Add(item);
        // With several equal names the last one wins.
        if (CompareNoCase(m_styleNames[i], style->GetStyleName()) == 0)
            m_styleIndex = i;
        group.push_back(item);
    }
    Ring(group);
    column->Add(m_styles);

    auto* sizePanel = new MPanel(this, Text("size"), true);
    sizePanel->SetCaption(Text("Size"), 2);
    sizePanel->layoutRatioY = 0;
    column->Add(sizePanel);
    MGridLayout* sizeGrid = AddLayoutTo<MGridLayout>(sizePanel, int32_t(2));
    // Set before the buttons that share it are made; a factor between two entries shows as the
    // larger one.
    m_sizeItem = SizeItemFor(style->resize);
    sizeGrid->Add(new MLabel(sizePanel, Text("ResizeLabel"), MCaptionRef::FromText("Resize", 24)));
    auto* sizes = new MPanel(sizePanel, Text("Resize"), false);
    MGridLayout* sizeRow = AddLayoutTo<MGridLayout>(sizes, kSizeCount);
    // Emptied, or the size buttons would join the ring of the style buttons.
    group.clear();
    for (int32_t i = 0; i < kSizeCount; ++i)
    {
        MString caption = MString::FromInteger(kSizePercent[i], 10, 0, u'0');
        caption.Append("%");
        MButton* item = RadioButton(sizes, MStyleNumbered("size", i), caption, &m_sizeItem, i);
        item->onClick.Connect(this, &MColorSettingsWindow::OnValueClicked);
        sizeRow->Add(item);
        group.push_back(item);
    }
    Ring(group);
    sizeGrid->Add(sizes);

    auto* colors = new MPanel(this, Text("colors"), true);
    colors->SetCaption(Text("Color settings"), 2);
    colors->layoutRatioY = 0;
    colors->SetHelp(Text("<name>Color settings panel</name> contains additional visual settings for the selected "
                         "style, mainly colors. The presets here are the color schemes (palettes) of the selected "
                         "style, organised in folders; they can be exported and imported. The first 8 schemes of "
                         "the root folder (counted across, then down) serve the default style, chosen by the "
                         "product's category. Recommended colors per category: blue for dynamics, green for "
                         "equalization and filtering, brown for reverb and delay, grey-blue for modulation, red for "
                         "limiting, saturation and distortion, cyan-yellow for stereo, purple-pink for time, pitch "
                         "and unison, and grey for utilities and tools. Depending on the style, the distinguishing "
                         "color is the Background color, the Highlights color or both."));
    column->Add(colors);
    m_presets.CreatePresetBar(1, true, true);
    MPresetBar::AddTo(colors, m_presets);
    // The colour buttons do not exist yet, so this fills only the members, which the loop below
    // needs for the buttons' starting colours.
    CopyFromStyle();
    MGridLayout* colorGrid = AddLayoutTo<MGridLayout>(colors, int32_t(4));
    for (int32_t i = 0; i < 5; ++i)
    {
        colorGrid->Add(new MLabel(colors, MStyleNumbered("colorlabel", i), MCaptionRef::FromText(kColorLabels[i], 24)));
        auto* button = new MColorSelectButton(colors, MStyleNumbered("maincoloreditor", i),
                                              MColorBinding::Value(m_colors[i].Word()));
        button->minimalClientSize.height = 32;
        button->SetFlag(EnableSaveState, false);
        button->SetHelp(Text("<name>Color</name> button shows a color editor to configure particular color."));
        button->changeEvent.Connect(this, &MColorSettingsWindow::OnColorChanged);
        m_colorButtons[i] = button;
        colorGrid->Add(button);
    }
    // The field pointer names the member the switch flips, which Update reads afterwards, so one
    // click handler serves both toggles.
    struct Toggle
    {
        const char* id;
        const char* caption;
        uint8_t* field;
        const char* help;
    };
    for (const Toggle& t :
         {Toggle{"InvertColors", "Invert", &m_inverted,
                 "<name>Invert</name> button toggles between the normal and inverted state, where bright colors "
                 "become dark and vice versa."},
          Toggle{"EnableUpperCase", "Upper-case", &m_upperCase,
                 "<name>Upper-case</name> button enables the upper-case transformation, which makes most labels "
                 "displayed in upper-case."}})
    {
        auto* button = new MButton(colors, Text(t.id), MCaptionRef::FromText(t.caption, 24));
        button->buttonFlags |= MButton::Switchable;
        button->switched.Assign(MBoolBinding::Outside(t.field));
        button->SetHelp(Text(t.help));
        // The two toggles fill the colour grid's last row (the framework has no caption-bar
        // buttons for panels yet).
        colorGrid->Add(button);
        button->onClick.Connect(this, &MColorSettingsWindow::OnValueClicked);
    }

    MButton* ok = MButton::CreateStandard(this, Text("ok"), MButton::Ok);
    ok->minimalClientSize.height = 24;
    ok->modalValue = 1;
    ok->SetHelp(Text("<name><img icon=ok> Ok</name> button accepts the settings and closes the window."));
    MButton* cancel = MButton::CreateStandard(this, Text("cancel"), MButton::Cancel);
    cancel->minimalClientSize.height = 24;
    cancel->modalValue = 0;
    cancel->onClick.Connect(this, &MColorSettingsWindow::OnCancelClicked);
    cancel->SetHelp(Text("<name><img icon=cancel> Cancel</name> button cancels any changes."));
    bottom->Add(ok);
    bottom->Add(cancel);

    MString name;
    SelectedStyleName(name);
    m_presets.SetStyleName(name);
}

MColorSettingsWindow::~MColorSettingsWindow() = default;

void MColorSettingsWindow::SelectedStyleName(MString& name) const
{
    // The index is -1 when no installed name matches the style; the name is then empty.
    name = m_styleIndex >= 0 && m_styleIndex < m_styleNames.GetCount() ? m_styleNames[m_styleIndex] : MString();
}

void MColorSettingsWindow::CopyFromStyle()
{
    // The members are set before the buttons, so a change event raised by StoreColor would find
    // equal colours in OnColorChanged and stop there. The null test below covers the call from the
    // constructor.
    std::copy(m_style->mainColorsAsSet, m_style->mainColorsAsSet + 5, m_colors);
    m_inverted = m_style->invertColors ? 1 : 0;
    m_upperCase = m_style->enableUpperCase ? 1 : 0;
    for (int32_t i = 0; i < 5; ++i)
        if (m_colorButtons[i])
            m_colorButtons[i]->StoreColor(m_colors[i].Word());
}

// With both flags false the members win and are written over the style's settings. With
// resetColors the new style brings its own colours, which are copied back into the members. With
// reloadOnly the members are not written at all: the style reloads its own stored settings and the
// colours and toggles follow.
void MColorSettingsWindow::Update(bool resetColors, bool reloadOnly)
{
    MXMLItem settings(Text("StyleConfiguration"));
    // Starting from everything the style stores keeps the settings this window does not edit.
    m_style->StoreSettings(settings);
    if (!reloadOnly)
    {
        MString name;
        SelectedStyleName(name);
        settings.SetAttributeText(Key("Style"), name);
        // A new style starts from its own colours (or the scheme "ColorScheme" names): the
        // colours stored above must not follow it there.
        for (int32_t i = 0; i < 5; ++i)
            if (resetColors)
                settings.RemoveAttribute(MXMLKey(MStyleNumbered("MainColor", i)));
            else
                settings.SetAttributeText(MXMLKey(MStyleNumbered("MainColor", i)), MColor::ToHex(m_colors[i]));
        // Percent back to factor, as in 120 to 1.2; the clamp keeps the table access in range
        // whatever m_sizeItem holds.
        settings.SetAttributeDouble(Key("Resize"), kSizePercent[std::clamp(m_sizeItem, 0, kSizeCount - 1)] * 0.01);
        settings.SetAttributeInt(Key("InvertColors"), m_inverted ? 1 : 0);
        settings.SetAttributeInt(Key("EnableUpperCase"), m_upperCase ? 1 : 0);
        if (resetColors)
            settings.SetAttributeInt(Key("SetDefaultColors"), 1);
    }
    MakeModuleStyleUnique();
    m_style->LoadStyle(settings);
    Apply(false);
    if (resetColors || reloadOnly)
        CopyFromStyle();
    MString name;
    SelectedStyleName(name);
    m_presets.SetStyleName(name);
}

void MColorSettingsWindow::OnStyleClicked(MPointEventPayload*)
{
    Update(true, false);
}

// Serves the size buttons and both toggles, since Update reads all their members anyway.
void MColorSettingsWindow::OnValueClicked(MPointEventPayload*)
{
    Update(false, false);
}

void MColorSettingsWindow::OnCancelClicked(MPointEventPayload*)
{
    Cancel();
}

// An index outside 0 to 4 is ignored. The button is updated as well, so a call that did not start
// from it leaves it with the right colour.
void MColorSettingsWindow::SetMainColor(int32_t index, MColor colour)
{
    if (index < 0 || index >= 5)
        return;
    m_colors[index] = colour;
    if (m_colorButtons[index])
        m_colorButtons[index]->StoreColor(colour.Word());
    Update(false, false);
}

// Finds the button by its address in the payload's sender. The comparison ends the round when the
// colour is already known, so storing a colour from code does not apply the settings a second
// time.
void MColorSettingsWindow::OnColorChanged(MEventPayload* payload)
{
    for (int32_t i = 0; i < 5; ++i)
        if (payload && m_colorButtons[i] && payload->sender == static_cast<void*>(m_colorButtons[i]))
        {
            const MColor colour = MColor::FromWord(m_colorButtons[i]->GetColor());
            if (!(colour == m_colors[i]))
                SetMainColor(i, colour);
            return;
        }
}

void MColorSettingsWindow::ResetSizeToDefault()
{
    // Item 2 stands for 90, so Update writes a Resize of 0.9.
    m_sizeItem = kDefaultSizeItem;
    Update(false, false);
}

namespace
{
MControl* MakeColorSettingsWindow(MControl* parent, MTexturedStyle* style)
{
    return new MColorSettingsWindow(parent, style);
}
} // namespace

void MInstallColorSettingsWindow()
{
    MTexturedStyle::settingsWindowMaker = &MakeColorSettingsWindow;
}
