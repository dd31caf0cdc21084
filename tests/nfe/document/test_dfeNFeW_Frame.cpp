// Invoice writer: frame, access key, identification, referenced documents,
// parties and places, infNFeSupl, signature placement and nfeProc.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "core/Files.h"
#include "tests/nfe/document/NFeTestBuilder.h"

using namespace nfe_teste;

namespace {

// Keys of real published invoices (see test_dfeAuxiliar.cpp for their sources).
constexpr const char* kChaveManual2008 = "35080599999090910270550010000000015180051273";
// A key reads as state, year and month, issuer, model, series, number, code and check digit. Here
// that gives 28, 1403, 00156225000131, 65, 011, 000015134, then emission type 1, code 56204082 and
// digit 4. ChavesPublicadasReproduzidasPeloEscritor feeds these parts back in and expects the same
// 44 digits.
constexpr const char* kChaveNFCeSE = "28140300156225000131650110000151341562040824";

// ===========================================================================
// The document table: every combination of model, layout and regime, each
// with the groups of this writer's frame, parties and places. Where the
// writer reports no alert, the signed document must pass the schema.

struct TCaso {
    const char* nome;
    // Inclusive lower bound on the layout version. A case needs 3.1 when its data has no place in
    // 2.00: a foreign identification, for instance, is replaced there by a CNPJ of fourteen zeros,
    // which raises an alert and would fail the row.
    double versaoMinima;
    // 0: both models.
    int somenteModelo;
    // Runs after Preencher has filled a whole invoice, so it changes just the groups the case is
    // about and may overwrite what the base set.
    std::function<void(TNFe&)> preparar;
    // Handed on to AssinarEValidar, because a document with a protocol has nfeProc as its root
    // instead of NFe. A case that fills procNFe must set it; Autorizada is the one that does.
    bool procNFe = false;
};

// Each Add opens a separate NFref group, since a group holding two documents raises an alert. The
// order counts for RefECFERefNFPComTextosNumericos, which reaches the producer's document as
// NFref[2]. Each reference is finished with before the next Add, so nothing here relies on it
// surviving growth of the collection.
void ReferenciasDeTodosOsTipos(TNFe& nfe) {
    TNFrefCollection& refs = nfe.Ide.NFref;
    refs.Add().refNFe = kChaveManual2008;
    TRefNF& nf = refs.Add().RefNF;
    nf.cUF = 35;
    nf.AAMM = "1710";
    nf.CNPJ = kCNPJDestinatario;
    nf.modelo = 1;
    nf.serie = 1;
    nf.nNF = 4521;
    TRefNFP& nfp = refs.Add().RefNFP;
    nfp.cUF = 31;
    nfp.AAMM = "1709";
    nfp.CNPJCPF = kCPFConsumidor;
    nfp.IE = "0623079040081";
    nfp.modelo = "04";
    nfp.serie = 0;
    nfp.nNF = 77;
    // This is the key of a model 65 document, and the rows using it still expect no alert. The
    // model digits inside a key are therefore not expected to be matched against the kind of group
    // that holds it.
    refs.Add().refCTe = kChaveNFCeSE;
    TRefECF& ecf = refs.Add().RefECF;
    ecf.modelo = TdfeECFModRef::ECFModRef2D;
    // Short on purpose: the writer fills these with zeros on the left, so "3" becomes 003 and the
    // counter "1234" becomes 001234.
    ecf.nECF = "3";
    ecf.nCOO = "1234";
}

// One place is identified by a CNPJ and the other by a CPF, so both tags are exercised in one
// document. The street decides whether a group is written at all; with a blank xLgr the rest of
// the group is ignored. Only the delivery place has a complement, which covers the optional tag
// both present and absent.
void LocaisDeRetiradaEEntrega(TNFe& nfe) {
    TRetirada& r = nfe.Retirada;
    r.CNPJCPF = kCNPJEmitente;
    r.xLgr = "RUA DO DEPOSITO";
    r.nro = "5";
    r.xBairro = "BRAS";
    r.cMun = kSaoPaulo;
    r.xMun = "SAO PAULO";
    r.UF = "SP";
    TEntrega& e = nfe.Entrega;
    e.CNPJCPF = kCPFConsumidor;
    e.xLgr = "RUA DA ENTREGA";
    e.nro = "250";
    e.xCpl = "APTO 12";
    e.xBairro = "CENTRO";
    e.cMun = 3304557;
    e.xMun = "RIO DE JANEIRO";
    e.UF = "RJ";
}

void DestinatarioEstrangeiro(TNFe& nfe) {
    nfe.Ide.idDest = TdfeDestinoOperacao::doExterior;
    TDest& d = nfe.Dest;
    // Leaves idEstrangeiro as the sole identification of the recipient.
    d.CNPJCPF.clear();
    d.idEstrangeiro = "AR12345678";
    d.xNome = "IMPORTADORA DEL SUR SA";
    d.EnderDest.xLgr = "CALLE FLORIDA";
    d.EnderDest.nro = "100";
    d.EnderDest.xBairro = "CENTRO";
    d.EnderDest.cMun = 3550308;   // settled to 9999999 / EXTERIOR / EX for an address abroad
    d.EnderDest.xMun = "BUENOS AIRES";
    d.EnderDest.UF = "SP";
    d.EnderDest.CEP = 0;
    // Together with idDest this marks the address as foreign, while the city code and state above
    // still hold Brazilian values. The row passes only if the writer replaces them.
    d.EnderDest.cPais = 639;
    d.EnderDest.xPais = "ARGENTINA";
    d.indIEDest = TdfeindIEDest::inNaoContribuinte;
}

// The CNPJ, the state registration and the telephone carry punctuation that the schema does not
// accept, so the row passes only if the writer reduces them to digits. The SUFRAMA registration
// has its full nine digits; a short one such as "123" raises alerts.
void DestinatarioContribuinte(TNFe& nfe) {
    TDest& d = nfe.Dest;
    d.CNPJCPF = "11.222.333/0001-81";
    d.indIEDest = TdfeindIEDest::inContribuinte;
    d.IE = "110.042.490.114";
    d.ISUF = "123456789";
    d.IM = "12345";
    d.EnderDest.fone = "(11) 5555-6666";
    d.EnderDest.xPais = "BRASIL";
    d.EnderDest.cPais = 1058;
}

// An identified consumer makes the writer include dest in a model 65 document, a group it leaves
// out when there is no identification and the address is domestic. The CPF is punctuated to have
// it reduced to digits.
void ConsumidorIdentificado(TNFe& nfe) {
    nfe.Dest.CNPJCPF = "111.444.777-35";
    nfe.Dest.xNome = "CONSUMIDOR";
    nfe.Dest.indIEDest = TdfeindIEDest::inNaoContribuinte;
}

void EmContingencia(TNFe& nfe) {
    nfe.Ide.tpEmis = TdfeTipoEmissao::teContingencia;
    // The date and the justification go together: giving one without the other raises an alert.
    // The text must have at least 15 characters, and this one has 28.
    nfe.Ide.dhCont = core::EncodeDateTime(2017, 11, 19, 9, 0, 0);
    nfe.Ide.xJust = "FALHA NA CONEXAO COM A SEFAZ";
}

// Sets the issuing process and the agency's data together. ChaveDaAvulsaUsaOCNPJDoOrgao reuses it,
// because with this data the access key carries the agency's CNPJ in place of the issuer's.
void EmitidaPeloFisco(TNFe& nfe) {
    nfe.Ide.procEmi = TdfeProcessoEmissao::peAvulsaFisco;
    TAvulsa& a = nfe.Avulsa;
    a.CNPJ = "46377222000129";
    a.xOrgao = "SECRETARIA DA FAZENDA";
    a.matr = "123456";
    a.xAgente = "FULANO DE TAL";
    a.fone = "1132198000";
    a.UF = "SP";
    a.nDAR = "998877";
    a.dEmi = core::EncodeDate(2017, 11, 18);
    a.vDAR = core::Currency::FromDouble(12.34);
    a.repEmi = "POSTO FISCAL CENTRO";
    a.dPag = core::EncodeDate(2017, 11, 18);
}

void AutorizadosAoDownload(TNFe& nfe) {
    nfe.autXML.Add().CNPJCPF = kCNPJDestinatario;
    nfe.autXML.Add().CNPJCPF = kCPFConsumidor;
}

void Autorizada(TNFe& nfe) {
    TProcNFe& p = nfe.procNFe;
    p.tpAmb = TdfeTipoAmbiente::taHomologacao;
    p.verAplic = "SP_NFE_PL_008i2";
    // A fixed model 55 key. The case also runs for model 65, where the document's own key differs,
    // and still expects no alert, so the writer is not expected to compare the two.
    p.chNFe = "35171106157250000116550010000001231123456784";
    p.dhRecbto = core::EncodeDateTime(2017, 11, 19, 10, 16, 0);
    p.nProt = "135170000000001";
    p.digVal = "kZ8m9nJx0Yx0rQ0pG9E2Q1j3bqA=";
    p.cStat = 100;
    // The ampersand and angle brackets are there to be escaped. Written raw, they would make the
    // document malformed.
    p.xMotivo = "Autorizado o uso da NF-e & <cia>";
}

void ComQRCode(TNFe& nfe) {
    // The same invoice as the model 55 key ending in 4, with the model changed to 65. That adds 8
    // to the weighted modulo 11 sum, from 546 to 554; the remainders are 7 and 4, so the check
    // digit goes from 4 to 7.
    nfe.infNFeSupl.qrCode = QRCodeDeTeste("35171106157250000116650010000001231123456787");
    nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta?a=1&b=2";
}

// Each row must give a document without alerts in every combination it admits; cases meant to
// raise alerts belong in the separate tests below. The name becomes part of the test's name, so it
// must be unique and use only letters, digits and underscores.
std::vector<TCaso> Casos() {
    return {
        {"Basico", 2.0, 0, [](TNFe&) {}},
        {"NFrefDeTodosOsTipos", 2.0, 0, ReferenciasDeTodosOsTipos},
        {"RetiradaEEntrega", 2.0, 0, LocaisDeRetiradaEEntrega},
        {"DestinatarioEstrangeiro", 3.1, 55, DestinatarioEstrangeiro},
        {"DestinatarioContribuinte", 2.0, 55, DestinatarioContribuinte},
        {"ConsumidorIdentificado", 3.1, 65, ConsumidorIdentificado},
        {"Contingencia", 2.0, 0, EmContingencia},
        {"EmitidaPeloFisco", 2.0, 55, EmitidaPeloFisco},
        {"AutorizadosAoDownload", 2.0, 0, AutorizadosAoDownload},
        {"ComQRCode", 3.1, 65, ComQRCode},
        {"Autorizada", 2.0, 0, Autorizada, true},
    };
}

// Holds copies, so a row does not depend on the temporary vectors that Linhas loops over.
struct TLinha {
    TCombinacao combinacao;
    TCaso caso;
};

std::vector<TLinha> Linhas() {
    std::vector<TLinha> r;
    // Crosses cases with combinations and keeps those a case admits. DestinatarioEstrangeiro, with
    // 3.1 and model 55, drops the 2.00 layouts and all of model 65, while Basico keeps each
    // combination from 2.00 up. Versions are compared as doubles without a tolerance, so both
    // sides must come from the same literal, such as 3.1.
    for (const TCaso& caso : Casos())
        for (const TCombinacao& c : TodasAsCombinacoes())
            if (c.versao >= caso.versaoMinima && (caso.somenteModelo == 0 || caso.somenteModelo == c.modelo))
                r.push_back({c, caso});
    return r;
}

class TabelaFrameTest : public ::testing::TestWithParam<TLinha> {
protected:
    // The written dates carry a UTC offset, so the zone is fixed to keep results independent of
    // the machine. The parameter rows are built while tests are registered, before this runs; that
    // is why the dates are encoded inside preparar and not stored in the table.
    void SetUp() override { FixarFusoHorario(); }
};

TEST_P(TabelaFrameTest, SemAlertasEValidoNoSchemaDoLeiaute) {
    const TLinha& l = GetParam();
    TNFe nfe;
    Preencher(nfe, l.combinacao);
    // Must follow Preencher, which would otherwise overwrite the case's changes.
    l.caso.preparar(nfe);
    TResultado r = Escrever(nfe);
    // Stops here on any alert, since schema validity is claimed only for documents the writer
    // accepts.
    ASSERT_TRUE(r.ok) << r.Alertas();
    std::string erros;
    EXPECT_TRUE(AssinarEValidar(r.xml, l.combinacao.versao, erros, l.caso.procNFe)) << erros << "\n" << r.xml;
}

// Names each test from the case and the combination, so a failure tells which layout broke. The
// test framework rejects duplicate names and characters other than letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Documentos, TabelaFrameTest, ::testing::ValuesIn(Linhas()), [](const auto& info) {
    return std::string(info.param.caso.nome) + "_" + NomeCombinacao(info.param.combinacao);
});

