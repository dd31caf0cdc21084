// The port object on one machine: a pseudo-terminal playing the printer for
// the serial port, a loopback TCP listener, temporary files, and the spooler
// command pointed at a script that copies its input to a file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "core/Files.h"
#include "platform/device/FscDevice.h"
#include "tests/common/ImpressoraPty.h"
#include "tests/common/TempDir.h"

using platform::EFscDeviceException;
using platform::InterpretarPorta;
using platform::TFscDevice;
using platform::TFscHandshake;
using platform::TFscTipoPorta;

namespace {

// Checks the port object from the port name down to the bytes that reach the other side.
// InterpretarPorta is tested first as pure text parsing; the later tests then drive a TFscDevice
// through SetPorta, Ativar, EnviaString, LeString and Desativar over a file, a spooler command,
// loopback TCP, a pseudo-terminal and a callback. Ouvinte plays the TCP peer on its own thread, so
// those tests must release whatever its callback waits for before it is destroyed. Failures are
// expected as EFscDeviceException, and the device must report itself inactive after a failed
// opening.
struct CasoPorta {
    const char* nome;
    TFscTipoPorta tipo;
    const char* caminho;
    int baud;
    char paridade;
    int stopBits;
    TFscHandshake handshake;
};

TEST(FscDevicePorta, NomesDecidemOTipo) {
    // The columns after the name are the expected parse. Fields left out of a serial name take
    // 9600, N, 1 and no handshake, so "serial:/dev/ttyUSB1:115200" changes only the speed. The
    // lower-case "e" in "19200,7,e,2,rtscts" must come back as 'E'. The 7 data bits are accepted
    // but not compared here.
    const CasoPorta casos[] = {
        {"/dev/ttyS0", TFscTipoPorta::tpSerial, "/dev/ttyS0", 9600, 'N', 1, TFscHandshake::hsNenhum},
        {"serial:/dev/ttyUSB0:19200,7,e,2,rtscts", TFscTipoPorta::tpSerial, "/dev/ttyUSB0", 19200, 'E', 2, TFscHandshake::hsRTSCTS},
        {"serial:/dev/ttyUSB1:115200", TFscTipoPorta::tpSerial, "/dev/ttyUSB1", 115200, 'N', 1, TFscHandshake::hsNenhum},
        {"serial:/dev/ttyACM0:9600,8,O,1,xonxoff", TFscTipoPorta::tpSerial, "/dev/ttyACM0", 9600, 'O', 1, TFscHandshake::hsXonXoff},
        {"tcp:127.0.0.1:9100", TFscTipoPorta::tpTCP, "", 9600, 'N', 1, TFscHandshake::hsNenhum},
        {"file:/tmp/cupom.prn", TFscTipoPorta::tpArquivo, "/tmp/cupom.prn", 9600, 'N', 1, TFscHandshake::hsNenhum},
        {"/dev/usb/lp0", TFscTipoPorta::tpArquivo, "/dev/usb/lp0", 9600, 'N', 1, TFscHandshake::hsNenhum},
        {"lp:caixa1", TFscTipoPorta::tpSpooler, "caixa1", 9600, 'N', 1, TFscHandshake::hsNenhum},
        {"HOOK", TFscTipoPorta::tpHook, "", 9600, 'N', 1, TFscHandshake::hsNenhum},
        {"", TFscTipoPorta::tpNenhuma, "", 9600, 'N', 1, TFscHandshake::hsNenhum},
        {"COM1", TFscTipoPorta::tpNenhuma, "", 9600, 'N', 1, TFscHandshake::hsNenhum},
        {"cupom.txt", TFscTipoPorta::tpNenhuma, "", 9600, 'N', 1, TFscHandshake::hsNenhum},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        auto info = InterpretarPorta(c.nome);
        EXPECT_EQ(info.Tipo, c.tipo);
        EXPECT_EQ(info.Caminho, c.caminho);
        EXPECT_EQ(info.Baud, c.baud);
        EXPECT_EQ(info.Paridade, c.paridade);
        EXPECT_EQ(info.StopBits, c.stopBits);
        EXPECT_EQ(info.Handshake, c.handshake);
    }
    auto tcp = InterpretarPorta("tcp:impressora.local:9101");
    EXPECT_EQ(tcp.Host, "impressora.local");
    EXPECT_EQ(tcp.PortaTCP, 9101);
    // A known prefix with a bad remainder throws, unlike "COM1" or "cupom.txt" above, which merely
    // give tpNenhuma. The list covers a missing or zero TCP port, an empty host, a speed, data
    // bits, parity, stop bits and handshake outside the accepted sets, and an empty queue name.
    for (const char* ruim : {"tcp:127.0.0.1", "tcp::9100", "tcp:127.0.0.1:0", "tcp:127.0.0.1:x",
                             "serial:/dev/ttyS0:1234", "serial:/dev/ttyS0:9600,9", "serial:/dev/ttyS0:9600,8,X",
                             "serial:/dev/ttyS0:9600,8,N,3", "serial:/dev/ttyS0:9600,8,N,1,talvez", "lp:"}) {
        SCOPED_TRACE(ruim);
        EXPECT_THROW(InterpretarPorta(ruim), EFscDeviceException);
    }
}

TEST(FscDevicePorta, TiposEDescricao) {
    TFscDevice d;
    d.SetPorta("serial:/dev/ttyUSB0:19200,8,N,1,rtscts");
    EXPECT_TRUE(d.IsSerialPort());
    EXPECT_FALSE(d.IsTCPPort());
    EXPECT_EQ(d.DeviceToString(false), "19200,8,N,1,rtscts");
    d.SetPorta("tcp:127.0.0.1:9100");
    EXPECT_TRUE(d.IsTCPPort());
    EXPECT_EQ(d.DeviceToString(false), "");
    d.SetPorta("/tmp/x.prn");
    EXPECT_TRUE(d.IsTXTFilePort());
    EXPECT_FALSE(d.IsDLLPort());
    EXPECT_EQ(d.TimeOut, 3);
    // SetPorta accepts a name of no known type without complaint; the error only comes when Ativar
    // has to open something.
    d.SetPorta("COM1");
    EXPECT_THROW(d.Ativar(), EFscDeviceException);
    EXPECT_FALSE(d.Ativo());
}

TEST(FscDeviceArquivo, AcrescentaOsBytesEFalhaEmPasta) {
    pdvtest::TempDir dir;
    const std::string arq = dir.path + "/cupom.prn";
    TFscDevice d;
    d.SetPorta("file:" + arq);
    d.Ativar();
    // The literal is split after \x40 because "abc" would otherwise be read as more hex digits of
    // the escape. The explicit length 9 (2 + 3 + 1 + 3) carries the zero byte that a plain C
    // string would stop at.
    d.EnviaString(std::string("\x1B\x40" "abc\0def", 9));
    d.Desativar();
    d.SetPorta(arq);   // the plain absolute path is a file too
    d.Ativar();
    d.EnviaString("\n");
    // A file port cannot be read. The exception leaves the device open, so Desativar still
    // follows, and the file must then hold the first 9 bytes plus the newline: 10 in all.
    EXPECT_THROW(d.LeString(50, 1), EFscDeviceException);
    d.Desativar();
    EXPECT_EQ(core::ReadFileBytes(arq), std::string("\x1B\x40" "abc\0def\n", 10));
    d.SetPorta(dir.path);
    EXPECT_THROW(d.Ativar(), EFscDeviceException);
    EXPECT_FALSE(d.Ativo());
    EXPECT_THROW(d.EnviaString("x"), EFscDeviceException);
}

TEST(FscDeviceSpooler, ComandoRecebeOTrabalhoCru) {
    pdvtest::TempDir dir;
    const std::string script = dir.path + "/copia.sh";
    // The spooler command gets the job on its standard input. The script copies that input to $1
    // and writes the queue name it received in place of %s to a second file, so both can be
    // compared byte for byte.
    std::ofstream(script) << "#!/bin/sh\n# $1 destino, $2 fila\nprintf '%s' \"$2\" > \"$1.fila\"\ncat > \"$1\"\n";
    const std::string saida = dir.path + "/trabalho.bin";
    TFscDevice d;
    d.ComandoSpooler = "/bin/sh " + script + " " + saida + " %s";
    d.SetPorta("lp:fila com; rm -rf /");   // the queue name is one argument, never shell text
    d.Ativar();
    // 70000 bytes exceed the usual 64 KiB pipe buffer on Linux, so the send cannot finish unless
    // the command is reading meanwhile. The zero at the end shows that the job is not treated as
    // text.
    std::string dados(70000, 'x');
    dados += std::string("\x1D\x56\x00", 3);
    d.EnviaString(dados);
    d.Desativar();
    // Reading the copy right away depends on Desativar returning only after the command has
    // finished.
    EXPECT_EQ(core::ReadFileBytes(saida), dados);
    EXPECT_EQ(core::ReadFileBytes(saida + ".fila"), "fila com; rm -rf /");

    // A command that fails is reported when the job closes.
    d.ComandoSpooler = "/bin/false";
    d.SetPorta("lp:caixa");
    d.Ativar();
    EXPECT_THROW(d.Desativar(), EFscDeviceException);
    EXPECT_FALSE(d.Ativo());
}

TEST(FscDeviceSpooler, ComandoQueMorreNaoDerrubaOProcesso) {
    TFscDevice d;
    d.ComandoSpooler = "/bin/true";
    d.SetPorta("lp:caixa");
    d.Ativar();
    // Gives /bin/true time to exit, leaving the pipe without a reader. Writing to such a pipe
    // raises SIGPIPE, which by default ends the process; the test wants an exception instead, and
    // a Desativar that then closes quietly.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_THROW(d.EnviaString(std::string(1 << 20, 'x')), EFscDeviceException);
    d.Desativar();
    d.ComandoSpooler = "/nao/existe/lp %s";
    // The port is still "lp:caixa". A program that cannot be started fails at Ativar, whereas one
    // that starts and returns an error, like /bin/false above, fails at Desativar.
    EXPECT_THROW(d.Ativar(), EFscDeviceException);
}

// A loopback listener on a free port, with what each accepted connection does.
class Ouvinte {
public:
    // Port 0 in the zeroed address lets the system pick a free port, which getsockname reads back
    // for Porta. The socket listens before the thread starts, so a client may connect before
    // accept runs. One connection is served and then closed.
    explicit Ouvinte(std::function<void(int)> conexao) : conexao_(std::move(conexao)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        porta_ = ntohs(a.sin_port);
        ::listen(fd_, 4);
        thread_ = std::thread([this] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c >= 0) {
                conexao_(c);
                ::close(c);
            }
        });
    }
    // The shutdown wakes an accept that no client ever answered. The descriptor is closed only
    // after the join, so the thread cannot be using it. A callback that does not return would
    // block here.
    ~Ouvinte() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::string Porta() const { return "tcp:127.0.0.1:" + std::to_string(porta_); }

