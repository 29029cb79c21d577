#pragma once

// The product: the modular effect fixed to one configuration. The embedded definition says
// which features exist (macro counts, oversampling limit, colours, editor layout); the embedded
// default state says which modules run, in which order and with which settings, and how the
// eight macros drive them. Every host adapter creates it through CreateCustomPlugin.
//
// STATE. The host's state chunk holds only the product's own keys (Store): bypass,
// oversampling step, the current A/B slot, the editor size, the preset names and folders and
// the two macro banks. StoreModular stores the whole chain. A chunk that fails to load throws:
// the interface then reports the failure and restores the settings from before.

#include "modular/host/MModularPlugin.h"
#include "plugin/MPluginSharedSettings.h"
#include "product/ProductMacros.h"
#include "storage/settings/MPackedValueMemo.h"

#include <cstdint>
#include <memory>

class MParameter;
class MPluginEditor;

class CustomPlugin : public MModularEffect
{
public:
    // Editor sizes a state may set; larger or smaller stored sizes are bounded.
    static constexpr int32_t kMaxEditorSide = 8192;

    explicit CustomPlugin(const MInstanceDescriptor& descriptor);
    ~CustomPlugin() override;

    // Builds parameters and macros, then loads the embedded default state (the module chain).
    void Initialize() override;
    // The product's own state (the host's chunk). Throws MException on a bad state; the
    // caller's transaction restores the previous settings.
    int32_t Store(MStoreContext& context) override;
    // The whole modular settings (chain, macros), as a settings file holds them.
    int32_t StoreModular(MStoreContext& context);
    void StoreMultiParameterBank(MStoreContext& context, const char* key, int32_t slot);
    void CreateParameters() override;
    void SetupMultiParameters() override;
    // Only the first "publicmulti" macros may be automated by the host.
    void UpdatePublicMultiParameters();
    // Every table build ends with the automatable flags of UpdatePublicMultiParameters.
    void AdjustParameterFlags() override { UpdatePublicMultiParameters(); }
    double GetCeilingValue() const override;
    // A processor bank's change applies macro index again; false for no such macro or one
    // that drives other macros.
    bool ReapplyMultiParameter(int32_t index) override;

    // Feature set-up from the definition (the first step of initialisation).
    void SetupFeatures();
    static void ReadFeatureFlags(MPluginSharedSettings& settings, const MXMLItem& definitionRoot);

    // The definition's main colours as the GUI's style item ("MainColor0".."MainColor3");
    // false when the style cannot be prepared (no editor then).
    bool ApplyColors(MXMLItem& style);
    // The missing-resource report in the text viewer, the GUI carrying the product's colours.
    void ShowMissingResources(const MString& text) override;
    // The editor hand-off: the skin images registered, the image-based editor made under the
    // editor GUI's root and built from the definition's layout. Throws what the build throws.
    bool PrepareEditor() override { return true; }
    MEditorRoot* CreateEditorControl(const MString& name) override;
    // While the editor shows, the blocks follow the meter macros (see ProductMacroSet); its
    // auxiliary windows (the preset panel) close with it.
    void OnEditorOpening() override;
    void OnEditorClosing() override;

    ProductMacroSet& GetMacros() { return *macros; }
    MParameter* GetCeilingParameter() const { return ceilingParameter; }

    const MPluginSharedSettings* GetSharedSettings() const override { return &shared; }

    MPluginSharedSettings shared;

private:
    MPluginEditor* GetProductEditor() const;
    MParameter* ceilingParameter = nullptr;
    ProductMacroSet* macros = nullptr; // owned by the control sets
    bool editorReadsMeters = false;    // under the editor lock
    // The banks' packed forms: a host saves and restores the same banks again and again.
    MPackedValueMemo bankMemos[2];
    // The GUI reference of the missing-resource viewer, which stays after its call returned;
    // released with the plug-in (never from inside the viewer's own answer).
    std::shared_ptr<void> m_viewerGUI;
};

// The factory every adapter uses. A constructor failure shows "Could not create plugin {0}.
// \n\nError: {1}" and passes the exception on; never returns null.
MAudioPlugin* CreateCustomPlugin(const MInstanceDescriptor& descriptor);

// The embedded trees (binary settings form, zlib-compressed), generated at build time from
// product/data/*.xml.
void LoadProductDefinition(MXMLItem& root);
void LoadProductDefaultState(MXMLItem& root);
