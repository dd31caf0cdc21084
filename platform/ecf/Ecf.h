#pragma once
// The fiscal printer (ECF) libraries of the three printer families, as the
// front end calls them, and the printer layer that holds one library per
// family.
//
// Every operation returns a 32-bit integer, 1 meaning success. Output texts
// are buffers: the caller allocates a text of the stated number of
// characters (EcfBuffer) and the library fills exactly that many, values
// left-aligned and padded with blanks, counters zero-padded on the left.
// Integer outputs are references. Text arguments are UTF-8 here; the
// libraries take them in the ANSI code page (Windows-1252), so a character
// it lacks reaches the printer as "?".
//
// On this platform the libraries are simulators (EcfSimulator.h): the
// vendors' libraries exist for Windows only.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class IDialogs;

// A buffer of n characters for a library output.
inline std::string EcfBuffer(int n) {
    return std::string(static_cast<size_t>(n < 0 ? 0 : n), ' ');
}

// Results of the libraries. 1 is success; the others are this layer's
// codes (a test may force any other value).
namespace ecf {
inline constexpr int rcOk = 1;
inline constexpr int rcErroComunicacao = 0;
inline constexpr int rcParametroInvalido = -2;
inline constexpr int rcSemPapel = -4;
inline constexpr int rcCupomAberto = -5;
inline constexpr int rcDesligada = -6;
inline constexpr int rcTabelaCheia = -8;
inline constexpr int rcSemCupom = -10;

// Bits of the second status integer of PrinterReadStatus.
inline constexpr int stSemPapel = 128;
inline constexpr int stPoucoPapel = 64;
inline constexpr int stCupomAberto = 2;

// A short Portuguese description of a result ("impressora desligada").
std::string DescreverRetorno(int code);
} // namespace ecf

// What every family's library has, and what the printer layer asks of it.
class IFiscalPrinterLibrary {
public:
    virtual ~IFiscalPrinterLibrary() = default;

    // "1", "2" or "3".
    virtual std::string Family() const = 0;

    // Status: result -6 when the printer does not answer; otherwise the
    // second integer holds the paper and receipt bits (ecf::st...).
    virtual int PrinterReadStatus(int& ack, int& st1, int& st2) = 0;
    virtual int PrinterCancelReceipt() = 0;
    // Cash-in (suprimento) of the value text ("10,00") with the payment
    // kind, and cash-out (sangria); each prints a non-fiscal document.
    virtual int PrinterCashIn(const std::string& value, const std::string& paymentKind) = 0;
    virtual int PrinterCashOut(const std::string& value) = 0;
    virtual int PrinterReadCOO(std::string& buffer) = 0;            // 6
    virtual int PrinterReadStoreNumber(std::string& buffer) = 0;    // 4
    virtual int PrinterReadRegisterNumber(std::string& buffer) = 0; // 4
    virtual int PrinterSwitchDaylightSaving() = 0;
    // Whether the printer's clock is on daylight-saving time (1) or not (0).
    virtual int PrinterReadDaylightSaving(int& active) = 0;
    // Programs a tax rate (the rate's digits, "1800" for 18,00 %); kind 0
    // ICMS, 1 ISS. Every family has it.
    virtual int PrinterProgramTaxRate(const std::string& rate, int kind) = 0;

    // The result of this library's last call, the call's name, and its
    // place in the order of all calls to every library of the process
    // (0 before the first call).
    virtual int LastResult() const = 0;
    virtual std::string LastOperation() const = 0;
    virtual uint64_t LastCallSerial() const = 0;
};

// Family 1: items read by index.
class IFiscalPrinterFamily1 : public IFiscalPrinterLibrary {
public:
    // Index "28" GNF (6), "33" and "45" further counters (6, 4), "72" date
    // and time ddmmyyyyhhnnss (14), "78" serial (20) or serial plus the MF
    // adicional letter (21), "81" model (20), "94" user number (2).
    virtual int PrinterReadByIndex(const std::string& index, std::string& buffer) = 0;
};

