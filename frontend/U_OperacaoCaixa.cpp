#include "frontend/U_OperacaoCaixa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Numbers.h"
#include "core/Paths.h"
#include "core/Text.h"
#include "frontend/FormatSettings.h"

namespace frontend {

namespace {

using platform::EcfBuffer;
using platform::TMsgDlgBtn;
using platform::TMsgDlgType;

// The folder the cash windows keep ready.
constexpr const char* FolderKrovDb = "C:\\KROV\\DB";

// A step of the operation failed; the cause is in the message.
class EOperacaoCaixa : public core::Exception {
public:
    using core::Exception::Exception;
};

} // namespace

const char* const MensagemPendente =
    "O documento foi impresso, mas a gravação no banco de dados ficou pendente: ela será concluída ao confirmar "
    "novamente, sem nova impressão.";
const char* const MensagemVerificar =
    "Não foi possível saber se o documento foi impresso: a impressora será consultada ao confirmar novamente, "
    "antes de qualquer nova impressão.";
const char* const MensagemPendenteConcluida = "Operação pendente concluída no banco de dados:";
const char* const MensagemPendenteAoEntrar =
    "Há uma operação de caixa cuja gravação no banco de dados não terminou: ela será concluída na próxima "
    "confirmação de Abertura, Suprimento ou Sangria, sem nova impressão.";

void ConcluirOperacaoCaixaPendente(TDM& dm, platform::IDialogs& dialogs, platform::TFiscalPrinters* printers,
                                   const TBancoCaixa& banco) {
    try {
        std::optional<TOperacaoPendente> p = LerOperacaoPendente();
        if (!p)
            return;
        int rc = 0;
        if (ConcluirOperacaoPendente(*p, dm, printers ? *printers : platform::FiscalPrinters(), rc, dialogs,
                                     banco) == TConclusaoPendente::cpConcluida)
            dialogs.Information(std::string(MensagemPendenteConcluida) + " " + TextosDe(p->Operacao).Sucesso);
    } catch (const EPendenteBloqueada& e) {
        std::fprintf(stderr, "pdv: operação pendente: %s\n", e.what());
        dialogs.Information(e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdv: operação pendente: %s\n", e.what());
        dialogs.Information(MensagemPendenteAoEntrar);
    }
}

const TTextosOperacaoCaixa& TextosDe(TOperacaoCaixa operacao) {
    static const TTextosOperacaoCaixa sangria{"Entre com a forma de Retirada.", "Confirma a Sangria!",
                                              "Sangria realizada com Sucesso!", "Erro na Sangria!!"};
    static const TTextosOperacaoCaixa suprimento{"Entre com a forma de pagamento.", "Confirma o Suprimento!",
                                                 "Suprimento realizado com Sucesso!", "Erro no Suprimento!!"};
    static const TTextosOperacaoCaixa abertura{"Entre com a forma de pagamento.", "Confirma a Abertura do Dia!",
                                               "Abertura com Suprimento realizado com Sucesso!", "Erro na abertura!!"};
    switch (operacao) {
    case TOperacaoCaixa::ocSangria: return sangria;
    case TOperacaoCaixa::ocSuprimento: return suprimento;
    default: return abertura;
    }
}

TFormOperacaoCaixa::TFormOperacaoCaixa(TOperacaoCaixa operacao, std::string name, std::string caption,
                                       TOperacaoCaixaServices services)
    : TFormBase(std::move(name), std::move(caption)), operacao_(operacao), services_(services) {
    E_Data.Enabled = false;
    E_Caixa.Enabled = false;
    E_Loja.Enabled = false;
    E_ECF.Enabled = false;
}

platform::IDialogs& TFormOperacaoCaixa::Dialogs() const {
    return services_.Dialogs ? *services_.Dialogs : platform::Dialogs();
}

TDM& TFormOperacaoCaixa::Dm() const {
    TDM* dm = services_.Dm ? services_.Dm : DM;
    if (!dm)
        throw EOperacaoCaixa("módulo de dados não criado");
    return *dm;
}

platform::TFiscalPrinters& TFormOperacaoCaixa::Printers() const {
    return services_.Printers ? *services_.Printers : platform::FiscalPrinters();
}

std::string TFormOperacaoCaixa::Family() const {
    return services_.Main ? services_.Main->PrinterFamily : std::string();
}

TBancoCaixa TFormOperacaoCaixa::Banco() const {
    if (!services_.Main)
        return {};
    return {services_.Main->ConnectionMode, services_.Main->DatabaseName};
}

int& TFormOperacaoCaixa::PrinterReturnCode() {
    return services_.Main ? services_.Main->PrinterReturnCode : ownReturnCode_;
}

void TFormOperacaoCaixa::Information(const std::string& text) {
    Dialogs().MessageDlg(text, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, TMsgDlgBtn::mbOK);
}

void TFormOperacaoCaixa::FormCreate() {
    const std::string folder = core::MapWindowsPath(FolderKrovDb);
    if (!core::DirectoryExists(folder))
        core::ForceDirectories(folder);
}

void TFormOperacaoCaixa::FormClose() {
    freed_ = true;
    ClearGlobal();
}

void TFormOperacaoCaixa::txtValorKeyPress(char& key) {
    const bool allowed = key == 8 || key == 10 || key == 13 || key == ',' || key == '.' || (key >= '0' && key <= '9');
    if (!allowed)
        key = 0;
}

// ---------------------------------------------------------------- showing

void TFormOperacaoCaixa::FormShow() {
    const TFormatSettings& fs = FormatSettings();
    E_Data.Text = core::FormatDateTime(fs.ShortDateFormat, core::Date(), fs.DateSeparator, fs.TimeSeparator);

    // The identification is read afresh at every showing: a read that
    // fails leaves it empty rather than holding another printer's values.
    Estado.NumeroFabricacao.clear();
    Estado.MFAdicional.clear();
    Estado.Modelo.clear();
    Estado.NumeroUsuario.clear();

    int& rc = PrinterReturnCode();
    platform::TFiscalPrinters& printers = Printers();
    const std::string family = Family();
    const std::string user = services_.Main ? services_.Main->UserEdit.Text : E_Usuario.Text;

    if (family == "1") {
        auto& f1 = printers.Family1();
        std::string buf = EcfBuffer(4);
        rc = f1.PrinterReadStoreNumber(buf);
        E_Loja.Text = buf;
        buf = EcfBuffer(4);
        rc = f1.PrinterReadRegisterNumber(buf);
        E_Caixa.Text = buf;
        buf = EcfBuffer(20);
        rc = f1.PrinterReadByIndex("78", buf);
        E_ECF.Text = core::Trim(buf);
        E_Usuario.Text = user;
        buf = EcfBuffer(20);
        rc = f1.PrinterReadByIndex("78", buf);
        Estado.NumeroFabricacao = buf;
        buf = EcfBuffer(21);
        rc = f1.PrinterReadByIndex("78", buf);
        Estado.MFAdicional = core::Copy(buf, 21, 1);
        buf = EcfBuffer(20);
        rc = f1.PrinterReadByIndex("81", buf);
        Estado.Modelo = buf;
        buf = EcfBuffer(2);
        rc = f1.PrinterReadByIndex("94", buf);
        Estado.NumeroUsuario = buf;
    } else if (family == "2") {
        auto& f2 = printers.Family2();
        std::string buf = EcfBuffer(4);
        rc = f2.PrinterReadStoreNumber(buf);
        E_Loja.Text = buf;
        buf = EcfBuffer(4);
        rc = f2.PrinterReadRegisterNumber(buf);
        E_Caixa.Text = buf;
        buf = EcfBuffer(30);
        rc = f2.PrinterReadSerial(buf);
        E_ECF.Text = core::Trim(buf);
        E_Usuario.Text = user;
        buf = EcfBuffer(20);
        rc = f2.PrinterReadSerial(buf);
        if (rc == 1)
            Estado.NumeroFabricacao = buf;
        std::string serial = EcfBuffer(20), model = EcfBuffer(20);
        char mf = ' ';
        rc = f2.PrinterReadMFAdicional(serial, model, mf);
        if (rc == 1)
            Estado.MFAdicional = std::string(1, mf);
        buf = EcfBuffer(10);
        rc = f2.PrinterReadModel(buf);
        if (rc == 1)
            Estado.Modelo = buf;
        buf = EcfBuffer(4);
        rc = f2.PrinterReadUserNumber(buf);
        if (rc == 1)
            Estado.NumeroUsuario = buf;
    } else if (family == "3") {
        auto& f3 = printers.Family3();
        std::string buf = EcfBuffer(4);
        rc = f3.PrinterReadStoreNumber(buf);
        E_Loja.Text = buf;
        buf = EcfBuffer(4);
        rc = f3.PrinterReadRegisterNumber(buf);
        E_Caixa.Text = buf;
        buf = EcfBuffer(30);
        rc = f3.PrinterReadSerial(buf);
        E_ECF.Text = core::Trim(buf);
        E_Usuario.Text = user;
        rc = f3.PrinterPrepareInfo();
        if (rc == 1) {
            buf = EcfBuffer(50);
            rc = f3.PrinterReadSerial(buf);
            Estado.NumeroFabricacao = core::Copy(buf, 1, 20);
            std::string serial = EcfBuffer(20), mf = EcfBuffer(20), mfAdicional = EcfBuffer(5);
            rc = f3.PrinterReadMFAdicional(serial, mf, mfAdicional);
            Estado.MFAdicional = mfAdicional;
            std::string brand = EcfBuffer(15), model = EcfBuffer(20), type = EcfBuffer(7);
            rc = f3.PrinterReadModel(brand, model, type);
            Estado.Modelo = model;
            buf = EcfBuffer(4);
            rc = f3.PrinterReadUserNumber(buf);
            Estado.NumeroUsuario = buf;
        }
    }
}

// ---------------------------------------------------------------- confirmation

void TFormOperacaoCaixa::StatusStep(platform::IFiscalPrinterLibrary& lib) {
    int& rc = PrinterReturnCode();
    rc = lib.PrinterReadStatus(Estado.Status[0], Estado.Status[1], Estado.Status[2]);
    const int st = Estado.Status[1];
    if (rc == platform::ecf::rcDesligada || st == 128 || st >= 192) {
        Information("A impressora esta Desligada ou Falta Papel!");
    } else if (st == 66 || st == 2) {
        Dialogs().ShowMessage("Cupom aberto e será Cancelado !!");
        rc = lib.PrinterCancelReceipt();
    }
}

void TFormOperacaoCaixa::Failure(const std::string& cause, const char* note) {
    // The cause goes to the error stream for the support people; the
    // cashier gets the window's one message.
    std::fprintf(stderr, "pdv: %s: %s\n", Name.c_str(), cause.c_str());
    const TTextosOperacaoCaixa& t = TextosDe(operacao_);
    auto rollback = [this] {
        try {
            DesfazerTransacao(Dm(), Name);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pdv: %s: %s\n", Name.c_str(), e.what());
        }
    };
    if (operacao_ == TOperacaoCaixa::ocSangria) {
        rollback();
        Dialogs().ShowMessage(t.Falha);
    } else {
        Dialogs().ShowMessage(t.Falha);
        rollback();
    }
    if (note)
        Information(note);
}

bool TFormOperacaoCaixa::FinishPending() {
    std::optional<TOperacaoPendente> p;
    try {
        p = LerOperacaoPendente();
    } catch (const core::EFileError& e) {
        // A journal that cannot be read stops every cash operation until
        // someone sees to it: a document may be waiting for its rows.
        Failure(e.what(), e.what());
        return true;
    }
    try {
        if (!p) {
            ownPending_ = false;
            return false;
        }
        const TConclusaoPendente done =
            ConcluirOperacaoPendente(*p, Dm(), Printers(), PrinterReturnCode(), Dialogs(), Banco());
        const bool own = ownPending_;
        ownPending_ = false;
        if (done == TConclusaoPendente::cpNada)
            return false;   // it was not printed: this confirmation goes on
        const TTextosOperacaoCaixa& t = TextosDe(p->Operacao);
        if (own) {
            // The window's own operation, printed at the earlier attempt,
            // is complete now.
            Information(t.Sucesso);
            Close();
        } else {
            // Another operation's: this one is still to be confirmed.
            Information(std::string(MensagemPendenteConcluida) + " " + t.Sucesso);
        }
    } catch (const EPendenteBloqueada& e) {
        // It says itself why it stays, and where or how it is finished.
        Failure(e.what(), e.what());
    } catch (const std::exception& e) {
        Failure(e.what(), p && p->Etapa == TEtapaPendente::epVerificar ? MensagemVerificar : MensagemPendente);
    }
    return true;
}

void TFormOperacaoCaixa::Printed(TOperacaoPendente& p, const std::string& family) {
    TDM& dm = Dm();
    platform::TFiscalPrinters& printers = Printers();
    int& rc = PrinterReturnCode();

    // The counters of the document just printed.
    TContadoresImpressora c;
    p.ContadoresLidos = LerContadoresImpressora(printers, family, rc, Dialogs(), c);
    Estado.GNF = c.GNF;
    Estado.Contador6 = c.Contador6;
    Estado.Contador4 = c.Contador4;
    Estado.DataHora = c.DataHora;
    Estado.COO = c.COO;
    // The record on disk says the document may be printed; now it is.
    p.Etapa = TEtapaPendente::epImpresso;
    if (p.ContadoresLidos) {
        p.Documento.COO = c.COO;
        p.Documento.GNF = c.GNF;
        SplitPrinterDateTime(family, c.DataHora, p.Documento.DataFinal, p.Documento.HoraFinal);
    }
    AnotarOperacaoPendente(p);
    PontoCaixa(TPontoCaixa::pcContadoresAnotados);

    // Transaction 1: the movement row, now that the document exists.
    dm.SQLC.Commit(TransacaoPDV());
    PontoCaixa(TPontoCaixa::pcMovimentoConfirmado);
    p.MovimentoGravado = true;
    AnotarOperacaoPendente(p);
    PontoCaixa(TPontoCaixa::pcMovimentoAnotado);
    if (!p.ContadoresLidos)
        throw core::Exception("falha na leitura dos contadores da impressora (código " + std::to_string(rc) + ")");

    // Transaction 2: the PAF rows of the printed document.
    ConcluirOperacaoPendente(p, dm, printers, rc, Dialogs(), p.Banco);
    ownPending_ = false;

    printers.CheckPrinterReturn(Dialogs());
    if (rc == 1)
        Information(TextosDe(operacao_).Sucesso);
    Close();
}

void TFormOperacaoCaixa::SpConfirmaClick() {
    const TFormatSettings& fs = FormatSettings();
    const TTextosOperacaoCaixa& t = TextosDe(operacao_);

    // A document printed earlier whose rows are not all written comes
    // first; nothing new is printed before it is complete.
    if (FinishPending())
        return;

    // 1. The value, written back in the "0.00" form.
    double valor = 0;
    if (!txtValor.Text.empty()) {
        try {
            valor = ValorDigitado(txtValor.Text);
        } catch (const core::EConvertError& e) {
            Dialogs().ShowException(e.what());
            return;
        }
        txtValor.Text = core::FormatFloat("0.00", valor, fs.DecimalSeparator, fs.ThousandSeparator);
        if (OnControlsChanged)
            OnControlsChanged();
        // The value is the one shown: a value that rounds to 0,00 is
        // refused here rather than by the printer.
        valor = ValorDigitado(txtValor.Text);
    }
    // 2 to 6. The input, then the cashier's confirmation.
    if (!(valor > 0)) {
        Information("Valor Inválido!");
        return;
    }
    if (CB_Pagamento.Text.empty()) {
        Information(t.FormaVazia);
        SetFocus(CB_Pagamento);
        return;
    }
    if (txtValor.Text.empty()) {
        Information("Entre com o Valor.");
        SetFocus(txtValor);
        return;
    }
    const std::string family = Family();
    platform::IFiscalPrinterLibrary* lib = nullptr;
    try {
        lib = Printers().Library(family);
    } catch (const std::exception& e) {
        Failure(e.what());
        return;
    }
    if (!lib) {
        // No printer family chosen (MODELO_ECF "0" on a fresh
        // installation): said as such, not as a printer that is off.
        Information(PrinterNotConfiguredMessage(family));
        return;
    }
    if (E_ECF.Text.empty()) {
        Information("A impressora esta Desligada!");
        SetFocus(E_ECF);
        return;
    }
    if (Dialogs().MessageDlg(t.Confirma, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                             TMsgDlgBtn::mbYes) != platform::mrYes)
        return;

    // 7. The printer's state: warnings only, and an open receipt is
    // cancelled. The cash-out reads it twice on family 1.
    Estado.Status[0] = Estado.Status[1] = Estado.Status[2] = 0;
    const int times = family == "1" && operacao_ == TOperacaoCaixa::ocSangria ? 2 : 1;
    for (int i = 0; i < times; ++i)
        StatusStep(*lib);

    // 8. The value text without the locale's thousand separators.
    Estado.ValorTexto = core::StringReplaceAll(txtValor.Text, std::string(1, fs.ThousandSeparator), "");

    const char* note = nullptr;
    try {
        const double value = ValorDigitado(Estado.ValorTexto);
        TDM& dm = Dm();
        platform::TFiscalPrinters& printers = Printers();
        int& rc = PrinterReturnCode();

        // Everything the rows need, kept from the printing on.
        TOperacaoPendente p;
        p.Operacao = operacao_;
        p.Familia = family;
        TMovimentoCaixa& mov = p.Movimento;
        mov.Hoje = core::Date();
        mov.Valor = value;
        mov.Pagamento = CB_Pagamento.Text;
        mov.Caixa = E_Caixa.Text;
        mov.Usuario = E_Usuario.Text;
        mov.Loja = E_Loja.Text;
        mov.NumeroSerie = E_ECF.Text;
        mov.Agora = core::Now();
        p.Documento.NumeroFabricacao = Estado.NumeroFabricacao;
        p.Documento.MFAdicional = Estado.MFAdicional;
        p.Documento.ModeloECF = Estado.Modelo;
        p.Documento.NumeroUsuario = Estado.NumeroUsuario;
        if (services_.Main) {
            p.Contexto.ConexaoSts = services_.Main->ConnectionStatus;
            p.Contexto.Cript = services_.Main->CriptText;
            p.Contexto.Usuario = services_.Main->UserEdit.Text;
            p.Contexto.Loja = services_.Main->StoreEdit.Text;
        }
        p.Contexto.Hoje = core::Date();
        p.Pagamento = TPafPagamento{E_Caixa.Text, CB_Pagamento.Text, value};
        p.Banco = Banco();

        // Transaction 1: the movement row, kept only when the printer
        // prints the operation. Its key is taken now, so that the row is
        // found again whatever stops the program after its commit.
        dm.SQLC.StartTransaction(TransacaoPDV());
        mov.Pedido = ReservarPedido(dm);
        GravarMovimento(dm, mov);

        // The COO before the command tells, after an error or a stop,
        // whether the document was printed.
        std::string cooAntes = platform::EcfBuffer(6);
        if ((rc = lib->PrinterReadCOO(cooAntes)) != 1) {
            printers.CheckPrinterReturn(Dialogs());
            throw EOperacaoCaixa("a impressora não informou o COO (código " + std::to_string(rc) + ")");
        }
        p.COOAnterior = cooAntes;

        // A value the PAF rows cannot store stops here, before printing
        // (the document's own values, read after the printing, have the
        // printer's fixed lengths).
        {
            TPafDocumento d = p.Documento;
            d.COO = d.GNF = d.HoraFinal = "000000";
            d.DataFinal = family == "1" ? "00000000" : "000000";
            if (const auto v = RegistrosPAFQueNaoCabem(dm, operacao_, d, p.Contexto, p.Pagamento)) {
                const std::string why = "O documento não foi impresso: " + v->Texto() + ".";
                Failure(why, why.c_str());
                return;
            }
        }

        // The record that the document may be printed is on disk before
        // the command is sent: whatever stops the program from here on,
        // the printer's COO tells at the next start whether it was.
        p.Etapa = TEtapaPendente::epVerificar;
        try {
            GravarOperacaoPendente(p);
        } catch (const std::exception& e) {
            const std::string why = std::string("O documento não foi impresso: ") + e.what();
            Failure(why, why.c_str());
            return;
        }
        ownPending_ = true;
        note = MensagemVerificar;
        PontoCaixa(TPontoCaixa::pcRegistroGravado);

        rc = operacao_ == TOperacaoCaixa::ocSangria ? lib->PrinterCashOut(txtValor.Text)
                                                    : lib->PrinterCashIn(txtValor.Text, CB_Pagamento.Text);
        PontoCaixa(TPontoCaixa::pcComandoRespondido);
        if (rc != 1) {
            const int refused = rc;
            std::string cooDepois = platform::EcfBuffer(6);
            const int read = lib->PrinterReadCOO(cooDepois);
            const bool notPrinted = read == 1 && core::StrToInt64Def(core::Trim(cooDepois), -1) <=
                                                     core::StrToInt64Def(core::Trim(cooAntes), -1);
            if (notPrinted) {
                // Not printed: the record goes. Should it stay, the
                // printer is asked again before anything new is printed.
                try {
                    ApagarOperacaoPendente();
                    ownPending_ = false;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "pdv: %s: %s\n", Name.c_str(), e.what());
                }
            }
            // Printed or not, when the COO cannot be read only the
            // printer can tell: it is asked again before anything new is
            // printed.
            if (read != 1 || notPrinted) {
                rc = refused;
                Information(platform::PrinterReturnMessage(refused));
                throw EOperacaoCaixa("a impressora recusou o comando (código " + std::to_string(refused) + ")");
            }
            std::fprintf(stderr, "pdv: %s: a impressora respondeu %d, mas imprimiu o documento (COO %s)\n",
                         Name.c_str(), refused, cooDepois.c_str());
        }
        note = MensagemPendente;
        Printed(p, family);
    } catch (const std::exception& e) {
        Failure(e.what(), ownPending_ ? note : nullptr);
    }
}

} // namespace frontend
