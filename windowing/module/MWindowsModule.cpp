/*
 * Ties a product module to the window manager shared by the whole process and looks after the
 * module's root control and default style. The constructor and destructor count references on the
 * manager under WindowsInstanceLock. InitGUISubsystem sets up the window system, the root control
 * and the style in that order; SaveStyleSettings writes the style's settings back, and
 * EnsureWindowFitsTheScreen changes them when a window is too large. CloseMWindows returns the
 * style reference, for which the manager must still exist.
 */
#include "windowing/module/MWindowsModule.h"

#include "core/errors/MException.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MControlBase.h"
#include "windowing/manager/MWindows.h"
#include "windowing/styles/MStyleBase.h"
#include "windowing/system/MWindowSystem.h"

#include <cmath>

bool MWindowsModule::noScreenFitting = false;
MStyleBase* (*MWindowsModule::defaultStyleMaker)(MWindowsModule*, MXMLItem*) = nullptr;
const char* const MWindowsModule::kCompactStyleName = "Compact";

namespace
{
const MString kStyleSettingsFile("StyleSettingsV13.cfg");
const MXMLKey kResize("Resize", HashNoCaseConst("Resize"));
const MXMLKey kStyle("Style", HashNoCaseConst("Style"));
const MXMLKey kSetDefaultColors("SetDefaultColors", HashNoCaseConst("SetDefaultColors"));

void ReadSettingsFile(MXMLItem& settings, const MString& path)
{
    settings.LoadFile(path);
}
} // namespace

MWindowsModule::MWindowsModule(const MString& name) : MModule(name)
{
    // The lock covers the test, the creation and the count together, so two modules constructed at
    // once cannot both create a manager.
    MLockGuard lock(MWindows::WindowsInstanceLock());
    MWindows* manager = MWindows::Instance.load();
    if (!manager)
    {
        manager = new MWindows();
        MWindows::Instance.store(manager);
    }
    manager->refCount.fetch_add(1);
}

MWindowsModule::~MWindowsModule()
{
    // Has to run before the reference is dropped: it releases the default style through Instance,
    // which may be null afterwards.
    CloseMWindows();
    {
        MLockGuard lock(MWindows::WindowsInstanceLock());
        MWindows* manager = MWindows::Instance.load();
        // fetch_sub returns the count before the subtraction, so the last holder gets 1 - 1 = 0.
        // Instance is cleared before the delete, so a load made while the destructor runs gives
        // null.
        if (manager && manager->refCount.fetch_sub(1) - 1 <= 0)
        {
            MWindows::Instance.store(nullptr);
            delete manager;
        }
    }
    delete rootControl;
    rootControl = nullptr;
}

void MWindowsModule::CloseMWindows()
{
    delete rootControl;
    rootControl = nullptr;
    // A second call, or one before a style was made, ends here without touching the manager.
    if (!defaultStyle)
        return;
    try
    {
        MWindows::Instance.load()->ReleaseStyle(defaultStyle);
        defaultStyle = nullptr;
    }
    catch (const MException&)
    {
    }
    catch (...)
    {
        MTraceSystemException("MWindowsModule::CloseMWindows");
    }
}

void MWindowsModule::InitGUISubsystem(MXMLItem* settings, MStyleBase* givenStyle, MWindowSystem* system)
{
    MWindows* manager = MWindows::Instance.load();
    try
    {
        manager->SetWindowSystem(system);
        if (!rootControl)
        {
            rootControl = new MControlBase();
            rootControl->guiModule = this;
            rootControl->flags |= MControlBase::RootFlag;
        }
        if (defaultStyle)
            return;
        if (givenStyle)
        {
            defaultStyle = givenStyle;
            manager->AddStyle(givenStyle);
            givenStyle->module = this;
            givenStyle->ReadElements(this);
        }
        else if (defaultStyleMaker)
            defaultStyleMaker(this, settings);
        else
            CreateDefaultStyle(settings);
        // With -1 marking a failed load, this writes a settings file from the style just made, if
        // the module asked for that.
        if (saveStyleSettingsAfterFailedLoad && styleSettingsSource < 0)
            SaveStyleSettings(-1);
    }
    catch (const MException& e)
    {
        MString text("Could not initialize the GUI subsystem.\n\nError: ");
        text.Append(e.GetMessage());
        MModule::ShowWarning(text);
        delete rootControl;
        rootControl = nullptr;
        if (defaultStyle)
        {
            MStyleBase* style = defaultStyle;
            // Cleared before the release, so an exception from ReleaseStyle cannot leave the
            // member pointing at a style already given back.
            defaultStyle = nullptr;
            manager->ReleaseStyle(style);
        }
        throw;
    }
}

