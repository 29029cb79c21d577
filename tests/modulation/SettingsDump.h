#pragma once
// Saves a settings tree in its binary form and reads it back with
// tests/data/modulation/settings_dump.py, an independent reader of that form: one line per
// item, "<depth> <name> key=kind:value ...".

#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "support/TempDir.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace thrumwell::test
{
inline std::vector<std::string> DumpSettings(const MXMLItem& item)
{
    MMemoryStream stream;
    item.Save(stream, false);
    TempDir dir;
    const std::string path = dir.File("tree.mbx");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.GetData()), std::streamsize(stream.GetSize()));
    const std::string command =
        std::string("/usr/bin/python3 ") + THRUMWELL_TEST_DATA + "/modulation/settings_dump.py " + path;
    std::vector<std::string> lines;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char line[65536];
        while (std::fgets(line, sizeof line, pipe))
        {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            lines.push_back(text);
        }
        pclose(pipe);
    }
    return lines;
}
} // namespace thrumwell::test
