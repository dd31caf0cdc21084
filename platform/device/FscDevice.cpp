/*
 * Sends bytes to a printer port and reads its answers, whether the port is a serial line, a TCP
 * socket, a file, a print command fed through a pipe or a pair of callbacks. The port's text is
 * parsed into a TFscPortaInfo, and Ativar opens the matching channel and keeps the descriptor, the
 * parsed port and, for a print command, its process. Sending and reading need an active port and
 * choose their system calls by its type. Desativar closes the channel and, for a print command,
 * waits for its result. Failures are raised as EFscDeviceException.
 */
#include "platform/device/FscDevice.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "core/Text.h"

extern char** environ;

namespace platform {

namespace {

using Relogio = std::chrono::steady_clock;

// The error number is passed in instead of being read from errno here, because callers often close
// a descriptor first and some calls return their code directly. Zero means there is no system text
// to add.
[[noreturn]] void Falhar(const std::string& msg, int erro = 0) {
    if (erro != 0) throw EFscDeviceException(msg + ": " + std::strerror(erro));
    throw EFscDeviceException(msg);
}

int MsRestantes(Relogio::time_point limite) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
    // Clamped at zero because poll takes a negative time-out as waiting forever. Fractions are cut
    // off, so with 0.9 ms left the result is 0 and the time counts as used up.
    return ms < 0 ? 0 : static_cast<int>(ms);
}

speed_t Velocidade(int baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        // Zero marks a rate with no termios constant. InterpretarSerial rejects it, so
        // AtivarSerial gets only rates that translate.
        default: return 0;
    }
}

// Reads "baud,data,parity,stop,flow", where a missing or empty part keeps the value already in
// info. "9600,,E" thus sets the speed and even parity and leaves the rest. The ranges are checked
// at the end, on defaults and given values alike.
void InterpretarSerial(std::string_view parametros, TFscPortaInfo& info) {
    auto partes = core::Split(parametros, ',');
    if (partes.size() > 5) Falhar("Parâmetros seriais inválidos: " + std::string(parametros));
    auto numero = [&](size_t i, int& destino) {
        if (i < partes.size() && !partes[i].empty() && !core::TryStrToInt(partes[i], destino))
            Falhar("Parâmetros seriais inválidos: " + std::string(parametros));
    };
    numero(0, info.Baud);
    numero(1, info.DataBits);
    // Only the first letter counts, in upper case, so "even" and "E" are the same.
    if (partes.size() > 2 && !partes[2].empty()) info.Paridade = core::UpperCase(partes[2])[0];
    numero(3, info.StopBits);
    if (partes.size() > 4 && !partes[4].empty()) {
        std::string h = core::LowerCase(partes[4]);
        if (h == "none") info.Handshake = TFscHandshake::hsNenhum;
        else if (h == "rtscts") info.Handshake = TFscHandshake::hsRTSCTS;
        else if (h == "xonxoff") info.Handshake = TFscHandshake::hsXonXoff;
        else Falhar("Controle de fluxo inválido: " + partes[4]);
    }
    if (Velocidade(info.Baud) == 0) Falhar("Velocidade serial não suportada: " + core::IntToStr(info.Baud));
    if (info.DataBits < 5 || info.DataBits > 8) Falhar("Bits de dados inválidos: " + core::IntToStr(info.DataBits));
    if (info.Paridade != 'N' && info.Paridade != 'E' && info.Paridade != 'O')
        Falhar(std::string("Paridade inválida: ") + info.Paridade);
    if (info.StopBits != 1 && info.StopBits != 2) Falhar("Stop bits inválidos: " + core::IntToStr(info.StopBits));
}

// Writes to a pipe without letting SIGPIPE end the process: the signal is
// blocked in this thread while writing, and one raised by the write is
// taken off the pending set before it is unblocked.
ssize_t EscreverSemSigpipe(int fd, const char* p, size_t n) {
    sigset_t pipeSet, anterior;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pendente;
    sigpending(&pendente);
    // A SIGPIPE already pending before the write belongs to someone else and must survive, so the
    // signal is taken off below only if it was not there before.
    const bool jaPendente = sigismember(&pendente, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &anterior);
    ssize_t r = ::write(fd, p, n);
    // Saved because the signal calls below may change errno, and the caller decides between
    // retrying and failing by it.
    int erro = errno;
    if (r < 0 && erro == EPIPE && !jaPendente) {
        struct timespec zero = {0, 0};
        // The zero time-out makes this a poll: if no signal is pending, as when the process
        // ignores SIGPIPE, it returns at once instead of blocking.
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &anterior, nullptr);
    errno = erro;
    return r;
}

} // namespace

