#pragma once
// Runs an outside program for a test: no shell, its output discarded; or
// keeps one running beside the test (a server).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pdvtest {

// Starts args[0] (looked up on the PATH) with the file actions, which it
// then destroys; posix_spawnp's result.
inline int Lancar(const std::vector<std::string>& args, posix_spawn_file_actions_t& acoes, pid_t& pid) {
    std::vector<std::string> copia = args;
    std::vector<char*> argv;
    for (auto& a : copia) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int r = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    return r;
}

// Runs a program with its arguments; its exit status, or -1.
inline int Rodar(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int r = Lancar(args, acoes, pid);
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

// A program that runs beside a test, such as a server: its standard input
// is a pipe whose end is its cue to stop; its first line of output, read at
// start, is all it may write there (a server says its port); its errors go
// to the test's error output. The destructor closes the pipe, waits up to
// five seconds, then kills it.
class ProcessoFilho {
public:
    explicit ProcessoFilho(const std::vector<std::string>& args) {
        int entrada[2], saida[2];
        if (pipe2(entrada, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        if (pipe2(saida, O_CLOEXEC) != 0) {
            close(entrada[0]);
            close(entrada[1]);
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, entrada[0], 0);
        posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
        const int r = Lancar(args, acoes, FPid);
        close(entrada[0]);
        close(saida[1]);
        FEntrada = entrada[1];
        if (r != 0) {
            close(saida[0]);
            Encerrar();
            throw std::runtime_error("não foi possível iniciar " + args.at(0));
        }
        std::FILE* f = fdopen(saida[0], "r");
        char linha[512] = {};
        if (f && std::fgets(linha, sizeof linha, f)) FPrimeiraLinha = linha;
        if (f) std::fclose(f);
        while (!FPrimeiraLinha.empty() && (FPrimeiraLinha.back() == '\n' || FPrimeiraLinha.back() == '\r'))
            FPrimeiraLinha.pop_back();
    }
    ~ProcessoFilho() { Encerrar(); }
    ProcessoFilho(const ProcessoFilho&) = delete;
    ProcessoFilho& operator=(const ProcessoFilho&) = delete;

    // The first line the program wrote ("" when it ended without one).
    const std::string& PrimeiraLinha() const { return FPrimeiraLinha; }

private:
    void Encerrar() {
        if (FEntrada >= 0) close(FEntrada);
        FEntrada = -1;
        if (FPid <= 0) return;
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(FPid, SIGKILL);
        waitpid(FPid, &status, 0);
        FPid = 0;
    }

    pid_t FPid = 0;
    int FEntrada = -1;
    std::string FPrimeiraLinha;
};

} // namespace pdvtest
