#pragma once

// What every image-based control of the skinned editor offers its builder: the look reader,
// called once with the control's item of the plug-in definition and the editor's images, after
// which the control's size is the item's size; and the pair of zoom factors (1 after
// construction) that the editor sets when it is scaled, followed by a repaint.

#include "graphics/raster/MRect.h"
#include "gui/styles/image/MImageLook.h"

class MXMLItem;

class MImageLookTarget
{
public:
    virtual ~MImageLookTarget() = default;
    // Reads the look; a bad look throws MException (the builder reports it for the item).
    virtual void ReadLook(MXMLItem& item, MImageSource source) = 0;

    MPointF scale{1.0, 1.0};
};
