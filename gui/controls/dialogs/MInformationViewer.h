#pragma once

// The window that shows a long text in a scrolling text box with Close, or Ok and Cancel; its
// title is "Information" unless the caller gives one.

#include "gui/controls/scrolling/MScrollerContainer.h"

class MInformationViewer : public MControl
{
public:
    MInformationViewer(MControl* owner, const MString& id, const MCaptionRef& text, const MString& title,
                       bool okCancel);
    MScrollingText* GetViewer() const { return m_viewer; }

private:
    MScrollingText* m_viewer = nullptr;
};
