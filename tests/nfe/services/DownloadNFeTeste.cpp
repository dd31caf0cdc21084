// Download of notes (downloadNFe): the three forms of a note, a note
// without dhEmi, the 10-key limit, the files saved, and what is never saved
// as the note asked for.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeDownloadNFe.h"
#include "nfe/services/dfeDownloadNFe.h"
#include "nfe/services/dfeXmlRecebido.h"
#include "tests/nfe/services/RespostasComItens.h"
#include "tests/nfe/services/ServicosNacionaisFixture.h"

namespace nfe::teste {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string Nota(const std::string& chave, const std::string& emissao) {
    return "<NFe xmlns=\"" + kNsNFe + "\"><infNFe Id=\"NFe" + chave + "\" versao=\"4.00\"><ide>" + emissao +
           "</ide></infNFe></NFe>";
}

std::string Prot(const std::string& chave) {
    return "<protNFe versao=\"4.00\"><infProt><chNFe>" + chave + "</chNFe><cStat>100</cStat></infProt></protNFe>";
}

std::string Proc(const std::string& chave, const std::string& emissao) {
    return "<nfeProc xmlns=\"" + kNsNFe + "\" versao=\"4.00\">" + Nota(chave, emissao) + Prot(chave) + "</nfeProc>";
}

std::string RetNFe(const std::string& chave, const std::string& corpo, int cStat = 140) {
    return "<retNFe><chNFe>" + chave + "</chNFe><cStat>" + std::to_string(cStat) +
           "</cStat><xMotivo>Download disponibilizado</xMotivo>" + corpo + "</retNFe>";
}

std::string RetDownload(const std::string& itens) {
    return "<retDownloadNFe xmlns=\"" + kNsNFe + "\" versao=\"1.00\"><tpAmb>2</tpAmb><verAplic>AN_1.0</verAplic>"
           "<cStat>139</cStat><xMotivo>Pedido de Download processado</xMotivo>"
           "<dhResp>2024-06-12T10:00:00-03:00</dhResp>" + itens + "</retDownloadNFe>";
}

// The root element an XML reader finds in the text, as "{namespace}name";
// "ilegivel" when the text is no XML.
std::string RaizLida(const std::string& xml) {
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        &xmlFreeDoc);
    const xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!raiz) return "ilegivel";
    return "{" + std::string(raiz->ns ? reinterpret_cast<const char*>(raiz->ns->href) : "") + "}" +
           reinterpret_cast<const char*>(raiz->name);
}

class DownloadTeste : public ServicosNacionaisTeste {
protected:
    void Rotear(const std::string& itens) {
        Rota("/an/download", Exigencias("NfeDownloadNF", "nfeDownloadNF"), "downloadNFe", RetDownload(itens));
    }
    TDownloadNFe& Pedido() { return comp.DownloadNFe().Download(); }
    const TRetDownloadNFe& Ret() { return comp.WebServices().DownloadNFe().retDownloadNFe(); }
    void Chaves(std::initializer_list<std::string> chaves) {
        Pedido().CNPJ = "12.345.678/0001-95";
        Pedido().Chaves.clear();
        for (const std::string& c : chaves) Pedido().Chaves.push_back({c});
    }
};