// Recognises the port by its prefix and fills the matching fields. An empty or unknown text is not
// an error here: the type keeps its default, and refusing it is left to Ativar. A known prefix
// with bad details does raise.
TFscPortaInfo InterpretarPorta(std::string_view porta) {
    TFscPortaInfo info;
    std::string nome = core::Trim(porta);
    if (nome.empty()) return info;
    if (core::SameText(nome, "hook")) {
        info.Tipo = TFscTipoPorta::tpHook;
    } else if (core::StartsText("serial:", nome)) {
        std::string resto = nome.substr(7);
        // The first colon ends the device path, and what follows is the line settings:
        // "serial:/dev/ttyS0:9600,8,N,1" gives the path /dev/ttyS0. Without a second colon the
        // whole rest is the path and the default settings apply.
        size_t dois = resto.find(':');
        info.Tipo = TFscTipoPorta::tpSerial;
        info.Caminho = resto.substr(0, dois);
        if (dois != std::string::npos) InterpretarSerial(resto.substr(dois + 1), info);
        if (info.Caminho.empty()) Falhar("Porta serial sem dispositivo: " + nome);
    } else if (core::StartsText("tcp:", nome)) {
        std::string resto = nome.substr(4);
        // The last colon is used so that an IPv6 host may contain colons itself: "tcp:::1:9100"
        // gives the host "::1" and port 9100.
        size_t dois = resto.rfind(':');
        info.Tipo = TFscTipoPorta::tpTCP;
        info.Host = resto.substr(0, dois);
        if (dois == std::string::npos || info.Host.empty() || !core::TryStrToInt(resto.substr(dois + 1), info.PortaTCP) ||
            info.PortaTCP <= 0 || info.PortaTCP > 65535)
            Falhar("Porta TCP inválida: " + nome + " (use tcp:host:porta)");
    } else if (core::StartsText("lp:", nome)) {
        info.Tipo = TFscTipoPorta::tpSpooler;
        info.Caminho = nome.substr(3);
        if (info.Caminho.empty()) Falhar("Fila de impressão não informada: " + nome);
    } else if (core::StartsText("file:", nome)) {
        info.Tipo = TFscTipoPorta::tpArquivo;
        info.Caminho = nome.substr(5);
    } else if (core::StartsText("/dev/tty", nome)) {
        // Has to be tested before the general "/" case, which would open the terminal as a plain
        // file with no line settings.
        info.Tipo = TFscTipoPorta::tpSerial;
        info.Caminho = nome;
    } else if (nome[0] == '/') {
        info.Tipo = TFscTipoPorta::tpArquivo;
        info.Caminho = nome;
    }
    return info;
}

TFscDevice::~TFscDevice() {
    try {
        Desativar();
    } catch (...) {
        // a spooler job that failed while the object goes away has no one to tell
    }
}

// Changing the port closes the current one; the new one is not opened until Ativar. If closing
// raises because a print command failed, FPorta still holds the old name, though the port is
// already inactive.
void TFscDevice::SetPorta(const std::string& porta) {
    if (porta == FPorta) return;
    Desativar();
    FPorta = porta;
}

bool TFscDevice::IsSerialPort() const {
    // Bad settings after the prefix make the parser raise; the prefix alone then answers, so a
    // mistyped serial port is still reported as serial.
    try { return InterpretarPorta(FPorta).Tipo == TFscTipoPorta::tpSerial; } catch (const EFscDeviceException&) { return core::StartsText("serial:", core::Trim(FPorta)); }
}
bool TFscDevice::IsTCPPort() const {
    try { return InterpretarPorta(FPorta).Tipo == TFscTipoPorta::tpTCP; } catch (const EFscDeviceException&) { return core::StartsText("tcp:", core::Trim(FPorta)); }
}
bool TFscDevice::IsTXTFilePort() const {
    try { return InterpretarPorta(FPorta).Tipo == TFscTipoPorta::tpArquivo; } catch (const EFscDeviceException&) { return false; }
}

std::string TFscDevice::DeviceToString(bool) const {
    TFscPortaInfo info;
    // A port that cannot be parsed gives the error's text as the result, so a caller showing the
    // settings shows the reason. Ports other than serial give an empty string.
    try { info = InterpretarPorta(FPorta); } catch (const EFscDeviceException& e) { return e.what(); }
    if (info.Tipo != TFscTipoPorta::tpSerial) return "";
    // Indexed by the enumeration's value, so the order here has to follow the declaration of
    // TFscHandshake.
    static const char* const handshake[] = {"none", "rtscts", "xonxoff"};
    return core::IntToStr(info.Baud) + "," + core::IntToStr(info.DataBits) + "," + std::string(1, info.Paridade) + "," +
           core::IntToStr(info.StopBits) + "," + handshake[static_cast<int>(info.Handshake)];
}

