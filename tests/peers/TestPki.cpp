/*
 * Builds the test PKI on disk by running a bash script and hands out the paths of its files. The
 * first caller in a process takes a file lock, reruns the script only when the stamp file is
 * missing or older than it, and fills one shared record that later callers reuse.
 */
#include "tests/peers/TestPki.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>

#ifndef PDV_TEST_PKI_SCRIPT
#error "PDV_TEST_PKI_SCRIPT must name make_test_pki.sh"
#endif
#ifndef PDV_TEST_PKI_DIR
#error "PDV_TEST_PKI_DIR must name the folder of the test PKI"
#endif

extern char** environ;

namespace peers {

namespace {

// A missing file on either side yields false, which makes Montar run the script; equal times count
// as up to date.
bool MaisNovo(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_mtime >= sb.st_mtime;
}

void Executar(const std::string& script, const std::string& pasta) {
    const std::string log = pasta + ".log";
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open of descriptor 1, so that stderr lands in the same log as stdout.
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    std::string a0 = "bash", a1 = script, a2 = pasta;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, "bash", &acoes, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (r != 0) throw std::runtime_error("make_test_pki.sh não executado");
    int status = 0;
    // A signal can interrupt the wait, so only EINTR retries.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("make_test_pki.sh falhou; veja " + log);
}

TestPki Montar() {
    const std::string script = PDV_TEST_PKI_SCRIPT;
    const std::string pasta = PDV_TEST_PKI_DIR;
    const std::string pronto = pasta + "/pronto";

    const std::string trava = pasta + ".lock";
    const int fd = open(trava.c_str(), O_CREAT | O_RDWR, 0644);
    if (fd < 0) throw std::runtime_error("trava da PKI de teste não criada: " + trava);
    // Blocks while another process holds the lock; the stamp is checked only afterwards, so a
    // waiter sees the finished result and skips the script.
    flock(fd, LOCK_EX);
    try {
        if (!MaisNovo(pronto, script)) Executar(script, pasta);
    } catch (...) {
        flock(fd, LOCK_UN);
        close(fd);
        throw;
    }
    flock(fd, LOCK_UN);
    close(fd);

    TestPki p;
    p.Pasta = pasta;
    p.AcPem = pasta + "/ac.pem";
    p.AcKey = pasta + "/ac.key";
    p.OutraAcPem = pasta + "/outra-ac.pem";
    p.ServidorPem = pasta + "/servidor.pem";
    p.ServidorKey = pasta + "/servidor.key";
    p.ServidorOutraAcPem = pasta + "/servidor-outra-ac.pem";
    p.ServidorOutraAcKey = pasta + "/servidor-outra-ac.key";
    p.ClientePfx = pasta + "/cliente.pfx";
    p.ClientePem = pasta + "/cliente.pem";
    p.VencidoPfx = pasta + "/vencido.pfx";
    p.OutraEmpresaPfx = pasta + "/outra-empresa.pfx";
    return p;
}

} // namespace

// If Montar throws, call_once leaves the flag unset and the next call tries again.
const TestPki& TestPki::Obter() {
    static std::once_flag once;
    static TestPki pki;
    std::call_once(once, [] { pki = Montar(); });
    return pki;
}

} // namespace peers
