// Distribution of documents (distDFeInt): the NSU rule, the request, the
// docZip items made by the system's gzip and base64, what is saved, and
// replies that are damaged or hostile.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeDistribuicaoDFe.h"
#include "nfe/services/dfeDistDFeInt.h"
#include "tests/nfe/services/RespostasComItens.h"
#include "tests/nfe/services/ServicosNacionaisFixture.h"

namespace nfe::teste {
namespace {

// An NSU is sent as exactly 15 digits. Blanks at the ends are dropped and the rest is padded with
// zeros on the left, so "123" becomes twelve zeros and 123. Text that is empty, signed or mixed
// with letters counts as zero, while a number of 16 digits or more gives nullopt, since cutting it
// would ask for a different document.
TEST(DistDFeInt, NSUComQuinzeDigitos) {
    struct Caso {
        std::string entrada;
        std::optional<std::string> esperado;
    } casos[] = {
        {"", "000000000000000"},
        {"abc", "000000000000000"},
        {"12a", "000000000000000"},
        {"-5", "000000000000000"},
        {"123", "000000000000123"},
        {" 42 ", "000000000000042"},
        {"2147483648", "000002147483648"},   // above 2^31
        {"4294967296", "000004294967296"},   // above 2^32
        {"999999999999999", "999999999999999"},
        {"000000000000007", "000000000000007"},
        {"1000000000000000", std::nullopt},   // 16 digits
        {"99999999999999999999999", std::nullopt},
    };
    // The brackets in the failure text make an empty or blank-padded input visible.
    for (const Caso& c : casos) EXPECT_EQ(NSUQuinzeDigitos(c.entrada), c.esperado) << "[" << c.entrada << "]";
}

// The fields filled in decide which of the three query groups is written. ultNSU is set in each
// row, yet a filled NSU or chNFe takes its place: with ultNSU "5" and NSU "2147483650" the request
// carries consNSU. The text search shows that the expected group is there; the schema run judges
// the document as a whole.
TEST(DistDFeInt, UmGrupoDeConsultaEValidoNoSchema) {
    struct Caso {
        std::string ultNSU, NSU, chNFe;
        std::string grupo;
    } casos[] = {
        {"123", "", "", "<distNSU><ultNSU>000000000000123</ultNSU></distNSU>"},
        {"5", "2147483650", kChave1, "<consNSU><NSU>000002147483650</NSU></consNSU>"},
        {"5", "", " " + kChave1 + " ", "<consChNFe><chNFe>" + kChave1 + "</chNFe></consChNFe>"},
    };
    for (const Caso& c : casos) {
        TDistDFeInt d;
        d.Versao = "1.01";
        d.tpAmb = TdfeTipoAmbiente::taHomologacao;
        d.cUFAutor = 35;
        // The CNPJ goes in with its punctuation and must come out as 14 bare digits,
        // 12345678000195. The third row does the same with blanks around the key.
        d.CNPJCPF = "12.345.678/0001-95";
        d.ultNSU = c.ultNSU;
        d.NSU = c.NSU;
        d.chNFe = c.chNFe;
        d.GerarXML();
        const std::string xml = d.Gerador.ArquivoFormatoXML;
        EXPECT_NE(xml.find(c.grupo), std::string::npos) << xml;
        EXPECT_NE(xml.find("<CNPJ>12345678000195</CNPJ>"), std::string::npos) << xml;
        // The official schema accepts the document inside the wrapper.
        const std::string doc = TextoEntre(xml, "<nfeDadosMsg>", "</nfeDadosMsg>");
        PastaTemporaria p;
        EscreverArquivo(p / "d.xml", doc);
        // xmllint has to be on the machine's path: a missing tool also gives a non-zero status and
        // fails the case. Its own messages go to /dev/null, so the document printed on failure is
        // the clue to start from.
        const std::string cmd = "xmllint --noout --schema " + std::string(PDV_SCHEMAS_DIR) +
                                "/nfe_dist_dfe/distDFeInt_v1.01.xsd " + (p / "d.xml") + " 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << doc;
    }
    // A cUFAutor of 0 means no state was given, and the tag is then left out altogether instead of
    // being written with a zero.
    TDistDFeInt d;
    d.CNPJCPF = "12345678000195";
    d.cUFAutor = 0;
    d.GerarXML();
    EXPECT_EQ(d.Gerador.ArquivoFormatoXML.find("cUFAutor"), std::string::npos);
}

// ---------------------------------------------------------------------------

std::string ResNFe(const std::string& chave, const std::string& xNome) {
    // xNome goes into the XML as it is, so callers must escape it themselves ("Fornecedor &amp;
    // Cia"). There is no XML declaration here, which lets one test put its own in front and
    // another see that the reader adds one.
    return "<resNFe xmlns=\"" + kNsNFe + "\" versao=\"1.01\"><chNFe>" + chave +
           "</chNFe><CNPJ>12345678000195</CNPJ><xNome>" + xNome +
           "</xNome><IE>111222333444</IE><dhEmi>2024-06-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF>"
           "<vNF>150.25</vNF><digVal>ZGlnZXN0bw==</digVal><dhRecbto>2024-06-10T10:00:05-03:00</dhRecbto>"
           "<nProt>135240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>";
}

std::string ResEvento() {
    // The sequence number 5 serves as a mark: tests take a resEvento.nSeqEvento of 5 as proof that
    // this summary was read into its own structure.
    return "<resEvento xmlns=\"" + kNsNFe + "\" versao=\"1.01\"><cOrgao>91</cOrgao><CNPJ>98765432000110</CNPJ>"
           "<chNFe>" + kChave2 + "</chNFe><dhEvento>2024-06-11T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
           "<nSeqEvento>5</nSeqEvento><xEvento>Cancelamento</xEvento>"
           "<dhRecbto>2024-06-11T09:00:02-03:00</dhRecbto><nProt>135240000000002</nProt></resEvento>";
}

std::string NFeProc(const std::string& chave, const std::string& xNome, const std::string& emissao) {
    // The key is written twice, in the Id of infNFe and in the chNFe of the protocol, so a test
    // that wants them to disagree has to replace one of them. emissao is a whole element, which
    // lets callers choose dhEmi, the date-only dEmi or nothing. The protocol's cStat 110 is what
    // later reads as a denied note.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=\"" + kNsNFe +
           "\"><NFe><infNFe Id=\"NFe" + chave + "\" versao=\"4.00\"><ide><tpNF>0</tpNF>" + emissao +
           "</ide><emit><CNPJ>11222333000181</CNPJ><xNome>" + xNome +
           "</xNome><IE>999888777</IE></emit><total><ICMSTot><vNF>99.90</vNF></ICMSTot></total></infNFe></NFe>"
           "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><chNFe>" + chave +
           "</chNFe><dhRecbto>2024-05-02T08:00:09-03:00</dhRecbto><nProt>135240000000003</nProt>"
           "<digVal>bm90YQ==</digVal><cStat>110</cStat></infProt></protNFe></nfeProc>";
}

std::string ProcEvento(const std::string& id) {
    // The id goes only into the event itself; the infEvento of the reply part has a fixed Id of
    // its own. Type 110110 is what files the event under Evento/CCe, and the escaped ampersand in
    // xCorrecao lets a test check that entities are decoded.
    return "<procEventoNFe versao=\"1.00\" xmlns=\"" + kNsNFe + "\"><evento versao=\"1.00\"><infEvento Id=\"" + id +
           "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>98765432000110</CNPJ><chNFe>" + kChave2 +
           "</chNFe><dhEvento>2023-03-15T14:00:00-03:00</dhEvento><tpEvento>110110</tpEvento>"
           "<nSeqEvento>2</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
           "<descEvento>Carta de Correcao</descEvento><xCorrecao>Endereco &amp; numero</xCorrecao></detEvento>"
           "</infEvento></evento><retEvento versao=\"1.00\"><infEvento Id=\"ID135230000000009\"><tpAmb>2</tpAmb>"
           "<verAplic>AN_1.0</verAplic><cOrgao>91</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo>"
           "<chNFe>" + kChave2 + "</chNFe><tpEvento>110110</tpEvento><xEvento>Carta de Correcao</xEvento>"
           "<nSeqEvento>2</nSeqEvento><CNPJDest>12345678000195</CNPJDest>"
           "<dhRegEvento>2023-03-15T14:00:03-03:00</dhRegEvento><nProt>135230000000009</nProt></infEvento>"
           "</retEvento></procEventoNFe>";
}

std::string DocZip(const std::string& nsu, const std::string& schema, const std::string& conteudoBase64) {
    // Nothing is encoded or checked here, so callers can pass content that is not base64, or a
    // label that does not match the document.
    return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + conteudoBase64 + "</docZip>";
}

std::string RetDist(const std::string& docs, int cStat = 138) {
    // Both NSU limits are fixed and lie above 2^31 (2147483648), whatever the batch holds, so a
    // 32-bit reading would show. xMotivo stays the same for any cStat, so a refusal built with 656
    // still says "Documento(s) localizado(s)".
    return "<retDistDFeInt xmlns=\"" + kNsNFe + "\" versao=\"1.01\"><tpAmb>2</tpAmb><verAplic>AN_1.4.0</verAplic>"
           "<cStat>" + std::to_string(cStat) + "</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
           "<dhResp>2024-06-12T10:00:00-03:00</dhResp><ultNSU>000002147483660</ultNSU>"
           "<maxNSU>000002147483700</maxNSU><loteDistDFeInt>" + docs + "</loteDistDFeInt></retDistDFeInt>";
}

// Holds what the distribution tests share: the route for the service, folder settings that give
// predictable paths, and short ways to the client and to the save folder.
class DistribuicaoTeste : public ServicosNacionaisTeste {
protected:
    // Wraps the items in a reply with status 138 and answers the service's path with it. Tests
    // that need another status or a reply of another shape call Rota themselves.
    void Rotear(const std::string& docs, const std::string& prefixo = "soap") {
        Rota("/an/dist", Exigencias("NFeDistribuicaoDFe", "nfeDistDFeInteresse", "nfeDistDFeInteresse"),
             "distDFeInt", RetDist(docs), prefixo);
    }
    void SetUp() override {
        // GoogleTest calls just the overriding SetUp, so the base one has to be called by hand,
        // and first, before comp is configured below.
        ServicosNacionaisTeste::SetUp();
        // Literal folders, so that notes and events land apart.
        comp.Configuracoes().Arquivos().SetAdicionarLiteral(true);
        // The interested party of the calls made straight on the client.
        Dist().CNPJCPF = "12345678000195";
    }
    // Gives a reference to the client inside comp, so what is read through it after a call belongs
    // to the latest call.
    TDistribuicaoDFe& Dist() { return comp.WebServices().DistribuicaoDFe(); }
    // The slash at the end lets tests append "Down/..." or an issuer's folder directly.
    std::string Salvar() const { return pasta / "salvar/"; }
    // After "ID" come the event type 110110, the 44 digits of the note's key and the sequence 02.
    // The saved file's name keeps the digits and drops the "ID".
    const std::string nomeEvento = "ID1101103524069876543200011055001000000456100000456702";
};

// A document zipped in ISO-8859-1 (or with any declared encoding) is read
// and saved in UTF-8: the saved note is well-formed XML whose names read as
// they were written. One in an encoding nobody knows is reported as not
// read, naming it, and the others stand.
TEST_F(DistribuicaoTeste, DocumentoEmISO88591LidoESalvoEmUTF8) {
    // The literal is split after \xBA because a hex escape takes in as many hex digits as follow,
    // and the "c" and "a" of "car" are hex digits too.
    const std::string utf8 =
        NFeProc(kChave3, "A\xC3\xA7\xC3\xBA" "car Ltda", "<dhEmi>2024-05-02T08:00:00-03:00</dhEmi>");
    // The text after the first "?>" is kept and a new declaration put before it, so the document
    // has one declaration and it matches the bytes made on the next line.
    std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + utf8.substr(utf8.find("?>") + 2);
    // Five UTF-8 bytes, the "A" and two letters of two bytes each, become three in ISO-8859-1.
    latin1.replace(latin1.find("A\xC3\xA7\xC3\xBA"), 5, "A\xE7\xFA");
    Rotear(DocZip("1", "procNFe_v4.00.xsd", peers::GZipBase64DoSistema(latin1)) +
           DocZip("2", "resNFe_v1.01.xsd", peers::GZipBase64DoSistema("<?xml version='1.0' encoding='ISO-8859-1'?>" +
                                                                       ResNFe(kChave1, "Jo\xE3o"))) +
           DocZip("3", "resNFe_v1.01.xsd", peers::GZipBase64DoSistema("<?xml version='1.0' encoding='x-nenhuma'?>" +
                                                                       ResNFe(kChave2, "Maria"))));
    comp.Configuracoes().Arquivos().SetSalvar(true);
    // One item that cannot be converted does not make the call fail; its reason is kept in the
    // item.
    ASSERT_TRUE(comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "0")) << Dist().Msg();
    const TRetDistDFeInt& r = Dist().retDistDFeInt();
    ASSERT_EQ(r.docZip.size(), 3u);
    EXPECT_EQ(r.docZip[2].Erro,
              "o documento descompactado está numa codificação que não pôde ser convertida (x-nenhuma)");
    EXPECT_EQ(r.docZip[2].InfZip, "");
    EXPECT_EQ(r.docZip[0].Erro, "");
    EXPECT_EQ(r.docZip[0].resNFe.xNome, "A\xC3\xA7\xC3\xBA" "car Ltda");
    EXPECT_EQ(r.docZip[1].resNFe.xNome, "Jo\xC3\xA3o");
    // The ISO-8859-1 declaration this summary came with is replaced, not kept beside the new one.
    EXPECT_EQ(r.docZip[1].InfZip.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resNFe", 0), 0u);
    const std::string salvo = LerArquivo(Salvar() + "Down/" + kChave3 + "-nfe.xml");
    EXPECT_EQ(salvo.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc", 0), 0u) << salvo.substr(0, 100);
    // Searching from position 1 skips the declaration at the start; a second one further in would
    // make the file ill-formed.
    EXPECT_EQ(salvo.find("<?xml", 1), std::string::npos);
    // libxml2 parses the saved bytes on its own, without network access. ISO-8859-1 bytes left
    // under a UTF-8 declaration would be invalid there and give a null document. The pointer frees
    // the document with xmlFreeDoc.
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(salvo.data(), static_cast<int>(salvo.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(salvo.find("<xNome>A\xC3\xA7\xC3\xBA" "car Ltda</xNome>"), std::string::npos);
}

TEST_F(DistribuicaoTeste, UmDocumentoDeCadaSchemaLidoESalvoComoAsOpcoesPedem) {
    // One item for each of the four schemas, with NSUs in sequence from 2147483650, just above
    // 2^31.
    const std::string docs = DocZip("000002147483650", "resNFe_v1.01.xsd", peers::GZipBase64DoSistema(ResNFe(kChave1, "Fornecedor &amp; Cia"))) +
                             DocZip("000002147483651", "resEvento_v1.01.xsd", peers::GZipBase64DoSistema(ResEvento())) +
                             DocZip("000002147483652", "procNFe_v4.00.xsd",
                                    peers::GZipBase64DoSistema(NFeProc(kChave3, "Emitente Ltda", "<dhEmi>2024-05-02T08:00:00-03:00</dhEmi>"))) +
                             DocZip("000002147483653", "procEventoNFe_v1.00.xsd", peers::GZipBase64DoSistema(ProcEvento(nomeEvento)));
    Rotear(docs);
    // SetSalvar is the main switch: with it off, nothing is written even when events are asked
    // for. With it on, the note is saved, and the event needs its own switch as well. The two
    // summaries are read in each case but leave no file.
    struct Caso {
        bool salvar, salvarEvento;
        std::vector<std::string> arquivos;
    } casos[] = {
        {false, true, {}},
        {true, false, {"salvar/Down/" + kChave3 + "-nfe.xml"}},
        {true, true, {"salvar/Down/" + kChave3 + "-nfe.xml", "salvar/Evento/CCe/" + std::string("1101103524069876543200011055001000000456100000456702") + "-procEventoNFe.xml"}},
    };
    for (const Caso& c : casos) {
        // Files left by the previous case would otherwise show up in this one's list.
        std::filesystem::remove_all(Salvar());
        comp.Configuracoes().Arquivos().SetSalvar(c.salvar);
        comp.Configuracoes().Arquivos().SetSalvarEvento(c.salvarEvento);
        ASSERT_TRUE(comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "2147483649")) << Dist().Msg();
        std::vector<std::string> salvos;
        for (const std::string& a : pasta.Arquivos())
            if (a.rfind("salvar/", 0) == 0) salvos.push_back(a);
        // The expected lists are in sorted order, Down before Evento, so the listing is sorted
        // before the two are compared.
        std::sort(salvos.begin(), salvos.end());
        EXPECT_EQ(salvos, c.arquivos);
    }
    // The request asked from the NSU above 2^31.
    const auto reqs = servidor->Requisicoes();
    ASSERT_FALSE(reqs.empty());
    // Falha holds what the test server found wrong with the request; empty means it met the
    // demands given in Rotear.
    EXPECT_EQ(reqs.back().Falha, "");
    EXPECT_NE(reqs.back().Documento.find("<ultNSU>000002147483649</ultNSU>"), std::string::npos);

    // From here on the values come from the last case, the one with both switches on.
    const TRetDistDFeInt& r = Dist().retDistDFeInt();
    EXPECT_EQ(r.cStat, 138);
    EXPECT_EQ(r.ultNSU, "000002147483660");
    EXPECT_EQ(r.maxNSU, "000002147483700");
    ASSERT_EQ(r.docZip.size(), 4u);
    const TdocZipCollectionItem& res = r.docZip[0];
    EXPECT_EQ(res.schema, TSchemaNFe::schresNFe);
    EXPECT_EQ(res.NSU, "000002147483650");
    EXPECT_EQ(res.resNFe.chNFe, kChave1);
    EXPECT_EQ(res.resNFe.xNome, "Fornecedor & Cia");
    EXPECT_EQ(res.resNFe.vNF, core::Currency::FromDouble(150.25));
    EXPECT_EQ(res.resNFe.tpNF, TdfeTipoNFe::tnSaida);
    EXPECT_EQ(res.resNFe.nProt, "135240000000001");
    // The summary was zipped without a declaration, so the one seen here was added on reading.
    EXPECT_EQ(res.XML.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resNFe", 0), 0u);
    const TdocZipCollectionItem& ev = r.docZip[1];
    EXPECT_EQ(ev.schema, TSchemaNFe::schresEvento);
    EXPECT_EQ(ev.resEvento.tpEvento, TdfeTpEvento::teCancelamento);
    EXPECT_EQ(ev.resEvento.nSeqEvento, 5);
    EXPECT_EQ(ev.resEvento.cOrgao, 91);
    const TdocZipCollectionItem& nota = r.docZip[2];
    EXPECT_EQ(nota.schema, TSchemaNFe::schprocNFe);
    EXPECT_EQ(nota.resNFe.chNFe, kChave3);
    // A full note fills the same resNFe fields as a summary, with the CNPJ taken from its issuer
    // (emit).
    EXPECT_EQ(nota.resNFe.CNPJCPF, "11222333000181");
    // The situation comes from the protocol: cStat 110 reads as denied.
    EXPECT_EQ(nota.resNFe.cSitNFe, TSituacaoDFe::snDenegado);
    EXPECT_EQ(nota.resNFe.vNF, core::Currency::FromDouble(99.90));
    // The time is shown as written in the note, 08:00, with no shift for the -03:00 offset.
    EXPECT_EQ(FormatarDataHoraBR(nota.resNFe.dhEmi), "02/05/2024 08:00:00");
    // A document that already declares UTF-8 is not declared twice.
    EXPECT_EQ(nota.XML.find("<?xml", 1), std::string::npos);
    const TdocZipCollectionItem& pe = r.docZip[3];
    EXPECT_EQ(pe.schema, TSchemaNFe::schprocEventoNFe);
    EXPECT_EQ(pe.procEvento.Id, nomeEvento);
    EXPECT_EQ(pe.procEvento.tpEvento, TdfeTpEvento::teCCe);
    EXPECT_EQ(pe.procEvento.detEvento.xCorrecao, "Endereco & numero");
    // The answer part of the event is read into its own structure, so its cStat 135 and CNPJDest
    // come from retEvento and not from the event sent.
    EXPECT_EQ(pe.procEvento.RetinfEvento.cStat, 135);
    EXPECT_EQ(pe.procEvento.RetinfEvento.CNPJDest, "12345678000195");
    // The event is the last item of the reply, and its file name is the one left in NomeArq after
    // the call.
    EXPECT_EQ(Dist().NomeArq(), "1101103524069876543200011055001000000456100000456702-procEventoNFe.xml");
    // The saved note is exactly what the authority sent.
    EXPECT_EQ(LerArquivo(Salvar() + "Down/" + kChave3 + "-nfe.xml"), NFeProc(kChave3, "Emitente Ltda", "<dhEmi>2024-05-02T08:00:00-03:00</dhEmi>"));
}

// The reply's fields under any prefix bound to the NF-e namespace, or with
// the namespace declared again, are read; an extension element's are not.
// A reply whose status cannot be read saves nothing and says why.
TEST_F(DistribuicaoTeste, CamposEmQualquerFormaOuNadaSalvo) {
    comp.Configuracoes().Arquivos().SetSalvar(true);
    const std::string nota = NFeProc(kChave3, "Emitente Ltda", "<dhEmi>2024-05-02T08:00:00-03:00</dhEmi>");
    const std::string documento = RetDist(DocZip("000002147483652", "procNFe_v4.00.xsd", peers::GZipBase64DoSistema(nota)));
    const std::string arquivo = Salvar() + "Down/" + kChave3 + "-nfe.xml";
    // Each form wraps the same content differently, and legivel tells whether its fields should
    // still be readable.
    for (const TFormaDaResposta& f : FormasDaResposta(documento, "retDistDFeInt")) {
        SCOPED_TRACE(f.nome);
        // A note saved for an earlier form would make a later, unreadable one look as if it had
        // been saved too.
        std::filesystem::remove_all(Salvar());
        Rota("/an/dist", Exigencias("NFeDistribuicaoDFe", "nfeDistDFeInteresse", "nfeDistDFeInteresse"), "distDFeInt",
             f.documento);
        // Starts as false so that a call ending in an exception counts as not successful. An
        // unreadable form may either return false or throw, but a readable one that throws fails
        // in the catch below.
        bool resultado = false;
        try {
            resultado = comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "2147483649");
        } catch (const EFscDFeException& e) {
            EXPECT_FALSE(f.legivel) << e.what();
        }
        EXPECT_EQ(resultado, f.legivel) << Dist().Msg();
        const TRetDistDFeInt& r = Dist().retDistDFeInt();
        if (f.legivel) {
            EXPECT_EQ(r.cStat, 138);
            EXPECT_EQ(Dist().Msg(), "Documento(s) localizado(s)");
            EXPECT_EQ(r.ultNSU, "000002147483660");
            EXPECT_EQ(r.maxNSU, "000002147483700");
            ASSERT_EQ(r.docZip.size(), 1u);
            EXPECT_EQ(r.docZip[0].NSU, "000002147483652");
            EXPECT_EQ(r.docZip[0].Erro, "");
            EXPECT_EQ(LerArquivo(arquivo), nota);
        } else {
            // The same client is used for each form, so a zero here also shows that the 138 of an
            // earlier readable reply was not left behind.
            EXPECT_EQ(r.cStat, 0);
            EXPECT_EQ(Dist().Msg(), "Resposta da distribuição de DFe sem status (cStat) legível: nenhum documento foi "
                                    "salvo.");
            EXPECT_FALSE(std::filesystem::exists(arquivo));
        }
    }
}

TEST_F(DistribuicaoTeste, DocZipCorrompidoNoMeioNaoImpedeOsOutros) {
    // This note carries dEmi, a date with no time, in place of dhEmi, to check that the reader
    // falls back to it.
    std::string zipBom = peers::GZipBase64DoSistema(NFeProc(kChave3, "Emitente", "<dEmi>2010-01-05</dEmi>"));
    // Forty base64 characters decode to 30 bytes, so the base64 is sound and it is the gzip stream
    // that ends too early. Item 2 fails one step before, at the base64 itself.
    std::string truncado = peers::GZipBase64DoSistema(NFeProc(kChave1, "Outro", "")).substr(0, 40);
    const std::string docs = DocZip("1", "resNFe_v1.01.xsd", peers::GZipBase64DoSistema(ResNFe(kChave1, "A"))) +
                             DocZip("2", "procNFe_v4.00.xsd", "@@não é base64@@") +
                             DocZip("3", "procNFe_v4.00.xsd", truncado) +
                             DocZip("4", "procCTe_v3.00.xsd", peers::GZipBase64DoSistema("<cteProc>outro modelo</cteProc>")) +
                             DocZip("5", "procNFe_v4.00.xsd", zipBom);
    Rotear(docs);
    comp.Configuracoes().Arquivos().SetSalvar(true);
    // Executar is called straight on the client here, which is why SetUp gives it a CNPJ.
    ASSERT_TRUE(Dist().Executar()) << Dist().Msg();
    const TRetDistDFeInt& r = Dist().retDistDFeInt();
    ASSERT_EQ(r.docZip.size(), 5u);
    EXPECT_EQ(r.docZip[0].resNFe.chNFe, kChave1);
    EXPECT_NE(r.docZip[1].Erro, "");
    EXPECT_NE(r.docZip[2].Erro, "");
    // The unknown schema: no name, nothing saved, its document kept and the
    // reason told.
    EXPECT_EQ(r.docZip[3].schema, TSchemaNFe::schErro);
    EXPECT_NE(r.docZip[3].Erro.find("o documento cteProc não é um dos que a distribuição traz"), std::string::npos)
        << r.docZip[3].Erro;
    EXPECT_EQ(r.docZip[3].InfZip, "<cteProc>outro modelo</cteProc>");
    EXPECT_EQ(r.docZip[3].XML, "");
    // The note after the bad ones is read (date from dEmi) and saved.
    EXPECT_EQ(r.docZip[4].resNFe.chNFe, kChave3);
    EXPECT_EQ(FormatarDataBR(r.docZip[4].resNFe.dhEmi), "05/01/2010");
    EXPECT_TRUE(std::filesystem::exists(Salvar() + "Down/" + kChave3 + "-nfe.xml"));
    // The call names the failed documents.
    EXPECT_NE(Dist().Msg().find("NSU 2:"), std::string::npos) << Dist().Msg();
    EXPECT_NE(Dist().Msg().find("NSU 3:"), std::string::npos) << Dist().Msg();
    EXPECT_NE(Dist().Msg().find("NSU 4:"), std::string::npos) << Dist().Msg();
    // The log gets the failed items as well, not just the message returned to the caller.
    EXPECT_NE(LogInteiro().find("NSU 3:"), std::string::npos);
    // The three failures are NSU 2, 3 and 4; the good items at either end are not among them.
    EXPECT_EQ(r.ComFalha().size(), 3u);
}

TEST_F(DistribuicaoTeste, NomesHostisNuncaSaemDaPasta) {
    comp.Configuracoes().Arquivos().SetSalvar(true);
    comp.Configuracoes().Arquivos().SetSalvarEvento(true);
    // With this option the issuer's name becomes a folder, so text from inside the document takes
    // part in the path.
    comp.Configuracoes().Arquivos().GetDownloadNFe().SepararPorNome = true;
    // The climbing paths sit in the issuer's name, in the note's key and in two event Ids. The
    // false key is 24 characters plus 20 ones, which makes the 44 of a real key, so a check of
    // length alone would let it pass.
    const std::string docs =
        DocZip("1", "procNFe_v4.00.xsd", peers::GZipBase64DoSistema(NFeProc(kChave3, "../../../fuga/\t:nome", "<dhEmi>2024-05-02T08:00:00-03:00</dhEmi>"))) +
        DocZip("2", "procNFe_v4.00.xsd", peers::GZipBase64DoSistema(NFeProc("/../../../../../../tmp/x" + std::string(20, '1'), "A", ""))) +
        DocZip("3", "procEventoNFe_v1.00.xsd", peers::GZipBase64DoSistema(ProcEvento("../../../x"))) +
        DocZip("4", "procEventoNFe_v1.00.xsd", peers::GZipBase64DoSistema(ProcEvento("ID../\n/..")));
    Rotear(docs);
    ASSERT_TRUE(Dist().Executar()) << Dist().Msg();
    for (const std::string& a : pasta.Arquivos()) {
        // The settings file belongs to the fixture and lies outside the save folder.
        if (a == "servicos.ini") continue;
        EXPECT_EQ(a.rfind("salvar/", 0), 0u) << a;
        EXPECT_EQ(a.find(".."), std::string::npos) << a;
        // Where char is signed, bytes above 127 are negative and would be taken for control
        // characters without the cast.
        for (char ch : a) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 32 && ch != ':') << a;
    }
    // The issuer's folder keeps only its letters and digits.
    EXPECT_TRUE(std::filesystem::exists(Salvar() + "fuganome/Down/" + kChave3 + "-nfe.xml"));
    // From salvar/, the three steps up in the issuer's name lead two levels above the test folder,
    // which is where this looks.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(pasta.Caminho()).parent_path().parent_path() / "fuga"));
    // Refused or renamed, the four items are still listed in the result.
    EXPECT_EQ(Dist().retDistDFeInt().docZip.size(), 4u);
}

TEST_F(DistribuicaoTeste, BombaGZipFalhaComMensagemClara) {
    // 40 MB of zeros squeezed by the system's gzip to a few dozen KB.
    const std::string bomba = peers::GZipBase64DoSistema(std::string(40u * 1024u * 1024u, '\0'));
    // Shows that the input itself is small, so the failure below has to come from the size it
    // unpacks to.
    EXPECT_LT(bomba.size(), 1024u * 1024u);
    try {
        DescompactarDocumentoBase64(bomba);
        // Reached when nothing was thrown. FAIL returns from the test, so the part that sends the
        // same content through a reply is then not run.
        FAIL() << "sem falha";
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()).find("limite"), std::string::npos) << e.what();
    }
    // The same content now comes inside a reply: its item fails with no partial text kept in
    // InfZip, and the event summary after it is still read.
    Rotear(DocZip("1", "procNFe_v4.00.xsd", bomba) + DocZip("2", "resEvento_v1.01.xsd", peers::GZipBase64DoSistema(ResEvento())));
    ASSERT_TRUE(Dist().Executar());
    const TRetDistDFeInt& r = Dist().retDistDFeInt();
    ASSERT_EQ(r.docZip.size(), 2u);
    EXPECT_NE(r.docZip[0].Erro, "");
    EXPECT_EQ(r.docZip[0].InfZip, "");
    EXPECT_EQ(r.docZip[1].resEvento.nSeqEvento, 5);
}

TEST_F(DistribuicaoTeste, ConsultaPorChaveEnvelopeSemCabecalho) {
    // An empty batch, in an envelope whose prefix is "env" instead of the usual "soap". The status
    // is still 138, so the call succeeds with no items.
    Rotear("", "env");
    // A key whose check digit holds.
    const std::string chave = peers::kChaveNFeTeste;
    ASSERT_TRUE(comp.DistribuicaoDFePorChaveNFe(35, "12345678000195", chave));
    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Falha, "");
    // The request has to go out with no SOAP header at all.
    EXPECT_EQ(reqs[0].Cabecalho, "");
    EXPECT_NE(reqs[0].Documento.find("<consChNFe><chNFe>" + chave), std::string::npos);
    // Searching for "NSU" covers both ultNSU and NSU, so this shows that the key is the sole query
    // in the request.
    EXPECT_EQ(reqs[0].Documento.find("NSU"), std::string::npos);
    EXPECT_TRUE(Dist().retDistDFeInt().docZip.empty());
    // One whose check digit fails is refused here.
    servidor->LimparRequisicoes();
    // The check digit is verified before anything is sent. The request log was emptied just
    // before, so finding it still empty proves that the server was not contacted.
    EXPECT_THROW(comp.DistribuicaoDFePorChaveNFe(35, "12345678000195", kChave1), EFscDFeException);
    EXPECT_TRUE(servidor->Requisicoes().empty());
}

