#pragma once

// The desktop's own open and save dialog. On Linux that is the file chooser of the desktop
// portal (org.freedesktop.portal.FileChooser on the session bus): the dialog is the desktop's,
// with its own history, overwrite and create questions. When no portal answers (no session bus,
// no portal service, an error instead of a request handle) the framework's own file dialog
// stands in. Nothing waits on the bus: a GUI timer polls it, so the caller returns at once and
// the answer comes from the timer (never before the call returned). Every step is bounded: the
// connection and the call by callTimeoutMilliseconds, the user's choice by
// responseTimeoutSeconds (then the request is closed and there is no answer). A request whose
// control goes first is closed without an answer.

#include "core/text/MString.h"

#include <cstdint>
#include <functional>

class MControl;
class MFileTypeList;

// Returns at once; answer gets the full path the user chose, only when one was chosen (not when
// the user cancelled or the dialog failed). The path comes back as the dialog gave it; no
// extension is added.
void ShowNativeFileDialog(MControl* control, bool saveMode, const MString& title, MFileTypeList* filters,
                          std::function<void(const MString& path)> answer);

namespace MNativeFileDialog
{
// What runs when no portal answers; the default is the framework's file dialog. Both return at
// once and call answer only with a chosen path.
using Fallback = void (*)(MControl* control, bool saveMode, const MString& title, MFileTypeList* filters,
                          std::function<void(const MString& path)> answer);
extern Fallback fallback;
void RunOwnFileDialog(MControl* control, bool saveMode, const MString& title, MFileTypeList* filters,
                      std::function<void(const MString& path)> answer);

extern int32_t callTimeoutMilliseconds;
extern int32_t responseTimeoutSeconds;
// The requests still waiting for the portal (GUI thread).
int32_t PendingRequests();

// The local path of a "file://" URI (percent escapes decoded, an empty or "localhost" host);
// empty for any other URI or a malformed escape.
MString PathFromFileUri(const char* uri);
// The glob of an extension that matches it in any case ("wav": "*.[wW][aA][vV]"); "*" for an
// empty extension list.
MString CaseFreeGlob(const MString& extension);
} // namespace MNativeFileDialog
