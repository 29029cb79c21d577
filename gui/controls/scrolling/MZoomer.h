#pragma once

// Zooms and moves a view (a start and a length in the owner's units) over a full range: a
// scroll bar for moving, which works on a fixed integer range of 2^30 units, and up to four
// icon buttons (zoom default, zoom out, zoom in, lock). In the zoom-by-event mode the zoomer
// asks its owner to zoom through OnZoomIn / OnZoomOut instead of changing the view itself.

#include "gui/controls/MBindings.h"
#include "gui/framework/control/MControl.h"

class MButton;
class MScrollBar;
struct MPointEventPayload;

class MZoomer : public MControl
{
public:
    enum ButtonBits : uint8_t
    {
        ZoomInButton = 1,
        ZoomOutButton = 2,
        ZoomDefaultButton = 4,
        ZoomLockButton = 8,
    };
    enum Flag : uint8_t
    {
        ZoomByEvent = 1,
    };
    static constexpr int32_t kUnits = 1073741823; // 2^30 - 1

    // The "zoomer" element: the buttons and scroll bar come from ReadDescription.
    MZoomer(MControl* parent, const MString& id);
    // orientation 1: horizontal, anything else vertical.
    MZoomer(MControl* parent, const MString& id, int32_t orientation, double fullMinimum, double fullMaximum,
            uint8_t buttons, double minimumLength);

    void ReadDescription(MXMLItem& node) override;
    bool GetHelp(MXMLItem& node) override;
    bool HasOwnHelp() const override { return true; }
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;

    void SetView(double fullMinimum, double fullMaximum, double start, double length, bool notify);
    void SetLocked(const MBoolBinding& lock, bool notify);
    bool IsLocked() const { return lock.Get() != 0; }
    void ZoomIn(double x, bool notify, bool force);
    void ZoomOut(double x, bool notify, bool force);
    void ZoomInCentre(bool notify, bool force);
    void ZoomOutCentre(bool notify, bool force);
    void ScrollBy(int32_t n, bool notify);
    void UpdateScrollBar(bool notify);

    MScrollBar* GetScrollBar() const { return m_scrollBar; }
    MButton* GetButton(uint8_t bit) const;
    double GetStart() const { return start.Get(); }
    double GetLength() const { return length.Get(); }

    double fullMinimum = 0.0;
    double fullMaximum = 1.0;
    double minimumLength = 0.1;
    MDoubleBinding start{0.0};
    MDoubleBinding length{1.0};
    MBoolBinding lock;
    double zoomFactor = 0.8;
    uint8_t zoomerFlags = 0;
    MBareEvent onZoomIn;
    MBareEvent onZoomOut;

private:
    void Build(bool horizontal, uint8_t buttons);
    MButton* AddButton(bool horizontal, const char* id, int32_t icon,
                       void (MZoomer::*handler)(MPointEventPayload*), bool lockButton);
    void OnScrollBarChanged(MEventPayload* payload);
    void OnZoomInClicked(MPointEventPayload* payload);
    void OnZoomOutClicked(MPointEventPayload* payload);
    void OnZoomDefaultClicked(MPointEventPayload* payload);
    void OnZoomLockClicked(MPointEventPayload* payload);
    void ZoomCentre(bool in);
    void Notify();

    MScrollBar* m_scrollBar = nullptr;
    MButton* m_zoomIn = nullptr;
    MButton* m_zoomOut = nullptr;
    MButton* m_zoomDefault = nullptr;
    MButton* m_zoomLock = nullptr;
};
