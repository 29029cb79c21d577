#pragma once

// The root window of the product's image-based editor. It shows the "Background" image scaled
// to the window, places every control the layout builder made at its rectangle in
// reference-image pixels times the current scale, keeps the image's aspect ratio while the
// user resizes it and reports its size to the host. BuildGUI fills it from the definition's
// layout (MPluginEditorBuild.cpp: keys, control kinds, command targets); the settings menu,
// settings files and the A/B copy are in MPluginEditorMenu.cpp.
//
// The reference image is drawn at half its pixel size on a display of scale 1: the 1600 by
// 1280 background opens at 800 by 640.
//
// THREADS. GUI thread only. The editor's timer refreshes the controls from the macros (host
// automation, meters, bypass) without touching the audio thread's locks.

#include "core/events/MEvent.h"
#include "graphics/images/MImageRegistry.h"
#include "graphics/raster/MColor.h"
#include "gui/editor/MPluginWindow.h"
#include "windowing/manager/MTimer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class MBarIndicator;
class MBarSourceDual;
class MEditorControlView;
class MEditorAnalyzerDisplay;
class MEditorTunerDisplay;
class MMultiParameter;
class MParameter;
class MPopupMenuList;
class MPresetPanel;
class MSkinControl;
class MValueControl;
class MXMLItem;

// A macro as the editor binds it: the multiparameter and its host row (row may be null).
struct MEditorMacro
{
    MMultiParameter* multi = nullptr;
    MParameter* row = nullptr;
};

class MPluginEditor : public MPluginWindow
{
public:
    struct Placement
    {
        MControl* control = nullptr;
        double* scaleTarget = nullptr; // a pair of doubles in the control, or null
        MRect rect;                    // inclusive, reference-image pixels
        MParameter* parameter = nullptr; // the host row the control drives, or null
    };
    // Main-menu codes (OnMenuCommand): the values of the menu's rows.
    enum MenuCode : int32_t
    {
        MenuNone = -1,      // closed without a choice; a separator row
        MenuSize50 = 0,     // 0 to 4: the editor at 50 %, 75 %, 100 %, 150 %, 200 %
        MenuSize200 = 4,
        MenuWWW = 200,
        MenuDocumentation = 201,
        MenuSupport = 202,
        MenuPresetsFolder = 203,
        MenuVersion = 204,
        MenuSaveScreenshot = 210,
        MenuCopySettings = 220,
        MenuPasteSettings = 221,
        MenuGPU = 300,
        MenuSleepOnSilence = 301,
        MenuSleepStatus = 302,
        MenuTabletMode = 303,
        MenuMacroSwitch = 1000, // + k: the k-th macro switch of the definition's "menu" items
        MenuOversampling = 2000, // + n: oversampling factor 2^n (0 off)
    };

    // images: the image map the plug-in's images are registered in (the global one by default).
    MPluginEditor(MControl* parent, const MString& id, MAudioPlugin* plugin, std::vector<MEditorMacro> macros,
                  MImageMap* images);
    ~MPluginEditor() override;

    // Builds the editor from the layout item (null: the plug-in definition's root). Throws
    // MException ("Main image is not available.", "Error loading control {0} of type {1}.
    // \n\nError: {2}"); controls built before a failing item stay. A nested build returns.
    void BuildGUI(MXMLItem* layout);
    // The builder's own item kinds into the control registry (once; BuildGUI makes sure).
    static void InstallBuildKinds();
    // Empties the editor: controls, placements, views.
    void ClearGUI();

    uint8_t GetResizable() override { return 3; }
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    MSize ConstrainSize(MSize proposed) override;
    int32_t OnEvent(MInputEvent& event) override;

    // The timer's step, for what only polling sees (the bound controls follow their parameters
    // by themselves): meters show the levels the audio thread set, order items and title
    // switches follow their macros, bypass hides what hides on bypass, the preset name follows
    // the current preset. True when anything was repainted.
    bool Refresh();

