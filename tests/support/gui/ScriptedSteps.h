#pragma once
// A script of steps for a window shown modally on the headless window system. With a loop of
// its own (ShowModal) each idle call runs the next step, and a loop that outlives the script
// ends in an exception rather than waiting; without one (ShowAsync) Play dispatches what is
// waiting, then each step with everything it posted.

#include "core/errors/MException.h"
#include "windowing/headless/MWindowSystemHeadless.h"

#include <functional>
#include <utility>
#include <vector>

namespace thrumwell::test
{
class ScriptedSteps
{
public:
    void Set(MWindowSystemHeadless& system, std::vector<std::function<void()>> steps)
    {
        m_steps = std::move(steps);
        m_next = 0;
        system.idle = [this] {
            if (m_next >= m_steps.size())
                throw MException(MString(), MString("The modal loop outlived its script."));
            m_steps[m_next++]();
        };
    }
    void Play(MWindowSystemHeadless& system)
    {
        system.idle = nullptr;
        system.Pump();
        while (m_next < m_steps.size())
        {
            m_steps[m_next++]();
            system.Pump();
        }
    }

private:
    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
};
} // namespace thrumwell::test
