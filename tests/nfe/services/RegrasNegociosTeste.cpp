// The local rejection rules: one table over a valid NF-e and a valid NFC-e,
// each row changing what its rule is about and expecting exactly the codes
// of the rules it breaks, in the order of the check.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "nfe/services/FscNFeRegrasNegocios.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

using core::Currency;
using nfe_teste::DataEmissao;

// Test amounts are written as plain decimals. Currency counts in steps of 0.0001, so values such
// as 17.9899 and 20.9999 keep their last digit.
Currency Valor(double v) { return Currency::FromDouble(v); }
// A municipality of state 33, while the valid invoice belongs to state 35. Its check digit is
// good, so a row using it breaks the state rule (271, 273) and not the digit rule (270, 272).
constexpr int kRio = 3304557;

// The access key rebuilt from the document's fields, with its check digit
// in cDV as the writer keeps it.
void RefazerChave(TNFe& n) {
    // Built aside so that ID and cDV change together, and just when the generator reports success.
    // On failure the document keeps the key it had.
    std::string chave;
    // The emission type goes through its text form because the key takes the number written in the
    // XML, which need not be the position of the value in the enum.
    if (GerarChaveNFe(chave, n.Ide.cUF, n.Ide.cNF, n.Ide.modelo, n.Ide.serie, n.Ide.nNF,
                      std::stoi(TdfeTipoEmissaoToStr(n.Ide.tpEmis)), n.Ide.dEmi, n.Emit.CNPJCPF)) {
        n.infNFe.ID = chave;
        n.Ide.cDV = DigitoDaChave(chave);
    }
}

// A valid invoice of the model, layout 4.00 (an NF-e with its payment, an
// NFC-e to an unnamed consumer), checked a minute after issue on a station
// at -03:00, the offset the writer gives São Paulo's times.
void Valida(int modelo, TNFe& n, TParametrosRegrasNegocios& p) {
    nfe_teste::FixarFusoHorario();
    nfe_teste::Preencher(n, {modelo, 4.0, TdfeCRT::crtRegimeNormal});
    // The state of the issuer. Setting 33 here, as uf_autorizadora does, is enough to raise 226.
    p.UFCodigo = 35;
    p.Ambiente = TdfeTipoAmbiente::taHomologacao;
    // Must agree with the document's tpEmis: a station in SCAN or SVC contingency with a normally
    // issued invoice gets 571 or 713.
    p.FormaEmissao = TdfeTipoEmissao::teNormal;
    // TDateTime counts days, so 1/1440 is one minute. That is late enough not to be a future issue
    // (703) and well within the NFC-e limit, which passes at 4 minutes and fails at 6 (704).
    p.Agora = core::TDateTime(DataEmissao().Value + 1.0 / 1440);
    p.AgoraFuso = "-03:00";
}

using Mutacao = std::function<void(TNFe&, TParametrosRegrasNegocios&)>;
// One row of the table. The mutation works on an otherwise valid document, so a code that appears
// beyond the expected ones points to a side effect of the change.
struct Caso {
    // Becomes the test's name, so it must be unique and hold just letters, digits and underscores.
    // The row doesn't own the text, which must outlive the test run.
    const char* nome;
    int modelo;
    Mutacao mudar;
    // Compared as a whole list, so order and repetition count. An empty list means the invoice
    // must pass.
    std::vector<std::string> codigos;
    // True rebuilds the key after the mutation, so that changing the series, number, issuer or
    // emission type doesn't also raise 502. Rows that damage the key or cDV themselves set it to
    // false, or the rebuild would undo their change.
    bool refazerChave = true;
};

// Puts the invoice in contingency with all that the rules ask for. The entry time equals the issue
// time, so it is neither in the future (558) nor too old (559), and callers can then spoil one
// part at a time.
void Contingencia(TNFe& n, TdfeTipoEmissao tp) {
    n.Ide.tpEmis = tp;
    n.Ide.xJust = "SEM CONEXAO COM A SEFAZ";
    n.Ide.dhCont = DataEmissao();
}

// A home delivery with the parts an NFC-e must bring: the customer's address, or else 787, and the
// carrier, or else 786. Rows call this first and then remove one of them.
void EntregaEmDomicilio(TNFe& n) {
    n.Ide.indPres = TdfePresencaComprador::pcEntregaDomicilio;
    n.Dest.EnderDest.xLgr = "RUA DO CLIENTE";
    n.Transp.Transporta.CNPJCPF = "11222333000181";
    n.Transp.Transporta.xNome = "TRANSPORTES TESTE";
}

// Total field and its rule, moved by 0.0001.
struct Total {
    const char* nome;
    // A pointer to member, which lets one mutation serve all the totals in the list.
    Currency TICMSTot::*campo;
    const char* codigo;
};

