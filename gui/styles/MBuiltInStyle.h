#pragma once

// The style definition shipped inside the library: a resource library made at build time by
// thrumwell-make-style from gui/styles/data/BuiltInStyle.xml and the images that tool draws.

class MMemoryStream;

class MBuiltInStyle
{
public:
    // Writes the library's bytes into the stream and rewinds it.
    static void OpenDefinition(MMemoryStream& stream);
};