TEST_F(DownloadTeste, TresNotasNasTresFormas) {
    const std::string dh = "<dhEmi>2017-11-19T10:20:30-02:00</dhEmi>";
    const std::string itens =
        RetNFe(kChave1, "<procNFe>" + Proc(kChave1, dh) + "</procNFe>") +
        RetNFe(kChave2, "<procNFeZip>" + peers::GZipBase64DoSistema(kDecl + Proc(kChave2, dh)) + "</procNFeZip>") +
        RetNFe(kChave3, "<procNFeGrupoZip><NFeZip>" + peers::GZipBase64DoSistema(kDecl + Nota(kChave3, dh)) +
                            "</NFeZip><protNFeZip>" + peers::GZipBase64DoSistema(kDecl + Prot(kChave3)) +
                            "</protNFeZip></procNFeGrupoZip>");
    Rotear(itens);
    comp.Configuracoes().Arquivos().SetSepararPorCNPJ(true);
    Chaves({kChave1, kChave2, kChave3});
    ASSERT_TRUE(comp.Download()) << comp.WebServices().DownloadNFe().Msg();

    const auto reqs = servidor->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Falha, "");
    EXPECT_NE(reqs[0].Documento.find("<CNPJ>12345678000195</CNPJ><chNFe>" + kChave1), std::string::npos);

    ASSERT_EQ(Ret().retNFe.size(), 3u);
    EXPECT_EQ(Ret().retNFe[0].procNFe, Proc(kChave1, dh));
    EXPECT_EQ(Ret().retNFe[0].NFeZip, "");
    EXPECT_EQ(Ret().retNFe[1].procNFe, Proc(kChave2, dh));
    EXPECT_EQ(Ret().retNFe[1].NFeZip, kDecl + Proc(kChave2, dh));
    // The grouped form rebuilt around the note and its protocol, with the
    // note's version.
    const std::string agrupada = "<nfeProc versao=\"4.00\" xmlns=\"" + kNsNFe + "\">" + Nota(kChave3, dh) +
                                 Prot(kChave3) + "</nfeProc>";
    EXPECT_EQ(Ret().retNFe[2].procNFe, agrupada);
    for (const TRetNFeCollectionItem& i : Ret().retNFe)
        EXPECT_EQ(FormatarDataHoraBR(i.dhEmi), "19/11/2017 10:20:30") << i.chNFe;
    // Each note in the folder of its issuer's CNPJ, exactly as rebuilt.
    const std::string salvar = pasta / "salvar/";
    EXPECT_EQ(LerArquivo(salvar + "12345678000195/" + kChave1 + "-nfe.xml"), kDecl + Proc(kChave1, dh));
    EXPECT_EQ(LerArquivo(salvar + "98765432000110/" + kChave2 + "-nfe.xml"), kDecl + Proc(kChave2, dh));
    EXPECT_EQ(LerArquivo(salvar + "11222333000181/" + kChave3 + "-nfe.xml"), kDecl + agrupada);
}

TEST_F(DownloadTeste, DezNotasDe990ItensEscritasPorInteiroSaoSalvas) {
    // The largest reply a download brings: ten notes of 990 items written
    // out in full, compact (about 45 elements an item, 450 thousand in the
    // reply) and in the real note's indented shape (about 157 nodes an
    // item, 1.6 million in the reply, 14 MB). Each is read and saved as it
    // came.
    struct Forma {
        const char* nome;
        std::string (*nota)(const std::string& chave, int itens);
    };
    for (const Forma& f : {Forma{"compacta", &NotaCompleta}, Forma{"indentada como a nota real", &NotaNaFormaReal}}) {
        SCOPED_TRACE(f.nome);
        std::filesystem::remove_all(pasta / "salvar");
        std::vector<std::string> chaves, notas;
        std::string itens;
        for (int i = 1; i <= 10; ++i) {
            chaves.push_back(ChaveDoItem(i));
            notas.push_back(f.nota(chaves.back(), 990));
            itens += RetNFe(chaves.back(), "<procNFe>" + notas.back() + "</procNFe>");
        }
        Rotear(itens);
        Pedido().CNPJ = "12.345.678/0001-95";
        Pedido().Chaves.clear();
        for (const std::string& c : chaves) Pedido().Chaves.push_back({c});
        ASSERT_TRUE(comp.Download()) << comp.WebServices().DownloadNFe().Msg();
        ASSERT_EQ(Ret().retNFe.size(), 10u);
        for (size_t i = 0; i < 10; ++i) {
            EXPECT_EQ(Ret().retNFe[i].Erro, "") << i;
            EXPECT_EQ(LerArquivo(pasta / ("salvar/" + chaves[i] + "-nfe.xml")), kDecl + notas[i]) << i;
        }
    }
}

