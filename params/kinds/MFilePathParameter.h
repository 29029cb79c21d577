#pragma once

// A parameter whose value is a file path. With path kind 2 (a file chosen from its folder)
// the host can step through the files of the current file's folder by position.

#include "core/threads/MLock.h"
#include "params/MParameter.h"

#include <vector>

class MFilePathParameter : public MParameter
{
public:
    MParameterKind GetKind() const override { return MParameterKind::FilePath; }
    bool SetNormalized(double x) override;
    double GetNormalized() const override;
    MString GetValueText() const override;
    MString NormalizedToText(double x) const override;
    void StoreLoad(const MStoreContext& context, bool always) override;

    // filter: file extensions separated by ";" ("wav;aif"); empty lists every file.
    void Setup(MParameterOwner* owner, const MString& display, const MString& shortIdentifier,
               const MString& help, const MString& path, int32_t kind, const MString& filter);
    // Lists the current file's folder again when the full path changed. Call with ListLock held.
    void RefreshList();
    MString GetFullPath() const;
    int32_t GetFileCount() const { return int32_t(fileNames.size()); }
    int32_t GetCurrentIndex() const { return currentIndex; }

    enum : uint8_t
    {
        PathKind1 = 1,    // edited with a path field and a folder dialog
        PathKindList = 2, // edited with a file selector
        // With neither: edited in a text field, of several lines placed by the editor itself.
        PathKindMultiLine = 4,
    };

    MString path;
    // What a load without the attribute gives: empty, unless the owner's text has a default of
    // its own (a formula's "x").
    MString defaultPath;
    mutable MCriticalSection listLock;
    MString listedPath;
    std::vector<MString> fileNames;
    int32_t currentIndex = -1;
    uint8_t pathOptions = 0;
    MString baseFolder;
    // 0 or 1, a byte so that a check box can bind to it.
    uint8_t customPath = 0;
    MString filter;
    int32_t trailing = 0;
    // How a GUI shows the editor: the rows of a file selector's tree and list, the editor's
    // least width (0: its own), the caption of a multi-line field (empty: the display name)
    // and whether the editor asks to be placed beside its label.
    int32_t minVisibleRows = 4;
    int32_t minEditorWidth = 0;
    MString captionText;
    bool editorBeside = false;

private:
    // The file of position x among n files: round((n - 1) x), within 0 .. n - 1.
    static int32_t IndexOfPosition(double x, int32_t n);
};
