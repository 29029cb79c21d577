// Where the system keeps its data: below the global and the user data roots, each product in
// the folder named after its module. Asking for a path creates nothing: a folder comes into
// being with the first file written into it (a default copied in, or a file the product's data
// writers save with MFile::CreateFolderOf; the file streams themselves make no folders), so
// reading as root leaves the all-users folder alone. Default copying never fails a request: the
// caller finds out when it opens the file.

#include "core/errors/MException.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"

namespace
{
void CreateQuietly(const MString& path, const char* where)
{
    try
    {
        MFile::CreatePath(path);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException(where);
    }
}

MString DataFolderName(const MModule* module)
{
    return module ? module->GetDataFolderName() : MString();
}
} // namespace

MString MModule::GetDataPath_Global(const MString& subPath)
{
    return MFile::GetAbsolutePath(MFile::CombinePath(GetSystemPath(MSystemFolders::GlobalData), subPath));
}

MString MModule::GetDataPath_User(const MString& subPath, bool fallBackToGlobal)
{
    const MString path =
        MFile::GetAbsolutePath(MFile::CombinePath(GetSystemPath(MSystemFolders::UserData), subPath));
    if (MFile::Exists(path))
        return path;
    if (fallBackToGlobal)
        return GetDataPath_Global(subPath);
    return path;
}

MString MModule::GetDataPath_File_User(const MModule* module, const MString& fileName, bool copyDefault)
{
    const MString folder = GetDataPath_User(DataFolderName(module), false);
    const MString path = MFile::CombinePath(folder, fileName);
    if (copyDefault && !MFile::Exists(path))
    {
        try
        {
            const MString source = GetDataPath_File_Global(module, fileName);
            if (MFile::Exists(source))
            {
                CreateQuietly(folder, "MModule::GetDataPath_File_User");
                MFile::CopyFileOrFolder(source, path);
            }
        }
        catch (const MException&)
        {}
        catch (...)
        {
            MTraceSystemException("MModule::GetDataPath_File_User");
        }
    }
    return path;
}

MString MModule::GetDataPath_File_User(const MString& fileName, bool copyDefault)
{
    return GetDataPath_File_User(nullptr, fileName, copyDefault);
}

MString MModule::GetDataPath_File_Global(const MModule* module, const MString& fileName)
{
    return MFile::CombinePath(GetDataPath_Global(DataFolderName(module)), fileName);
}

MString MModule::GetDataPath_File_Global(const MString& fileName)
{
    return GetDataPath_File_Global(nullptr, fileName);
}