    // --- menu and settings files (MPluginEditorMenu.cpp) ---
    // The main menu's rows in order: caption, code (MenuNone for a separator) and the standard
    // icon's keyword ("checkboxon" / "checkboxoff" for the switches).
    struct MenuItem
    {
        MString caption;
        int32_t code = MenuNone;
        const char* icon = "";
        bool IsChecked() const { return icon == std::string_view("checkboxon"); }
    };
    // Throws for a "menu" item of the definition without "target" or with a macro number that
    // does not exist.
    std::vector<MenuItem> GetMenuItems();
    // Shows the menu at the pointer and returns; the chosen code runs when the menu ends (errors
    // go to ReportError). A menu still open is closed first.
    void OnSettingsMenu();
    // The settings menu while it is shown (null: none).
    MPopupMenuList* GetOpenMenu() const;
    // Runs a menu code; a code without an entry does nothing.
    void OnMenuCommand(int32_t code);
    void SwitchToNextGUI();
    // Posted by the "gui" control; runs SwitchToNextGUI from the event queue.
    MBareEvent nextGUIEvent;
    // The editor at a percentage of its natural size (the background image at half size on a
    // display of scale 1), shrunk as a whole to fit the work area; the host is asked to resize
    // its window to it.
    void SetZoom(int32_t percent);
    // The zoom steps of the menu, in percent of the natural size.
    static constexpr int32_t kZoomPercents[5] = {50, 75, 100, 150, 200};
    // The window size of a zoom step (before fitting to the work area).
    MSize GetZoomSize(int32_t percent);
    // A size a host proposes, moved to the nearest zoom step (the aspect's leading side decides).
    MSize SnapToZoomStep(MSize proposed);
    // Half the natural size: no stored or requested size goes below it.
    MSize GetMinimumSize() const;
    // The window takes the size: a native window's bounds follow and the host hears the size
    // (once per size, MPluginWindow::OnResize); then it is laid out again.
    void ResizeWindow(MSize pixels);
    // The plug-in's stored size, when a loaded state changed it since the editor wrote it last:
    // kept at the aspect, at least the minimum and fitted to the work area, then taken.
    void ApplyStoredSize();
    // The settings text: "$" + Base64 of the compressed settings tree (root "settings").
    MString GetSettingsText();
    // Loads a settings text; anything but a "settings" tree with content throws ("Invalid
    // settings data.") and changes nothing.
    void LoadSettingsText(const MString& text);
    // Settings files: written to a temporary file in the same folder, then renamed over.
    void SaveSettingsFile(const MString& path);
    void LoadSettingsFile(const MString& path);
    // The copy-A/B control: Ctrl saves, else Alt loads (through the file dialog hook), else
    // the active A/B slot is copied to the other.
    void OnCopyABClick(uint8_t keyState);
    void OpenHelpPage();
    void SendEmail();
    // The definition's "www" address.
    void OpenWebPage();
    // The preset name's click: closes the preset panel when it is shown, otherwise opens a
    // fresh one (its lists as the files are now); the panel, or null when it was closed. The
    // panel closes with the editor too.
    // at: the control that opened it, which the panel opens below (null: where it was).
    MPresetPanel* TogglePresetPanel(MControl* at = nullptr);
    void ClosePresetPanel();
    MPresetPanel* GetPresetPanel() const { return m_presetPanel.get(); }

    // The desktop's folder and web page openers (unset: the shell); tests record them.
    std::function<void(const MString&)> openFolder;
    // The settings file to save or load: the framework's file dialog "SaveSettings", through the
    // services; chosen runs only with a chosen path.
    void ChooseSettingsFile(bool save, std::function<void(const MString& path)> chosen);
    // An error of a menu or control action: the services' error box over the editor.
    void ReportError(const MString& text);
    std::function<void(const MString&)> openAddress;
    // The product's constants the menu shows and opens: the publisher's web host and the version.
    MString productWebAddress{"https://www.farrowdyne.com"};
    MString versionText{"2.8"};