// ===========================================================================
// Access key.

class ChaveTest : public ::testing::Test {
protected:
    void SetUp() override { FixarFusoHorario(); }
};

// Rebuilds known keys from their parts, covering two key forms. At 1.10 the code has nine digits:
// 518005127 fills them, while 26730161 becomes 026730161. At 3.10 the emission type takes the
// first of those places and leaves eight for the code: 1, then 56204082. Alerts are not checked
// here, only the key and where it appears.
TEST_F(ChaveTest, ChavesPublicadasReproduzidasPeloEscritor) {
    struct {
        const char* chave;
        double versao;
        int cUF, ano, mes;
        const char* cnpj;
        int modelo, serie, numero, cNF;
    } casos[] = {
        {kChaveManual2008, 1.1, 35, 2008, 5, "99999090910270", 55, 1, 1, 518005127},
        {"52060433009911002506550120000007800267301615", 1.1, 52, 2006, 4, "33009911002506", 55, 12, 780, 26730161},
        {kChaveNFCeSE, 3.1, 28, 2014, 3, "00156225000131", 65, 11, 15134, 56204082},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.chave);
        TNFe nfe;
        Preencher(nfe, {c.modelo, c.versao, TdfeCRT::crtRegimeNormal});
        nfe.Ide.cUF = c.cUF;
        // The day and time do not matter: the key takes only the last two digits of the year and
        // the month, so May 2008 gives 0805.
        nfe.Ide.dEmi = core::EncodeDateTime(c.ano, c.mes, 10, 12, 0, 0);
        nfe.Emit.CNPJCPF = c.cnpj;
        nfe.Ide.serie = c.serie;
        nfe.Ide.nNF = c.numero;
        nfe.Ide.cNF = c.cNF;
        // Cleared so that the digit found afterwards must have been computed by the writer and
        // stored in the model.
        nfe.Ide.cDV = 0;
        TResultado r = Escrever(nfe);
        EXPECT_EQ(nfe.infNFe.ID, std::string("NFe") + c.chave);
        // Index 43 is the last of the 44 digits.
        EXPECT_EQ(nfe.Ide.cDV, c.chave[43] - '0');
        EXPECT_EQ(nfe.Ide.cNF, c.cNF);
        EXPECT_NE(r.xml.find(std::string("Id=\"NFe") + c.chave + "\""), std::string::npos);
        EXPECT_NE(r.xml.find(std::string("<cDV>") + c.chave[43] + "</cDV>"), std::string::npos);
    }
}

