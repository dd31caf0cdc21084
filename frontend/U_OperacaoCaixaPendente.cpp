/*
 * Keeps one cash operation in an ini record so that its database work can be completed later,
 * after an error or a restart. GravarOperacaoPendente writes the record and LerOperacaoPendente
 * reads it back, refusing anything malformed. ConcluirOperacaoPendente then takes it through its
 * stages: confirm by the COO that the document was printed, store the movement, read the printer's
 * counters, store the PAF rows, delete the record. Each finished stage is marked in the caller's
 * structure and in the file, so a later run skips it. Where the file could lag behind the
 * database, the rows are looked up before they are inserted.
 */
#include "frontend/U_OperacaoCaixaPendente.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/IniFile.h"
#include "core/Numbers.h"
#include "core/Paths.h"
#include "core/Text.h"

namespace frontend {

namespace {

using platform::EcfBuffer;

// A Windows path as written; go through ArquivoOperacaoPendente, which maps it to the platform,
// rather than opening this text directly.
constexpr const char* ArquivoPendente = "C:\\KROV\\DB\\CAIXA_PENDENTE.ini";

// A step of the completion failed; the cause is in the message.
class EPendente : public core::Exception {
public:
    using core::Exception::Exception;
};

// Used in both directions: the writer looks up the name by value, the reader the value by name.
// Renaming an entry makes records already on disk fail to load as invalid.
constexpr struct {
    TOperacaoCaixa Operacao;
    const char* Nome;
} kOperacoes[] = {
    {TOperacaoCaixa::ocSangria, "SANGRIA"},
    {TOperacaoCaixa::ocSuprimento, "SUPRIMENTO"},
    {TOperacaoCaixa::ocAbertura, "ABERTURA"},
};

// Values keep their blanks (the serial's 20 characters as filled) inside
// quotes; "%", CR and LF are escaped so that a value stays on its line.
std::string Quote(const std::string& v) {
    std::string out = "\"";
    for (char c : v) {
        // "%" must be escaped as well, or a value holding the literal text %0D would come back as
        // a carriage return. It is written as %250D; Unquote turns %25 into "%", skips past it and
        // copies 0D unchanged.
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out + "\"";
}

std::string Unquote(const std::string& text) {
    std::string v = text;
    // The quotes come off only as a pair, so a value typed by hand without them, and the unquoted
    // numbers and flags, pass through unchanged. The size test keeps a lone quote from counting as
    // both ends.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size()) {
            const std::string code = v.substr(i + 1, 2);
            // Only the three codes that Quote writes are decoded. Any other "%", or one with fewer
            // than two characters after it as in "10%", is kept as plain text.
            if (code == "25" || code == "0D" || code == "0A") {
                out += code == "25" ? '%' : code == "0D" ? '\r' : '\n';
                i += 2;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

// Doubles in their shortest exact form, whatever the locale.
std::string Number(double v) {
    char buf[64];
    // The shortest form reads back through from_chars as the same double, so amounts and
    // date-times survive the trip exactly: 0.1 is stored as 0.1. to_chars writes no terminator,
    // hence the string is built up to r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Strict reader of one record: a missing required key or a malformed value throws an EFileError
// naming the file, section and key, instead of continuing with a default. It keeps a reference, so
// the ini object must outlive it.
class TLeitor {
public:
    explicit TLeitor(const core::TIniFile& ini) : ini_(ini) {}

    std::string Text(const char* section, const char* key) const {
        if (!ini_.ValueExists(section, key))
            Invalid(std::string(section) + "/" + key + " ausente");
        return Unquote(ini_.ReadString(section, key, ""));
    }
    // A value that records written by earlier versions lack.
    std::string Optional(const char* section, const char* key) const {
        return ini_.ValueExists(section, key) ? Text(section, key) : std::string();
    }
    double Number(const char* section, const char* key) const {
        const std::string t = core::Trim(Text(section, key));
        double v = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // The whole text has to be consumed. "12,50" stops at the comma and is refused rather than
        // taken as 12, and an empty value is refused too; the decimal sign in the record is a
        // point.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size())
            Invalid(std::string(section) + "/" + key + " = '" + t + "'");
        return v;
    }
    bool Flag(const char* section, const char* key) const {
        const std::string t = core::Trim(Text(section, key));
        if (t != "0" && t != "1")
            Invalid(std::string(section) + "/" + key + " = '" + t + "'");
        return t == "1";
    }
    [[noreturn]] void Invalid(const std::string& what) const {
        throw core::EFileError("Registro de operação pendente inválido (" + ini_.FileName() + "): " + what);
    }

private:
    const core::TIniFile& ini_;
};

std::function<void(TPontoCaixa)>& Observador() {
    // A local static is built on first use, so an observer can be set even while other static
    // objects are still being initialised.
    static std::function<void(TPontoCaixa)> observador;
    return observador;
}

// Where each value of the rows is kept in the record, by the procedure's
// parameter that takes it; values that are not kept there are the
// procedures' own constants.
struct TChaveRegistro {
    const char* Procedimento;   // nullptr: every PAF row's procedure
    const char* Parametro;
    const char* Secao;
    const char* Chave;
};
// Section and key names must match those in GravarOperacaoPendente and LerOperacaoPendente, since
// an operator is told to edit exactly that key. USUARIO and LOJA occur under both kinds of
// procedure and lead to different sections.
constexpr TChaveRegistro kChaves[] = {
    {procs::IVendas, "PAGAMENTO", "MOVIMENTO", "Pagamento"},
    {procs::IVendas, "USUARIO", "MOVIMENTO", "Usuario"},
    {procs::IVendas, "USUARIO_CAIXA", "MOVIMENTO", "Usuario"},
    {procs::IVendas, "LOJA", "MOVIMENTO", "Loja"},
    {procs::IVendas, "NUMERO_SERIE", "MOVIMENTO", "NumeroSerie"},
    {procs::IVendas, "CAIXA_TEXTO", "MOVIMENTO", "Caixa"},
    {nullptr, "NUMEROFABRICACAO", "DOCUMENTO", "NumeroFabricacao"},
    {nullptr, "MFADICIONAL", "DOCUMENTO", "MFAdicional"},
    {nullptr, "MODELOECF", "DOCUMENTO", "ModeloECF"},
    {nullptr, "NUMEROUSUARIO", "DOCUMENTO", "NumeroUsuario"},
    {nullptr, "COO", "DOCUMENTO", "COO"},
    {nullptr, "GNF", "DOCUMENTO", "GNF"},
    {nullptr, "DATAFINAL_EMISSAO", "DOCUMENTO", "DataFinal"},
    {nullptr, "HORAFINAL_EMISSAO", "DOCUMENTO", "HoraFinal"},
    {nullptr, "CONEXAO_STS", "CONTEXTO", "ConexaoSts"},
    {nullptr, "CRIPT", "CONTEXTO", "Cript"},
    {nullptr, "USUARIO", "CONTEXTO", "Usuario"},
    {nullptr, "LOJA", "CONTEXTO", "Loja"},
    {nullptr, "NUCAIXA", "PAGAMENTO", "NuCaixa"},
    {nullptr, "MEIO_PAGAMENTO", "PAGAMENTO", "MeioPagamento"},
};

// A record holding a value the database refuses can never be finished as
// it is: the message says which value, and where to mend it.
[[noreturn]] void NuncaCabe(const TOperacaoPendente& p, const TValorGrande& v) {
    std::string onde;
    for (const TChaveRegistro& c : kChaves) {
        // An entry without a procedure matches only procedures other than IVendas. A refused
        // USUARIO therefore points to [MOVIMENTO] when it comes from IVendas and to [CONTEXTO]
        // otherwise.
        const bool paf = !core::SameText(v.Procedimento, procs::IVendas);
        if (core::SameText(c.Parametro, v.Parametro) &&
            (c.Procedimento ? core::SameText(c.Procedimento, v.Procedimento) : paf)) {
            onde = std::string("corrija a chave ") + c.Chave + " da seção [" + c.Secao + "] em " +
                   ArquivoOperacaoPendente() + " e confirme de novo";
            break;
        }
    }
    // No entry matched, so the value is not one an operator can mend in the record; the message
    // gives the file's location and refers to support.
    if (onde.empty())
        onde = "o registro está em " + ArquivoOperacaoPendente() + "; chame o suporte";
    throw EPendenteBloqueada("A operação de caixa pendente (" + DescreverOperacao(p) +
                             ") não pode ser gravada no banco de dados: " + v.Texto() +
                             ". O documento já foi impresso e não será impresso de novo: " + onde + ".");
}

} // namespace

// ---------------------------------------------------------------- database and stop points

std::string TBancoCaixa::Descricao() const {
    return (Modo == "ON" ? "ON LINE" : Modo == "OFF" ? "OFF LINE" : Modo) + " (" + Nome + ")";
}

// A side with neither mode nor name is unknown and matches any database, which lets records
// without Modo and Banco still be completed. Otherwise both mode and name must be equal, with case
// counting.
bool MesmoBanco(const TBancoCaixa& registro, const TBancoCaixa& atual) {
    if ((registro.Modo.empty() && registro.Nome.empty()) || (atual.Modo.empty() && atual.Nome.empty()))
        return true;
    return registro.Modo == atual.Modo && registro.Nome == atual.Nome;
}

std::string DescreverOperacao(const TOperacaoPendente& p) {
    const char* nome = p.Operacao == TOperacaoCaixa::ocSangria      ? "Sangria"
                       : p.Operacao == TOperacaoCaixa::ocSuprimento ? "Suprimento"
                                                                    : "Abertura do Dia";
    std::string texto = std::string(nome) + " de " + core::FormatFloat("#,##0.00", p.Movimento.Valor, ',', '.');
    // Until the counters have been read the document has no COO of its own to show, so the text
    // ends at the amount.
    if (p.ContadoresLidos)
        texto += ", COO " + core::Trim(p.Documento.COO);
    return texto;
}

void ObservarPontosCaixa(std::function<void(TPontoCaixa)> observador) {
    Observador() = std::move(observador);
}

// Does nothing without an observer. The observer runs inside the call, so an exception it throws
// reaches the caller; within ConcluirOperacaoPendente that ends the completion like any other
// failure.
void PontoCaixa(TPontoCaixa ponto) {
    if (Observador())
        Observador()(ponto);
}

// ---------------------------------------------------------------- counters

bool LerContadoresImpressora(platform::TFiscalPrinters& printers, const std::string& family, int& rc,
                             platform::IDialogs& dialogs, TContadoresImpressora& out) {
    // A value that goes into the rows must have been read; the two
    // further counters are read but not used.
    auto needed = [&](int result) {
        // 1 is the only result taken as success. The caller assigns rc within the argument, so its
        // cell already holds the failing code when the printer's answer is shown.
        if (result == 1)
            return true;
        printers.CheckPrinterReturn(dialogs);
        return false;
    };
    if (family == "1") {
        auto& f1 = printers.Family1();
        // Each buffer is given its full length before the call that fills it. The date-time takes
        // 14 characters for this family and 12 for the other two, which is why
        // SplitPrinterDateTime must be told the family.
        out.GNF = EcfBuffer(6);
        if (!needed(rc = f1.PrinterReadByIndex("28", out.GNF)))
            return false;
        out.Contador6 = EcfBuffer(6);
        rc = f1.PrinterReadByIndex("33", out.Contador6);
        out.Contador4 = EcfBuffer(4);
        rc = f1.PrinterReadByIndex("45", out.Contador4);
        out.DataHora = EcfBuffer(14);
        if (!needed(rc = f1.PrinterReadByIndex("72", out.DataHora)))
            return false;
        out.COO = EcfBuffer(6);
        return needed(rc = f1.PrinterReadCOO(out.COO));
    }
    // Generic because families 2 and 3 have separate library types with the same method names. The
    // order and the required values are those of family 1: GNF, date-time and COO must succeed,
    // while a failure of the two counters is passed over.
    auto readFamily = [&](auto& lib) {
        out.GNF = EcfBuffer(6);
        if (!needed(rc = lib.PrinterReadGNF(out.GNF)))
            return false;
        out.Contador6 = EcfBuffer(6);
        rc = lib.PrinterReadCounter6(out.Contador6);
        out.Contador4 = EcfBuffer(4);
        rc = lib.PrinterReadCounter4(out.Contador4);
        out.DataHora = EcfBuffer(12);
        if (!needed(rc = lib.PrinterReadDateTime(out.DataHora)))
            return false;
        out.COO = EcfBuffer(6);
        return needed(rc = lib.PrinterReadCOO(out.COO));
    };
    if (family == "2")
        return readFamily(printers.Family2());
    if (family == "3")
        return readFamily(printers.Family3());
    // An unknown family throws, whereas false means that the printer refused a read and its answer
    // has already been shown.
    throw EPendente("família de impressora desconhecida: \"" + family + "\"");
}

// ---------------------------------------------------------------- journal

std::string ArquivoOperacaoPendente() {
    return core::MapWindowsPath(ArquivoPendente);
}

// Writes the complete record each time, not only what changed, and throws when it cannot. A key
// added here also needs a line in LerOperacaoPendente, read through Optional if existing records
// may lack it.
void GravarOperacaoPendente(const TOperacaoPendente& p) {
    const char* operacao = "";
    for (const auto& o : kOperacoes)
        if (o.Operacao == p.Operacao)
            operacao = o.Nome;
    const TMovimentoCaixa& m = p.Movimento;
    const TPafDocumento& d = p.Documento;
    const TPafContexto& c = p.Contexto;
    std::ostringstream o;
    o << "; Operação de caixa que a impressora fiscal imprimiu, ou pode ter impresso (Etapa=VERIFICAR),\n"
      << "; cuja gravação no banco de dados não terminou. O PDV a conclui, sem imprimir de novo, antes\n"
      << "; de qualquer nova operação de caixa; o COO da impressora diz se o documento foi impresso.\n"
      << "[PENDENTE]\n"
      << "Etapa=" << (p.Etapa == TEtapaPendente::epVerificar ? "VERIFICAR" : "IMPRESSO") << "\n"
      << "Operacao=" << operacao << "\n"
      << "Familia=" << Quote(p.Familia) << "\n"
      << "COOAnterior=" << Quote(p.COOAnterior) << "\n"
      << "MovimentoGravado=" << (p.MovimentoGravado ? 1 : 0) << "\n"
      << "ContadoresLidos=" << (p.ContadoresLidos ? 1 : 0) << "\n"
      << "Modo=" << Quote(p.Banco.Modo) << "\n"
      << "Banco=" << Quote(p.Banco.Nome) << "\n"
      << "\n[MOVIMENTO]\n"
      << "Pedido=" << m.Pedido << "\n"
      << "Hoje=" << Number(m.Hoje.Value) << "\n"
      << "Valor=" << Number(m.Valor) << "\n"
      << "Pagamento=" << Quote(m.Pagamento) << "\n"
      << "Caixa=" << Quote(m.Caixa) << "\n"
      << "Usuario=" << Quote(m.Usuario) << "\n"
      << "Loja=" << Quote(m.Loja) << "\n"
      << "NumeroSerie=" << Quote(m.NumeroSerie) << "\n"
      << "Agora=" << Number(m.Agora.Value) << "\n"
      << "\n[DOCUMENTO]\n"
      << "NumeroFabricacao=" << Quote(d.NumeroFabricacao) << "\n"
      << "MFAdicional=" << Quote(d.MFAdicional) << "\n"
      << "ModeloECF=" << Quote(d.ModeloECF) << "\n"
      << "NumeroUsuario=" << Quote(d.NumeroUsuario) << "\n"
      << "COO=" << Quote(d.COO) << "\n"
      << "GNF=" << Quote(d.GNF) << "\n"
      << "DataFinal=" << Quote(d.DataFinal) << "\n"
      << "HoraFinal=" << Quote(d.HoraFinal) << "\n"
      << "\n[CONTEXTO]\n"
      << "ConexaoSts=" << Quote(c.ConexaoSts) << "\n"
      << "Cript=" << Quote(c.Cript) << "\n"
      << "Usuario=" << Quote(c.Usuario) << "\n"
      << "Loja=" << Quote(c.Loja) << "\n"
      << "Hoje=" << Number(c.Hoje.Value) << "\n"
      << "\n[PAGAMENTO]\n"
      << "NuCaixa=" << Quote(p.Pagamento.NuCaixa) << "\n"
      << "MeioPagamento=" << Quote(p.Pagamento.MeioPagamento) << "\n"
      << "Valor=" << Number(p.Pagamento.Valor) << "\n";
    const std::string file = ArquivoOperacaoPendente();
    // On a new machine the folder may not exist yet, and the write needs it.
    core::ForceDirectories(core::ExtractFilePath(file));
    core::WriteFileAtomic(file, o.str());
}

// For progress notes made after a commit or a counter read: failing to note the progress must not
// make the finished step look failed, so the error only goes to stderr. The file may then lag
// behind the database, which the existence checks in ConcluirOperacaoPendente allow for.
void AnotarOperacaoPendente(const TOperacaoPendente& p) {
    try {
        GravarOperacaoPendente(p);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdv: operação pendente: %s\n", e.what());
    }
}

std::optional<TOperacaoPendente> LerOperacaoPendente() {
    const std::string file = ArquivoOperacaoPendente();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return std::nullopt;
    std::string text;
    // An existing file that cannot be read is an error, not "nothing pending"; otherwise a new
    // operation could start over an unfinished one. The ini object is then filled from the very
    // bytes read here.
    if (!core::TryReadFileBytes(file, text))
        throw core::EFileError("Não foi possível ler o registro de operação pendente: " + file);
    core::TIniFile ini(file);
    ini.SetText(text);
    const TLeitor r(ini);
    TOperacaoPendente p;
    const std::string etapa = r.Text("PENDENTE", "Etapa");
    if (etapa == "VERIFICAR")
        p.Etapa = TEtapaPendente::epVerificar;
    else if (etapa != "IMPRESSO")
        r.Invalid("Etapa = '" + etapa + "'");
    const std::string operacao = r.Text("PENDENTE", "Operacao");
    bool known = false;
    for (const auto& o : kOperacoes)
        if (operacao == o.Nome) {
            p.Operacao = o.Operacao;
            known = true;
        }
    // An unknown name is refused, because the operation decides which PAF rows are written.
    if (!known)
        r.Invalid("Operacao = '" + operacao + "'");
    p.Familia = r.Text("PENDENTE", "Familia");
    p.COOAnterior = r.Text("PENDENTE", "COOAnterior");
    p.MovimentoGravado = r.Flag("PENDENTE", "MovimentoGravado");
    p.ContadoresLidos = r.Flag("PENDENTE", "ContadoresLidos");
    p.Banco.Modo = r.Optional("PENDENTE", "Modo");
    p.Banco.Nome = r.Optional("PENDENTE", "Banco");

    TMovimentoCaixa& m = p.Movimento;
    // A missing or empty Pedido leaves the field at its initial value, and zero is accepted. The
    // completion treats both zero and negative as "no number to look up", but a negative one in
    // the file is refused as damage.
    if (const std::string pedido = core::Trim(r.Optional("MOVIMENTO", "Pedido")); !pedido.empty()) {
        if (!core::TryStrToInt64(pedido, m.Pedido) || m.Pedido < 0)
            r.Invalid("MOVIMENTO/Pedido = '" + pedido + "'");
    }
    m.Hoje = core::TDateTime(r.Number("MOVIMENTO", "Hoje"));
    m.Valor = r.Number("MOVIMENTO", "Valor");
    m.Pagamento = r.Text("MOVIMENTO", "Pagamento");
    m.Caixa = r.Text("MOVIMENTO", "Caixa");
    m.Usuario = r.Text("MOVIMENTO", "Usuario");
    m.Loja = r.Text("MOVIMENTO", "Loja");
    m.NumeroSerie = r.Text("MOVIMENTO", "NumeroSerie");
    m.Agora = core::TDateTime(r.Number("MOVIMENTO", "Agora"));

    TPafDocumento& d = p.Documento;
    d.NumeroFabricacao = r.Text("DOCUMENTO", "NumeroFabricacao");
    d.MFAdicional = r.Text("DOCUMENTO", "MFAdicional");
    d.ModeloECF = r.Text("DOCUMENTO", "ModeloECF");
    d.NumeroUsuario = r.Text("DOCUMENTO", "NumeroUsuario");
    d.COO = r.Text("DOCUMENTO", "COO");
    d.GNF = r.Text("DOCUMENTO", "GNF");
    d.DataFinal = r.Text("DOCUMENTO", "DataFinal");
    d.HoraFinal = r.Text("DOCUMENTO", "HoraFinal");

    TPafContexto& c = p.Contexto;
    c.ConexaoSts = r.Text("CONTEXTO", "ConexaoSts");
    c.Cript = r.Text("CONTEXTO", "Cript");
    c.Usuario = r.Text("CONTEXTO", "Usuario");
    c.Loja = r.Text("CONTEXTO", "Loja");
    c.Hoje = core::TDateTime(r.Number("CONTEXTO", "Hoje"));

    p.Pagamento.NuCaixa = r.Text("PAGAMENTO", "NuCaixa");
    p.Pagamento.MeioPagamento = r.Text("PAGAMENTO", "MeioPagamento");
    p.Pagamento.Valor = r.Number("PAGAMENTO", "Valor");
    return p;
}

void ApagarOperacaoPendente() {
    const std::string file = ArquivoOperacaoPendente();
    std::error_code ec;
    // A file that is already gone sets no error, so deleting twice is harmless. A real failure
    // throws, since a record left behind would be taken up again by the next completion.
    std::filesystem::remove(file, ec);
    if (ec)
        throw core::EFileError("Não foi possível apagar o registro de operação pendente: " + file + " (" +
                               ec.message() + ")");
}

// ---------------------------------------------------------------- completion

void DesfazerTransacao(TDM& dm, const std::string& who) {
    // Called while another exception is being handled, so nothing may escape from here and replace
    // the original cause. InTransaction is asked first because the failure may have come before a
    // transaction began or after its commit.
    try {
        if (dm.SQLC.InTransaction())
            dm.SQLC.Rollback(TransacaoPDV());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdv: %s: falha ao desfazer a transação: %s\n", who.c_str(), e.what());
    }
}

// p is advanced in place, so after an exception the caller still sees how far the work got and can
// pass the same structure again. Returns cpNada when the printer turned out not to have printed,
// cpConcluida when all rows are stored.
TConclusaoPendente ConcluirOperacaoPendente(TOperacaoPendente& p, TDM& dm, platform::TFiscalPrinters& printers,
                                            int& rc, platform::IDialogs& dialogs, const TBancoCaixa& banco) {
    try {
        if (p.Etapa == TEtapaPendente::epVerificar) {
            // Only the printer is asked: a document that was not printed
            // is dropped whatever database this is.
            platform::IFiscalPrinterLibrary* lib = printers.Library(p.Familia);
            if (!lib)
                throw EPendente("família de impressora desconhecida: \"" + p.Familia + "\"");
            std::string coo = EcfBuffer(6);
            rc = lib->PrinterReadCOO(coo);
            if (rc != 1) {
                printers.CheckPrinterReturn(dialogs);
                throw EPendente("a impressora não informou o COO (código " + std::to_string(rc) + ")");
            }
            // -1 marks an unreadable COO, so blanks or garbage on either side stop the completion
            // instead of being compared as a number.
            const int64_t antes = core::StrToInt64Def(core::Trim(p.COOAnterior), -1);
            const int64_t agora = core::StrToInt64Def(core::Trim(coo), -1);
            if (antes < 0 || agora < 0)
                throw EPendente("COO ilegível: antes '" + p.COOAnterior + "', agora '" + coo + "'");
            // A COO that has not advanced means no document came out: with 000120 before, reading
            // 000120 drops the record without touching the database, while 000121 means it was
            // printed and its rows are owed.
            if (agora <= antes) {
                ApagarOperacaoPendente();
                return TConclusaoPendente::cpNada;
            }
            p.Etapa = TEtapaPendente::epImpresso;
            // Written with the throwing variant: if the new stage cannot be saved, the completion
            // stops here, before any database work.
            GravarOperacaoPendente(p);
        }
        // Checked only once the document is known to be printed, as the message says so, and
        // before any transaction is opened. The record stays in place for the login into its own
        // database.
        if (!MesmoBanco(p.Banco, banco))
            throw EPendenteBloqueada("A operação de caixa pendente (" + DescreverOperacao(p) +
                                     ") já foi impressa e pertence ao banco de dados " + p.Banco.Descricao() +
                                     ": ela será concluída ao entrar nesse banco, sem nova impressão. Até lá não se "
                                     "faz Abertura, Suprimento nem Sangria neste caixa.");
        if (!p.MovimentoGravado) {
            // Checked before the transaction starts, so a value that does not fit is reported by
            // its record key instead of surfacing as a database error halfway through.
            if (const auto v = MovimentoQueNaoCabe(dm, p.Movimento))
                NuncaCabe(p, *v);
            dm.SQLC.StartTransaction(TransacaoPDV());
            // Committed before a stop that kept the record from saying so.
            if (p.Movimento.Pedido <= 0 || !MovimentoExiste(dm, p.Movimento.Pedido))
                GravarMovimento(dm, p.Movimento);
            dm.SQLC.Commit(TransacaoPDV());
            PontoCaixa(TPontoCaixa::pcMovimentoConfirmado);
            p.MovimentoGravado = true;
            AnotarOperacaoPendente(p);
            PontoCaixa(TPontoCaixa::pcMovimentoAnotado);
        }
        // Done once and then kept in the record: the printer's counters move on with later
        // documents, so a retry after a PAF failure must reuse the values read for this one. A
        // failed read leaves the committed movement and its flag as they are.
        if (!p.ContadoresLidos) {
            TContadoresImpressora c;
            if (!LerContadoresImpressora(printers, p.Familia, rc, dialogs, c))
                throw EPendente("falha na leitura dos contadores da impressora (código " + std::to_string(rc) + ")");
            p.Documento.COO = c.COO;
            p.Documento.GNF = c.GNF;
            SplitPrinterDateTime(p.Familia, c.DataHora, p.Documento.DataFinal, p.Documento.HoraFinal);
            p.ContadoresLidos = true;
            AnotarOperacaoPendente(p);
            PontoCaixa(TPontoCaixa::pcContadoresAnotados);
        }
        if (const auto v = RegistrosPAFQueNaoCabem(dm, p.Operacao, p.Documento, p.Contexto, p.Pagamento))
            NuncaCabe(p, *v);
        // A transaction of its own, so a failure here leaves the movement stored and a retry
        // resumes at the PAF rows. The lookup covers a run that committed these rows but ended
        // before the record was deleted.
        dm.SQLC.StartTransaction(TransacaoPDV());
        if (!RegistrosPAFExistem(dm, p.Documento))
            GravarRegistrosPAF(dm, p.Operacao, p.Documento, p.Contexto, p.Pagamento);
        dm.SQLC.Commit(TransacaoPDV());
        PontoCaixa(TPontoCaixa::pcRegistrosPAFConfirmados);
        // Must come after the commit: deleting earlier would lose the only trace of the rows if
        // the commit failed. If the deletion itself fails, the next run finds the rows present and
        // just deletes the record.
        ApagarOperacaoPendente();
        return TConclusaoPendente::cpConcluida;
    } catch (...) {
        // Rolls back whatever is still open, then rethrows the same exception with its type
        // intact, so the caller can tell an EPendenteBloqueada from a failure worth retrying.
        DesfazerTransacao(dm, "operação pendente");
        throw;
    }
}

} // namespace frontend
