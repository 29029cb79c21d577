#pragma once

// The library of named presets of one storable object (its owner): all presets of one preset
// set live in one presets file, a settings tree whose "preset" items sit in nested
// "Directory" items. The manager caches the parsed tree and rereads the file only when its
// size or last write time changed, lists the presets in a fixed browse order, steps through
// them, picks random ones, makes random settings out of them (MPresetManagerRandomizer.cpp) and
// moves the owner's settings through the clipboard (MPresetManagerClipboard.cpp). It keeps the
// data of the preset bar; the caption bar draws it.
//
// A presets file that cannot be read is never written over: the manager keeps the list it
// had, reports the failure once per version of the file and leaves the file alone.
//
// GUI thread only; the manager takes no lock and raises its events at once.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "core/time/MDateTime.h"
#include "storage/settings/MXMLItem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MPresetClient;
class MPresetLibraryFile;
class MParameterView;
struct MStoreContext;

// The current preset: its name and its path (see MPresetManager::GetPresetPath).
struct MCurrentPreset
{
    MString name;
    MString path;
};

// One button of a preset bar as the manager keeps it.
struct MPresetBarButton
{
    enum Action : uint8_t
    {
        ShowPresets,
        Previous,
        Next,
        RandomPreset,
        Copy,
        Paste,
        Randomizer,
    };
    Action action = ShowPresets;
    MString id;
    MString icon;    // standard icon name; empty for a text caption
    MString caption; // text beside the icon (or the whole caption without one)
    int32_t orderKey = 0;
    MString helpText;
    uint8_t captionFlags = 0;
    uint8_t textFlags = 0; // 0x10: the caption shows a preset's name
    bool enabled = true;
    int32_t minWidth = 0, maxWidth = 0;
};

// A folder of the preset window's folder tree.
struct MPresetFolderNode
{
    MPresetFolderNode* parent = nullptr;
    MPresetFolderNode* next = nullptr;
    MPresetFolderNode* previous = nullptr;
    int32_t depth = 0;
    std::vector<std::unique_ptr<MPresetFolderNode>> children;
    MString name;
    MXMLItem* folder = nullptr; // not owned

    // Fills the children from the folder's "Directory" items, recursively (without recursion
    // on the call stack), leaving out the randomizer folders at every depth and sorting each
    // level by name. A folder without "Name" throws.
    void AddChildFolders(MXMLItem& folderItem);
};

// The preset window as the manager owns it: the window itself lives in the GUI, which installs
// its MPresetUI (MPresetManager::SetPresetUI).
class MPresetWindowLink
{
public:
    virtual ~MPresetWindowLink() = default;
    // Laid out with a size and shown, the window and all its ancestors.
    virtual bool IsOpen() const = 0;
};

class MPresetManager;

// What the plug-in layer asks of the GUI: the preset window of a manager, beside the parent (null:
// none made). The GUI's one implementation is installed when the GUI is joined.
class MPresetUI
{
public:
    virtual ~MPresetUI() = default;
    virtual MPresetWindowLink* CreatePresetWindow(MPresetManager& manager, MParameterView* parent) = 0;
};

class MPresetManager : public MEventTarget
{
public:
    // Bits of the key state handed to the click operations.
    enum : uint32_t
    {
        KeyCtrl = 1 << 0,
        KeyAlt = 1 << 1,
    };

    MPresetManager();
    ~MPresetManager() override;
    MPresetManager(const MPresetManager&) = delete;
    MPresetManager& operator=(const MPresetManager&) = delete;

    void SetPresetDirectory(MPresetClient* owner, const MString& presetSetName, MParameterView* control,
                            const MString& customPath);
    // Active: a preset set name or a custom path was given. Inactive managers do nothing.
    bool IsActive() const { return !presetSetName.IsEmpty() || !customPath.IsEmpty(); }

    // Process-wide: the parameter replacement log is shown after every refresh that left
    // lines in it, not only after preset loads that ask for it (off at start).
    static void SetShowReplacementLog(bool on) { showReplacementLog.store(on, std::memory_order_relaxed); }
    static bool ShowsReplacementLog() { return showReplacementLog.load(std::memory_order_relaxed); }

    // --- the presets file ---
    MString GetMainFilePath() const;
    MString GetLegacyFilePath() const;
    MString GetGlobalFilePath() const;
    // Brings the cache up to date: rereads the file when its stamp changed. False when the
    // file exists but could not be read; the cache then keeps what it had.
    bool LoadPresets();
    // Rereads the file unconditionally (after the preset window changed files).
    bool ReloadPresets();
    int32_t UpdateFileStamp();
    // The text of the last read failure; empty after a successful read.
    const MString& GetLoadError() const { return loadError; }
    // Normalises a presets tree in memory; the number of changes (0 also when a nameless
    // preset with content stopped it, so such a file is never rewritten).
    static int32_t CompressPresets(MXMLItem& tree);
    MXMLItem& GetPresets() { return presets; }
    // The road every write of the presets file takes (the window's saves too): it holds the
    // version of the file this manager last read or wrote, so another process's changes since
    // are merged, not written over.
    MPresetLibraryFile& GetLibraryFile() { return *libraryFile; }

