// Replies with many items, with more inflated data than one reply may hold,
// and distribution items whose event code the event table lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeDistribuicaoDFe.h"
#include "nfe/services/dfeDistDFeInt.h"
#include "nfe/services/dfeConsCad.h"
#include "nfe/services/dfeDownloadNFe.h"
#include "nfe/services/dfeRetConsSitNFe.h"
#include "nfe/services/dfeXmlRecebido.h"
#include "tests/nfe/services/RespostasComItens.h"
#include "tests/nfe/services/ServicosNacionaisFixture.h"

namespace nfe::teste {
namespace {

// tpEvento goes into the XML as given, with no escaping, so callers must pass plain text. The
// other values are fixed because tests check them: nProt comes back as 891240000000001, and
// kChave2 with nSeqEvento 1 forms part of an expected file name.
std::string ResEventoCom(const std::string& tpEvento) {
    return "<resEvento xmlns=\"" + kNsNFe + "\" versao=\"1.01\"><cOrgao>91</cOrgao><CNPJ>98765432000110</CNPJ>"
           "<chNFe>" + kChave2 + "</chNFe><dhEvento>2024-06-11T09:00:00-03:00</dhEvento><tpEvento>" + tpEvento +
           "</tpEvento><nSeqEvento>1</nSeqEvento><xEvento>Evento</xEvento>"
           "<dhRecbto>2024-06-11T09:00:02-03:00</dhRecbto><nProt>891240000000001</nProt></resEvento>";
}

// The code is written twice, in the event sent and in the answer to it, so a test can check that
// both sides are read. The id goes only into the first infEvento; the answer has its own fixed Id,
// so a reader that took the Id from the wrong block would be noticed. The descEvento text stays
// the same whatever the code.
std::string ProcEventoCom(const std::string& tpEvento, const std::string& id) {
    return "<procEventoNFe versao=\"1.00\" xmlns=\"" + kNsNFe + "\"><evento versao=\"1.00\"><infEvento Id=\"" + id +
           "\"><cOrgao>91</cOrgao><tpAmb>1</tpAmb><CNPJ>98765432000110</CNPJ><chNFe>" + kChave2 +
           "</chNFe><dhEvento>2024-06-11T09:00:00-03:00</dhEvento><tpEvento>" + tpEvento +
           "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
           "<descEvento>MDF-e Autorizado</descEvento></detEvento></infEvento></evento><retEvento versao=\"1.00\">"
           "<infEvento Id=\"ID891240000000001\"><tpAmb>1</tpAmb><verAplic>AN_1.0</verAplic><cOrgao>91</cOrgao>"
           "<cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>" + kChave2 + "</chNFe><tpEvento>" +
           tpEvento + "</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>2024-06-11T09:00:02-03:00</dhRegEvento>"
           "<nProt>891240000000001</nProt></infEvento></retEvento></procEventoNFe>";
}

// The base64 text is placed as it comes, neither compressed nor checked here, so the caller must
// have gzipped and encoded the document already.
std::string DocZipDe(const std::string& nsu, const std::string& schema, const std::string& base64) {
    return "<docZip NSU=\"" + nsu + "\" schema=\"" + schema + "\">" + base64 + "</docZip>";
}

// ---------------------------------------------------------------------------
// Every reader walks its items in one pass: each item is found once, in
// order, none skipped or repeated, whatever lies between them.

TEST(LeitoresDeResposta, CadaItemLidoUmaVezEmOrdem) {
    // Between the items: nothing, blanks and a comment that looks like an
    // item (which is no markup and is never read).
    const std::string separadores[] = {"", "\r\n  ", "<!-- <falso/> -->"};
    // Each entry supplies its own way to build an item, wrap the items in a reply and read them
    // back as names, so this one loop covers every reader in the list. The argument is the
    // compressed summary for items that carry a zipped document.
    for (const TRespostaComItens& l : RespostasComItens(peers::GZipBase64DoSistema(ResEventoCom("110111")))) {
        SCOPED_TRACE(l.nome);
        // Zero covers a reply with no items, and one and two cover the ends of the list. Only the
        // 1500 run reaches the comment separator, which first appears after item 2 and then
        // follows every third item, 500 times in all.
        for (int quantos : {0, 1, 2, 1500}) {
            SCOPED_TRACE(quantos);
            std::string itens;
            std::vector<std::string> esperado;
            for (int i = 0; i < quantos; ++i) {
                itens += l.item(i) + separadores[i % 3];
                esperado.push_back(l.nomeDoItem(i));
            }
            // Comparing the whole list at once catches a skipped, repeated or misplaced item, and
            // also a false one taken from the XML comment.
            EXPECT_EQ(l.ler(l.resposta(itens)), esperado);
        }
    }
}

// Where the layout sets no bound on the items (the register's infCad, the
// events of one invoice), the first ones are read and kept and the others
// only counted.
TEST(LeitoresDeResposta, SemLimiteNoLeiauteGuardamOsPrimeirosEContamOsOutros) {
    // Three items over the bound let the kept and the merely counted ones be told apart: the list
    // must stop at the bound and the counter must show exactly 3.
    const std::size_t quantos = kMaximoItensGuardados + 3;
    // Each item carries its own index as its value, so item 0 holds "0". The first and last values
    // kept then prove that the earliest items stayed, not just that the right number did.
    auto itens = [&](const std::string& antes, const std::string& depois) {
        std::string r;
        for (std::size_t i = 0; i < quantos; ++i) r += antes + std::to_string(i) + depois;
        return r;
    };
    TRetConsCad cadastro;
    cadastro.Leitor.Arquivo = "<retConsCad xmlns=\"" + kNsNFe + "\" versao=\"2.00\"><infCons><cStat>111</cStat>" +
                              itens("<infCad><IE>", "</IE></infCad>") + "</infCons></retConsCad>";
    ASSERT_TRUE(cadastro.LerXML());
    // The size check has to stop the test on failure, since front() and back() on an empty vector
    // are undefined.
    ASSERT_EQ(cadastro.InfCad.size(), kMaximoItensGuardados);
    EXPECT_EQ(cadastro.InfCad.front().IE, "0");
    EXPECT_EQ(cadastro.InfCad.back().IE, std::to_string(kMaximoItensGuardados - 1));
    EXPECT_EQ(cadastro.InfCadNaoGuardados, 3u);

    TRetConsSitNFe situacao;
    // The index sits in nProt inside the answer part of each event, three levels down, so the
    // check also shows that every kept event was read from its own block.
    situacao.Leitor.Arquivo = "<retConsSitNFe xmlns=\"" + kNsNFe + "\" versao=\"4.00\"><cStat>100</cStat>" +
                              itens("<procEventoNFe><retEvento><infEvento><nProt>",
                                    "</nProt></infEvento></retEvento></procEventoNFe>") +
                              "</retConsSitNFe>";
    ASSERT_TRUE(situacao.LerXml());
    ASSERT_EQ(situacao.procEventoNFe.size(), kMaximoItensGuardados);
    EXPECT_EQ(situacao.procEventoNFe.front().nProt, "0");
    EXPECT_EQ(situacao.procEventoNFe.back().nProt, std::to_string(kMaximoItensGuardados - 1));
    EXPECT_EQ(situacao.procEventoNFeNaoGuardados, 3u);
}

// ---------------------------------------------------------------------------
// The inflated total of one reply is capped.

TEST(CotaDescompactacao, DocumentosAlemDaCotaFalhamOsAnterioresFicam) {
    const std::string de40 = peers::GZipBase64DoSistema(std::string(40, 'a'));
    // Eight base64 characters decode to six bytes, while a gzip header takes ten.
    const std::string de150 = peers::GZipBase64DoSistema(std::string(150, 'b'));
    // Cut inside the gzip header: nothing inflated.
    const std::string truncado = de150.substr(0, 8);
    // With a quota of 100, two documents of 40 leave 20. A third does not fit, and that failure
    // brings the remainder to 0, so later documents fail too, even ones that would have fitted in
    // the 20. Documents that fail without inflating anything cost nothing: 40, two broken ones and
    // 40 still leave 20.
    struct Caso {
        const char* nome;
        std::vector<std::string> documentos;
        // Per document: its size when read, or -1 for the reply's cap, -2
        // for another failure.
        std::vector<int> esperado;
        size_t restante;
    } casos[] = {
        {"cabem", {de40, de40}, {40, 40}, 20},
        {"o terceiro passa da cota e os seguintes tambem", {de40, de40, de40, de40}, {40, 40, -1, -1}, 0},
        {"maior que a cota inteira", {de150, de40}, {-1, -1}, 0},
        {"um documento estragado nao impede os outros", {de40, truncado, "@@", de40}, {40, -2, -2, 40}, 20},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A fresh quota for each case, since what one case spends would otherwise reduce the next
        // one's remainder.
        TCotaDescompactacao cota(100);
        std::vector<int> obtido;
        for (const std::string& d : c.documentos) {
            try {
                obtido.push_back(static_cast<int>(cota.Descompactar(d).size()));
            } catch (const EFscDFeException& e) {
                // Both kinds of failure arrive as the same exception type, so only the message
                // separates them. The text searched for includes the 100 given to the constructor,
                // so the two must change together.
                const bool daCota = std::string(e.what()).find("desta resposta excedem o limite de 100 bytes") !=
                                    std::string::npos;
                obtido.push_back(daCota ? -1 : -2);
            }
        }
        EXPECT_EQ(obtido, c.esperado);
        EXPECT_EQ(cota.Restante(), c.restante);
    }
}

TEST(CotaDescompactacao, TrintaEDuasBombasPequenasNaoPassamDaCotaDaResposta) {
    // 16 MiB of blanks squeezed to about 16 KB: the 32 of them make a
    // 0.7 MB reply that would inflate to 512 MiB.
    const std::string bomba = peers::GZipBase64DoSistema(std::string(kLimiteDocumentoCompactado - 1024, ' '));
    const std::string pequeno = peers::GZipBase64DoSistema(ResEventoCom("110111"));
    std::string docs = DocZipDe("1", "resEvento_v1.01.xsd", pequeno);
    for (int i = 0; i < 32; ++i) docs += DocZipDe(std::to_string(2 + i), "resNFe_v1.01.xsd", bomba);
    // This last summary is tiny and valid, yet it must fail as well, which shows that the quota
    // stays spent once a document has gone over it.
    docs += DocZipDe("34", "resEvento_v1.01.xsd", pequeno);
    const std::string resposta = RetDistDFeIntCom(docs);
    EXPECT_LT(resposta.size(), 1024u * 1024u);

    TRetDistDFeInt r;
    r.Leitor.Arquivo = resposta;
    // Reading the reply succeeds even though most of its items fail: each failure is recorded in
    // the item's own Erro, and the item keeps its place in the list.
    ASSERT_TRUE(r.LerXml()) << r.Erro;
    ASSERT_EQ(r.docZip.size(), 34u);
    size_t guardado = 0;
    for (const TdocZipCollectionItem& d : r.docZip) guardado += d.InfZip.size();
    EXPECT_LE(guardado, kLimiteRespostaDescompactada);
    // The summary before the bombs is read, and the first four bombs are
    // inflated and kept (holding no document, they fail as such).
    EXPECT_EQ(r.docZip[0].Erro, "");
    EXPECT_EQ(r.docZip[0].resEvento.nProt, "891240000000001");
    // Failing to hold an element does not discard the inflated text, so these four still count in
    // the total summed above.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(r.docZip[i].Erro, "o documento descompactado não traz nenhum elemento") << i;
        EXPECT_EQ(r.docZip[i].InfZip.size(), kLimiteDocumentoCompactado - 1024) << i;
    }
    // Everything after the cap fails with the reason and holds nothing.
    for (size_t i = 5; i < r.docZip.size(); ++i) {
        EXPECT_NE(r.docZip[i].Erro.find("excedem o limite de " + std::to_string(kLimiteRespostaDescompactada)),
                  std::string::npos)
            << i << ": " << r.docZip[i].Erro;
        EXPECT_EQ(r.docZip[i].InfZip, "") << i;
        EXPECT_EQ(r.docZip[i].XML, "") << i;
    }
    // Only the first summary succeeds: 4 blank documents plus the 29 items at indexes 5 to 33 make
    // 33 failures.
    EXPECT_EQ(r.ComFalha().size(), 33u);
}

TEST(CotaDescompactacao, DownloadTambemTemCotaPorResposta) {
    // Notes of 15 MiB each (blanks inside the note): four fit in one reply.
    auto nota = [](int i) {
        return "<nfeProc versao=\"4.00\" xmlns=\"" + kNsNFe + "\"><NFe><infNFe Id=\"NFe" + ChaveDoItem(i) +
               "\" versao=\"4.00\"><ide><dhEmi>2024-05-02T08:00:00-03:00</dhEmi></ide>" +
               std::string(15u * 1024u * 1024u, ' ') + "</infNFe></NFe></nfeProc>";
    };
    std::string itens;
    // Four notes inflate to a little over 60 MiB and a fifth would take the total past 75 MiB, so
    // the expectations below hold only while the reply's cap lies between those two sizes.
    for (int i = 0; i < 6; ++i)
        itens += "<retNFe><chNFe>" + ChaveDoItem(i) + "</chNFe><cStat>140</cStat><xMotivo>Download disponibilizado"
                 "</xMotivo><procNFeZip>" + peers::GZipBase64DoSistema(nota(i)) + "</procNFeZip></retNFe>";
    TRetDownloadNFe r;
    r.Leitor.Arquivo = "<retDownloadNFe versao=\"1.00\" xmlns=\"" + kNsNFe + "\"><tpAmb>1</tpAmb><cStat>139</cStat>"
                       "<xMotivo>Pedido processado</xMotivo>" + itens + "</retDownloadNFe>";
    ASSERT_TRUE(r.LerXml());
    ASSERT_EQ(r.retNFe.size(), 6u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.retNFe[static_cast<size_t>(i)].Erro, "") << i;
    for (int i = 4; i < 6; ++i) {
        EXPECT_NE(r.retNFe[static_cast<size_t>(i)].Erro.find("excedem o limite"), std::string::npos) << i;
        EXPECT_EQ(r.retNFe[static_cast<size_t>(i)].procNFe, "") << i;
    }
}

// ---------------------------------------------------------------------------
// A distribution item whose event code the table lacks is read, kept,
// saved and classified under its own code.

TEST(TipoEvento, ForaDaTabela) {
    // An empty code does not count as outside the table, while text that is not a number, such as
    // "ABC", does. 610600 and 610614 differ only in their last digits, yet only the first is in
    // the table.
    struct Caso {
        const char* codigo;
        bool fora;
    } casos[] = {{"110111", false}, {"610600", false}, {"", false},      {"610614", true},
                 {"610554", true},  {"999999", true},  {"ABC", true}};
    for (const Caso& c : casos) EXPECT_EQ(TipoEventoForaDaTabela(c.codigo), c.fora) << c.codigo;
}

class EventoForaDaTabelaTeste : public ServicosNacionaisTeste {
protected:
    // The base set-up runs first, then the settings are applied to the component. The paths
    // expected under salvar/Evento, including the Cancelamento folder name, assume these three
    // settings.
    void SetUp() override {
        ServicosNacionaisTeste::SetUp();
        comp.Configuracoes().Arquivos().SetAdicionarLiteral(true);
        comp.Configuracoes().Arquivos().SetSalvar(true);
        comp.Configuracoes().Arquivos().SetSalvarEvento(true);
    }
    TDistribuicaoDFe& Dist() { return comp.WebServices().DistribuicaoDFe(); }
    // Lists what was written under salvar/, as paths relative to the test folder. The rfind call
    // with position 0 is a starts-with test, and sorting makes the comparison independent of the
    // order in which the directory is listed.
    std::vector<std::string> Salvos() const {
        std::vector<std::string> r;
        for (const std::string& a : pasta.Arquivos())
            if (a.rfind("salvar/", 0) == 0) r.push_back(a);
        std::sort(r.begin(), r.end());
        return r;
    }
};

TEST_F(EventoForaDaTabelaTeste, ItemLidoGuardadoESalvoComSeuCodigo) {
    // The three processed events share this Id, so their file name stays the same and only the
    // folder can vary with tpEvento. The name keeps the Id's digits, without the "ID" prefix, even
    // where the event code is a different one.
    const std::string id = "ID6106143524069876543200011055001000000456100000456701";
    const std::string digitos = SomenteDigitos(id);
    struct Caso {
        const char* nome;
        std::string doc;
        std::string codigo;
        std::vector<std::string> salvos;
        std::string nomeArq;
    } casos[] = {
        {"resumo de evento de MDF-e",
         DocZipDe("1", "resEvento_v1.01.xsd", peers::GZipBase64DoSistema(ResEventoCom("610614"))), "610614", {},
         "610614" + kChave2 + "01-resEventoNFe.xml"},
        {"evento processado de MDF-e",
         DocZipDe("2", "procEventoNFe_v1.00.xsd", peers::GZipBase64DoSistema(ProcEventoCom("610554", id))), "610554",
         {"salvar/Evento/610554/" + digitos + "-procEventoNFe.xml"}, digitos + "-procEventoNFe.xml"},
        {"codigo sem digitos: sem subpasta",
         DocZipDe("3", "procEventoNFe_v1.00.xsd", peers::GZipBase64DoSistema(ProcEventoCom("novo", id))), "novo",
         {"salvar/Evento/" + digitos + "-procEventoNFe.xml"}, digitos + "-procEventoNFe.xml"},
        {"codigo da tabela, como sempre",
         DocZipDe("4", "procEventoNFe_v1.00.xsd", peers::GZipBase64DoSistema(ProcEventoCom("110111", id))), "110111",
         {"salvar/Evento/Cancelamento/" + digitos + "-procEventoNFe.xml"}, digitos + "-procEventoNFe.xml"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The cases share one fixture, so files from the previous case would show up in Salvos().
        // Removing a folder that does not exist yet is not an error.
        std::filesystem::remove_all(pasta / "salvar");
        // The route is set again on each pass, before the query, so that the component receives
        // this case's document.
        Rota("/an/dist", Exigencias("NFeDistribuicaoDFe", "nfeDistDFeInteresse", "nfeDistDFeInteresse"),
             "distDFeInt", RetDistDFeIntCom(c.doc));
        ASSERT_TRUE(comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "0")) << Dist().Msg();
        const TRetDistDFeInt& r = Dist().retDistDFeInt();
        ASSERT_EQ(r.docZip.size(), 1u);
        const TdocZipCollectionItem& d = r.docZip[0];
        EXPECT_EQ(d.Erro, "");
        EXPECT_TRUE(r.ComFalha().empty());
        EXPECT_NE(d.XML, "");
        EXPECT_EQ(Dist().Msg(), "Documento(s) localizado(s)");
        // The schema decides which of the two structures was filled in, so only that one is
        // checked.
        if (d.schema == TSchemaNFe::schresEvento) {
            EXPECT_EQ(d.resEvento.tpEventoCodigo, c.codigo);
            EXPECT_EQ(d.resEvento.nProt, "891240000000001");
        } else {
            EXPECT_EQ(d.procEvento.tpEventoCodigo, c.codigo);
            EXPECT_EQ(d.procEvento.RetinfEvento.tpEventoCodigo, c.codigo);
            EXPECT_EQ(d.procEvento.Id, id);
            EXPECT_EQ(d.procEvento.RetinfEvento.cStat, 135);
            EXPECT_EQ(d.procEvento.detEvento.descEvento, "MDF-e Autorizado");
        }
        EXPECT_EQ(Salvos(), c.salvos);
        // The saved file must match the XML kept in memory exactly.
        for (const std::string& s : c.salvos) EXPECT_EQ(LerArquivo(pasta / s), d.XML);
        EXPECT_EQ(Dist().NomeArq(), c.nomeArq);
    }
}

TEST_F(EventoForaDaTabelaTeste, RespostaRealComSeteEventosForaDaTabelaEmCinquenta) {
    const std::string nota = peers::GZipBase64DoSistema(ResEventoCom("110111"));
    const std::string mdfe = peers::GZipBase64DoSistema(ResEventoCom("610614"));
    const std::string outro = peers::GZipBase64DoSistema(ResEventoCom("610554"));
    std::string docs;
    // The remainder 3 picks indexes 3, 10, 17, 24, 31, 38 and 45, seven in all. The four odd ones
    // take code 610614 and the three even ones 610554, so both unknown codes appear scattered
    // among the known ones.
    for (int i = 0; i < 50; ++i)
        docs += DocZipDe(std::to_string(i + 1), "resEvento_v1.01.xsd", i % 7 == 3 ? (i % 2 ? mdfe : outro) : nota);
    Rota("/an/dist", Exigencias("NFeDistribuicaoDFe", "nfeDistDFeInteresse", "nfeDistDFeInteresse"), "distDFeInt",
         RetDistDFeIntCom(docs));
    ASSERT_TRUE(comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "0")) << Dist().Msg();
    const TRetDistDFeInt& r = Dist().retDistDFeInt();
    ASSERT_EQ(r.docZip.size(), 50u);
    EXPECT_TRUE(r.ComFalha().empty());
    int fora = 0;
    for (const TdocZipCollectionItem& d : r.docZip) {
        EXPECT_NE(d.XML, "") << d.NSU;
        // Counting by the code kept in each item shows that the seven were stored under their own
        // codes, not blanked or replaced by a known one; an empty code would not be counted.
        fora += TipoEventoForaDaTabela(d.resEvento.tpEventoCodigo) ? 1 : 0;
    }
    EXPECT_EQ(fora, 7);
    // A reply whose items were all read must not carry the notice about unreadable documents, even
    // when some codes are unknown.
    EXPECT_EQ(Dist().Msg().find("não puderam ser lidos"), std::string::npos) << Dist().Msg();
}

} // namespace
} // namespace nfe::teste
