/*
 * Copies the linked-in style bytes to the caller's stream and leaves it positioned for reading.
 */
#include "gui/styles/MBuiltInStyle.h"

#include "core/streams/MMemoryStream.h"

#include <cstdint>

extern const unsigned char kBuiltInStyleData[];
extern const int32_t kBuiltInStyleSize;

void MBuiltInStyle::OpenDefinition(MMemoryStream& stream)
{
    stream.Write(kBuiltInStyleData, kBuiltInStyleSize);
    stream.Seek(0, 0);
}
