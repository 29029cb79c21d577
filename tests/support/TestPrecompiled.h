#pragma once
// The test framework's headers, precompiled once for every test executable
// (tests/support/CMakeLists.txt).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
