#pragma once

// The base of every style: what the window manager's registry and the window system need of
// one. Styles are large (fonts, images, looks of every control kind); GUI modules with equal
// style settings share one instance, counted in refCount (changed only under the window
// manager's instance lock, with atomic steps), and an instance is copied before one holder
// changes it (MWindows::MakeStyleUnique).
//
// The base keeps its settings item as the style's "base settings": "Style" (the style's name),
// "Resize" (the size factor) and whatever the style set adds; two instances serve the same
// request when these are equal. The textured style of the styles layer derives from it and
// installs itself as the factory (MSetStyleFactory).

#include "graphics/raster/MColor.h"
#include "storage/settings/MXMLItem.h"

#include <atomic>
#include <cstdint>

class MControlBase;
class MWindowsModule;

class MStyle
{
public:
    MStyle();
    virtual ~MStyle();
    MStyle(const MStyle&) = delete;
    MStyle& operator=(const MStyle&) = delete;

    // Takes the settings (name, size factor and the rest) and makes the style from them.
    virtual void LoadStyle(const MXMLItem& settings);
    // Writes "Style" and the base settings.
    virtual void StoreSettings(MXMLItem& settings) const;
    // The same style name and the same base settings.
    virtual bool MatchesSettings(const MXMLItem& settings) const;
    // A new, empty instance of the same style class; the base cannot make one.
    virtual MStyle* Clone() const;
    // Reads the style's elements for a GUI module (images, looks).
    virtual void ReadElements(MWindowsModule* module);
    // The instance for a window's display scale; the base serves every scale itself.
    virtual MStyle* GetScaledInstance(MControlBase* window) { (void)window; return this; }
    // The veil over an inactive window that takes keys; alpha 0 (the base): no veil.
    virtual MColor GetShadeColor() const { return MColor{}; }

    // The size multiplied by the style scale and rounded, unchanged when the scale is within
    // 0.01 of 1.
    int32_t Scale(int32_t size) const;
    double GetScale() const { return m_scale; }
    void SetScale(double scale) { m_scale = scale; }

    std::atomic<int32_t> refCount{0};
    MWindowsModule* module = nullptr;

protected:
    MXMLItem m_settings{MString("StyleConfiguration")};
    double m_scale = 1.0;
};

// The style every start-up makes unless the styles layer installed its own (the framework's
// plain style: base settings only, cloned as itself).
class MBasicStyle : public MStyle
{
public:
    MStyle* Clone() const override { return new MBasicStyle(); }
};

using MStyleFactory = MStyle* (*)();
// The class the window manager makes new style instances of; null restores MBasicStyle.
// Returns the previous factory.
MStyleFactory MSetStyleFactory(MStyleFactory factory);
MStyle* MNewStyle();
