#pragma once
// Temporary files and folders for tests. Every test run gets its own sandbox
// (see TestMain.cpp); these helpers make paths inside it and remove them again.

#include <string>

namespace thrumwell::test
{

// The sandbox root of this test run (HOME and the XDG folders point below it).
const std::string& SandboxRoot();

// A fresh, empty folder below the sandbox, removed with everything in it on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a file or folder inside this folder (nothing is created).
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    // Writes bytes to a file inside this folder and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string m_path;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Removes a file or folder tree without following links.
void RemoveTree(const std::string& path);

} // namespace thrumwell::test