// The reply's fields under any prefix bound to the NF-e namespace, or with
// the namespace declared again, are read and the note is saved as a
// document any XML reader takes as an NF-e (its prefixes declared); an
// extension element's fields are not read. A reply whose status cannot be
// read (a note's status is never taken for it) saves nothing and says why.
TEST_F(DownloadTeste, CamposEmQualquerFormaOuNadaSalvo) {
    const std::string dh = "<dhEmi>2017-11-19T10:20:30-02:00</dhEmi>";
    const std::string documento = RetDownload(RetNFe(kChave1, "<procNFe>" + Proc(kChave1, dh) + "</procNFe>"));
    const std::string arquivo = pasta / ("salvar/" + kChave1 + "-nfe.xml");
    Chaves({kChave1});
    for (const TFormaDaResposta& f : FormasDaResposta(documento, "retDownloadNFe")) {
        SCOPED_TRACE(f.nome);
        std::filesystem::remove_all(pasta / "salvar");
        Rota("/an/download", Exigencias("NfeDownloadNF", "nfeDownloadNF"), "downloadNFe", f.documento);
        bool resultado = false;
        try {
            resultado = comp.Download();
        } catch (const EFscDFeException& e) {
            EXPECT_FALSE(f.legivel) << e.what();
        }
        EXPECT_EQ(resultado, f.legivel) << comp.WebServices().DownloadNFe().Msg();
        if (!f.legivel) {
            EXPECT_EQ(Ret().cStat, 0);
            EXPECT_EQ(comp.WebServices().DownloadNFe().Msg(),
                      "Resposta do download de NF-e sem status (cStat) legível: nenhuma nota foi salva.");
            EXPECT_FALSE(std::filesystem::exists(arquivo));
            continue;
        }
        EXPECT_EQ(Ret().cStat, 139);
        ASSERT_EQ(Ret().retNFe.size(), 1u);
        EXPECT_EQ(Ret().retNFe[0].Erro, "");
        EXPECT_EQ(FormatarDataHoraBR(Ret().retNFe[0].dhEmi), "19/11/2017 10:20:30");
        const std::string salvo = LerArquivo(arquivo);
        EXPECT_EQ(RaizLida(salvo), "{" + kNsNFe + "}nfeProc") << salvo;
        if (std::string(f.nome) == "como escrita") {
            EXPECT_EQ(salvo, kDecl + Proc(kChave1, dh));
        }
    }
}

// A note inside procNFe written without its own xmlns takes the reply's
// default namespace (procNFe holds any element); a zipped note in
// ISO-8859-1 declares its encoding. Both are saved as well-formed NF-e
// documents in UTF-8: the note taken out declares the namespace it took
// from the reply, and the zipped one is converted.
TEST_F(DownloadTeste, NotaQueHerdaONamespaceENotaEmISO88591SaoSalvas) {
    const std::string dh = "<dhEmi>2017-11-19T10:20:30-02:00</dhEmi>";
    // The note as the reply writes it, its names in the reply's namespace.
    std::string herdada = Proc(kChave1, dh);
    herdada.replace(herdada.find(" xmlns=\"" + kNsNFe + "\""), kNsNFe.size() + 9, "");
    herdada.replace(herdada.find(" xmlns=\"" + kNsNFe + "\""), kNsNFe.size() + 9, "");
    ASSERT_EQ(herdada.find("xmlns"), std::string::npos);
    std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Proc(kChave2, dh);
    latin1.insert(latin1.find("</ide>"), "<natOp>Devolu\xE7\xE3o</natOp>");
    Rotear(RetNFe(kChave1, "<procNFe>" + herdada + "</procNFe>") +
           RetNFe(kChave2, "<procNFeZip>" + peers::GZipBase64DoSistema(latin1) + "</procNFeZip>"));
    Chaves({kChave1, kChave2});
    ASSERT_TRUE(comp.Download()) << comp.WebServices().DownloadNFe().Msg();
    ASSERT_EQ(Ret().retNFe.size(), 2u);
    for (const std::string& chave : {kChave1, kChave2}) {
        SCOPED_TRACE(chave);
        const std::string salvo = LerArquivo(pasta / ("salvar/" + chave + "-nfe.xml"));
        EXPECT_EQ(salvo.rfind(kDecl + "<nfeProc", 0), 0u) << salvo.substr(0, 120);
        EXPECT_EQ(ProblemaNaNotaBaixada(salvo, chave), "");
        EXPECT_EQ(RaizLida(salvo), "{" + kNsNFe + "}nfeProc") << salvo;
    }
    EXPECT_EQ(Ret().retNFe[0].procNFe, "<nfeProc xmlns=\"" + kNsNFe + "\"" + herdada.substr(8));
    EXPECT_NE(LerArquivo(pasta / ("salvar/" + kChave2 + "-nfe.xml")).find("<natOp>Devolu\xC3\xA7\xC3\xA3o</natOp>"),
              std::string::npos);
}

