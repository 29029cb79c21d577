#pragma once

// A suite that runs each case through both plug-in libraries (the parameter picks the entry)
// under one Xvfb server it starts before the first case and stops after the last; DISPLAY names
// that server meanwhile, so the libraries' editors open on it. With THRUMWELL_WINDOW_MANAGER=openbox
// the server runs a reparenting window manager too, as a desktop does; one that does not start
// fails the suite rather than letting it pass without.

#include "ProductHostSupport.h"
#include "support/WindowManager.h"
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
        if (server->Name().empty())
            return;
        setenv("DISPLAY", server->Name().c_str(), 1);
        const char* wanted = std::getenv("THRUMWELL_WINDOW_MANAGER");
        if (!wanted || !*wanted)
            return;
        std::string error;
        if (std::string(wanted) != "openbox")
            error = std::string("THRUMWELL_WINDOW_MANAGER=") + wanted + ": only openbox is known";
        else
        {
            windowManager = new thrumwell::test::WindowManager(server->Name());
            if (!windowManager->Running())
                error = "THRUMWELL_WINDOW_MANAGER=openbox: " + windowManager->Error();
        }
        if (!error.empty())
        {
            // No case runs on a desktop other than the one asked for.
            ADD_FAILURE() << error;
            unsetenv("DISPLAY");
        }
    }
    static void TearDownTestSuite()
    {
        delete windowManager;
        windowManager = nullptr;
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
    static inline thrumwell::test::WindowManager* windowManager = nullptr; // when one was asked for
};

inline std::string FormatName(const ::testing::TestParamInfo<int>& p)
{
    return Entries()[size_t(p.param)].name;
}
} // namespace producthost