// The helpers get the parsed port as an argument because FInfo and FAtivo are set only after they
// succeed. A failed opening therefore leaves the object inactive and free to try again.
void TFscDevice::Ativar() {
    if (FAtivo) return;
    TFscPortaInfo info = InterpretarPorta(FPorta);
    switch (info.Tipo) {
        case TFscTipoPorta::tpNenhuma: Falhar("Porta não suportada: \"" + FPorta + "\"");
        case TFscTipoPorta::tpSerial: AtivarSerial(info); break;
        case TFscTipoPorta::tpTCP: AtivarTCP(info); break;
        case TFscTipoPorta::tpArquivo: AtivarArquivo(info); break;
        case TFscTipoPorta::tpSpooler: AtivarSpooler(info); break;
        case TFscTipoPorta::tpHook: break;
    }
    FInfo = info;
    FAtivo = true;
}

void TFscDevice::AtivarSerial(const TFscPortaInfo& info) {
    // O_NONBLOCK keeps the opening from waiting for a carrier signal and makes later writes report
    // a full buffer, which EscreverFd needs for its time-out. O_NOCTTY stops the line from
    // becoming the process's controlling terminal.
    int fd = ::open(info.Caminho.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Falhar("Erro ao abrir a porta serial " + info.Caminho, errno);
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        // Saved before the close, which may overwrite errno.
        int erro = errno;
        ::close(fd);
        Falhar("A porta " + info.Caminho + " não é uma porta serial", erro);
    }
    cfmakeraw(&t);
    // CLOCAL ignores the modem control lines, so a cable without them works, and CREAD enables the
    // receiver.
    t.c_cflag |= CLOCAL | CREAD;
    // The fields are cleared before being set, because the driver keeps what an earlier program
    // configured and bits are only added below.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= info.DataBits == 5 ? CS5 : info.DataBits == 6 ? CS6 : info.DataBits == 7 ? CS7 : CS8;
    if (info.Paridade != 'N') t.c_cflag |= PARENB | (info.Paridade == 'O' ? PARODD : 0);
    if (info.StopBits == 2) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (info.Handshake == TFscHandshake::hsRTSCTS) t.c_cflag |= CRTSCTS;
    if (info.Handshake == TFscHandshake::hsXonXoff) t.c_iflag |= IXON | IXOFF;
    // With both at zero a read returns at once with what is there, even nothing. Waiting is done
    // by poll in LerFd, which takes an empty read on a serial line as no data yet.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, Velocidade(info.Baud));
    cfsetospeed(&t, Velocidade(info.Baud));
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        int erro = errno;
        ::close(fd);
        Falhar("Erro ao configurar a porta serial " + info.Caminho, erro);
    }
    FFd = fd;
}

void TFscDevice::AtivarTCP(const TFscPortaInfo& info) {
    struct addrinfo dicas {};
    dicas.ai_family = AF_UNSPEC;
    dicas.ai_socktype = SOCK_STREAM;
    struct addrinfo* lista = nullptr;
    const std::string servico = core::IntToStr(info.PortaTCP);
    int r = getaddrinfo(info.Host.c_str(), servico.c_str(), &dicas, &lista);
    if (r != 0) Falhar("Endereço da impressora não encontrado: " + info.Host + " (" + gai_strerror(r) + ")");
    // One deadline covers the attempts on all addresses together, not each in turn. It starts
    // after the name lookup, whose duration is not counted.
    const auto limite = Relogio::now() + std::chrono::seconds(TimeOut > 0 ? TimeOut : 3);
    int erro = ECONNREFUSED;
    for (auto* a = lista; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) { erro = errno; continue; }
        // On a non-blocking socket EINPROGRESS is the normal answer and means the connection is
        // still being made; any other error moves on to the next address.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            erro = errno;
            ::close(fd);
            continue;
        }
        struct pollfd p = {fd, POLLOUT, 0};
        int n;
        do { n = ::poll(&p, 1, MsRestantes(limite)); } while (n < 0 && errno == EINTR);
        // A socket becomes writable when the connection fails as well as when it succeeds, so
        // SO_ERROR has to be read to tell which happened.
        int soErro = 0;
        socklen_t len = sizeof soErro;
        if (n == 0) erro = ETIMEDOUT;
        else if (n < 0) erro = errno;
        else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErro, &len) != 0) erro = errno;
        else erro = soErro;
        if (n > 0 && erro == 0) {
            int um = 1;
            // Sends small commands at once instead of holding them back to be joined with later
            // data.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
            FFd = fd;
            break;
        }
        ::close(fd);
    }
    freeaddrinfo(lista);
    // No address answered; the message carries the error of the last one tried. The test relies on
    // FFd being -1 on entry, which FecharFd restores after each use.
    if (FFd < 0) Falhar("Erro ao conectar a impressora em " + info.Host + ":" + servico, erro);
}