private:
    int fd_;
    int porta_ = 0;
    std::function<void(int)> conexao_;
    std::thread thread_;
};

// Stops at the end of the connection or at an error alike, returning what had arrived until then.
std::string LerTudo(int fd) {
    std::string r;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) r.append(buf, static_cast<size_t>(n));
    return r;
}

TEST(FscDeviceTCP, EnviaLeELimpa) {
    std::string recebido;
    {
        // Waits a loaded machine may stretch are waited out, never guessed.
        std::promise<void> lixoEnviado;
        // The promise and recebido are declared before the listener because its thread uses both;
        // the listener's destructor joins that thread, which is what makes recebido complete when
        // it is checked after the block.
        Ouvinte ouvinte([&](int c) {
            ::send(c, "lixo", 4, 0);   // a stale answer that Limpar discards
            lixoEnviado.set_value();
            char pedido[3];
            ::recv(c, pedido, 3, MSG_WAITALL);
            ::send(c, "\x12_EPSON\0", 8, 0);
            recebido = LerTudo(c);
        });
        TFscDevice d;
        d.SetPorta(ouvinte.Porta());
        d.Ativar();
        // Without this wait Limpar could run before the stale bytes were sent, and the first read
        // would return "l" instead of the answer.
        lixoEnviado.get_future().wait();
        d.Limpar();
        d.EnviaString("\x10\x04\x01");
        // Takes one byte of the 8 sent; the other 7 must stay available for the next read, which
        // runs up to the zero byte.
        EXPECT_EQ(d.LeString(60'000, 1), "\x12");
        EXPECT_EQ(d.LeString(60'000, 0, std::string(1, '\0')), "_EPSON");   // the terminator is not kept
        d.EnviaString("fim");
        d.Desativar();
    }
    // The listener has read up to the end of the connection.
    EXPECT_EQ(recebido, "fim");
}

TEST(FscDeviceTCP, ConexaoRecusadaSemRespostaEQuedaDoPar) {
    // Binds a port and closes it again to learn a number on which nobody is listening.
    int livre;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        livre = ntohs(a.sin_port);
        ::close(fd);
    }
    TFscDevice d;
    d.SetPorta("tcp:127.0.0.1:" + std::to_string(livre));
    EXPECT_THROW(d.Ativar(), EFscDeviceException);
    EXPECT_FALSE(d.Ativo());

    {   // a printer that never answers: the read runs out of time
        std::atomic<bool> fim{false};
        Ouvinte mudo([&](int) {
            while (!fim) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        d.SetPorta(mudo.Porta());
        d.Ativar();
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_THROW(d.LeString(200, 1), EFscDeviceException);
        EXPECT_THROW(d.LeString(200, 0), EFscDeviceException);
        // Two reads of 200 ms should take about 400 ms; 380 leaves some room for timer rounding.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(380));
        // Releases the callback; otherwise the listener's destructor would wait for its thread
        // forever.
        fim = true;
        d.Desativar();
    }
    {   // a printer that drops the connection while the data goes out
        Ouvinte queda([&](int c) {
            char b[10];
            ::recv(c, b, sizeof b, 0);
            struct linger l = {1, 0};
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);   // reset, not a clean close
        });
        d.SetPorta(queda.Porta());
        d.Ativar();
        d.EnviaString("0123456789");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A first send may still be accepted by the system's buffers, so up to 100 blocks of 64
        // KiB are sent until the reset shows up as an exception.
        EXPECT_THROW(
            {
                for (int i = 0; i < 100; ++i) d.EnviaString(std::string(65536, 'x'));
            },
            EFscDeviceException);
        d.Desativar();
    }
}

TEST(FscDeviceSerial, PseudoTerminalFazAImpressora) {
    pdvtest::ImpressoraPty impressora;
    impressora.Responder(std::string("\x10\x04\x01", 3), {std::string("\x16"), std::nullopt});
    impressora.Responder(std::string("\x1B\xC3", 2), {std::string(":10070\r")});
    TFscDevice d;
    d.SetPorta(impressora.Porta());
    EXPECT_TRUE(d.IsSerialPort());
    d.Ativar();
    d.EnviaString(std::string("\x10\x04\x01", 3));
    EXPECT_EQ(d.LeString(1000, 1), "\x16");
    d.EnviaString(std::string("\x10\x04\x01", 3));   // now silent
    EXPECT_THROW(d.LeString(150, 1), EFscDeviceException);
    d.EnviaString("\x1B\xC3");
    EXPECT_EQ(d.LeString(1000, 0, "\r"), ":10070");
    d.EnviaString("\x1B\xC3");
    // With neither count nor terminator the read returns what came within the time, so the "\r"
    // stays in the text.
    EXPECT_EQ(d.LeString(300, 0), ":10070\r");   // whatever arrives
    d.EnviaString("texto");
    d.Desativar();
    EXPECT_FALSE(d.Ativo());
    EXPECT_NE(impressora.AguardarRecebido("texto").find("texto"), std::string::npos);
    // The plain device name opens the same line with the default parameters.
    d.SetPorta(impressora.Dispositivo());
    d.Ativar();
    d.Limpar();
    d.Desativar();
}

TEST(FscDeviceHook, EntregaAoCallback) {
    TFscDevice d;
    std::string enviado;
    d.OnEnviar = [&](std::string_view s) { enviado.append(s); };
    d.SetPorta("hook");
    EXPECT_THROW(d.EnviaString("x"), EFscDeviceException);   // closed
    d.Ativar();
    d.EnviaString("abc");
    EXPECT_EQ(enviado, "abc");
    // Without an OnLer handler the hook port has no source of answers, so reading throws.
    EXPECT_THROW(d.LeString(10, 1), EFscDeviceException);
    d.OnLer = [](int ms, int n, std::string_view) { return std::to_string(ms) + "/" + std::to_string(n); };
    EXPECT_EQ(d.LeString(0, 2), "3000/2");   // 0 ms means TimeOut seconds
}

} // namespace
