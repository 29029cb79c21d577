#pragma once

// The link through which a macro (a multiparameter with its host row) and its editor controls
// keep in step. A control's gesture runs Begin, Perform (any number) and End: the host hears
// begin, perform and end edit through the plug-in's editor road (the row's edit event, then an
// editor edit of the row), and undo records the step. The editor's timer asks Refresh, which
// returns whether the value moved since the last look (host automation, meters, presets).

#include "params/MParameter.h"

#include <cstdint>

class MAudioPlugin;
class MControl;
class MMultiParameter;

class MControlLink
{
public:
    MControlLink(MAudioPlugin* plugin, MMultiParameter* multi, MParameter* row)
        : m_plugin(plugin), m_multi(multi), m_row(row)
    {
    }

    MMultiParameter* GetMultiParameter() const { return m_multi; }
    MParameter* GetRow() const { return m_row; }
    // The macro's value, 0..1: its host row's, or for a meter the level the audio thread
    // last set on the macro (read without a lock; Refresh drains it on the editor's timer).
    double GetValue() const;
    // Steps of the macro (below 2: continuous).
    int32_t GetStepCount() const;
    double GetDefault() const;

    void Begin();
    void Perform(double value);
    void End();
    bool InGesture() const { return m_gesture; }
    // A whole gesture of one value (a click on a switch).
    void Set(double value);

    // True when the value differs from the one seen at the last call.
    bool Refresh();

private:
    void Touch(int64_t kind);

    MAudioPlugin* m_plugin;
    MMultiParameter* m_multi;
    MParameter* m_row;
    bool m_gesture = false;
    double m_seen = -1.0;
};

// An editor control as a macro's editor control sees it: enable and visibility.
class MEditorControlView : public MParameterView
{
public:
    explicit MEditorControlView(MControl* shown) : control(shown) {}
    void Enable(bool enabled) override;
    bool SetVisible(bool visible) override;
    void SetChecked(bool) override {}
    MControl* control;
};
