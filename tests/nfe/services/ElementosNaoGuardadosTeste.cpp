// Every optional leaf of the bundled 4.00 schema's infNFe, one invoice each:
// a real-shaped authorised NF-e (tests/nfe/document/data) made to carry the
// leaf (with whatever the schema requires around it), checked against the
// schema, loaded through the invoice component and generated again. Each
// leaf comes back with its value, or the generation names it in its alerts
// and Assinar refuses the invoice naming it, signing nothing. The README's
// "What it does not do" names every leaf left out. The leaves come from the
// schema itself, walked with libxml2: a new schema brings its new leaves
// here by itself.
//
// Also: elements the bundled schema does not know (the groups of later
// technical notes) are named the same way, and the cases where the model
// has a place are kept (every payment's card group, an import declaration's
// third party by CPF, a vehicle or trailer without UF).
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Files.h"
#include "nfe/document/dfeNFeNaoGuardados.h"
#include "nfe/document/dfeNFeR.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "tests/common/Processo.h"
#include "tests/nfe/document/CodigosForaDasTabelas.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/nfe/document/SchemaELeiame.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

// ---------------------------------------------------------------------------
// libxml2 helpers.

using nfe_teste::Atributo;
using nfe_teste::EhXs;
using nfe_teste::Filhos;
using nfe_teste::SemPrefixo;

