#include "audio/files/MAudioFileLoading.h"

#include "audio/files/MAudioFileSupport.h"
#include "audio/flac/MFLACCoding.h"
#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "storage/streams/MFileStream.h"

namespace
{

bool ExtensionIs(const MString& extension, MTextRef name)
{
    return extension.Length() == name.Length() && CompareNoCase(extension, name) == 0;
}

// A reader that takes the sample and an open stream.
template <typename Read> void ReadFile(MAudioSample& sample, const MString& path, Read read)
{
    MFileStream stream;
    OpenAudioFile(stream, path);
    read(sample, stream);
}

} // namespace

MString GetExtension(const MString& path)
{
    int32_t start = path.ReverseFind("\\", path.Length());
    if (start < 0)
        start = path.ReverseFind("/", path.Length());
    const MString name = start < 0 ? path : path.Mid(start + 1, path.Length() - start - 1);
    const int32_t dot = name.ReverseFind(".", name.Length());
    return dot < 0 ? MString() : name.Mid(dot + 1, name.Length() - dot - 1);
}

void MAudioSample::LoadAIFFFile(const MString& path)
{
    ReadFile(*this, path, [](MAudioSample& s, MStream& stream) { s.ReadAIFF(stream); });
}

void MAudioSample::LoadMAFFile(const MString& path)
{
    ReadFile(*this, path, [](MAudioSample& s, MStream& stream) { s.ReadMAF(stream); });
}

void MAudioSample::LoadMPEGFile(const MString& path)
{
    ReadFile(*this, path, [](MAudioSample& s, MStream& stream) { s.ReadMPEG(stream); });
}

void MAudioSample::LoadFile(const MString& path)
{
    const MString extension = GetExtension(path);
    // A file loader keeps the whole stream, so its only cap is the longest sample there is.
    constexpr int32_t kWholeFile = 0x7fffffff;
    if (ExtensionIs(extension, "wav"))
        return LoadWAVFile(path);
    if (extension.CompareNoCase(0, "aif", 0, 3) == 0 && extension.Length() >= 3)
        return LoadAIFFFile(path);
    if (ExtensionIs(extension, "maf"))
        return LoadMAFFile(path);
    if (ExtensionIs(extension, "flac"))
        return LoadFLACFile(path, kWholeFile);
    if (ExtensionIs(extension, "mp3"))
        return LoadMPEGFile(path);

    // Any other extension: each reader in turn until one takes the file. MPEG audio is tried
    // only for its own extensions, because its decoder accepts almost any bytes.
    const auto attempt = [&](auto load) {
        try
        {
            load();
        }
        catch (const MException&)
        {
            return false;
        }
        if (m_length <= 0)
            throw MException(MString(), "Empty audio file.", MException::General);
        return true;
    };
    if (attempt([&] { LoadWAVFile(path); }) || attempt([&] { LoadAIFFFile(path); }) ||
        attempt([&] { LoadMAFFile(path); }) || attempt([&] { LoadFLACFile(path, kWholeFile); }))
        return;
    if ((ExtensionIs(extension, "mpg") || ExtensionIs(extension, "mpeg")) && attempt([&] { LoadMPEGFile(path); }))
        return;
    throw MException(MString(), MFormatter("Unknown audio format {0}.").Arg(path), MException::General);
}