TEST_F(DownloadTeste, NotaSemDhEmiNaoImpedeAProxima) {
    const std::string itens =
        RetNFe(kChave1, "<procNFeZip>" + peers::GZipBase64DoSistema(Proc(kChave1, "<dEmi>2009-03-01</dEmi>")) + "</procNFeZip>") +
        RetNFe(kChave2, "<procNFeZip>corrompido!</procNFeZip>") +
        RetNFe(kChave3, "<procNFe>" + Proc(kChave3, "<dhEmi>2024-01-02T03:04:05-03:00</dhEmi>") + "</procNFe>") +
        RetNFe("../../../../x" + std::string(31, '1'), "<procNFe>" + Proc(kChave3, "") + "</procNFe>") +
        RetNFe(kChave1, "", 632);
    Rotear(itens);
    comp.Configuracoes().Arquivos().SetEmissaoPathNFe(true);
    comp.Configuracoes().Arquivos().SetSepararPorMes(true);
    Chaves({kChave1, kChave2, kChave3});
    ASSERT_TRUE(comp.Download());
    ASSERT_EQ(Ret().retNFe.size(), 5u);
    EXPECT_TRUE(Ret().retNFe[0].dhEmi.IsZero());
    EXPECT_NE(Ret().retNFe[0].procNFe, "");
    EXPECT_NE(Ret().retNFe[1].Erro, "");
    EXPECT_EQ(FormatarDataHoraBR(Ret().retNFe[2].dhEmi), "02/01/2024 03:04:05");
    EXPECT_EQ(Ret().retNFe[4].cStat, 632);
    const std::string msg = comp.WebServices().DownloadNFe().Msg();
    EXPECT_NE(msg.find(kChave2), std::string::npos) << msg;
    EXPECT_NE(msg.find("chave de acesso inválida"), std::string::npos) << msg;
    // Saved: the note without dhEmi (this month's folder) and the dated one;
    // never the one whose key climbs out of the folder.
    std::vector<std::string> salvos;
    for (const std::string& a : pasta.Arquivos())
        if (a != "servicos.ini") salvos.push_back(a);
    const std::string mes = core::FormatDateTime("yyyymm", core::Now());
    std::vector<std::string> esperado = {"salvar/" + mes + "/" + kChave1 + "-nfe.xml",
                                         "salvar/202401/" + kChave3 + "-nfe.xml"};
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(salvos, esperado);
}

