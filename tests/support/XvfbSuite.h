#pragma once

// A test suite that shares one Xvfb server among its tests: started before the first test,
// stopped after the last. Tests check server->Name() is not empty before using it.

#include "support/Xvfb.h"

#include <gtest/gtest.h>

namespace thrumwell::test
{
class XvfbSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new Xvfb(); }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    static inline Xvfb* server = nullptr;
};
} // namespace thrumwell::test
