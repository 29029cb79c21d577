#pragma once

// Developer outputs of the editor: numbered window screenshots, and the HTML manual written
// from the help texts that the in-app help shows. The manual walks a window and its controls,
// captures the window once per page, cuts each documented control's picture out of the
// capture into an "images" folder beside the page, and writes HTML fragments to one stream.
// No picture ever replaces an existing file: numbering goes on until a name is free. Texts
// that come from names and help are escaped or reduced to the HTML the converter makes, so
// no help text or id can inject mark-up into the page. GUI thread only.

#include "core/text/MString.h"
#include "core/text/MStringArray.h"
#include "gui/framework/control/MManualContext.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class MBitmap;
class MCaptionButton;
class MControl;
class MStream;


class MManual
{
public:
    // --- screenshots ---
    // Saves the window's picture as "<N><nn>.png" (N the product's data-folder name without
    // the maker's name, nn the first free number, two digits at least) in SCREENSHOTS/<N> of
    // the user data root. Failures are shown through the window's services.
    static void SaveWindowScreenshot(MControl* window);
    // The first free numbered PNG path: stem + number (at least minDigits digits) + ".png";
    // an unnumbered stem + ".png" comes first when tryPlain. Throws when none is free.
    static MString FreeNumberedPath(const MString& stem, int32_t minDigits, bool tryPlain);
    // Where a picture chosen in a save dialog goes: ".png" is added to a name without an
    // extension, and a file that the name then names already (which the dialog's own overwrite
    // check never saw) is replaced only after a yes to the owner's services' question. save
    // runs with the path, now or after the answer; not at all after a no.
    static void ScreenshotTarget(MControl* owner, const MString& chosen, std::function<void(const MString& path)> save);

    // --- help mark-up to HTML ---
    // The semantic and layout tags of the help mark-up as HTML (ASCII case-insensitive, no
    // parsing); everything else passes unchanged.
    static MString ConvertMarkupToHtml(const MString& text);
    // Drops the inline control icons; an icon opening a sentence in lower case becomes "This".
    // An icon tag without ">" is removed to the end of the text.
    static void ReplaceIconReferences(MString& text);
    // A plain text (a name, a caption, an id, a file name) as HTML text or attribute value.
    static MString EscapeHtml(const MString& text);
    // Converted help reduced to what the page may carry: the converter's own tags and simple
    // inline tags stay, every other tag goes, stray "<", ">" and "&" are escaped.
    static MString CleanHtml(const MString& html);

    // --- the manual ---
    // While a page is written its window is the window system's message filter window, so
    // that other windows neither paint nor react until the page is done. The manual mode is
    // MManualContext::manualMode.

    // True when the id was documented already; otherwise records it.
    static bool MarkVisited(MManualContext& context, const MString& id);
    // Saves the control's picture (cut from the capture) and returns the img attributes
    // (' src="images/<file>" width="<w>" alt="" '); empty without a capture.
    static MString SaveControlImage(MControl* control, MManualContext& context, const MString& prefix);
    static MString SaveCaptionButtonImage(MControl* control, MCaptionButton& button, MManualContext& context,
                                          const MString& prefix);
    // The page of a window or panel; placement 0 starts a page, others nest it. Throws
    // "Window has been unexpectedly closed." for a window not shown.
    static void WriteWindowPage(MControl* window, MManualContext& context, const MString& id,
                                int32_t placement, bool alwaysHeader);
    // One control's sections and, recursively, its children's.
    static void WriteControlPages(MControl* control, MManualContext& context, const MString& name,
                                  bool alwaysHeader);
    // Writes "<folder>/manual.html" and "<folder>/images/" for a shown window: one page,
    // then the control kinds met. Returns the page's path. Throws MException.
    static MString WriteManual(MControl* window, const MString& folder);
};