// Builds the whole table. The mutations are stored here and run later, inside the test, so they
// must not hold references to locals of this function.
std::vector<Caso> Casos() {
    // A clock reading the given number of days after issue, negative for before. It shifts the
    // bare reading and knows no offset, so rows about time zones set the Fuso field separately.
    const auto dias = [](double d) { return core::TDateTime(DataEmissao().Value + d); };
    std::vector<Caso> c = {
        {"valida_nfe", 55, [](TNFe&, TParametrosRegrasNegocios&) {}, {}},
        {"valida_nfce", 65, [](TNFe&, TParametrosRegrasNegocios&) {}, {}},
        // ---- every invoice
        {"versao_300", 55,
         [](TNFe& n, auto&) {
             // The payment goes too, since an NF-e below 4.00 is rejected for carrying one (see
             // nfe_310_com_pagamento). That leaves the layout rule alone.
             n.infNFe.SetVersao(3.0);
             n.pag.Clear();
         },
         {"701"}},
        {"versao_310", 65, [](TNFe& n, auto&) { n.infNFe.SetVersao(3.1); }, {}},
        {"chave_de_outro_numero", 55,
         [](TNFe& n, auto&) {
             // The key is built for number 124 and the number is then put back to 123. The key's
             // own check digit and cDV stay right, so the mismatch raises 502 without 253.
             n.Ide.nNF = 124;
             RefazerChave(n);
             n.Ide.nNF = 123;
         },
         {"502"}, false},
        {"chave_curta", 65, [](TNFe& n, auto&) { n.infNFe.ID = n.infNFe.ID.substr(0, 30); }, {"502", "253"}, false},
        {"digito_da_chave", 55,
         [](TNFe& n, auto&) { n.infNFe.ID.back() = n.infNFe.ID.back() == '0' ? '1' : '0'; }, {"253"}, false},
        {"uf_autorizadora", 55, [](TNFe&, TParametrosRegrasNegocios& p) { p.UFCodigo = 33; }, {"226"}},
        {"serie_900", 55, [](TNFe& n, auto&) { n.Ide.serie = 900; }, {"503", "266"}},
        {"serie_895", 55, [](TNFe& n, auto&) { n.Ide.serie = 895; }, {"266"}},
        {"serie_895_avulsa", 55,
         [](TNFe& n, auto&) {
             // Series 895 needs a process of issue such as this one: without it the row above gets
             // 266. The next row shows the reverse, this process with an ordinary series, which
             // gets 451.
             n.Ide.serie = 895;
             n.Ide.procEmi = TdfeProcessoEmissao::peAvulsaFisco;
         },
         {}},
        {"serie_10_avulsa", 55, [](TNFe& n, auto&) { n.Ide.procEmi = TdfeProcessoEmissao::peAvulsaFisco; }, {"451"}},
        {"avulsa_em_contingencia", 55,
         [](TNFe& n, auto&) {
             // Series and process agree here, so neither 266 nor 451 applies and the contingency
             // itself is what 370 rejects.
             n.Ide.serie = 895;
             n.Ide.procEmi = TdfeProcessoEmissao::peAvulsaContribuinte;
             Contingencia(n, TdfeTipoEmissao::teContingencia);
         },
         {"370"}},
        {"emissao_futura", 55, [](TNFe&, TParametrosRegrasNegocios& p) { p.Agora = core::TDateTime(DataEmissao().Value - 1.0 / 24); }, {"703"}},
        {"emissao_31_dias_nfe", 55, [=](TNFe&, TParametrosRegrasNegocios& p) { p.Agora = dias(31); }, {"228", "505"}},
        {"emissao_31_dias_nfce", 65, [=](TNFe&, TParametrosRegrasNegocios& p) { p.Agora = dias(31); }, {"228", "704"}},
        {"nfce_4_minutos", 65, [=](TNFe&, TParametrosRegrasNegocios& p) { p.Agora = dias(4.0 / 1440); }, {}},
        {"nfce_6_minutos", 65, [=](TNFe&, TParametrosRegrasNegocios& p) { p.Agora = dias(6.0 / 1440); }, {"704"}},
        // A station at -03:00 three real minutes after an issue stamped
        // -04:00 (10:15-04:00 is 11:15-03:00), and after one stamped -02:00.
        {"nfce_fuso_menos_4", 65,
         [=](TNFe& n, TParametrosRegrasNegocios& p) {
             // At 63 minutes the station reads 11:18, three minutes after 11:15-03:00. Comparing
             // the bare clocks would see 63 minutes and raise 704.
             n.Ide.dEmiFuso = "-04:00";
             p.Agora = dias(63.0 / 1440);
         },
         {}},
        {"nfce_fuso_menos_4_seis_minutos", 65,
         [=](TNFe& n, TParametrosRegrasNegocios& p) {
             n.Ide.dEmiFuso = "-04:00";
             // The same issue at 66 minutes: 11:21 is six real minutes after 11:15, past the
             // limit.
             p.Agora = dias(66.0 / 1440);
         },
         {"704"}},
        {"nfce_fuso_menos_2", 65,
         [=](TNFe& n, TParametrosRegrasNegocios& p) {
             // 10:15-02:00 is 09:15-03:00 and the station reads 09:18, so three minutes have
             // passed. Without the offsets this would look like a future issue and raise 703.
             n.Ide.dEmiFuso = "-02:00";
             p.Agora = dias(-57.0 / 1440);
         },
         {}},
        {"nfce_fuso_menos_4_futura", 65,
         [=](TNFe& n, TParametrosRegrasNegocios& p) {
             // The station reads 10:18 and the issue is at 11:15 in its time, 57 minutes ahead.
             // The bare clocks would show it three minutes in the past.
             n.Ide.dEmiFuso = "-04:00";
             p.Agora = dias(3.0 / 1440);
         },
         {"703"}},
        {"estacao_em_utc", 55,
         [=](TNFe&, TParametrosRegrasNegocios& p) {
             // 10:15-03:00 is 13:15 in UTC, and 181 minutes after 10:15 the station reads 13:16,
             // so one minute has passed.
             p.Agora = dias(181.0 / 1440);
             p.AgoraFuso = "+00:00";
         },
         {}},
        {"nfce_6_minutos_contingencia", 65,
         [=](TNFe& n, TParametrosRegrasNegocios& p) {
             // Six minutes late as in nfce_6_minutos, yet accepted: the short limit behind 704
             // doesn't apply to an NFC-e in contingency.
             Contingencia(n, TdfeTipoEmissao::teContingencia);
             p.Agora = dias(6.0 / 1440);
         },
         {}},
        {"municipio_fg_digito", 55, [](TNFe& n, auto&) { n.Ide.cMunFG = 3550307; }, {"270"}},
        {"municipio_fg_outra_uf", 65, [](TNFe& n, auto&) { n.Ide.cMunFG = kRio; }, {"271"}},
        {"scan_sem_contingencia", 55, [](TNFe& n, auto&) { n.Ide.tpEmis = TdfeTipoEmissao::teSCAN; }, {"570"}},
        {"contingencia_scan_emissao_normal", 55,
         [](TNFe&, TParametrosRegrasNegocios& p) { p.FormaEmissao = TdfeTipoEmissao::teSCAN; }, {"571"}},
        {"contingencia_svc_emissao_normal", 55,
         [](TNFe&, TParametrosRegrasNegocios& p) { p.FormaEmissao = TdfeTipoEmissao::teSVCAN; }, {"713"}},
        {"ambiente", 65, [](TNFe&, TParametrosRegrasNegocios& p) { p.Ambiente = TdfeTipoAmbiente::taProducao; }, {"252"}},
        {"justificativa_em_emissao_normal", 55, [](TNFe& n, auto&) { n.Ide.xJust = "QUALQUER"; }, {"556"}},
        {"dhcont_0_emissao_normal", 55, [](TNFe& n, auto&) { n.Ide.dhCont = core::TDateTime(); }, {}},
        {"contingencia_sem_justificativa", 55,
         [](TNFe& n, auto&) {
             // The entry time stays filled, so the missing justification is the one thing left to
             // report.
             Contingencia(n, TdfeTipoEmissao::teFSDA);
             n.Ide.xJust.clear();
         },
         {"557"}},
        {"entrada_contingencia_futura", 55,
         [=](TNFe& n, auto&) {
             Contingencia(n, TdfeTipoEmissao::teContingencia);
             // The station's clock stands one minute after issue, so an entry one day after issue
             // lies in its future.
             n.Ide.dhCont = dias(1);
         },
         {"558"}},
        {"entrada_contingencia_fuso_menos_2", 55,
         [=](TNFe& n, auto&) {
             Contingencia(n, TdfeTipoEmissao::teContingencia);
             // 59.5 minutes after 10:15 reads 11:14:30, which at -02:00 is 10:14:30-03:00, before
             // both the issue and the station's clock. Ignoring the offset would raise 558.
             n.Ide.dhCont = dias(59.5 / 1440);
             n.Ide.dhContFuso = "-02:00";
         },
         {}},
        {"entrada_contingencia_atrasada", 55,
         [=](TNFe& n, auto&) {
             Contingencia(n, TdfeTipoEmissao::teContingencia);
             // Far enough back to be late. The code expected here, 559, is also given by
             // transportador_ie_sem_uf, so the number alone doesn't identify the rule.
             n.Ide.dhCont = dias(-31);
         },
         {"559"}},
        {"cnpj_emitente", 55, [](TNFe& n, auto&) { n.Emit.CNPJCPF = "06157250000117"; }, {"253", "207"}},
        {"cpf_emitente", 55, [](TNFe& n, auto&) { n.Emit.CNPJCPF = nfe_teste::kCPFConsumidor; }, {}},
        {"cpf_emitente_invalido", 55, [](TNFe& n, auto&) { n.Emit.CNPJCPF = "11144477734"; }, {"253", "407"}},
        {"emitente_sem_documento", 65, [](TNFe& n, auto&) { n.Emit.CNPJCPF.clear(); }, {"253", "207"}},
        {"cdv_diferente_da_chave", 55, [](TNFe& n, auto&) { n.Ide.cDV = (n.Ide.cDV + 1) % 10; }, {"253"}, false},
        {"municipio_emitente_digito", 55, [](TNFe& n, auto&) { n.Emit.EnderEmit.cMun = 3550307; }, {"272"}},
        {"municipio_emitente_outra_uf", 55, [](TNFe& n, auto&) { n.Emit.EnderEmit.cMun = kRio; }, {"226", "273"}},
        {"ie_emitente_vazia", 65, [](TNFe& n, auto&) { n.Emit.IE.clear(); }, {"229", "209"}},
        {"ie_emitente_invalida", 55, [](TNFe& n, auto&) { n.Emit.IE = "110042490115"; }, {"209"}},
        {"cnpj_destinatario", 55, [](TNFe& n, auto&) { n.Dest.CNPJCPF = "11222333000180"; }, {"208"}},
        {"retirada_ex_sem_9999999", 55,
         [](TNFe& n, auto&) {
             // With UF EX the municipality code must be 9999999, or 513 is raised. 277 comes as
             // well and stays in the next row, where the code is right, so the two rules are
             // separate.
             n.Retirada.UF = "EX";
             n.Retirada.cMun = 1;
         },
         {"513", "277"}},
        {"retirada_ex_9999999", 55,
         [](TNFe& n, auto&) {
             n.Retirada.UF = "EX";
             n.Retirada.cMun = 9999999;
         },
         {"277"}},
        {"retirada_digito", 55,
         [](TNFe& n, auto&) {
             // State and municipality agree on 35, which keeps 277 quiet. The last digit of
             // 3550307 is wrong, and that is what 276 reports.
             n.Retirada.UF = "SP";
             n.Retirada.xMun = "SAO PAULO";
             n.Retirada.cMun = 3550307;
         },
         {"276"}},
        {"entrega_ex_sem_9999999", 55,
         [](TNFe& n, auto&) {
             // The delivery place follows the same pattern as the pickup place, with its own
             // codes: 515 for the municipality, 279 for the state and 278 for the digit.
             n.Entrega.UF = "EX";
             n.Entrega.cMun = 1;
         },
         {"515", "279"}},
        {"entrega_ex_9999999", 55,
         [](TNFe& n, auto&) {
             n.Entrega.UF = "EX";
             n.Entrega.cMun = 9999999;
         },
         {"279"}},
        {"entrega_digito", 55,
         [](TNFe& n, auto&) {
             // The counterpart of retirada_digito: a matching state, so the wrong check digit is
             // reported alone.
             n.Entrega.UF = "SP";
             n.Entrega.xMun = "SAO PAULO";
             n.Entrega.cMun = 3550307;
         },
         {"278"}},
        {"transportador_cnpj", 55, [](TNFe& n, auto&) { n.Transp.Transporta.CNPJCPF = "11222333000180"; }, {"542"}},
        {"transportador_cpf", 55, [](TNFe& n, auto&) { n.Transp.Transporta.CNPJCPF = "111.444.777-34"; }, {"543"}},
        {"transportador_12_digitos", 55, [](TNFe& n, auto&) { n.Transp.Transporta.CNPJCPF = "112223330001"; }, {}},
        {"transportador_ie_sem_uf", 55, [](TNFe& n, auto&) { n.Transp.Transporta.IE = "110042490114"; }, {"559", "544"}},
        {"transportador_ie_valida", 55,
         [](TNFe& n, auto&) {
             // The IE of the row before, which failed there with 559 and 544 for want of a UF.
             // Given its state it passes.
             n.Transp.Transporta.IE = "110042490114";
             n.Transp.Transporta.UF = "SP";
         },
         {}},
        // ---- NFC-e
        {"nfce_data_saida", 65, [](TNFe& n, auto&) { n.Ide.dSaiEnt = DataEmissao(); }, {"705"}},
        {"nfce_entrada", 65, [](TNFe& n, auto&) { n.Ide.tpNF = TdfeTipoNFe::tnEntrada; }, {"706"}},
        {"nfce_interestadual", 65, [](TNFe& n, auto&) { n.Ide.idDest = TdfeDestinoOperacao::doInterestadual; }, {"707"}},
        {"nfce_danfe_retrato", 65, [](TNFe& n, auto&) { n.Ide.tpImp = TdfeTipoImpressao::tiRetrato; }, {"709"}},
        {"nfce_offline_sp", 65, [](TNFe& n, auto&) { Contingencia(n, TdfeTipoEmissao::teOffLine); }, {"712"}},
        {"nfce_scan", 65,
         [](TNFe& n, TParametrosRegrasNegocios& p) {
             // The document and the station are both set to SCAN. Changing one side alone would
             // bring in the mismatch rules 570 or 571 seen on the NF-e rows, and hide whether 782
             // works by itself.
             n.Ide.tpEmis = TdfeTipoEmissao::teSCAN;
             p.FormaEmissao = TdfeTipoEmissao::teSCAN;
         },
         {"782"}},
        {"nfce_svc", 65,
         [](TNFe& n, TParametrosRegrasNegocios& p) {
             // Both sides again, here to keep the SVC mismatch (713) out and leave 783 alone.
             n.Ide.tpEmis = TdfeTipoEmissao::teSVCAN;
             p.FormaEmissao = TdfeTipoEmissao::teSVCAN;
         },
         {"783"}},
        {"nfce_devolucao", 65, [](TNFe& n, auto&) { n.Ide.finNFe = TdfeFinalidadeNFe::fnDevolucao; }, {"715"}},
        {"nfce_nao_consumidor_final", 65, [](TNFe& n, auto&) { n.Ide.indFinal = TdfeConsumidorFinal::cfNao; }, {"716"}},
        {"nfce_internet", 65, [](TNFe& n, auto&) { n.Ide.indPres = TdfePresencaComprador::pcInternet; }, {"717"}},
        {"nfce_entrega_completa", 65, [](TNFe& n, auto&) { EntregaEmDomicilio(n); }, {}},
        {"nfce_nf_referenciada", 65, [](TNFe& n, auto&) { n.Ide.NFref.Add().refNFe = "1"; }, {"708"}},
        {"nfce_iest", 65, [](TNFe& n, auto&) { n.Emit.IEST = "123"; }, {"718"}},
        {"nfce_entrega_sem_endereco", 65,
         [](TNFe& n, auto&) {
             EntregaEmDomicilio(n);
             // A single blank counts as no address, so the field can't satisfy the rule by being
             // merely non-empty.
             n.Dest.EnderDest.xLgr = " ";
         },
         {"787"}},
        {"nfce_contribuinte", 65,
         [](TNFe& n, auto&) {
             // The recipient must be identified for 789 to apply. The next row sets the same
             // indIEDest with no document and passes.
             n.Dest.CNPJCPF = nfe_teste::kCPFConsumidor;
             n.Dest.indIEDest = TdfeindIEDest::inContribuinte;
         },
         {"789"}},
        // A new NFC-e leaves indIEDest at its first value: with no recipient
        // it is still a sale to a non-contributor.
        {"nfce_sem_destinatario", 65,
         [](TNFe& n, auto&) { n.Dest.indIEDest = TdfeindIEDest::inContribuinte; }, {}},
        {"nfce_ie_destinatario", 65, [](TNFe& n, auto&) { n.Dest.IE = "123"; }, {"729"}},
        {"nfce_suframa", 65, [](TNFe& n, auto&) { n.Dest.ISUF = "123"; }, {"730"}},
        {"nfce_frete", 65, [](TNFe& n, auto&) { n.Transp.modFrete = TdfeModalidadeFrete::mfContaEmitente; }, {"753"}},
        {"nfce_transportador_uma_vez", 65,
         [](TNFe& n, auto&) {
             // Two carrier fields are filled and 754 is expected once: the rule looks at the
             // carrier as a whole and doesn't report field by field.
             n.Transp.Transporta.xNome = "TRANSPORTES";
             n.Transp.Transporta.xMun = "SAO PAULO";
         },
         {"754"}},
        {"nfce_entrega_sem_transportador", 65,
         [](TNFe& n, auto&) {
             EntregaEmDomicilio(n);
             // The carrier's document number is still there, so the name is required in its own
             // right.
             n.Transp.Transporta.xNome.clear();
         },
         {"786"}},
        {"nfce_retencao_transporte", 65, [](TNFe& n, auto&) { n.Transp.retTransp.cMunFG = kRio; }, {"755"}},
        {"nfce_veiculo", 65,
         [](TNFe& n, auto&) {
             // Two fields of one vehicle, again for a single rejection.
             n.Transp.veicTransp.placa = "ABC1234";
             n.Transp.veicTransp.UF = "SP";
         },
         {"756"}},
        {"nfce_reboque", 65, [](TNFe& n, auto&) { n.Transp.Reboque.Add(); }, {"757"}},
        {"nfce_vagao", 65, [](TNFe& n, auto&) { n.Transp.vagao = "V1"; }, {"758"}},
        {"nfce_balsa", 65, [](TNFe& n, auto&) { n.Transp.balsa = "B1"; }, {"759"}},
        {"nfce_cobranca", 65,
         [](TNFe& n, auto&) {
             // An invoice header and an instalment are both present, and the billing group still
             // yields one 760.
             n.Cobr.Fat.nFat = "1";
             n.Cobr.Dup.Add();
         },
         {"760"}},
        {"nfce_sem_pagamento", 65, [](TNFe& n, auto&) { n.pag.Clear(); }, {"769", "767"}},
        {"nfce_compra", 65, [](TNFe& n, auto&) { n.compra.xPed = "P1"; }, {"762"}},
        {"nfce_cana", 65, [](TNFe& n, auto&) { n.cana.deduc.Add(); }, {"763"}},
        // ---- NF-e
        {"nfe_saida_futura", 55, [=](TNFe& n, auto&) { n.Ide.dSaiEnt = dias(31.01); }, {"504"}},
        {"nfe_saida_antes_da_emissao", 55, [=](TNFe& n, auto&) { n.Ide.dSaiEnt = dias(-1); }, {"506"}},
        // 09:45-04:00 is half an hour after 10:15-03:00.
        {"nfe_saida_fuso_menos_4", 55,
         [=](TNFe& n, auto&) {
             // Earlier than the issue by the bare clock, so the row fails with 506 if the exit
             // offset is ignored.
             n.Ide.dSaiEnt = dias(-30.0 / 1440);
             n.Ide.dSaiEntFuso = "-04:00";
         },
         {}},
        {"nfe_saida_fuso_menos_2", 55,
         [=](TNFe& n, auto&) {
             // The mirror case: 10:45-02:00 is 09:45-03:00, half an hour before the issue,
             // although the clock reading is later.
             n.Ide.dSaiEnt = dias(30.0 / 1440);
             n.Ide.dSaiEntFuso = "-02:00";
         },
         {"506"}},
        {"nfe_danfe_nfce", 55, [](TNFe& n, auto&) { n.Ide.tpImp = TdfeTipoImpressao::tiNFCe; }, {"710"}},
        {"nfe_offline", 55, [](TNFe& n, auto&) { Contingencia(n, TdfeTipoEmissao::teOffLine); }, {"711"}},
        {"nfe_complementar_sem_referencia", 55,
         [](TNFe& n, auto&) { n.Ide.finNFe = TdfeFinalidadeNFe::fnComplementar; }, {"254"}},
        {"nfe_complementar_duas_referencias", 55,
         [](TNFe& n, auto&) {
             // Empty references are enough, because 255 depends on how many there are. None gives
             // 254, and one is accepted, as icms_18_02_complementar relies on.
             n.Ide.finNFe = TdfeFinalidadeNFe::fnComplementar;
             n.Ide.NFref.Add();
             n.Ide.NFref.Add();
         },
         {"255"}},
        {"nfe_complementar_outro_cnpj", 55,
         [](TNFe& n, auto&) {
             n.Ide.finNFe = TdfeFinalidadeNFe::fnComplementar;
             // A CNPJ with good check digits that isn't the issuer's, so the rejection is about
             // whose invoice is referenced.
             n.Ide.NFref.Add().RefNF.CNPJ = "11222333000181";
         },
         {"269"}},
        {"nfe_complementar_outra_uf", 55,
         [](TNFe& n, auto&) {
             n.Ide.finNFe = TdfeFinalidadeNFe::fnComplementar;
             // The reference has no CNPJ, which keeps 269 out, and state 33 differs from the
             // issuer's 35.
             TRefNF& r = n.Ide.NFref.Add().RefNF;
             r.nNF = 1;
             r.cUF = 33;
         },
         {"678"}},
        {"nfe_devolucao_sem_referencia", 55, [](TNFe& n, auto&) { n.Ide.finNFe = TdfeFinalidadeNFe::fnDevolucao; }, {"321"}},
        {"nfe_entrega_domicilio", 55, [](TNFe& n, auto&) { n.Ide.indPres = TdfePresencaComprador::pcEntregaDomicilio; }, {"794"}},
        {"nfe_cpf_destinatario", 55, [](TNFe& n, auto&) { n.Dest.CNPJCPF = "11144477734"; }, {"237"}},
        {"nfe_destinatario_sem_documento", 55, [](TNFe& n, auto&) { n.Dest.CNPJCPF.clear(); }, {}},
        {"nfe_interestadual_sem_documento", 55,
         [](TNFe& n, auto&) {
             // The address moves to another state along with the destination. Left in the issuer's
             // state, the interstate sale would also raise 772.
             n.Ide.idDest = TdfeDestinoOperacao::doInterestadual;
             n.Dest.CNPJCPF.clear();
             n.Dest.EnderDest.UF = "RJ";
             n.Dest.EnderDest.cMun = kRio;
         },
         {"721"}},
        {"nfe_estrangeiro_interno", 55,
         [](TNFe& n, auto&) {
             // The national document is removed so that the buyer is known by the foreign one
             // alone, which an internal operation doesn't accept.
             n.Dest.CNPJCPF.clear();
             n.Dest.idEstrangeiro = "A123";
         },
         {"723"}},
        {"nfe_sem_nome_destinatario", 55, [](TNFe& n, auto&) { n.Dest.xNome = " "; }, {"724"}},
        {"nfe_sem_endereco_destinatario", 55, [](TNFe& n, auto&) { n.Dest.EnderDest.xLgr.clear(); }, {"726"}},
        {"nfe_exterior_municipio", 55,
         [](TNFe& n, auto&) {
             // The address becomes foreign but keeps its Brazilian municipality code, where
             // 9999999 is required. The row after this one leaves the UF as it was and gets 727
             // instead.
             n.Ide.idDest = TdfeDestinoOperacao::doExterior;
             n.Dest.EnderDest.UF = "EX";
         },
         {"509"}},
        {"nfe_exterior_uf", 55, [](TNFe& n, auto&) { n.Ide.idDest = TdfeDestinoOperacao::doExterior; }, {"727"}},
        {"nfe_interestadual_ex", 55,
         [](TNFe& n, auto&) {
             // UF and municipality are a valid foreign pair, which keeps 509 out. What is left is
             // a foreign address on an operation declared interstate.
             n.Ide.idDest = TdfeDestinoOperacao::doInterestadual;
             n.Dest.EnderDest.UF = "EX";
             n.Dest.EnderDest.cMun = 9999999;
         },
         {"771"}},
        {"nfe_interestadual_mesma_uf", 55,
         [](TNFe& n, auto&) { n.Ide.idDest = TdfeDestinoOperacao::doInterestadual; }, {"772"}},
        {"nfe_interna_outra_uf_nao_presencial", 55,
         [](TNFe& n, auto&) {
             // idDest stays internal while the address is in another state. Presence is changed as
             // well because the rule concerns sales not made in person.
             n.Ide.indPres = TdfePresencaComprador::pcInternet;
             n.Dest.EnderDest.UF = "RJ";
             n.Dest.EnderDest.cMun = kRio;
         },
         {"773"}},
        {"nfe_exterior_contribuinte", 55,
         [](TNFe& n, auto&) {
             // A complete foreign address, so 509 and 727 stay quiet and the contributor status is
             // the one fault.
             n.Ide.idDest = TdfeDestinoOperacao::doExterior;
             n.Dest.EnderDest.UF = "EX";
             n.Dest.EnderDest.cMun = 9999999;
             n.Dest.indIEDest = TdfeindIEDest::inContribuinte;
         },
         {"790"}},
        {"nfe_400_com_pagamento", 55, [](TNFe& n, auto&) { n.pag.Add().vPag = Valor(21); }, {}},
        {"nfe_310_com_pagamento", 55, [](TNFe& n, auto&) { n.infNFe.SetVersao(3.1); }, {"768"}},
        {"nfe_310_sem_pagamento", 55,
         [](TNFe& n, auto&) {
             // Below 4.00 the payment rule turns around for the NF-e: it passes without a payment,
             // while the row above, which keeps the payment, gets 768.
             n.infNFe.SetVersao(3.1);
             n.pag.Clear();
         },
         {}},
        // ---- authorised downloads
        {"autxml_vazio", 55, [](TNFe& n, auto&) { n.autXML.Add(); }, {"325"}},
        {"autxml_cnpj", 65, [](TNFe& n, auto&) { n.autXML.Add().CNPJCPF = "11222333000180"; }, {"323"}},
        {"autxml_dois", 55,
         [](TNFe& n, auto&) {
             // The middle CPF is good and the ones around it are not. 325 is expected twice, so
             // this rule reports once per bad entry and goes on after the first.
             n.autXML.Add().CNPJCPF = "11144477734";
             n.autXML.Add().CNPJCPF = "11144477735";
             n.autXML.Add().CNPJCPF = "11144477733";
         },
         {"325", "325"}},
        // ---- items
        {"ncm_7", 55, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.NCM = "6109100"; }, {"777"}},
        {"ncm_00", 55, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.NCM = "00"; }, {"564", "610"}},
        {"ncm_00_ajuste", 55,
         [](TNFe& n, auto&) {
             // On an ordinary NF-e, NCM 00 upsets the product total and vNF (564 and 610), as the
             // row above shows. An adjustment invoice with the same item passes.
             n.Det.GetItem(0).Prod.NCM = "00";
             n.Ide.finNFe = TdfeFinalidadeNFe::fnAjuste;
         },
         {}},
        {"cfop_510", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.CFOP = "510"; }, {"725"}},
        {"cfop_1", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.CFOP = "1"; }, {"725"}},
        {"cfop_6102", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.CFOP = "6102"; }, {"725"}},
        {"cfop_vazio", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.CFOP.clear(); }, {"725"}},
        {"cfop_5405", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.CFOP = "5405"; }, {}},
        {"cfop_6102_nfe", 55, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.CFOP = "6102"; }, {}},
        {"cfop_importacao", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.CFOP = "3102"; }, {"725", "743"}},
        {"item_fora_do_total_nfce", 65,
         [](TNFe& n, auto&) {
             // A separate copy, so the first item still counts in the total. The copy is marked as
             // not counting, which leaves the sums right and 774 alone.
             TDetCollectionItem copia = n.Det.GetItem(0);
             copia.Prod.IndTot = TdfeIndicadorTotal::itNaoSomaTotalNFe;
             n.Det.Add() = copia;
         },
         {"774"}},
        {"item_fora_do_total_nfe", 55,
         [](TNFe& n, auto&) {
             // The same extra item is fine on an NF-e. It also shows that such an item is left out
             // of the sums, since counting it would break vProd and vNF.
             TDetCollectionItem copia = n.Det.GetItem(0);
             copia.Prod.IndTot = TdfeIndicadorTotal::itNaoSomaTotalNFe;
             n.Det.Add() = copia;
         },
         {}},
        {"nfce_veiculo_novo", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.veicProd.chassi = "9BWZZZ377VT004251"; }, {"736"}},
        {"nfce_medicamento", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.med.Add(); }, {"737"}},
        {"nfce_arma", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.arma.Add(); }, {"738"}},
        {"nfce_recopi", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Prod.nRECOPI = "1"; }, {"348"}},
        {"nfce_cst50", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Imposto.ICMS.CST = TdfeCSTIcms::cst50; }, {"766"}},
        {"nfce_cst51", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Imposto.ICMS.CST = TdfeCSTIcms::cst51; }, {"740"}},
        {"nfce_partilha", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Imposto.ICMS.CST = TdfeCSTIcms::cstPart10; }, {"741"}},
        {"nfce_ipi", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Imposto.IPI.cEnq = "999"; }, {"742"}},
        {"nfce_ii", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Imposto.II.vIOF = Valor(1); }, {"743"}},
        {"nfce_pis_st", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Imposto.PISST.vPIS = Valor(1); }, {"746"}},
        {"nfce_cofins_st", 65, [](TNFe& n, auto&) { n.Det.GetItem(0).Imposto.COFINSST.vCOFINS = Valor(1); }, {"749"}},
        {"icms_18_01", 55,
         [](TNFe& n, auto&) {
             // The ICMS rows probe both sides of 18.00 on a base of 100: 18.01 is 0.01 away and
             // passes, 18.02 is not accepted.
             TICMS& i = n.Det.GetItem(0).Imposto.ICMS;
             i.vBC = Valor(100);
             i.vICMS = Valor(18.01);
             // The totals follow the item. Otherwise 531 and 532 would be reported as well.
             n.Total.ICMSTot.vBC = Valor(100);
             n.Total.ICMSTot.vICMS = Valor(18.01);
         },
         {}},
        {"icms_18_02", 55,
         [](TNFe& n, auto&) {
             TICMS& i = n.Det.GetItem(0).Imposto.ICMS;
             i.vBC = Valor(100);
             i.vICMS = Valor(18.02);
             n.Total.ICMSTot.vBC = Valor(100);
             n.Total.ICMSTot.vICMS = Valor(18.02);
         },
         {"528"}},
        {"icms_17_99", 65,
         [](TNFe& n, auto&) {
             TICMS& i = n.Det.GetItem(0).Imposto.ICMS;
             i.vBC = Valor(100);
             // 0.0101 below 18.00, just past the 0.01 allowed, so the margin holds below as it
             // does above and isn't widened by rounding to cents.
             i.vICMS = Valor(17.9899);
             n.Total.ICMSTot.vBC = Valor(100);
             n.Total.ICMSTot.vICMS = Valor(17.9899);
         },
         {"528"}},
        {"icms_18_02_complementar", 55,
         [](TNFe& n, auto&) {
             // The amount that fails in icms_18_02 passes here, as 528 isn't applied to a
             // complementary invoice. The reference is needed to avoid 254.
             n.Ide.finNFe = TdfeFinalidadeNFe::fnComplementar;
             n.Ide.NFref.Add();
             TICMS& i = n.Det.GetItem(0).Imposto.ICMS;
             i.vBC = Valor(100);
             i.vICMS = Valor(18.02);
             n.Total.ICMSTot.vBC = Valor(100);
             n.Total.ICMSTot.vICMS = Valor(18.02);
         },
         {}},
        {"suframa", 55,
         [](TNFe& n, auto&) { n.Det.GetItem(0).Imposto.ICMS.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiSuframa; },
         {"625"}},
        {"issqn_sem_im", 55, [](TNFe& n, auto&) { n.Det.GetItem(0).Imposto.ISSQN.cListServ = "01.01"; }, {"530"}},
        {"issqn_municipio", 55,
         [](TNFe& n, auto&) {
             // An item with ISSQN requires the issuer's IM, or 530 is raised as in the row above.
             // With it filled, the bad municipality digit stands alone.
             n.Emit.IM = "12345";
             n.Det.GetItem(0).Imposto.ISSQN.cMunFG = 3550307;
         },
         {"287"}},
        // ---- totals
        {"desonerado_fora_do_vnf", 55,
         [](TNFe& n, auto&) {
             // The item and the total carry the same 1.00, so 795 is quiet, and vNF stays at 21.00
             // with the relief not deducted.
             n.Det.GetItem(0).Imposto.ICMS.vICMSDeson = Valor(1);
             n.Total.ICMSTot.vICMSDeson = Valor(1);
         },
         {}},
        {"desonerado_abatido_do_vnf", 55,
         [](TNFe& n, auto&) {
             n.Det.GetItem(0).Imposto.ICMS.vICMSDeson = Valor(1);
             n.Total.ICMSTot.vICMSDeson = Valor(1);
             // 21.00 less the 1.00 of relief. Together with the row above this fixes that either
             // form of vNF is accepted.
             n.Total.ICMSTot.vNF = Valor(20);
         },
         {}},
        {"st_no_total", 55,
         [](TNFe& n, auto&) {
             // Item and total agree on the ST, so 534 is quiet, but vNF is still 21.00 where 22.00
             // is due.
             n.Det.GetItem(0).Imposto.ICMS.vICMSST = Valor(1);
             n.Total.ICMSTot.vST = Valor(1);
         },
         {"610"}},
        {"st_fora_no_faturamento_direto", 55,
         [](TNFe& n, auto&) {
             // With direct billing the ST is no part of vNF, so the same amounts as in st_no_total
             // pass with vNF at 21.00.
             n.Det.GetItem(0).Prod.veicProd.tpOP = TdfeTipoOperacao::toFaturamentoDireto;
             n.Det.GetItem(0).Imposto.ICMS.vICMSST = Valor(1);
             n.Total.ICMSTot.vST = Valor(1);
         },
         {}},
        // From 4.00 vNF adds the FCP retained by substitution and the IPI
        // returned; below it they are no part of the total.
        {"fcpst_no_vnf_400", 55,
         [](TNFe& n, auto&) {
             n.Det.GetItem(0).Imposto.ICMS.vFCPST = Valor(0.42);
             n.Total.ICMSTot.vFCPST = Valor(0.42);
             // 21.00 of the base invoice plus 0.42. The next row leaves vNF at 21.00 and fails.
             n.Total.ICMSTot.vNF = Valor(21.42);
         },
         {}},
        {"fcpst_fora_do_vnf_400", 55,
         [](TNFe& n, auto&) {
             n.Det.GetItem(0).Imposto.ICMS.vFCPST = Valor(0.42);
             n.Total.ICMSTot.vFCPST = Valor(0.42);
         },
         {"610"}},
        {"fcpst_fora_no_faturamento_direto", 55,
         [](TNFe& n, auto&) {
             // Direct billing takes out the ST and the FCP retained with it, so 1.42 of tax leaves
             // vNF at 21.00.
             n.Det.GetItem(0).Prod.veicProd.tpOP = TdfeTipoOperacao::toFaturamentoDireto;
             n.Det.GetItem(0).Imposto.ICMS.vICMSST = Valor(1);
             n.Det.GetItem(0).Imposto.ICMS.vFCPST = Valor(0.42);
             n.Total.ICMSTot.vST = Valor(1);
             n.Total.ICMSTot.vFCPST = Valor(0.42);
         },
         {}},
        {"ipidevol_no_vnf_400", 55,
         [](TNFe& n, auto&) {
             n.Det.GetItem(0).pDevol = Valor(100);
             n.Det.GetItem(0).vIPIDevol = Valor(2.1);
             n.Total.ICMSTot.vIPIDevol = Valor(2.1);
             // 21.00 plus the 2.10 returned. The row that follows keeps 21.00 and gets 610.
             n.Total.ICMSTot.vNF = Valor(23.1);
         },
         {}},
        {"ipidevol_fora_do_vnf_400", 55,
         [](TNFe& n, auto&) {
             n.Det.GetItem(0).pDevol = Valor(100);
             n.Det.GetItem(0).vIPIDevol = Valor(2.1);
             n.Total.ICMSTot.vIPIDevol = Valor(2.1);
         },
         {"610"}},
        {"fcpst_fora_do_vnf_310", 55,
         [](TNFe& n, auto&) {
             // The payment is dropped because this layout rejects it on an NF-e. The item's 0.42
             // appears neither in vNF nor in the vFCPST total, and both are accepted.
             n.infNFe.SetVersao(3.1);
             n.pag.Clear();
             n.Det.GetItem(0).Imposto.ICMS.vFCPST = Valor(0.42);
         },
         {}},
        {"vnf_importacao", 55,
         [](TNFe& n, auto&) {
             // A CFOP starting with 3 marks an import, for which vNF isn't held against the sum:
             // 99.00 passes where 21.00 would be due.
             n.Det.GetItem(0).Prod.CFOP = "3102";
             n.Total.ICMSTot.vNF = Valor(99);
         },
         {}},
        {"troco", 65,
         [](TNFe& n, auto&) {
             // 30.00 paid less 9.00 of change gives the 21.00 of vNF. The two rows below show that
             // paying more without change, or 0.0001 less, raises 767.
             n.pag.GetItem(0).vPag = Valor(30);
             n.pag.vTroco = Valor(9);
         },
         {}},
        {"pagamento_a_maior_sem_troco", 65, [](TNFe& n, auto&) { n.pag.GetItem(0).vPag = Valor(30); }, {"767"}},
        {"pagamento_a_menor", 65, [](TNFe& n, auto&) { n.pag.GetItem(0).vPag = Valor(20.9999); }, {"767"}},
    };
    // The items are left alone, so each total disagrees with their sum by the smallest step. None
    // of these rows expects 610: vNF is checked against the items, not against the other totals.
    // vNF itself is handled apart because its codes depend on the model.
    const Total totais[] = {{"vBC", &TICMSTot::vBC, "531"},       {"vICMS", &TICMSTot::vICMS, "532"},
                            {"vICMSDeson", &TICMSTot::vICMSDeson, "795"}, {"vBCST", &TICMSTot::vBCST, "533"},
                            {"vST", &TICMSTot::vST, "534"},       {"vProd", &TICMSTot::vProd, "564"},
                            {"vFrete", &TICMSTot::vFrete, "535"}, {"vSeg", &TICMSTot::vSeg, "536"},
                            {"vDesc", &TICMSTot::vDesc, "537"},   {"vII", &TICMSTot::vII, "601"},
                            {"vIPI", &TICMSTot::vIPI, "538"},     {"vPIS", &TICMSTot::vPIS, "602"},
                            {"vCOFINS", &TICMSTot::vCOFINS, "603"}, {"vOutro", &TICMSTot::vOutro, "604"},
                            {"vTotTrib", &TICMSTot::vTotTrib, "685"}};
    // Static because the rows keep bare pointers into these strings, and the tests run after this
    // function has returned.
    static std::vector<std::string> nomes;
    // Room for more than the 30 names added below (15 totals, two models). Growing the vector
    // would move the strings and could leave earlier rows with dangling pointers, so raise this if
    // the list outgrows it.
    nomes.reserve(64);
    for (const Total& t : totais)
        for (int modelo : {55, 65}) {
            nomes.push_back(std::string("total_") + t.nome + "_" + std::to_string(modelo));
            // Copied so that the mutation captures the value. The table of totals is a local and
            // is gone when the mutation runs.
            auto campo = t.campo;
            c.push_back({nomes.back().c_str(), modelo,
                         [campo](TNFe& n, auto&) { n.Total.ICMSTot.*campo += Currency::FromRaw(1); }, {t.codigo}});
        }
    c.push_back({"total_vNF_55", 55, [](TNFe& n, auto&) { n.Total.ICMSTot.vNF += Currency::FromRaw(1); }, {"610"}});
    // The NFC-e's payment must also match vNF, so with vNF at 21.0001 and 21.00 paid, 767 joins
    // 610. On the NF-e above the payment isn't compared.
    c.push_back(
        {"total_vNF_65", 65, [](TNFe& n, auto&) { n.Total.ICMSTot.vNF += Currency::FromRaw(1); }, {"610", "767"}});
    return c;
}

