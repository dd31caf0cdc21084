// Tax groups of the invoice writer: ICMS by CST and CSOSN (with the sharing
// and transfer groups and the CST stored back in the model), IPI, II, PIS,
// PISST, COFINS, COFINSST, ISSQN, ICMSUFDest and impostoDevol, group by group
// and, signed, as whole invoices against the official schemas.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "nfe/document/dfeNFeW.h"
#include "tests/nfe/document/NFeTestBuilder.h"

using namespace nfe;
using core::Currency;

namespace {

// Lets the tables state amounts as plain numbers. The Currency fields then take them as Currency,
// so 0.8 or 37.9652 goes through the same conversion in each test.
Currency C(double v) { return Currency::FromDouble(v); }

// Reaches the single group writers.
class EscritorGrupos : public TNFeW {
public:
    using TNFeW::TNFeW;
    using TNFeW::GerarGrupoCOFINS;
    using TNFeW::GerarGrupoCOFINSST;
    using TNFeW::GerarGrupoICMS;
    using TNFeW::GerarGrupoII;
    using TNFeW::GerarGrupoImposto;
    using TNFeW::GerarGrupoImpostoDevol;
    using TNFeW::GerarGrupoIPI;
    using TNFeW::GerarGrupoPIS;
    using TNFeW::GerarGrupoPISST;
    using TNFeW::SufixoGrupoICMS;
};

using TMetodo = void (TNFeW::*)(int);

// One item in a document of the given layout and model; writes one group of
// it the way GerarXml would (four decimals from 3.10).
struct Grupo {
    // The writer works on this object, not on a copy made by the test, so what it stores back can
    // be read here after the call. An example is cst10 turning into cstPart10.
    TNFe nfe;
    // Replaced on each call of Escrever, so it holds the alerts of the last write and never a sum
    // of several.
    std::vector<std::string> alertas;

    // Adds the one item that Item() and the index 0 passed by Escrever rely on; without it both
    // would address an empty collection. The remaining model fields keep their defaults, so a test
    // sees just what it sets itself.
    explicit Grupo(double versao, int modelo = 55, TdfeCRT crt = TdfeCRT::crtRegimeNormal) {
        nfe.infNFe.SetVersao(versao);
        nfe.Ide.modelo = modelo;
        nfe.Emit.CRT = crt;
        nfe.Det.Add();
    }
    // Hands out a reference, so tests both fill the item through it and read back what the writer
    // changed in it.
    TDetCollectionItem& Item() { return nfe.Det.Items(0); }
    TImposto& Imposto() { return Item().Imposto; }

