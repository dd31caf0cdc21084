// The CSC administration, the free-form call, the taxpayer register query,
// the recipient query and the component's forwards, against the loopback
// server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeAdministrarCSC.h"
#include "nfe/services/FscNFeConsNFeDest.h"
#include "nfe/services/FscNFeConsultaCadastro.h"
#include "nfe/services/FscNFeEnvioWebService.h"
#include "nfe/services/dfeAdmCSCNFCe.h"
#include "nfe/services/dfeConsCad.h"
#include "nfe/services/dfeConsNFeDest.h"
#include "nfe/services/dfeDownloadNFe.h"
#include "tests/nfe/services/ServicosNacionaisFixture.h"

namespace nfe::teste {
namespace {

// ---------------------------------------------------------------------------
// Requests against the official schemas

bool ValidoNoSchema(const std::string& xml, const std::string& schema) {
    // The document goes through a file because xmllint is run as a separate program. Only its exit
    // status counts and its output is thrown away, so callers print the XML themselves. A machine
    // without xmllint gives false just like an invalid document.
    PastaTemporaria p;
    EscreverArquivo(p / "d.xml", xml);
    const std::string cmd = "xmllint --noout --schema " + kPastaSchemasV4 + schema + " " + (p / "d.xml") +
                            " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// Each request is generated without a server and held against its schema, so a wrong element order
// or format shows here before any service test depends on it.
TEST(PedidosNacionais, ValidosNoSchemaOficial) {
    TConsNFeDest dest;
    dest.Versao = "1.01";
    dest.CNPJ = "12.345.678/0001-95";
    dest.indNFe = TdfeIndicadorNFe::inSemManifestacaoSemCiencia;
    // Input as a user might give it: a punctuated CNPJ above and an empty ultNSU here. The
    // generated request must still fit the schema; the recipient query below shows the empty value
    // going out as 0.
    dest.ultNSU = "";
    EXPECT_TRUE(dest.GerarXML());
    EXPECT_TRUE(ValidoNoSchema(dest.Gerador.ArquivoFormatoXML, "consNFeDest_v1.01.xsd"))
        << dest.Gerador.ArquivoFormatoXML;
    // The same CNPJ with 00 in place of its check digits 95. GerarXML then returns false and puts
    // the reason in ListaDeAlertas; it does not throw.
    dest.CNPJ = "12345678000100";
    EXPECT_FALSE(dest.GerarXML());
    EXPECT_NE(dest.Gerador.ListaDeAlertas.front().find("Conteúdo inválido"), std::string::npos);

    TDownloadNFe down;
    down.Versao = "1.00";
    down.CNPJ = "12345678000195";
    down.Chaves = {{kChave1}, {kChave2}};
    EXPECT_TRUE(down.GerarXML());
    EXPECT_TRUE(ValidoNoSchema(down.Gerador.ArquivoFormatoXML, "downloadNFe_v1.00.xsd"))
        << down.Gerador.ArquivoFormatoXML;

    // A new TConsCad per turn, so exactly one identifier is filled each time. The last check makes
    // sure the element of that name was written, which schema validity alone would not tell.
    for (const char* campo : {"IE", "CNPJ", "CPF"}) {
        TConsCad cad;
        cad.Versao = "2.00";
        cad.UF = "SP";
        const std::string c = campo;
        (c == "IE" ? cad.IE : c == "CNPJ" ? cad.CNPJ : cad.CPF) = c == "IE" ? "123456789" : c == "CNPJ" ? "12345678000195" : "12345678909";
        cad.GerarXML();
        EXPECT_TRUE(ValidoNoSchema(cad.Gerador.ArquivoFormatoXML, "consCad_v2.00.xsd")) << cad.Gerador.ArquivoFormatoXML;
        EXPECT_NE(cad.Gerador.ArquivoFormatoXML.find("<" + c + ">"), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// CSC administration

const std::string kCodigoRevogado = "A1B2C3D4E5F6G7H8";
// Distinct from the revoked code and from each other, so a search through everything left on disk
// can say which of the three leaked.
const std::string kCodigoNovo1 = "Z9Y8X7W6V5U4T3S2";
const std::string kCodigoNovo2 = "Q1W2E3R4T5Y6U7I8";

// dados and motivo go in as raw XML, so a caller can leave out the dadosCsc elements or put a code
// in the reason. The indOp is 3 in each reply, whatever operation the test asked for.
std::string RetCsc(int cStat, const std::string& dados, const std::string& motivo = "Sucesso") {
    return "<retAdmCscNFCe xmlns=\"" + kNsNFe + "\" versao=\"1.00\"><tpAmb>2</tpAmb><indOp>3</indOp><cStat>" +
           std::to_string(cStat) + "</cStat><xMotivo>" + motivo + "</xMotivo>" + dados + "</retAdmCscNFCe>";
}

// The id is written without padding, 2 as "2", while the component's request pads it to six
// digits, 1 as "000001".
std::string DadosCsc(int id, const std::string& codigo) {
    return "<dadosCsc><idCsc>" + std::to_string(id) + "</idCsc><codigoCsc>" + codigo + "</codigoCsc></dadosCsc>";
}

class CscTeste : public ServicosNacionaisTeste {
protected:
    TAdministrarCSCNFCe& Csc() { return comp.WebServices().AdministrarCSCNFCe(); }
    // Registering the path again replaces its reply, which lets one test go from success to
    // refusal on the same address.
    void Rotear(const std::string& resposta) {
        Rota("/sp/csc", Exigencias("CscNFCe", "admCscNFCe"), "admCscNFCe", resposta);
    }
};

// Three calls that all carry the code are made with saving and logging on: one accepted, one
// refused with 154 and one failing with HTTP 500. Only then is everything left behind searched, so
// a leak in any of these paths is caught.
TEST_F(CscTeste, RevogacaoNaoDeixaOCodigoEmLugarNenhum) {
    // Every saving and logging setting on.
    comp.Configuracoes().Geral().SetSalvar(true);
    comp.Configuracoes().WebServices().SetSalvar(true);
    comp.Configuracoes().Arquivos().SetSalvar(true);
    // The server even echoes the revoked code in its reason.
    Rotear(RetCsc(150, DadosCsc(2, kCodigoNovo1) + DadosCsc(3, kCodigoNovo2), "Revogado " + kCodigoRevogado));
    // The punctuation of the CNPJ root is removed on the way, 12.345.678 to 12345678, and id 1
    // goes out as 000001.
    ASSERT_TRUE(comp.AdministrarCSC("12.345.678", TdfeIndOperacao::ioRevogaCSC, 1, kCodigoRevogado));

    // What was sent carries the code; what was read keeps the new ones.
    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Falha, "");
    EXPECT_NE(reqs[0].Documento.find("<raizCNPJ>12345678</raizCNPJ>"), std::string::npos) << reqs[0].Documento;
    EXPECT_NE(reqs[0].Documento.find("<dadosCsc><idCsc>000001</idCsc><codigoCsc>" + kCodigoRevogado),
              std::string::npos);
    // Hiding the codes on disk must not cost the caller the reply: the new ones are still whole in
    // memory, since this is where the user gets them from. The size is asserted before element 1
    // is read.
    ASSERT_EQ(Csc().retAdmCSCNFCe().dadosCsc.size(), 2u);
    EXPECT_EQ(Csc().retAdmCSCNFCe().dadosCsc[1].codigoCsc, kCodigoNovo2);
    EXPECT_EQ(Csc().retAdmCSCNFCe().dadosCsc[1].idCsc, 3);

    // A refused call and a failed transport leave them nowhere either.
    Rotear(RetCsc(154, "", "Recusado " + kCodigoRevogado));
    try {
        comp.AdministrarCSC("12345678", TdfeIndOperacao::ioRevogaCSC, 1, kCodigoRevogado);
        ADD_FAILURE() << "sem falha";
    } catch (const EFscDFeException& e) {
        // The server's reason contains the code and the exception text is built around the
        // refusal, so the code has to be removed from the message as well.
        EXPECT_EQ(std::string(e.what()).find(kCodigoRevogado), std::string::npos) << e.what();
    }
    servidor->Rota("/sp/csc", {500, "<html>" + kCodigoRevogado + "</html>", "text/html"});
    EXPECT_THROW(comp.AdministrarCSC("12345678", TdfeIndOperacao::ioRevogaCSC, 1, kCodigoRevogado), EFscDFeException);

    const std::string tudo = TudoQueFicou();
    // A guard against an empty success: if nothing had been saved, the search below would find no
    // code and prove nothing.
    ASSERT_GE(pasta.Arquivos().size(), 5u);
    // The emptied element shows that the documents were saved with the code taken out, and not
    // simply left unsaved.
    EXPECT_NE(tudo.find("<codigoCsc></codigoCsc>"), std::string::npos);
    for (const std::string& codigo : {kCodigoRevogado, kCodigoNovo1, kCodigoNovo2})
        EXPECT_EQ(tudo.find(codigo), std::string::npos) << codigo << "\n" << tudo;
    EXPECT_EQ(Csc().Msg().find(kCodigoRevogado), std::string::npos);
}

TEST_F(CscTeste, EnderecoDaNFCeQualquerQueSejaOModelo) {
    Rotear(RetCsc(150, ""));
    // The CSC belongs to the NFC-e, so the address must not follow the model set in the
    // configuration: both rounds have to end at the same URL. Id 7 and code "X" are passed on
    // purpose, to show that a query drops them.
    for (TdfeModeloDF modelo : {TdfeModeloDF::moNFe, TdfeModeloDF::moNFCe}) {
        comp.Configuracoes().Geral().SetModeloDF(modelo);
        ASSERT_TRUE(comp.AdministrarCSC("12345678", TdfeIndOperacao::ioConsultaCSC, 7, "X")) << Csc().Msg();
        EXPECT_EQ(Csc().URL(), servidor->Url("/sp/csc"));
    }
    // A query sends no dadosCsc whatever idCsc holds; a reply with none
    // gives no item.
    for (const auto& r : servidor->Requisicoes()) EXPECT_EQ(r.Documento.find("dadosCsc"), std::string::npos);
    EXPECT_TRUE(Csc().retAdmCSCNFCe().dadosCsc.empty());
    // 154 is a failure; with the log handler taking the error, false.
    Rotear(RetCsc(154, ""));
    // Changes how a failure comes out: in the test above the same 154 raised an exception. The
    // status is readable from the reply afterwards.
    tratarErros = true;
    EXPECT_FALSE(comp.AdministrarCSC("12345678", TdfeIndOperacao::ioNovoCSC, 0, ""));
    EXPECT_EQ(Csc().retAdmCSCNFCe().cStat, 154);
}

// ---------------------------------------------------------------------------
// Free-form call

TEST_F(ServicosNacionaisTeste, ChamadaLivreLeOCorpoPorNamespace) {
    // The prefixes vary on purpose, with one bound to either SOAP version. The envelope and the
    // Fault must be recognised by namespace, since a search for "soap:Body" would miss the "env"
    // and "S" replies.
    struct Caso {
        std::string prefixo, nsSoap;
        std::string corpo;
        bool sucesso;
    } casos[] = {
        {"soap", kSoap11, "<retX xmlns=\"urn:x\"><cStat>1</cStat></retX>", true},
        {"soap12", kSoap12, "<retX xmlns=\"urn:x\"><cStat>1</cStat></retX>", true},
        {"env", kSoap12, "<retX xmlns=\"urn:x\"><cStat>1</cStat></retX>", true},
        {"S", kSoap11, "<S:Fault xmlns:S=\"" + kSoap11 + "\"><faultcode>S:Server</faultcode></S:Fault>", false},
        {"env", kSoap12, "<env:Fault xmlns:env=\"" + kSoap12 + "\"><env:Code/></env:Fault>", false},
    };
    TNFeEnvioWebService& e = comp.WebServices().EnvioWebService();
    for (const Caso& c : casos) {
        servidor->Rota("/livre", {200, peers::EnvelopeSoap(c.prefixo, c.nsSoap, c.corpo)});
        // The version reported after the call, 4.00, is the versao attribute of this document;
        // nothing else in the test sets it.
        e.XMLEnvio = "<consX xmlns=\"urn:x\" versao=\"4.00\"><a>1</a></consX>";
        e.URLEnvio = servidor->Url("/livre");
        e.SoapActionEnvio = "urn:x/acao";
        EXPECT_EQ(e.Executar(), c.sucesso) << c.prefixo << " " << e.Msg();
        EXPECT_EQ(e.Versao(), "4.00");
        // RetWS is the content of the Body alone, without the envelope. For a Fault the result is
        // false and the message names it.
        if (c.sucesso) EXPECT_EQ(e.RetWS(), c.corpo) << c.prefixo;
        else EXPECT_NE(e.Msg().find("Fault"), std::string::npos);
    }
    // This copy is also the baseline for the end of the test: the plain http call must raise and
    // leave the number of requests as it is here.
    const auto reqs = servidor->Requisicoes();
    // The action given in SoapActionEnvio also becomes the namespace of nfeDadosMsg around the
    // caller's document.
    EXPECT_NE(reqs.back().Corpo.find("<nfeDadosMsg xmlns=\"urn:x/acao\"><consX"), std::string::npos);
    // Nothing saved, and plain http refused before anything is sent.
    EXPECT_EQ(pasta.Arquivos(), std::vector<std::string>{"servicos.ini"});
    e.URLEnvio = "http://127.0.0.1:" + std::to_string(servidor->Porta()) + "/livre";
    EXPECT_THROW(e.Executar(), EFscDFeException);
    EXPECT_EQ(servidor->Requisicoes().size(), reqs.size());
}

// ---------------------------------------------------------------------------
// Taxpayer register

std::string InfCad(const std::string& ie, const std::string& nome, const std::string& rua) {
    // The CNPJ has 12 digits and the CEP 7, as if leading zeros had been lost. The reader is
    // expected to pad the CNPJ to 00345678000195, while the CEP is held as a number. Name and
    // street go in unescaped, so callers write &amp; themselves.
    return "<infCad><IE>" + ie + "</IE><CNPJ>345678000195</CNPJ><UF>SP</UF><cSit>1</cSit><indCredNFe>1</indCredNFe>"
           "<indCredCTe>4</indCredCTe><xNome>" + nome + "</xNome><xRegApur>NORMAL</xRegApur><CNAE>4711302</CNAE>"
           "<dIniAtiv>2001-02-03</dIniAtiv><ender><xLgr>" + rua + "</xLgr><nro>10</nro><xBairro>Centro</xBairro>"
           "<cMun>3550308</cMun><xMun>Sao Paulo</xMun><CEP>1001000</CEP></ender></infCad>";
}

// The CNPJ here belongs to the query's header and differs from the one in InfCad, so mixing up the
// two levels shows in the test.
std::string RetConsCadDoc(const std::string& cads, int cStat = 111) {
    return "<retConsCad xmlns=\"" + kNsNFe + "\" versao=\"2.00\"><infCons><verAplic>SP_1</verAplic><cStat>" +
           std::to_string(cStat) + "</cStat><xMotivo>Consulta cadastro com uma ocorrencia</xMotivo><UF>SP</UF>"
           "<CNPJ>12345678000195</CNPJ><dhCons>2024-06-12T10:00:00-03:00</dhCons><cUF>35</cUF>" + cads +
           "</infCons></retConsCad>";
}

TEST_F(ServicosNacionaisTeste, ConsultaCadastroUmIdentificadorDuasOcorrenciasENenhuma) {
    TNFeConsultaCadastro& c = comp.WebServices().ConsultaCadastro();
    // Exactly one identifier: each one written empties the others.
    c.SetIE("123456789");
    c.SetCNPJ("6157250000116");
    EXPECT_EQ(c.IE(), "");
    // Writing an empty value clears nothing else: the CNPJ set before survives, and only a filled
    // CPF on the next write removes it.
    c.SetCPF("");
    EXPECT_EQ(c.CNPJ(), "6157250000116");
    c.SetCPF("12345678909");
    EXPECT_EQ(c.CNPJ(), "");

    Rota("/sp/cad", Exigencias("CadConsultaCadastro4", "consultaCadastro"), "ConsCad",
         RetConsCadDoc(InfCad("111", "Loja Um &amp; Cia", "Rua A") + InfCad("222", "Loja Dois", "Rua B")));
    // Replaces the CPF written above, so the request carries the CNPJ alone. Its 13 digits go out
    // padded to 14, 6157250000116 as 06157250000116.
    c.SetCNPJ("6157250000116");
    ASSERT_TRUE(c.Executar()) << c.Msg();
    EXPECT_EQ(c.UF(), "SP");   // the settings' state, kept
    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Falha, "");
    EXPECT_NE(reqs[0].Documento.find("<UF>SP</UF><CNPJ>06157250000116</CNPJ></infCons>"), std::string::npos)
        << reqs[0].Documento;
    const TRetConsCad& r = c.RetConsCad();
    EXPECT_EQ(r.CNPJ, "12345678000195");
    // Two records with different names and streets: each item must take the fields of its own
    // infCad, not the first match in the whole reply.
    ASSERT_EQ(r.InfCad.size(), 2u);
    EXPECT_EQ(r.InfCad[0].xNome, "Loja Um & Cia");
    EXPECT_EQ(r.InfCad[0].xLgr, "Rua A");
    EXPECT_EQ(r.InfCad[0].CNPJ, "00345678000195");
    EXPECT_EQ(r.InfCad[0].CEP, 1001000);
    EXPECT_EQ(r.InfCad[0].CNAE, 4711302);
    // The day and month differ, 2001-02-03 giving 03/02/2001, so swapping them would be noticed.
    EXPECT_EQ(FormatarDataBR(r.InfCad[0].dIniAtiv), "03/02/2001");
    EXPECT_EQ(r.InfCad[1].IE, "222");
    EXPECT_EQ(r.InfCad[1].xLgr, "Rua B");
    EXPECT_EQ(r.InfCad[1].xMun, "Sao Paulo");
    EXPECT_NE(LogInteiro().find("UF: SP \r\nConsulta: 12/06/2024 10:00:00 \r\n"), std::string::npos);

    // No infCad: no item. Another state's register for an IE.
    Rota("/mg/cad", Exigencias("CadConsultaCadastro4", "consultaCadastro"), "ConsCad", RetConsCadDoc("", 259));
    c.SetUF("MG");
    // Writing the IE empties the CNPJ again. Its leading zeros are part of the value and must
    // reach the request, unlike a number's.
    c.SetIE("0012345");
    EXPECT_FALSE(c.Executar());
    // The same object held two records from the São Paulo reply, so an empty list also shows that
    // a new query starts from nothing.
    EXPECT_TRUE(c.RetConsCad().InfCad.empty());
    EXPECT_NE(servidor->Requisicoes().back().Documento.find("<UF>MG</UF><IE>0012345</IE>"), std::string::npos);

    // No identifier at all: refused before sending.
    c.SetIE("");
    EXPECT_THROW(c.Executar(), EFscDFeException);
    EXPECT_EQ(servidor->Requisicoes().size(), 2u);
}

// ---------------------------------------------------------------------------
// Recipient query

std::string RetConsNFeDestDoc(const std::string& rets) {
    // The status follows the content: 137 with no ret and 138 with one. The ultNSU of 2147483999
    // is above 2147483647, so it does not fit a signed 32-bit integer and has to be kept as text
    // or something wider.
    return "<retConsNFeDest xmlns=\"" + kNsNFe + "\" versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>AN_1</verAplic>"
           "<cStat>" + std::string(rets.empty() ? "137" : "138") +
           "</cStat><xMotivo>ok</xMotivo><dhResp>2024-06-12T10:00:00-03:00</dhResp><indCont>1</indCont>"
           "<ultNSU>2147483999</ultNSU>" + rets + "</retConsNFeDest>";
}

TEST_F(ServicosNacionaisTeste, ConsultaNFeDestItensSoQuandoHaRet) {
    // The resNFe holds both a CNPJ and a CPF, and the CNPJ is the one expected in CNPJCPF. The NSU
    // of each part comes from its attribute, and the numbers differ, so the two parts cannot be
    // confused.
    const std::string ret =
        "<ret><resNFe NSU=\"2147483990\"><chNFe>" + kChave1 + "</chNFe><CNPJ>12345678000195</CNPJ><CPF>12345678909</CPF>"
        "<xNome>Fornecedor &amp; Filhos</xNome><IE>1</IE><dEmi>2024-06-01</dEmi><tpNF>1</tpNF><vNF>10.50</vNF>"
        "<digVal>x</digVal><dhRecbto>2024-06-01T10:00:00-03:00</dhRecbto><cSitNFe>1</cSitNFe><cSitConf>4</cSitConf>"
        "</resNFe><resCCe NSU=\"2147483991\"><chNFe>" + kChave1 + "</chNFe><dhEvento>2024-06-02T10:00:00-03:00</dhEvento>"
        "<tpEvento>110110</tpEvento><nSeqEvento>3</nSeqEvento><descEvento>Carta de Correcao</descEvento>"
        "<xCorrecao>Texto</xCorrecao><tpNF>1</tpNF><dhRecbto>2024-06-02T10:00:01-03:00</dhRecbto></resCCe></ret>";
    Rota("/an/consdest", Exigencias("NfeConsultaDest", "nfeConsultaNFDest"), "consNFeDest", RetConsNFeDestDoc(ret));
    ASSERT_TRUE(comp.ConsultaNFeDest("12.345.678/0001-95", TdfeIndicadorNFe::inSemManifestacaoSemCiencia,
                                     TdfeIndicadorEmissor::ieRaizCNPJDiferente, ""));
    const std::string doc = servidor->Requisicoes().back().Documento;
    EXPECT_NE(doc.find("<CNPJ>12345678000195</CNPJ><indNFe>2</indNFe><indEmi>1</indEmi><ultNSU>0</ultNSU>"),
              std::string::npos) << doc;
    const TRetConsNFeDest& r = comp.WebServices().ConsNFeDest().retConsNFeDest();
    EXPECT_EQ(r.indCont, TdfeIndicadorContinuacao::icPossuiMaisDocumentos);
    ASSERT_EQ(r.ret.size(), 1u);
    EXPECT_EQ(r.ret[0].resNFe.NSU, "2147483990");
    EXPECT_EQ(r.ret[0].resNFe.CNPJCPF, "12345678000195");
    EXPECT_EQ(r.ret[0].resNFe.xNome, "Fornecedor & Filhos");
    EXPECT_EQ(r.ret[0].resNFe.cSitConf, TdfeSituacaoManifDest::smdCiencia);
    EXPECT_EQ(r.ret[0].resCCe.nSeqEvento, 3);
    EXPECT_EQ(r.ret[0].resCCe.NSU, "2147483991");
    // The reply has no resCanc, so that part of the item stays at its empty defaults; an empty
    // chNFe is how a caller can tell it was absent.
    EXPECT_EQ(r.ret[0].resCanc.chNFe, "");

    Rota("/an/consdest", Exigencias("NfeConsultaDest", "nfeConsultaNFDest"), "consNFeDest", RetConsNFeDestDoc(""));
    // A reply with no documents, status 137, is still a success. The list from the first call must
    // be gone, and the ultNSU given must come out digit for digit.
    ASSERT_TRUE(comp.ConsultaNFeDest("12345678000195", TdfeIndicadorNFe::inTodas, TdfeIndicadorEmissor::ieTodos,
                                     "2147483999"));
    EXPECT_TRUE(comp.WebServices().ConsNFeDest().retConsNFeDest().ret.empty());
    EXPECT_NE(servidor->Requisicoes().back().Documento.find("<ultNSU>2147483999</ultNSU>"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Component forwards

TEST_F(ServicosNacionaisTeste, ImpressaoSemDANFEEFalhaSemMotivo) {
    // The four members share one signature, so they can be called through one pointer type.
    // ADD_FAILURE does not leave the test, so an operation that fails to raise does not keep the
    // others from being tried.
    for (auto operacao : {&TFscNFe::ImprimirEvento, &TFscNFe::ImprimirEventoPDF, &TFscNFe::ImprimirInutilizacao,
                          &TFscNFe::ImprimirInutilizacaoPDF}) {
        try {
            (comp.*operacao)();
            ADD_FAILURE() << "sem falha";
        } catch (const EFscDFeException& e) {
            EXPECT_EQ(std::string(e.what()), "Componente DANFE não associado.");
        }
    }
    // A reply without a reason still raises a message with text.
    Rota("/an/consdest", Exigencias("NfeConsultaDest", "nfeConsultaNFDest"), "consNFeDest", "<nada/>");
    // The reply holds none of the fields the query reads, so there is no xMotivo to quote. The
    // text is not fixed; it only must not be empty.
    try {
        comp.ConsultaNFeDest("12345678000195", TdfeIndicadorNFe::inTodas, TdfeIndicadorEmissor::ieTodos, "1");
        ADD_FAILURE() << "sem falha";
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()), "");
    }
}

} // namespace
} // namespace nfe::teste
