#pragma once

// The state of one run of the HTML manual writer, lent to every control that documents
// itself, and the process-wide manual mode. It lives beside the controls because controls in
// every library add pages of the windows they open (MControl::WriteSubWindowManual) while the
// writer itself sits in the editor. GUI thread only.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "core/text/MStringArray.h"

#include <cstdint>
#include <utility>
#include <vector>

class MBitmap;
class MStream;

struct MManualContext
{
    // Window ids documented in this run, sorted ignoring case and accents.
    MStringArray visited;
    MStream* output = nullptr;
    // The current page's capture (owned by the page).
    MBitmap* capture = nullptr;
    // Pictures are saved here; the page refers to them as "images/<file>".
    MString imagesFolder;
    // Control kind name -> HTML section, in the order the kinds were met.
    std::vector<std::pair<MString, MString>> controlKinds;
    int32_t depth = 0;
    int32_t pageDepth = 0;
    int32_t headingLevel = 0;
    bool insideSubWindow = false;

    const MString* FindKind(const MString& kind) const;

    // 0: off. Any other value turns on the relayout before each capture, the sub-window hooks
    // and the caption buttons' manual hook; 2 also keeps graph editors from documenting their
    // layers' menus and generator editors made meanwhile from documenting their windows.
    // The value is the window manager's (MWindows::manualMode), which the window system reads.
    static int32_t& manualMode;
};

// What a control raises so that whoever opens a window from it can document that window.
struct MManualPayload : MEventPayload
{
    MManualContext* context = nullptr;
};
using MManualEvent = MEventOf<MManualPayload>;

// Raises the control's manual event with the context (the sender is the control).
void RaiseManualEvent(MManualEvent& event, void* sender, MManualContext& context);
