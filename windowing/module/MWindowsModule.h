#pragma once

// The GUI layer of the per-product module object: every product module is a GUI module. It
// holds one reference on the process-wide window manager (made by the first GUI module,
// deleted with the last), owns the GUI root control under which top-level windows are made
// and holds the default style of the product's windows.
//
// Constructed with the module; started by the first plug-in instance that needs its GUI
// (InitGUISubsystem, GUI thread), closed by CloseMWindows, which also runs from the
// destructor.

#include "storage/module/MModule.h"

#include <cstdint>

class MControlBase;
class MStyleBase;
class MWindowSystem;
class MXMLItem;

class MWindowsModule : public MModule
{
public:
    // Creates the window manager or counts one more reference on it; a failure to create it
    // leaves the constructor.
    explicit MWindowsModule(const MString& name);
    ~MWindowsModule() override;

    // Installs the window system, makes the root control and makes or takes the default style
    // (settings: the product's style settings, laid over the loaded ones; style and system may
    // be null). A second call returns at once. On failure: a warning, the partial state
    // removed, the exception passed on.
    void InitGUISubsystem(MXMLItem* settings, MStyleBase* givenStyle, MWindowSystem* system);
    // Deletes the root control and gives the default style back; never throws.
    void CloseMWindows();
    // Fills the item from the style settings file: the product's own, else the shared one.
    // True exactly when the product's file was wanted but missing and the shared one was read.
    bool LoadStyleSettings(MXMLItem& settings);
    // Renames the item "StyleConfiguration" and lets the default style store into it.
    void GetStyleConfiguration(MXMLItem& settings);
    // The style settings file: the product's own (flag set) or the shared one.
    MString GetStyleSettingsPath(bool product) const;
    // Writes the style configuration as XML text (-1: the product flag decides which file).
    void SaveStyleSettings(int32_t which);
    // Makes or shares the default style from the style settings (with the given settings laid
    // over the loaded ones when the product's own file is missing).
    void CreateDefaultStyle(MXMLItem* settings);

    // When the window's minimal size plus the margins does not fit the primary work area:
    // shrinks the default style's size factor step by step, then falls back to the compact
    // style with default colours. True when the window fits (or nothing had to be done).
    bool EnsureWindowFitsTheScreen(MControlBase* window, bool save, int32_t marginX, int32_t marginY);

    // Opens the in-app help for a control (the editor's module provides it; the base has none).
    virtual void ShowHelp(int32_t mode, MControlBase* control)
    {
        (void)mode;
        (void)control;
    }

    MControlBase* rootControl = nullptr;
    MStyleBase* defaultStyle = nullptr;
    // 1 the product's own style settings file, 0 the shared one, -1 loading failed.
    int32_t styleSettingsSource = 0;
    MControlBase* exclusiveWindow = nullptr;
    bool productStyleSettings = true;
    bool saveStyleSettingsAfterFailedLoad = false;

    // Makes the default style at start-up in place of CreateDefaultStyle (the styles layer
    // installs its own, which also knows the embedded style definition); returns the style.
    static MStyleBase* (*defaultStyleMaker)(MWindowsModule* module, MXMLItem* settings);

    // While set, windows are never shrunk to fit the screen (nothing in this product sets it).
    static bool noScreenFitting;
    // The name of the style set's most compact style, the last resort of the screen fit.
    static const char* const kCompactStyleName;
};
