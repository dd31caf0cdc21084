// The code tables against the bundled 4.00 invoice schema: every field the
// schema gives a list of codes (and the two it gives a pattern, whose list a
// technical note publishes) has its place here: a conversion of the model,
// a number or text the model keeps as it is, or a field the model does not
// hold. Every conversion is asked about every code; the codes it does not
// know must be exactly the documented ones (CodigosForaDasTabelas.h), and
// the README names them and the fields the model does not hold.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "CodigosForaDasTabelas.h"
#include "SchemaELeiame.h"
#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeConversaoNFe.h"

using namespace nfe;

namespace {

// ---------------------------------------------------------------------------
// The schema's coded fields.

// A field whose type restricts its value to a list or a pattern; Caminho is
// the names from the top-level type down ("TNFe/infNFe/emit/CRT").
struct TCampoDoSchema {
    std::string Caminho;
    std::vector<std::string> Codigos;
    std::vector<std::string> Padroes;
};

using nfe_teste::Atributo;
using nfe_teste::EhXs;
using nfe_teste::Filhos;
using nfe_teste::SemPrefixo;

class TSchema {
public:
    explicit TSchema(const std::vector<std::string>& arquivos) {
        for (const std::string& a : arquivos) {
            xmlDocPtr d = xmlReadFile(a.c_str(), nullptr, XML_PARSE_NONET);
            if (!d) {
                ADD_FAILURE() << "schema ilegível: " << a;
                continue;
            }
            FDocs.push_back(d);
            for (xmlNode* t : Filhos(xmlDocGetRootElement(d)))
                if (EhXs(t, "simpleType")) FTiposSimples[Atributo(t, "name")] = t;
        }
    }
    ~TSchema() {
        for (xmlDocPtr d : FDocs) xmlFreeDoc(d);
    }
    TSchema(const TSchema&) = delete;
    TSchema& operator=(const TSchema&) = delete;

    // The coded fields below the top-level types and elements of the first
    // file.
    std::vector<TCampoDoSchema> Campos() {
        std::vector<TCampoDoSchema> r;
        if (FDocs.empty()) return r;
        for (xmlNode* t : Filhos(xmlDocGetRootElement(FDocs[0])))
            if ((EhXs(t, "complexType") || EhXs(t, "element")) && !Atributo(t, "name").empty())
                Percorrer(t, Atributo(t, "name"), r);
        return r;
    }

private:
    // Lists and patterns of a restriction, or of the named type it restricts
    // when it has none of its own.
    void Facetas(xmlNode* restricao, TCampoDoSchema& c) {
        for (xmlNode* f : Filhos(restricao)) {
            if (EhXs(f, "enumeration")) c.Codigos.push_back(Atributo(f, "value"));
            if (EhXs(f, "pattern")) c.Padroes.push_back(Atributo(f, "value"));
        }
        if (c.Codigos.empty() && c.Padroes.empty()) FacetasDoTipo(SemPrefixo(Atributo(restricao, "base")), c);
    }
    void FacetasDoTipo(const std::string& tipo, TCampoDoSchema& c) {
        const auto it = FTiposSimples.find(tipo);
        if (it == FTiposSimples.end()) return;
        for (xmlNode* r : Filhos(it->second))
            if (EhXs(r, "restriction")) Facetas(r, c);
    }

    void Percorrer(xmlNode* no, const std::string& caminho, std::vector<TCampoDoSchema>& r) {
        for (xmlNode* c : Filhos(no)) {
            if (!EhXs(c, "element") || Atributo(c, "name").empty()) {
                Percorrer(c, caminho, r);
                continue;
            }
            TCampoDoSchema campo{caminho + "/" + Atributo(c, "name"), {}, {}};
            for (xmlNode* s : Filhos(c))
                if (EhXs(s, "simpleType"))
                    for (xmlNode* rs : Filhos(s))
                        if (EhXs(rs, "restriction")) Facetas(rs, campo);
            if (!Atributo(c, "type").empty()) FacetasDoTipo(SemPrefixo(Atributo(c, "type")), campo);
            if (!campo.Codigos.empty() || !campo.Padroes.empty()) r.push_back(campo);
            Percorrer(c, campo.Caminho, r);
        }
    }

