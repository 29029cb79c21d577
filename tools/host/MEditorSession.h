#pragma once

// The test host's editor as a Linux host shows it: a top-level X11 window of the host, the
// plug-in's editor embedded in it through the format's own calls, and the host's GUI loop
// turned by hand (IdleEditor plus the host's own X events). Needs an X server (DISPLAY);
// XTest moves the pointer for drags. Everything runs on the calling thread, the host's GUI
// thread. The host's top-level window is a normal managed window ("Host", placed at the
// screen's top-left), so the session holds with and without a window manager. X errors on the
// session's connections never end the process: a window gone meanwhile is skipped.

#include "MHeldCallTrace.h"
#include "MPluginHost.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A top-level window as a user sees it: under a reparenting window manager the client window
// (the one carrying WM_STATE) inside the manager's frame; without one (or for an
// override-redirect popup) the root's child itself.
struct MScreenWindow
{
    uintptr_t id = 0;
    int32_t x = 0, y = 0, width = 0, height = 0; // the client's outer top-left in root pixels, its size
    std::string title;                           // its name for the desktop (_NET_WM_NAME, else WM_NAME)
    bool overrideRedirect = false;
    uintptr_t transientFor = 0; // WM_TRANSIENT_FOR, 0 when none
    std::string type;           // the first _NET_WM_WINDOW_TYPE's atom name, empty when none
    // The root's child that holds it (id itself without a window manager) and its rectangle.
    uintptr_t frame = 0;
    int32_t frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
    // WM_NORMAL_HINTS: a position asked for (PPosition or USPosition), the sizes (0 when absent).
    bool hasPosition = false;
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    // _MOTIF_WM_HINTS (flags, functions, decorations, input mode, status), empty when absent.
    std::vector<long> motifHints;
};

class MEditorSession
{
public:
    explicit MEditorSession(MPluginHost& host) : m_host(host) {}
    ~MEditorSession();
    MEditorSession(const MEditorSession&) = delete;
    MEditorSession& operator=(const MEditorSession&) = delete;

    // Asks the size (an editor that tells it only once open gets one of the host's first), makes
    // the host window at that size, opens the editor into it and turns the loop until the
    // editor's window shows. False with error set when anything fails.
    bool Open(std::string& error);
    // The host window alone, at width x height (640 x 480 when unset), without asking the
    // plug-in for a view: the host's own share of what an open editor costs.
    bool OpenWindow(std::string& error);
    // Turns the host's GUI loop for the milliseconds (a turn, then 5 ms of waiting on the host's
    // connection); the plug-in's idle only while its editor is open.
    void Pump(int32_t milliseconds);
    // Turns of the host's GUI loop so far (its timer's ticks), and the longest time one call of
    // the plug-in's idle took: a plug-in that keeps the host's GUI thread shows in both.
    std::atomic<int64_t> turns{0};
    std::atomic<int64_t> longestIdleMs{0};
    // Where the longest turn held past 200 ms was held (MHeldCallTrace), empty when none was.
    std::string HeldTurnReport() const { return m_heldTurns.Report(); }
    // The host window's pixels as the server has them, RGBA top to bottom.
    bool Capture(std::vector<uint8_t>& rgba);
    // The picture the editor settles on: captures 200 ms of turns apart until two agree (at
    // most boundMs); false when a capture failed.
    bool CaptureSettled(std::vector<uint8_t>& rgba, int32_t boundMs = 5000);
    // Presses the left button at from, moves to to in steps, releases (window pixels).
    void Drag(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY);
    // The host resizes its window to the size (as a user dragging its frame does) through the
    // format's own calls (MPluginHost::ResizeEditor); width and height follow what the plug-in
    // accepted. False when the format offers no such resize.
    bool Resize(int32_t newWidth, int32_t newHeight);
    // The size of the editor's own window inside the host window (0, 0 without one).
    void GetEditorWindowSize(int32_t& editorWidth, int32_t& editorHeight);
    // Closes the editor (the host window stays until the session ends).
    void Close();
    // A host that hides its window without closing the editor (as a user closing a plug-in's
    // window in some hosts does): the host's client window is withdrawn, later mapped again.
    // The plug-in is not called; each waits (bounded, turning the loop) until the server shows
    // the change. GUI thread.
    void HideHostWindow();
    void ShowHostWindow();
    // Windows inside the host window (what the editor left behind after a close).
    int32_t CountChildren();

