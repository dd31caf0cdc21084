#pragma once
// Switches the process (C and C++ global locales) to a locale whose decimal
// separator is ',' for the life of the object, so tests can show that
// formatting and parsing do not follow the process locale. Puts "C" back at
// the end.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>

// glibc keeps, for the life of the process, a copy of LOCPATH made while
// loading the locale compiled below; that is the C library's, not ours, so
// LeakSanitizer is told to ignore it. ctest passes tests/lsan.supp too; this
// covers the test programs run directly. Weak, so more than one file of a
// program may include this header.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace pdvtest {

class CommaLocale {
public:
    // An installed pt_BR or de_DE locale, else pt_BR compiled on the spot
    // into a temporary folder, else C.UTF-8, else C.
    CommaLocale() {
        for (const char* n : {"pt_BR.UTF-8", "pt_BR.utf8", "de_DE.UTF-8", "de_DE.utf8"})
            if (Try(n)) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path dir = fs::temp_directory_path(ec) / "pdv-test-locales";
        fs::create_directories(dir, ec);
        std::string cmd = "localedef -i pt_BR -f UTF-8 '" + (dir / "pt_BR.UTF-8").string() + "' >/dev/null 2>&1";
        if (fs::exists(dir / "pt_BR.UTF-8") || std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", dir.c_str(), 1);
            bool ok = Try("pt_BR.UTF-8");
            unsetenv("LOCPATH");  // glibc leaks its copy of the path on later calls otherwise
            if (ok) return;
        }
        if (!Try("C.UTF-8")) name_ = "C";
    }
    ~CommaLocale() {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // The locale set; one starting with "C" has '.' as its decimal separator.
    const std::string& Name() const { return name_; }
    bool HasCommaDecimal() const { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    bool Try(const char* n) {
        if (!std::setlocale(LC_ALL, n)) return false;
        try {
            std::locale::global(std::locale(n));
        } catch (const std::exception&) {
        }
        name_ = n;
        return true;
    }
    std::string name_;
};

}  // namespace pdvtest