// A zero code asks the writer to draw one. The draw must be stored in the model: if it were not,
// each write would give the invoice a new identity, and the file name and signature would stop
// matching the document.
TEST_F(ChaveTest, CodigoNumericoSorteadoFicaNoModeloESegundaEscritaRepeteAChave) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    nfe.Ide.cNF = 0;
    TResultado r1 = Escrever(nfe);
    ASSERT_TRUE(r1.ok) << r1.Alertas();
    const std::string chave = nfe.infNFe.ID;
    // Three letters of the "NFe" prefix and 44 digits.
    ASSERT_EQ(chave.size(), 47u);
    // The code starts after the prefix (3) and the state, year and month, issuer, model, series,
    // number and emission type (2+4+14+2+3+9+1=35), hence position 38. stoi drops leading zeros,
    // so the tag is compared separately below as text, with its zeros.
    EXPECT_EQ(nfe.Ide.cNF, std::stoi(chave.substr(38, 8)));
    EXPECT_EQ(nfe.Ide.cDV, chave.back() - '0');
    EXPECT_NE(r1.xml.find("<cNF>" + chave.substr(38, 8) + "</cNF>"), std::string::npos);

    TResultado r2 = Escrever(nfe);
    EXPECT_EQ(nfe.infNFe.ID, chave);
    EXPECT_EQ(r2.xml, r1.xml);
    EXPECT_EQ(ObterNomeArquivoDe(nfe), chave.substr(3) + "-nfe.xml");
}

TEST_F(ChaveTest, FalhaAoGerarAChaveViraAlertaSemExcecao) {
    // The key reserves three digits for the series, so 1000 lies just past the upper end of the
    // range and -1 just below the lower one.
    for (int serie : {-1, 1000}) {
        SCOPED_TRACE(serie);
        TNFe nfe;
        Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
        nfe.Ide.serie = serie;
        TResultado r;
        // The failure must reach the caller as an alert. Callers read the list of alerts and are
        // not expected to catch exceptions from the writer.
        EXPECT_NO_THROW(r = Escrever(nfe));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.TemAlerta("ID:A01/infNFe(Chave do DFe) - Erro ao gerar a chave da NFe!")) << r.Alertas();
        // A key that could not be built leaves the identifier empty, not partly filled.
        EXPECT_EQ(nfe.infNFe.ID, "");
        // The rest of the document is still written, with the code given.
        EXPECT_NE(r.xml.find("<cNF>12345678</cNF>"), std::string::npos);
        EXPECT_NE(r.xml.find("</NFe>"), std::string::npos);
    }
}

// An unset version, 0, is written as 2.00. The switch to four decimal places starts at 3.10, so
// 3.00 still lacks it.
TEST_F(ChaveTest, VersaoEscritaEQuatroCasas) {
    struct {
        double versao;
        const char* texto;
        bool quatroCasas;
    } casos[] = {{0, "2.00", false}, {2.0, "2.00", false}, {3.0, "3.00", false}, {3.1, "3.10", true}, {4.0, "4.00", true}};
    for (const auto& c : casos) {
        TNFe nfe;
        Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
        // Replaces the 4.0 given to Preencher, so the rows differ in nothing but the version the
        // writer reads.
        nfe.infNFe.SetVersao(c.versao);
        // The writer is created directly because the test reads its Versao and Usar_tcDe4 after
        // the run.
        TNFeW w(nfe);
        w.GerarXml();
        EXPECT_EQ(w.Versao, c.texto);
        EXPECT_EQ(w.Usar_tcDe4, c.quatroCasas);
        EXPECT_NE(w.Gerador.ArquivoFormatoXML.find(std::string("<infNFe versao=\"") + c.texto + "\" Id=\"NFe"),
                  std::string::npos);
    }
}

TEST_F(ChaveTest, ChaveDaAvulsaUsaOCNPJDoOrgao) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    EmitidaPeloFisco(nfe);
    Escrever(nfe);
    // Skips the "NFe" prefix (3), the state (2) and the year and month (4) to reach the 14 digits
    // of the issuer.
    EXPECT_EQ(nfe.infNFe.ID.substr(9, 14), "46377222000129");
}

TEST_F(ChaveTest, ChaveDeEmitenteComCPFTemOsZerosNaFrente) {
    // An issuer with a CPF (a rural producer): three zeros, then the CPF,
    // in the Id the writer builds and signs.
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    nfe.Emit.CNPJCPF = "904.839.260-86";
    TResultado r = Escrever(nfe);
    ASSERT_EQ(nfe.infNFe.ID.size(), 47u);
    // The key has room for 14 digits and a CPF has 11, so three zeros go in front. The padding
    // belongs to the key alone: the emit group still shows the CPF with its 11 digits.
    EXPECT_EQ(nfe.infNFe.ID.substr(9, 14), "00090483926086");
    EXPECT_TRUE(ValidarChaveAcesso(nfe.infNFe.ID));
    EXPECT_EQ(nfe.Ide.cDV, nfe.infNFe.ID.back() - '0');
    EXPECT_NE(r.xml.find("Id=\"" + nfe.infNFe.ID + "\""), std::string::npos);
    EXPECT_NE(r.xml.find("<emit><CPF>90483926086</CPF>"), std::string::npos) << r.xml;
}

// ===========================================================================
// ide.

class IdeTest : public ::testing::Test {
protected:
    void SetUp() override { FixarFusoHorario(); }
    // One test below switches the shared time zone setting to tzDFE, so the fixed zone is put back
    // afterwards as well as before, and later tests do not inherit the switch.
    void TearDown() override { FixarFusoHorario(); }
};

TEST_F(IdeTest, FormaDasDatasPorLeiaute) {
    struct {
        double versao;
        const char* presente;
        const char* ausente;
    } casos[] = {
        {2.0, "<dEmi>2017-11-19</dEmi><dSaiEnt>2017-11-19</dSaiEnt><hSaiEnt>10:15:00</hSaiEnt>", "<dhEmi>"},
        {3.1, "<dhEmi>2017-11-19T10:15:00-03:00</dhEmi><dhSaiEnt>2017-11-19T10:15:00-03:00</dhSaiEnt>", "<dEmi>"},
        {4.0, "<dhEmi>2017-11-19T10:15:00-03:00</dhEmi>", "<hSaiEnt>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.versao);
        TNFe nfe;
        Preencher(nfe, {55, c.versao, TdfeCRT::crtRegimeNormal});
        // Set for all three layouts, although only 2.00 has a tag for it; at 4.00 the writer must
        // leave it out.
        nfe.Ide.hSaiEnt = core::EncodeTime(10, 15, 0);
        TResultado r = Escrever(nfe);
        EXPECT_NE(r.xml.find(c.presente), std::string::npos) << r.xml;
        EXPECT_EQ(r.xml.find(c.ausente), std::string::npos);
    }
}

TEST_F(IdeTest, FusoDaUFComHorarioDeVeraoDoLeiauteDFe) {
    // Makes the offset depend on the state and the date. The date 2017-11-19 gives -03:00 under
    // the fixed zone, as in the previous test, and -02:00 here.
    ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzDFE);
    struct {
        core::TDateTime data;
        const char* fuso;
    } casos[] = {
        {core::EncodeDateTime(2017, 11, 19, 10, 15, 0), "2017-11-19T10:15:00-02:00"},   // SP in summer time
        {core::EncodeDateTime(2019, 11, 19, 10, 15, 0), "2019-11-19T10:15:00-03:00"},   // none after 2019
    };
    for (const auto& c : casos) {
        TNFe nfe;
        Preencher(nfe, {65, 3.1, TdfeCRT::crtRegimeNormal});
        nfe.Ide.dEmi = c.data;
        TResultado r = Escrever(nfe);
        EXPECT_NE(r.xml.find(std::string("<dhEmi>") + c.fuso + "</dhEmi>"), std::string::npos) << r.xml;
    }
}

