#pragma once
// The authorities' rejection rules tested locally, before an invoice is
// sent: every rule the invoice breaks is reported by its message, which
// begins with the three-digit rejection code, one message per line (CR LF).
// The check reads the document and a few settings, changes nothing and never
// raises; the caller decides when to run it (the batch submission does not).
//
// Order of the check: the rules of every invoice; the NFC-e (65) or the NF-e
// (55) rules; the parties authorised to download; each item (NCM, the NFC-e
// item rules, the general item rules) while the item values are summed; the
// totals against the sums, exactly, in ten-thousandths; for an NFC-e the
// payments against the total.
//
// Where the authorities' tables leave room, this check takes the sound side:
//  - the NFC-e payments are compared with the total after the change
//    (vTroco) is taken off, so a sale paid with change passes;
//  - the NFC-e CFOP must be one of the listed codes as a whole ("510" is not
//    "5102");
//  - rule 509 is broken by an NF-e whose recipient is abroad (UF "EX") with
//    a municipality other than 9999999, the same test as the pickup and
//    delivery places;
//  - code 559 keeps both its rules (late contingency entry, carrier without
//    UF);
//  - times are compared as instants: dhEmi, dhSaiEnt and dhCont with the
//    offset read with them (or the one the writer gives them) against the
//    reference time with the station's offset;
//  - rule 768 (no payments in an NF-e) holds below layout 4.00 only, which
//    makes the payment group mandatory; the total of rule 610 follows the
//    invoice's own layout (4.00 adds vFCPST and vIPIDevol);
//  - an issuer with a CPF is checked as a CPF (rule 407), and the cDV field
//    must repeat the key's check digit (rule 253);
//  - an NFC-e without a recipient is a sale to a non-contributor (789), as
//    it reads back once written.
//
// The invoice collection runs it per invoice: NotaFiscal's
// ValidarRegrasdeNegocios is ValidarRegrasdeNegocios(NFe,
// ParametrosRegrasNegocios(Configuracoes), ErroRegrasdeNegocios).
#include <string>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"

namespace nfe {

class TNFe;
class TConfiguracoesNFe;

// What the rules read besides the document.
struct TParametrosRegrasNegocios {
    // Numeric code of the authority's state (WebServices.UFCodigo).
    int UFCodigo = 0;
    TdfeTipoAmbiente Ambiente = TdfeTipoAmbiente::taProducao;
    // The settings' emission form (Geral.FormaEmissao).
    TdfeTipoEmissao FormaEmissao = TdfeTipoEmissao::teNormal;
    // The reference time, taken once per run, on the station's clock.
    core::TDateTime Agora;
    // Its offset from UTC ("-03:00"); empty: the computer's current one.
    std::string AgoraFuso;
};

// The settings' values, now and the computer's offset.
TParametrosRegrasNegocios ParametrosRegrasNegocios(TConfiguracoesNFe& Configuracoes);

// Runs every rule. True when none is broken (Erro empty); otherwise Erro is
// "Erro(s) nas Regras de negócios da nota: " + nNF + CR LF + one message and
// CR LF per broken rule.
bool ValidarRegrasdeNegocios(const TNFe& NFe, const TParametrosRegrasNegocios& Parametros, std::string& Erro);

// The 44 digits of infNFe.ID against a key rebuilt from the document's
// fields (state, year and month of issue, issuer, model, series, number,
// emission type, numeric code); the check digit is rule 253's.
bool ConferirChaveAcesso(const TNFe& NFe);

} // namespace nfe
