#pragma once
// Runs an outside program for a test: no shell, its output discarded.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace pdvtest {

// Runs a program with its arguments; its exit status, or -1.
inline int Rodar(const std::vector<std::string>& args) {
    std::vector<std::string> copia = args;
    std::vector<char*> argv;
    for (auto& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (r != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when the program is found on the PATH.
inline bool TemPrograma(const std::string& nome) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t ini = 0;
    while (ini <= p.size()) {
        const auto fim = p.find(':', ini);
        const std::string dir = p.substr(ini, fim == std::string::npos ? std::string::npos : fim - ini);
        if (!dir.empty() && access((dir + "/" + nome).c_str(), X_OK) == 0) return true;
        if (fim == std::string::npos) break;
        ini = fim + 1;
    }
    return false;
}

} // namespace pdvtest
