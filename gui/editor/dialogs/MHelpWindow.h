#pragma once

// The in-app help: the help of one control (and, for a window or panel that collects it, of its
// parts) as one rich-text page in a modal information box titled "Help". The GUI module's
// ShowHelp comes here (MHelpModule), so any window asks for help without knowing the editor.
// GUI thread only.

#include "core/text/MString.h"
#include "windowing/module/MWindowsModule.h"

class MControl;

class MHelpWindow
{
public:
    // The named tag sets every page starts with, and the closing hint of a page with parts.
    static const char* const kTagSets;
    static const char* const kHintF1;

    // The page of a control: its help, or that of the outermost parent it hands its help on
    // to, with the collected parts; empty when there is nothing to show. subject (may be null)
    // receives the control whose page it is.
    static MString BuildPage(MControl* control, MControl** subject);
    // The mark-up of the parts' help of a window or panel (empty when it collects none).
    static MString CollectWindowHelp(MControl* control);
    // Builds the page and shows it modally over the subject's window; nothing for a null
    // control or an empty page. A page the rich text refuses is reported in the error box.
    static void Show(MControl* control);
};

// The GUI module of the product's editors: its help requests open the help window.
class MHelpModule : public MWindowsModule
{
public:
    using MWindowsModule::MWindowsModule;
    void ShowHelp(int32_t mode, MControlBase* control) override;
};