    // Builds a fresh writer for each call, so XML and alerts of an earlier write cannot leak into
    // this one, while the model is kept between calls. The option callback runs after the decimals
    // are chosen and before the group is written, so it can override anything set up to that
    // point.
    std::string Escrever(TMetodo metodo, std::function<void(dfeNFeW::TGeradorOpcoes&)> opcoes = {}) {
        EscritorGrupos w(nfe);
        // The version is a double, so the limit sits a hair below 3.1 to absorb rounding. With 3.1
        // or 4.0 a rate of 18 comes out as 18.0000; with 2.0 or 3.0 it comes out as 18.00.
        w.Usar_tcDe4 = nfe.infNFe.GetVersao() >= 3.1 - 1e-9;
        // The default argument is an empty std::function, and calling one throws
        // std::bad_function_call, hence the test before the call.
        if (opcoes) opcoes(w.Opcoes);
        (w.*metodo)(0);
        // Has to be copied out here, because the writer and its list end with this function.
        alertas = w.Gerador.ListaDeAlertas;
        return w.Gerador.ArquivoFormatoXML;
    }
};

// Puts each alert on its own line for failure messages; an empty list gives an empty string.
std::string Alertas(const std::vector<std::string>& lista) {
    std::string r;
    for (const auto& a : lista) r += a + "\n";
    return r;
}

// True when some alert line holds every given fragment.
bool TemAlerta(const std::vector<std::string>& lista, std::initializer_list<std::string> trechos) {
    for (const auto& a : lista) {
        // Starts afresh for each alert, so fragments found in two different alerts do not add up
        // to a match. Asking for "ID:N24/UFST" and "Tamanho maior" needs one alert holding both.
        // With no fragments given, the first alert matches; with no alerts, the answer is false.
        bool todos = true;
        for (const auto& t : trechos) todos = todos && a.find(t) != std::string::npos;
        if (todos) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// ICMS, table of variants

struct CasoICMS {
    // Becomes part of the test name, where googletest accepts only letters, digits and
    // underscores, and must be unique within the table.
    const char* nome;
    // Decides the decimals and which tags may appear, and in the whole-invoice test also the
    // schema the document is validated against.
    double versao;
    // Under kSimples the group follows CSOSN; the other regimes used in the table follow CST.
    TdfeCRT crt;
    // Works on an ICMS object with default values: the single-group test starts from a new model
    // and the document tests assign TICMS() first. A row must therefore set everything it depends
    // on.
    std::function<void(TICMS&)> preparar;
    std::string esperado;                       // the whole ICMS group
    // Empty means the CST must stay as preparar left it, which suits most CSOSN rows, where the
    // CST plays no part.
    std::optional<TdfeCSTIcms> cstDepois;       // the CST left in the model
    // The number of entries counts too: an alert not listed here fails the row. An empty list
    // further requires the complete invoice to be written without alerts and enters the row in the
    // one-item-per-variant document.
    std::vector<std::string> alertas;           // one fragment per expected alert
};

const TdfeCRT kNormal = TdfeCRT::crtRegimeNormal;
// Also used to split the table in two: rows with exactly this regime go into Simples documents and
// the others, including the crtSimplesExcessoReceita row, into the rest.
const TdfeCRT kSimples = TdfeCRT::crtSimplesNacional;

// Stores the figures as given and computes nothing, so a row can pass an amount that does not
// follow from base and rate, as 100, 18 and 0 do for cst51. The base type chosen here shows up as
// modBC 3, which differs from the default 0 and so proves the code is carried over.
void Proprio(TICMS& i, double vBC, double pICMS, double vICMS) {
    i.modBC = TdfeDeterminacaoBaseIcms::dbiValorOperacao;
    i.vBC = C(vBC);
    i.pICMS = C(pICMS);
    i.vICMS = C(vICMS);
}
// The counterpart for the ST block, with a base type written as modBCST 4. It leaves pMVAST, the
// reduction and the FCPST fields alone; rows set those when they want their tags.
void ST(TICMS& i, double vBCST, double pICMSST, double vICMSST) {
    i.modBCST = TdfeDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
    i.vBCST = C(vBCST);
    i.pICMSST = C(pICMSST);
    i.vICMSST = C(vICMSST);
}

// Adds the outer element that encloses each variant, so the rows show just the inner group, where
// they differ.
std::string G(const std::string& interno) { return "<ICMS>" + interno + "</ICMS>"; }

// Builds the table anew on each call. It feeds the parameterized tests and the loop that fills one
// document with many variants, so a new row is picked up by the group test, the complete invoice
// test and, if free of alerts, the combined document.
std::vector<CasoICMS> CasosICMS() {
    using enum TdfeCSTIcms;
    using enum TdfeCSOSNIcms;
    // Neighbouring rows often share their data and differ in the version, which pins the layout at
    // which a tag appears. For instance pFCP 2 is written in 4.00 and left out in 3.10 by the
    // first two rows.
    return {
        {"cst00_400_com_FCP", 4.0, kNormal,
         [](TICMS& i) { i.CST = cst00; Proprio(i, 100, 18, 18); i.pFCP = C(2); i.vFCP = C(2); },
         G("<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
           "<vICMS>18.00</vICMS><pFCP>2.0000</pFCP><vFCP>2.00</vFCP></ICMS00>"),
         cst00, {}},
        {"cst00_310_sem_FCP", 3.1, kNormal,
         [](TICMS& i) { i.CST = cst00; Proprio(i, 100, 18, 18); i.pFCP = C(2); i.vFCP = C(2); },
         G("<ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
           "<vICMS>18.00</vICMS></ICMS00>"),
         cst00, {}},
        {"cst00_200_duas_casas", 2.0, kNormal,
         [](TICMS& i) { i.CST = cst00; i.orig = TdfeOrigemMercadoria::oeEstrangeiraImportacaoDireta;
                        // An origin other than the default, to show that orig is taken from the
                        // model: it is written as 1. Version 2.0 also brings the rate down to two
                        // decimals, 18.00.
                        Proprio(i, 100, 18, 18); },
         G("<ICMS00><orig>1</orig><CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.00</pICMS>"
           "<vICMS>18.00</vICMS></ICMS00>"),
         cst00, {}},
        {"cst10_com_UFST_vira_ICMSPart", 4.0, kNormal,
         [](TICMS& i) {
             // The FCP fields are filled on purpose: once UFST moves the item to ICMSPart, the
             // expected text has no FCP tags. The XML still says CST 10, while the model is left
             // with cstPart10.
             i.CST = cst10; Proprio(i, 100, 18, 18); i.pRedBC = C(10); i.vBCFCP = C(100); i.pFCP = C(1);
             // The ST figures fit together: 100 plus 40% is 140, 18% of that is 25.20, and less
             // the 18.00 already due it leaves 7.20.
             i.vFCP = C(1); ST(i, 140, 18, 7.2); i.pMVAST = C(40); i.pBCOp = C(50); i.UFST = "SP";
         },
         G("<ICMSPart><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pRedBC>10.0000</pRedBC>"
           "<pICMS>18.0000</pICMS><vICMS>18.00</vICMS><modBCST>4</modBCST><pMVAST>40.0000</pMVAST>"
           "<vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><pBCOp>50.0000</pBCOp>"
           "<UFST>SP</UFST></ICMSPart>"),
         cstPart10, {}},
        {"cst10_400_FCP_e_FCPST", 4.0, kNormal,
         [](TICMS& i) {
             // The reduction of 10 must not appear, since ICMS10 is expected without pRedBC,
             // whereas the ICMSPart row above writes it from the same value.
             i.CST = cst10; Proprio(i, 100, 18, 18); i.pRedBC = C(10); i.vBCFCP = C(100); i.pFCP = C(2);
             // 2% of 140 is 2.80, and less the 2.00 of vFCP it leaves the 0.80 given as vFCPST.
             i.vFCP = C(2); ST(i, 140, 18, 7.2); i.vBCFCPST = C(140); i.pFCPST = C(2); i.vFCPST = C(0.8);
         },
         G("<ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
           "<vICMS>18.00</vICMS><vBCFCP>100.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>2.00</vFCP><modBCST>4</modBCST>"
           "<vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><vBCFCPST>140.00</vBCFCPST>"
           "<pFCPST>2.0000</pFCPST><vFCPST>0.80</vFCPST></ICMS10>"),
         cst10, {}},
        {"cst20_310_desoneracao", 3.1, kNormal,
         [](TICMS& i) {
             // A base of 100 reduced by 20% is 80, and 18% of it is 14.40. The relief of 3.60 is
             // the difference to the 18.00 due on the full base.
             i.CST = cst20; Proprio(i, 80, 18, 14.4); i.pRedBC = C(20); i.vICMSDeson = C(3.6);
             // Written as code 9. Note the tag order too: pRedBC stands before vBC in ICMS20 but
             // after it in ICMSPart.
             i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiOutros;
         },
         G("<ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>20.0000</pRedBC><vBC>80.00</vBC>"
           "<pICMS>18.0000</pICMS><vICMS>14.40</vICMS><vICMSDeson>3.60</vICMSDeson><motDesICMS>9</motDesICMS>"
           "</ICMS20>"),
         cst20, {}},
        {"cst20_200_sem_desoneracao", 2.0, kNormal,
         [](TICMS& i) {
             // Same figures as the 3.10 row above. In 2.00 the relief amount and its reason are
             // dropped without an alert.
             i.CST = cst20; Proprio(i, 80, 18, 14.4); i.pRedBC = C(20); i.vICMSDeson = C(3.6);
             i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiOutros;
         },
         G("<ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>20.00</pRedBC><vBC>80.00</vBC>"
           "<pICMS>18.00</pICMS><vICMS>14.40</vICMS></ICMS20>"),
         cst20, {}},
        {"cst30_400_FCPST_completo_e_desoneracao", 4.0, kNormal,
         [](TICMS& i) {
             // There is no own tax to subtract here, so 18% of 140 stays 25.20 and 2% of 140 is
             // 2.80. vBCFCPST is left unset and still expected as 0.00: a filled rate and amount
             // bring the three FCPST tags together.
             i.CST = cst30; ST(i, 140, 18, 25.2); i.pMVAST = C(40); i.pFCPST = C(2); i.vFCPST = C(2.8);
             i.vICMSDeson = C(5); i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiAmazoniaLivreComercio;
         },
         G("<ICMS30><orig>0</orig><CST>30</CST><modBCST>4</modBCST><pMVAST>40.0000</pMVAST>"
           "<vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST><vICMSST>25.20</vICMSST><vBCFCPST>0.00</vBCFCPST>"
           "<pFCPST>2.0000</pFCPST><vFCPST>2.80</vFCPST><vICMSDeson>5.00</vICMSDeson>"
           "<motDesICMS>6</motDesICMS></ICMS30>"),
         cst30, {}},
        {"cst40_310_sem_desoneracao_so_orig_e_CST", 3.1, kNormal,
         [](TICMS& i) { i.CST = cst40; i.vICMS = C(12.5); i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiTaxi; },
         G("<ICMS40><orig>0</orig><CST>40</CST></ICMS40>"), cst40, {}},
        // A relief pair read from a document goes back as read, even with a
        // relief of zero; one a program fills goes only with a relief.
        {"cst40_400_desoneracao_lida_de_zero", 4.0, kNormal,
         [](TICMS& i) {
             // With the flag set, the pair is written although the relief is zero. The next row
             // has the same reason without the flag and gets neither tag.
             i.CST = cst40; i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiOutros; i.DesoneracaoLida = true;
         },
         G("<ICMS40><orig>0</orig><CST>40</CST><vICMSDeson>0.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS40>"),
         cst40, {}},
        {"cst40_400_motivo_sem_desoneracao", 4.0, kNormal,
         [](TICMS& i) { i.CST = cst40; i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiOutros; },
         G("<ICMS40><orig>0</orig><CST>40</CST></ICMS40>"), cst40, {}},
        {"cst40_200_motivo_lido_com_vICMS_zero", 2.0, kNormal,
         [](TICMS& i) { i.CST = cst40; i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiTaxi; i.DesoneracaoLida = true; },
         G("<ICMS40><orig>0</orig><CST>40</CST><vICMS>0.00</vICMS><motDesICMS>1</motDesICMS></ICMS40>"), cst40, {}},
        {"cst40_200_vICMS_e_motivo", 2.0, kNormal,
         [](TICMS& i) { i.CST = cst40; i.vICMS = C(12.5); i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiTaxi; },
         G("<ICMS40><orig>0</orig><CST>40</CST><vICMS>12.50</vICMS><motDesICMS>1</motDesICMS></ICMS40>"), cst40,
         {}},
        {"cst41_400_desoneracao_motivo_de_dois_digitos", 4.0, kNormal,
         [](TICMS& i) {
             // This reason has a two-digit code, 10, so the row guards against writing a single
             // digit. CST 41 shares the ICMS40 element but keeps its own number inside it.
             i.CST = cst41; i.vICMSDeson = C(3); i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiDeficienteCondutor;
         },
         G("<ICMS40><orig>0</orig><CST>41</CST><vICMSDeson>3.00</vICMSDeson><motDesICMS>10</motDesICMS>"
           "</ICMS40>"),
         cst41, {}},
        {"cst41_com_destino_vira_ICMSST", 3.1, kNormal,
         [](TICMS& i) { i.CST = cst41; i.vBCSTDest = C(10); },
         G("<ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>0.00</vBCSTRet><vICMSSTRet>0.00</vICMSSTRet>"
           "<vBCSTDest>10.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST>"),
         cstRep41, {}},
        {"cst50_400", 4.0, kNormal, [](TICMS& i) { i.CST = cst50; },
         G("<ICMS40><orig>0</orig><CST>50</CST></ICMS40>"), cst50, {}},
        {"cst51_aliquota_sem_valor_escreve_vICMS_zero", 4.0, kNormal,
         [](TICMS& i) { i.CST = cst51; Proprio(i, 100, 18, 0); },
         G("<ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
           "<vICMS>0.00</vICMS></ICMS51>"),
         cst51, {}},
        {"cst51_sem_aliquotas_sem_vICMS", 4.0, kNormal,
         [](TICMS& i) { i.CST = cst51; i.modBC = TdfeDeterminacaoBaseIcms::dbiValorOperacao; },
         G("<ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC></ICMS51>"), cst51, {}},
        {"cst51_310_diferimento", 3.1, kNormal,
         [](TICMS& i) {
             // 18% of 100 is 18.00, half of it is deferred, and 9.00 remains as vICMS. The three
             // deferral tags go between pICMS and vICMS.
             i.CST = cst51; Proprio(i, 100, 18, 9); i.vICMSOp = C(18); i.pDif = C(50); i.vICMSDif = C(9);
         },
         G("<ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
           "<vICMSOp>18.00</vICMSOp><pDif>50.0000</pDif><vICMSDif>9.00</vICMSDif><vICMS>9.00</vICMS></ICMS51>"),
         cst51, {}},
        {"cst51_200_sem_diferimento", 2.0, kNormal,
         [](TICMS& i) {
             // The deferral fields are filled as in the 3.10 row but have no tags in 2.00, so just
             // the remaining 9.00 is reported.
             i.CST = cst51; Proprio(i, 100, 18, 9); i.vICMSOp = C(18); i.pDif = C(50); i.vICMSDif = C(9);
         },
         G("<ICMS51><orig>0</orig><CST>51</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.00</pICMS>"
           "<vICMS>9.00</vICMS></ICMS51>"),
         cst51, {}},
        {"cst60_310_retido", 3.1, kNormal,
         [](TICMS& i) { i.CST = cst60; i.vBCSTRet = C(5); i.vICMSSTRet = C(0.9); },
         G("<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>5.00</vBCSTRet><vICMSSTRet>0.90</vICMSSTRet></ICMS60>"),
         cst60, {}},
        {"cst60_400_retido_fica_ICMS60_com_pST", 4.0, kNormal,
         [](TICMS& i) { i.CST = cst60; i.vBCSTRet = C(5); i.pST = C(18); i.vICMSSTRet = C(0.9); },
         G("<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>5.00</vBCSTRet><pST>18.0000</pST>"
           "<vICMSSTRet>0.90</vICMSSTRet></ICMS60>"),
         cst60, {}},
        {"cst60_400_pST_zero_escrito", 4.0, kNormal,
         [](TICMS& i) { i.CST = cst60; i.vBCSTRet = C(5); i.vICMSSTRet = C(0.9); },
         G("<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>5.00</vBCSTRet><pST>0.0000</pST>"
           "<vICMSSTRet>0.90</vICMSSTRet></ICMS60>"),
         cst60, {}},
        {"cst60_400_FCPSTRet", 4.0, kNormal,
         [](TICMS& i) { i.CST = cst60; i.vBCFCPSTRet = C(5); i.pFCPSTRet = C(2); i.vFCPSTRet = C(0.1); },
         G("<ICMS60><orig>0</orig><CST>60</CST><vBCFCPSTRet>5.00</vBCFCPSTRet><pFCPSTRet>2.0000</pFCPSTRet>"
           "<vFCPSTRet>0.10</vFCPSTRet></ICMS60>"),
         cst60, {}},
        {"cst60_400_com_destino_vira_ICMSST", 4.0, kNormal,
         [](TICMS& i) {
             // The destination amounts decide the variant: in 4.00 they turn cst60 into ICMSST and
             // the model is left with cstRep60. The 3.10 row that follows keeps ICMS60, drops the
             // destination base and leaves the CST alone.
             i.CST = cst60; i.vBCSTRet = C(5); i.vICMSSTRet = C(0.9); i.vBCSTDest = C(10);
             i.vICMSSTDest = C(1.8);
         },
         G("<ICMSST><orig>0</orig><CST>60</CST><vBCSTRet>5.00</vBCSTRet><vICMSSTRet>0.90</vICMSSTRet>"
           "<vBCSTDest>10.00</vBCSTDest><vICMSSTDest>1.80</vICMSSTDest></ICMSST>"),
         cstRep60, {}},
        {"cst60_310_com_destino_fica_cst60", 3.1, kNormal,
         [](TICMS& i) { i.CST = cst60; i.vBCSTRet = C(5); i.vICMSSTRet = C(0.9); i.vBCSTDest = C(10); },
         G("<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>5.00</vBCSTRet><vICMSSTRet>0.90</vICMSSTRet></ICMS60>"),
         cst60, {}},
        {"cstRep60_310_vira_ICMS60", 3.1, kNormal,
         [](TICMS& i) { i.CST = cstRep60; i.vBCSTRet = C(5); i.vICMSSTRet = C(0.9); },
         G("<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>5.00</vBCSTRet><vICMSSTRet>0.90</vICMSSTRet></ICMS60>"),
         cstRep60, {}},
        {"cstRep60_310_com_destino_alerta", 3.1, kNormal,
         [](TICMS& i) { i.CST = cstRep60; i.vBCSTRet = C(5); i.vICMSSTRet = C(0.9); i.vBCSTDest = C(10); },
         G("<ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>5.00</vBCSTRet><vICMSSTRet>0.90</vICMSSTRet></ICMS60>"),
         cstRep60, {"ID:N10b/ICMSST"}},
        {"cst70_400", 4.0, kNormal,
         [](TICMS& i) { i.CST = cst70; Proprio(i, 90, 18, 16.2); i.pRedBC = C(10); ST(i, 130, 18, 7.2); },
         G("<ICMS70><orig>0</orig><CST>70</CST><modBC>3</modBC><pRedBC>10.0000</pRedBC><vBC>90.00</vBC>"
           "<pICMS>18.0000</pICMS><vICMS>16.20</vICMS><modBCST>4</modBCST><vBCST>130.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST></ICMS70>"),
         cst70, {}},
        {"cst70_300_desoneracao", 3.0, kNormal,
         [](TICMS& i) {
             // 100 reduced by 10% is 90, and 18% of it is 16.20. 18% of 130 is 23.40, which less
             // 16.20 gives the 7.20 of vICMSST.
             i.CST = cst70; Proprio(i, 90, 18, 16.2); i.pRedBC = C(10); ST(i, 130, 18, 7.2);
             // Layout 3.00 lies between two limits: the relief pair is already written, while
             // rates still have two decimals. A change that merges both limits at 3.10 fails here.
             i.vICMSDeson = C(2); i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiOutros;
         },
         G("<ICMS70><orig>0</orig><CST>70</CST><modBC>3</modBC><pRedBC>10.00</pRedBC><vBC>90.00</vBC>"
           "<pICMS>18.00</pICMS><vICMS>16.20</vICMS><modBCST>4</modBCST><vBCST>130.00</vBCST>"
           "<pICMSST>18.00</pICMSST><vICMSST>7.20</vICMSST><vICMSDeson>2.00</vICMSDeson>"
           "<motDesICMS>9</motDesICMS></ICMS70>"),
         cst70, {}},
        {"cst90_400_FCP_traz_o_bloco_proprio", 4.0, kNormal,
         [](TICMS& i) {
             // Base, rate and amount stay zero, yet the whole own block is expected because FCP is
             // filled. Compare cst90_zerado, where nothing is filled and just orig and CST remain.
             i.CST = cst90; i.modBC = TdfeDeterminacaoBaseIcms::dbiValorOperacao; i.pFCP = C(2); i.vFCP = C(2);
         },
         G("<ICMS90><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS>"
           "<vICMS>0.00</vICMS><vBCFCP>0.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>2.00</vFCP></ICMS90>"),
         cst90, {}},
        {"cst90_zerado", 4.0, kNormal, [](TICMS& i) { i.CST = cst90; },
         G("<ICMS90><orig>0</orig><CST>90</CST></ICMS90>"), cst90, {}},
        // The optional blocks a document read held with amounts of zero go
        // back as read, their codes with them.
        {"cst90_400_blocos_lidos_de_zeros", 4.0, kNormal,
         [](TICMS& i) {
             // The codes are set to values other than their defaults, so the row also shows that
             // they survive when every amount beside them is zero.
             i.CST = cst90; i.modBC = TdfeDeterminacaoBaseIcms::dbiValorOperacao;
             i.modBCST = TdfeDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
             // These flags are what separates this row from cst90_zerado. They bring back the
             // base, rate and amount tags but no FCP tags, which stay out at zero.
             i.BlocoProprioLido = i.BlocoSTLido = true;
         },
         G("<ICMS90><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS>"
           "<vICMS>0.00</vICMS><modBCST>4</modBCST><vBCST>0.00</vBCST><pICMSST>0.0000</pICMSST>"
           "<vICMSST>0.00</vICMSST></ICMS90>"),
         cst90, {}},
        // Every rate of the ST block keeps the four decimals the layout
        // allows from 3.10, in ICMS90 and ICMSPart too.
        {"cst90_310_ST_pMVAST_quatro_casas_e_desoneracao", 3.1, kNormal,
         [](TICMS& i) {
             // 37.9652 has four significant decimals, so writing it with two would show as 37.97.
             // The own block is left at zero and is therefore missing from the expected text.
             i.CST = cst90; ST(i, 100, 18, 18); i.pMVAST = C(37.9652); i.vICMSDeson = C(1);
             i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiOutros;
         },
         G("<ICMS90><orig>0</orig><CST>90</CST><modBCST>4</modBCST><pMVAST>37.9652</pMVAST><vBCST>100.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>18.00</vICMSST><vICMSDeson>1.00</vICMSDeson>"
           "<motDesICMS>9</motDesICMS></ICMS90>"),
         cst90, {}},
        {"cst90_com_UFST_vira_ICMSPart_completo", 4.0, kNormal,
         [](TICMS& i) {
             // The relief of 1.00 must vanish, as ICMSPart is expected without relief tags. Both
             // blocks appear full of zeros: unlike ICMS90, the sharing group does not leave them
             // out.
             i.CST = cst90; i.UFST = "SP"; i.modBC = TdfeDeterminacaoBaseIcms::dbiValorOperacao;
             i.modBCST = TdfeDeterminacaoBaseIcmsST::dbisMargemValorAgregado; i.vICMSDeson = C(1);
         },
         G("<ICMSPart><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS>"
           "<vICMS>0.00</vICMS><modBCST>4</modBCST><vBCST>0.00</vBCST><pICMSST>0.0000</pICMSST>"
           "<vICMSST>0.00</vICMSST><pBCOp>0.0000</pBCOp><UFST>SP</UFST></ICMSPart>"),
         cstPart90, {}},
        {"cst90_com_UFST_200_pBCOp_zero_alerta", 2.0, kNormal,
         [](TICMS& i) {
             // The same zero pBCOp that passes silently in the 4.00 row raises an alert in 2.00.
             // The tag is written all the same, so an alert does not mean a missing tag.
             i.CST = cst90; i.UFST = "SP"; i.modBC = TdfeDeterminacaoBaseIcms::dbiValorOperacao;
             i.modBCST = TdfeDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
         },
         G("<ICMSPart><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>0.00</vBC><pICMS>0.00</pICMS>"
           "<vICMS>0.00</vICMS><modBCST>4</modBCST><vBCST>0.00</vBCST><pICMSST>0.00</pICMSST>"
           "<vICMSST>0.00</vICMSST><pBCOp>0.00</pBCOp><UFST>SP</UFST></ICMSPart>"),
         cstPart90, {"ID:N25/pBCOp"}},
        {"cstPart90_sem_UFST_alerta", 3.1, kNormal, [](TICMS& i) { i.CST = cstPart90; i.pBCOp = C(0); },
         G("<ICMSPart><orig>0</orig><CST>90</CST><modBC>0</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS>"
           "<vICMS>0.00</vICMS><modBCST>0</modBCST><vBCST>0.00</vBCST><pICMSST>0.0000</pICMSST>"
           "<vICMSST>0.00</vICMSST><pBCOp>0.0000</pBCOp><UFST/></ICMSPart>"),
         cstPart90, {"ID:N24/UFST"}},
        {"cst80_sem_grupo_no_leiaute", 4.0, kNormal, [](TICMS& i) { i.CST = cst80; },
         G("<ICMS80><orig>0</orig><CST>80</CST></ICMS80>"), cst80, {"ID:N12/CST"}},
        {"cstICMSSN_sem_grupo_no_leiaute", 4.0, kNormal, [](TICMS& i) { i.CST = cstICMSSN; },
         G("<ICMS><orig>0</orig><CST>SN</CST></ICMS>"), cstICMSSN, {"ID:N12/CST"}},
        {"cstVazio_CST_vazio", 4.0, kNormal, [](TICMS& i) { i.CST = cstVazio; },
         G("<ICMS><orig>0</orig><CST/></ICMS>"), cstVazio, {"ID:N12/CST"}},
        {"excesso_de_receita_segue_o_CST", 4.0, TdfeCRT::crtSimplesExcessoReceita,
         [](TICMS& i) { i.CST = cst41; i.CSOSN = csosn101; },
         G("<ICMS40><orig>0</orig><CST>41</CST></ICMS40>"), cst41, {}},

        // Simples Nacional
        {"csosn101", 3.1, kSimples,
         [](TICMS& i) { i.CSOSN = csosn101; i.pCredSN = C(1.25); i.vCredICMSSN = C(1.25); },
         G("<ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>1.2500</pCredSN><vCredICMSSN>1.25</vCredICMSSN>"
           "</ICMSSN101>"),
         std::nullopt, {}},
        {"csosn400_ignora_o_CST", 4.0, kSimples,
         [](TICMS& i) { i.CSOSN = csosn400; i.CST = cst60; i.vBCSTDest = C(10); },
         G("<ICMSSN102><orig>0</orig><CSOSN>400</CSOSN></ICMSSN102>"), cst60, {}},
        {"csosn103", 2.0, kSimples, [](TICMS& i) { i.CSOSN = csosn103; },
         G("<ICMSSN102><orig>0</orig><CSOSN>103</CSOSN></ICMSSN102>"), std::nullopt, {}},
        {"csosn201_400_FCPST", 4.0, kSimples,
         [](TICMS& i) {
             // 2% of 140 gives the 2.80 of vFCPST. As in the cst30 row, the unset vBCFCPST is
             // written as 0.00 beside it. The credit pair follows the ST block.
             i.CSOSN = csosn201; ST(i, 140, 18, 7.2); i.pFCPST = C(2); i.vFCPST = C(2.8); i.pCredSN = C(1.25);
             i.vCredICMSSN = C(1.25);
         },
         G("<ICMSSN201><orig>0</orig><CSOSN>201</CSOSN><modBCST>4</modBCST><vBCST>140.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST><vBCFCPST>0.00</vBCFCPST><pFCPST>2.0000</pFCPST>"
           "<vFCPST>2.80</vFCPST><pCredSN>1.2500</pCredSN><vCredICMSSN>1.25</vCredICMSSN></ICMSSN201>"),
         std::nullopt, {}},
        {"csosn202_200", 2.0, kSimples, [](TICMS& i) { i.CSOSN = csosn202; ST(i, 140, 18, 7.2); },
         G("<ICMSSN202><orig>0</orig><CSOSN>202</CSOSN><modBCST>4</modBCST><vBCST>140.00</vBCST>"
           "<pICMSST>18.00</pICMSST><vICMSST>7.20</vICMSST></ICMSSN202>"),
         std::nullopt, {}},
        {"csosn203_310", 3.1, kSimples, [](TICMS& i) { i.CSOSN = csosn203; ST(i, 140, 18, 7.2); },
         G("<ICMSSN202><orig>0</orig><CSOSN>203</CSOSN><modBCST>4</modBCST><vBCST>140.00</vBCST>"
           "<pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST></ICMSSN202>"),
         std::nullopt, {}},
        {"csosn500_400_pST_no_bloco_retido", 4.0, kSimples,
         [](TICMS& i) { i.CSOSN = csosn500; i.vBCSTRet = C(5); i.vICMSSTRet = C(0.9); },
         G("<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>5.00</vBCSTRet><pST>0.0000</pST>"
           "<vICMSSTRet>0.90</vICMSSTRet></ICMSSN500>"),
         std::nullopt, {}},
        {"csosn500_310", 3.1, kSimples,
         [](TICMS& i) { i.CSOSN = csosn500; i.vBCSTRet = C(5); i.vICMSSTRet = C(0.9); i.pST = C(18); },
         G("<ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>5.00</vBCSTRet><vICMSSTRet>0.90</vICMSSTRet>"
           "</ICMSSN500>"),
         std::nullopt, {}},
        {"csosn900_FCPST_traz_o_bloco_ST", 4.0, kSimples,
         [](TICMS& i) {
             // Just the FCPST values are filled, and they must pull in the whole ST block with
             // zeros, the way FCP pulls in the own block for cst90.
             i.CSOSN = csosn900; i.modBCST = TdfeDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
             i.pFCPST = C(2); i.vFCPST = C(2);
         },
         G("<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><modBCST>4</modBCST><vBCST>0.00</vBCST>"
           "<pICMSST>0.0000</pICMSST><vICMSST>0.00</vICMSST><vBCFCPST>0.00</vBCFCPST><pFCPST>2.0000</pFCPST>"
           "<vFCPST>2.00</vFCPST></ICMSSN900>"),
         std::nullopt, {}},
        {"csosn900_proprio_sem_credito", 3.1, kSimples,
         [](TICMS& i) { i.CSOSN = csosn900; Proprio(i, 100, 18, 18); i.pRedBC = C(5); },
         G("<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><modBC>3</modBC><vBC>100.00</vBC>"
           "<pRedBC>5.0000</pRedBC><pICMS>18.0000</pICMS><vICMS>18.00</vICMS></ICMSSN900>"),
         std::nullopt, {}},
        {"csosn900_310_bloco_proprio_lido_de_zeros", 3.1, kSimples,
         [](TICMS& i) {
             // The flag alone brings the own block back in ICMSSN900. The ST block and the credit
             // pair, neither flagged nor filled, stay out.
             i.CSOSN = csosn900; i.modBC = TdfeDeterminacaoBaseIcms::dbiValorOperacao; i.BlocoProprioLido = true;
         },
         G("<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><modBC>3</modBC><vBC>0.00</vBC><pICMS>0.0000</pICMS>"
           "<vICMS>0.00</vICMS></ICMSSN900>"),
         std::nullopt, {}},
        {"csosn900_credito", 2.0, kSimples,
         [](TICMS& i) { i.CSOSN = csosn900; i.pCredSN = C(2); i.vCredICMSSN = C(3); },
         G("<ICMSSN900><orig>0</orig><CSOSN>900</CSOSN><pCredSN>2.00</pCredSN><vCredICMSSN>3.00</vCredICMSSN>"
           "</ICMSSN900>"),
         std::nullopt, {}},
        {"csosnVazio_sem_grupo_no_leiaute", 4.0, kSimples, [](TICMS& i) { i.CSOSN = csosnVazio; },
         G("<ICMSSN><orig>0</orig><CSOSN>0</CSOSN></ICMSSN>"), std::nullopt, {"ID:N12a/CSOSN"}},
    };
}

// googletest finds this overload by argument lookup, so it must stay in the same namespace as the
// type. Without it, failures would print the raw bytes of the struct.
void PrintTo(const CasoICMS& c, std::ostream* os) { *os << c.nome; }

// Two TEST_P bodies use this fixture, one for the group alone and one for the complete invoice
// further down, so each row of the table runs as two tests.
class ICMSVariantes : public ::testing::TestWithParam<CasoICMS> {};

// Checks three results of one write: the text, the CST left in the model and the alerts. It then
// repeats the write on the changed model, which fails if the stored CST would choose a different
// group from the one just written.
TEST_P(ICMSVariantes, GrupoCSTNoModeloEAlertas) {
    const CasoICMS& c = GetParam();
    Grupo g(c.versao, 55, c.crt);
    c.preparar(g.Imposto().ICMS);
    // Taken between preparar and the write, because the writer may replace the CST; it is the
    // expected value for rows that name none.
    const TdfeCSTIcms cstAntes = g.Imposto().ICMS.CST;

    // Naming the method through EscritorGrupos gives access to it, while the pointer still has the
    // type of a TNFeW member, which is what TMetodo needs.
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoICMS), c.esperado);
    EXPECT_EQ(g.Imposto().ICMS.CST, c.cstDepois.value_or(cstAntes));
    // Comparing the count catches extra alerts that the fragment check below would not notice.
    EXPECT_EQ(g.alertas.size(), c.alertas.size()) << Alertas(g.alertas);
    for (const auto& trecho : c.alertas) EXPECT_TRUE(TemAlerta(g.alertas, {trecho})) << Alertas(g.alertas);

    // The model keeps the group actually written: writing again gives the
    // same group.
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoICMS), c.esperado);
}

