/*
 * Turns Windows-style paths into local ones under a root that is worked out afresh on each call;
 * the mutex guards only the stored root, and the environment is read after it is released.
 */
#include "core/Paths.h"

#include <cstdlib>
#include <mutex>

namespace core {

namespace {
std::mutex g_mutex;
std::string g_root;
} // namespace

void SetRootFolder(std::string root) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_root = std::move(root);
}

std::string RootFolder() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_root.empty()) return g_root;
    }
    if (const char* env = std::getenv("PDV_ROOT"); env && *env) return env;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.pdv";
}

std::string MapWindowsPath(std::string_view windowsPath) {
    std::string p(windowsPath);
    for (char& c : p)
        if (c == '\\') c = '/';
    bool drive = p.size() >= 2 && p[1] == ':' &&
                 ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (!drive) return p;
    std::string root = RootFolder();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string rest = p.substr(2);
    // The system drive is the root itself; any other drive is a folder of
    // its letter inside the root.
    if (p[0] != 'C' && p[0] != 'c') {
        root += '/';
        // Clearing bit 0x20 upper-cases the ASCII letter, so "d:" and "D:" share one folder.
        root += static_cast<char>(p[0] & ~0x20);
    }
    // Drive-relative input needs the slash added: "C:DB.ini" gives "<root>/DB.ini", a bare "D:"
    // gives "<root>/D/".
    if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
    return root + rest;
}

} // namespace core
