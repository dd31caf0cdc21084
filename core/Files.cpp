#include "core/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
    std::string dir = ExtractFilePath(path);
    std::string tmpl = (dir.empty() ? std::string("./") : dir) + "." + ExtractFileName(path) + ".XXXXXX";
    std::string buf = tmpl;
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