// The instantiation covers every TEST_P of the fixture, including the one defined after this line,
// since googletest expands them at start-up.
INSTANTIATE_TEST_SUITE_P(Tabela, ICMSVariantes, ::testing::ValuesIn(CasosICMS()),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(ICMS, SufixoDoGrupoDeRepasse60DependeDoLeiaute) {
    TNFe nfe;
    EscritorGrupos w(nfe);
    // Set after the writer was built and changed again below, so the suffix has to follow the
    // version the model has at the time of the call.
    nfe.infNFe.SetVersao(3.1);
    EXPECT_EQ(w.SufixoGrupoICMS(TdfeCSTIcms::cstRep60), "60");
    nfe.infNFe.SetVersao(4.0);
    // Same CST as above, now with the suffix ST. This is why cstRep60 ends up in an ICMS60 element
    // in 3.10 and in ICMSST in 4.00.
    EXPECT_EQ(w.SufixoGrupoICMS(TdfeCSTIcms::cstRep60), "ST");
    EXPECT_EQ(w.SufixoGrupoICMS(TdfeCSTIcms::cstRep41), "ST");
    EXPECT_EQ(w.SufixoGrupoICMS(TdfeCSTIcms::cstPart90), "Part");
    // cst50 shares the element of cst40, and cst45 gives an empty suffix.
    EXPECT_EQ(w.SufixoGrupoICMS(TdfeCSTIcms::cst50), "40");
    EXPECT_EQ(w.SufixoGrupoICMS(TdfeCSTIcms::cst45), "");
}

TEST(ICMS, UFSTLongaNoGrupoDePartilhaAlertaTamanho) {
    Grupo g(4.0);
    auto& i = g.Imposto().ICMS;
    i.CST = TdfeCSTIcms::cst10;
    // Three letters where the tag takes two. The value still counts as filled, so the sharing
    // group is chosen and cstPart10 stored; the length is reported as an alert instead of stopping
    // the group.
    i.UFST = "SPX";
    g.Escrever(&EscritorGrupos::GerarGrupoICMS);
    EXPECT_EQ(i.CST, TdfeCSTIcms::cstPart10);
    EXPECT_TRUE(TemAlerta(g.alertas, {"ID:N24/UFST", "Tamanho maior"})) << Alertas(g.alertas);
}

// ---------------------------------------------------------------------------
// IPI and II

TEST(IPI, ConsumidorNuncaTemIPI) {
    // Model 65 is what suppresses the group here: CST and base are filled, so neither missing data
    // nor an untouched object can explain the empty result.
    Grupo g(4.0, 65);
    g.Imposto().IPI.CST = TdfeCstIpi::ipi50;
    g.Imposto().IPI.vBC = C(100);
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoIPI), "");
}

