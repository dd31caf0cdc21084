#include "frontend/U_OperacaoCaixa.h"

#include <cmath>
#include <cstdio>
#include <exception>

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

// The locale's number conversion: a strict number with the decimal
// separator of the format settings; raises the conversion error.
double StrToFloat(const std::string& text) {
    double v = 0;
    if (!core::TryTextToFloat(text, v, FormatSettings().DecimalSeparator) || !std::isfinite(v))
        throw core::EConvertError(InvalidFloatMessage(text));
    return v;
}

} // namespace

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

std::string InvalidFloatMessage(const std::string& text) {
    return "'" + text + "' não é um valor de ponto flutuante válido";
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

bool TFormOperacaoCaixa::ReadCounters() {
    int& rc = PrinterReturnCode();
    platform::TFiscalPrinters& printers = Printers();
    const std::string family = Family();
    // A value that goes into the rows must have been read; the two
    // further counters are read but not used.
    auto needed = [&](int result) {
        if (result == 1)
            return true;
        printers.CheckPrinterReturn(Dialogs());
        return false;
    };
    if (family == "1") {
        auto& f1 = printers.Family1();
        Estado.GNF = EcfBuffer(6);
        if (!needed(rc = f1.PrinterReadByIndex("28", Estado.GNF)))
            return false;
        Estado.Contador6 = EcfBuffer(6);
        rc = f1.PrinterReadByIndex("33", Estado.Contador6);
        Estado.Contador4 = EcfBuffer(4);
        rc = f1.PrinterReadByIndex("45", Estado.Contador4);
        Estado.DataHora = EcfBuffer(14);
        if (!needed(rc = f1.PrinterReadByIndex("72", Estado.DataHora)))
            return false;
        Estado.COO = EcfBuffer(6);
        return needed(rc = f1.PrinterReadCOO(Estado.COO));
    }
    auto readFamily = [&](auto& lib) {
        Estado.GNF = EcfBuffer(6);
        if (!needed(rc = lib.PrinterReadGNF(Estado.GNF)))
            return false;
        Estado.Contador6 = EcfBuffer(6);
        rc = lib.PrinterReadCounter6(Estado.Contador6);
        Estado.Contador4 = EcfBuffer(4);
        rc = lib.PrinterReadCounter4(Estado.Contador4);
        Estado.DataHora = EcfBuffer(12);
        if (!needed(rc = lib.PrinterReadDateTime(Estado.DataHora)))
            return false;
        Estado.COO = EcfBuffer(6);
        return needed(rc = lib.PrinterReadCOO(Estado.COO));
    };
    if (family == "2")
        return readFamily(printers.Family2());
    return readFamily(printers.Family3());
}

void TFormOperacaoCaixa::Failure(const std::string& cause) {
    // The cause goes to the error stream for the support people; the
    // cashier gets the window's one message.
    std::fprintf(stderr, "pdv: %s: %s\n", Name.c_str(), cause.c_str());
    const TTextosOperacaoCaixa& t = TextosDe(operacao_);
    auto rollback = [this] {
        try {
            TDM& dm = Dm();
            if (dm.SQLC.InTransaction())
                dm.SQLC.Rollback(TransacaoPDV());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pdv: %s: falha ao desfazer a transação: %s\n", Name.c_str(), e.what());
        }
    };
    if (operacao_ == TOperacaoCaixa::ocSangria) {
        rollback();
        Dialogs().ShowMessage(t.Falha);
    } else {
        Dialogs().ShowMessage(t.Falha);
        rollback();
    }
}

void TFormOperacaoCaixa::SpConfirmaClick() {
    const TFormatSettings& fs = FormatSettings();
    const TTextosOperacaoCaixa& t = TextosDe(operacao_);

    // 1. The value, written back in the "0.00" form.
    double valor = 0;
    if (!txtValor.Text.empty()) {
        try {
            valor = StrToFloat(txtValor.Text);
        } catch (const core::EConvertError& e) {
            Dialogs().ShowException(e.what());
            return;
        }
        txtValor.Text = core::FormatFloat("0.00", valor, fs.DecimalSeparator, fs.ThousandSeparator);
        // The value is the one shown: a value that rounds to 0,00 is
        // refused here rather than by the printer.
        valor = StrToFloat(txtValor.Text);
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
    const std::string family = Family();
    platform::IFiscalPrinterLibrary* lib = nullptr;
    try {
        lib = Printers().Library(family);
    } catch (const std::exception& e) {
        Failure(e.what());
        return;
    }
    Estado.Status[0] = Estado.Status[1] = Estado.Status[2] = 0;
    if (lib) {
        const int times = family == "1" && operacao_ == TOperacaoCaixa::ocSangria ? 2 : 1;
        for (int i = 0; i < times; ++i)
            StatusStep(*lib);
    }

    // 8. The value text without the locale's thousand separators.
    Estado.ValorTexto = core::StringReplaceAll(txtValor.Text, std::string(1, fs.ThousandSeparator), "");

    try {
        const double value = StrToFloat(Estado.ValorTexto);
        if (!lib) {
            Information("Impressora fiscal não configurada (modelo \"" + family + "\").");
            throw EOperacaoCaixa("família de impressora desconhecida: \"" + family + "\"");
        }
        TDM& dm = Dm();
        platform::TFiscalPrinters& printers = Printers();
        int& rc = PrinterReturnCode();

        // Transaction 1: the movement row, kept only when the printer
        // prints the operation.
        TMovimentoCaixa mov;
        mov.Hoje = core::Date();
        mov.Valor = value;
        mov.Pagamento = CB_Pagamento.Text;
        mov.Caixa = E_Caixa.Text;
        mov.Usuario = E_Usuario.Text;
        mov.Loja = E_Loja.Text;
        mov.NumeroSerie = E_ECF.Text;
        mov.Agora = core::Now();
        dm.SQLC.StartTransaction(TransacaoPDV());
        GravarMovimento(dm, mov);

        rc = operacao_ == TOperacaoCaixa::ocSangria ? lib->PrinterCashOut(txtValor.Text)
                                                    : lib->PrinterCashIn(txtValor.Text, CB_Pagamento.Text);
        if (rc != 1) {
            printers.CheckPrinterReturn(Dialogs());
            throw EOperacaoCaixa("a impressora recusou o comando (código " + std::to_string(rc) + ")");
        }
        dm.SQLC.Commit(TransacaoPDV());

        if (!ReadCounters())
            throw EOperacaoCaixa("falha na leitura dos contadores da impressora (código " + std::to_string(rc) + ")");

        // Transaction 2: the PAF rows of the printed document.
        TPafDocumento doc;
        doc.NumeroFabricacao = Estado.NumeroFabricacao;
        doc.MFAdicional = Estado.MFAdicional;
        doc.ModeloECF = Estado.Modelo;
        doc.NumeroUsuario = Estado.NumeroUsuario;
        doc.COO = Estado.COO;
        doc.GNF = Estado.GNF;
        SplitPrinterDateTime(family, Estado.DataHora, doc.DataFinal, doc.HoraFinal);
        TPafContexto ctx;
        if (services_.Main) {
            ctx.ConexaoSts = services_.Main->ConnectionStatus;
            ctx.Cript = services_.Main->CriptText;
            ctx.Usuario = services_.Main->UserEdit.Text;
            ctx.Loja = services_.Main->StoreEdit.Text;
        }
        ctx.Hoje = core::Date();
        TPafPagamento pag{E_Caixa.Text, CB_Pagamento.Text, value};
        dm.SQLC.StartTransaction(TransacaoPDV());
        GravarRegistrosPAF(dm, operacao_, doc, ctx, pag);
        dm.SQLC.Commit(TransacaoPDV());

        printers.CheckPrinterReturn(Dialogs());
        if (rc == 1)
            Information(t.Sucesso);
        Close();
    } catch (const std::exception& e) {
        Failure(e.what());
    }
}

} // namespace frontend
