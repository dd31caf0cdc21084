#pragma once
// The cash operation whose document the fiscal printer has printed but
// whose rows are not all in the shop database yet.
//
// From the moment the printer has printed a cash document until both
// transactions committed, everything its movement row and PAF rows need
// is kept in a journal file (C:\KROV\DB\CAIXA_PENDENTE.ini). When the
// database fails in between (a refused commit, a lost connection, a
// counter read that failed), the next confirmation of a cash window, and
// the next login, finish only the database part from the journal: the
// document is never printed again and its rows are written once, with
// the values of the document that was printed.
//
// When the printer answers a cash command with an error, its COO decides:
// a COO that advanced means the document was printed all the same. When
// the COO cannot be read after the error, the journal keeps the COO read
// before the command, and the printer is asked again before anything new
// is printed.
#include <optional>
#include <string>

#include "frontend/U_DM.h"
#include "frontend/U_MovimentoPAF.h"
#include "platform/ecf/Ecf.h"
#include "platform/ui/Dialogs.h"

namespace frontend {

// The values read from the printer after it printed a cash document.
struct TContadoresImpressora {
    std::string GNF;
    std::string Contador6;
    std::string Contador4;
    std::string DataHora;
    std::string COO;
};

// The reads after the printing, for the printer family ("1", "2" or "3"):
// GNF, the two further counters (read, not used), date-time and COO, each
// result stored in rc. False, with the printer's answer shown, when a
// value the rows need could not be read.
bool LerContadoresImpressora(platform::TFiscalPrinters& printers, const std::string& family, int& rc,
                             platform::IDialogs& dialogs, TContadoresImpressora& out);

enum class TEtapaPendente {
    epImpresso,    // the document was printed
    epVerificar    // the printer answered an error and its COO could not be read after
};

struct TOperacaoPendente {
    TEtapaPendente Etapa = TEtapaPendente::epImpresso;
    TOperacaoCaixa Operacao = TOperacaoCaixa::ocSangria;
    std::string Familia;
    std::string COOAnterior;        // the COO read before the cash command
    bool MovimentoGravado = false;  // transaction 1 committed
    bool ContadoresLidos = false;   // Documento holds COO, GNF, date and time
    TMovimentoCaixa Movimento;
    TPafDocumento Documento;
    TPafContexto Contexto;
    TPafPagamento Pagamento;
};

// The journal file (the mapped C:\KROV\DB\CAIXA_PENDENTE.ini).
std::string ArquivoOperacaoPendente();

// The pending operation, or nothing. A journal that cannot be read raises
// core::EFileError: nothing new may be printed until it is seen to.
std::optional<TOperacaoPendente> LerOperacaoPendente();
// Writes the journal (atomically); raises core::EFileError.
void GravarOperacaoPendente(const TOperacaoPendente& p);
// The same once the document exists: a journal that cannot be written
// does not stop the rows from being written now; the cause goes to the
// error stream. False when it was not written.
bool AnotarOperacaoPendente(const TOperacaoPendente& p);
void ApagarOperacaoPendente();

enum class TConclusaoPendente {
    cpNada,       // the printer had not printed it: the record was dropped
    cpConcluida   // its rows are written and the record is gone
};

// Finishes the database part of the pending operation: asks the printer
// whether the document was printed (epVerificar), writes the movement row
// when it is missing, reads the counters when they were not read, writes
// the PAF rows and removes the journal. The journal follows each step
// done. On failure no transaction is left open, the journal keeps what
// remains, and the cause is raised (a printer's answer is shown first).
TConclusaoPendente ConcluirOperacaoPendente(TOperacaoPendente& p, TDM& dm, platform::TFiscalPrinters& printers,
                                            int& rc, platform::IDialogs& dialogs);

// Rolls back the transaction that is open on the data module, if any; a
// failure there goes to the error stream.
void DesfazerTransacao(TDM& dm, const std::string& who);

} // namespace frontend