// Family 2.
class IFiscalPrinterFamily2 : public IFiscalPrinterLibrary {
public:
    virtual int PrinterReadGNF(std::string& buffer) = 0;        // 6
    virtual int PrinterReadCounter6(std::string& buffer) = 0;   // 6
    virtual int PrinterReadCounter4(std::string& buffer) = 0;   // 4
    virtual int PrinterReadDateTime(std::string& buffer) = 0;   // 12: ddmmyyhhnnss
    virtual int PrinterReadSerial(std::string& buffer) = 0;     // 20 or 30
    // Serial and model into the two buffers of 20; the MF adicional
    // letter into the character.
    virtual int PrinterReadMFAdicional(std::string& serial, std::string& model, char& mfAdicional) = 0;
    virtual int PrinterReadModel(std::string& buffer) = 0;      // 10
    virtual int PrinterReadUserNumber(std::string& buffer) = 0; // 4
};

// Family 3: the identification reads follow PrinterPrepareInfo.
class IFiscalPrinterFamily3 : public IFiscalPrinterLibrary {
public:
    virtual int PrinterReadGNF(std::string& buffer) = 0;
    virtual int PrinterReadCounter6(std::string& buffer) = 0;
    virtual int PrinterReadCounter4(std::string& buffer) = 0;
    virtual int PrinterReadDateTime(std::string& buffer) = 0;   // 12: ddmmyyhhnnss
    virtual int PrinterPrepareInfo() = 0;
    // 30 for display; 50 after PrinterPrepareInfo, the serial in the first
    // 20.
    virtual int PrinterReadSerial(std::string& buffer) = 0;
    // Serial (20), MF serial (20) and the MF adicional (5).
    virtual int PrinterReadMFAdicional(std::string& serial, std::string& mf, std::string& mfAdicional) = 0;
    // Brand (15), model (20) and type (7).
    virtual int PrinterReadModel(std::string& brand, std::string& model, std::string& type) = 0;
    virtual int PrinterReadUserNumber(std::string& buffer) = 0;
};

class TEcfSimulator;

// The printer layer: one library per family. The family-1 library is
// there whatever family the shop uses (the tax rate goes through it).
class TFiscalPrinters {
public:
    // Simulators keeping their state in folder/familia-1, -2 and -3.
    explicit TFiscalPrinters(const std::string& folder);
    // Given libraries (none may be null).
    TFiscalPrinters(std::unique_ptr<IFiscalPrinterFamily1> f1, std::unique_ptr<IFiscalPrinterFamily2> f2,
                    std::unique_ptr<IFiscalPrinterFamily3> f3);
    ~TFiscalPrinters();
    TFiscalPrinters(const TFiscalPrinters&) = delete;
    TFiscalPrinters& operator=(const TFiscalPrinters&) = delete;

    IFiscalPrinterFamily1& Family1() { return *f1_; }
    IFiscalPrinterFamily2& Family2() { return *f2_; }
    IFiscalPrinterFamily3& Family3() { return *f3_; }
    // The library of the family text "1", "2" or "3"; nullptr otherwise.
    IFiscalPrinterLibrary* Library(const std::string& family);
    // The simulator behind a family's library, when it is one.
    TEcfSimulator* Simulator(const std::string& family);

    // The library that made the most recent call (nullptr before any).
    const IFiscalPrinterLibrary* LastUsed() const;

    // Examines the result of the last library call: when it is not 1 the
    // operator is told what the printer answered, in an information box.
    void CheckPrinterReturn(IDialogs& dialogs) const;

private:
    std::unique_ptr<IFiscalPrinterFamily1> f1_;
    std::unique_ptr<IFiscalPrinterFamily2> f2_;
    std::unique_ptr<IFiscalPrinterFamily3> f3_;
};

// The text CheckPrinterReturn shows for a result that is not 1.
std::string PrinterReturnMessage(int code);

// The process's printer layer: the installed one (TFiscalPrintersScope),
// else simulators created on first use in the folder given by
// SetFiscalPrinterFolder (by default the mapped C:\KROV\ECF_SIMULADOR).
TFiscalPrinters& FiscalPrinters();
void SetFiscalPrinterFolder(std::string folder);
std::string FiscalPrinterFolder();

// Installs a printer layer for its lifetime, restoring the previous one
// after.
class TFiscalPrintersScope {
public:
    explicit TFiscalPrintersScope(TFiscalPrinters& printers);
    ~TFiscalPrintersScope();
    TFiscalPrintersScope(const TFiscalPrintersScope&) = delete;
    TFiscalPrintersScope& operator=(const TFiscalPrintersScope&) = delete;

private:
    TFiscalPrinters* previous_;
};

} // namespace platform
