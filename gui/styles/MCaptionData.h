#pragma once

// What the textured style attaches to a control with a caption look (its extension slot
// "CCDE", owned there): the caption panel with its text placeholder and the built-in caption
// buttons, each null until made. The controls are children of the control, deleted with it.

#include "graphics/captions/MCaption.h"
#include "windowing/framework/MTagTable.h"

#include <cstdint>
#include <vector>

class MControl;

// A copy of the window's rich caption as its caption bar shows it: in the caption font, in the
// given colour, its image left of the text. The window's own content is left as it was.
MCaptionRef CaptionBarContent(const MControl* window, int32_t fontIndex, MColor colour);

class MCaptionData : public MTaggedObject
{
public:
    MControl* panel = nullptr;
    MControl* text = nullptr;
    MControl* close = nullptr;
    MControl* minimize = nullptr;
    MControl* maximize = nullptr;
    MControl* help = nullptr;
    MControl* collapse = nullptr;
    std::vector<MControl*> spacers;
    int32_t count = 0;
    // The style instance that made the panel: its looks, fonts and button sizes are of that
    // instance's display scale.
    const void* madeBy = nullptr;
};