    // --- browsing ---
    static void CollectPresets(MXMLItem& folder, std::vector<MXMLItem*>& list, bool topLevel);
    static MString BuildPresetPath(const MXMLItem& preset);
    static MString GetPresetPath(const MXMLItem& preset, const std::vector<MXMLItem*>& list);
    static int32_t FindPresetIndex(MXMLItem& tree, const std::vector<MXMLItem*>& list, const MString& path);
    // False when the owner refuses the preset; a stored preset that does not decode throws.
    bool ApplyPreset(MXMLItem& preset, MParameterView* control);
    // A preset that fails to load throws and leaves the current preset; the next step goes on
    // from the one that failed, so a broken preset does not stop the stepping.
    bool StepPreset(MParameterView* control, int32_t offset);
    bool LoadRandomPreset(MParameterView* control);
    static void DecompressPreset(const MXMLItem& preset, MXMLItem& tree);
    static void ApplySharedAttributes(const MXMLItem& source, MXMLItem& tree);
    // The full settings of the index-th preset directly under the root; throws "Preset hasn't
    // been found." beyond them.
    void GetPresetTree(int32_t index, MXMLItem& tree);

    // --- randomizer (MPresetManagerRandomizer.cpp) ---
    void Randomize();
    // Presets merged into the base by default, for m presets left after the base.
    static int32_t DefaultIterations(int32_t m, bool multi);

    // --- clipboard (MPresetManagerClipboard.cpp) ---
    bool ClipboardCopy(MParameterView* control, uint32_t keyState);
    bool ClipboardPaste(MParameterView* control);

    // --- current preset identity ---
    // Saves ("CurrentPresetID", only when there is one) or loads the current preset with the
    // owner's settings; a load without "CurrentPresetName" takes the part after the last "~".
    void StoreCurrentPreset(MStoreContext& context);

    // --- preset bar data ---
    // Returns the index of the Presets button in GetBarButtons.
    int32_t CreatePresetBar(int32_t showName, bool random, bool previousAndNext);
    void CreateClipboardButtons();
    int32_t CreateRandomButton();
    void UpdatePresetCaption();
    // The editor destroyed the bar.
    void OnPresetBarDestroyed();
    const std::vector<MPresetBarButton>& GetBarButtons() const { return barButtons; }
    // A click on button index; the result of the operation it runs (false when it ran none).
    bool ClickBarButton(int32_t index, MParameterView* control, uint32_t keyState);

    // --- preset window support ---
    static MString GetPresetKey(const MXMLItem& preset);
    static MString GetPresetContentKey(const MXMLItem& preset);
    static int32_t SetExchangeIndex(MXMLItem& folder, bool overwrite, const MString& text);
    // A random line of the word list "WORDLIST{n}.txt" in the user data folder (never its first).
    static MString RandomWord(int32_t n);
    // Moves a preset of the cached tree to the end of a folder and saves the file once (through
    // the library file: another process's changes since the last read are kept).
    void MovePresetToFolder(MXMLItem& preset, MXMLItem& folder);
    // Opening and closing the preset window: an open window is destroyed, otherwise a new one
    // replaces any closed one. Without a window maker installed, or when it makes none, only
    // the flag toggles. A maker that throws leaves the previous window in place and passes the
    // exception on.
    bool IsPresetWindowOpen() const { return presetWindowOpen; }
    void ShowPresetWindow(MParameterView* control);
    void ClosePresetWindow() { presetWindowOpen = false; }
    MPresetWindowLink* GetPresetWindow() const { return presetWindow.get(); }
    // The GUI's side (null: none); returns the one it replaces.
    static MPresetUI* SetPresetUI(MPresetUI* ui);
    static MPresetUI* GetPresetUI();
    // The GUI control the preset window opens beside (an MControl the GUI sets; not owned).
    void* presetWindowParent = nullptr;

    MString presetSetName;
    MString customPath;
    MPresetClient* owner = nullptr;
    MParameterView* control = nullptr;
    bool showPresetName = true;
    MString fileTypeName = "XML files";
    MString fileExtension = "xml";
    MBareEvent presetLoaded;
    MBareEvent randomized;
    MBareEvent randomPresetLoaded;
    MCurrentPreset currentPreset;
    MString presetsFilePath;
    MDateTime fileWriteTime;
    int64_t fileSize = 0;
    MString caption = "Presets";

private:
    static inline std::atomic<bool> showReplacementLog{false};

    // Reads the main file into a fresh tree; the cache takes it only when it was read whole.
    bool ReadMainFile(bool compress);
    void ReportLoadFailure(const MString& text);
    void RaisePresetLoaded();
    void SetCurrent(const MXMLItem& preset, const std::vector<MXMLItem*>& list);
    void AddBarButton(MPresetBarButton::Action action, const char* id, const char* icon, int32_t orderKey,
                      const char* help);

    MXMLItem presets;
    std::unique_ptr<MPresetLibraryFile> libraryFile;
    MString loadError;
    // The stamp of the file version whose failure was last reported.
    int64_t failedSize = -1;
    int64_t failedWriteTime = -1;
    // The step that failed: from the current preset's path to the path of the one that failed.
    MString failedStepFrom, failedStepTo;
    std::vector<MPresetBarButton> barButtons;
    int32_t presetButton = -1;
    bool presetWindowOpen = false;
    std::unique_ptr<MPresetWindowLink> presetWindow;
};
