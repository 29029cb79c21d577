#include "gui/controls/dialogs/MBaseStyleConfiguration.h"

#include "gui/styles/MTexturedStyle.h"
#include "windowing/manager/MWindows.h"
#include "windowing/module/MWindowsModule.h"

#include <algorithm>

namespace
{
MControl* RootOf(MControl* control)
{
    while (control && control->GetParent())
        control = control->GetParent();
    return control;
}
} // namespace

MBaseStyleConfiguration::MBaseStyleConfiguration(MControl* owner, MTexturedStyle* style)
    : MControl(RootOf(owner), MString("MBaseStyleConfiguration")), m_style(style)
{
    CreateWindow(owner, MString("Style configuration"), 1, MPoint{0, 0}, MSize{1, 1}, false);
    SetFlag(AutoSaveState, true);
    SetFlag(SaveWindowSize, false);
    SetFlag(SaveChildStates, false);
    SetFlag(CloseOnDeactivation, false);
    this->style = style;
    style->StoreSettings(m_snapshot);
    m_presets.style = style;
    m_presets.presetLoaded.Connect(this, &MBaseStyleConfiguration::OnPresetLoaded);
}

MBaseStyleConfiguration::~MBaseStyleConfiguration() = default;

void MBaseStyleConfiguration::OnPresetLoaded(MEventPayload*)
{
    Update(false, true);
}

void MBaseStyleConfiguration::MakeModuleStyleUnique()
{
    MWindows* manager = MWindows::Instance.load();
    MWindowsModule* module = m_style->module;
    if (manager && module && module->defaultStyle)
        module->defaultStyle = manager->MakeStyleUnique(module->defaultStyle);
}

void MBaseStyleConfiguration::Apply(bool makeUnique)
{
    if (makeUnique)
        MakeModuleStyleUnique();
    MSize remembered;
    if (presetWindow && presetWindow->Is(Visible) && presetWindow->size.width > 0 && presetWindow->size.height > 0)
        remembered = presetWindow->size;
    m_style->ReadElements(m_style->module);
    if (MWindows* manager = MWindows::Instance.load())
        manager->UpdateStyle(m_style);
    if (remembered.width > 0)
    {
        // Restyling never shrinks the preset window.
        presetWindow->SetSize(std::max(presetWindow->size.width, remembered.width),
                              std::max(presetWindow->size.height, remembered.height));
        presetWindow->ActivateWindow();
        return;
    }
    ActivateWindow();
}

void MBaseStyleConfiguration::Cancel()
{
    MakeModuleStyleUnique();
    m_style->LoadStyle(m_snapshot);
    Apply(true);
    EndModal(2);
}
