#pragma once
// A simulated fiscal printer per family, standing in for the vendors'
// libraries. Each keeps its state in a folder of its own:
//
//   estado.ini   power, paper, open receipt, daylight flag, identification,
//                counters, cash totals, programmed tax rates and the
//                results forced on operations; read before every call and
//                written back after a call that changed it, so a person can
//                switch the printer off or force a result by editing it
//                while the program runs
//   bobina.txt   the journal: every document the printer printed
//
// A test drives the same state through the methods below, and reads the
// calls made (Calls) and the journal (Journal).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ecf/Ecf.h"

namespace platform {

enum class TEcfPapel { epNormal, epPouco, epSem };

struct TEcfAliquota {
    std::string Valor;   // the rate text as programmed ("1800")
    int Tipo = 0;        // the kind flag given (0 ICMS, 1 ISS)
};

// How a forced result meets the operation: refused (nothing is done), or
// carried out and then answered with the forced result, as when the answer
// is lost on the cable; after emDesliga the printer is off as well, as when
// the power goes right after printing.
enum class TEcfModoForcado { emRecusa, emExecuta, emDesliga };

// A result forced on an operation: its next Vezes calls (every call when
// Vezes is negative) return Resultado, output buffers blank-filled.
struct TEcfForcado {
    std::string Operacao;
    int Resultado = 0;
    int Vezes = 1;
    TEcfModoForcado Modo = TEcfModoForcado::emRecusa;
};

// Status integers forced on PrinterReadStatus (which then returns 1).
struct TEcfStatusForcado {
    int Ack = 6, St1 = 0, St2 = 0;
    int Vezes = 1;
};

struct TEcfSimState {
    bool Ligada = true;
    TEcfPapel Papel = TEcfPapel::epNormal;
    bool CupomAberto = false;
    bool HorarioVerao = false;

    std::string NumeroFabricacao;   // up to 20 characters
    std::string MFAdicional;        // one letter (families 1, 2) or up to 5 (family 3)
    std::string Marca;
    std::string Modelo;
    std::string Tipo;
    std::string NumeroUsuario;
    std::string Loja;               // store number
    std::string Caixa;              // register number

    int64_t COO = 0;   // last document (contador de ordem de operação)
    int64_t GNF = 0;   // general non-fiscal operation counter
    int64_t CCF = 0;   // fiscal receipts
    int64_t GRG = 0;   // management reports
    int64_t CDC = 0;   // credit and debit vouchers

    int64_t SuprimentoCentavos = 0;
    int64_t SangriaCentavos = 0;

    std::vector<TEcfAliquota> Aliquotas;
    std::vector<TEcfForcado> Forcados;
    std::optional<TEcfStatusForcado> StatusForcado;
};

// One call made to the library.
struct TEcfCall {
    std::string Operacao;
    std::string Argumentos;
    int Resultado = 0;
};

// The simulated machine shared by the three families' libraries.
class TEcfSimulator {
public:
    // family 1, 2 or 3; the folder is created when missing, and a missing
    // state file starts with the family's factory state.
    TEcfSimulator(std::string folder, int family);
    virtual ~TEcfSimulator() = default;
    TEcfSimulator(const TEcfSimulator&) = delete;
    TEcfSimulator& operator=(const TEcfSimulator&) = delete;

    int FamilyNumber() const { return family_; }
    const std::string& Folder() const { return folder_; }
    std::string StateFile() const;
    std::string JournalFile() const;

    // The family's factory state.
    static TEcfSimState FactoryState(int family);
    static int MaxAliquotas() { return 16; }

    TEcfSimState State() const;
    void SetState(const TEcfSimState& state);

    void SetPower(bool on);
    void SetPaper(TEcfPapel paper);
    // A sale left open, as after a crash of the program in the middle of
    // a receipt.
    void OpenReceipt();
    void SetIdentification(const std::string& serial, const std::string& mfAdicional, const std::string& model,
                           const std::string& userNumber, const std::string& store, const std::string& register_);
    void ForceResult(const std::string& operation, int result, int times = 1,
                     TEcfModoForcado mode = TEcfModoForcado::emRecusa);
    void ForceStatus(int ack, int st1, int st2, int times = 1);

    // The journal as printed so far (empty before the first document).
    std::string Journal() const;
    // The calls made through this object, oldest first.
    const std::vector<TEcfCall>& Calls() const { return calls_; }
    std::vector<std::string> CallNames() const;
    void ClearCalls() { calls_.clear(); }

