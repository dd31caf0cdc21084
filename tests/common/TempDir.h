#pragma once
// A fresh folder of its own under the system's temporary folder for the life
// of the object, removed with everything in it at the end. mkdtemp gives it a
// unique name, so test programs running side by side never share one.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pdvtest {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "pdv-test") {
        std::string modelo = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp failed: " + modelo);
        path = modelo;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path;   // without a trailing '/'
};

}  // namespace pdvtest
