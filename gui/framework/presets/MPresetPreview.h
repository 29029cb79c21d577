#pragma once

// A preset client whose presets have a picture for preset lists (a colour scheme's swatches).
// A list that shows a client's presets asks it for each row, with the control it paints into;
// a client without this interface gets text rows.

class MBitmap;
class MControl;
class MXMLItem;

class MPresetPreview
{
public:
    virtual ~MPresetPreview() = default;
    // Draws the preview of a stored preset into out; false: this preset has none.
    virtual bool MakePresetPreview(const MXMLItem& preset, MControl* list, MBitmap& out) = 0;
};