TEST(IPI, NaoTributadoConformeOpcaoEEnquadramentoPadrao) {
    Grupo g(3.1);
    g.Imposto().IPI.CST = TdfeCstIpi::ipi52;
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoIPI), "<IPI><cEnq>999</cEnq><IPINT><CST>52</CST></IPINT></IPI>");
    // Writing has a side effect: the default 999 is stored in the model, not just printed, so code
    // that runs later sees it.
    EXPECT_EQ(g.Imposto().IPI.cEnq, "999");
    EXPECT_TRUE(g.alertas.empty());

    Grupo sem(3.1);
    sem.Imposto().IPI.CST = TdfeCstIpi::ipi52;
    // With the option off, the group is left out before the default is applied, which is why cEnq
    // must still be empty on the next line.
    EXPECT_EQ(sem.Escrever(&EscritorGrupos::GerarGrupoIPI, [](auto& o) { o.GerarTagIPIparaNaoTributado = false; }), "");
    EXPECT_EQ(sem.Imposto().IPI.cEnq, "");
}

TEST(IPI, ObjetoIntocadoNaoEscreve) {
    // The IPI object keeps its defaults. Neither a group nor the default 999 may come from it,
    // otherwise every invoice without IPI would gain one.
    Grupo g(4.0);
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoIPI), "");
    EXPECT_EQ(g.Imposto().IPI.cEnq, "");
}

TEST(IPI, ValorEUnidadeJuntosAlertamEEscrevemPorUnidade) {
    Grupo g(4.0);
    auto& ipi = g.Imposto().IPI;
    ipi.CST = TdfeCstIpi::ipi50;
    ipi.cEnq = "101";
    // Fills the rate pair and the unit pair together, which exclude each other. Both lead to the
    // same amount, 10% of 100 and 2 times 5, so vIPI fits whichever form is written.
    ipi.vBC = C(100);
    ipi.pIPI = C(10);
    ipi.qUnid = C(2);
    ipi.vUnid = C(5);
    ipi.vIPI = C(10);
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoIPI),
              "<IPI><cEnq>101</cEnq><IPITrib><CST>50</CST><qUnid>2.0000</qUnid><vUnid>5.0000</vUnid>"
              "<vIPI>10.00</vIPI></IPITrib></IPI>");
    // Stops the test unless there is exactly one alert, so the conflict is reported once and
    // brings no others with it.
    ASSERT_EQ(g.alertas.size(), 1u);
    EXPECT_TRUE(TemAlerta(g.alertas, {"ID:O07/IPITrib", "As TAG <vBC> e <pIPI> não podem ser informadas em "
                                                        "conjunto com as TAG <qUnid> e <vUnid>"}));
}

