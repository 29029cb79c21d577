#pragma once
// An Xvfb server that a test suite starts itself, on a display it picks (-displayfd); stopped
// on destruction. Name() is empty when the server could not be started.

#include <string>
#include <sys/types.h>

namespace thrumwell::test
{

class Xvfb
{
public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = 0;
    std::string m_name;
};

} // namespace thrumwell::test