    // --- state, public for the builder and tests ---
    MImageSet background;
    int32_t bottomStretch = 0;
    MColor bottomColor;
    std::vector<Placement> placements;
    double baseScale[2] = {0.0, 0.0};
    double placementScale[2] = {1.0, 1.0};
    MRect imageRect{0, 0, -1, -1};
    int32_t guiIndex = 0;
    int32_t guiCount = 1;
    MSize GetReferenceSize() const;
    // The window system's display scale for the window (its default before a native window).
    double GetDisplayScale();
    const std::vector<MEditorMacro>& GetMacros() const { return m_macros; }
    MControl* FindControl(const MString& target) const;
    // The bar meter of a "meter" item, null for none.
    MBarIndicator* FindMeter(const MString& target) const;
    const std::vector<MEditorAnalyzerDisplay*>& GetAnalyzers() const { return m_analyzers; }
    const std::vector<MEditorTunerDisplay*>& GetTuners() const { return m_tuners; }
    // The host row of the topmost visible control at the point (window pixels), or null.
    MParameter* ParameterAt(MPoint point) const;

private:
    friend class MEditorBuilder;
    void OnTimer(MEventPayload*);
    void FallIdleMeters();
    void OnNextGUI(MEventPayload*) { SwitchToNextGUI(); }
    void OnCommandClick(MEventPayload* payload);
    MString CurrentPresetText();
    // True when the bank or its first folder or name moved since the last call.
    bool PresetTextSourcesMoved();

    std::vector<MEditorMacro> m_macros;
    MImageMap* m_images;
    std::vector<MControl*> m_hideOnBypass;
    std::vector<MSkinControl*> m_commands;
    uint32_t m_orderChangesSeen = 0; // MOrderControl::CountLinkedChanges at the last look
    // What the preset display's text was last made from (bank -1: not yet made).
    int32_t m_shownPresetBank = -1;
    MString m_shownPresetFolder, m_shownPresetName;
    MSkinControl* m_presetDisplay = nullptr;
    // The macros' views of their controls, the title enable switches with the value last seen,
    // and the meters with the records they show (their bars are the editor's children).
    std::vector<std::unique_ptr<MEditorControlView>> m_views;
    std::vector<std::pair<MMultiParameter*, double>> m_titleSwitches;
    struct Meter
    {
        MMultiParameter* multi;
        int32_t record; // which of the macro's meter records
        MBarIndicator* bar;
        std::unique_ptr<MBarSourceDual> source;
    };
    std::vector<Meter> m_meters;
    // Controls of meter macros: the level the audio thread set on the macro reaches an image
    // control's value, and repaints a strip control that reads it, on the timer (the macro's
    // host row has no other road from the audio).
    struct MeterControl
    {
        MValueControl* control;
        MMultiParameter* multi;
        double shown;
    };
    std::vector<MeterControl> m_meterControls;
    int64_t m_lastMeterTick = 0;
    // The analysis displays of the last build (the editor's children).
    std::vector<MEditorAnalyzerDisplay*> m_analyzers;
    std::vector<MEditorTunerDisplay*> m_tuners;
    // The stored size as a window size; {0, 0} when none is stored.
    MSize StoredSizeInPixels();
    // The size scaled as a whole (each side clamped alone would lose the aspect) to fit the
    // work area less what the host's window adds around the editor: a host window taller than
    // the screen is cut by the desktop, and the editor with it.
    MSize FitToRoom(MSize wanted);
    // What the layout pass last wrote as the plug-in's stored size.
    MSize m_storedWritten{0, 0};
    bool m_bypassShown = false;
    std::unique_ptr<MPresetPanel> m_presetPanel;
    MControlWatch m_openMenu;
    MTimer m_timer;
};