TEST(IPI, ClasseDeEnquadramentoSomenteAte310) {
    // Fills two documents with identical data, so any difference in the texts below comes from the
    // layout alone.
    auto preparar = [](TIPI& ipi) {
        // Goes to IPITrib, while 52 and 53 elsewhere in these tests go to IPINT. cEnq is left
        // empty, so both texts also show the default 999.
        ipi.CST = TdfeCstIpi::ipi99;
        ipi.clEnq = "00001";
        ipi.CNPJProd = "11222333000181";
        ipi.cSelo = "SELO1";
        ipi.qSelo = 3;
        ipi.vBC = C(100);
        ipi.pIPI = C(10);
        ipi.vIPI = C(10);
    };
    Grupo v310(3.1);
    preparar(v310.Imposto().IPI);
    EXPECT_EQ(v310.Escrever(&EscritorGrupos::GerarGrupoIPI),
              "<IPI><clEnq>00001</clEnq><CNPJProd>11222333000181</CNPJProd><cSelo>SELO1</cSelo><qSelo>3</qSelo>"
              "<cEnq>999</cEnq><IPITrib><CST>99</CST><vBC>100.00</vBC><pIPI>10.0000</pIPI><vIPI>10.00</vIPI>"
              "</IPITrib></IPI>");
    // Compared with the 3.10 text, just clEnq disappears; producer, seal and amounts stay the
    // same, and the tags keep their order.
    Grupo v400(4.0);
    preparar(v400.Imposto().IPI);
    EXPECT_EQ(v400.Escrever(&EscritorGrupos::GerarGrupoIPI),
              "<IPI><CNPJProd>11222333000181</CNPJProd><cSelo>SELO1</cSelo><qSelo>3</qSelo>"
              "<cEnq>999</cEnq><IPITrib><CST>99</CST><vBC>100.00</vBC><pIPI>10.0000</pIPI><vIPI>10.00</vIPI>"
              "</IPITrib></IPI>");
}

TEST(II, CFOPDeImportacaoOuValores) {
    // The group as a whole, with its four tags written even when they are zero.
    const std::string zeros = "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>";
    struct Caso { std::string cfop; double vII; std::string esperado; };
    // An import CFOP brings the group even with zeros, and a leading space must not hide it. With
    // 5102 the group depends on the values: nothing for zero, the full group once vII is 7.50.
    for (const Caso& c : {Caso{"3102", 0, zeros}, Caso{" 3102", 0, zeros}, Caso{"5102", 0, ""},
                          Caso{"5102", 7.5,
                               "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>7.50</vII><vIOF>0.00</vIOF></II>"}}) {
        Grupo g(4.0);
        g.Item().Prod.CFOP = c.cfop;
        g.Imposto().II.vII = C(c.vII);
        // The brackets make the leading space of " 3102" visible in a failure message.
        EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoII), c.esperado) << "[" << c.cfop << "]";
    }
}

// ---------------------------------------------------------------------------
// PIS and COFINS

struct CasoPIS {
    int modelo;
    TdfeCstPis cst;
    bool conflito;   // rate and quantity values together
    std::string esperado;
    // Concerns the conflict alert of PISOutr alone. pis03 has both kinds of values too but expects
    // false, since PISQtde simply writes the quantity form.
    bool alerta;
};

TEST(PIS, FormaPorModeloCSTEValores) {
    using enum TdfeCstPis;
    // 3 times 0.50 is 1.50. With both kinds of values filled, the quantity form is the one
    // written, for either model.
    const std::string outrQtde = "<PIS><PISOutr><CST>99</CST><qBCProd>3.0000</qBCProd><vAliqProd>0.5000</vAliqProd>"
                                 "<vPIS>1.50</vPIS></PISOutr></PIS>";
    // The zero rows show where the models part: 65 leaves out pis01 and pis99 when nothing is
    // filled but still writes pis07 and pis49, while 55 writes pis01 with zeros.
    const std::vector<CasoPIS> casos = {
        {55, pis01, false, "<PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISAliq></PIS>",
         false},
        {65, pis01, false, "", false},
        {55, pis07, false, "<PIS><PISNT><CST>07</CST></PISNT></PIS>", false},
        {65, pis07, false, "<PIS><PISNT><CST>07</CST></PISNT></PIS>", false},
        {65, pis49, false, "<PIS><PISOutr><CST>49</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISOutr></PIS>",
         false},
        {65, pis99, false, "", false},
        {55, pis99, true, outrQtde, true},
        {65, pis99, true, outrQtde, true},
        {55, pis03, true, "<PIS><PISQtde><CST>03</CST><qBCProd>3.0000</qBCProd><vAliqProd>0.5000</vAliqProd>"
                          "<vPIS>1.50</vPIS></PISQtde></PIS>", false},
    };
    for (const auto& c : casos) {
        Grupo g(4.0, c.modelo);
        auto& pis = g.Imposto().PIS;
        pis.CST = c.cst;
        // Without the conflict nothing but the CST is set, so those rows test the zero amounts.
        if (c.conflito) {
            pis.vBC = C(10);
            pis.pPIS = C(1.65);
            pis.qBCProd = C(3);
            pis.vAliqProd = C(0.5);
            pis.vPIS = C(1.5);
        }
        SCOPED_TRACE(TdfeCstPisToStr(c.cst) + " modelo " + std::to_string(c.modelo));
        EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoPIS), c.esperado);
        // Compares two booleans, so a row with false also fails if the conflict alert appears
        // where it should not.
        EXPECT_EQ(TemAlerta(g.alertas, {"ID:Q05/PISOutr", "As TAG <vBC> e <pPIS> não podem"}), c.alerta)
            << Alertas(g.alertas);
    }
}

TEST(PIS, DuasCasasAntesDe310) {
    // 2.00 gives the rate 1.65 as such, where later layouts would print 1.6500; 1.65% of 100 is
    // the same 1.65 in vPIS.
    Grupo g(2.0);
    auto& pis = g.Imposto().PIS;
    pis.CST = TdfeCstPis::pis01;
    pis.vBC = C(100);
    pis.pPIS = C(1.65);
    pis.vPIS = C(1.65);
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoPIS),
              "<PIS><PISAliq><CST>01</CST><vBC>100.00</vBC><pPIS>1.65</pPIS><vPIS>1.65</vPIS></PISAliq></PIS>");
}

TEST(COFINS, MesmasDecisoesComNomesProprios) {
    Grupo g(4.0);
    auto& c = g.Imposto().COFINS;
    // As with PISOutr, both kinds of values lead to the quantity form: 3 times 0.50 gives the 1.50
    // written. The base of 10 and the rate of 7.6 are left out and reported.
    c.CST = TdfeCstCofins::cof98;
    c.vBC = C(10);
    c.pCOFINS = C(7.6);
    c.qBCProd = C(3);
    c.vAliqProd = C(0.5);
    c.vCOFINS = C(1.5);
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoCOFINS),
              "<COFINS><COFINSOutr><CST>98</CST><qBCProd>3.0000</qBCProd><vAliqProd>0.5000</vAliqProd>"
              "<vCOFINS>1.50</vCOFINS></COFINSOutr></COFINS>");
    EXPECT_TRUE(TemAlerta(g.alertas, {"ID:S05/COFINSOutr", "Grupo PIS outras operações",
                                      "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG "
                                      "<qBCProd> e <vAliqProd>"}))
        << Alertas(g.alertas);

    // The rate form in 3.10: 7.6% of 100 is 7.60, the rate with four decimals and the amount with
    // two.
    Grupo aliq(3.1);
    aliq.Imposto().COFINS.CST = TdfeCstCofins::cof02;
    aliq.Imposto().COFINS.vBC = C(100);
    aliq.Imposto().COFINS.pCOFINS = C(7.6);
    aliq.Imposto().COFINS.vCOFINS = C(7.6);
    EXPECT_EQ(aliq.Escrever(&EscritorGrupos::GerarGrupoCOFINS),
              "<COFINS><COFINSAliq><CST>02</CST><vBC>100.00</vBC><pCOFINS>7.6000</pCOFINS><vCOFINS>7.60</vCOFINS>"
              "</COFINSAliq></COFINS>");
    // The not-taxed form carries the CST and nothing else, in 2.00 as well.
    Grupo nt(2.0);
    nt.Imposto().COFINS.CST = TdfeCstCofins::cof06;
    EXPECT_EQ(nt.Escrever(&EscritorGrupos::GerarGrupoCOFINS), "<COFINS><COFINSNT><CST>06</CST></COFINSNT></COFINS>");
}

TEST(PISST, AliquotaPrimeiroEValorSozinhoNaoEscreve) {
    Grupo ambos(4.0);
    auto& st = ambos.Imposto().PISST;
    // Both kinds of values are filled again, but PISST settles it the other way round from
    // PISOutr: the rate form is written and the quantity dropped, with an alert. 1.65% of 10 is
    // 0.165, given as 0.17.
    st.vBc = C(10);
    st.pPis = C(1.65);
    st.qBCProd = C(3);
    st.vAliqProd = C(0.5);
    st.vPIS = C(0.17);
    EXPECT_EQ(ambos.Escrever(&EscritorGrupos::GerarGrupoPISST),
              "<PISST><vBC>10.00</vBC><pPIS>1.6500</pPIS><vPIS>0.17</vPIS></PISST>");
    EXPECT_TRUE(TemAlerta(ambos.alertas, {"ID:R01/PISST", "Grupo PIS outras operações"})) << Alertas(ambos.alertas);

    // Without a base and rate the quantity form is used: 3 times 0.50 is 1.50.
    Grupo qtde(4.0);
    qtde.Imposto().PISST.qBCProd = C(3);
    qtde.Imposto().PISST.vAliqProd = C(0.5);
    qtde.Imposto().PISST.vPIS = C(1.5);
    EXPECT_EQ(qtde.Escrever(&EscritorGrupos::GerarGrupoPISST),
              "<PISST><qBCProd>3.0000</qBCProd><vAliqProd>0.5000</vAliqProd><vPIS>1.50</vPIS></PISST>");

    // An amount without base, rate or quantity is not enough to open the group, and it is dropped
    // without an alert.
    Grupo soValor(4.0);
    soValor.Imposto().PISST.vPIS = C(1);
    EXPECT_EQ(soValor.Escrever(&EscritorGrupos::GerarGrupoPISST), "");
    EXPECT_TRUE(soValor.alertas.empty());

    Grupo cofins(4.0);
    cofins.Imposto().COFINSST.vBC = C(10);
    cofins.Imposto().COFINSST.pCOFINS = C(7.6);
    // The quantity alone, with vAliqProd still zero, is enough to count as a conflict for
    // COFINSST. The rate form is written here too: 7.6% of 10 is 0.76.
    cofins.Imposto().COFINSST.qBCProd = C(1);
    cofins.Imposto().COFINSST.vCOFINS = C(0.76);
    EXPECT_EQ(cofins.Escrever(&EscritorGrupos::GerarGrupoCOFINSST),
              "<COFINSST><vBC>10.00</vBC><pCOFINS>7.6000</pCOFINS><vCOFINS>0.76</vCOFINS></COFINSST>");
    EXPECT_TRUE(TemAlerta(cofins.alertas, {"ID:T01/COFINSST", "Grupo de COFINS Substituição Tributária"}));
}

