// Every reader of a reply with repeated items, over the shapes XML allows
// for an item: empty, holding its own closing tag in a comment, processing
// instruction or CDATA section, written with a prefix bound to the same
// namespace, in single quotes, beside an attribute whose name ends like
// the one read. Each item comes out, read or failed under its own name,
// and the item after it is never taken in; the reply is read as written
// and as the client gets it out of the SOAP envelope.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "nfe/services/dfeXmlRecebido.h"
#include "tests/nfe/services/RespostasComItens.h"
#include "tests/nfe/services/ServicosNacionaisFixture.h"

namespace nfe::teste {
namespace {

const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

struct TFamilia {
    const char* familia;
    // The reply's root element and the element each item is walked by.
    std::string raiz, tag;
    // The attribute that names an item, when one does ("" when none).
    std::string atributo;
    // The item's text is the element's own (base64), not child elements.
    bool textual = false;
    std::function<std::string(const std::string&)> resposta;
    std::function<std::string(int)> item;
    // What was read of each item: its name, or "falha " + its name; one
    // "LerXml falhou" when the reader refused the reply.
    std::function<std::vector<std::string>(const std::string&)> ler;
    // The name item i is read with, and what an empty item 2 gives.
    std::function<std::string(int)> nomeDoItem;
    std::string vazio;
};

std::string Numero(int i) { return std::to_string(100000000 + i); }

std::vector<TFamilia> Familias() {
    // The items as the benchmark and the many-items tests make them.
    const std::vector<TRespostaComItens> base = RespostasComItens(peers::GZipBase64DoSistema(
        "<resEvento xmlns=\"" + kNs + "\" versao=\"1.01\"><cOrgao>91</cOrgao><chNFe>" + kChave2 +
        "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento></resEvento>"));
    auto de = [&](const std::string& nome) -> const TRespostaComItens& {
        for (const TRespostaComItens& r : base)
            if (nome == r.nome) return r;
        throw std::runtime_error(nome);
    };
    const std::string falhou = "LerXml falhou";
    return {
        {"distribuicao", "retDistDFeInt", "docZip", "NSU", true, de("distribuicao (docZip)").resposta,
         de("distribuicao (docZip)").item,
         [=](const std::string& x) {
             TRetDistDFeInt r;
             r.Leitor.Arquivo = x;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             std::vector<std::string> v;
             for (const TdocZipCollectionItem& d : r.docZip)
                 v.push_back((d.Erro.empty() && d.resEvento.chNFe == kChave2 ? "" : "falha ") + d.NSU);
             return v;
         },
         Numero, "falha " + Numero(2)},
        {"eventos", "retEnvEvento", "infEvento", "Id", false, de("eventos (retEvento)").resposta,
         de("eventos (retEvento)").item,
         [=](const std::string& x) {
             TRetEventoNFe r;
             r.Leitor.Arquivo = x;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             std::vector<std::string> v;
             for (size_t i = 0; i < r.retEvento.Count(); ++i) {
                 const TRetInfEvento& e = r.retEvento.Items(i).RetInfEvento;
                 v.push_back(e.Id + "/" + e.nProt);
             }
             return v;
         },
         [](int i) { return "ID" + Numero(i) + "/" + Numero(i); }, "ID" + Numero(2) + "/"},
        {"recibo", "retConsReciNFe", "protNFe", "", false, de("recibo (protNFe)").resposta, de("recibo (protNFe)").item,
         [=](const std::string& x) {
             TRetConsReciNFe r;
             r.Leitor.Arquivo = x;
             if (!r.LerXML()) return std::vector<std::string>{falhou};
             std::vector<std::string> v;
             for (const TProtNFeCollectionItem& p : r.ProtNFe) v.push_back((p.Erro.empty() ? "" : "falha ") + p.nProt);
             return v;
         },
         Numero, "falha "},
        {"situacao", "retConsSitNFe", "procEventoNFe", "Id", false, de("situacao (procEventoNFe)").resposta,
         de("situacao (procEventoNFe)").item,
         [=](const std::string& x) {
             TRetConsSitNFe r;
             r.Leitor.Arquivo = x;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             std::vector<std::string> v;
             for (const TProcEventoConsSitNFe& e : r.procEventoNFe) v.push_back(e.nProt + "/" + e.Id);
             return v;
         },
         [](int i) { return Numero(i) + "/ID110110" + ChaveDoItem(0) + "01"; }, "/"},
        {"cadastro", "retConsCad", "infCad", "", false, de("cadastro (infCad)").resposta, de("cadastro (infCad)").item,
         de("cadastro (infCad)").ler, Numero, ""},
        {"download", "retDownloadNFe", "retNFe", "", false, de("download (retNFe)").resposta,
         de("download (retNFe)").item,
         [=](const std::string& x) {
             TRetDownloadNFe r;
             r.Leitor.Arquivo = x;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             std::vector<std::string> v;
             for (const TRetNFeCollectionItem& n : r.retNFe)
                 v.push_back((n.Erro.empty() && n.cStat == 632 ? "" : "falha ") + n.chNFe);
             return v;
         },
         ChaveDoItem, "falha "},
        {"CSC", "retAdmCscNFCe", "dadosCsc", "", false, de("CSC (dadosCsc)").resposta, de("CSC (dadosCsc)").item,
         de("CSC (dadosCsc)").ler, Numero, "0"},
        {"destinadas", "retConsNFeDest", "ret", "NSU", false, de("destinadas (ret)").resposta,
         de("destinadas (ret)").item,
         [=](const std::string& x) {
             TRetConsNFeDest r;
             r.Leitor.Arquivo = x;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             std::vector<std::string> v;
             for (const TRetCollectionItem& n : r.ret) v.push_back(n.resNFe.chNFe + "/" + n.resNFe.NSU);
             return v;
         },
         [](int i) { return ChaveDoItem(i) + "/" + std::to_string(i); }, "/"},
    };
}

// The start tag of the walked element in an item, and where it ends.
std::pair<size_t, size_t> Abertura(const std::string& item, const std::string& tag) {
    size_t p = item.find("<" + tag + " ");
    if (p == std::string::npos) p = item.find("<" + tag + ">");
    return {p, item.find('>', p) + 1};
}

struct TForma {
    const char* nome;
    // Item 2 in this shape; empty when the shape does not apply.
    std::function<std::string(const TFamilia&, std::string)> fazer;
    bool vazio = false;
};

const TForma kFormas[] = {
    {"elemento vazio",
     [](const TFamilia& f, std::string item) {
         const auto [a, b] = Abertura(item, f.tag);
         const size_t fim = item.find("</" + f.tag + ">", b) + f.tag.size() + 3;
         return item.substr(0, a) + item.substr(a, b - 1 - a) + "/>" + item.substr(fim);
     },
     true},
    {"comentario com o fechamento",
     [](const TFamilia& f, std::string item) {
         return item.insert(Abertura(item, f.tag).second, "<!-- </" + f.tag + "> <" + f.tag + "/> -->");
     }},
    {"instrucao com o fechamento",
     [](const TFamilia& f, std::string item) {
         return item.insert(Abertura(item, f.tag).second, "<?x </" + f.tag + ">?>");
     }},
    {"CDATA com o fechamento",
     [](const TFamilia& f, std::string item) {
         const size_t b = Abertura(item, f.tag).second;
         if (f.textual) {
             // The base64 itself as CDATA.
             const size_t fim = item.find("</" + f.tag + ">", b);
             return item.substr(0, b) + "<![CDATA[" + item.substr(b, fim - b) + "]]>" + item.substr(fim);
         }
         return item.insert(b, "<xObs><![CDATA[</" + f.tag + ">]]></xObs>");
     }},
    {"prefixo do mesmo namespace",
     [](const TFamilia& f, std::string item) {
         const size_t a = Abertura(item, f.tag).first;
         item.replace(item.find("</" + f.tag + ">", a), f.tag.size() + 3, "</n:" + f.tag + ">");
         return item.replace(a, f.tag.size() + 1, "<n:" + f.tag + " xmlns:n=\"" + kNs + "\"");
     }},
    {"aspas simples",
     [](const TFamilia&, std::string item) {
         for (char& c : item)
             if (c == '"') c = '\'';
         return item;
     }},
    {"atributo de nome parecido antes",
     [](const TFamilia& f, std::string item) {
         if (f.atributo.empty()) return std::string();
         const size_t p = item.find(" " + f.atributo + "=");
         return item.insert(p, " x" + f.atributo + "=\"999\" " + f.atributo + "x=\"998\"");
     }},
};

std::string Envelope(const std::string& documento) {
    return "<soap:Envelope xmlns:soap=\"" + kSoap12 + "\"><soap:Body><nfeResultMsg xmlns=\"urn:servico\">" + documento +
           "</nfeResultMsg></soap:Body></soap:Envelope>";
}

TEST(LeitoresDeResposta, CadaItemEmQualquerFormaSaiComSeuNome) {
    for (const TFamilia& f : Familias()) {
        SCOPED_TRACE(f.familia);
        for (const TForma& forma : kFormas) {
            SCOPED_TRACE(forma.nome);
            const std::string segundo = forma.fazer(f, f.item(2));
            if (segundo.empty()) continue;
            const std::string resposta = f.resposta(f.item(1) + segundo + f.item(3));
            const std::vector<std::string> esperado = {f.nomeDoItem(1), forma.vazio ? f.vazio : f.nomeDoItem(2),
                                                     f.nomeDoItem(3)};
            EXPECT_EQ(f.ler(resposta), esperado) << segundo;
            // As the client reads it: the document out of the envelope.
            const std::string extraido = ExtrairDocumentoSoap(Envelope(resposta), f.raiz);
            ASSERT_FALSE(extraido.empty()) << resposta;
            EXPECT_EQ(f.ler(extraido), esperado) << extraido;
        }
    }
}

} // namespace
} // namespace nfe::teste