TEST_F(IdeTest, DataDeEmissaoAusenteEhAlertada) {
    for (double v : {2.0, 4.0}) {
        TNFe nfe;
        Preencher(nfe, {55, v, TdfeCRT::crtRegimeNormal});
        // The empty date must be treated as missing. Formatted like a real one it would show 1899,
        // the year in which TDateTime starts counting, and the last check rules that out.
        nfe.Ide.dEmi = core::TDateTime();
        TResultado r = Escrever(nfe);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.TemAlerta(v >= 3 ? "/dhEmi(Data de emissão) - Nenhum valor informado"
                                       : "/dEmi(Data de emissão) - Nenhum valor informado"))
            << r.Alertas();
        EXPECT_EQ(r.xml.find("1899"), std::string::npos);
    }
}

// The emission type stays normal and only the justification is filled. That alone is enough to
// start the contingency fields, so the missing date is reported along with the short text.
TEST_F(IdeTest, ContingenciaSemDataOuComJustificativaCurtaEhAlertada) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    nfe.Ide.xJust = "SEM REDE";   // the layout asks 15 characters or more
    TResultado r = Escrever(nfe);
    EXPECT_TRUE(r.TemAlerta("/dhCont(Data e Hora de entrada em contingencia) - Nenhum valor informado"))
        << r.Alertas();
    EXPECT_TRUE(r.TemAlerta("/xJust(Justificativa de entrada em contingencia) - Tamanho menor"));
}

// The two versions sit on either side of the change: the payment indicator in ide disappears at
// 4.00, exactly where the pag group begins to be written for model 55.
TEST_F(IdeTest, IndPagSomenteAte310EPagamentoNaNFeDe400) {
    for (double v : {3.1, 4.0}) {
        TNFe nfe;
        Preencher(nfe, {55, v, TdfeCRT::crtRegimeNormal});
        TResultado r = Escrever(nfe);
        EXPECT_EQ(r.xml.find("<indPag>") != std::string::npos, v < 4);
        EXPECT_EQ(r.xml.find("<pag>") != std::string::npos, v >= 4);
    }
}

TEST_F(IdeTest, NFrefFicaAposCMunFGAntesDe300EAoFimDoIdeDepois) {
    for (double v : {2.0, 4.0}) {
        TNFe nfe;
        Preencher(nfe, {55, v, TdfeCRT::crtRegimeNormal});
        nfe.Ide.NFref.Add().refNFe = kChaveManual2008;
        TResultado r = Escrever(nfe);
        // Narrowed to ide so that the closing tag can serve as an anchor. Schema sequences are
        // ordered, so a reference in the other layout's place would be rejected even with correct
        // content.
        const std::string ide = Elemento(r.xml, "ide");
        const std::string esperado = std::string("<NFref><refNFe>") + kChaveManual2008 + "</refNFe></NFref>";
        if (v < 3)
            EXPECT_NE(ide.find("</cMunFG>" + esperado + "<tpImp>"), std::string::npos) << ide;
        else
            EXPECT_NE(ide.find(esperado + "</ide>"), std::string::npos) << ide;
    }
}

TEST_F(IdeTest, NFrefAcimaDe500EscritasTodasComUmAlerta) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    // One more than the limit of 500. The excess is reported once for the whole collection, not
    // once per extra item, and nothing is cut from the document.
    for (int i = 0; i < 501; ++i) nfe.Ide.NFref.Add().refNFe = kChaveManual2008;
    TResultado r = Escrever(nfe);
    EXPECT_EQ(Contar(r.xml, "<NFref>"), 501u);
    ASSERT_EQ(r.alertas.size(), 1u) << r.Alertas();
    EXPECT_NE(r.alertas[0].find("ID:B12a/NFref(Quantidade de Documento Fiscal) - Número de ocorrências maior que o "
                                "máximo permitido - Máximo 500"),
              std::string::npos)
        << r.alertas[0];
}

TEST_F(IdeTest, NFrefVazioOuComDoisDocumentosEhAlertado) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    // An item with no document at all. It is still written, as an empty group, next to its alert.
    nfe.Ide.NFref.Add();
    // Both documents are written inside the one group, so the mistake stays visible in the XML
    // while the alert reports it.
    TNFrefCollectionItem& dois = nfe.Ide.NFref.Add();
    dois.refNFe = kChaveManual2008;
    dois.refCTe = kChaveNFCeSE;
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<NFref></NFref>"), std::string::npos);
    EXPECT_NE(r.xml.find(std::string("<NFref><refNFe>") + kChaveManual2008 + "</refNFe><refCTe>"), std::string::npos);
    EXPECT_TRUE(r.TemAlerta("NFref(Documento Fiscal referenciado) - Nenhum valor informado")) << r.Alertas();
    EXPECT_TRUE(r.TemAlerta("NFref(Documento Fiscal referenciado) - Somente um documento referenciado por grupo NFref"));
}

TEST_F(IdeTest, ConteudoInvalidoDasReferencias) {
    TNFe nfe;
    Preencher(nfe, {55, 3.1, TdfeCRT::crtRegimeNormal});
    // Differs from the valid 2008 key only in its last digit, 0 in place of 3, so length and
    // characters alone would not give it away.
    nfe.Ide.NFref.Add().refNFe = "35080599999090910270550010000000015180051270";   // wrong check digit
    TRefNF& nf = nfe.Ide.NFref.Add().RefNF;
    // No state has the code 99, and the period below asks for a thirteenth month.
    nf.cUF = 99;
    nf.AAMM = "1713";
    nf.CNPJ = kCNPJDestinatario;
    nf.modelo = 2;   // model 2 only from 4.00
    nf.serie = 1;
    nf.nNF = 1;
    TResultado r = Escrever(nfe);
    EXPECT_TRUE(r.TemAlerta("ID:B13/refNFe(Chave de acesso das NF-e referenciadas) - Conteúdo inválido")) << r.Alertas();
    EXPECT_TRUE(r.TemAlerta("ID:B15/cUF(Código do UF (Unidade da Federação)) - Conteúdo inválido"));
    EXPECT_TRUE(r.TemAlerta("ID:B16/AAMM(Ano e Mês) - Periodo inválido"));
    EXPECT_TRUE(r.TemAlerta("ID:B18/mod(Modelo) - Modelo de documento inválido"));
    // An alert does not hold back or correct the value: the group appears with its wrong contents,
    // the model padded to two digits.
    EXPECT_NE(r.xml.find("<refNF><cUF>99</cUF><AAMM>1713</AAMM><CNPJ>11222333000181</CNPJ><mod>02</mod>"),
              std::string::npos);
}

TEST_F(IdeTest, RefECFERefNFPComTextosNumericos) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    ReferenciasDeTodosOsTipos(nfe);
    // The third group added by ReferenciasDeTodosOsTipos is the producer's document.
    nfe.Ide.NFref[2].RefNFP.modelo = "X";   // not a number: written as 00
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<refECF><mod>2D</mod><nECF>003</nECF><nCOO>001234</nCOO></refECF>"), std::string::npos);
    EXPECT_NE(r.xml.find("<refNFP><cUF>31</cUF><AAMM>1709</AAMM><CPF>11144477735</CPF><IE>0623079040081</IE>"
                         "<mod>00</mod><serie>0</serie><nNF>77</nNF></refNFP>"),
              std::string::npos)
        << r.xml;
}

