#pragma once
// The port object of a receipt printer: one TFscDevice per printer component.
// It opens, writes, reads and closes the port named by Porta, whose kind is
// decided by the name alone:
//   "/dev/tty..."                         serial port, 9600,8,N,1 without handshake
//   "serial:/dev/ttyUSB0:9600,8,N,1,none" serial port with its parameters
//                                         (parity N/E/O; stop bits 1/2;
//                                         handshake none, rtscts or xonxoff)
//   "tcp:host:port"                       raw TCP printer (9100 by convention)
//   "file:/path" or any other absolute path
//                                         file or device file (/dev/usb/lp0),
//                                         opened for appending
//   "lp:QUEUE"                            the spooler: a raw job through the
//                                         command in ComandoSpooler
//   "hook"                                the in-process callbacks OnEnviar / OnLer
// TimeOut is in seconds (connecting, writing, and the default of reads);
// LeString takes its own time-out in milliseconds. Every failure raises
// EFscDeviceException with a Portuguese message. A printer that drops a TCP
// connection or a spooler command that dies never kills the process by
// SIGPIPE: the write fails and raises instead.
//
// Not thread-safe; the printer component uses it from one thread.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exceptions.h"

namespace platform {

class EFscDeviceException : public core::Exception {
public:
    using core::Exception::Exception;
};

enum class TFscTipoPorta { tpNenhuma, tpSerial, tpTCP, tpArquivo, tpSpooler, tpHook };
enum class TFscHandshake { hsNenhum, hsRTSCTS, hsXonXoff };

// What a port name says, without opening anything.
struct TFscPortaInfo {
    TFscTipoPorta Tipo = TFscTipoPorta::tpNenhuma;
    std::string Caminho;      // device or file path; the queue of the spooler
    std::string Host;         // TCP
    int PortaTCP = 0;         // TCP
    int Baud = 9600;          // serial
    int DataBits = 8;
    char Paridade = 'N';
    int StopBits = 1;
    TFscHandshake Handshake = TFscHandshake::hsNenhum;
};

// Parses a port name; an empty or unknown name gives tpNenhuma, a serial or
// TCP name with bad parameters raises EFscDeviceException.
TFscPortaInfo InterpretarPorta(std::string_view porta);

class TFscDevice {
public:
    TFscDevice() = default;
    ~TFscDevice();
    TFscDevice(const TFscDevice&) = delete;
    TFscDevice& operator=(const TFscDevice&) = delete;

    const std::string& Porta() const { return FPorta; }
    // Changing the name closes an open port first.
    void SetPorta(const std::string& porta);

    int TimeOut = 3;   // seconds
    // The spooler command, split at blanks; the word "%s" becomes the queue
    // name (one argument, never through a shell). The job's bytes go to the
    // command's standard input; a command that fails raises at Desativar.
    std::string ComandoSpooler = "lp -d %s -o raw";
    // The hook port: OnEnviar receives every send; OnLer (time-out in ms,
    // byte count, terminator) answers reads. Without OnLer a read raises.
    std::function<void(std::string_view)> OnEnviar;
    std::function<std::string(int, int, std::string_view)> OnLer;

    void Ativar();
    void Desativar();
    bool Ativo() const { return FAtivo; }

    // Sends every byte or raises.
    void EnviaString(std::string_view dados);
    // Reads within timeOutMs (0: TimeOut seconds). With numBytes > 0: exactly
    // that many bytes. With a terminator: the bytes before the first
    // terminator byte (the terminator is consumed, not returned). With
    // neither: whatever arrives within the time-out. Raises when the count or
    // the terminator is not reached in time, or when nothing arrived.
    std::string LeString(int timeOutMs = 0, int numBytes = 0, std::string_view terminador = {});
    // Discards pending input (serial and TCP).
    void Limpar();

    bool IsSerialPort() const;
    bool IsTCPPort() const;
    bool IsTXTFilePort() const;
    bool IsDLLPort() const { return false; }   // no printer libraries on this platform
    // The serial parameters as text ("9600,8,N,1,none") for a serial port,
    // empty for the other kinds. Never raises (the flag is kept for callers
    // that pass it).
    std::string DeviceToString(bool onlyException = false) const;

private:
    void AtivarSerial(const TFscPortaInfo& info);
    void AtivarTCP(const TFscPortaInfo& info);
    void AtivarArquivo(const TFscPortaInfo& info);
    void AtivarSpooler(const TFscPortaInfo& info);
    void EscreverFd(std::string_view dados);
    std::string LerFd(int timeOutMs, int numBytes, std::string_view terminador);
    void FecharFd();

    std::string FPorta;
    TFscPortaInfo FInfo;
    bool FAtivo = false;
    int FFd = -1;
    int FPid = 0;   // spooler command
};

} // namespace platform