// ---------------------------------------------------------------------------
// imposto: service items, ISSQN, ICMSUFDest, vTotTrib, impostoDevol

void ItemDeServico(Grupo& g) {
    // Leaves cSitTrib unset, and the tests rely on that: from 3.10 the item counts as a service by
    // its ISSQN values, while in 2.00 it stays merchandise until a situation is given. 5% of 100
    // is the 5.00 in vISSQN.
    auto& iss = g.Imposto().ISSQN;
    iss.vBC = C(100);
    iss.vAliq = C(5);
    iss.vISSQN = C(5);
    iss.cMunFG = 3550308;
    iss.cListServ = "01.07";
    g.Imposto().PIS.CST = TdfeCstPis::pis07;
    g.Imposto().COFINS.CST = TdfeCstCofins::cof07;
    // IPI is filled so that tests can tell layouts that write it beside ISSQN, as 3.10 does, from
    // 2.00, which leaves it out.
    g.Imposto().IPI.CST = TdfeCstIpi::ipi53;
}

TEST(Imposto, ItemDeServicoEm310TemIPIEISSQN) {
    Grupo g(3.1);
    ItemDeServico(g);
    // An import CFOP would bring an II group on merchandise, as the 2.00 test below shows. The
    // expected text has neither II nor ICMS, since this is a service item.
    g.Item().Prod.CFOP = "3102";
    g.Imposto().ISSQN.cServico = "1234";
    // Written as code 2. indISS is not set by the test and still comes out as 1, from the default
    // of the model.
    g.Imposto().ISSQN.indIncentivo = TdfeindIncentivo::iiNao;
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoImposto),
              "<imposto><IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"
              "<ISSQN><vBC>100.00</vBC><vAliq>5.0000</vAliq><vISSQN>5.00</vISSQN><cMunFG>3550308</cMunFG>"
              "<cListServ>01.07</cListServ><indISS>1</indISS><cServico>1234</cServico>"
              "<indIncentivo>2</indIncentivo></ISSQN>"
              "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto>");
    EXPECT_TRUE(g.alertas.empty()) << Alertas(g.alertas);
}

TEST(Imposto, MesmoItemEm200SemSituacaoEhMercadoria) {
    Grupo g(2.0);
    ItemDeServico(g);
    // These tests give the 2.00 service code without a dot, 107, where 3.10 and 4.00 use 01.07.
    g.Imposto().ISSQN.cListServ = "107";
    g.Item().Prod.CFOP = "3102";
    g.Imposto().ICMS.CST = TdfeCSTIcms::cst41;
    // Merchandise in spite of the filled ISSQN: ICMS, IPI and, because of CFOP 3102, II with zeros
    // are written, and no ISSQN.
    const std::string xml = g.Escrever(&EscritorGrupos::GerarGrupoImposto);
    EXPECT_EQ(xml,
              "<imposto><ICMS><ICMS40><orig>0</orig><CST>41</CST></ICMS40></ICMS>"
              "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"
              "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>"
              "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto>");

    // With a service tax situation it is a service item of layout 2.00:
    // ISSQN with cSitTrib, and no IPI (which 2.00 does not allow beside it).
    g.Imposto().ISSQN.cSitTrib = TdfeISSQNcSitTrib::ISSQNcSitTribNORMAL;
    // The same model, written again after one more field was set: ICMS and II are gone along with
    // IPI, and ISSQN takes the first place.
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoImposto),
              "<imposto><ISSQN><vBC>100.00</vBC><vAliq>5.00</vAliq><vISSQN>5.00</vISSQN><cMunFG>3550308</cMunFG>"
              "<cListServ>107</cListServ><cSitTrib>N</cSitTrib></ISSQN>"
              "<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS></imposto>");
}

TEST(Imposto, ISSQNEm300SemSituacaoNemCamposDe310) {
    Grupo g(3.0);
    ItemDeServico(g);
    // Makes a point of filling a field of 2.00 and, two lines down, one of 3.10. Layout 3.00 takes
    // neither, so cListServ must be the last tag in the group.
    g.Imposto().ISSQN.cSitTrib = TdfeISSQNcSitTrib::ISSQNcSitTribRETIDA;
    g.Imposto().ISSQN.cListServ = "0107";
    g.Imposto().ISSQN.vDeducao = C(1);
    const std::string xml = g.Escrever(&EscritorGrupos::GerarGrupoImposto);
    // Matching the closing tag right after cListServ proves that neither cSitTrib nor vDeducao
    // follows it; the rest of the item is not under test.
    EXPECT_NE(xml.find("<cListServ>0107</cListServ></ISSQN>"), std::string::npos) << xml;
}

TEST(Imposto, ItemDeServicoSemValoresAindaTemISSQN) {
    // The service group takes the place of ICMS, so an empty one is still
    // written and its missing values reported.
    Grupo g(2.0);
    // The situation alone makes this a service item, with every ISSQN value still at its default.
    g.Imposto().ISSQN.cSitTrib = TdfeISSQNcSitTrib::ISSQNcSitTribISENTA;
    g.Imposto().PIS.CST = TdfeCstPis::pis07;
    g.Imposto().COFINS.CST = TdfeCstCofins::cof07;
    EXPECT_NE(g.Escrever(&EscritorGrupos::GerarGrupoImposto)
                  .find("<imposto><ISSQN><vBC>0.00</vBC><vAliq>0.00</vAliq><vISSQN>0.00</vISSQN>"
                        "<cMunFG>0000000</cMunFG><cListServ/><cSitTrib>I</cSitTrib></ISSQN>"),
              std::string::npos);
    // The unset municipality is padded to seven zeros and reported as invalid, while the empty
    // service code is reported as missing.
    EXPECT_TRUE(TemAlerta(g.alertas, {"ID:U05/cMunFG", "Conteúdo inválido"})) << Alertas(g.alertas);
    EXPECT_TRUE(TemAlerta(g.alertas, {"ID:U06/cListServ", "Nenhum valor informado"})) << Alertas(g.alertas);
}

TEST(Imposto, ListaDeServicosConferidaSoComAOpcao) {
    // validar switches the option on and alerta tells whether the code must then be reported.
    // 99.99 is run both ways, so the option alone makes the difference.
    struct Caso { std::string item; bool validar; bool alerta; };
    for (const Caso& c : {Caso{"01.07", true, false}, Caso{"99.99", true, true}, Caso{"99.99", false, false}}) {
        Grupo g(4.0);
        ItemDeServico(g);
        g.Imposto().ISSQN.cListServ = c.item;
        // Capturing by reference is fine here, as Escrever calls the function before it returns
        // and does not keep it.
        g.Escrever(&EscritorGrupos::GerarGrupoImposto, [&](auto& o) { o.ValidarListaServicos = c.validar; });
        EXPECT_EQ(TemAlerta(g.alertas, {"ID:U06/cListServ", "Conteúdo inválido"}), c.alerta)
            << c.item << "\n" << Alertas(g.alertas);
    }
}

TEST(Imposto, MunicipioDoISSQNInvalidoAlertaEEscreve) {
    Grupo g(4.0);
    ItemDeServico(g);
    // Seven digits long, so it is the value and not the length that is refused. It still goes into
    // the XML unchanged.
    g.Imposto().ISSQN.cMunFG = 1234567;
    const std::string xml = g.Escrever(&EscritorGrupos::GerarGrupoImposto);
    EXPECT_NE(xml.find("<cMunFG>1234567</cMunFG>"), std::string::npos);
    EXPECT_TRUE(TemAlerta(g.alertas, {"ID:U05/cMunFG", "Conteúdo inválido"})) << Alertas(g.alertas);
}

TEST(Imposto, VendaInterestadualPorLeiaute) {
    // Fills the same sale for several layouts, so the tests below differ just in the version or in
    // the one field they change afterwards.
    auto preparar = [](Grupo& g) {
        g.Imposto().ICMS.CST = TdfeCSTIcms::cst41;
        g.Imposto().PIS.CST = TdfeCstPis::pis07;
        g.Imposto().COFINS.CST = TdfeCstCofins::cof07;
        g.Imposto().vTotTrib = C(12.34);
        auto& d = g.Imposto().ICMSUFDest;
        d.vBCUFDest = C(100);
        // Filled for each layout, but 3.10 has no tag for it: there the text goes straight from
        // vBCUFDest to pFCPUFDest.
        d.vBCFCPUFDest = C(100);
        d.pFCPUFDest = C(2);
        d.pICMSUFDest = C(18);
        d.pICMSInter = C(12);
        d.pICMSInterPart = C(100);
        d.vFCPUFDest = C(2);
        // The rates differ by 18 - 12 = 6 points, so 100 yields 6.00. With a share of 100% all of
        // it goes to the destination and 0.00 is left for vICMSUFRemet, whose tag is written all
        // the same.
        d.vICMSUFDest = C(6);
        d.vICMSUFRemet = C(0);
    };
    // vTotTrib comes before the ICMS group, although it is set after it.
    const std::string cabeca = "<imposto><vTotTrib>12.34</vTotTrib><ICMS><ICMS40><orig>0</orig><CST>41</CST>"
                               "</ICMS40></ICMS><PIS><PISNT><CST>07</CST></PISNT></PIS>"
                               "<COFINS><COFINSNT><CST>07</CST></COFINSNT></COFINS>";
    // Shared by 3.10 and 4.00. pICMSInter keeps two decimals, 12.00, while the rates around it
    // have four.
    const std::string resto = "<pFCPUFDest>2.0000</pFCPUFDest><pICMSUFDest>18.0000</pICMSUFDest>"
                              "<pICMSInter>12.00</pICMSInter><pICMSInterPart>100.0000</pICMSInterPart>"
                              "<vFCPUFDest>2.00</vFCPUFDest><vICMSUFDest>6.00</vICMSUFDest>"
                              "<vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest></imposto>";
    Grupo v400(4.0);
    preparar(v400);
    EXPECT_EQ(v400.Escrever(&EscritorGrupos::GerarGrupoImposto),
              cabeca + "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest>" + resto);
    Grupo v310(3.1);
    preparar(v310);
    EXPECT_EQ(v310.Escrever(&EscritorGrupos::GerarGrupoImposto), cabeca + "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest>" + resto);

    // The group came with layout 3.10; and it needs the sharing percentage.
    Grupo v200(2.0);
    preparar(v200);
    EXPECT_EQ(v200.Escrever(&EscritorGrupos::GerarGrupoImposto).find("ICMSUFDest"), std::string::npos);
    Grupo semPartilha(4.0);
    preparar(semPartilha);
    // The other fields stay filled, so a zero sharing percentage on its own is shown to suppress
    // the group.
    semPartilha.Imposto().ICMSUFDest.pICMSInterPart = C(0);
    // A zero vTotTrib has no tag, unlike the amounts inside a group, which are written as 0.00.
    semPartilha.Imposto().vTotTrib = C(0);
    const std::string xml = semPartilha.Escrever(&EscritorGrupos::GerarGrupoImposto);
    EXPECT_EQ(xml.find("ICMSUFDest"), std::string::npos);
    EXPECT_EQ(xml.find("vTotTrib"), std::string::npos);
}

