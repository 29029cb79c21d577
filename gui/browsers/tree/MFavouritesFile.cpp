/*
 * Loads a favourites file ahead of a rewrite, keeping a missing file (false) apart from one that
 * fails to load, which throws so that the caller stops before its write.
 */
#include "gui/browsers/tree/MFavouritesFile.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

bool MLoadFavouritesFile(MXMLItem& root, const MString& path)
{
    if (!MFile::Exists(path))
        return false;
    try
    {
        root.LoadFile(path);
        return true;
    }
    catch (const MException& error)
    {
        // The error code is carried over, so handlers can still tell failures apart by it.
        throw MException(MString(),
                         MFormatter("The favourites file \"{0}\" could not be read, so it was left as it "
                                    "is.\n{1}")
                             .Arg(path)
                             .Arg(error.GetMessage())
                             .GetResult(),
                         error.GetCode());
    }
}
