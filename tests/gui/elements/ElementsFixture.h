#pragma once
// The headless GUI of the control tests, with the elements' hooks installed, and a way to reach
// the window a modal run has in front.

#include "../controls/HeadlessFixture.h"
#include "support/TextAndStreams.h"

#include "gui/elements/factories/MElementFactories.h"
#include "windowing/manager/MWindows.h"

namespace thrumwell::test
{

class ElementsTest : public HeadlessTest
{
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        MElementFactories::Install();
        owner = MakeWindow("Owner", MSize{400, 300});
        owner->Show();
        system->Pump();
    }
    // The control of the window in front (the running box or dialog).
    template <class T = MControl> T* Front()
    {
        return dynamic_cast<T*>(static_cast<MControl*>(system->GetForegroundControl()));
    }
    static MWindows& Manager() { return *MWindows::Instance.load(); }

    MControl* owner = nullptr;
};

} // namespace thrumwell::test
