#pragma once

// A suite that runs each case through both plug-in libraries (the parameter picks the entry)
// under one Xvfb server it starts before the first case and stops after the last; DISPLAY names
// that server meanwhile, so the libraries' editors open on it.

#include "ProductHostSupport.h"
#include "support/Xvfb.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace producthost
{
class ProductX11Suite : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite() { StartServer(); }
    static void StartServer(const std::vector<std::string>& extra = {})
    {
        server = new thrumwell::test::Xvfb(extra);
        if (!server->Name().empty())
            setenv("DISPLAY", server->Name().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        unsetenv("DISPLAY");
    }
    // The GPU options file every product of the framework reads. OpenGL on asks for it also on
    // the software rasterizer of the test machine (the editor takes the software drawer there
    // otherwise).
    static void UseOpenGL(bool on)
    {
        WriteOptions(on ? R"(<GPU Enable="1" SoftwareOpenGL="1"/>)" : R"(<GPU Enable="0"/>)");
    }
    // The options file's whole text; empty: no file.
    static void WriteOptions(const std::string& xml)
    {
        const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/Farrowdyne";
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/GPU.xml";
        if (xml.empty())
            std::filesystem::remove(path);
        else
            std::ofstream(path) << xml << "\n";
    }
    const Entry& Format() const
    {
        static const std::vector<Entry> entries = Entries();
        return entries[size_t(GetParam())];
    }
    static inline thrumwell::test::Xvfb* server = nullptr;
};

inline std::string FormatName(const ::testing::TestParamInfo<int>& p)
{
    return Entries()[size_t(p.param)].name;
}
} // namespace producthost