class RegrasNegocios : public ::testing::TestWithParam<Caso> {};

// The key is made before the mutation, so that rows which edit it start from a good one, and again
// afterwards unless the row forbids it.
TEST_P(RegrasNegocios, QuebraExatamenteAsRegrasDoCaso) {
    const Caso& caso = GetParam();
    TNFe n;
    TParametrosRegrasNegocios p;
    Valida(caso.modelo, n, p);
    RefazerChave(n);
    caso.mudar(n, p);
    if (caso.refazerChave) RefazerChave(n);
    // Starts with leftover text to prove that the check replaces what the caller's string held. An
    // accepted invoice must leave it empty.
    std::string erro = "de uma execução anterior";
    const bool ok = ValidarRegrasdeNegocios(n, p, erro);
    EXPECT_EQ(CodigosDasRegras(erro), caso.codigos) << erro;
    // The return value must agree with the text: true exactly when no rule is broken.
    EXPECT_EQ(ok, caso.codigos.empty());
    if (ok) {
        EXPECT_EQ(erro, "");
    }
}

// Naming the tests after the rows makes a failure readable and lets one row be run by a filter,
// for instance on serie_900.
INSTANTIATE_TEST_SUITE_P(Tabela, RegrasNegocios, ::testing::ValuesIn(Casos()),
                         [](const auto& info) { return std::string(info.param.nome); });

