#include "storage/settings/MGUIOptions.h"

#include "storage/files/MFile.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

std::atomic<int32_t> MGUIOptions::enable{2};
std::atomic<bool> MGUIOptions::hdpi{true};
std::atomic<int32_t> MGUIOptions::fps{40};
std::atomic<bool> MGUIOptions::enablePluginKeyboardInput{false};
std::atomic<bool> MGUIOptions::forwardPluginKeyboardInput{true};
std::atomic<bool> MGUIOptions::pluginSleepOnSilence{true};
std::atomic<bool> MGUIOptions::checkForUpdates{true};
std::atomic<bool> MGUIOptions::saturationAntialiasing{true};
std::atomic<int32_t> MGUIOptions::samplePreloadingLength{1};
std::atomic<int32_t> MGUIOptions::sampleMaxMemory{10000};
std::atomic<bool> MGUIOptions::sampleMinimizeSize{true};
std::atomic<int32_t> MGUIOptions::parallelLoadingThreads{4};
std::atomic<bool> MGUIOptions::tabletMode{false};
std::atomic<bool> MGUIOptions::softwareOpenGL{false};
std::atomic<bool> MGUIOptions::keyboardForwardVeto{false};

int32_t MGUIOptions::ClampFPS(int32_t value)
{
    return std::clamp(value, kMinFPS, kMaxFPS);
}

int32_t MGUIOptions::TimerPeriod()
{
    return 1000 / ClampFPS(fps.load(std::memory_order_relaxed));
}

MString& MGUIOptions::SampleRoot()
{
    static MString root;
    return root;
}

const MString& MGUIOptions::DefaultSampleRoot()
{
    // Beside the program-files folder; that folder sits at the file-system root here ("/opt"),
    // whose parent path is empty.
    static const MString root = [] {
        const MString parent = MFile::GetParentPath(MModule::GetSystemPath(5));
        return parent.IsEmpty() ? MString("/Samples") : MFile::CombinePath(parent, MString("Samples"));
    }();
    return root;
}

void MGUIOptions::ResetToBuiltIn()
{
    enable = 2;
    hdpi = true;
    fps = 40;
    enablePluginKeyboardInput = false;
    forwardPluginKeyboardInput = true;
    pluginSleepOnSilence = true;
    checkForUpdates = true;
    saturationAntialiasing = true;
    samplePreloadingLength = 1;
    sampleMaxMemory = 10000;
    sampleMinimizeSize = true;
    parallelLoadingThreads = 4;
    tabletMode = false;
    softwareOpenGL = false;
    MXMLItem::SetDisableMBX(false);
    SampleRoot() = MString();
}