TEST_F(DistribuicaoTeste, RespostaIlegivelOuRecusada) {
    Rota("/an/dist", Exigencias("NFeDistribuicaoDFe", "nfeDistDFeInteresse", "nfeDistDFeInteresse"), "distDFeInt",
         RetDist("", 656));
    // Status 656 is a refusal and reaches the caller of comp as an exception. The message is
    // already in place by then: the next line reads the reply's xMotivo after the throw.
    EXPECT_THROW(comp.DistribuicaoDFePorNSU(35, "12345678000195", "7"), EFscDFeException);
    EXPECT_EQ(Dist().Msg(), "Documento(s) localizado(s)");
    Rota("/an/dist", Exigencias("NFeDistribuicaoDFe", "nfeDistDFeInteresse", "nfeDistDFeInteresse"), "distDFeInt",
         "<outroDocumento/>");
    // A reply with another root is told through the return value here, with the reason in Msg.
    EXPECT_FALSE(Dist().Executar());
    EXPECT_NE(Dist().Msg().find("não reconhecida"), std::string::npos) << Dist().Msg();
}

TEST_F(DistribuicaoTeste, DocumentoQueNaoPodeSerGravadoNaoParaOsOutros) {
    TConfiguracoesNFe& c = comp.Configuracoes();
    // Geral and Arquivos have separate switches, and both are on: the test looks for the notes and
    // also for the file of the reply itself.
    c.Geral().SetSalvar(true);
    c.Arquivos().SetSalvar(true);
    c.Arquivos().GetDownloadNFe().SepararPorNome = true;
    const std::string dh = "<dhEmi>2024-05-02T08:00:00-03:00</dhEmi>";
    // The first issuer's name makes a folder name longer than the system allows.
    Rotear(DocZip("000002147483650", "procNFe_v4.00.xsd", peers::GZipBase64DoSistema(NFeProc(kChave1, std::string(300, 'N'), dh))) +
           DocZip("000002147483651", "procNFe_v4.00.xsd", peers::GZipBase64DoSistema(NFeProc(kChave2, "Emitente", dh))));
    // A document that could not be written does not fail the call.
    ASSERT_TRUE(comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "2147483649")) << Dist().Msg();

    const TRetDistDFeInt& r = Dist().retDistDFeInt();
    // The reply's ultNSU is still there after the failed write, so the caller knows how far the
    // query went.
    EXPECT_EQ(r.ultNSU, "000002147483660");
    ASSERT_EQ(r.docZip.size(), 2u);
    EXPECT_NE(r.docZip[0].Erro.find("não foi salvo"), std::string::npos) << r.docZip[0].Erro;
    // The text is kept in the item although the file could not be written, so the document can
    // still be had from the result.
    EXPECT_NE(r.docZip[0].XML, "");
    EXPECT_EQ(r.docZip[1].Erro, "");
    EXPECT_TRUE(std::filesystem::exists(Salvar() + "Emitente/Down/" + kChave2 + "-nfe.xml"));
    EXPECT_NE(Dist().Msg().find("NSU 000002147483650"), std::string::npos) << Dist().Msg();
    // The reply itself was saved too.
    bool resposta = false;
    // The name's beginning is left open; what is looked for is some file ending in
    // "-dist-dfe.xml".
    for (const std::string& a : pasta.Arquivos()) resposta = resposta || a.ends_with("-dist-dfe.xml");
    EXPECT_TRUE(resposta);
}