void MWindowsModule::CreateDefaultStyle(MXMLItem* settings)
{
    MXMLItem loaded(MString("StyleConfiguration"));
    try
    {
        // True means that the shared file stood in for the product's own, so the product's
        // settings go on top. A product file that was read is used without them.
        if (LoadStyleSettings(loaded) && settings)
            loaded.MergeAttributes(*settings);
        saveStyleSettingsAfterFailedLoad = false;
    }
    catch (const MException&)
    {
        // A load that threw may have left part of the file in the item, so it is emptied and named
        // again before the product's settings go in.
        styleSettingsSource = -1;
        loaded.Clear();
        loaded.SetName(MString("StyleConfiguration"));
        if (settings)
            loaded.MergeAttributes(*settings);
    }
    defaultStyle = MWindows::Instance.load()->GetStyleInstance(this, loaded);
    if (!defaultStyle)
        throw MException(MString(), MString("No style couldn't be created. Ensure you have any fonts installed in "
                                            "your operating system. Consider reinstalling the software and/or "
                                            "operating system."));
}

bool MWindowsModule::LoadStyleSettings(MXMLItem& settings)
{
    if (productStyleSettings && MFile::Exists(GetStyleSettingsPath(true)))
    {
        ReadSettingsFile(settings, GetStyleSettingsPath(true));
        styleSettingsSource = 1;
        return false;
    }
    ReadSettingsFile(settings, GetStyleSettingsPath(false));
    // Set after the read, so an exception there leaves it to CreateDefaultStyle to record -1.
    styleSettingsSource = 0;
    return productStyleSettings;
}

void MWindowsModule::GetStyleConfiguration(MXMLItem& settings)
{
    settings.SetName(MString("StyleConfiguration"));
    if (defaultStyle)
        defaultStyle->StoreSettings(settings);
}

MString MWindowsModule::GetStyleSettingsPath(bool product) const
{
    return product ? MModule::GetDataPath_File_User(this, kStyleSettingsFile, false)
                   : MModule::GetDataPath_File_User(kStyleSettingsFile, false);
}

void MWindowsModule::SaveStyleSettings(int32_t which)
{
    MXMLItem settings(MString("StyleConfiguration"));
    GetStyleConfiguration(settings);
    const bool product = which < 0 ? productStyleSettings : which != 0;
    const MString path = GetStyleSettingsPath(product);
    MFile::CreateFolderOf(path); // the data folder comes with its first file
    settings.SaveTextFile(path, false);
}

bool MWindowsModule::EnsureWindowFitsTheScreen(MControlBase* window, bool save, int32_t marginX, int32_t marginY)
{
    if (noScreenFitting)
        return true;
    try
    {
        MWindows* manager = MWindows::Instance.load();
        MWindowSystem* system = manager->windowSystem;
        const MRect area = system->GetWorkAreaAt(nullptr);
        const int64_t w = area.Width();
        const int64_t h = area.Height();
        auto fits = [&] {
            // The style changes between tries, so the minimal size is worked out anew each time.
            // The sums are 64-bit so that a large margin cannot overflow; an exact fit counts as
            // fitting.
            window->UpdateMinimalSize();
            return int64_t(window->minimalSize.width) + marginX <= w &&
                   int64_t(window->minimalSize.height) + marginY <= h;
        };
        if (fits())
            return true;

        // Other holders may share this style, so it must be made unique before its settings are
        // altered.
        defaultStyle = manager->MakeStyleUnique(defaultStyle);
        MXMLItem settings(MString("StyleConfiguration"));
        defaultStyle->StoreSettings(settings);
        const MXMLAttribute* resize = settings.FindAttribute(kResize);
        const double factor = resize ? resize->value.ToDouble() : 1.0;
        // The size factor is handled in fifths: 1.4 gives n = 7, and with a lowest of 5 the tries
        // are 1.2 and 1.0. Without the attribute n is 5, so below a DPI scale of 1.5 the loop is
        // skipped and the compact style comes next. From 1.5 up, n may fall to 3, a factor of 0.6.
        int32_t n = factor < 0.1 || !std::isfinite(factor) ? 5 : int32_t(std::nearbyint(factor * 5.0));
        const int32_t lowest = system->GetDPIScale(nullptr) < 1.5 ? 5 : 3;
        // The style is reloaded and its elements read before the windows re-apply it; the layout
        // is refreshed last, ready for the next fits().
        auto apply = [&] {
            defaultStyle->LoadStyle(settings);
            defaultStyle->ReadElements(this);
            manager->UpdateStyle(defaultStyle);
            window->RefreshLayout();
        };
        while (n > lowest)
        {
            --n;
            settings.SetAttributeDouble(kResize, n * 0.2);
            apply();
            if (fits())
            {
                if (save)
                    SaveStyleSettings(-1);
                return true;
            }
        }
        settings.SetAttributeText(kStyle, MString::FromCString(kCompactStyleName));
        MVariant yes;
        yes.SetInt8(1);
        settings.SetAttribute(kSetDefaultColors, yes);
        apply();
        // On failure the compact style stays in defaultStyle, but no file is written.
        if (!fits())
            return false;
        if (save)
            SaveStyleSettings(-1);
        return true;
    }
    catch (const MException&)
    {
        return false;
    }
    catch (...)
    {
        MTraceSystemException("MWindowsModule::EnsureWindowFitsTheScreen");
        return false;
    }
}
