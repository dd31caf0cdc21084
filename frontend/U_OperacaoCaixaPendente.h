#pragma once
// The cash operation whose document the fiscal printer may have printed
// but whose rows are not all in the shop database yet.
//
// Before the cash command is sent, everything the operation's movement row
// and PAF rows need is kept in a record on disk, the journal
// C:\KROV\DB\CAIXA_PENDENTE.ini, with the COO read before the command; it
// stays there until both transactions committed. Whatever stops the program or
// the database in between (a power cut, a killed process, a refused
// commit, a lost connection, a counter read that failed), the next
// confirmation of a cash window, and the next login, finish only the
// database part from the record: the document is never printed again, and
// its rows are written once, with the values of the document printed.
//
// A record whose document is not known to be printed (stage "VERIFICAR")
// is judged by the printer's COO: a COO that advanced means the document
// was printed, otherwise the record is dropped. Finishing writes nothing
// that is already there: the movement row is found by the key reserved for
// it before printing, the PAF rows by the document's serial, COO and GNF.
//
// The record names the database its rows belong to (the login's mode and
// database): a login into another one leaves it pending and says where it
// will be finished. A value of the record that the database cannot store
// stops it for good: the message says which, and how to mend the record.
#include <functional>
#include <optional>
#include <string>

#include "core/Exceptions.h"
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
    epVerificar    // it may have been: the command is being sent, or it was answered with
                   // an error and the COO could not be read after
};

// The database a cash operation's rows belong to.
struct TBancoCaixa {
    std::string Modo;   // the login's ConnectionMode: "ON" or "OFF"
    std::string Nome;   // ON LINE: the server's address; OFF LINE: the local database file
    // "ON LINE (host/3050:/dados/loja.fdb)"
    std::string Descricao() const;
};
// True when the rows of a record made on `registro` go to `atual`. A
// record that names no database (written by an earlier version), or a
// window that knows none, matches any.
bool MesmoBanco(const TBancoCaixa& registro, const TBancoCaixa& atual);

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
    TBancoCaixa Banco;
};

// "Suprimento de 12,50, COO 000124" (the COO once it was read).
std::string DescreverOperacao(const TOperacaoPendente& p);

// A pending operation that cannot be finished here: it belongs to another
// database, or a value of it can never be stored. The message says why,
// and where or how it will be finished; nothing was written.
class EPendenteBloqueada : public core::Exception {
public:
    using core::Exception::Exception;
};

// The points of a cash operation where the program may stop (a power cut,
// a killed process), each leaving a state of its own on disk, on the
// printer and in the database.
enum class TPontoCaixa {
    pcRegistroGravado,          // the record is on disk; the cash command is not sent yet
    pcComandoRespondido,        // the printer answered the cash command
    pcContadoresAnotados,       // the record holds the printed document's counters
    pcMovimentoConfirmado,      // the movement row is committed; the record does not say so yet
    pcMovimentoAnotado,         // the record says so
    pcRegistrosPAFConfirmados   // the PAF rows are committed; the record is still on disk
};
// Tests stop the program at a point through this observer; the program
// sets none.
void ObservarPontosCaixa(std::function<void(TPontoCaixa)> observador);
void PontoCaixa(TPontoCaixa ponto);

// The journal file (the mapped C:\KROV\DB\CAIXA_PENDENTE.ini).
std::string ArquivoOperacaoPendente();

// The pending operation, or nothing. A journal that cannot be read raises
// core::EFileError: nothing new may be printed until it is seen to.
std::optional<TOperacaoPendente> LerOperacaoPendente();
// Writes the journal (atomically); raises core::EFileError.
void GravarOperacaoPendente(const TOperacaoPendente& p);
// The same once the journal is on disk: a step that cannot be noted does
// not stop the rows from being written now (the journal on disk still
// leads to them); the cause goes to the error stream.
void AnotarOperacaoPendente(const TOperacaoPendente& p);
void ApagarOperacaoPendente();

enum class TConclusaoPendente {
    cpNada,       // the printer had not printed it: the record was dropped
    cpConcluida   // its rows are written and the record is gone
};

// Finishes the database part of the pending operation on the database
// `banco`: asks the printer whether the document was printed
// (epVerificar), writes the movement row unless it is there, reads the
// counters when they were not read, writes the PAF rows unless they are
// there, and removes the journal. The journal follows each step done. On
// failure no transaction is left open, the journal keeps what remains,
// and the cause is raised (a printer's answer is shown first);
// EPendenteBloqueada when it cannot be finished on this database.
TConclusaoPendente ConcluirOperacaoPendente(TOperacaoPendente& p, TDM& dm, platform::TFiscalPrinters& printers,
                                            int& rc, platform::IDialogs& dialogs, const TBancoCaixa& banco);

// Rolls back the transaction that is open on the data module, if any; a
// failure there goes to the error stream.
void DesfazerTransacao(TDM& dm, const std::string& who);

} // namespace frontend
