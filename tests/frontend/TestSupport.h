#pragma once
// Shared helpers of the front-end tests: a fresh root folder per test, the
// Firebird server that scripts/firebird starts, a database made from the
// schema, and the Qt application for the views.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "tests/common/TempDir.h"

class QMessageBox;

namespace pdvtest {

// A fresh temporary folder used as the mapped root (C:) for the test's
// lifetime; the previous root is restored after.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    const std::string& Path() const { return dir_.path; }
    // The local path of a Windows path under this root.
    std::string Map(const std::string& windowsPath) const;

private:
    TempDir dir_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// The test server's environment (PDV_TEST_FB_*), or nothing.
struct FirebirdServer {
    std::string Host, Port, User, Password, Dir;
    // "host/port:path" for a database in the server's folder.
    std::string ConnectionString(const std::string& path) const;
};
std::optional<FirebirdServer> TestFirebirdServer();
// Why the server is missing, for the failure or skip message.
std::string MissingFirebirdMessage();

// A database made once per test run from frontend/db (schema and seed) on
// the test server, shared by the tests of every process (they only add
// rows). Returns its path on the server's machine.
std::string SharedDatabase(const FirebirdServer& server);
// Makes a new database from frontend/db at the given connection string.
void CreateDatabase(const FirebirdServer& server, const std::string& connection);

// A TCP port of 127.0.0.1 where nothing listens.
int ClosedPort();

// Creates the Qt application once (offscreen unless QT_QPA_PLATFORM says
// otherwise).
void EnsureQtApplication();
// Folder next to the test program where pictures of windows are saved.
std::string ScreenshotFolder();

// Runs act on the next message box once it shows (within five seconds);
// a failure is recorded when none shows.
void WhenBoxShows(std::function<void(QMessageBox&)> act);

} // namespace pdvtest

// Firebird-dependent tests: without the server's environment they fail in
// CI (scripts/test always starts it) and are skipped elsewhere.
#define PDV_REQUIRE_FIREBIRD(var)                                          \
    auto var##Opt = ::pdvtest::TestFirebirdServer();                       \
    if (!var##Opt) {                                                       \
        if (std::getenv("CI"))                                             \
            FAIL() << ::pdvtest::MissingFirebirdMessage();                 \
        GTEST_SKIP() << ::pdvtest::MissingFirebirdMessage();               \
    }                                                                      \
    const ::pdvtest::FirebirdServer& var = *var##Opt