TEST_F(DownloadTeste, MaisDeDezChavesRecusadasAntesDeEnviar) {
    Rotear("");
    Chaves({kChave1, kChave1, kChave1, kChave1, kChave1, kChave1, kChave1, kChave1, kChave1, kChave1, kChave1});
    try {
        comp.Download();
        FAIL() << "sem falha";
    } catch (const EFscDFeException& e) {
        EXPECT_NE(std::string(e.what()).find("Máximo 10"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(servidor->Requisicoes().empty());
    // The writer itself alerts the limits.
    TDownloadNFe d;
    d.CNPJ = "12345678000195";
    d.Chaves.assign(11, {kChave1});
    EXPECT_FALSE(d.GerarXML());
    EXPECT_NE(d.Gerador.ListaDeAlertas.front().find("Máximo 10"), std::string::npos);
    d.Chaves.clear();
    EXPECT_FALSE(d.GerarXML());
    EXPECT_NE(d.Gerador.ListaDeAlertas.front().find("Mínimo 1"), std::string::npos);
    // Ten keys go.
    Chaves({kChave1, kChave1, kChave1, kChave1, kChave1, kChave1, kChave1, kChave1, kChave1, kChave1});
    EXPECT_TRUE(comp.Download());
    EXPECT_EQ(servidor->Requisicoes().size(), 1u);
}

TEST_F(DownloadTeste, OutraNotaOuTextoNaoESalvoComoANotaPedida) {
    const std::string dh = "<dhEmi>2024-06-10T10:00:00-03:00</dhEmi>";
    const std::string itens =
        // K1's item holds K2's note, zipped.
        RetNFe(kChave1, "<procNFeZip>" + peers::GZipBase64DoSistema(kDecl + Proc(kChave2, dh)) + "</procNFeZip>") +
        // K2's item holds a script.
        RetNFe(kChave2, "<procNFeZip>" + peers::GZipBase64DoSistema("<script>alert(1)</script>") + "</procNFeZip>") +
        // K3's item carries a DOCTYPE before its own note.
        RetNFe(kChave3, "<procNFeZip>" +
                            peers::GZipBase64DoSistema(kDecl + "<!DOCTYPE nfeProc [<!ENTITY e \"x\">]>" + Proc(kChave3, dh)) +
                            "</procNFeZip>") +
        // And K3's real note, plain.
        RetNFe(kChave3, "<procNFe>" + Proc(kChave3, dh) + "</procNFe>");
    Rotear(itens);
    Chaves({kChave1, kChave2, kChave3});
    ASSERT_TRUE(comp.Download()) << comp.WebServices().DownloadNFe().Msg();

    ASSERT_EQ(Ret().retNFe.size(), 4u);
    EXPECT_NE(Ret().retNFe[0].Erro.find("chave " + kChave2), std::string::npos) << Ret().retNFe[0].Erro;
    EXPECT_NE(Ret().retNFe[1].Erro.find("não é uma NF-e"), std::string::npos) << Ret().retNFe[1].Erro;
    EXPECT_NE(Ret().retNFe[2].Erro.find("DOCTYPE"), std::string::npos) << Ret().retNFe[2].Erro;
    EXPECT_EQ(Ret().retNFe[3].Erro, "");
    // Only the real note was saved, as it came.
    std::vector<std::string> salvos;
    for (const std::string& a : pasta.Arquivos())
        if (a != "servicos.ini") salvos.push_back(a);
    EXPECT_EQ(salvos, std::vector<std::string>{"salvar/" + kChave3 + "-nfe.xml"});
    EXPECT_EQ(LerArquivo(pasta / ("salvar/" + kChave3 + "-nfe.xml")), kDecl + Proc(kChave3, dh));
    // The call names each refused key.
    const std::string msg = comp.WebServices().DownloadNFe().Msg();
    for (const std::string& k : {kChave1, kChave2, kChave3})
        EXPECT_NE(msg.find("- " + k + ": a nota não foi salva"), std::string::npos) << msg;
}

TEST_F(DownloadTeste, NotaQueNaoPodeSerGravadaNaoImpedeAsOutras) {
    const std::string dh = "<dhEmi>2024-06-10T10:00:00-03:00</dhEmi>";
    comp.Configuracoes().Arquivos().SetSepararPorCNPJ(true);
    // The folder of K1's issuer is taken by a file.
    EscreverArquivo(pasta / "salvar/12345678000195", "ocupado");
    Rotear(RetNFe(kChave1, "<procNFe>" + Proc(kChave1, dh) + "</procNFe>") +
           RetNFe(kChave2, "<procNFe>" + Proc(kChave2, dh) + "</procNFe>"));
    Chaves({kChave1, kChave2});
    ASSERT_TRUE(comp.Download()) << comp.WebServices().DownloadNFe().Msg();
    ASSERT_EQ(Ret().retNFe.size(), 2u);
    EXPECT_NE(Ret().retNFe[0].Erro.find("Erro ao salvar"), std::string::npos) << Ret().retNFe[0].Erro;
    EXPECT_EQ(Ret().retNFe[1].Erro, "");
    EXPECT_TRUE(std::filesystem::exists(pasta / ("salvar/98765432000110/" + kChave2 + "-nfe.xml")));
    EXPECT_NE(comp.WebServices().DownloadNFe().Msg().find(kChave1), std::string::npos);
}

// Only the keys asked are saved, each once, under the one key every
// reader sees; every item comes out whatever shape the reply gives it.
TEST_F(DownloadTeste, SoAsChavesPedidasEmQualquerFormaCadaUmaUmaVez) {
    const std::string dh = "<dhEmi>2024-06-10T10:00:00-03:00</dhEmi>";
    const std::string kChave4 = "35240611222333000181550010000009991000009990";
    // K1's Id in single quotes beside an xId naming K3; K4's signature
    // naming K3.
    std::string notaK1 = Proc(kChave1, dh);
    const std::string id = "Id=\"NFe" + kChave1 + "\"";
    notaK1.replace(notaK1.find(id), id.size(), "xId=\"NFe" + kChave3 + "\" Id='NFe" + kChave1 + "'");
    std::string notaK4 = Proc(kChave4, dh);
    notaK4.insert(notaK4.find("</NFe>"), "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                                         "<Reference URI=\"#NFe" + kChave3 + "\"/></SignedInfo></Signature>");
    const std::string itens =
        RetNFe(kChave1, "<procNFe>" + notaK1 + "</procNFe>") + "<retNFe/>" +
        // A key not asked.
        RetNFe(kChave3, "<procNFe>" + Proc(kChave3, dh) + "</procNFe>") +
        // A prefix of the same namespace, the closing tag in a comment.
        "<n:retNFe xmlns:n=\"" + kNsNFe + "\"><!-- </retNFe> --><chNFe>" + kChave2 +
        "</chNFe><cStat>140</cStat><procNFeZip>" + peers::GZipBase64DoSistema(kDecl + Proc(kChave2, dh)) +
        "</procNFeZip></n:retNFe>" +
        // K1 once more, and K4 with the signature of another key.
        RetNFe(kChave1, "<procNFe>" + Proc(kChave1, dh) + "</procNFe>") +
        RetNFe(kChave4, "<procNFe>" + notaK4 + "</procNFe>");
    Rotear(itens);
    Chaves({kChave1, kChave2, kChave4});
    ASSERT_TRUE(comp.Download()) << comp.WebServices().DownloadNFe().Msg();

    std::vector<std::string> lidos;
    for (const TRetNFeCollectionItem& i : Ret().retNFe) lidos.push_back(i.chNFe + (i.Erro.empty() ? "" : " falha"));
    EXPECT_EQ(lidos, (std::vector<std::string>{kChave1, " falha", kChave3 + " falha", kChave2, kChave1 + " falha",
                                               kChave4 + " falha"}));
    // Saved: K1's note as it came (its own bytes, the quotes it has) and
    // K2's, nothing else.
    std::vector<std::string> salvos;
    for (const std::string& a : pasta.Arquivos())
        if (a != "servicos.ini") salvos.push_back(a);
    std::sort(salvos.begin(), salvos.end());
    EXPECT_EQ(salvos, (std::vector<std::string>{"salvar/" + kChave1 + "-nfe.xml", "salvar/" + kChave2 + "-nfe.xml"}));
    EXPECT_EQ(LerArquivo(pasta / ("salvar/" + kChave1 + "-nfe.xml")), kDecl + notaK1);
    // The message names each item that was not saved, and why.
    const std::string msg = comp.WebServices().DownloadNFe().Msg();
    for (const std::string& linha :
         {"- " + kChave3 + ": a chave não foi pedida: a nota não foi salva", std::string("- : chave de acesso inválida na resposta"),
          "- " + kChave1 + ": a chave já veio antes nesta resposta: esta nota não foi salva",
          "- " + kChave4 + ": a nota não foi salva: a assinatura da nota refere-se a #NFe" + kChave3})
        EXPECT_NE(msg.find(linha), std::string::npos) << linha << "\n" << msg;
}

// A protocol the authority signed (over infProt's Id) speaks for itself:
// the note is saved. A second signature inside NFe that points elsewhere
// is refused, whatever signs it.
TEST_F(DownloadTeste, ProtocoloAssinadoAceitoSegundaAssinaturaNaNotaRecusada) {
    const std::string chave = peers::kChaveNFeTeste;
    const std::string aceita = NFeProcComProtocoloAssinado();
    const std::string recusada = NFeProcComProtocoloAssinado(true);
    // Both signatures are real: the note's over infNFe, the protocol's over
    // infProt.
    std::string erro;
    for (const char* assinado : {"infNFe", "infProt"})
        EXPECT_TRUE(comp.SSL().VerificarAssinatura(aceita, erro, assinado)) << assinado << ": " << erro;
    Rotear(RetNFe(chave, "<procNFe>" + recusada + "</procNFe>") +
           RetNFe(chave, "<procNFeZip>" + peers::GZipBase64DoSistema(kDecl + aceita) + "</procNFeZip>"));
    Chaves({chave});
    ASSERT_TRUE(comp.Download()) << comp.WebServices().DownloadNFe().Msg();

    ASSERT_EQ(Ret().retNFe.size(), 2u);
    EXPECT_EQ(Ret().retNFe[0].Erro, std::string("a nota não foi salva: a assinatura da nota refere-se a #ID") +
                                        kNProtAssinado + ", não ao Id NFe" + chave + " da nota");
    EXPECT_EQ(Ret().retNFe[1].Erro, "");
    std::vector<std::string> salvos;
    for (const std::string& a : pasta.Arquivos())
        if (a != "servicos.ini") salvos.push_back(a);
    EXPECT_EQ(salvos, std::vector<std::string>{"salvar/" + chave + "-nfe.xml"});
    EXPECT_EQ(LerArquivo(pasta / ("salvar/" + chave + "-nfe.xml")), kDecl + aceita);
}

} // namespace
} // namespace nfe::teste