// ===========================================================================
// Parties.

class PartesTest : public ::testing::Test {
protected:
    void SetUp() override { FixarFusoHorario(); }
};

// Model 55 always has a recipient: without a CNPJ or CPF it gets fourteen zeros, and at 2.00 a
// foreign identification does not change that. Model 65 leaves the group out for an unidentified
// domestic buyer. An address in state EX still brings it in, with nothing to identify the buyer,
// so the missing identification is reported.
TEST_F(PartesTest, PresencaDoDestinatario) {
    struct {
        int modelo;
        double versao;
        const char* cnpjcpf;
        const char* idEstrangeiro;
        const char* uf;
        bool temDest;
        const char* identificacao;
    } casos[] = {
        {65, 4.0, "", "", "SP", false, ""},
        {65, 4.0, "11144477735", "", "SP", true, "<CPF>11144477735</CPF>"},
        {65, 4.0, "", "PAS12345", "SP", true, "<idEstrangeiro>PAS12345</idEstrangeiro>"},
        {65, 3.1, "", "", "EX", true, ""},   // no identification at all: alerted below
        {55, 4.0, "", "", "SP", true, "<CNPJ>00000000000000</CNPJ>"},
        {55, 2.0, "", "PAS12345", "SP", true, "<CNPJ>00000000000000</CNPJ>"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.modelo) + " " + c.cnpjcpf + c.idEstrangeiro + c.uf);
        TNFe nfe;
        Preencher(nfe, {c.modelo, c.versao, TdfeCRT::crtRegimeNormal});
        nfe.Dest.CNPJCPF = c.cnpjcpf;
        nfe.Dest.idEstrangeiro = c.idEstrangeiro;
        nfe.Dest.EnderDest.UF = c.uf;
        TResultado r = Escrever(nfe);
        const std::string dest = Elemento(r.xml, "dest");
        EXPECT_EQ(!dest.empty(), c.temDest) << r.xml;
        if (c.temDest) {
            // For the row without identification the expected text is empty, and find accepts that
            // anywhere; the alert check below is what covers it.
            EXPECT_NE(dest.find(c.identificacao), std::string::npos) << dest;
        }
        // Expected only when the group was written with no identification. A group left out
        // altogether is correct and raises nothing.
        EXPECT_EQ(r.TemAlerta("ID:E02/CNPJ(Identificação do destinatário) - Nenhum valor informado"),
                  c.temDest && !*c.identificacao);
        // Fourteen zeros are no CNPJ.
        EXPECT_EQ(r.TemAlerta("ID:E02/CNPJ(CNPJ) - Conteúdo inválido"),
                  std::string(c.identificacao) == "<CNPJ>00000000000000</CNPJ>")
            << r.Alertas();
    }
}

// In the test environment the recipient's name is replaced by the fixed notice that the document
// has no fiscal value. In production the name given goes through unchanged.
TEST_F(PartesTest, NomeDoDestinatarioNoAmbienteDeHomologacao) {
    for (auto amb : {TdfeTipoAmbiente::taHomologacao, TdfeTipoAmbiente::taProducao}) {
        TNFe nfe;
        Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
        nfe.Ide.tpAmb = amb;
        TResultado r = Escrever(nfe);
        EXPECT_NE(r.xml.find(amb == TdfeTipoAmbiente::taHomologacao
                                 ? "<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome>"
                                 : "<xNome>CLIENTE DE TESTE SA</xNome>"),
                  std::string::npos);
    }
}

// Writes the same model twice under different layouts, which matters because the writer may change
// the model. The first run turns the non-contributor into a contributor.
TEST_F(PartesTest, IndicadorDaIEDoDestinatarioPorLeiaute) {
    TNFe nfe;
    Preencher(nfe, {55, 2.0, TdfeCRT::crtRegimeNormal});
    nfe.Dest.indIEDest = TdfeindIEDest::inNaoContribuinte;
    TResultado r = Escrever(nfe);
    EXPECT_EQ(r.xml.find("<indIEDest>"), std::string::npos);
    // Below 3.10 the model is set to a contributor, and the IE is always written.
    EXPECT_EQ(nfe.Dest.indIEDest, TdfeindIEDest::inContribuinte);
    EXPECT_NE(Elemento(r.xml, "dest").find("<IE/>"), std::string::npos) << Elemento(r.xml, "dest");

    nfe.infNFe.SetVersao(4.0);
    // Has to be set again, since the first write changed the indicator in the model. An exempt
    // recipient gets no IE tag even though the field below is filled.
    nfe.Dest.indIEDest = TdfeindIEDest::inIsento;
    nfe.Dest.IE = "110042490114";
    r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<indIEDest>2</indIEDest>"), std::string::npos);
    EXPECT_EQ(Elemento(r.xml, "dest").find("<IE>"), std::string::npos);
}

TEST_F(PartesTest, IEDoDestinatario) {
    struct {
        double versao;
        const char* ie;
        const char* escrito;
        bool alerta;
    } casos[] = {
        {2.0, "ISENTO", "<IE>ISENTO</IE>", false},
        {4.0, "ISENTO", "<IE>ISENTO</IE>", true},   // from 3.10 exemption is told by indIEDest
        {4.0, "110.042.490.114", "<IE>110042490114</IE>", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ie);
        TNFe nfe;
        Preencher(nfe, {55, c.versao, TdfeCRT::crtRegimeNormal});
        nfe.Dest.indIEDest = TdfeindIEDest::inContribuinte;
        nfe.Dest.IE = c.ie;
        TResultado r = Escrever(nfe);
        EXPECT_NE(r.xml.find(c.escrito), std::string::npos);
        EXPECT_EQ(r.TemAlerta("ID:E17/IE(Inscrição Estadual) - Conteúdo inválido"), c.alerta) << r.Alertas();
        // Rows with an alert are not claimed to be valid, so only the others are signed and
        // checked against the schema.
        if (!c.alerta) {
            std::string erros;
            EXPECT_TRUE(AssinarEValidar(r.xml, c.versao, erros)) << erros;
        }
    }
}

// The option controls whether a registration's content is validated, not whether one is required.
// The count of exactly one alert also shows that turning validation on does not report the missing
// field twice.
TEST_F(PartesTest, IEDoEmitenteAusenteSempreAlertada) {
    for (bool validar : {false, true}) {
        TNFe nfe;
        Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
        nfe.Emit.IE = "";
        // The writer is built directly so that its options can be changed before GerarXml reads
        // them.
        TNFeW w(nfe);
        w.Opcoes.ValidarInscricoes = validar;
        EXPECT_FALSE(w.GerarXml());
        ASSERT_EQ(w.Gerador.ListaDeAlertas.size(), 1u);
        EXPECT_NE(w.Gerador.ListaDeAlertas[0].find("ID:C17/IE(Inscrição Estadual) - Nenhum valor informado"),
                  std::string::npos);
    }
}