// The table compares codes alone, so this test pins the wording: the heading with the invoice
// number, then one line per broken rule, each ended by CRLF.
TEST(RegrasNegociosTexto, MoldeDaMensagemEMensagensLiterais) {
    TNFe n;
    TParametrosRegrasNegocios p;
    Valida(55, n, p);
    RefazerChave(n);
    // Neither the IE nor the carrier takes part in the key, so it needn't be rebuilt after these
    // changes.
    n.Emit.IE = "110042490115";
    n.Transp.Transporta.CNPJCPF = "11144477734";
    n.Transp.Transporta.xNome = "X";
    std::string erro;
    EXPECT_FALSE(ValidarRegrasdeNegocios(n, p, erro));
    // Compared whole, so spaces count too, such as the one before the line break of 209. The
    // heading shows nNF, here 123.
    EXPECT_EQ(erro,
              "Erro(s) nas Regras de negócios da nota: 123\r\n"
              "209-Rejeição: IE do emitente inválida \r\n"
              "543-Rejeição: CPF do Transportador inválido\r\n");

    TNFe c;
    // Fills the same parameters again for the NFC-e, and the old messages are still in erro when
    // the next check runs.
    Valida(65, c, p);
    c.Ide.finNFe = TdfeFinalidadeNFe::fnDevolucao;
    c.Ide.idDest = TdfeDestinoOperacao::doInterestadual;
    RefazerChave(c);
    EXPECT_FALSE(ValidarRegrasdeNegocios(c, p, erro));
    // The line breaks on both sides make the match cover a full line. The search leaves room for
    // other messages, and the prefix is part of each rule's literal text.
    EXPECT_NE(erro.find("\r\n707-NFC-e para operação interestadual ou com o exterior\r\n"), std::string::npos) << erro;
    EXPECT_NE(erro.find("\r\n715-Rejeição: Rejeição: NFC-e com finalidade inválida\r\n"), std::string::npos) << erro;
}

// Tests the comparison of key and fields by itself, without the other rules.
TEST(RegrasNegociosTexto, ChaveConfereComOsCampos) {
    TNFe n;
    TParametrosRegrasNegocios p;
    Valida(55, n, p);
    RefazerChave(n);
    EXPECT_TRUE(ConferirChaveAcesso(n));
    // The check digit is rule 253's, not the slice test's.
    n.infNFe.ID.back() = n.infNFe.ID.back() == '0' ? '1' : '0';
    EXPECT_TRUE(ConferirChaveAcesso(n));
    // A field that is part of the key changes and the key is left as it was, so the comparison
    // must now fail.
    n.Ide.cNF = 12345679;
    EXPECT_FALSE(ConferirChaveAcesso(n));
}

} // namespace
} // namespace nfe::teste
