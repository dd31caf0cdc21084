#include "core/Files.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Exceptions.h"

namespace core {

namespace fs = std::filesystem;

bool TryReadFileBytes(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return false;
    out = ss.str();
    return true;
}

std::string ReadFileBytes(const std::string& path) {
    std::string out;
    if (!TryReadFileBytes(path, out)) throw EFileError("Não foi possível ler o arquivo: " + path);
    return out;
}

namespace {

// Temporary files of the atomic write: this prefix and mkstemp's six
// letters and digits. Short, so that a target name of up to the file
// system's limit (255 bytes) still has a temporary name that fits.
constexpr std::string_view kTempPrefix = ".~pdv";
constexpr size_t kTempRandom = 6;
// A temporary file untouched for this long was left by a write that never
// finished (a crash or a power cut): every write touches its file as it goes.
constexpr auto kStaleAge = std::chrono::minutes(10);

bool IsOwnTempName(std::string_view name) {
    if (name.size() != kTempPrefix.size() + kTempRandom || name.substr(0, kTempPrefix.size()) != kTempPrefix)
        return false;
    for (char c : name.substr(kTempPrefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Removes this writer's temporary files that a crashed write left in the
// folder. A folder is looked at again only after kStaleAge, so busy folders
// with many documents are not listed on every save.
void RemoveStaleTemps(const std::string& dir) {
    static std::mutex mutex;
    static std::map<std::string, std::chrono::steady_clock::time_point> lastLook;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = lastLook.find(dir);
        if (it != lastLook.end() && now - it->second < kStaleAge) return;
        lastLook[dir] = now;
    }
    const time_t limit = ::time(nullptr) - std::chrono::duration_cast<std::chrono::seconds>(kStaleAge).count();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsOwnTempName(name)) continue;
        struct stat st {};
        const std::string full = dir + name;
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < limit) ::unlink(full.c_str());
    }
}

} // namespace

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
    std::string dir = ExtractFilePath(path);
    if (dir.empty()) dir = "./";
    RemoveStaleTemps(dir);
    std::string buf = dir + std::string(kTempPrefix) + std::string(kTempRandom, 'X');
    int fd = mkstemp(buf.data());
    if (fd < 0) throw EFileError("Não foi possível gravar o arquivo: " + path + " (" + std::strerror(errno) + ")");
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    // mkstemp creates 0600; documents get the usual permissions.
    mode_t um = ::umask(0);
    ::umask(um);
    ::fchmod(fd, 0666 & ~um);
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(buf.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(buf.c_str());
        throw EFileError("Não foi possível gravar o arquivo: " + path + " (" + std::strerror(e) + ")");
    }
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return DirectoryExists(path);
}

std::string ExtractFilePath(std::string_view path) {
    size_t p = path.find_last_of('/');
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string ExtractFileName(std::string_view path) {
    size_t p = path.find_last_of('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string r(path);
    if (r.empty() || r.back() != '/') r.push_back('/');
    return r;
}

} // namespace core