// Every docZip comes out under its own NSU, whatever shape the reply
// gives it, and each note is filed under the one key all readers see.
TEST_F(DistribuicaoTeste, CadaDocZipSaiComSeuNSUEmQualquerForma) {
    comp.Configuracoes().Arquivos().SetSalvar(true);
    comp.Configuracoes().Arquivos().SetSalvarEvento(true);
    const std::string dh = "<dhEmi>2024-05-02T08:00:00-03:00</dhEmi>";
    // A fourth key, local to this test, for the note whose protocol names another one.
    const std::string kChave4 = "35240611222333000181550010000009991000009990";
    auto zip = [](const std::string& doc) { return peers::GZipBase64DoSistema(doc); };
    // Changes the first occurrence of the text. The check makes a pattern that is no longer in the
    // sample fail the test with its name; going on without it, replace would throw out_of_range.
    auto trocar = [](std::string texto, const std::string& de, const std::string& para) {
        const size_t p = texto.find(de);
        EXPECT_NE(p, std::string::npos) << de;
        return texto.replace(p, de.size(), para);
    };
    // K1's Id in single quotes; K2's beside an xId naming K3; K4's protocol
    // naming K3.
    const std::string notaK1 = trocar(NFeProc(kChave1, "Um", dh), "Id=\"NFe" + kChave1 + "\"", "Id='NFe" + kChave1 + "'");
    // xId comes before the real Id and ends in the same letters, so a reader that searched the
    // text for Id= would file this note under K3.
    const std::string notaK2 = trocar(NFeProc(kChave2, "Dois", dh), "<infNFe Id=", "<infNFe xId=\"NFe" + kChave3 + "\" Id=");
    const std::string notaK3 = NFeProc(kChave3, "Tres", dh);
    // The pattern includes the <chNFe> tag, so the protocol's key changes and the Id of infNFe
    // keeps K4.
    const std::string notaK4 = trocar(NFeProc(kChave4, "Quatro", dh), "<chNFe>" + kChave4, "<chNFe>" + kChave3);
    // Each item tests a different way of losing count: if the empty first one were skipped, or a
    // closing tag in a comment believed, the later notes would come out under a neighbour's NSU.
    // In item 5 the line break is written as character references, because XML turns a plain line
    // break in an attribute into a space.
    const std::string docs =
        // An empty docZip before K1's note.
        "<docZip NSU=\"1\" schema=\"procNFe_v4.00.xsd\"/>" + DocZip("2", "procNFe_v4.00.xsd", zip(notaK1)) +
        // A prefix of the same namespace, and the closing tag in a comment.
        "<n:docZip xmlns:n=\"" + kNsNFe + "\" NSU=\"3\" schema=\"procNFe_v4.00.xsd\"><!-- </docZip> </n:docZip> -->" +
        zip(notaK3) + "</n:docZip>" +
        "<docZip xNSU=\"99\" NSU='4' schema='procNFe_v4.00.xsd'>" + zip(notaK2) + "</docZip>" +
        // A line break in the NSU that would forge a log line.
        "<docZip NSU=\"5&#13;&#10;ERRO: forjado\" schema=\"procNFe_v4.00.xsd\">@@</docZip>" +
        // Two events with one Id.
        DocZip("6", "procEventoNFe_v1.00.xsd", zip(ProcEvento(nomeEvento))) +
        DocZip("7", "procEventoNFe_v1.00.xsd", zip(trocar(ProcEvento(nomeEvento), "Endereco", "Bairro"))) +
        DocZip("8", "procNFe_v4.00.xsd", zip(notaK4));
    Rotear(docs);
    ASSERT_TRUE(comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "0")) << Dist().Msg();

    const TRetDistDFeInt& r = Dist().retDistDFeInt();
    // Each item becomes one line of text, its NSU followed by the key or event Id read, or by
    // "falha". Comparing the whole list checks number, order and pairing at once.
    std::vector<std::string> lidos;
    for (const TdocZipCollectionItem& d : r.docZip)
        lidos.push_back(d.NSU + (d.Erro.empty() ? " " + d.resNFe.chNFe + d.procEvento.Id : " falha"));
    const std::vector<std::string> esperado = {"1 falha",           "2 " + kChave1, "3 " + kChave3,
                                               "4 " + kChave2,      "5\r\nERRO: forjado falha",
                                               "6 " + nomeEvento,   "7 falha",      "8 falha"};
    EXPECT_EQ(lidos, esperado);
    // The second event has different text but the same Id, which would give it the same file name.
    // The first one stays, and the reason says at which NSU it came.
    EXPECT_NE(r.docZip[6].Erro.find("já veio nesta resposta, no NSU 6"), std::string::npos) << r.docZip[6].Erro;
    // The Id of the note and its protocol disagree on the key, so the item is refused instead of
    // being filed under either.
    EXPECT_NE(r.docZip[7].Erro.find("o protocolo da nota é o da chave " + kChave3), std::string::npos)
        << r.docZip[7].Erro;

    // Each note as it came, under its own key; the first of the two events.
    std::vector<std::string> salvos;
    // The saved reply lies under the same folder, so its file is left out of the comparison.
    for (const std::string& a : pasta.Arquivos())
        if (a.rfind("salvar/", 0) == 0 && a.find("-dist-dfe") == std::string::npos) salvos.push_back(a);
    std::sort(salvos.begin(), salvos.end());
    const std::string evento = "salvar/Evento/CCe/" + SomenteDigitos(nomeEvento) + "-procEventoNFe.xml";
    std::vector<std::string> esperados = {"salvar/Down/" + kChave1 + "-nfe.xml", "salvar/Down/" + kChave2 + "-nfe.xml",
                                          "salvar/Down/" + kChave3 + "-nfe.xml", evento};
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(salvos, esperados);
    EXPECT_EQ(LerArquivo(Salvar() + "Down/" + kChave1 + "-nfe.xml"), notaK1);
    EXPECT_EQ(LerArquivo(Salvar() + "Down/" + kChave2 + "-nfe.xml"), notaK2);
    // Item 5 of the list is NSU 6, so the file holds the first event and was not overwritten by
    // the one that says "Bairro".
    EXPECT_EQ(LerArquivo(pasta / evento), r.docZip[5].XML);

    // Every failure named by its NSU; the reply's line break shown, never a
    // line of its own in the message or the log.
    const std::string msg = Dist().Msg();
    // In the message the line break appears as [CR][LF], whereas the NSU field compared above
    // keeps the real characters.
    for (const std::string nsu : {"1", "5[CR][LF]ERRO: forjado", "7", "8"})
        EXPECT_NE(msg.find("\r\n- NSU " + nsu + ": "), std::string::npos) << nsu << "\n" << msg;
    for (const std::string& texto : {msg, LogInteiro()})
        for (const std::string& linha : core::SplitLines(texto))
            EXPECT_FALSE(linha.starts_with("ERRO: forjado")) << texto;
}