    std::vector<xmlDocPtr> FDocs;
    std::map<std::string, xmlNode*> FTiposSimples;
};

std::vector<TCampoDoSchema> CamposDoSchema400() {
    const std::string pasta = std::string(PDV_SCHEMAS_DIR) + "/PL_009_V4/";
    TSchema schema({pasta + "leiauteNFe_v4.00.xsd", pasta + "tiposBasico_v4.00.xsd"});
    return schema.Campos();
}

// ---------------------------------------------------------------------------
// Where each coded field goes in the model.

enum class TLugar {
    Tabela,         // a conversion of the model; every code is asked
    ValorDoModelo,  // the model keeps the number or text as it is
    ForaDoModelo,   // the model has no field for it: read past, never written
};

struct TCampoCodificado {
    // The last names of the field's path ("*" for any one name); the key
    // with the most names decides.
    std::string_view Chave;
    TLugar Lugar;
    std::function<bool(const std::string&)> Conhece = nullptr;
    // For a field the schema gives as a pattern: the codes published for it.
    std::vector<std::string> Publicados = {};
};

template <class E>
std::function<bool(const std::string&)> Conversao(E (*converter)(bool&, std::string_view)) {
    return [converter](const std::string& codigo) {
        bool ok = false;
        converter(ok, codigo);
        return ok;
    };
}

// A description of a code the model does not know ends in "NÃO DEFINIDO" or
// "NÃO DEFINIDA".
bool Descrita(const std::string& descricao) { return descricao.find("NÃO DEFINID") == std::string::npos; }

std::vector<std::string> Juntos(std::vector<std::vector<std::string>> listas) {
    std::vector<std::string> r;
    for (auto& l : listas) r.insert(r.end(), l.begin(), l.end());
    return r;
}

const std::vector<TCampoCodificado>& CamposCodificados() {
    using nfe_teste::CodigosDe;
    using L = TLugar;
    static const std::vector<TCampoCodificado> campos = {
        // Identification.
        {"cUF", L::Tabela, [](const std::string& c) { return !CodigoUFParaSiglaTabela(std::stoi(c)).empty(); }},
        {"ide/mod", L::Tabela, Conversao(StrToTdfeModeloDF)},
        {"ide/tpNF", L::Tabela, Conversao(StrToTdfeTipoNFe)},
        {"ide/idDest", L::Tabela, Conversao(StrToTdfeDestinoOperacao)},
        {"ide/tpImp", L::Tabela, Conversao(StrToTdfeTipoImpressao)},
        {"ide/tpEmis", L::Tabela, Conversao(StrToTdfeTipoEmissao)},
        {"tpAmb", L::Tabela, Conversao(StrToTdfeTipoAmbiente)},
        {"ide/finNFe", L::Tabela, Conversao(StrToTdfeFinalidadeNFe)},
        {"ide/indFinal", L::Tabela, Conversao(StrToTdfeConsumidorFinal)},
        {"ide/indPres", L::Tabela, Conversao(StrToTdfePresencaComprador)},
        {"ide/indIntermed", L::ForaDoModelo},
        {"ide/procEmi", L::Tabela, Conversao(StrToTdfeProcessoEmissao)},
        {"refNF/mod", L::ValorDoModelo},
        {"refNFP/mod", L::ValorDoModelo},
        {"refECF/mod", L::Tabela, Conversao(StrToTdfeECFModRef)},
        {"emit/CRT", L::Tabela, Conversao(StrToTdfeCRT)},
        {"dest/indIEDest", L::Tabela, Conversao(StrToTdfeindIEDest)},
        // Addresses.
        {"UF", L::ValorDoModelo},
        {"TEnderEmi/cPais", L::ValorDoModelo},
        {"TEnderEmi/xPais", L::ValorDoModelo},
        // Products.
        {"prod/indEscala", L::Tabela, Conversao(StrToTdfeIndEscala)},
        {"prod/indTot", L::Tabela, Conversao(StrToTdfeIndicadorTotal)},
        {"DI/UFDesemb", L::ValorDoModelo},
        {"DI/UFTerceiro", L::ValorDoModelo},
        {"DI/tpViaTransp", L::Tabela, Conversao(StrToTdfeTipoViaTransp)},
        {"DI/tpIntermedio", L::Tabela, Conversao(StrToTdfeTipoIntermedio)},
        {"veicProd/tpOp", L::Tabela, Conversao(StrToTdfeTipoOperacao)},
        {"veicProd/VIN", L::Tabela, [](const std::string& c) { return Descrita(VINToDescricao(c)); }},
        {"veicProd/condVeic", L::Tabela, Conversao(StrToTdfeCondicaoVeiculo)},
        {"veicProd/tpRest", L::Tabela, [](const std::string& c) { return Descrita(TpRestToDescricao(std::stoi(c))); }},
        {"arma/tpArma", L::Tabela, Conversao(StrToTdfeTipoArma)},
        {"comb/UFCons", L::ValorDoModelo},
        {"origComb/indImport", L::ForaDoModelo},
        {"origComb/cUFOrig", L::ForaDoModelo},
        // Taxes.
        {"orig", L::Tabela, Conversao(StrToTdfeOrigemMercadoria)},
        {"ICMS/*/CST", L::Tabela, Conversao(StrToTdfeCSTIcms)},
        {"CSOSN", L::Tabela, Conversao(StrToTdfeCSOSNIcms)},
        {"modBC", L::Tabela, Conversao(StrToTdfeDeterminacaoBaseIcms)},
        {"modBCST", L::Tabela, Conversao(StrToTdfeDeterminacaoBaseIcmsST)},
        {"motDesICMS", L::Tabela, Conversao(StrToTdfeMotivoDesoneracaoICMS)},
        {"motDesICMSST", L::ForaDoModelo},
        {"indDeduzDeson", L::ForaDoModelo},
        {"motRedAdRem", L::ForaDoModelo},
        {"ICMSPart/UFST", L::ValorDoModelo},
        {"TIpi/*/CST", L::Tabela, Conversao(StrToTdfeCstIpi)},
        {"PIS/*/CST", L::Tabela, Conversao(StrToTdfeCstPis)},
        {"PISST/indSomaPISST", L::ForaDoModelo},
        {"COFINS/*/CST", L::Tabela, Conversao(StrToTdfeCstCofins)},
        {"COFINSST/indSomaCOFINSST", L::ForaDoModelo},
        {"ICMSUFDest/pICMSInter", L::ValorDoModelo},
        {"ISSQN/indISS", L::Tabela, Conversao(StrToTdfeindISS)},
        {"ISSQN/indIncentivo", L::Tabela, Conversao(StrToTdfeindIncentivo)},
        {"ISSQNtot/cRegTrib", L::Tabela, Conversao(StrToTdfeRegTribISSQN)},
        // Transport, payment, additional information, export.
        {"transp/modFrete", L::Tabela, Conversao(StrToTdfeModalidadeFrete)},
        {"detPag/indPag", L::ForaDoModelo},
        {"detPag/tPag", L::Tabela, Conversao(StrToTdfeFormaPagamento),
         Juntos({CodigosDe(1, 5), CodigosDe(10, 22), {"90", "99"}})},
        {"detPag/UFPag", L::ForaDoModelo},
        {"card/tpIntegra", L::Tabela, Conversao(StrToTtpIntegra)},
        {"card/tBand", L::Tabela, Conversao(StrToTdfeBandeiraCartao), Juntos({CodigosDe(1, 27), {"99"}})},
        {"procRef/indProc", L::Tabela, Conversao(StrToTdfeIndicadorProcesso)},
        {"procRef/tpAto", L::ForaDoModelo},
        {"exporta/UFSaidaPais", L::ValorDoModelo},
        // The batch's synchronous flag: a setting of the sending, not of
        // the invoice.
        {"TEnviNFe/indSinc", L::ValorDoModelo},
    };
    return campos;
}

std::vector<std::string> Nomes(std::string_view caminho) {
    std::vector<std::string> r;
    for (size_t p = 0;;) {
        const size_t q = caminho.find('/', p);
        r.emplace_back(caminho.substr(p, q - p));
        if (q == std::string_view::npos) return r;
        p = q + 1;
    }
}

bool Casa(std::string_view chave, const std::string& caminho) {
    const auto k = Nomes(chave), c = Nomes(caminho);
    if (k.size() > c.size()) return false;
    for (size_t i = 0; i < k.size(); ++i)
        if (k[k.size() - 1 - i] != "*" && k[k.size() - 1 - i] != c[c.size() - 1 - i]) return false;
    return true;
}

// The row of a field: the matching key with the most names; null (with a
// failure) when none or two equal ones match.
const TCampoCodificado* Lugar(const std::string& caminho) {
    const TCampoCodificado* escolhido = nullptr;
    bool empate = false;
    for (const TCampoCodificado& c : CamposCodificados()) {
        if (!Casa(c.Chave, caminho)) continue;
        if (escolhido && Nomes(c.Chave).size() == Nomes(escolhido->Chave).size()) empate = true;
        if (!escolhido || Nomes(c.Chave).size() > Nomes(escolhido->Chave).size()) {
            escolhido = &c;
            empate = false;
        }
    }
    if (!escolhido) ADD_FAILURE() << "campo codificado do schema sem lugar no modelo: " << caminho;
    if (empate) ADD_FAILURE() << "duas chaves iguais para " << caminho;
    return empate ? nullptr : escolhido;
}

bool CasaPadrao(const std::string& codigo, const std::vector<std::string>& padroes) {
    return std::any_of(padroes.begin(), padroes.end(),
                       [&](const std::string& p) { return std::regex_match(codigo, std::regex(p)); });
}

// The section of the README, failing when it is missing.
std::string SecaoDoLeiame(const std::string& titulo) {
    const std::string secao = nfe_teste::SecaoDoLeiame(titulo);
    EXPECT_FALSE(secao.empty()) << titulo;
    return secao;
}

} // namespace

