#pragma once

// One shown native window of the headless window system (the fixture of HeadlessFixture.h with
// a module that records the help it is asked for): tests put controls into it and drive them
// with injected input, as a desktop would.

#include "HeadlessFixture.h"

#include <vector>

namespace thrumwell::test
{
// A GUI module that records the help it is asked to open.
class RecordingHelpModule : public MWindowsModule
{
public:
    RecordingHelpModule() : MWindowsModule(MString("Controls Test")) {}
    void ShowHelp(int32_t mode, MControlBase* control) override
    {
        (void)mode;
        helpFor.push_back(control);
    }
    std::vector<MControlBase*> helpFor;
};

class HeadlessGui : public HeadlessTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<MWindowsModule> MakeModule() override;

    // Places a control in the window (window coordinates) and lays the window out again.
    template <class C> C* Place(C* control, MRect rect)
    {
        control->position = MPoint{rect.left, rect.top};
        control->size = MSize{rect.right - rect.left + 1, rect.bottom - rect.top + 1};
        control->SetFlag(MControl::TabStop, true);
        Relayout();
        return control;
    }
    void Relayout();
    // Injected input (client pixels of the window), delivered at once with posted events.
    void Press(int32_t button, int32_t x, int32_t y, uint8_t modifiers = 0);
    void Release(int32_t button, int32_t x, int32_t y, uint8_t modifiers = 0);
    void Click(int32_t button, int32_t x, int32_t y, uint8_t modifiers = 0);
    void Move(int32_t x, int32_t y, uint8_t modifiers = 0);
    void Wheel(int32_t x, int32_t y, int32_t delta, uint8_t modifiers = 0);
    void Key(int32_t key, uint8_t modifiers = 0);
    void Pump();
    // A popup of the window shown now (the newest of the kind); throws when none is shown.
    template <class W> W* Shown()
    {
        W* found = nullptr;
        for (MControl* child : Popups())
            if (auto* w = dynamic_cast<W*>(child))
                found = w;
        return found;
    }
    std::vector<MControl*> Popups();
    bool separatePresses = true;

    RecordingHelpModule* helpModule = nullptr;
    MControl* window = nullptr;
};
} // namespace thrumwell::test
