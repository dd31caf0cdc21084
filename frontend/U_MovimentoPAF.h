#pragma once
// The rows every cash operation (opening of the day, cash-in, cash-out)
// writes in the shop database: the movement row through SPC_IVendas, then,
// once the fiscal printer has printed the operation, the PAF-ECF register
// rows of the non-fiscal document: R06 (SPC_R06), the payment row
// (SPC_PAG_NF) and R07 (SPC_R07). The MD5 columns hold StrToMD5Hex of the
// fields the fiscal audit tools expect, exactly as they are.
//
// These functions only set the parameters and execute the procedures; the
// caller runs them inside its transaction (TransacaoPDV).
#include <cstdint>
#include <optional>
#include <string>

#include "core/DateTime.h"
#include "frontend/U_DM.h"
#include "platform/db/Db.h"

namespace frontend {

enum class TOperacaoCaixa { ocSangria, ocSuprimento, ocAbertura };

// The movement row's values.
struct TMovimentoCaixa {
    int64_t Pedido = 0;          // the row's key, reserved ahead; 0: the procedure takes the next one
    core::TDateTime Hoje;        // today's date
    double Valor = 0;            // the value
    std::string Pagamento;       // the payment kind
    std::string Caixa;           // the register number as typed
    std::string Usuario;         // the cash form's user box
    std::string Loja;            // the store number read from the printer
    std::string NumeroSerie;     // the serial box (trimmed)
    core::TDateTime Agora;       // the current date and time
};

// What the printer gave about the document it printed.
struct TPafDocumento {
    std::string NumeroFabricacao;   // the serial, all 20 characters as filled
    std::string MFAdicional;
    std::string ModeloECF;
    std::string NumeroUsuario;
    std::string COO;
    std::string GNF;
    std::string DataFinal;          // date part of the printer's date-time
    std::string HoraFinal;          // time part
};

// What the rows take from the main window and the day.
struct TPafContexto {
    std::string ConexaoSts;   // ConnectionStatus, "ON" or "OF"
    std::string Cript;        // CriptText
    std::string Usuario;      // the main window's UserEdit
    std::string Loja;         // the main window's StoreEdit
    core::TDateTime Hoje;     // today's date (DATA_ARQUIVO)
};

// The payment row's own values.
struct TPafPagamento {
    std::string NuCaixa;        // the register number as typed
    std::string MeioPagamento;  // the payment kind
    double Valor = 0;
};

// The transaction of the front end's writes: identifier 1, read-committed.
const platform::TTransactionDesc& TransacaoPDV();

// Date and time parts of the printer's date-time: family "1" gives 14
// characters (8 + 6), families "2" and "3" 12 (6 + 6).
void SplitPrinterDateTime(const std::string& family, const std::string& dateTime, std::string& datePart,
                          std::string& timePart);

// serial + COO + GNF + "NC" + date part, and serial + COO + "000000" + GNF.
std::string MD5R06(const TPafDocumento& doc);
std::string MD5R07(const TPafDocumento& doc);

// SPC_IVendas by position, the key (position 0) only when reserved; the
// register number must be an integer (core::EConvertError otherwise,
// before anything is executed).
void GravarMovimento(TDM& dm, const TMovimentoCaixa& mov);
void GravarR06(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx);
void GravarPagamento(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx, const TPafPagamento& pag);
void GravarR07(TDM& dm, const TPafDocumento& doc, const TPafContexto& ctx, double valor);

// The rows of the operation, in order: R06; the payment row (cash-out and
// cash-in); R07 (cash-in and opening).
void GravarRegistrosPAF(TDM& dm, TOperacaoCaixa operacao, const TPafDocumento& doc, const TPafContexto& ctx,
                        const TPafPagamento& pag);

// A text longer than the procedure's parameter that would take it.
struct TValorGrande {
    std::string Procedimento;   // as the data module names it ("R06")
    std::string Parametro;      // "CRIPT"
    int Tamanho = 0;            // characters of the value
    int Maximo = 0;             // characters the database declares
    // "o valor de CRIPT (R06) tem 300 caracteres, e o banco de dados
    // guarda no máximo 255"
    std::string Texto() const;
};
// The first value of the movement row, or of the operation's PAF rows,
// that the database would refuse for its length, or nothing. The
// procedures' parameters are set as the writes above set them; nothing is
// executed.
std::optional<TValorGrande> MovimentoQueNaoCabe(TDM& dm, const TMovimentoCaixa& mov);
std::optional<TValorGrande> RegistrosPAFQueNaoCabem(TDM& dm, TOperacaoCaixa operacao, const TPafDocumento& doc,
                                                    const TPafContexto& ctx, const TPafPagamento& pag);

// A key for the movement row, taken from its sequence ahead of the row, so
// that the row can be found again.
int64_t ReservarPedido(TDM& dm);
// True when the movement row of that key is in the database.
bool MovimentoExiste(TDM& dm, int64_t pedido);
// True when the R06 row of the document (serial, COO and GNF) is in the
// database: the PAF rows of a document are committed together.
bool RegistrosPAFExistem(TDM& dm, const TPafDocumento& doc);

} // namespace frontend