    // Width of the journal's lines, in characters.
    static constexpr int kColunas = 48;

protected:
    // Runs one library call: reloads the state, applies a forced result or
    // the power check (both blank-fill the outputs), else runs body; saves
    // the state when it changed and records the call.
    template <class Body>
    int Call(const std::string& operation, const std::string& arguments, std::vector<std::string*> outputs,
             Body&& body);

    // Fills a buffer with a text (cut or blank-padded to its length) or a
    // number (zero-padded on the left, its rightmost digits when longer).
    static void Fill(std::string& buffer, const std::string& value);
    static void FillNumber(std::string& buffer, int64_t value);
    // The printer's date and time: ddmmyyyyhhnnss for family 1,
    // ddmmyyhhnnss for families 2 and 3.
    std::string DateTimeText() const;

    int DoReadStatus(TEcfSimState& s, int& ack, int& st1, int& st2);
    int DoCancelReceipt(TEcfSimState& s);
    int DoCashMovement(TEcfSimState& s, bool cashIn, const std::string& value, const std::string& kind);
    int DoSwitchDaylightSaving(TEcfSimState& s);
    int DoProgramTaxRate(TEcfSimState& s, const std::string& rate, int kind);

    void Print(const std::vector<std::string>& lines) const;
    std::vector<std::string> Header(const TEcfSimState& s) const;

    int lastResult_ = 0;
    std::string lastOperation_;
    uint64_t lastSerial_ = 0;

private:
    TEcfSimState Load() const;
    void Save(const TEcfSimState& s) const;
    std::string Serialize(const TEcfSimState& s) const;
    std::string folder_;
    int family_;
    std::vector<TEcfCall> calls_;
};

// The common calls of every family over the simulated machine.
template <class Interface>
class TEcfSimulatorLibrary : public Interface, public TEcfSimulator {
public:
    TEcfSimulatorLibrary(std::string folder, int family) : TEcfSimulator(std::move(folder), family) {}

    std::string Family() const override { return std::to_string(FamilyNumber()); }
    int PrinterReadStatus(int& ack, int& st1, int& st2) override;
    int PrinterCancelReceipt() override;
    int PrinterCashIn(const std::string& value, const std::string& paymentKind) override;
    int PrinterCashOut(const std::string& value) override;
    int PrinterReadCOO(std::string& buffer) override;
    int PrinterReadStoreNumber(std::string& buffer) override;
    int PrinterReadRegisterNumber(std::string& buffer) override;
    int PrinterSwitchDaylightSaving() override;
    int PrinterReadDaylightSaving(int& active) override;
    int PrinterProgramTaxRate(const std::string& rate, int kind) override;
    int LastResult() const override { return lastResult_; }
    std::string LastOperation() const override { return lastOperation_; }
    uint64_t LastCallSerial() const override { return lastSerial_; }
};

class TEcfSimulatorFamily1 : public TEcfSimulatorLibrary<IFiscalPrinterFamily1> {
public:
    explicit TEcfSimulatorFamily1(std::string folder) : TEcfSimulatorLibrary(std::move(folder), 1) {}
    int PrinterReadByIndex(const std::string& index, std::string& buffer) override;
};

class TEcfSimulatorFamily2 : public TEcfSimulatorLibrary<IFiscalPrinterFamily2> {
public:
    explicit TEcfSimulatorFamily2(std::string folder) : TEcfSimulatorLibrary(std::move(folder), 2) {}
    int PrinterReadGNF(std::string& buffer) override;
    int PrinterReadCounter6(std::string& buffer) override;
    int PrinterReadCounter4(std::string& buffer) override;
    int PrinterReadDateTime(std::string& buffer) override;
    int PrinterReadSerial(std::string& buffer) override;
    int PrinterReadMFAdicional(std::string& serial, std::string& model, char& mfAdicional) override;
    int PrinterReadModel(std::string& buffer) override;
    int PrinterReadUserNumber(std::string& buffer) override;
};

class TEcfSimulatorFamily3 : public TEcfSimulatorLibrary<IFiscalPrinterFamily3> {
public:
    explicit TEcfSimulatorFamily3(std::string folder) : TEcfSimulatorLibrary(std::move(folder), 3) {}
    int PrinterReadGNF(std::string& buffer) override;
    int PrinterReadCounter6(std::string& buffer) override;
    int PrinterReadCounter4(std::string& buffer) override;
    int PrinterReadDateTime(std::string& buffer) override;
    int PrinterPrepareInfo() override;
    int PrinterReadSerial(std::string& buffer) override;
    int PrinterReadMFAdicional(std::string& serial, std::string& mf, std::string& mfAdicional) override;
    int PrinterReadModel(std::string& brand, std::string& model, std::string& type) override;
    int PrinterReadUserNumber(std::string& buffer) override;
};

} // namespace platform
