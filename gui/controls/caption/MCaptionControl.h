#pragma once

// A control that shows one caption (text, icon, bitmap, rich text or a text turned sideways):
// the base of static texts, labels, panels, buttons and check boxes. The caption may be
// replaced from any thread; the control's own lock guards it against the GUI thread, which
// takes the same lock to measure and paint. A replacement made off the GUI thread does not
// touch the window's paint state: it posts the repaint to the GUI timer's queue.

#include "core/threads/MLock.h"
#include "graphics/captions/MCaption.h"
#include "gui/framework/control/MControl.h"

#include <memory>
#include <thread>

class MAlphaMask;

class MCaptionControl : public MControl
{
public:
    enum SizeFlag : uint8_t
    {
        SizeWidth = 1,  // the content width comes from the caption
        SizeHeight = 2, // the content height comes from the caption
    };

    MCaptionControl(MControl* parent, const MString& id, const MCaptionRef& caption);
    ~MCaptionControl() override;

    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    int32_t ComputePlasticSize(int32_t axis, int32_t length) override;
    bool PaintLook(MDrawer& drawer) override;
    void PaintContent(MDrawer& drawer) override;
    // Drops the rendered vertical text so the next measure renders it with the new font.
    void UpdateStyle() override;

    // Called with the lock held after the caption was replaced.
    virtual void OnCaptionChanged(MCaptionRef& caption) { (void)caption; }
    // The caption to measure and paint (a new reference taken under the lock); drawer may be
    // null and size empty when measuring.
    virtual MCaptionRef GetCaption(MDrawer* drawer, MSize available);

    using MControl::SetCaption;
    // Any thread: replaces the caption and repaints (on the GUI thread at once, from another
    // thread through a posted event).
    void SetCaption(const MCaptionRef& caption);
    // As SetCaption without the repaint (the caller repaints).
    void SetCaptionRef(const MCaptionRef& caption);
    // A copy of the current caption reference, taken under the lock.
    MCaptionRef GetCaptionRef();
    // Text shown turned by 90 degrees: direction 1 reads bottom to top, 0 top to bottom.
    void SetVerticalText(const MString& text, uint8_t direction = 1);
    // Centres the control in its cell and the caption in the control.
    void CenterCaption();

    uint8_t sizeFlags = SizeWidth | SizeHeight;
    uint8_t captionAlpha = 255;
    // Controls of the bare types (0 and 1) paint a highlight behind the caption.
    bool backgroundHighlight = false;
    // Set by the constructor: the thread that may touch the window's paint state directly.
    std::thread::id guiThread;

protected:
    MCriticalSection& CaptionLock() { return m_lock; }
    // The caption as the control's own copy (a new empty one when there is none); under the lock.
    MCaption& MakeCaptionPrivate_Locked();
    void RenderVerticalText_Locked(MDrawer& drawer);
    // Whether a point in window coordinates lies in the control's visible part.
    bool ContainsVisible(MPoint point) const;
    // The highlight colour of a bare control for colour 1 (alpha kept).
    static MColor HighlightContrast(MColor colour);
    // The rectangle inside the look's borders (inclusive, control coordinates).
    MRect GetPaintContentRect();

private:
    void OnRepaintPosted(MEventPayload* payload);

    MCaptionRef m_caption;
    MCriticalSection m_lock;
    MString m_verticalText;
    std::unique_ptr<MAlphaMask> m_verticalImage;
    uint8_t m_verticalDirection = 1;
    MBareEvent m_repaintEvent;
};
