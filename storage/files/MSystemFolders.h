#pragma once

// The process-wide table of system folders (data roots, documents, desktop, downloads,
// temporary folders, ...), resolved from the XDG folders on the first request and kept until
// the process ends. MModule::GetSystemPath reads it; the entries are numbered as there.

#include "core/text/MString.h"

#include <cstdint>
#include <functional>

class MSystemFolders
{
public:
    static constexpr int32_t kEntryCount = 22;
    enum Entry : int32_t
    {
        GlobalData = 0,
        UserData = 1,
        Home = 2,
        CommonDocuments = 3,
        Documents = 4,
        ProgramFiles = 5,
        CommonProgramFiles = 6,
        CommonStartMenu = 7,
        StartMenu = 8,
        CommonPrograms = 9,
        Programs = 10,
        CommonDesktop = 11,
        Desktop = 12,
        System = 13,
        GlobalLibrary = 14,
        Fonts = 15,
        Downloads = 16,
        Music = 17,
        Videos = 18,
        Pictures = 19,
        Temp = 20,
        UserTemp = 21,
    };

    // Reads one environment variable; null when it is not set.
    using Environment = std::function<const char*(const char* name)>;

    // Computes entries 0 to 21 from an environment and the vendor folder name (entry 21 is
    // only computed, not created). The first request of the process-wide table calls this with
    // the real environment.
    static void Build(MString (&table)[kEntryCount], const MString& vendor, const Environment& environment);
};

// The vendor name that the product reports to hosts; it names the vendor folder below the
// application data folders. The product registers it before the first instance.
void MSetProductVendorName(const char* name);
const char* MGetProductVendorName();