void TFscDevice::AtivarArquivo(const TFscPortaInfo& info) {
    if (info.Caminho.empty()) Falhar("Arquivo da porta não informado");
    // Data is added after what the file already holds. A file created here is readable and
    // writable by its owner only.
    int fd = ::open(info.Caminho.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) Falhar("Erro ao abrir o arquivo " + info.Caminho, errno);
    FFd = fd;
}

void TFscDevice::AtivarSpooler(const TFscPortaInfo& info) {
    // The command is split at blanks with no quoting and runs without a shell. "%s" is replaced
    // only as a whole word: "lp -d %s" with the queue "caixa" runs lp, -d, caixa, and a queue name
    // with blanks stays one argument.
    std::vector<std::string> args;
    for (const auto& p : core::Split(ComandoSpooler, ' '))
        if (!p.empty()) args.push_back(p == "%s" ? info.Caminho : p);
    if (args.empty()) Falhar("Comando de impressão não configurado");
    int tubo[2];
    // Close-on-exec keeps the command from inheriting the writing end; holding it, the command
    // would never see the end of its input. The copy made onto its standard input does not carry
    // the flag.
    if (::pipe2(tubo, O_CLOEXEC) != 0) Falhar("Erro ao criar o canal do spooler", errno);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[0], STDIN_FILENO);
    std::vector<char*> argv;
    // These point into the strings of args, which must stay unchanged until the process has been
    // started.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int r = posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(tubo[0]);
    // posix_spawnp returns its error code instead of setting errno. The reading end is closed in
    // this process in either case, so a command that exits early makes later writes fail with
    // EPIPE.
    if (r != 0) {
        ::close(tubo[1]);
        Falhar("Erro ao executar o comando de impressão " + args[0], r);
    }
    FFd = tubo[1];
    FPid = pid;
}

void TFscDevice::FecharFd() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
}

void TFscDevice::Desativar() {
    if (!FAtivo) return;
    FAtivo = false;
    // Closing comes before the wait: the print command reads until its input ends, and waiting
    // with the pipe still open would block both sides.
    FecharFd();
    if (FPid > 0) {
        int status = 0;
        pid_t pid = FPid;
        // Cleared before the wait, as FAtivo was above, so that raising below leaves a fully
        // inactive object and a second call does not wait for the same process again.
        FPid = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Falhar("O comando de impressão falhou para a fila " + FInfo.Caminho);
    }
}

void TFscDevice::EnviaString(std::string_view dados) {
    if (!FAtivo) Falhar("Porta não está ativa: " + FPorta);
    if (FInfo.Tipo == TFscTipoPorta::tpHook) {
        // With no handler assigned the data is dropped without an error.
        if (OnEnviar) OnEnviar(dados);
        return;
    }
    EscreverFd(dados);
}

void TFscDevice::EscreverFd(std::string_view dados) {
    // The time limit covers the whole text, not each piece. It takes effect on serial and TCP
    // ports, whose descriptors are non-blocking; writes to files and print commands block.
    const auto limite = Relogio::now() + std::chrono::seconds(TimeOut > 0 ? TimeOut : 3);
    const char* p = dados.data();
    size_t resta = dados.size();
    while (resta > 0) {
        ssize_t n;
        if (FInfo.Tipo == TFscTipoPorta::tpTCP) n = ::send(FFd, p, resta, MSG_NOSIGNAL);
        else n = EscreverSemSigpipe(FFd, p, resta);
        if (n > 0) {
            // The system may accept only part: of 1000 bytes, 600 may go at first, and the loop
            // continues with the remaining 400.
            p += n;
            resta -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd pf = {FFd, POLLOUT, 0};
            int espera = MsRestantes(limite);
            if (espera == 0 || ::poll(&pf, 1, espera) == 0) Falhar("Tempo esgotado ao enviar para " + FPorta);
            continue;
        }
        Falhar("Erro ao enviar para " + FPorta, n < 0 ? errno : EIO);
    }
    // The write only fills the driver's buffer; this waits until the bytes have gone out on the
    // line, so a read that follows starts after the whole command was sent.
    if (FInfo.Tipo == TFscTipoPorta::tpSerial) tcdrain(FFd);
}

