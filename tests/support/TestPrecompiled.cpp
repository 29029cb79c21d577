// Owns the precompiled Google Test header the test executables share (tests/support/CMakeLists.txt).