// The wrong registrations differ from the valid ones in the last digit, 5 in place of 4, so only a
// real check of the digits catches them. "ISENTO" is accepted for the issuer. In the last row both
// are wrong and the option is off, so no alert is expected.
TEST_F(PartesTest, ValidacaoDasInscricoesSomenteComAOpcao) {
    struct {
        bool opcao;
        const char* ieEmit;
        const char* ieDest;
        const char* isuf;
        std::vector<std::string> alertas;
    } casos[] = {
        {true, kIESP, "110042490114", "", {}},
        {true, "ISENTO", "", "", {}},
        {true, "110042490115", "", "", {"ID:C17/IE"}},
        {true, kIESP, "110042490115", "", {"ID:E17/IE"}},
        {true, kIESP, "", "123", {"ID:E18/ISUF(Inscrição na SUFRAMA) - Conteúdo inválido"}},
        {false, "110042490115", "110042490115", "", {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.ieEmit) + "/" + c.ieDest + "/" + c.isuf);
        TNFe nfe;
        Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
        nfe.Emit.IE = c.ieEmit;
        nfe.Dest.IE = c.ieDest;
        nfe.Dest.ISUF = c.isuf;
        // Marks the recipient as a contributor so that its registration is written and checked.
        if (*c.ieDest) nfe.Dest.indIEDest = TdfeindIEDest::inContribuinte;
        TNFeW w(nfe);
        w.Opcoes.ValidarInscricoes = c.opcao;
        w.GerarXml();
        std::vector<std::string> achados;
        for (const auto& a : w.Gerador.ListaDeAlertas)
            for (const auto& esperado : c.alertas)
                if (a.find(esperado) != std::string::npos) achados.push_back(esperado);
        // Equality requires each expected alert exactly once and in order. The total below then
        // catches alerts that no row foresaw.
        EXPECT_EQ(achados, c.alertas);
        // "123" is also too short for the field itself.
        EXPECT_EQ(w.Gerador.ListaDeAlertas.size(), c.alertas.size() + (*c.isuf ? 1u : 0u));
    }
}

TEST_F(PartesTest, EnderecoDoEmitente) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    nfe.Emit.IEST = "123.456.789.012";
    nfe.Emit.IM = "1234567";
    nfe.Emit.CNAE = "4781400";
    nfe.Emit.EnderEmit.cPais = 0;   // whatever the model holds, 1058 is written
    nfe.Emit.EnderEmit.cPais = 1058;
    TResultado r = Escrever(nfe);
    EXPECT_TRUE(r.ok) << r.Alertas();
    // The address is compared as one piece, so the order of the tags is tested along with their
    // values.
    EXPECT_NE(r.xml.find("<enderEmit><xLgr>RUA DAS FLORES</xLgr><nro>010</nro><xBairro>CENTRO</xBairro>"
                         "<cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP>"
                         "<cPais>1058</cPais><xPais>BRASIL</xPais><fone>1133334444</fone></enderEmit>"),
              std::string::npos)
        << r.xml;
    // The optional registrations must fall between IE and CRT, in this order. The punctuation of
    // the IEST is dropped on the way.
    EXPECT_NE(r.xml.find("<IE>110042490114</IE><IEST>123456789012</IEST><IM>1234567</IM><CNAE>4781400</CNAE>"
                         "<CRT>3</CRT>"),
              std::string::npos);
    std::string erros;
    EXPECT_TRUE(AssinarEValidar(r.xml, 4.0, erros)) << erros;
}

TEST_F(PartesTest, EmitenteNoExteriorEhAlertado) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    // The country code alone makes the address foreign: city code, city and state are replaced
    // together. State EX is then rejected, because an issuer must be in a Brazilian state.
    nfe.Emit.EnderEmit.cPais = 639;
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF>"), std::string::npos);
    EXPECT_TRUE(r.TemAlerta("ID:C12/UF(Sigla da UF) - Conteúdo inválido")) << r.Alertas();
}

// Layout 2.00 writes the country code as it is, while 3.10 fills it to four digits, so 639 becomes
// 0639.
TEST_F(PartesTest, PaisDoDestinatarioPorLeiaute) {
    struct {
        double versao;
        const char* escrito;
    } casos[] = {{2.0, "<cPais>639</cPais>"}, {3.1, "<cPais>0639</cPais>"}};
    for (const auto& c : casos) {
        TNFe nfe;
        Preencher(nfe, {55, c.versao, TdfeCRT::crtRegimeNormal});
        nfe.Dest.EnderDest.cPais = 639;
        nfe.Dest.EnderDest.xPais = "ARGENTINA";
        TResultado r = Escrever(nfe);
        EXPECT_NE(r.xml.find(c.escrito), std::string::npos) << Elemento(r.xml, "enderDest");
    }
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    // Zero means that no country was given, so the tag is left out and not written as zeros.
    nfe.Dest.EnderDest.cPais = 0;
    TResultado r = Escrever(nfe);
    EXPECT_EQ(Elemento(r.xml, "enderDest").find("<cPais>"), std::string::npos);
    nfe.Dest.EnderDest.cPais = 1234;   // wrong check digit
    r = Escrever(nfe);
    EXPECT_TRUE(r.TemAlerta("ID:E14/cPais(Código do País) - Conteúdo inválido")) << r.Alertas();
}

// The pickup number is filled to three digits, so "5" becomes 005. Ten digits are too few for a
// CNPJ and are written under the CPF tag as they stand, where the check reports them.
TEST_F(PartesTest, RetiradaNormalizadaEEntregaComoGuardada) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    LocaisDeRetiradaEEntrega(nfe);
    nfe.Emit.EnderEmit.cPais = 1058;
    nfe.Retirada.CNPJCPF = "1234567890";   // not zero-filled: both CPF alerts
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<retirada><CPF>1234567890</CPF><xLgr>RUA DO DEPOSITO</xLgr><nro>005</nro>"), std::string::npos)
        << r.xml;
    EXPECT_TRUE(r.TemAlerta("ID:F02a/CPF(CPF) - Conteúdo inválido")) << r.Alertas();
    EXPECT_NE(r.xml.find("<entrega><CPF>11144477735</CPF><xLgr>RUA DA ENTREGA</xLgr><nro>250</nro><xCpl>APTO 12</xCpl>"
                         "<xBairro>CENTRO</xBairro><cMun>3304557</cMun><xMun>RIO DE JANEIRO</xMun><UF>RJ</UF></entrega>"),
              std::string::npos);
    // Blank streets leave both groups out.
    nfe.Retirada.xLgr = "  ";
    // The pickup street holds only spaces and this one is empty; both count as blank. The other
    // fields keep their values and still do not bring the groups back.
    nfe.Entrega.xLgr = "";
    r = Escrever(nfe);
    EXPECT_EQ(r.xml.find("<retirada>"), std::string::npos);
    EXPECT_EQ(r.xml.find("<entrega>"), std::string::npos);
}

TEST_F(PartesTest, AutXMLPorLeiauteEAcimaDe10) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    // One over the limit of ten. As with NFref, all are written and a single alert covers the
    // excess.
    for (int i = 0; i < 11; ++i) nfe.autXML.Add().CNPJCPF = kCNPJDestinatario;
    TResultado r = Escrever(nfe);
    EXPECT_EQ(Contar(r.xml, "<autXML>"), 11u);
    ASSERT_EQ(r.alertas.size(), 1u) << r.Alertas();
    EXPECT_NE(r.alertas[0].find("ID:G50/autXML() - Número de ocorrências maior que o máximo permitido - Máximo 10"),
              std::string::npos);
    // The 2.00 layout has no such group.
    nfe.infNFe.SetVersao(2.0);
    r = Escrever(nfe);
    EXPECT_EQ(r.xml.find("<autXML>"), std::string::npos);
    EXPECT_TRUE(r.ok) << r.Alertas();
}

// ---------------------------------------------------------------------------
// Municipality names.

