/*
 * Turns library results into Portuguese text, holds one printer library for each of the three
 * families, and gives the process its current set of them. Callers reach the set through
 * FiscalPrinters and call a family's library; CheckPrinterReturn then finds the latest caller by
 * its serial and shows the result when it is not 1. The folder, the installed layer and the
 * default one are shared under one mutex.
 */
#include "platform/ecf/Ecf.h"

#include <mutex>

#include "core/Exceptions.h"
#include "core/Paths.h"
#include "platform/ecf/EcfSimulator.h"
#include "platform/ui/Dialogs.h"

namespace platform {

std::string ecf::DescreverRetorno(int code) {
    switch (code) {
    case rcOk: return "sucesso";
    case rcErroComunicacao: return "erro de comunicação com a impressora";
    case rcParametroInvalido: return "parâmetro inválido";
    case rcSemPapel: return "impressora sem papel";
    case rcCupomAberto: return "há um cupom aberto";
    case rcDesligada: return "impressora desligada";
    case rcTabelaCheia: return "tabela de alíquotas cheia";
    case rcSemCupom: return "não há cupom aberto";
    default: return "erro não documentado";
    }
}

std::string PrinterReturnMessage(int code) {
    return "Erro na impressora fiscal: " + ecf::DescreverRetorno(code) + " (código " + std::to_string(code) + ").";
}

TFiscalPrinters::TFiscalPrinters(const std::string& folder)
    : f1_(std::make_unique<TEcfSimulatorFamily1>(folder + "/familia-1")),
      f2_(std::make_unique<TEcfSimulatorFamily2>(folder + "/familia-2")),
      f3_(std::make_unique<TEcfSimulatorFamily3>(folder + "/familia-3")) {}

TFiscalPrinters::TFiscalPrinters(std::unique_ptr<IFiscalPrinterFamily1> f1, std::unique_ptr<IFiscalPrinterFamily2> f2,
                                 std::unique_ptr<IFiscalPrinterFamily3> f3)
    : f1_(std::move(f1)), f2_(std::move(f2)), f3_(std::move(f3)) {
    // Tests the members, because the parameters are already null after the move. LastUsed and the
    // Family accessors rely on this and dereference them unchecked.
    if (!f1_ || !f2_ || !f3_)
        throw core::Exception("Biblioteca da impressora fiscal ausente");
}

TFiscalPrinters::~TFiscalPrinters() = default;

IFiscalPrinterLibrary* TFiscalPrinters::Library(const std::string& family) {
    if (family == "1")
        return f1_.get();
    if (family == "2")
        return f2_.get();
    if (family == "3")
        return f3_.get();
    return nullptr;
}

TEcfSimulator* TFiscalPrinters::Simulator(const std::string& family) {
    return dynamic_cast<TEcfSimulator*>(Library(family));
}

const IFiscalPrinterLibrary* TFiscalPrinters::LastUsed() const {
    const IFiscalPrinterLibrary* last = nullptr;
    // A library not yet called has serial 0 and is passed over. With serials 4, 9 and 0 the second
    // family wins.
    for (const IFiscalPrinterLibrary* lib : {static_cast<const IFiscalPrinterLibrary*>(f1_.get()),
                                             static_cast<const IFiscalPrinterLibrary*>(f2_.get()),
                                             static_cast<const IFiscalPrinterLibrary*>(f3_.get())})
        if (lib->LastCallSerial() > 0 && (!last || lib->LastCallSerial() > last->LastCallSerial()))
            last = lib;
    return last;
}

void TFiscalPrinters::CheckPrinterReturn(IDialogs& dialogs) const {
    const IFiscalPrinterLibrary* last = LastUsed();
    if (!last || last->LastResult() == ecf::rcOk)
        return;
    dialogs.Information(PrinterReturnMessage(last->LastResult()));
}

namespace {

std::mutex g_mutex;
std::string g_folder;
TFiscalPrinters* g_installed = nullptr;
std::unique_ptr<TFiscalPrinters> g_default;

} // namespace

// A different folder destroys the default layer, and the next use builds one there; references to
// the old layer must not be used afterwards. An installed layer is left alone.
void SetFiscalPrinterFolder(std::string folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_folder != folder)
        g_default.reset();
    g_folder = std::move(folder);
}

std::string FiscalPrinterFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_folder.empty() ? core::MapWindowsPath("C:\\KROV\\ECF_SIMULADOR") : g_folder;
}

TFiscalPrinters& FiscalPrinters() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_installed)
            return *g_installed;
        if (g_default)
            return *g_default;
    }
    // The lock was released above because FiscalPrinterFolder takes the same non-recursive mutex.
    // Construction also runs unlocked, so two threads may both build a layer: the first to store
    // it wins and the other's is discarded.
    const std::string folder = FiscalPrinterFolder();
    auto created = std::make_unique<TFiscalPrinters>(folder);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_default)
        g_default = std::move(created);
    return *g_default;
}

TFiscalPrintersScope::TFiscalPrintersScope(TFiscalPrinters& printers) {
    std::lock_guard<std::mutex> lock(g_mutex);
    previous_ = g_installed;
    g_installed = &printers;
}

// Scopes may nest, but must end in the reverse order of their creation, since each puts back the
// pointer it found.
TFiscalPrintersScope::~TFiscalPrintersScope() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_installed = previous_;
}

} // namespace platform