// Every code of every coded field asked of its conversion: the unknown ones
// are exactly those documented, key by key. A code that a new schema brings,
// or one that a table learns, fails here until the list (and the README
// that mirrors it) says so.
TEST(TabelasContraOSchema, CodigosQueOModeloNaoGuardaSaoOsDocumentados) {
    const std::vector<TCampoDoSchema> campos = CamposDoSchema400();
    ASSERT_GT(campos.size(), 100u) << "o schema não foi lido";

    std::map<std::string_view, std::set<std::string>> desconhecidos;
    std::set<std::string_view> usadas;
    for (const TCampoDoSchema& campo : campos) {
        const bool comPublicados = std::any_of(CamposCodificados().begin(), CamposCodificados().end(),
                                               [&](const TCampoCodificado& c) {
                                                   return !c.Publicados.empty() && Casa(c.Chave, campo.Caminho);
                                               });
        // Fields given only by a pattern count when a list is published
        // for them.
        if (campo.Codigos.empty() && !comPublicados) continue;
        const TCampoCodificado* lugar = Lugar(campo.Caminho);
        if (!lugar) continue;
        usadas.insert(lugar->Chave);
        if (lugar->Lugar != TLugar::Tabela) continue;
        std::vector<std::string> codigos = campo.Codigos;
        if (codigos.empty()) {
            codigos = lugar->Publicados;
            for (const std::string& c : codigos)
                EXPECT_TRUE(CasaPadrao(c, campo.Padroes)) << campo.Caminho << " não aceita o código publicado " << c;
        }
        for (const std::string& c : codigos)
            if (!lugar->Conhece(c)) desconhecidos[lugar->Chave].insert(c);
    }
    for (const TCampoCodificado& c : CamposCodificados())
        EXPECT_TRUE(usadas.count(c.Chave)) << "chave sem campo no schema: " << c.Chave;

    std::map<std::string_view, std::set<std::string>> documentados;
    for (const auto& d : nfe_teste::CodigosForaDasTabelas()) {
        documentados[d.Chave].insert(d.Codigos.begin(), d.Codigos.end());
        const auto it = std::find_if(CamposCodificados().begin(), CamposCodificados().end(),
                                     [&](const TCampoCodificado& c) { return c.Chave == d.Chave; });
        EXPECT_TRUE(it != CamposCodificados().end() && it->Lugar == TLugar::Tabela) << d.Chave;
    }
    EXPECT_EQ(desconhecidos, documentados);
}

// The README says what the model does not hold: each documented row of
// unknown codes by its text, each coded field the model has no place for by
// its tag.
TEST(TabelasContraOSchema, LeiameNomeiaOQueOModeloNaoGuarda) {
    const std::string secao = SecaoDoLeiame("What it does not do");
    for (const auto& d : nfe_teste::CodigosForaDasTabelas())
        EXPECT_NE(secao.find(d.Leiame), std::string::npos) << d.Leiame;
    for (const TCampoCodificado& c : CamposCodificados()) {
        if (c.Lugar != TLugar::ForaDoModelo) continue;
        const std::string tag = Nomes(c.Chave).back();
        EXPECT_TRUE(std::regex_search(secao, std::regex("\\b" + tag + "\\b"))) << tag;
    }
}