class MunicipiosTest : public ::testing::Test {
protected:
    // Ends in a slash, because file names are joined to it directly. The process number in the
    // name keeps test programs running at the same time from sharing or deleting each other's
    // folder.
    std::string pasta;
    void SetUp() override {
        FixarFusoHorario();
        pasta = (std::filesystem::temp_directory_path() / ("nfew_municipios_" + std::to_string(getpid()))).string() +
                "/";
        // The folder must exist before the file is written. The file is named after the state's
        // two-digit code, and its three lines vary what the reader must cope with: a semicolon or
        // a space as separator, trailing spaces, an accented name, and the code after the name.
        std::filesystem::create_directories(pasta);
        // UTF-8 with a byte-order mark; the code may stand anywhere in its line.
        core::WriteFileAtomic(pasta + "MunIBGE-UF35.txt",
                              "\xEF\xBB\xBF"
                              "3509502;Campinas\r\n"
                              "3550308 São Paulo  \r\n"
                              "Santos 3548500\r\n");
    }
    void TearDown() override { std::filesystem::remove_all(pasta); }

    // Works like Escrever, with the name lookup configured first. The folder is given even when
    // normatizar is false, so the option alone decides whether names are replaced.
    TResultado EscreverCom(TNFe& nfe, bool normatizar) {
        TNFeW w(nfe);
        w.Opcoes.NormatizarMunicipios = normatizar;
        w.Opcoes.PathArquivoMunicipios = pasta;
        TResultado r;
        r.ok = w.GerarXml();
        r.xml = w.Gerador.ArquivoFormatoXML;
        r.alertas = w.Gerador.ListaDeAlertas;
        return r;
    }
};

// The issuer's code 3550308 finds the line "3550308 São Paulo", which is trimmed and loses its
// accent to become "Sao Paulo". The recipient's 3548500 stands after its name and yields "Santos".
TEST_F(MunicipiosTest, NomeOficialDoArquivoDaUF) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    nfe.Emit.EnderEmit.xMun = "S PAULO";
    nfe.Dest.EnderDest.cMun = 3548500;
    nfe.Dest.EnderDest.xMun = "STS";
    TResultado r = EscreverCom(nfe, true);
    EXPECT_NE(Elemento(r.xml, "enderEmit").find("<xMun>Sao Paulo</xMun>"), std::string::npos) << r.xml;
    EXPECT_NE(Elemento(r.xml, "enderDest").find("<xMun>Santos</xMun>"), std::string::npos);
    // Without the option the names stay as given.
    r = EscreverCom(nfe, false);
    EXPECT_NE(Elemento(r.xml, "enderEmit").find("<xMun>S PAULO</xMun>"), std::string::npos);
}

TEST_F(MunicipiosTest, CodigoParcialNaoPegaONomeDeOutroMunicipio) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    // The digits 35 occur in all three codes of the file, so a plain text search would return
    // Campinas, the first line. The code must match whole; otherwise the given name is kept and
    // the code reported.
    nfe.Dest.EnderDest.cMun = 35;
    nfe.Dest.EnderDest.xMun = "NOME DADO";
    TResultado r = EscreverCom(nfe, true);
    EXPECT_NE(Elemento(r.xml, "enderDest").find("<xMun>NOME DADO</xMun>"), std::string::npos);
    EXPECT_TRUE(r.TemAlerta("ID:E10/cMun(Código do Município) - Conteúdo inválido"));
}

// Two ways for the lookup to have nothing to offer. A foreign address is settled as EXTERIOR
// without needing a name from a file, and a state whose file is absent keeps the name it was
// given.
TEST_F(MunicipiosTest, ExteriorEArquivoAusente) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    DestinatarioEstrangeiro(nfe);
    nfe.Emit.EnderEmit.UF = "RJ";   // MunIBGE-UF33.txt does not exist
    nfe.Emit.EnderEmit.cMun = 3304557;
    nfe.Emit.EnderEmit.xMun = "RIO DE JANEIRO";
    TResultado r = EscreverCom(nfe, true);
    EXPECT_NE(Elemento(r.xml, "enderDest").find("<cMun>9999999</cMun><xMun>EXTERIOR</xMun><UF>EX</UF>"),
              std::string::npos);
    EXPECT_NE(Elemento(r.xml, "enderEmit").find("<xMun>RIO DE JANEIRO</xMun>"), std::string::npos);
}

// ===========================================================================
// infNFeSupl, signature and nfeProc.

class FechamentoDoDocumentoTest : public ::testing::Test {
protected:
    void SetUp() override { FixarFusoHorario(); }
};

TEST_F(FechamentoDoDocumentoTest, TamanhoDoQRCodeContaSoOTexto) {
    for (int tamanho : {99, 100, 600, 601}) {
        TNFe nfe;
        Preencher(nfe, {65, 4.0, TdfeCRT::crtRegimeNormal});
        // The address before the filler has 19 characters, so the text comes to exactly tamanho.
        // The CDATA wrapper adds 12 more: if they were counted, 99 would become 111 and pass, and
        // 600 would become 612 and fail.
        nfe.infNFeSupl.qrCode = "https://x.example/?" + std::string(static_cast<size_t>(tamanho - 19), 'a');
        nfe.infNFeSupl.urlChave = "https://x.example/consulta";
        TResultado r = Escrever(nfe);
        EXPECT_EQ(r.ok, tamanho >= 100 && tamanho <= 600) << tamanho << r.Alertas();
        EXPECT_NE(r.xml.find("</infNFe><infNFeSupl><qrCode><![CDATA[https://x.example/?aaa"), std::string::npos);
    }
}

// The QR code goes inside CDATA, but this address is ordinary text, so its ampersand must be
// written as an entity.
TEST_F(FechamentoDoDocumentoTest, URLDeConsultaComEComercialEhTextoXML) {
    TNFe nfe;
    Preencher(nfe, {65, 4.0, TdfeCRT::crtRegimeNormal});
    ComQRCode(nfe);
    TResultado r = Escrever(nfe);
    EXPECT_NE(r.xml.find("<urlChave>https://www.homologacao.nfce.fazenda.sp.gov.br/consulta?a=1&amp;b=2</urlChave>"
                         "</infNFeSupl></NFe>"),
              std::string::npos)
        << r.xml;
    // No urlChave before 4.00.
    nfe.infNFe.SetVersao(3.1);
    r = Escrever(nfe);
    EXPECT_EQ(r.xml.find("<urlChave>"), std::string::npos);
}