std::string Nome(xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

xmlNode* Filho(xmlNode* n, const std::string& nome) {
    for (xmlNode* c : Filhos(n))
        if (Nome(c) == nome) return c;
    return nullptr;
}

std::string Conteudo(xmlNode* n) {
    xmlChar* c = xmlNodeGetContent(n);
    std::string r = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return r;
}

// ---------------------------------------------------------------------------
// The schema: content models of the elements below infNFe.

struct TParticula {
    enum class Tipo { Elemento, Sequencia, Escolha } tipo = Tipo::Sequencia;
    int minimo = 1;
    xmlNode* declaracao = nullptr;  // of an element
    std::vector<TParticula> filhos;

    std::string NomeElemento() const { return Atributo(declaracao, "name"); }
};

// A leaf of infNFe: the element declarations from infNFe's children down.
struct TFolha {
    std::string caminho;  // "dest/enderDest/fone"
    std::vector<xmlNode*> declaracoes;
};

class TEsquema {
public:
    TEsquema() {
        const std::string pasta = std::string(PDV_SCHEMAS_DIR) + "/PL_009_V4/";
        for (const char* arquivo : {"leiauteNFe_v4.00.xsd", "tiposBasico_v4.00.xsd"}) {
            xmlDocPtr d = xmlReadFile((pasta + arquivo).c_str(), nullptr, XML_PARSE_NONET);
            if (!d) {
                ADD_FAILURE() << "schema ilegível: " << arquivo;
                continue;
            }
            FDocs.push_back(d);
            for (xmlNode* t : Filhos(xmlDocGetRootElement(d))) {
                if (EhXs(t, "simpleType")) FSimples[Atributo(t, "name")] = t;
                if (EhXs(t, "complexType")) FComplexos[Atributo(t, "name")] = t;
            }
        }
    }
    ~TEsquema() {
        for (xmlDocPtr d : FDocs) xmlFreeDoc(d);
    }
    TEsquema(const TEsquema&) = delete;
    TEsquema& operator=(const TEsquema&) = delete;

    // The declaration of infNFe inside TNFe.
    xmlNode* InfNFe() const {
        std::vector<xmlNode*> pilha{FComplexos.at("TNFe")};
        while (!pilha.empty()) {
            xmlNode* n = pilha.back();
            pilha.pop_back();
            if (EhXs(n, "element") && Atributo(n, "name") == "infNFe") return n;
            for (xmlNode* c : Filhos(n)) pilha.push_back(c);
        }
        return nullptr;
    }

    // The complex type of an element declaration, or null for a simple one.
    xmlNode* TipoComplexo(xmlNode* decl) const {
        for (xmlNode* c : Filhos(decl))
            if (EhXs(c, "complexType")) return c;
        const auto it = FComplexos.find(SemPrefixo(Atributo(decl, "type")));
        return it == FComplexos.end() ? nullptr : it->second;
    }

    // The content model of a complex element.
    const TParticula& ConteudoDe(xmlNode* decl) {
        auto it = FConteudos.find(decl);
        if (it != FConteudos.end()) return it->second;
        TParticula raiz;
        if (xmlNode* tipo = TipoComplexo(decl))
            for (xmlNode* c : Filhos(tipo))
                if (EhXs(c, "sequence") || EhXs(c, "choice")) raiz = Particula(c);
        return FConteudos.emplace(decl, std::move(raiz)).first->second;
    }

    // Required attributes of a complex element.
    std::vector<xmlNode*> AtributosObrigatorios(xmlNode* decl) const {
        std::vector<xmlNode*> r;
        if (xmlNode* tipo = TipoComplexo(decl))
            for (xmlNode* c : Filhos(tipo))
                if (EhXs(c, "attribute") && Atributo(c, "use") == "required") r.push_back(c);
        return r;
    }

    // The leaves below infNFe that an invoice may or may not carry.
    std::vector<TFolha> FolhasOpcionais() {
        std::vector<TFolha> folhas, grupos;
        Percorrer(folhas, grupos);
        return folhas;
    }
    // The groups below infNFe that an invoice may or may not carry.
    std::vector<TFolha> GruposOpcionais() {
        std::vector<TFolha> folhas, grupos;
        Percorrer(folhas, grupos);
        return grupos;
    }

    // Every declaration of an element of simple content in the layout.
    std::vector<xmlNode*> ElementosSimples() const {
        std::vector<xmlNode*> r;
        std::vector<xmlNode*> pilha;
        for (xmlDocPtr d : FDocs) pilha.push_back(xmlDocGetRootElement(d));
        while (!pilha.empty()) {
            xmlNode* n = pilha.back();
            pilha.pop_back();
            if (EhXs(n, "element") && !Atributo(n, "name").empty() && !TipoComplexo(n)) r.push_back(n);
            for (xmlNode* c : Filhos(n)) pilha.push_back(c);
        }
        return r;
    }

    // Lists, patterns and lengths of a simple declaration (element or
    // attribute).
    struct TFacetas {
        std::string tipo;  // the named type it uses or restricts
        std::vector<std::string> codigos;
        std::vector<std::string> padroes;
        int minimo = -1, maximo = -1;
    };
    TFacetas Facetas(xmlNode* decl) const {
        TFacetas f;
        for (xmlNode* s : Filhos(decl))
            if (EhXs(s, "simpleType")) DeRestricao(s, f);
        if (!Atributo(decl, "type").empty()) {
            f.tipo = SemPrefixo(Atributo(decl, "type"));
            DoTipo(f.tipo, f);
        }
        return f;
    }

private:
    TParticula Particula(xmlNode* n) {
        TParticula p;
        const std::string min = Atributo(n, "minOccurs");
        p.minimo = min.empty() ? 1 : std::stoi(min);
        if (EhXs(n, "element")) {
            p.tipo = TParticula::Tipo::Elemento;
            p.declaracao = n;
            return p;
        }
        p.tipo = EhXs(n, "choice") ? TParticula::Tipo::Escolha : TParticula::Tipo::Sequencia;
        for (xmlNode* c : Filhos(n))
            if (EhXs(c, "element") || EhXs(c, "sequence") || EhXs(c, "choice")) p.filhos.push_back(Particula(c));
        return p;
    }

    void Percorrer(std::vector<TFolha>& folhas, std::vector<TFolha>& grupos) {
        std::set<std::string> vistos;
        std::vector<xmlNode*> cadeia;
        Percorrer(InfNFe(), "", false, cadeia, folhas, grupos, vistos);
    }
    void Percorrer(xmlNode* decl, const std::string& caminho, bool opcional, std::vector<xmlNode*>& cadeia,
                   std::vector<TFolha>& folhas, std::vector<TFolha>& grupos, std::set<std::string>& vistos) {
        const TParticula& conteudo = ConteudoDe(decl);
        std::vector<std::pair<const TParticula*, bool>> elementos;
        ElementosDe(conteudo, opcional, elementos);
        for (const auto& [p, opc] : elementos) {
            const std::string sub = (caminho.empty() ? "" : caminho + "/") + p->NomeElemento();
            cadeia.push_back(p->declaracao);
            if (TipoComplexo(p->declaracao)) {
                if (opc && vistos.insert(sub).second) grupos.push_back({sub, cadeia});
                Percorrer(p->declaracao, sub, opc, cadeia, folhas, grupos, vistos);
            } else if (opc && vistos.insert(sub).second) {
                folhas.push_back({sub, cadeia});
            }
            cadeia.pop_back();
        }
    }
    // The element particles of a content model, each with whether it may be
    // absent (optional itself, in a choice, or below something optional).
    void ElementosDe(const TParticula& p, bool opcional, std::vector<std::pair<const TParticula*, bool>>& r) {
        const bool opc = opcional || p.minimo == 0;
        if (p.tipo == TParticula::Tipo::Elemento) {
            r.emplace_back(&p, opc);
            return;
        }
        for (const TParticula& f : p.filhos) ElementosDe(f, opc || p.tipo == TParticula::Tipo::Escolha, r);
    }

    void DeRestricao(xmlNode* tipoSimples, TFacetas& f) const {
        for (xmlNode* rs : Filhos(tipoSimples)) {
            if (!EhXs(rs, "restriction")) continue;
            for (xmlNode* c : Filhos(rs)) {
                if (EhXs(c, "enumeration")) f.codigos.push_back(Atributo(c, "value"));
                if (EhXs(c, "pattern")) f.padroes.push_back(Atributo(c, "value"));
                if (EhXs(c, "minLength") && f.minimo < 0) f.minimo = std::stoi(Atributo(c, "value"));
                if (EhXs(c, "maxLength") && f.maximo < 0) f.maximo = std::stoi(Atributo(c, "value"));
                if (EhXs(c, "length") && f.maximo < 0) f.minimo = f.maximo = std::stoi(Atributo(c, "value"));
            }
            const std::string base = SemPrefixo(Atributo(rs, "base"));
            if (f.tipo.empty() && FSimples.count(base)) f.tipo = base;
            if (f.codigos.empty() && f.padroes.empty()) DoTipo(base, f);
            else if (FSimples.count(base)) {
                TFacetas doBase;
                DoTipo(base, doBase);
                if (f.minimo < 0) f.minimo = doBase.minimo;
                if (f.maximo < 0) f.maximo = doBase.maximo;
            }
        }
    }
    void DoTipo(const std::string& tipo, TFacetas& f) const {
        const auto it = FSimples.find(tipo);
        if (it != FSimples.end()) DeRestricao(it->second, f);
    }

    std::vector<xmlDocPtr> FDocs;
    std::map<std::string, xmlNode*> FSimples;
    std::map<std::string, xmlNode*> FComplexos;
    std::map<xmlNode*, TParticula> FConteudos;
};

// ---------------------------------------------------------------------------
// Values the schema accepts: a text that matches a pattern, built from the
// pattern itself (the first alternative that is not empty and not a zero;
// each atom repeated its least number of times; a class gives "1", else
// "A", else its first character).

class TAmostraDePadrao {
public:
    explicit TAmostraDePadrao(const std::string& padrao) : FP(padrao) {}
    std::string Gerar() { return Alternativas(); }

private:
    static bool Zero(const std::string& s) {
        return !s.empty() && s.find_first_not_of("0.") == std::string::npos;
    }
    std::string Alternativas() {
        std::vector<std::string> alt{Sequencia()};
        while (FI < FP.size() && FP[FI] == '|') {
            ++FI;
            alt.push_back(Sequencia());
        }
        for (const std::string& a : alt)
            if (!a.empty() && !Zero(a)) return a;
        for (const std::string& a : alt)
            if (!a.empty()) return a;
        return alt.front();
    }
    std::string Sequencia() {
        std::string r;
        while (FI < FP.size() && FP[FI] != '|' && FP[FI] != ')') {
            const std::string atomo = Atomo();
            int vezes = 1;
            if (FI < FP.size()) {
                const char q = FP[FI];
                if (q == '?' || q == '*') {
                    vezes = 0;
                    ++FI;
                } else if (q == '+') {
                    ++FI;
                } else if (q == '{') {
                    const size_t fim = FP.find('}', FI);
                    vezes = std::stoi(FP.substr(FI + 1, fim - FI - 1));
                    FI = fim + 1;
                }
            }
            for (int i = 0; i < vezes; ++i) r += atomo;
        }
        return r;
    }
    std::string Atomo() {
        const char c = FP[FI];
        if (c == '(') {
            ++FI;
            std::string r = Alternativas();
            ++FI;  // ')'
            return r;
        }
        if (c == '[') return Classe();
        if (c == '\\') {
            const char e = FP[FI + 1];
            FI += 2;
            if (e == 'd') return "1";
            if (e == 's') return " ";
            return std::string(1, e);
        }
        ++FI;
        return std::string(1, c);
    }
    // Characters of a class as UTF-8 texts; ranges by their first byte
    // only (enough for "1", "A" and the ASCII ranges of the layout).
    std::string Classe() {
        ++FI;
        std::vector<std::pair<unsigned char, unsigned char>> faixas;
        std::string primeiro;
        while (FI < FP.size() && FP[FI] != ']') {
            if (FP[FI] == '\\') ++FI;
            size_t tam = 1;
            const unsigned char b = static_cast<unsigned char>(FP[FI]);
            if (b >= 0xC0) tam = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            const std::string ch = FP.substr(FI, tam);
            FI += tam;
            if (primeiro.empty()) primeiro = ch;
            unsigned char de = static_cast<unsigned char>(ch[0]), ate = de;
            if (FI + 1 < FP.size() && FP[FI] == '-' && FP[FI + 1] != ']') {
                ++FI;
                const unsigned char b2 = static_cast<unsigned char>(FP[FI]);
                size_t tam2 = b2 >= 0xC0 ? (b2 >= 0xF0 ? 4 : b2 >= 0xE0 ? 3 : 2) : 1;
                // A range that ends among the accented letters holds every
                // ASCII character from its start.
                ate = tam2 > 1 ? 0x7F : b2;
                FI += tam2;
            }
            faixas.emplace_back(de, ate);
        }
        ++FI;  // ']'
        for (char preferido : {'1', 'A'})
            for (const auto& [de, ate] : faixas)
                if (static_cast<unsigned char>(preferido) >= de && static_cast<unsigned char>(preferido) <= ate)
                    return std::string(1, preferido);
        return primeiro;
    }

    std::string FP;
    size_t FI = 0;
};

// Values of the fields whose pattern alone does not make a real one: check
// digits, keys, dates and places the reader and the writer take apart.
std::optional<std::string> ValorReal(const std::string& nome, const std::string& tipo) {
    static const std::map<std::string, std::string> porTipo = {
        {"TCnpj", "11222333000181"},    {"TCnpjOpc", "11222333000181"}, {"TCnpjVar", "11222333000181"},
        {"TCpf", "11144477735"},        {"TCpfVar", "11144477735"},     {"TData", "2017-11-19"},
        {"TDateTimeUTC", "2017-11-19T10:15:00-03:00"},
        {"TChNFe", "35171106157250000116550010000001001123456785"},
        {"TCodMunIBGE", "3550308"},     {"TUf", "SP"},                  {"TUfEmi", "SP"},
        {"TIe", "110042490114"},        {"TIeDest", "110042490114"},    {"TIeDestNaoIsento", "110042490114"},
        {"TIeST", "110042490114"},      {"TCodUfIBGE", "35"},           {"TCEP", "01001000"},
    };
    static const std::map<std::string, std::string> porNome = {
        {"cPais", "1058"},   {"xPais", "BRASIL"},  {"fone", "1133334444"}, {"email", "compras@exemplo.com.br"},
        {"CEP", "01001000"}, {"placa", "ABC1234"}, {"cMunFG", "3550308"},  {"cMun", "3550308"},
        {"UF", "SP"},        {"tBand", "01"},        {"idEstrangeiro", "A1234567"},
        {"cBenef", "SP123456"},
        // 20 bytes in base64.
        {"hashCSRT", "AAAAAAAAAAAAAAAAAAAAAAAAAAA="},        {"refNFe", "35171106157250000116550010000001001123456785"},
        {"refCTe", "35171106157250000116570010000001001123456785"}, {"NCM", "21069090"},
    };
    if (const auto it = porNome.find(nome); it != porNome.end()) return it->second;
    if (const auto it = porTipo.find(tipo); it != porTipo.end()) return it->second;
    return std::nullopt;
}

std::string Amostra(TEsquema& esquema, xmlNode* decl) {
    const TEsquema::TFacetas f = esquema.Facetas(decl);
    if (const auto real = ValorReal(Atributo(decl, "name"), f.tipo)) return *real;
    if (!f.codigos.empty()) return f.codigos.front();
    std::string r = f.padroes.empty() ? "TEXTO" : TAmostraDePadrao(f.padroes.front()).Gerar();
    if (f.minimo > 0)
        while (static_cast<int>(r.size()) < f.minimo) r += r.empty() ? "1" : r.substr(r.size() - 1);
    if (f.maximo > 0 && static_cast<int>(r.size()) > f.maximo) r.resize(static_cast<size_t>(f.maximo));
    return r;
}

// ---------------------------------------------------------------------------
// An invoice carrying one leaf: the fixture's infNFe with what the leaf
// needs created in the schema's order, a choice's other branches removed.

class TConstrutor {
public:
    explicit TConstrutor(TEsquema& esquema) : FEsquema(esquema) {}

    // Walks the chain from infNFe, creating what is missing. The leaf node.
    xmlNode* Garantir(xmlNode* infNFe, const std::vector<xmlNode*>& cadeia) {
        xmlNode* no = infNFe;
        xmlNode* declNo = FEsquema.InfNFe();
        for (xmlNode* decl : cadeia) {
            const std::string nome = Atributo(decl, "name");
            xmlNode* filho = Filho(no, nome);
            if (!filho) {
                const TParticula& conteudo = FEsquema.ConteudoDe(declNo);
                RemoverOutrosRamos(no, conteudo, nome);
                filho = Criar(decl);
                Inserir(no, declNo, filho);
                Completar(no, declNo, conteudo, true);
            }
            no = filho;
            declNo = decl;
        }
        return no;
    }

    // Every amount, rate and quantity the group's own sequence may hold
    // (outside its choices) that it does not hold yet.
    void AcrescentarValores(xmlNode* no, xmlNode* decl) {
        std::vector<const TParticula*> pilha{&FEsquema.ConteudoDe(decl)};
        while (!pilha.empty()) {
            const TParticula* p = pilha.back();
            pilha.pop_back();
            if (p->tipo == TParticula::Tipo::Sequencia)
                for (const TParticula& f : p->filhos) pilha.push_back(&f);
            else if (p->tipo == TParticula::Tipo::Elemento && !FEsquema.TipoComplexo(p->declaracao) &&
                     NomeDeValorNumerico(p->NomeElemento()) && !Filho(no, p->NomeElemento()))
                Inserir(no, decl, Criar(p->declaracao));
        }
    }

private:
    static bool Contem(const TParticula& p, const std::string& nome) {
        if (p.tipo == TParticula::Tipo::Elemento) return p.NomeElemento() == nome;
        return std::any_of(p.filhos.begin(), p.filhos.end(), [&](const TParticula& f) { return Contem(f, nome); });
    }
    static void Nomes(const TParticula& p, std::vector<std::string>& r) {
        if (p.tipo == TParticula::Tipo::Elemento) {
            r.push_back(p.NomeElemento());
            return;
        }
        for (const TParticula& f : p.filhos) Nomes(f, r);
    }
    static bool Presente(xmlNode* no, const TParticula& p) {
        std::vector<std::string> nomes;
        Nomes(p, nomes);
        return std::any_of(nomes.begin(), nomes.end(), [&](const std::string& n) { return Filho(no, n) != nullptr; });
    }

    // Every choice on the way to the element keeps only its branch.
    static void RemoverOutrosRamos(xmlNode* no, const TParticula& p, const std::string& nome) {
        if (p.tipo == TParticula::Tipo::Elemento || !Contem(p, nome)) return;
        for (const TParticula& f : p.filhos) {
            if (Contem(f, nome)) {
                RemoverOutrosRamos(no, f, nome);
            } else if (p.tipo == TParticula::Tipo::Escolha) {
                std::vector<std::string> nomes;
                Nomes(f, nomes);
                for (const std::string& n : nomes)
                    while (xmlNode* c = Filho(no, n)) {
                        xmlUnlinkNode(c);
                        xmlFreeNode(c);
                    }
            }
        }
    }

    // A new element with what the schema requires of it.
    xmlNode* Criar(xmlNode* decl) {
        xmlNode* novo = xmlNewNode(nullptr, BAD_CAST Atributo(decl, "name").c_str());
        if (!FEsquema.TipoComplexo(decl)) {
            xmlNodeAddContent(novo, BAD_CAST Amostra(FEsquema, decl).c_str());
            return novo;
        }
        for (xmlNode* a : FEsquema.AtributosObrigatorios(decl))
            xmlNewProp(novo, BAD_CAST Atributo(a, "name").c_str(), BAD_CAST Amostra(FEsquema, a).c_str());
        Completar(novo, decl, FEsquema.ConteudoDe(decl), true);
        return novo;
    }

    // The required content of a model group of `no` (declared by declNo): a
    // branch of a choice that is there, or the first; an optional group
    // only when part of it is there.
    void Completar(xmlNode* no, xmlNode* declNo, const TParticula& p, bool obrigatorio) {
        switch (p.tipo) {
        case TParticula::Tipo::Elemento:
            if (obrigatorio && !Filho(no, p.NomeElemento())) Inserir(no, declNo, Criar(p.declaracao));
            return;
        case TParticula::Tipo::Sequencia:
            if (!obrigatorio && !Presente(no, p)) return;
            for (const TParticula& f : p.filhos) Completar(no, declNo, f, f.minimo > 0);
            return;
        case TParticula::Tipo::Escolha:
            for (const TParticula& f : p.filhos)
                if (Presente(no, f)) {
                    Completar(no, declNo, f, true);
                    return;
                }
            if (obrigatorio && !p.filhos.empty()) Completar(no, declNo, p.filhos.front(), true);
            return;
        }
    }

    // Before the first child that comes later in the content model.
    void Inserir(xmlNode* no, xmlNode* declNo, xmlNode* novo) {
        std::vector<std::string> ordem;
        Nomes(FEsquema.ConteudoDe(declNo), ordem);
        auto posicao = [&](const std::string& n) {
            const auto it = std::find(ordem.begin(), ordem.end(), n);
            return static_cast<size_t>(it - ordem.begin());
        };
        const size_t minha = posicao(Nome(novo));
        for (xmlNode* c : Filhos(no))
            if (posicao(Nome(c)) > minha) {
                xmlAddPrevSibling(c, novo);
                return;
            }
        xmlAddChild(no, novo);
    }

    TEsquema& FEsquema;
};

// ---------------------------------------------------------------------------
// Reading the invoices back.

xmlNode* InfNFeDe(xmlNode* n) {
    if (!n) return nullptr;
    if (Nome(n) == "infNFe") return n;
    for (xmlNode* c : Filhos(n))
        if (xmlNode* r = InfNFeDe(c)) return r;
    return nullptr;
}

void ValoresEm(xmlNode* no, const std::vector<std::string>& nomes, size_t i, std::vector<std::string>& r) {
    if (i == nomes.size()) {
        r.push_back(Conteudo(no));
        return;
    }
    for (xmlNode* c : Filhos(no))
        if (Nome(c) == nomes[i]) ValoresEm(c, nomes, i + 1, r);
}

std::vector<std::string> Partes(const std::string& caminho) {
    std::vector<std::string> r;
    for (size_t p = 0;;) {
        const size_t q = caminho.find('/', p);
        r.push_back(caminho.substr(p, q - p));
        if (q == std::string::npos) return r;
        p = q + 1;
    }
}

// The values of a path below infNFe in an invoice's text.
std::vector<std::string> Valores(const std::string& xml, const std::string& caminho) {
    std::vector<std::string> r;
    xmlDocPtr d = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    if (!d) return r;
    if (xmlNode* inf = InfNFeDe(xmlDocGetRootElement(d))) ValoresEm(inf, Partes(caminho), 0, r);
    xmlFreeDoc(d);
    return r;
}

bool Decimal(const std::string& s) {
    static const std::regex numero("-?[0-9]+(\\.[0-9]+)?");
    return std::regex_match(s, numero);
}

// An amount of zero ("0.00"), which the writer may leave out by its rules.
bool ZeroDecimal(const std::string& v) {
    static const std::regex zero("-?0+\\.0+");
    return std::regex_match(v, zero);
}

// Every value read is among the values written (numbers as numbers: the
// writer writes its own number of decimals), or is an amount of zero the
// writer leaves out.
bool VoltaIgual(std::vector<std::string> lidos, std::vector<std::string> gerados) {
    for (const std::string& v : lidos) {
        const auto it = std::find_if(gerados.begin(), gerados.end(), [&](const std::string& g) {
            if (Decimal(v) && Decimal(g)) return std::fabs(std::stod(v) - std::stod(g)) < 1e-9;
            return v == g;
        });
        if (it != gerados.end())
            gerados.erase(it);
        else if (!ZeroDecimal(v))
            return false;
    }
    return true;
}

std::string Juntar(const std::vector<std::string>& v) {
    std::string r;
    for (const std::string& s : v) r += "[" + s + "]";
    return r;
}

std::string Serializar(xmlDocPtr d) {
    xmlChar* texto = nullptr;
    int tamanho = 0;
    xmlDocDumpMemoryEnc(d, &texto, &tamanho, "UTF-8");
    std::string r(reinterpret_cast<const char*>(texto), static_cast<size_t>(tamanho));
    xmlFree(texto);
    return r;
}

// The real-shaped authorised NF-e 4.00 the variants start from.
std::string NotaBase() {
    return core::ReadFileBytes(std::string(PDV_SOURCE_DIR) + "/tests/nfe/document/data/nfeProc_v400_externa.xml");
}

// What became of an invoice loaded and generated again.
struct TDestino {
    bool carregou = false;
    std::string erroCarga;
    std::string gerado;
    std::string alertas;
    std::vector<std::string> naoGuardados;  // the paths named
    std::vector<TNaoGuardado> diferencas;
    std::string recusaAssinar;  // empty when Assinar did not refuse
    bool assinada = false;      // signed, and the signature checks
    std::string assinado;       // the signed document
};

TDestino CarregarEGerar(const std::string& xml, bool assinar) {
    TDestino r;
    TFscNFe comp;
    // Accents stay: removing them is a setting of the writer, not a loss.
    comp.Configuracoes().Geral().SetRetirarAcentos(false);
    AssinarSemEmpresa(comp.Configuracoes());
    try {
        comp.NotasFiscais().LoadFromString(xml);
    } catch (const std::exception& e) {
        r.erroCarga = e.what();
        return r;
    }
    r.carregou = true;
    NotaFiscal& nota = comp.NotasFiscais().Items(0);
    r.gerado = nota.GerarXML();
    r.alertas = nota.Alertas();
    for (const TNaoGuardado& n : nota.NFe().infNFe.NaoGuardados) r.naoGuardados.push_back(n.Caminho);
    r.diferencas = nota.NFe().infNFe.NaoGuardados;
    if (assinar) {
        try {
            comp.NotasFiscais().Assinar();
            r.assinado = nota.XMLAssinado();
            r.assinada = nota.VerificarAssinatura();
        } catch (const std::exception& e) {
            r.recusaAssinar = e.what();
        }
    }
    return r;
}

// The path named for a leaf: the leaf's own or one above it.
std::string NomeadoPara(const std::vector<std::string>& naoGuardados, const std::string& caminho) {
    for (const std::string& n : naoGuardados)
        if (caminho == n || caminho.starts_with(n + "/")) return n;
    return {};
}

void ExigirNomeadoERecusado(const TDestino& d, const std::string& caminho, const std::string& nomeado) {
    EXPECT_FALSE(nomeado.empty()) << caminho << " deixado de fora sem uma palavra";
    if (nomeado.empty()) return;
    const auto n = std::find_if(d.diferencas.begin(), d.diferencas.end(),
                                [&](const TNaoGuardado& x) { return x.Caminho == nomeado; });
    if (n != d.diferencas.end()) {
        EXPECT_NE(d.alertas.find(AlertaElementoNaoGuardado(*n)), std::string::npos) << d.alertas;
    }
    EXPECT_NE(d.recusaAssinar.find(nomeado), std::string::npos)
        << caminho << ": Assinar não recusou nomeando " << nomeado << " [" << d.recusaAssinar << "]";
}

} // namespace