// Each docZip is read as the document its root is; a label that names
// another document fails the item (its parts still read by the root) and
// nothing is saved or named from it.
TEST_F(DistribuicaoTeste, RotuloQueNaoCorrespondeAoDocumentoEFalhaDoItem) {
    comp.Configuracoes().Arquivos().SetSalvar(true);
    comp.Configuracoes().Arquivos().SetSalvarEvento(true);
    const std::string dh = "<dhEmi>2024-05-02T08:00:00-03:00</dhEmi>";
    const std::string nota = NFeProc(kChave3, "Tres", dh);
    // A bare note, without the nfeProc wrapper and its protocol.
    const std::string semProtocolo = "<NFe xmlns=\"" + kNsNFe + "\"><infNFe Id=\"NFe" + kChave2 +
                                     "\" versao=\"4.00\"><ide>" + dh + "</ide></infNFe></NFe>";
    struct Caso {
        std::string schema, documento;
        // What the item reads as: its key or Id, and the document of its
        // root in the reason ("" when it is read and saved).
        std::string lido, raiz;
    } casos[] = {
        {"procNFe_v4.00.xsd", ResNFe(kChave1, "Resumo"), kChave1, "resNFe"},
        {"resNFe_v1.01.xsd", NFeProc(kChave2, "Dois", dh), kChave2, "nfeProc"},
        {"procEventoNFe_v1.00.xsd", NFeProc(kChave1, "Um", dh), kChave1, "nfeProc"},
        {"procNFe_v4.00.xsd", ProcEvento(nomeEvento), nomeEvento, "procEventoNFe"},
        {"resNFe_v1.01.xsd", ResEvento(), "resEvento 5", "resEvento"},
        {"resEvento_v1.01.xsd", ProcEvento(nomeEvento), nomeEvento, "procEventoNFe"},
        {"procCTe_v3.00.xsd", NFeProc(kChave2, "Dois", dh), kChave2, "nfeProc"},
        {"procNFe_v4.00.xsd", semProtocolo, "", "NFe"},
        // Labelled right: read and saved.
        {"procNFe_v4.00.xsd", nota, kChave3, ""},
        {"procEventoNFe_v1.00.xsd", ProcEvento(nomeEvento), nomeEvento, ""},
        // A root with a prefix is the same document.
        {"resNFe_v1.01.xsd", "<n:resNFe xmlns:n=\"" + kNsNFe + "\" xmlns=\"" + kNsNFe + "\"><chNFe>" + kChave1 +
                                 "</chNFe></n:resNFe>",
         kChave1, ""},
    };
    std::string docs;
    // The NSU is the row's position plus one, which is how the message is matched to its row
    // further down.
    for (size_t i = 0; i < std::size(casos); ++i)
        docs += DocZip(std::to_string(i + 1), casos[i].schema, peers::GZipBase64DoSistema(casos[i].documento));
    Rotear(docs);
    ASSERT_TRUE(comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "0")) << Dist().Msg();

    const TRetDistDFeInt& r = Dist().retDistDFeInt();
    ASSERT_EQ(r.docZip.size(), std::size(casos));
    const std::string msg = Dist().Msg();
    for (size_t i = 0; i < std::size(casos); ++i) {
        const Caso& c = casos[i];
        const TdocZipCollectionItem& d = r.docZip[i];
        SCOPED_TRACE(c.schema + " / " + (c.raiz.empty() ? "certo" : c.raiz));
        // A document fills one of these three parts, so joining them gives one mark for the item.
        // A summary of an event has no Id to show and is recognised by its sequence, "resEvento
        // 5".
        const std::string lido = d.resNFe.chNFe + d.procEvento.Id +
                                 (d.resEvento.nSeqEvento ? "resEvento " + std::to_string(d.resEvento.nSeqEvento) : "");
        EXPECT_EQ(lido, c.lido);
        if (c.raiz.empty()) {
            EXPECT_EQ(d.Erro, "");
            continue;
        }
        // An empty XML goes with a refused item, although its fields were read above.
        EXPECT_EQ(d.XML, "");
        // There are two reasons. A bare NFe is not among the documents the service brings,
        // whatever its label says; the other roots are known, and it is the label that disagrees,
        // even one as foreign as procCTe.
        const std::string motivo = c.raiz == "NFe"
                                       ? "o documento NFe não é um dos que a distribuição traz"
                                       : "o rótulo schema=\"" + c.schema + "\" não corresponde ao documento, que é um " +
                                             c.raiz;
        // Compares just the beginning, so more detail may follow the reason.
        EXPECT_EQ(d.Erro.rfind(motivo, 0), 0u) << d.Erro;
        EXPECT_NE(msg.find("\r\n- NSU " + std::to_string(i + 1) + ": " + motivo), std::string::npos) << msg;
    }
    // Only the two documents labelled right that are saved at all; no
    // summary, note or event under a name its label gave it.
    std::vector<std::string> salvos;
    for (const std::string& a : pasta.Arquivos())
        if (a.rfind("salvar/", 0) == 0 && a.find("-dist-dfe") == std::string::npos) salvos.push_back(a);
    std::sort(salvos.begin(), salvos.end());
    // Three rows are labelled right, but the third is a summary, which is read and not filed, so
    // two files remain.
    EXPECT_EQ(salvos, (std::vector<std::string>{
                          "salvar/Down/" + kChave3 + "-nfe.xml",
                          "salvar/Evento/CCe/" + SomenteDigitos(nomeEvento) + "-procEventoNFe.xml"}));
    EXPECT_EQ(LerArquivo(Salvar() + "Down/" + kChave3 + "-nfe.xml"), nota);
}