// Covers what each option makes of the signature values in the model. taSomenteSeAssinada writes
// the group when values are present, taSomenteParaNaoAssinada when they are absent, taNunca
// ignores them, and taSempre writes the group even without them.
TEST_F(FechamentoDoDocumentoTest, AssinaturaPorOpcao) {
    struct {
        TdfeTagAssinatura opcao;
        bool comValores;
        bool escrita;
    } casos[] = {
        {TdfeTagAssinatura::taSomenteSeAssinada, false, false}, {TdfeTagAssinatura::taSomenteSeAssinada, true, true},
        {TdfeTagAssinatura::taNunca, true, false},             {TdfeTagAssinatura::taSempre, false, true},
        {TdfeTagAssinatura::taSomenteParaNaoAssinada, false, true},
        {TdfeTagAssinatura::taSomenteParaNaoAssinada, true, false},
    };
    for (const auto& c : casos) {
        // Joins the option and the flag in one number, so a failing row can be told from the
        // others.
        SCOPED_TRACE(static_cast<int>(c.opcao) * 10 + c.comValores);
        TNFe nfe;
        Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
        if (c.comValores) {
            nfe.signature.DigestValue = "ZGlnZXN0";
            nfe.signature.SignatureValue = "c2lnbmF0dXJl";
            nfe.signature.X509Certificate = "Y2VydA==";
        }
        TNFeW w(nfe);
        w.Opcoes.GerarTagAssinatura = c.opcao;
        w.GerarXml();
        const std::string& xml = w.Gerador.ArquivoFormatoXML;
        EXPECT_EQ(xml.find("</infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">") != std::string::npos,
                  c.escrita);
        // The counterpart of the check above: without a signature NFe must close right after
        // infNFe, leaving no empty element behind.
        EXPECT_EQ(xml.find("</infNFe></NFe>") != std::string::npos, !c.escrita);
        if (c.escrita) {
            // The reference has to name the Id of infNFe, or a verifier would not find the element
            // that was signed.
            EXPECT_NE(xml.find("URI=\"#" + nfe.infNFe.ID + "\""), std::string::npos);
        }
    }
}

// The services sign the first XML, keep the signature's values in the model,
// add the QR code and write again: the rewritten document keeps a valid
// signature, after infNFeSupl.
TEST_F(FechamentoDoDocumentoTest, ReescritaComQRCodeMantemAAssinaturaValida) {
    TNFe nfe;
    Preencher(nfe, {65, 4.0, TdfeCRT::crtRegimeNormal});
    TResultado r1 = Escrever(nfe);
    ASSERT_TRUE(r1.ok) << r1.Alertas();
    const std::string assinado = Assinar(r1.xml);

    // Takes the text between the tags of an element. For DigestValue, with 11 letters, the opening
    // tag has 13 characters and the closing one 14, so it starts at 13 and keeps the length less
    // 27.
    auto campo = [&](const std::string& tag) {
        const std::string e = Elemento(assinado, tag);
        return e.substr(tag.size() + 2, e.size() - 2 * tag.size() - 5);
    };
    nfe.signature.DigestValue = campo("DigestValue");
    nfe.signature.SignatureValue = campo("SignatureValue");
    nfe.signature.X509Certificate = campo("X509Certificate");
    // Set after the first write, because the QR code is built from the key that the write stored
    // in the model. The signature covers infNFe alone and infNFeSupl lies outside it, so adding
    // this group leaves the digest valid as long as the second write repeats infNFe exactly.
    nfe.infNFeSupl.qrCode = QRCodeDeTeste(nfe.infNFe.ID);
    nfe.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";

    TResultado r2 = Escrever(nfe);
    ASSERT_TRUE(r2.ok) << r2.Alertas();
    EXPECT_NE(r2.xml.find("</infNFeSupl><Signature "), std::string::npos);
    std::string msg;
    // Validity against the schema is checked separately, since a correct signature could still
    // stand in the wrong place.
    EXPECT_TRUE(Assinador()->VerificarAssinatura(r2.xml, msg)) << msg;
    EXPECT_TRUE(Assinador()->Validar(r2.xml, SchemaDoLayout(4.0), msg)) << msg;
}

// With a protocol in the model the writer wraps the invoice in nfeProc and appends protNFe after
// it, both carrying the layout version. The reason text arrives from the service as plain text and
// must be escaped here.
TEST_F(FechamentoDoDocumentoTest, ProtocoloMontadoComTextoEscapado) {
    for (double v : {2.0, 4.0}) {
        TNFe nfe;
        Preencher(nfe, {55, v, TdfeCRT::crtRegimeNormal});
        Autorizada(nfe);
        TResultado r = Escrever(nfe);
        ASSERT_TRUE(r.ok) << r.Alertas();
        const std::string versao = v >= 4 ? "4.00" : "2.00";
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that nfeProc is the root and nothing comes before it.
        EXPECT_EQ(r.xml.rfind("<nfeProc versao=\"" + versao + "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><NFe ", 0),
                  0u);
        // The receipt time follows the same rule as the dates in ide: no offset at 2.00, and an
        // offset from 3.10 on.
        const std::string dh = v >= 3.1 ? "2017-11-19T10:16:00-03:00" : "2017-11-19T10:16:00";
        EXPECT_NE(r.xml.find("</NFe><protNFe versao=\"" + versao +
                             "\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFE_PL_008i2</verAplic>"
                             "<chNFe>35171106157250000116550010000001231123456784</chNFe><dhRecbto>" +
                             dh +
                             "</dhRecbto><nProt>135170000000001</nProt><digVal>kZ8m9nJx0Yx0rQ0pG9E2Q1j3bqA=</digVal>"
                             "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e &amp; &lt;cia&gt;</xMotivo>"
                             "</infProt></protNFe></nfeProc>"),
                  std::string::npos)
            << r.xml;
    }
}

TEST_F(FechamentoDoDocumentoTest, NomeDoArquivo) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    Escrever(nfe);
    // The name is the key without its "NFe" prefix: state 35, 1711 for November 2017, the issuer's
    // CNPJ, model 55, series 001, number 000000123, emission type 1, code 12345678 and check digit
    // 4.
    EXPECT_EQ(ObterNomeArquivoDe(nfe), "35171106157250000116550010000001231123456784-nfe.xml");
}

// The text form needs both the option and a layout that has one. Asking for it at 4.00 is not an
// error: the XML is written without alerts and the text stays empty.
TEST_F(FechamentoDoDocumentoTest, FormaTXTJuntoComOXMLQuandoPedida) {
    struct {
        double versao;
        bool opcao;
        std::vector<std::string> linhas;
    } casos[] = {
        {2.0, true,
         {"NOTA FISCAL|1", "A|2.00|NFe35171106157250000116550010000001231123456784",
          "B|35|12345678|VENDA DE MERCADORIA|0|55|1|123|2017-11-19|2017-11-19||1|3550308|1|1|4|2|1|0|PDV 1.0||",
          "B13|35080599999090910270550010000000015180051273", "H|1|"}},
        {2.0, false, {}},
        {4.0, true, {}},   // no TXT layout for 4.00
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.versao) + (c.opcao ? " com" : " sem"));
        TNFe nfe;
        Preencher(nfe, {55, c.versao, TdfeCRT::crtRegimeNormal});
        nfe.Ide.NFref.Add().refNFe = kChaveManual2008;
        TNFeW w(nfe);
        w.Opcoes.GerarTXTSimultaneamente = c.opcao;
        EXPECT_TRUE(w.GerarXml());
        const std::string& txt = w.Gerador.ArquivoFormatoTXT;
        EXPECT_EQ(txt.empty(), c.linhas.empty()) << txt;
        // The line break is part of the search, so a record with extra fields at its end would not
        // match.
        for (const auto& l : c.linhas) EXPECT_NE(txt.find(l + "\r\n"), std::string::npos) << l << "\n" << txt;
        // The XML is the same with or without the TXT form.
        TResultado semTXT = Escrever(nfe);
        // The comparison can be exact because the model holds a fixed code, so both writes produce
        // the same key.
        EXPECT_EQ(w.Gerador.ArquivoFormatoXML, semTXT.xml);
    }
}

TEST_F(FechamentoDoDocumentoTest, IdentacaoProduzDocumentoEquivalenteEValido) {
    TNFe nfe;
    Preencher(nfe, {55, 4.0, TdfeCRT::crtRegimeNormal});
    ReferenciasDeTodosOsTipos(nfe);
    // The second argument turns indentation on. Signing comes after that, so the digest covers the
    // line breaks and spaces, which must not be changed once the document is signed.
    TResultado r = Escrever(nfe, true);
    ASSERT_TRUE(r.ok) << r.Alertas();
    EXPECT_NE(r.xml.find("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">\r\n   <infNFe versao=\"4.00\" Id=\"NFe"),
              std::string::npos)
        << r.xml.substr(0, 200);
    std::string erros;
    EXPECT_TRUE(AssinarEValidar(r.xml, 4.0, erros)) << erros;
}

} // namespace
