#pragma once

// The desktop's own open and save dialog. On Linux that is the file chooser of the desktop
// portal (org.freedesktop.portal.FileChooser on the session bus): the dialog is the desktop's,
// with its own history, overwrite and create questions. When no portal answers (no session bus,
// no portal service, an error instead of a request handle) the framework's own file dialog
// stands in. Every wait on the bus is bounded: the call by callTimeoutMilliseconds, the user's
// choice by responseTimeoutSeconds (then the request is closed and the result is empty). While
// the desktop's dialog is open the window system's pending messages are processed, so our
// windows keep painting.

#include "core/text/MString.h"

#include <cstdint>

class MControl;
class MFileTypeList;

// The full path the user chose; empty when the user cancelled or the dialog failed. The
// path comes back as the dialog gave it; no extension is added.
MString ShowNativeFileDialog(MControl* control, bool saveMode, const MString& title, MFileTypeList* filters);

namespace MNativeFileDialog
{
// What runs when no portal answers; the default is the framework's file dialog.
using Fallback = MString (*)(MControl* control, bool saveMode, const MString& title, MFileTypeList* filters);
extern Fallback fallback;
MString RunOwnFileDialog(MControl* control, bool saveMode, const MString& title, MFileTypeList* filters);

extern int32_t callTimeoutMilliseconds;
extern int32_t responseTimeoutSeconds;

// The local path of a "file://" URI (percent escapes decoded, an empty or "localhost" host);
// empty for any other URI or a malformed escape.
MString PathFromFileUri(const char* uri);
// The glob of an extension that matches it in any case ("wav": "*.[wW][aA][vV]"); "*" for an
// empty extension list.
MString CaseFreeGlob(const MString& extension);
} // namespace MNativeFileDialog