TEST(ImpostoDevol, PercentualDevolvidoComIPI) {
    Grupo g(4.0);
    // The percentage is written with two decimals, 50.00, even in 4.00, where tax rates have four.
    g.Item().pDevol = C(50);
    g.Item().vIPIDevol = C(5);
    EXPECT_EQ(g.Escrever(&EscritorGrupos::GerarGrupoImpostoDevol),
              "<impostoDevol><pDevol>50.00</pDevol><IPI><vIPIDevol>5.00</vIPIDevol></IPI></impostoDevol>");

    Grupo v200(2.0);
    v200.Item().pDevol = C(50);
    EXPECT_EQ(v200.Escrever(&EscritorGrupos::GerarGrupoImpostoDevol), "");
    // No returned percentage means no group, although the layout has one.
    Grupo semDevolucao(4.0);
    EXPECT_EQ(semDevolucao.Escrever(&EscritorGrupos::GerarGrupoImpostoDevol), "");
}

// ---------------------------------------------------------------------------
// Whole invoices, signed and validated against the official schema of their
// layout. Wherever the writer raises no alert the schema must accept the
// document.

// Every ICMS case in a complete invoice of its own layout.
TEST_P(ICMSVariantes, NoDocumentoCompletoSemAlertaOSchemaAceita) {
    const CasoICMS& c = GetParam();
    // Compares against a range around 3.0, as the version is a double. It takes out the rows of
    // layout 3.00, which are covered by the group test alone.
    if (c.versao > 2.9 && c.versao < 3.05) GTEST_SKIP() << "layout 3.00 has no published schema";
    nfe_teste::FixarFusoHorario();
    TNFe nfe;
    nfe_teste::Preencher(nfe, {55, c.versao, c.crt});
    // Drops the ICMS that Preencher put into the item, so the row starts from the same defaults as
    // in the group test and no leftover value changes the variant.
    nfe.Det.Items(0).Imposto.ICMS = TICMS();
    c.preparar(nfe.Det.Items(0).Imposto.ICMS);

    const nfe_teste::TResultado r = nfe_teste::Escrever(nfe);
    // Works both ways: a row without expected alerts must be written clean, and a row with some
    // must not be.
    EXPECT_EQ(r.ok, c.alertas.empty()) << r.Alertas();
    std::string erros;
    // Runs for rows with alerts too, but the schema verdict counts only when the writer reported
    // none.
    const bool valido = nfe_teste::AssinarEValidar(r.xml, c.versao, erros);
    if (r.ok) {
        EXPECT_TRUE(valido) << erros << "\n" << r.xml;
    }
}

// One document per model, layout and regime holding one item of every ICMS
// variant of the regime that is free of alerts.
class TodasAsVariantesICMS : public ::testing::TestWithParam<nfe_teste::TCombinacao> {};

// Takes every alert-free row of the regime whatever its own version and writes them all in the
// layout of the combination, so a row made for 4.00 must also give a valid item in the others.
TEST_P(TodasAsVariantesICMS, UmItemPorVarianteValidoNoSchema) {
    const nfe_teste::TCombinacao comb = GetParam();
    nfe_teste::FixarFusoHorario();
    TNFe nfe;
    nfe_teste::Preencher(nfe, comb);
    // A copy and not a reference, because the next line clears the collection it comes from.
    const TDetCollectionItem base = nfe.Det.Items(0);
    nfe.Det.Clear();
    const bool simples = comb.crt == TdfeCRT::crtSimplesNacional;
    for (const CasoICMS& c : CasosICMS()) {
        // Rows with expected alerts are left out, since one of them would spoil the whole
        // document. The rest must be on the same side as the document: Simples rows in Simples,
        // the others elsewhere.
        if (!c.alertas.empty() || (c.crt == kSimples) != simples) continue;
        TDetCollectionItem& det = nfe.Det.Add();
        det = base;
        // Add has already counted the new item, so the first gets number 1. It must follow the
        // assignment of base, which brings along the number of the copied item.
        det.Prod.nItem = nfe.Det.Count();
        det.Imposto.ICMS = TICMS();
        c.preparar(det.Imposto.ICMS);
        // A sharing group gets its percentage, which layout 2.00 requires.
        if (!det.Imposto.ICMS.UFST.empty() && det.Imposto.ICMS.pBCOp.Raw() == 0) det.Imposto.ICMS.pBCOp = C(50);
    }
    // Guards against a filter that lets almost nothing through and makes the test pass on an empty
    // document. The Simples side has the fewer rows, 12 without alerts.
    ASSERT_GT(nfe.Det.Count(), 10);

    const nfe_teste::TResultado r = nfe_teste::Escrever(nfe);
    EXPECT_TRUE(r.ok) << r.Alertas();
    std::string erros;
    EXPECT_TRUE(nfe_teste::AssinarEValidar(r.xml, comb.versao, erros)) << erros;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TodasAsVariantesICMS, ::testing::ValuesIn(nfe_teste::TodasAsCombinacoes()),
                         [](const auto& info) { return nfe_teste::NomeCombinacao(info.param); });

// The other tax groups, each in complete invoices.
struct CasoDocumento {
    const char* nome;
    // Passed to Preencher for the model, layout and regime, and its version then selects the
    // schema.
    nfe_teste::TCombinacao comb;
    // Runs after Preencher has filled a complete invoice, so it changes or adds to those values
    // and must reset a group whose old contents would get in the way.
    std::function<void(TNFe&)> preparar;
    std::string alerta;       // fragment of the expected alert; empty: none expected
    std::string trecho;       // fragment the XML must hold
};

const nfe_teste::TCombinacao k55_200{55, 2.0, TdfeCRT::crtRegimeNormal};
const nfe_teste::TCombinacao k55_310{55, 3.1, TdfeCRT::crtRegimeNormal};
const nfe_teste::TCombinacao k55_400{55, 4.0, TdfeCRT::crtRegimeNormal};
const nfe_teste::TCombinacao k65_310{65, 3.1, TdfeCRT::crtRegimeNormal};
// Unlike the four above, this one is in the Simples regime, so its items are written by CSOSN and
// the tax groups are also tried beside an ICMSSN group.
const nfe_teste::TCombinacao k65_400{65, 4.0, TdfeCRT::crtSimplesNacional};

// Gives a reference into the document, so assignments through it change the invoice. The item must
// already exist.
TImposto& Imp(TNFe& nfe, int i = 0) { return nfe.Det.Items(i).Imposto; }

// A second item copied from the first.
TDetCollectionItem& NovoItem(TNFe& nfe) {
    // Copied by value before Add, so the source does not depend on where the collection keeps its
    // items once it grows.
    const TDetCollectionItem base = nfe.Det.Items(0);
    TDetCollectionItem& det = nfe.Det.Add();
    det = base;
    // The copy brought the number of the first item with it, so it is renumbered after the
    // assignment; the second item gets 2.
    det.Prod.nItem = nfe.Det.Count();
    return det;
}

// 10% of 21 is the 2.10 in vIPI. clEnq is filled for each layout that uses this function, although
// 4.00 no longer writes it.
void IPIPorAliquota(TNFe& nfe) {
    TIPI& ipi = Imp(nfe).IPI;
    ipi.clEnq = "00001";
    ipi.CNPJProd = "11222333000181";
    ipi.cSelo = "SELO-1";
    ipi.qSelo = 10;
    ipi.CST = TdfeCstIpi::ipi50;
    ipi.vBC = C(21);
    ipi.pIPI = C(10);
    ipi.vIPI = C(2.1);
}

void ItemDeServicoNoDocumento(TNFe& nfe, bool layout200) {
    TImposto& imp = Imp(nfe);
    // Clears the ICMS that Preencher gave the item, since a service item has ISSQN in its place.
    imp.ICMS = TICMS();
    imp.IPI.CST = TdfeCstIpi::ipi53;
    TISSQN& iss = imp.ISSQN;
    // 5% of 21 is 1.05; the ISSQN totals below repeat these figures.
    iss.vBC = C(21);
    iss.vAliq = C(5);
    iss.vISSQN = C(1.05);
    iss.cMunFG = 3550308;
    // The layouts recognise a service differently. 2.00 needs cSitTrib and a code without a dot;
    // the later ones take the dotted code and the extra fields set in the other branch.
    if (layout200) {
        iss.cListServ = "107";
        iss.cSitTrib = TdfeISSQNcSitTrib::ISSQNcSitTribNORMAL;
    } else {
        iss.cListServ = "01.07";
        iss.vDeducao = C(1);
        iss.vISSRet = C(0.5);
        iss.indISS = TdfeindISS::iiExigivel;
        iss.cServico = "0107";
        iss.cMun = 3550308;
        iss.cPais = 1058;
        iss.nProcesso = "123";
        iss.indIncentivo = TdfeindIncentivo::iiNao;
    }
    // The totals must agree with the item: there is no ICMS left, and the base and tax move to
    // ISSQNtot.
    nfe.Total.ICMSTot.vBC = C(0);
    nfe.Total.ICMSTot.vICMS = C(0);
    nfe.Total.ISSQNtot.vServ = C(21);
    nfe.Total.ISSQNtot.vBC = C(21);
    nfe.Total.ISSQNtot.vISS = C(1.05);
    nfe.Total.ISSQNtot.dCompet = nfe_teste::DataEmissao();
}

