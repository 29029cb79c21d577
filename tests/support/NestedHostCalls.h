#pragma once

// Included by every test that drives a plug-in through the test host: a notification the
// plug-in makes inside one of the host's calls fails the running test (a host that holds its
// own lock there, as Ardour does, would wait for good).

#include "MPluginHost.h"

#include <gtest/gtest.h>

#include <string>

namespace thrumwell::test
{
inline const bool nestedHostCallsFail = [] {
    MPluginHost::nestedCallFailure = [](const std::string& what) {
        ADD_FAILURE() << "the plug-in called the host inside the host's call: " << what;
    };
    return true;
}();
} // namespace thrumwell::test