    // --- the user's side ---
    // A user's input comes from outside the host's GUI call. Walk runs user on a thread of its
    // own while the calling thread, the host's GUI thread, turns the loop; it returns when user
    // has returned and the loop is free again (should a plug-in keep the GUI thread inside one
    // IdleEditor for seconds, a modal loop, Escape is pressed for the user). Host calls belong
    // after Walk.
    // The input and screen calls below may run on that thread; points are host-window pixels
    // unless said otherwise, and each input call waits a little for the plug-in to take it.
    void Walk(const std::function<void()>& user);
    void MoveTo(int32_t x, int32_t y);
    // button 1 left, 3 right; clicks 2 for a double-click; shift held around the clicks.
    void Click(int32_t x, int32_t y, int32_t button = 1, int32_t clicks = 1, bool shift = false);
    // One press or release of a button where the pointer is, without waiting.
    void Button(int32_t button, bool down);
    // A key by its X name ("F1", "Return", "Escape", "BackSpace", "a"), pressed and released.
    void PressKey(const char* name, bool control = false);
    // Types text key by key (letters, digits, '.', '-', ' ' and '\n' for Return).
    void Type(const std::string& text);
    void Wait(int32_t milliseconds);
    // The host window's rectangle on the screen: the window the editor is embedded in.
    MScreenWindow GetHostWindow();
    // The host's top-level client window around it (the host window itself without a tool
    // bar) in root pixels; its frame fields are the window manager's frame when one runs.
    MScreenWindow GetHostTopLevel();
    // The host's top-level client window: the one that carries WM_STATE under a window manager.
    uintptr_t GetHostClientWindow() const { return m_top ? m_top : window; }
    // The viewable top-level windows that came after the host's (neither the host's nor the
    // window manager's own): the plug-in's popups and dialogs.
    std::vector<MScreenWindow> GetTopLevelWindows();
    // Windows of the plug-in at the top level (clients and override-redirect ones), mapped or
    // not, that did not exist when the session made its window: neither the host's nor the
    // window manager's own.
    int32_t CountNewTopLevelWindows();
    // Whether the root child holding window a lies above the one holding b in the stacking order.
    bool IsAbove(uintptr_t a, uintptr_t b);
    // Whether a window manager runs: the root's _NET_SUPPORTING_WM_CHECK names a live window.
    bool WindowManagerRuns();
    // The screen's pixels in a rectangle (clipped to the screen), RGBA top to bottom.
    bool CaptureScreen(int32_t x, int32_t y, int32_t w, int32_t h, std::vector<uint8_t>& rgba);

    // --- audio while the GUI turns ---
    // Plays blocks of the signal (a function of the frame index and channel) through the host
    // on a thread of its own at the pace of real time until StopAudio.
    void StartAudio(double rate, int32_t block, std::function<float(int64_t frame, int32_t channel)> signal);
    void StopAudio();
    // CPU time the audio thread has spent so far (ns, its own thread clock, updated every
    // block): what a process spends outside it is the process's time less this.
    std::atomic<int64_t> audioCpuNs{0};

    // The host window follows the size the plug-in asks for (VST3 resizeView, VST2
    // audioMasterSizeWindow), as a host that grants it does; Pump applies it.
    bool followResizeRequests = true;
    // A host that resizes late: above 0, a size asked for is answered yes at once (the size
    // unchanged) and the window takes it only this much later, in Pump; a newer request
    // replaces one still waiting. width and height follow when the window really resizes.
    int32_t resizeDelayMs = 0;

    // Rows of the host's own above the editor's window (a tool bar, as Linux hosts put over a
    // plug-in), set before Open. With them the host's top-level window is kept within the
    // screen, as a desktop keeps it, and the editor is granted what remains.
    int32_t frameHeight = 0;

    // A host that hands the editor a bare top-level window of its own (unmapped, a child of the
    // root) and moves it into the host window this many milliseconds after the open (Pump does),
    // as Ardour does with a VST2 editor; 0: the editor gets the host window itself. Set before
    // Open.
    int32_t reparentAfterMs = 0;

    // The most the host gives its window (0: no limit of its own), as a host that keeps its
    // window within bounds of its own: what it grants may then be off the editor's aspect.
    int32_t mostWidth = 0, mostHeight = 0;

    // The host window's size: the editor's at the open, then every size granted since.
    int32_t width = 0, height = 0;
    uintptr_t window = 0;

private:
    bool OpenDisplay(std::string& error);
    void MakeWindow();
    void FollowResizeRequest();
    // A size asked for: granted now, or (resizeDelayMs) kept for Pump to grant when due.
    void TakeResizeRequest(int32_t w, int32_t h);
    void QueueResize(int32_t w, int32_t h);
    void ApplyDueResize();
    // Turns the loop until the host's client window is viewable (or not), within a bound.
    bool WaitForHostViewable(bool viewable);
    // Resizes the host's windows for an editor of the size; the size they give it comes back.
    void Grant(int32_t& w, int32_t& h);
    uintptr_t m_top = 0; // the top-level window around the host window when it has a frame
    // The bare window the editor was given (reparentAfterMs), and when it moves into the host
    // window (0: it has moved).
    uintptr_t m_bare = 0;
    int64_t m_bareDueMs = 0;
    void MoveBareWindow();
    // The window the editor's own window is a child of.
    uintptr_t EditorParent() const { return m_bare ? m_bare : window; }
    void* Input();
    MPluginHost& m_host;
    void* m_display = nullptr;
    void* m_input = nullptr;           // the user's own connection (XTest, screen reads)
    std::vector<uintptr_t> m_baseline; // top-level windows (and their clients) before the editor
    bool m_resizePending = false;      // a late host's resize waiting to be applied
    int32_t m_pendingWidth = 0, m_pendingHeight = 0;
    int64_t m_pendingDueMs = 0;
    bool m_open = false;
    std::atomic<int64_t> m_idleSince{0}; // when the running IdleEditor began (ms), 0 none
    MHeldCallTrace m_heldTurns{200};     // made on the host's GUI thread with the session
    std::atomic<bool> m_audioRun{false};
    std::unique_ptr<std::thread> m_audio;
};

// What the running window manager's frame adds around a managed window (0, 0 without one):
// its _NET_FRAME_EXTENTS on a probe window it frames, as it frames a host's window.
void MWindowManagerFrame(int32_t& frameWidth, int32_t& frameHeight);

// The top-level windows of an X display (an Xlib Display*), bottom to top of the stack.
std::vector<uintptr_t> MListTopLevelWindows(void* display);

// Pixels of two RGBA pictures further than tolerance apart in any colour channel (every pixel
// when their sizes differ).
int64_t MDifferingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t tolerance);

// Writes RGBA pixels as an 8-bit PNG (zlib, no other library); false when the file fails.
bool MWritePNG(const std::string& path, const std::vector<uint8_t>& rgba, int32_t width, int32_t height);
