// The product's hand-off to the GUI: the style colours and the image-based editor.

#include "product/CustomPlugin.h"

#include "core/errors/MException.h"
#include "gui/editor/MEditorGUI.h"
#include "gui/editor/MEditorRootControl.h"
#include "gui/editor/MPluginEditor.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/framework/names/MKeywords.h"
#include "plugin/MPluginDefinition.h"
#include "product/ProductSkin.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

bool CustomPlugin::ApplyColors(MXMLItem& style)
{
    try
    {
        style.Clear();
        style.SetName(MString("D"));
        for (int32_t n = 0; n < 4; ++n)
        {
            MString key("color");
            key.Append(MString::FromInteger(n, 10, 0, u' '));
            const MXMLAttribute* color = definition->root.FindAttribute(MXMLKey(key));
            if (!color)
                continue;
            MString main("MainColor");
            main.Append(MString::FromInteger(n, 10, 0, u' '));
            style.SetAttributeText(MXMLKey(main), color->value.ToString());
        }
        return true;
    }
    catch (const MException&)
    {
        MModule::ShowWarning(
            MString("Could not load the required resources. The software hasn't been installed "
                    "correctly. Please reinstall the software and contact our support if that "
                    "doesn't help."));
        return false;
    }
}

MEditorRoot* CustomPlugin::CreateEditorControl(const MString& name)
{
    RegisterProductSkinImages();
    DecodeProductSkinAhead();
    std::vector<MEditorMacro> list;
    for (int32_t i = 0; i < macros->GetCount(); ++i)
        list.push_back({&(*macros)[i], &(*macros)[i].row});
    // The definition's colours go to the style when this editor starts the GUI.
    MXMLItem colours;
    if (!ApplyColors(colours))
        return nullptr;
    MControl* parent = MEditorGUI::Acquire(&colours);
    MPluginEditor* editor = nullptr;
    try
    {
        editor = new MPluginEditor(parent, name, this, std::move(list), nullptr);
    }
    catch (...)
    {
        MEditorGUI::Release();
        throw;
    }
    // The root owns the editor and the GUI reference from here on, also when the build throws.
    auto root = std::make_unique<MEditorRootControl>(editor);
    editor->BuildGUI(nullptr);
    return root.release();
}

void CustomPlugin::ShowMissingResources(const MString& text)
{
    MXMLItem colours;
    if (!ApplyColors(colours))
        return;
    MControl* guiRoot = MEditorGUI::Acquire(&colours);
    struct Reference
    {
        ~Reference() { MEditorGUI::Release(); }
    };
    m_viewerGUI = std::make_shared<Reference>();
    // Over the editor when one is open, else over the GUI's root.
    MControl* parent = guiRoot;
    if (auto* root = dynamic_cast<MEditorRootControl*>(GetEditorRoot()))
        if (root->GetWindow())
            parent = root->GetWindow();
    const MCaptionRef find =
        MCaptionRef::FromIconAndText(MString("Find"), MKeywords::IconIndex("search"), MCaption::ImageLeft);
    MMessageBox::ShowTextViewer(parent, MCaptionRef(text, 8), MString("Errors"), true, find, MCaptionRef());
}

MPluginEditor* CustomPlugin::GetProductEditor() const
{
    auto* root = dynamic_cast<MEditorRootControl*>(GetEditorRoot());
    return root ? dynamic_cast<MPluginEditor*>(root->GetWindow()) : nullptr;
}

void CustomPlugin::OnEditorOpening()
{
    if (!macros || editorReadsMeters)
        return;
    macros->AddMeterReader();
    editorReadsMeters = true;
    // The meter displays take the reading before the first paint, not at the timer's step.
    if (MPluginEditor* editor = GetProductEditor())
        editor->Refresh();
}

void CustomPlugin::OnEditorClosing()
{
    if (macros && editorReadsMeters)
        macros->RemoveMeterReader();
    editorReadsMeters = false;
    if (MPluginEditor* editor = GetProductEditor())
        editor->ClosePresetPanel();
}
