#pragma once
// The tests that run the product's libraries under an Xvfb the suite starts: one server per
// suite, DISPLAY pointing at it, one case per format (VST2, VST3).

#include "ProductHostSupport.h"
#include "support/Xvfb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace producthost
{
class ProductX11Suite : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        server = new thrumwell::test::Xvfb();
        if (!server->Name().empty())
            setenv("DISPLAY", server->Name().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
        unsetenv("DISPLAY");
    }
    void SetUp() override
    {
        ASSERT_FALSE(server->Name().empty()) << "Xvfb did not start (scripts/setup-deps installs it)";
    }
    const Entry& Format() const
    {
        static const std::vector<Entry> entries = Entries();
        return entries[size_t(GetParam())];
    }
    static inline thrumwell::test::Xvfb* server = nullptr;
};
} // namespace producthost
