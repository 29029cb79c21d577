#pragma once

#include "core/containers/MArray.h"
#include "core/text/MString.h"
#include "core/text/MStringArray.h"

// A named file filter such as "Audio files" with its extensions, kept sorted ignoring case.
// An empty extension list means every file.
class MFileType
{
public:
    // extensions: ";"-separated; an empty piece between separators is an empty extension
    // (files without one), a trailing separator adds nothing.
    MFileType(const MString& name, const MString& extensions);

    const MString& GetName() const { return name; }
    const MStringArray& GetExtensions() const { return extensions; }
    bool Matches(MTextRef extension) const;

private:
    MString name;
    MStringArray extensions;
};

class MFileTypeList
{
public:
    MFileTypeList() = default;
    MFileTypeList(const MFileTypeList&) = delete;
    MFileTypeList& operator=(const MFileTypeList&) = delete;
    virtual ~MFileTypeList();

    // True when any type accepts the extension of the path's file name; an empty list
    // matches nothing.
    virtual bool Matches(const MString& path) const;

    MFileType* Add(const MString& name, const MString& extensions);
    // Unless forget, every type is deleted; with freeStorage the pointer block is freed.
    void Clear(bool forget, bool freeStorage);

    int32_t GetCount() const { return types.GetCount(); }
    const MFileType& GetType(int32_t index) const { return *types[index]; }

    // The text after the last "." of the file name (after the last "/"), empty without one.
    static MString GetExtension(const MString& path);

private:
    MPointerArray<MFileType> types;
};
