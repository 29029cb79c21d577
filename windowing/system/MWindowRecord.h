#pragma once

// The window system's record of one native window, kept in the window control's tag table
// under "W3WD" (owned: deleted with the control or by DestroyNativeWindow).

#include "graphics/drawer/MDrawerToMBitmap.h"
#include "graphics/raster/MBitmap.h"
#include "windowing/framework/MTagTable.h"
#include "windowing/system/MWindowSystem.h"

#include <cstdint>
#include <memory>
#include <vector>

class MControlBase;
class MWindowRenderer;

class MWindowRecord : public MTaggedObject
{
public:
    static constexpr uint32_t kTag = 0x44573357; // "W3WD" in memory order
    static constexpr int32_t kContacts = 15;

    MWindowRecord();
    ~MWindowRecord() override;

    static MWindowRecord* Find(MControlBase* control);

    // The contact slot of a pointer id, allocating a free one when asked; when all 15 are
    // taken every slot is freed and slot 0 takes the id. -1 when absent and not allocating.
    int32_t FindContact(int64_t id, bool allocate);

    MDrawerToMBitmap softwareDrawer;
    // The OpenGL side: set when the window got a context (null: it paints in software).
    std::unique_ptr<MWindowRenderer> renderer;
    MBitmap backBitmap;
    MNativeHandle handle = 0;
    MNativeHandle hostWindow = 0;
    double dpiScale = 1.0;
    MRect savedRect;
    bool maximized = false;
    bool embedded = false;
    // The area waiting to be painted (inclusive client pixels).
    MRect updateRect;
    // A pointer-leave report was asked for and not delivered yet.
    bool trackLeave = false;

    // Touch contacts and tap memory.
    int64_t contactIds[kContacts];
    MControlBase* contactTargets[kContacts] = {};
    MPoint lastTapPosition;
    uint64_t lastTapTime = 0;
    int64_t lastTapId = -1;
    bool rightClickMode = false;
    // Keys that were down when the window was shown: their repeats and releases belong to
    // what opened it (Enter on a menu row), not to this window.
    std::vector<MHeldKey> keysHeldAtShow;
    // Of those, the keys released since (anywhere on the desktop): their next press is new.
    std::vector<MHeldKey> keysReleasedSinceShow;
    // The host's top-level window this window belongs to (0: none): it hides and shows with it.
    MNativeHandle followsHost = 0;
    // The embedded window through which it belongs there (its own handle for that window), and
    // whether the desktop was told it is that host window's dialog.
    MNativeHandle followsThrough = 0;
    bool dialogOfHost = false;
    // Hidden because that window was hidden, not by the program: shown again with it.
    bool hiddenWithHost = false;
    // Made a popup menu (its native kind is set at its first show).
    bool menu = false;
};

// The OpenGL side of a window (made by the OpenGL layer through MSetWindowRendererFactory).
class MWindowRenderer
{
public:
    virtual ~MWindowRenderer() = default;
    virtual void BeginFrame(int32_t width, int32_t height, double scaleX, double scaleY) = 0;
    // Presents the frame.
    virtual void EndFrame() = 0;
    virtual MDrawer* GetDrawer() = 0;
    // The window's pixels, alpha 255, top row first.
    virtual bool GetScreenShot(MBitmap& out) = 0;
};

class MNativeWindowSystem;
// Makes the OpenGL side of a new window, or returns null with the reason in error.
using MWindowRendererFactory = MWindowRenderer* (*)(MNativeWindowSystem& system, MNativeHandle window,
                                                    MString& error);
MWindowRendererFactory MSetWindowRendererFactory(MWindowRendererFactory factory);
MWindowRendererFactory MGetWindowRendererFactory();
