#include "storage/MFile.h"
#include "../params/MValue.h"
#include "platform/MFolders.h"
