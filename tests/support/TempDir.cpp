/*
 * Creates uniquely named folders for tests, fills and reads files in them, and deletes each tree
 * when its TempDir is destroyed. Folders go below a global root that has to be set first, or they
 * land in /tmp. Failed creation throws, while failed removal is silent.
 */
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace thrumwell::test
{

std::string g_sandboxRoot; // set once by the test main

const std::string& SandboxRoot()
{
    return g_sandboxRoot;
}

TempDir::TempDir()
{
    std::string pattern = (g_sandboxRoot.empty() ? std::string("/tmp") : g_sandboxRoot) + "/tmpXXXXXX";
    // mkdtemp fills in the X's in place, so pattern then holds the real path, such as
    // /tmp/tmpa1B2c3.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    RemoveTree(m_path);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::string path = File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void RemoveTree(const std::string& path)
{
    std::error_code ec;
    // Make unreadable folders left by a test removable again.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    {
        // is_directory follows links, so without the symlink test a link's target outside the tree
        // would be changed. The rights are added before increment descends into the folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path, ec);
}

} // namespace thrumwell::test