// Adds four items to the first, giving five, so one document covers each form side by side. The
// totals are left as they were, which the schema accepts because it checks each element and not
// the sums.
void FormasDePISECOFINS(TNFe& nfe) {
    // Item 1 keeps the rate form; the others take quantity, not taxed, and
    // the two forms of other operations.
    {
        TDetCollectionItem& d = NovoItem(nfe);
        // The copied item still holds base and rate. Clearing them first leaves the quantity as
        // the one form filled; 2 times 0.10 gives 0.20, and 2 times 0.30 gives 0.60 for COFINS.
        d.Imposto.PIS = TPIS();
        d.Imposto.PIS.CST = TdfeCstPis::pis03;
        d.Imposto.PIS.qBCProd = C(2);
        d.Imposto.PIS.vAliqProd = C(0.1);
        d.Imposto.PIS.vPIS = C(0.2);
        d.Imposto.COFINS = TCOFINS();
        d.Imposto.COFINS.CST = TdfeCstCofins::cof03;
        d.Imposto.COFINS.qBCProd = C(2);
        d.Imposto.COFINS.vAliqProd = C(0.3);
        d.Imposto.COFINS.vCOFINS = C(0.6);
    }
    {
        // These codes lead to the not-taxed groups, which write the CST alone.
        TDetCollectionItem& d = NovoItem(nfe);
        d.Imposto.PIS = TPIS();
        d.Imposto.PIS.CST = TdfeCstPis::pis06;
        d.Imposto.COFINS = TCOFINS();
        d.Imposto.COFINS.CST = TdfeCstCofins::cof09;
    }
    {
        TDetCollectionItem& d = NovoItem(nfe);
        // Just the CST changes here: the base and rate copied from item 1 stay, giving other
        // operations by rate. They also matter for model 65, which would leave out a zeroed pis99.
        d.Imposto.PIS.CST = TdfeCstPis::pis99;
        d.Imposto.COFINS.CST = TdfeCstCofins::cof49;
    }
    {
        TDetCollectionItem& d = NovoItem(nfe);
        // Other operations by quantity. The reset avoids having the copied rate beside it, which
        // would raise the conflict alert.
        d.Imposto.PIS = TPIS();
        d.Imposto.PIS.CST = TdfeCstPis::pis75;
        d.Imposto.PIS.qBCProd = C(2);
        d.Imposto.PIS.vAliqProd = C(0.1);
        d.Imposto.PIS.vPIS = C(0.2);
        d.Imposto.COFINS = TCOFINS();
        d.Imposto.COFINS.CST = TdfeCstCofins::cof98;
        d.Imposto.COFINS.qBCProd = C(2);
        d.Imposto.COFINS.vAliqProd = C(0.3);
        d.Imposto.COFINS.vCOFINS = C(0.6);
        // PISST goes by rate, 1.65% of 21 being 0.3465, rounded to 0.35. COFINSST goes by
        // quantity, so the two forms of the ST groups are both covered by one item.
        d.Imposto.PISST.vBc = C(21);
        d.Imposto.PISST.pPis = C(1.65);
        d.Imposto.PISST.vPIS = C(0.35);
        d.Imposto.COFINSST.qBCProd = C(2);
        d.Imposto.COFINSST.vAliqProd = C(0.3);
        d.Imposto.COFINSST.vCOFINS = C(0.6);
    }
}

void VendaInterestadual(TNFe& nfe) {
    // Marks the whole operation as interstate, to match the destination group filled in the item.
    nfe.Ide.idDest = TdfeDestinoOperacao::doInterestadual;
    TICMSUFDest& d = Imp(nfe).ICMSUFDest;
    d.vBCUFDest = C(21);
    d.vBCFCPUFDest = C(21);
    d.pFCPUFDest = C(2);
    d.pICMSUFDest = C(18);
    d.pICMSInter = C(12);
    d.pICMSInterPart = C(100);
    // 2% of 21 is 0.42. For the line after it, 18 less 12 leaves 6%, and 6% of 21 is 1.26. The
    // same two amounts go into the invoice totals below.
    d.vFCPUFDest = C(0.42);
    d.vICMSUFDest = C(1.26);
    d.vICMSUFRemet = C(0);
    nfe.Total.ICMSTot.vFCPUFDest = C(0.42);
    nfe.Total.ICMSTot.vICMSUFDest = C(1.26);
}

void Devolucao(TNFe& nfe) {
    // Layout 2.00 has no purpose "return of goods" (nor the returned-goods
    // group).
    if (nfe.infNFe.GetVersao() >= 3) nfe.Ide.finNFe = TdfeFinalidadeNFe::fnDevolucao;
    // Set in 2.00 as well, where the group must not be written; that case checks that nothing
    // stands between the end of imposto and the end of the item.
    nfe.Det.Items(0).pDevol = C(100);
    nfe.Det.Items(0).vIPIDevol = C(2.1);
    nfe.Total.ICMSTot.vIPIDevol = C(2.1);
}

// Reuses the functions above across layouts. The fragment proves what the schema cannot, namely
// that the group in question was written or, with neighbouring tags in one fragment, that nothing
// stands between them.
std::vector<CasoDocumento> CasosDocumento() {
    std::vector<CasoDocumento> casos = {
        {"IPI_aliquota_200", k55_200, IPIPorAliquota, "", "<clEnq>00001</clEnq>"},
        {"IPI_aliquota_310", k55_310, IPIPorAliquota, "", "<clEnq>00001</clEnq>"},
        {"IPI_aliquota_400_sem_clEnq", k55_400, IPIPorAliquota, "", "<pIPI>10.0000</pIPI>"},
        {"IPI_por_unidade_400", k55_400,
         [](TNFe& n) {
             TIPI& ipi = Imp(n).IPI;
             ipi.CST = TdfeCstIpi::ipi00;
             ipi.cEnq = "301";
             // 2 units at 1.50 make the 3.00 of vIPI. Base and rate are not set, so there is no
             // conflict.
             ipi.qUnid = C(2);
             ipi.vUnid = C(1.5);
             ipi.vIPI = C(3);
         },
         "", "<qUnid>2.0000</qUnid><vUnid>1.5000</vUnid>"},
        {"IPI_valor_e_unidade_alerta", k55_400,
         [](TNFe& n) {
             IPIPorAliquota(n);
             // One unit quantity added to the rate values is enough for the conflict alert, with
             // vUnid still zero. The fragment shows that the unit form is then written.
             Imp(n).IPI.qUnid = C(1);
         },
         "ID:O07/IPITrib", "<qUnid>"},
        {"IPINT_310", k55_310, [](TNFe& n) { Imp(n).IPI.CST = TdfeCstIpi::ipi52; }, "", "<IPINT><CST>52</CST>"},
        {"II_importacao_400", k55_400,
         [](TNFe& n) {
             // The import CFOP would bring the group by itself; the values below show that they
             // reach the XML, vIOF last.
             n.Det.Items(0).Prod.CFOP = "3102";
             Imp(n).II.vBc = C(21);
             Imp(n).II.vDespAdu = C(1);
             Imp(n).II.vII = C(2.1);
             Imp(n).II.vIOF = C(0.5);
         },
         "", "<vIOF>0.50</vIOF>"},
        {"II_importacao_200_zeros", k55_200, [](TNFe& n) { n.Det.Items(0).Prod.CFOP = "3102"; }, "",
         "<II><vBC>0.00</vBC>"},
        {"servico_200", k55_200, [](TNFe& n) { ItemDeServicoNoDocumento(n, true); }, "",
         "<cSitTrib>N</cSitTrib>"},
        {"servico_310", k55_310, [](TNFe& n) { ItemDeServicoNoDocumento(n, false); }, "", "<indIncentivo>2"},
        {"servico_400", k55_400, [](TNFe& n) { ItemDeServicoNoDocumento(n, false); }, "",
         "<IPINT><CST>53</CST></IPINT></IPI><ISSQN>"},
        {"servico_400_NFCe", k65_400, [](TNFe& n) { ItemDeServicoNoDocumento(n, false); }, "", "<ISSQN>"},
        {"PIS_COFINS_formas_200", k55_200, FormasDePISECOFINS, "", "<COFINSQtde>"},
        {"PIS_COFINS_formas_310", k55_310, FormasDePISECOFINS, "", "<PISST>"},
        {"PIS_COFINS_formas_400", k55_400, FormasDePISECOFINS, "", "<COFINSST><qBCProd>"},
        {"PIS_COFINS_formas_NFCe_400", k65_400, FormasDePISECOFINS, "", "<PISOutr><CST>99</CST>"},
        {"NFCe_PIS_zerado_sem_grupo", k65_310,
         [](TNFe& n) {
             // Replaces the filled groups with default ones. Model 65 writes neither when zeroed,
             // so imposto must end right after ICMS.
             Imp(n).PIS = TPIS();
             Imp(n).COFINS = TCOFINS();
         },
         "", "</ICMS></imposto>"},
        {"venda_interestadual_310", k55_310, VendaInterestadual, "", "<ICMSUFDest><vBCUFDest>21.00</vBCUFDest><pFCP"},
        {"venda_interestadual_400", k55_400, VendaInterestadual, "", "<vBCFCPUFDest>21.00</vBCFCPUFDest>"},
        {"devolucao_310", k55_310, Devolucao, "", "<impostoDevol><pDevol>100.00</pDevol>"},
        {"devolucao_400", k55_400, Devolucao, "", "<vIPIDevol>2.10</vIPIDevol></IPI></impostoDevol>"},
        {"devolucao_200_sem_grupo", k55_200, Devolucao, "", "</imposto></det>"},
    };
    return casos;
}

void PrintTo(const CasoDocumento& c, std::ostream* os) { *os << c.nome; }

class ImpostosNoDocumento : public ::testing::TestWithParam<CasoDocumento> {};

TEST_P(ImpostosNoDocumento, SemAlertaOSchemaAceita) {
    const CasoDocumento& c = GetParam();
    nfe_teste::FixarFusoHorario();
    TNFe nfe;
    nfe_teste::Preencher(nfe, c.comb);
    // Has to come after Preencher, which would otherwise overwrite what the case sets.
    c.preparar(nfe);

    const nfe_teste::TResultado r = nfe_teste::Escrever(nfe);
    // Checked for the alert case too, since the writer still produces the group it complains
    // about.
    EXPECT_NE(r.xml.find(c.trecho), std::string::npos) << r.xml;
    if (c.alerta.empty())
        EXPECT_TRUE(r.ok) << r.Alertas();
    else
        EXPECT_TRUE(r.TemAlerta(c.alerta)) << r.Alertas();
    std::string erros;
    const bool valido = nfe_teste::AssinarEValidar(r.xml, c.comb.versao, erros);
    // A document with alerts is signed and validated as well, but its verdict is left open;
    // without alerts the schema must accept it.
    if (r.ok) {
        EXPECT_TRUE(valido) << erros << "\n" << r.xml;
    }
}

INSTANTIATE_TEST_SUITE_P(Tabela, ImpostosNoDocumento, ::testing::ValuesIn(CasosDocumento()),
                         [](const auto& info) { return std::string(info.param.nome); });

} // namespace
