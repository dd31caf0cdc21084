// Every reader of a reply with repeated items, over the shapes XML allows
// for an item: empty, holding its own closing tag in a comment, processing
// instruction or CDATA section, written with a prefix bound to the same
// namespace, in single quotes, beside an attribute whose name ends like
// the one read, with every element prefixed or declaring the namespace
// again, and beside or around elements of another namespace that hold
// another item. Each item comes out, read or failed under its own name,
// and the item after it is never taken in; the reply is read as written
// and as the client gets it out of the SOAP envelope.
#include <gtest/gtest.h>

#include <cctype>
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

// What reader R takes of a reply: Nome(item) for each item of Itens(r), or
// "LerXml falhou" when Ler(r) refuses the reply.
template <class R, class FLer, class FItens, class FNome>
std::function<std::vector<std::string>(const std::string&)> Leitura(FLer Ler, FItens Itens, FNome Nome) {
    return [=](const std::string& x) {
        R r;
        r.Leitor.Arquivo = x;
        if (!Ler(r)) return std::vector<std::string>{"LerXml falhou"};
        std::vector<std::string> v;
        for (const auto& item : Itens(r)) v.push_back(Nome(item));
        return v;
    };
}

std::string Falha(bool lido) { return lido ? "" : "falha "; }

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
    auto lerXml = [](auto& r) { return r.LerXml(); };
    return {
        {"distribuicao", "retDistDFeInt", "docZip", "NSU", true, de("distribuicao (docZip)").resposta,
         de("distribuicao (docZip)").item,
         Leitura<TRetDistDFeInt>(lerXml, [](const TRetDistDFeInt& r) { return r.docZip; },
                                 [](const TdocZipCollectionItem& d) {
                                     return Falha(d.Erro.empty() && d.resEvento.chNFe == kChave2) + d.NSU;
                                 }),
         Numero, "falha " + Numero(2)},
        {"eventos", "retEnvEvento", "infEvento", "Id", false, de("eventos (retEvento)").resposta,
         de("eventos (retEvento)").item,
         Leitura<TRetEventoNFe>(
             lerXml,
             [](TRetEventoNFe& r) {
                 std::vector<TRetInfEvento> v;
                 for (size_t i = 0; i < r.retEvento.Count(); ++i) v.push_back(r.retEvento.Items(i).RetInfEvento);
                 return v;
             },
             [](const TRetInfEvento& e) { return e.Id + "/" + e.nProt; }),
         [](int i) { return "ID" + Numero(i) + "/" + Numero(i); }, "ID" + Numero(2) + "/"},
        {"recibo", "retConsReciNFe", "protNFe", "", false, de("recibo (protNFe)").resposta, de("recibo (protNFe)").item,
         Leitura<TRetConsReciNFe>([](TRetConsReciNFe& r) { return r.LerXML(); },
                                  [](const TRetConsReciNFe& r) { return r.ProtNFe; },
                                  [](const TProtNFeCollectionItem& p) { return Falha(p.Erro.empty()) + p.nProt; }),
         Numero, "falha "},
        {"situacao", "retConsSitNFe", "procEventoNFe", "Id", false, de("situacao (procEventoNFe)").resposta,
         de("situacao (procEventoNFe)").item,
         Leitura<TRetConsSitNFe>(lerXml, [](const TRetConsSitNFe& r) { return r.procEventoNFe; },
                                 [](const TProcEventoConsSitNFe& e) { return e.nProt + "/" + e.Id; }),
         [](int i) { return Numero(i) + "/ID110110" + ChaveDoItem(0) + "01"; }, "/"},
        {"cadastro", "retConsCad", "infCad", "", false, de("cadastro (infCad)").resposta, de("cadastro (infCad)").item,
         de("cadastro (infCad)").ler, Numero, ""},
        {"download", "retDownloadNFe", "retNFe", "", false, de("download (retNFe)").resposta,
         de("download (retNFe)").item,
         Leitura<TRetDownloadNFe>(lerXml, [](const TRetDownloadNFe& r) { return r.retNFe; },
                                  [](const TRetNFeCollectionItem& n) {
                                      return Falha(n.Erro.empty() && n.cStat == 632) + n.chNFe;
                                  }),
         ChaveDoItem, "falha "},
        {"CSC", "retAdmCscNFCe", "dadosCsc", "", false, de("CSC (dadosCsc)").resposta, de("CSC (dadosCsc)").item,
         de("CSC (dadosCsc)").ler, Numero, "0"},
        {"destinadas", "retConsNFeDest", "ret", "NSU", false, de("destinadas (ret)").resposta,
         de("destinadas (ret)").item,
         Leitura<TRetConsNFeDest>(lerXml, [](const TRetConsNFeDest& r) { return r.ret; },
                                  [](const TRetCollectionItem& n) { return n.resNFe.chNFe + "/" + n.resNFe.NSU; }),
         [](int i) { return ChaveDoItem(i) + "/" + std::to_string(i); }, "/"},
    };
}

// The start tag of the walked element in an item, and where it ends.
std::pair<size_t, size_t> Abertura(const std::string& item, const std::string& tag) {
    size_t p = item.find("<" + tag + " ");
    if (p == std::string::npos) p = item.find("<" + tag + ">");
    return {p, item.find('>', p) + 1};
}

const std::string kExtensao = "<ext:extensao xmlns:ext=\"urn:exemplo:extensao\">";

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
    {"todos os elementos com prefixo", [](const TFamilia&, std::string item) { return ComPrefixo(item); }},
    {"xmlns repetido em cada elemento", [](const TFamilia&, std::string item) { return XmlnsRepetido(item); }},
    // An element of another namespace holds another item: it is never one
    // of the reply's.
    {"item numa extensao estrangeira antes",
     [](const TFamilia& f, std::string item) { return kExtensao + f.item(99) + "</ext:extensao>" + item; }},
    // Inside the item, before its own fields, the fields of another item in
    // an extension element: the item's own are read.
    {"campos de outro item numa extensao",
     [](const TFamilia& f, std::string item) {
         if (f.textual) return std::string();
         const std::string outro = f.item(99);
         const size_t b = Abertura(outro, f.tag).second;
         const std::string conteudo = outro.substr(b, outro.rfind("</" + f.tag + ">") - b);
         return item.insert(Abertura(item, f.tag).second, kExtensao + conteudo + "</ext:extensao>");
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

TEST(LeitoresDeResposta, RespostaInteiraComPrefixoOuXmlnsRepetido) {
    for (const TFamilia& f : Familias()) {
        SCOPED_TRACE(f.familia);
        const std::string resposta = f.resposta(f.item(1) + f.item(2));
        const std::vector<std::string> esperado = {f.nomeDoItem(1), f.nomeDoItem(2)};
        for (const std::string& forma : {ComPrefixo(resposta), XmlnsRepetido(resposta)}) {
            EXPECT_EQ(f.ler(forma), esperado) << forma;
            const std::string extraido = ExtrairDocumentoSoap(Envelope(forma), f.raiz);
            ASSERT_FALSE(extraido.empty()) << forma;
            EXPECT_EQ(f.ler(extraido), esperado) << extraido;
        }
    }
}

} // namespace
} // namespace nfe::teste