// A protocol the authority signed is no signature of the note: the note is
// saved. A second signature inside NFe that points elsewhere is refused.
TEST_F(DistribuicaoTeste, ProtocoloAssinadoAceitoSegundaAssinaturaNaNotaRecusada) {
    comp.Configuracoes().Arquivos().SetSalvar(true);
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string aceita = decl + NFeProcComProtocoloAssinado();
    // Both items carry the same note's key, and the refused one, built with the second signature,
    // comes first. It must neither take the file nor make the second item count as a repeat.
    Rotear(DocZip("1", "procNFe_v4.00.xsd", peers::GZipBase64DoSistema(decl + NFeProcComProtocoloAssinado(true))) +
           DocZip("2", "procNFe_v4.00.xsd", peers::GZipBase64DoSistema(aceita)));
    ASSERT_TRUE(comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "0")) << Dist().Msg();
    const TRetDistDFeInt& r = Dist().retDistDFeInt();
    ASSERT_EQ(r.docZip.size(), 2u);
    // The reason names both sides: the Id the extra signature points to, which is the protocol's,
    // and the Id of the note it should have matched.
    EXPECT_EQ(r.docZip[0].Erro, std::string("Nota recusada: a assinatura da nota refere-se a #ID") + kNProtAssinado +
                                    ", não ao Id NFe" + peers::kChaveNFeTeste + " da nota");
    EXPECT_EQ(r.docZip[1].Erro, "");
    EXPECT_EQ(r.docZip[1].resNFe.nProt, kNProtAssinado);
    // The file equals the accepted document byte for byte, with the protocol's signature still in
    // it.
    EXPECT_EQ(LerArquivo(Salvar() + "Down/" + peers::kChaveNFeTeste + "-nfe.xml"), aceita);
}

} // namespace
} // namespace nfe::teste