// The table: every optional leaf of infNFe in the bundled schema.
TEST(ElementosNaoGuardados, CadaFolhaOpcionalDoSchemaVoltaIgualOuENomeadaEAssinarRecusa) {
    nfe_teste::FixarFusoHorario();
    TEsquema esquema;
    const std::vector<TFolha> folhas = esquema.FolhasOpcionais();
    ASSERT_GT(folhas.size(), 300u) << "o schema não foi lido";
    const std::string base = NotaBase();
    TConstrutor construtor(esquema);

    std::map<std::string, std::string> deixadas;  // leaf -> path named
    int iguais = 0;
    for (const TFolha& folha : folhas) {
        SCOPED_TRACE(folha.caminho);
        xmlDocPtr d = xmlReadMemory(base.data(), static_cast<int>(base.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        ASSERT_NE(d, nullptr);
        xmlNode* infNFe = InfNFeDe(xmlDocGetRootElement(d));
        construtor.Garantir(infNFe, folha.declaracoes);
        // The simple-national ICMS groups go with an issuer of that regime.
        if (folha.caminho.find("/ICMSSN") != std::string::npos) {
            xmlNode* crt = Filho(Filho(infNFe, "emit"), "CRT");
            xmlNodeSetContent(crt, BAD_CAST "1");
        }
        const std::string variante = Serializar(d);
        xmlFreeDoc(d);

        std::string erros;
        if (!nfe_teste::Assinador()->Validar(variante, nfe_teste::SchemaDoLayout(4.0, true), erros)) {
            ADD_FAILURE() << "variante fora do schema: " << erros;
            continue;
        }
        const TDestino destino = CarregarEGerar(variante, true);
        if (!destino.carregou) {
            // A code no table holds fails the load naming tag and value
            // (CodigosForaDasTabelas.h): nothing is lost silently either.
            const bool documentado = std::any_of(
                nfe_teste::CodigosForaDasTabelas().begin(), nfe_teste::CodigosForaDasTabelas().end(),
                [&](const auto& linha) {
                    return std::any_of(linha.Codigos.begin(), linha.Codigos.end(), [&](const std::string& c) {
                        return destino.erroCarga.find("Tag <" + std::string(linha.Tag) + "> com código desconhecido: " +
                                                      c) != std::string::npos;
                    });
                });
            EXPECT_TRUE(documentado) << "não carregou: " << destino.erroCarga;
            continue;
        }
        const std::vector<std::string> lidos = Valores(variante, folha.caminho);
        ASSERT_FALSE(lidos.empty());
        if (VoltaIgual(lidos, Valores(destino.gerado, folha.caminho))) {
            ++iguais;
            continue;
        }
        const std::string nomeado = NomeadoPara(destino.naoGuardados, folha.caminho);
        ExigirNomeadoERecusado(destino, folha.caminho, nomeado);
        if (nomeado.empty())
            ADD_FAILURE() << "lido " << Juntar(lidos) << " gerado " << Juntar(Valores(destino.gerado, folha.caminho));
        else
            deixadas[folha.caminho] = nomeado;
    }
    EXPECT_GT(iguais, 0);

    // The README names each leaf left out by its tag.
    const std::string secao = nfe_teste::SecaoDoLeiame("What it does not do");
    ASSERT_FALSE(secao.empty());
    for (const auto& [caminho, nomeado] : deixadas) {
        const std::string tag = Partes(nomeado).back();
        EXPECT_TRUE(std::regex_search(secao, std::regex("\\b" + tag + "\\b")))
            << "o README não diz que " << caminho << " fica de fora";
    }
    if (const char* lista = std::getenv("PDV_LISTAR_NAO_GUARDADOS"))
        if (*lista)
            for (const auto& [caminho, nomeado] : deixadas) std::printf("%s <- %s\n", caminho.c_str(), nomeado.c_str());
}

// The names the comparison reads as numbers: every decimal of the layout
// is one, and every other element so named holds digits only.
TEST(ElementosNaoGuardados, NomesLidosComoNumerosSaoOsDecimaisDoLeiaute) {
    TEsquema esquema;
    const std::vector<xmlNode*> elementos = esquema.ElementosSimples();
    ASSERT_GT(elementos.size(), 400u) << "o schema não foi lido";
    static const std::regex soDigitos("[\\[\\]0-9{},|()\\-]*");
    static const std::regex numero("[0-9]+(\\.[0-9]+)?");
    int decimais = 0;
    for (xmlNode* e : elementos) {
        const std::string nome = Atributo(e, "name");
        const TEsquema::TFacetas f = esquema.Facetas(e);
        const bool decimal = f.tipo.starts_with("TDec") || Atributo(e, "type").find("decimal") != std::string::npos;
        decimais += decimal;
        if (decimal) {
            EXPECT_TRUE(NomeDeValorNumerico(nome)) << nome << " (" << f.tipo << ") é decimal";
        } else if (NomeDeValorNumerico(nome) && nome != "pesoL" && nome != "pesoB") {
            // (A vehicle's pesoL and pesoB are free text, which the writer
            // writes as read: compared as numbers only when both are.)
            for (const std::string& p : f.padroes) EXPECT_TRUE(std::regex_match(p, soDigitos)) << nome << ": " << p;
            for (const std::string& c : f.codigos) EXPECT_TRUE(std::regex_match(c, numero)) << nome << ": " << c;
            EXPECT_FALSE(f.padroes.empty() && f.codigos.empty()) << nome << " não é número";
        }
    }
    EXPECT_GT(decimais, 100);
}

namespace {

// The largest number a pattern of digits alone allows, as written
// ("[0-9]{1,12}" gives twelve nines, "[1-9]{1}[0-9]{0,2}" 999, "0|[1-9]"
// 9); empty for a pattern with anything else than digits, classes of digits
// and bounded counts.
std::string MaiorNumeroDoPadrao(const std::string& padrao) {
    std::string maior;
    size_t i = 0;
    while (i <= padrao.size()) {
        std::string alternativa;
        while (i < padrao.size() && padrao[i] != '|') {
            char digito = 0;
            if (padrao[i] == '[') {
                const size_t fim = padrao.find(']', i);
                if (fim == std::string::npos) return {};
                for (size_t k = i + 1; k < fim; ++k) {
                    if (padrao[k] == '-') continue;
                    if (padrao[k] < '0' || padrao[k] > '9') return {};
                    digito = std::max(digito, padrao[k]);
                }
                i = fim + 1;
            } else if (padrao[i] >= '0' && padrao[i] <= '9') {
                digito = padrao[i++];
            }
            if (digito == 0) return {};
            size_t vezes = 1;
            if (i < padrao.size() && padrao[i] == '?') {
                ++i;
            } else if (i < padrao.size() && padrao[i] == '{') {
                const size_t fim = padrao.find('}', i);
                if (fim == std::string::npos) return {};
                const std::string conta = padrao.substr(i + 1, fim - i - 1);
                const size_t virgula = conta.find(',');
                vezes = std::stoul(virgula == std::string::npos ? conta : conta.substr(virgula + 1));
                i = fim + 1;
            }
            alternativa.append(vezes, digito);
        }
        ++i;  // past '|'
        if (alternativa.size() > maior.size() || (alternativa.size() == maior.size() && alternativa > maior))
            maior = alternativa;
    }
    return maior;
}

} // namespace

// The whole numbers the layout allows past nine digits (more than an int
// holds) that the model holds as numbers, each at the largest value the
// schema's pattern allows: the invoice loads, is generated again with the
// same value and no alert about it, signs, and the signed invoice is
// schema-valid. One digit more loads and is named by the generation (the
// schema refuses the signed invoice); a number past 64 bits is refused on
// load, naming tag and text.
TEST(ElementosNaoGuardados, InteirosNoMaiorValorDoSchemaVoltamIguaisEAssinam) {
    nfe_teste::FixarFusoHorario();
    EXPECT_EQ(MaiorNumeroDoPadrao("[1-9]{1}[0-9]{0,1}|[1-8]{1}[0-9]{2}|[9]{1}[0-8]{1}[0-9]{1}|[9]{1}[9]{1}[0]{1}"),
              "990");
    EXPECT_EQ(MaiorNumeroDoPadrao("0|[1-9]{1}[0-9]{0,2}"), "999");
    EXPECT_EQ(MaiorNumeroDoPadrao("[0-9]{2,3}(,[0-9]{3})?"), "");

    TEsquema esquema;
    const std::vector<TFolha> folhas = esquema.FolhasOpcionais();
    ASSERT_GT(folhas.size(), 300u) << "o schema não foi lido";
    const std::string base = NotaBase();
    TConstrutor construtor(esquema);
    // An invoice carrying the leaf with the given text.
    auto variante = [&](const TFolha& folha, const std::string& valor) {
        xmlDocPtr d = xmlReadMemory(base.data(), static_cast<int>(base.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        xmlNodeSetContent(construtor.Garantir(InfNFeDe(xmlDocGetRootElement(d)), folha.declaracoes),
                          BAD_CAST valor.c_str());
        std::string r = Serializar(d);
        xmlFreeDoc(d);
        return r;
    };
    auto validar = [](const std::string& xml, std::string& erros) {
        const bool proc = xml.find("<nfeProc") != std::string::npos;
        return nfe_teste::Assinador()->Validar(xml, nfe_teste::SchemaDoLayout(4.0, proc), erros);
    };

    const struct {
        const char* caminho;
        size_t digitos;  // what the schema allows
    } numeros[] = {
        {"det/imposto/IPI/qSelo", 12},
        {"transp/vol/qVol", 15},
    };
    for (const auto& n : numeros) {
        const std::string caminho = n.caminho;
        SCOPED_TRACE(caminho);
        const auto folha =
            std::find_if(folhas.begin(), folhas.end(), [&](const TFolha& f) { return f.caminho == caminho; });
        ASSERT_NE(folha, folhas.end());
        const std::vector<std::string> padroes = esquema.Facetas(folha->declaracoes.back()).padroes;
        ASSERT_EQ(padroes.size(), 1u);
        const std::string maior = MaiorNumeroDoPadrao(padroes.front());
        ASSERT_EQ(maior, std::string(n.digitos, '9'));
        const std::string tag = Partes(caminho).back();

        const std::string xml = variante(*folha, maior);
        std::string erros;
        ASSERT_TRUE(validar(xml, erros)) << "variante fora do schema: " << erros;
        const TDestino d = CarregarEGerar(xml, true);
        ASSERT_TRUE(d.carregou) << d.erroCarga;
        EXPECT_EQ(Valores(d.gerado, caminho), std::vector<std::string>{maior});
        EXPECT_EQ(d.alertas.find("/" + tag + "("), std::string::npos) << d.alertas;
        EXPECT_TRUE(d.naoGuardados.empty()) << d.alertas;
        EXPECT_EQ(d.recusaAssinar, "");
        EXPECT_TRUE(d.assinada);
        EXPECT_EQ(Valores(d.assinado, caminho), std::vector<std::string>{maior});
        EXPECT_TRUE(validar(d.assinado, erros)) << erros;

        const std::string umDigitoAMais = maior + "9";
        const TDestino longo = CarregarEGerar(variante(*folha, umDigitoAMais), true);
        ASSERT_TRUE(longo.carregou) << longo.erroCarga;
        EXPECT_NE(longo.alertas.find("/" + tag + "(Quantidade"), std::string::npos) << longo.alertas;
        EXPECT_NE(longo.alertas.find("Tamanho maior que o máximo permitido [" + umDigitoAMais + "]"),
                  std::string::npos)
            << longo.alertas;
        EXPECT_FALSE(validar(longo.assinado, erros));
        EXPECT_NE(erros.find(tag), std::string::npos) << erros;

        const std::string alem64Bits(20, '9');
        const TDestino recusada = CarregarEGerar(variante(*folha, alem64Bits), false);
        EXPECT_FALSE(recusada.carregou);
        EXPECT_NE(recusada.erroCarga.find("Tag <" + tag + "> com valor inválido: " + alem64Bits), std::string::npos)
            << recusada.erroCarga;
    }
}

// Groups of the technical notes after the bundled schema: read without a
// crash, named by the generation, refused by Assinar. Written in the shapes
// XML allows: with a prefix the group is the same group, inside a comment it
// is no group at all.
TEST(ElementosNaoGuardados, GruposDasNotasPosterioresNomeadosEAssinarRecusa) {
    nfe_teste::FixarFusoHorario();
    struct TCaso {
        const char* caminho;  // empty: nothing is named
        const char* depoisDe; // where it goes in the real-shaped invoice
        const char* grupo;
    };
    const std::vector<TCaso> casos = {
        {"det/imposto/IBSCBS", "</COFINS>",
         "<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gIBSCBS><vBC>100.00</vBC>"
         "<gIBSUF><pIBSUF>0.1000</pIBSUF><vIBSUF>0.10</vIBSUF></gIBSUF><vIBS>0.10</vIBS>"
         "<gCBS><pCBS>0.9000</pCBS><vCBS>0.90</vCBS></gCBS></gIBSCBS></IBSCBS>"},
        {"det/imposto/IS", "</COFINS>",
         "<IS><CSTIS>000</CSTIS><cClassTribIS>000001</cClassTribIS><vBCIS>100.00</vBCIS><pIS>1.0000</pIS>"
         "<vIS>1.00</vIS></IS>"},
        {"det/vItem", "</imposto>", "<vItem>901.29</vItem>"},
        {"total/ISTot", "</ICMSTot>", "<ISTot><vIS>1.00</vIS></ISTot>"},
        {"total/IBSCBSTot", "</ICMSTot>",
         "<IBSCBSTot><vBCIBSCBS>100.00</vBCIBSCBS><gIBS><vIBS>0.10</vIBS></gIBS></IBSCBSTot>"},
        {"total/vNFTot", "</ICMSTot>", "<vNFTot>1802.58</vNFTot>"},
        {"ide/gCompraGov", "</indPres>",
         "<gCompraGov><tpEnteGov>1</tpEnteGov><pRedutor>10.0000</pRedutor><tpOperGov>1</tpOperGov></gCompraGov>"},
        {"ide/gPagAntecipado", "</indPres>",
         "<gPagAntecipado><refNFe>35171106157250000116550010000001001123456785</refNFe></gPagAntecipado>"},
        {"agropecuario", "</compra>",
         "<agropecuario><defensivo><nReceituario>123</nReceituario><CPFRespTec>11144477735</CPFRespTec>"
         "</defensivo></agropecuario>"},
        {"det/imposto/IBSCBS", "</COFINS>",
         "<n:IBSCBS xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"><n:CST>000</n:CST></n:IBSCBS>"},
        {"", "</COFINS>", "<!-- <IBSCBS><CST>000</CST></IBSCBS> -->"},
    };
    const std::string base = NotaBase();
    for (const TCaso& c : casos) {
        SCOPED_TRACE(std::string(c.grupo));
        const std::string xml = nfe_teste::Trocar(base, c.depoisDe, std::string(c.depoisDe) + c.grupo);
        const TDestino d = CarregarEGerar(xml, true);
        ASSERT_TRUE(d.carregou) << d.erroCarga;
        if (std::string(c.caminho).empty()) {
            EXPECT_TRUE(d.naoGuardados.empty()) << d.alertas;
            continue;
        }
        EXPECT_EQ(d.naoGuardados, std::vector<std::string>{c.caminho}) << d.alertas;
        ExigirNomeadoERecusado(d, c.caminho, c.caminho);
        EXPECT_TRUE(Valores(d.gerado, c.caminho).empty());
        // The README says so, by the group's tag.
        const std::string tag = Partes(c.caminho).back();
        EXPECT_TRUE(std::regex_search(nfe_teste::SecaoDoLeiame("What it does not do"), std::regex("\\b" + tag + "\\b")))
            << tag;
    }
}

// Saving an invoice as loaded keeps what the model does not hold; the
// real-shaped invoice itself loses nothing, so it signs as before.
TEST(ElementosNaoGuardados, GravarComoCarregadaGuardaTudoENotaSemPerdaNaoNomeiaNada) {
    nfe_teste::FixarFusoHorario();
    const std::string base = NotaBase();
    EXPECT_TRUE(CarregarEGerar(base, false).naoGuardados.empty());

    const std::string comIS = nfe_teste::Trocar(base, "</ICMSTot>", "</ICMSTot><ISTot><vIS>1.00</vIS></ISTot>");
    TFscNFe comp;
    comp.NotasFiscais().LoadFromString(comIS);
    std::ostringstream saida;
    ASSERT_TRUE(comp.NotasFiscais().Items(0).GravarStream(saida));
    EXPECT_NE(saida.str().find("<ISTot><vIS>1.00</vIS></ISTot>"), std::string::npos);
}

// Where the model has a place, the generation keeps it: the card group of
// a payment that is no card (a PIX), an import declaration's third party
// by CPF, a vehicle and a trailer without UF. Each invoice stays
// schema-valid as generated again.
TEST(ElementosNaoGuardados, OQueOModeloGuardaVoltaComoFoiLido) {
    nfe_teste::FixarFusoHorario();
    struct TCaso {
        const char* nome;
        const char* de;
        const char* para;
        std::vector<std::string> caminhos;  // each comes back with its values
        std::vector<std::string> ausentes;  // none written
    };
    const std::vector<TCaso> casos = {
        {"PIX com card", "<tPag>14</tPag>\n\t\t\t\t<vPag>1802.58</vPag>",
         "<tPag>17</tPag><vPag>1802.58</vPag><card><tpIntegra>1</tpIntegra><CNPJ>11222333000181</CNPJ>"
         "<tBand>01</tBand><cAut>E12345678901234567890123456789AB</cAut></card>",
         {"pag/detPag/card/tpIntegra", "pag/detPag/card/CNPJ", "pag/detPag/card/tBand", "pag/detPag/card/cAut"},
         {}},
        {"boleto com autorização sem CNPJ", "<tPag>14</tPag>\n\t\t\t\t<vPag>1802.58</vPag>",
         "<tPag>15</tPag><vPag>1802.58</vPag><card><tpIntegra>2</tpIntegra><cAut>BOL123</cAut></card>",
         {"pag/detPag/card/tpIntegra", "pag/detPag/card/cAut"},
         {"pag/detPag/card/CNPJ", "pag/detPag/card/tBand"}},
        {"crédito com CNPJ sem bandeira", "<tPag>14</tPag>\n\t\t\t\t<vPag>1802.58</vPag>",
         "<tPag>03</tPag><vPag>1802.58</vPag><card><tpIntegra>1</tpIntegra><CNPJ>11222333000181</CNPJ></card>",
         {"pag/detPag/card/tpIntegra", "pag/detPag/card/CNPJ"},
         {"pag/detPag/card/tBand"}},
        {"débito com bandeira sem CNPJ", "<tPag>14</tPag>\n\t\t\t\t<vPag>1802.58</vPag>",
         "<tPag>04</tPag><vPag>1802.58</vPag><card><tpIntegra>2</tpIntegra><tBand>02</tBand></card>",
         {"pag/detPag/card/tpIntegra", "pag/detPag/card/tBand"},
         {"pag/detPag/card/CNPJ"}},
        {"DI com terceiro por CPF", "</indTot>",
         "</indTot><DI><nDI>1234567890</nDI><dDI>2019-08-01</dDI><xLocDesemb>SANTOS</xLocDesemb>"
         "<UFDesemb>SP</UFDesemb><dDesemb>2019-08-02</dDesemb><tpViaTransp>1</tpViaTransp>"
         "<vAFRMM>10.00</vAFRMM><tpIntermedio>2</tpIntermedio><CPF>11144477735</CPF><UFTerceiro>SP</UFTerceiro>"
         "<cExportador>EXP1</cExportador><adi><nSeqAdic>1</nSeqAdic><cFabricante>FAB1</cFabricante></adi></DI>",
         {"det/prod/DI/CPF", "det/prod/DI/UFTerceiro"},
         {"det/prod/DI/CNPJ"}},
        {"veículo e reboque sem UF", "</transporta>",
         "</transporta><veicTransp><placa>ABC1234</placa><RNTC>123456</RNTC></veicTransp>"
         "<reboque><placa>XYZ9876</placa></reboque>",
         {"transp/veicTransp/placa", "transp/veicTransp/RNTC", "transp/reboque/placa"},
         {"transp/veicTransp/UF", "transp/reboque/UF"}},
    };
    const std::string base = NotaBase();
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string xml = nfe_teste::Trocar(base, c.de, c.para);
        std::string erros;
        ASSERT_TRUE(nfe_teste::Assinador()->Validar(xml, nfe_teste::SchemaDoLayout(4.0, true), erros)) << erros;
        const TDestino d = CarregarEGerar(xml, false);
        ASSERT_TRUE(d.carregou) << d.erroCarga;
        EXPECT_TRUE(d.naoGuardados.empty()) << d.alertas;
        for (const std::string& caminho : c.caminhos) {
            EXPECT_FALSE(Valores(xml, caminho).empty()) << caminho;
            EXPECT_TRUE(VoltaIgual(Valores(xml, caminho), Valores(d.gerado, caminho))) << caminho << "\n" << d.gerado;
        }
        for (const std::string& caminho : c.ausentes) EXPECT_TRUE(Valores(d.gerado, caminho).empty()) << caminho;
        EXPECT_TRUE(nfe_teste::Assinador()->Validar(d.gerado, nfe_teste::SchemaDoLayout(4.0, true), erros)) << erros;
    }
}

// Every optional group of infNFe in the bundled schema, empty (written
// "<g/>" and "<g></g>"), and, when all its required content is amounts,
// rates and quantities, holding only zeros (written "0" and "0.00"): none
// of it is a loss, so each of these invoices signs.
TEST(ElementosNaoGuardados, CadaGrupoOpcionalVazioOuDeZerosAssina) {
    nfe_teste::FixarFusoHorario();
    TEsquema esquema;
    const std::vector<TFolha> grupos = esquema.GruposOpcionais();
    ASSERT_GT(grupos.size(), 80u) << "o schema não foi lido";
    const std::string base = NotaBase();
    TConstrutor construtor(esquema);

    enum class TForma { Vazio, AbertoEFechado, ZeroSemDecimais, ZeroComDecimais };
    int assinadas = 0;
    std::set<std::string> deZerosVistos;
    for (const TFolha& grupo : grupos)
        for (const TForma forma : {TForma::Vazio, TForma::AbertoEFechado, TForma::ZeroSemDecimais,
                                   TForma::ZeroComDecimais}) {
            SCOPED_TRACE(grupo.caminho + " forma " + std::to_string(static_cast<int>(forma)));
            xmlDocPtr d = xmlReadMemory(base.data(), static_cast<int>(base.size()), nullptr, "UTF-8",
                                        XML_PARSE_NONET | XML_PARSE_NOBLANKS);
            ASSERT_NE(d, nullptr);
            xmlNode* no = construtor.Garantir(InfNFeDe(xmlDocGetRootElement(d)), grupo.declaracoes);
            if (forma == TForma::Vazio || forma == TForma::AbertoEFechado) {
                while (no->children) {
                    xmlNode* c = no->children;
                    xmlUnlinkNode(c);
                    xmlFreeNode(c);
                }
                while (no->properties) xmlRemoveProp(no->properties);
                if (forma == TForma::AbertoEFechado) xmlAddChild(no, xmlNewText(BAD_CAST ""));
            } else {
                const char* zero = forma == TForma::ZeroSemDecimais ? "0" : "0.00";
                construtor.AcrescentarValores(no, grupo.declaracoes.back());
                bool deZeros = no->properties == nullptr && no->children != nullptr;
                std::vector<xmlNode*> pilha{no};
                while (!pilha.empty()) {
                    xmlNode* n = pilha.back();
                    pilha.pop_back();
                    const std::vector<xmlNode*> filhos = Filhos(n);
                    if (filhos.empty() && NomeDeValorNumerico(Nome(n)))
                        xmlNodeSetContent(n, BAD_CAST zero);
                    else if (filhos.empty() || n->properties)
                        deZeros = false;
                    pilha.insert(pilha.end(), filhos.begin(), filhos.end());
                }
                if (!deZeros) {
                    xmlFreeDoc(d);
                    continue;
                }
                deZerosVistos.insert(grupo.caminho);
            }
            const std::string variante = Serializar(d);
            xmlFreeDoc(d);

            const TDestino destino = CarregarEGerar(variante, true);
            if (!destino.carregou) {
                // Only a code no table holds (the schema's sample of a code
                // list) may stop the load, naming tag and value.
                EXPECT_NE(destino.erroCarga.find("com código desconhecido"), std::string::npos) << destino.erroCarga;
                continue;
            }
            EXPECT_TRUE(destino.diferencas.empty()) << destino.alertas;
            EXPECT_TRUE(destino.assinada) << destino.recusaAssinar;
            assinadas += destino.assinada;
        }
    EXPECT_GE(assinadas, 2 * static_cast<int>(grupos.size()) - 10);
    // Among the groups of zeros: an item's II, a fuel's CIDE, the retained
    // taxes (retTrib).
    for (const char* g : {"det/imposto/II", "det/prod/comb/CIDE", "total/retTrib"})
        EXPECT_TRUE(deZerosVistos.count(g)) << g;
}

// The cases of real invoices and their schema-valid variants: each loads,
// generating it again names nothing, and it signs.
TEST(ElementosNaoGuardados, VaziosEZerosDeOutrosEmissoresAssinam) {
    nfe_teste::FixarFusoHorario();
    struct TCaso {
        const char* nome;
        const char* de;
        const char* para;
    };
    const char* const kPIS = "<PIS>\n\t\t\t\t\t<PISNT>";
    const std::string icms60 = nfe_teste::Elemento(NotaBase(), "ICMS60");
    const std::vector<TCaso> casos = {
        {"vol aberto e fechado", "</vol>", "</vol><vol></vol>"},
        {"vol vazio", "</vol>", "</vol><vol/>"},
        {"transporta vazio", "<transporta>", "<transporta/><transporta_>"},
        {"infAdic vazio", "<infAdic>", "<infAdic/><infAdic_>"},
        {"compra vazio", "<compra>", "<compra/><compra_>"},
        {"cobr vazio", "<cobr>", "<cobr/><cobr_>"},
        {"cobr com fat vazio", "<cobr>", "<cobr><fat/></cobr><cobr_>"},
        {"retTrib vazio", "</ICMSTot>", "</ICMSTot><retTrib/>"},
        {"II de zeros", kPIS,
         "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II><PIS><PISNT>"},
        {"CIDE de zeros", "</indTot>\n\t\t\t</prod>",
         "</indTot><comb><cProdANP>820101001</cProdANP><descANP>OLEO LUBRIFICANTE</descANP><UFCons>SP</UFCons>"
         "<CIDE><qBCProd>0.0000</qBCProd><vAliqProd>0</vAliqProd><vCIDE>0.00</vCIDE></CIDE></comb></prod>"},
        {"vTotTrib 0", "<vTotTrib>230.41</vTotTrib>", "<vTotTrib>0</vTotTrib>"},
        {"vTroco 0", "</detPag>", "</detPag><vTroco>0</vTroco>"},
        {"vTroco 0.00", "</detPag>", "</detPag><vTroco>0.00</vTroco>"},
        {"desoneração de zero com motivo", icms60.c_str(),
         "<ICMS40><orig>0</orig><CST>40</CST><vICMSDeson>0.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS40>"},
        // The optional blocks of ICMS90 held with amounts of zero: their
        // codes go back with them.
        {"ICMS90 com o bloco próprio de zeros", icms60.c_str(),
         "<ICMS90><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>0.00</vBC><pICMS>0.00</pICMS>"
         "<vICMS>0</vICMS></ICMS90>"},
        {"ICMS90 com o bloco ST de zeros", icms60.c_str(),
         "<ICMS90><orig>0</orig><CST>90</CST><modBCST>4</modBCST><vBCST>0.00</vBCST><pICMSST>0.00</pICMSST>"
         "<vICMSST>0.00</vICMSST></ICMS90>"},
        {"det com o namespace antes de nItem", "<det nItem=\"2\">",
         "<det xmlns=\"http://www.portalfiscal.inf.br/nfe\" nItem=\"2\">"},
    };
    const std::string base = NotaBase();
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string xml = nfe_teste::Trocar(base, c.de, c.para);
        // The groups emptied lose what they held ("<cobr/><cobr_>...</cobr>").
        for (const char* g : {"transporta", "infAdic", "compra", "cobr"}) {
            const std::string abre = std::string("<") + g + "_>", fecha = std::string("</") + g + ">";
            const size_t a = xml.find(abre);
            if (a != std::string::npos) xml.erase(a, xml.find(fecha, a) + fecha.size() - a);
        }
        ASSERT_NE(xml, base);
        std::string erros;
        ASSERT_TRUE(nfe_teste::Assinador()->Validar(xml, nfe_teste::SchemaDoLayout(4.0, true), erros)) << erros;
        const TDestino d = CarregarEGerar(xml, true);
        ASSERT_TRUE(d.carregou) << d.erroCarga;
        EXPECT_TRUE(d.diferencas.empty()) << d.alertas;
        EXPECT_TRUE(d.assinada) << d.recusaAssinar;
        EXPECT_EQ(nfe_teste::Contar(d.assinado, "<det "), 2u);
    }
}

// Rates the schema allows with four decimals come back with them in the
// signed document: pMVAST of ICMS90 and ICMSPart, pRedBC of ICMSPart (CST
// 10), retTransp's pICMSRet.
TEST(ElementosNaoGuardados, TaxasDeQuatroCasasIguaisDepoisDeAssinar) {
    nfe_teste::FixarFusoHorario();
    const std::string icms10 = nfe_teste::Elemento(NotaBase(), "ICMS10");
    struct TCaso {
        const char* nome;
        std::string de, para;
        std::vector<std::string> caminhos;
    };
    const std::vector<TCaso> casos = {
        {"ICMS90",
         icms10,
         "<ICMS90><orig>0</orig><CST>90</CST><modBC>3</modBC><vBC>850.00</vBC><pICMS>12.0000</pICMS>"
         "<vICMS>102.00</vICMS><modBCST>4</modBCST><pMVAST>37.9652</pMVAST><vBCST>1460.13</vBCST>"
         "<pICMSST>18.0000</pICMSST><vICMSST>160.82</vICMSST></ICMS90>",
         {"det/imposto/ICMS/ICMS90/pMVAST"}},
        {"ICMSPart 10",
         icms10,
         "<ICMSPart><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>850.00</vBC><pRedBC>12.3456</pRedBC>"
         "<pICMS>12.0000</pICMS><vICMS>102.00</vICMS><modBCST>4</modBCST><pMVAST>37.9652</pMVAST>"
         "<vBCST>1460.13</vBCST><pICMSST>18.0000</pICMSST><vICMSST>160.82</vICMSST><pBCOp>50.0000</pBCOp>"
         "<UFST>SP</UFST></ICMSPart>",
         {"det/imposto/ICMS/ICMSPart/pRedBC", "det/imposto/ICMS/ICMSPart/pMVAST"}},
        {"retTransp",
         "</transporta>",
         "</transporta><retTransp><vServ>100.00</vServ><vBCRet>100.00</vBCRet><pICMSRet>12.3456</pICMSRet>"
         "<vICMSRet>12.35</vICMSRet><CFOP>5351</CFOP><cMunFG>4106902</cMunFG></retTransp>",
         {"transp/retTransp/pICMSRet"}},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string xml = nfe_teste::Trocar(NotaBase(), c.de, c.para);
        std::string erros;
        ASSERT_TRUE(nfe_teste::Assinador()->Validar(xml, nfe_teste::SchemaDoLayout(4.0, true), erros)) << erros;
        const TDestino d = CarregarEGerar(xml, true);
        ASSERT_TRUE(d.carregou) << d.erroCarga;
        EXPECT_TRUE(d.diferencas.empty()) << d.alertas;
        ASSERT_TRUE(d.assinada) << d.recusaAssinar;
        for (const std::string& caminho : c.caminhos) {
            ASSERT_EQ(Valores(xml, caminho).size(), 1u) << caminho;
            EXPECT_EQ(Valores(d.assinado, caminho), Valores(xml, caminho)) << caminho;
        }
    }
}

// A value the model holds but the writer writes otherwise is named with
// what differs, not as an element the model does not keep; Assinar
// refuses it the same way. A program that accepts the change empties the
// list and signs.
TEST(ElementosNaoGuardados, ValorMudadoDizOQueDifere) {
    nfe_teste::FixarFusoHorario();
    const std::string base = NotaBase();
    struct TCaso {
        const char* nome;
        const char* de;
        const char* para;
        std::string descricao;
    };
    const std::vector<TCaso> casos = {
        {"chave editada", "<cDV>2</cDV>", "<cDV>7</cDV>", "ide/cDV lido 7, gerado 2"},
        {"CPF de 12 dígitos", "<CNPJ>11222333000181</CNPJ>\n\t\t\t<xNome>OFICINA",
         "<CPF>111444777350</CPF><xNome>OFICINA",
         "dest/CPF deixado de fora (lido 111444777350), gerado em seu lugar dest/CNPJ 00111444777350"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string xml = nfe_teste::Trocar(base, c.de, c.para);
        const TDestino d = CarregarEGerar(xml, true);
        ASSERT_TRUE(d.carregou) << d.erroCarga;
        std::vector<std::string> descricoes;
        for (const TNaoGuardado& n : d.diferencas) descricoes.push_back(DescreverNaoGuardado(n));
        EXPECT_NE(std::find(descricoes.begin(), descricoes.end(), c.descricao), descricoes.end()) << d.alertas;
        EXPECT_FALSE(d.assinada);
        EXPECT_NE(d.recusaAssinar.find(c.descricao), std::string::npos) << d.recusaAssinar;
        EXPECT_EQ(d.recusaAssinar.find("que o modelo não guarda"), std::string::npos) << d.recusaAssinar;

        // The README's way to sign it anyway.
        TFscNFe comp;
        AssinarSemEmpresa(comp.Configuracoes());
        comp.NotasFiscais().LoadFromString(xml);
        NotaFiscal& nota = comp.NotasFiscais().Items(0);
        ASSERT_FALSE(nota.NFe().infNFe.NaoGuardados.empty());
        nota.NFe().infNFe.NaoGuardados.clear();
        comp.NotasFiscais().Assinar();
        EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
    }
}

// The writer's documented transformations are the user's settings: each
// generation names the values read that it changed, and the invoice signs.
TEST(ElementosNaoGuardados, TransformacoesDocumentadasNomeadasSemRecusar) {
    nfe_teste::FixarFusoHorario();
    std::string xml = nfe_teste::Trocar(NotaBase(), "<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>");
    xml = nfe_teste::Trocar(xml, "<CNPJ>11222333000181</CNPJ>\n\t\t\t<xNome>OFICINA",
                            "<idEstrangeiro>A1234567</idEstrangeiro><xNome>OFICINA");
    xml = nfe_teste::Trocar(xml, "<nro>2500</nro>", "<nro>25</nro>");
    xml = nfe_teste::Trocar(xml, "<cPais>1058</cPais>\n\t\t\t\t<xPais>BRASIL</xPais>\n\t\t\t\t<fone>1136851234",
                            "<cPais>0132</cPais><xPais>AFEGANISTAO</xPais><fone>1136851234");
    for (const bool retirarAcentos : {true, false}) {
        SCOPED_TRACE(retirarAcentos);
        TFscNFe comp;
        AssinarSemEmpresa(comp.Configuracoes());
        comp.Configuracoes().Geral().SetRetirarAcentos(retirarAcentos);
        comp.NotasFiscais().LoadFromString(xml);
        NotaFiscal& nota = comp.NotasFiscais().Items(0);
        EXPECT_TRUE(nota.NFe().infNFe.NaoGuardados.empty());
        nota.GerarXML();
        const std::string& alertas = nota.Alertas();
        for (const char* linha :
             {"Valor do documento lido mudado na geração (ambiente de homologação): dest/xNome lido \"OFICINA MECÂNICA "
              "ANDRADE & FILHOS LTDA\", gerado \"NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL\"",
              "Valor do documento lido mudado na geração (AjustarTagNro): dest/enderDest/nro lido \"25\", gerado \"025\"",
              "Valor do documento lido mudado na geração (endereço no exterior): dest/enderDest/UF lido \"SP\", "
              "gerado \"EX\"",
              "Valor do documento lido mudado na geração (endereço no exterior): dest/enderDest/cMun lido \"3534401\", "
              "gerado \"9999999\"",
              "Valor do documento lido mudado na geração (endereço no exterior): dest/enderDest/xMun lido \"OSASCO\", "
              "gerado \"EXTERIOR\""})
            EXPECT_NE(alertas.find(linha), std::string::npos) << linha << "\n" << alertas;
        const std::string acentos = "Valor do documento lido mudado na geração (RetirarAcentos): emit/xNome lido "
                                    "\"DISTRIBUIDORA DE AUTOPEÇAS PARANÁ S.A.\", gerado \"DISTRIBUIDORA DE AUTOPECAS "
                                    "PARANA S.A.\"";
        EXPECT_EQ(alertas.find(acentos) != std::string::npos, retirarAcentos) << alertas;
        comp.NotasFiscais().Assinar();
        EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
    }
}

// A text that is not well-formed XML loads nothing, naming where; a stray
// end tag never cuts the comparison short.
TEST(ElementosNaoGuardados, TextoMalFormadoRecusadoNaCarga) {
    const std::string base = NotaBase();
    const std::string xml = nfe_teste::Trocar(base, "\t\t<ide>", "</zzz>\n\t\t<ide>");
    const TDestino d = CarregarEGerar(xml, true);
    EXPECT_FALSE(d.carregou);
    EXPECT_NE(d.erroCarga.find("documento XML mal formado, linha 4, coluna 1: </zzz> onde se esperava </infNFe>"),
              std::string::npos)
        << d.erroCarga;
    // The reader alone says the same.
    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor.Arquivo = xml;
    EXPECT_FALSE(leitor.LerXml());
    EXPECT_NE(leitor.MensagemDeFalha().find("</zzz> onde se esperava </infNFe>"), std::string::npos);
}

namespace {

// An invoice whose extension elements (of a namespace of their own) nest
// five names of 15,000 characters over 40,000 empty elements: some 390 KB.
std::string DocumentoDeNomesLongos() {
    std::string abre, fecha;
    for (char letra = 'a'; letra < 'f'; ++letra) {
        const std::string nome = "x:" + std::string(15000, letra);
        abre += "<" + nome + (letra == 'a' ? " xmlns:x=\"urn:extensao\">" : ">");
        fecha = "</" + nome + ">" + fecha;
    }
    std::string vazios;
    for (int i = 0; i < 40000; ++i) vazios += "<x:e/>";
    return nfe_teste::Trocar(NotaBase(), "</infNFe>", abre + vazios + fecha + "</infNFe>");
}

// The limit of the child process: of its address space, or, under
// AddressSanitizer (which reserves terabytes of address space for its
// shadow memory at start), of its resident memory.
constexpr int kLimiteMB = 512;

} // namespace

// The child's part of the test below: skipped unless that test runs it.
TEST(ElementosNaoGuardados, NomesLongosAninhadosCarregadosNoProcessoFilho) {
    if (!std::getenv("PDV_FILHO_NOMES_LONGOS")) GTEST_SKIP() << "parte do teste CargaCustaOTamanhoDoDocumento";
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit limite{static_cast<rlim_t>(kLimiteMB) << 20, static_cast<rlim_t>(kLimiteMB) << 20};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limite), 0);
#endif
    TFscNFe comp;
    ASSERT_TRUE(comp.NotasFiscais().LoadFromString(DocumentoDeNomesLongos()));
    // Extension elements that carry nothing are no loss.
    EXPECT_TRUE(comp.NotasFiscais().Items(0).NFe().infNFe.NaoGuardados.empty());
    EXPECT_EQ(comp.NotasFiscais().Items(0).NFe().Det.Count(), 2);
}

// Loading costs memory in proportion to the document whatever names and
// nesting it holds: the document above loads in a child process held to
// kLimiteMB (an element that kept a copy of its path would ask some 3 GB).
TEST(ElementosNaoGuardados, CargaCustaOTamanhoDoDocumento) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string antes = asan ? asan : "";
    const std::string limite = "hard_rss_limit_mb=" + std::to_string(kLimiteMB);
    setenv("ASAN_OPTIONS", (antes.empty() ? limite : antes + ":" + limite).c_str(), 1);
    setenv("PDV_FILHO_NOMES_LONGOS", "1", 1);
    const int status = pdvtest::Rodar(
        {"/proc/self/exe", "--gtest_filter=ElementosNaoGuardados.NomesLongosAninhadosCarregadosNoProcessoFilho"});
    unsetenv("PDV_FILHO_NOMES_LONGOS");
    if (asan)
        setenv("ASAN_OPTIONS", antes.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(status, 0) << "a carga passou de " << kLimiteMB << " MB ou falhou";
}

}  // namespace nfe::teste