std::string TFscDevice::LeString(int timeOutMs, int numBytes, std::string_view terminador) {
    if (!FAtivo) Falhar("Porta não está ativa: " + FPorta);
    // Zero or less selects the port's own time-out, given in seconds, or 3000 ms if that is not
    // set either.
    if (timeOutMs <= 0) timeOutMs = (TimeOut > 0 ? TimeOut : 3) * 1000;
    if (FInfo.Tipo == TFscTipoPorta::tpHook) {
        if (!OnLer) Falhar("A porta " + FPorta + " não permite leitura");
        return OnLer(timeOutMs, numBytes, terminador);
    }
    if (FInfo.Tipo != TFscTipoPorta::tpSerial && FInfo.Tipo != TFscTipoPorta::tpTCP)
        Falhar("A porta " + FPorta + " não permite leitura");
    return LerFd(timeOutMs, numBytes, terminador);
}

// Reading ends at the byte count, at the terminator or, with neither given, at a silence. Running
// out of time before that raises, and the bytes received so far are not returned.
std::string TFscDevice::LerFd(int timeOutMs, int numBytes, std::string_view terminador) {
    const auto limite = Relogio::now() + std::chrono::milliseconds(timeOutMs);
    // With no count and no terminator, a short silence after the first bytes
    // ends the answer instead of the whole time-out.
    constexpr int kSilencioMs = 100;
    const bool livre = numBytes <= 0 && terminador.empty();
    std::string lido;
    for (;;) {
        if (numBytes > 0 && static_cast<int>(lido.size()) >= numBytes) return lido;
        int espera = MsRestantes(limite);
        // Before the first byte the full time-out applies, afterwards 100 ms at most: with 2500 ms
        // left it waits 100, with 40 left it waits 40.
        if (livre && !lido.empty()) espera = std::min(espera, kSilencioMs);
        struct pollfd p = {FFd, POLLIN, 0};
        int n = espera > 0 ? ::poll(&p, 1, espera) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Falhar("Erro ao ler de " + FPorta, errno);
        if (n == 0) {
            if (livre && !lido.empty()) return lido;
            Falhar("Tempo esgotado na leitura de " + FPorta);
        }
        char buf[256];
        size_t quer = sizeof buf;
        // Never asks for more than is still missing, so bytes of a following answer stay in the
        // system's buffer for the next call.
        if (numBytes > 0) quer = std::min(quer, static_cast<size_t>(numBytes) - lido.size());
        if (!terminador.empty()) quer = 1;   // never read past the terminator
        ssize_t r = FInfo.Tipo == TFscTipoPorta::tpTCP ? ::recv(FFd, buf, quer, 0) : ::read(FFd, buf, quer);
        if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (r < 0) Falhar("Erro ao ler de " + FPorta, errno);
        // On a TCP port zero bytes mean the other side closed the connection. That ends an answer
        // without count or terminator normally, but cuts short one that was expected to have
        // either.
        if (r == 0) {
            if (FInfo.Tipo == TFscTipoPorta::tpTCP) {
                if (livre && !lido.empty()) return lido;
                Falhar("A impressora encerrou a conexão em " + FPorta);
            }
            continue;   // a serial line with nothing to give
        }
        // The terminator is taken off the line but is not part of the result.
        if (!terminador.empty() && buf[0] == terminador[0]) return lido;
        lido.append(buf, static_cast<size_t>(r));
    }
}

// Throws away input received but not yet read, so that an old answer is not taken for the reply to
// the next command. Data waiting to be sent is left alone, and ports that cannot be read are not
// affected.
void TFscDevice::Limpar() {
    if (!FAtivo || FFd < 0) return;
    if (FInfo.Tipo == TFscTipoPorta::tpSerial) {
        tcflush(FFd, TCIFLUSH);
    } else if (FInfo.Tipo == TFscTipoPorta::tpTCP) {
        char buf[256];
        // MSG_DONTWAIT ends the loop as soon as nothing is waiting, instead of blocking for new
        // data.
        while (::recv(FFd, buf, sizeof buf, MSG_DONTWAIT) > 0) {}
    }
}

} // namespace platform
