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
#include <vector>

class MControlLink;
class MMultiParameter;
class MParameter;
class MSkinControl;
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
    // Main-menu codes (OnMenuCommand).
    enum MenuCode : int32_t
    {
        MenuNone = 0,
        MenuCopySettings = 1,
        MenuPasteSettings = 2,
        MenuSaveSettings = 3,
        MenuLoadSettings = 4,
        MenuUndo = 5,
        MenuRedo = 6,
        MenuDefaultSettings = 7,
        MenuOpenGL = 8,
        MenuSleepOnSilence = 9,
        MenuTabletMode = 10,
        MenuNextGUI = 11,
        MenuHelp = 12,
        MenuSupport = 13,
        MenuProductPage = 14,
        MenuSaveScreenshot = 15,
    };

    // images: the image map the plug-in's images are registered in (the global one by default).
    MPluginEditor(MControl* parent, const MString& id, MAudioPlugin* plugin, std::vector<MEditorMacro> macros,
                  MImageMap* images);
    ~MPluginEditor() override;

    // Builds the editor from the layout item (null: the plug-in definition's root). Throws
    // MException ("Main image is not available.", "Error loading control {0} of type {1}.
    // \n\nError: {2}"); controls built before a failing item stay. A nested build returns.
    void BuildGUI(MXMLItem* layout);
    // Empties the editor: controls, placements, links.
    void ClearGUI();

    uint8_t GetResizable() override { return 3; }
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    MSize ConstrainSize(MSize proposed) override;
    int32_t OnEvent(MInputEvent& event) override;

    // The timer's step: linked controls follow their macros, bypass hides what hides on bypass,
    // the preset name follows the current preset. True when anything was repainted.
    bool Refresh();

    // --- menu and settings files (MPluginEditorMenu.cpp) ---
    // The main menu's items in order ({caption, code}; code < 0 a separator, checked items
    // carry the check in `checked`).
    struct MenuItem
    {
        MString caption;
        int32_t code = 0;
        bool checked = false;
        bool checkable = false;
    };
    std::vector<MenuItem> GetMenuItems();
    // Shows the menu (through showMenu) and runs the chosen code; errors go to showError.
    void OnSettingsMenu();
    // The GUI's popup menu of the items at the pointer; the chosen code, 0 for none.
    int32_t ShowPopupMenu(const std::vector<MenuItem>& items);
    // Runs a menu code. Throws MException for an unknown code.
    void OnMenuCommand(int32_t code);
    void SwitchToNextGUI();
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

    // Hooks of the dialogs the editor opens (a host's GUI or a test answers them). showMenu
    // returns the chosen code (0: none); by default it is the GUI's popup menu at the pointer.
    // chooseFile returns the path (empty: cancelled). showError unset: ReportError shows the
    // error box over the editor.
    std::function<int32_t(const std::vector<MenuItem>&)> showMenu;
    std::function<MString(bool save)> chooseFile;
    std::function<void(const MString&)> showError;
    // An error of a menu or control action: through showError, or modally in an error box.
    void ReportError(const MString& text);
    std::function<void(const MString&)> openAddress;
    // The "Save screenshot" row's save dialog ("PNG files"; empty: cancelled; unset: the
    // action chooses nothing) and the question before an existing file is replaced (unset: the
    // question box over the editor).
    std::function<MString()> chooseScreenshotFile;
    std::function<bool(const MString& question)> askReplace;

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
    const std::vector<std::unique_ptr<MControlLink>>& GetLinks() const { return m_links; }
    // The macro row's link (null: none).
    MControlLink* FindLink(int32_t macroIndex) const;
    MControl* FindControl(const MString& target) const;
    // The host row of the topmost visible control at the point (window pixels), or null.
    MParameter* ParameterAt(MPoint point) const;

private:
    friend class MEditorBuilder;
    void OnTimer(MEventPayload*);
    void OnCommandClick(MEventPayload* payload);
    MString CurrentPresetText();

    std::vector<MEditorMacro> m_macros;
    MImageMap* m_images;
    std::vector<std::unique_ptr<MControlLink>> m_links;
    std::vector<MControl*> m_hideOnBypass;
    std::vector<MSkinControl*> m_commands;
    MSkinControl* m_presetDisplay = nullptr;
    bool m_bypassShown = false;
    MTimer m_timer;
};
