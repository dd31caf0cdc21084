/*
 * Prepares what the front-end tests run on: a root folder, files, a Firebird database, a Qt
 * application and a watcher for message boxes. Server settings come from the environment and feed
 * SharedDatabase, which names the database file after a hash of the SQL sources and calls
 * CreateDatabase under a file lock when that file is missing. The root folder, the environment
 * variables and the Qt application belong to the whole process, so one test's changes reach the
 * code that runs after it. WhenBoxShows has to be called before the action that opens the box,
 * because a modal box blocks its caller.
 */
#include "TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "core/Paths.h"
#include "platform/ui/QtDialogs.h"

// Allocations the toolkit and the database client keep for the process's
// lifetime (font caches, plugin loaders) are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Core.so\n"
           "leak:libfbclient.so\n"
           "leak:_dl_map_object_deps\n";
}

// The database client library is loaded at run time and uses dynamic
// thread-local storage; LeakSanitizer's scan of that storage can crash at
// exit (a stale entry of the thread vector), so thread-local storage is not
// scanned as a root. No code of ours keeps heap memory only in thread-local
// variables; what the system libraries keep there is suppressed above.
extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}

namespace pdvtest {

namespace fs = std::filesystem;

TempRoot::TempRoot() : dir_("pdv-frontend-test") { core::SetRootFolder(dir_.path); }

// Members are destroyed after this body, so the root is changed while the folder of dir_ still
// exists.
TempRoot::~TempRoot() { core::SetRootFolder(""); }

std::string TempRoot::Map(const std::string& windowsPath) const {
    return core::MapWindowsPath(windowsPath);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives an empty string, not an error.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    // An output stream does not create folders, so the missing ones are made first.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string FirebirdServer::ConnectionString(const std::string& path) const {
    // Host "localhost", port "3050" and path "/db/a.fdb" give "localhost/3050:/db/a.fdb".
    return Host + "/" + Port + ":" + path;
}

std::optional<FirebirdServer> TestFirebirdServer() {
    auto get = [](const char* name) -> std::string {
        // A std::string cannot be built from null, so an unset variable becomes an empty one and
        // both count as missing below.
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    FirebirdServer s{get("PDV_TEST_FB_HOST"), get("PDV_TEST_FB_PORT"), get("PDV_TEST_FB_USER"),
                     get("PDV_TEST_FB_PASSWORD"), get("PDV_TEST_FB_DIR")};
    // User is not required here because it has a default.
    if (s.Host.empty() || s.Port.empty() || s.Password.empty() || s.Dir.empty())
        return std::nullopt;
    if (s.User.empty())
        s.User = "SYSDBA";
    return s;
}

std::string MissingFirebirdMessage() {
    return "Firebird test server not configured (PDV_TEST_FB_HOST, PDV_TEST_FB_PORT, PDV_TEST_FB_PASSWORD, "
           "PDV_TEST_FB_DIR): run the tests through scripts/test, or eval \"$(bash scripts/firebird start)\"";
}

namespace {

std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // Inside single quotes the shell knows no escape, so a quote closes the string, adds an
        // escaped quote and reopens it: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

} // namespace

void CreateDatabase(const FirebirdServer& server, const std::string& connection) {
    // The credentials go through the environment, never the command line.
    ::setenv("ISC_USER", server.User.c_str(), 1);
    ::setenv("ISC_PASSWORD", server.Password.c_str(), 1);
    const std::string cmd = ShellQuote(std::string(PDV_SOURCE_DIR) + "/frontend/db/create-database") + " " +
                            ShellQuote(connection) + " >/dev/null";
    // Only the standard output is discarded; the script's errors stay visible. The password leaves
    // the environment before the status is checked, so it is gone on the throwing path too.
    const int rc = std::system(cmd.c_str());
    ::unsetenv("ISC_PASSWORD");
    if (rc != 0)
        throw std::runtime_error("create-database failed for " + connection);
}

std::string SharedDatabase(const FirebirdServer& server) {
    // After the first success the server argument is no longer looked at.
    static std::string cached;
    if (!cached.empty())
        return cached;
    const std::string schema = ReadFile(std::string(PDV_SOURCE_DIR) + "/frontend/db/schema.sql") +
                               ReadFile(std::string(PDV_SOURCE_DIR) + "/frontend/db/procedures.sql") +
                               ReadFile(std::string(PDV_SOURCE_DIR) + "/frontend/db/seed.sql");
    std::ostringstream name;
    // A change in any of the three SQL files changes the hash, and so leads to a new database
    // instead of reusing one with the old schema.
    name << server.Dir << "/frontend-tests-" << std::hex << std::hash<std::string>{}(schema) << ".fdb";
    const std::string path = name.str();
    // One process creates it; the others wait on the lock and reuse it.
    const std::string lockFile = server.Dir + "/frontend-tests.lock";
    // O_CLOEXEC keeps the lock's descriptor out of the shell that CreateDatabase starts.
    int fd = ::open(lockFile.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open " + lockFile);
    ::flock(fd, LOCK_EX);
    try {
        // Checked only once the lock is held, so a process that waited finds the file the first
        // one made. The check is local: server.Dir must be reachable from this machine.
        if (!fs::exists(path))
            CreateDatabase(server, server.ConnectionString(path));
    } catch (...) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
        // The cache is still empty here, so a later call tries again.
        throw;
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
    cached = path;
    return cached;
}

int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads which one it was.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // The port is stored in network byte order: 40000 would read as 16540 on a little-endian
    // machine without the conversion.
    return ntohs(addr.sin_port);
}

void EnsureQtApplication() {
    static QApplication* app = nullptr;
    if (app)
        return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "frontend_tests";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    // The toolkit's habits as the program sets them.
    platform::LoadPortugueseTranslations();
    platform::PressFocusedButtonOnEnter();
}

std::string ScreenshotFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    fs::path dir = (ec ? fs::current_path() : exe.parent_path()) / "screenshots";
    fs::create_directories(dir);
    return dir.string();
}

void WhenBoxShows(std::function<void(QMessageBox&)> act) {
    // On the heap because this function returns before the box shows; the timer then fires inside
    // the box's own event loop.
    auto* timer = new QTimer();
    // Shared so that the count can change through the lambda's read-only captures.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            // Deleting the timer directly would destroy this lambda while it runs. It is stopped
            // before act, which may itself run events.
            timer->deleteLater();
            act(*box);
        } else if (++*tries > 500) {
            // Checks come every 10 ms, so giving up after 500 of them takes about five seconds.
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no message box showed";
        }
    });
    timer->start(10);
}

} // namespace pdvtest
