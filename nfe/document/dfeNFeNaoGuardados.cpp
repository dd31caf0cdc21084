#include "nfe/document/dfeNFeNaoGuardados.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeNFeW.h"

namespace nfe {

namespace {

using TPeca = TLeitor::TPeca;

// One element of an infNFe.
struct TNo {
    std::string_view Nome;  // without its prefix
    int NomeId = -1;        // the same for the same name in both texts
    int Pai = -1;
    int PrimeiroFilho = -1;
    int UltimoFilho = -1;
    int ProximoIrmao = -1;
    // The content between its tags (a field's text).
    size_t InicioConteudo = 0;
    size_t FimConteudo = 0;
    // Its attributes in TArvore::Atributos, namespace declarations aside.
    uint32_t PrimeiroAtributo = 0;
    uint32_t QuantosAtributos = 0;
    // It carries nothing: no attribute, no text in it or below it.
    bool Vazio = true;
    // Every field in it (itself, for a field) is empty or an amount of
    // zero, and it has no attribute; with CST codes allowed too.
    bool SoZeros = true;
    bool SoZerosECST = true;

    bool Folha() const { return PrimeiroFilho < 0; }
};

struct TAtributo {
    std::string_view Nome;
    std::string_view Valor;  // as written
};

// The infNFe of a text: the element itself at index 0, then the elements in
// it in document order (a parent before its children).
struct TArvore {
    std::string_view Texto;
    std::vector<TNo> Nos;
    std::vector<TAtributo> Atributos;
};

TArvore ArvoreDoInfNFe(std::string_view t) {
    TArvore a;
    a.Texto = t;
    // Room for every start tag the text may hold, taken at once.
    size_t marcas = 0;
    for (size_t p = t.find('<'); p != std::string_view::npos; p = t.find('<', p + 1))
        marcas += p + 1 < t.size() && t[p + 1] != '/';
    a.Nos.reserve(marcas);
    std::vector<int> abertos;
    bool dentro = false;
    for (size_t p = 0; p < t.size();) {
        // The reader's own walk: comments, instructions and CDATA sections
        // are pieces of their own, never tags.
        const TPeca peca = TLeitor::PecaEm(t, p);
        p = std::max(peca.Fim, p + 1);
        const bool fecha = peca.Tipo == TPeca::TTipo::Fechamento;
        if (!fecha && peca.Tipo != TPeca::TTipo::Abertura) continue;
        if (!peca.Acabada) break;
        const std::string_view nome = TLeitor::NomeLocal(peca.Nome);
        if (!dentro) {
            if (fecha || nome != "infNFe") continue;
            dentro = true;
        } else if (fecha) {
            // An end tag closes the element opened last (the reader refuses
            // a text whose end tags do not match before it compares it).
            a.Nos[static_cast<size_t>(abertos.back())].FimConteudo = peca.Inicio;
            abertos.pop_back();
            if (abertos.empty()) break;
            continue;
        }
        const int indice = static_cast<int>(a.Nos.size());
        TNo no;
        no.Nome = nome;
        no.InicioConteudo = no.FimConteudo = peca.Fim;
        no.PrimeiroAtributo = static_cast<uint32_t>(a.Atributos.size());
        TLeitor::Atributos(t, peca, [&a](std::string_view n, std::string_view v) {
            if (n != "xmlns" && !n.starts_with("xmlns:")) a.Atributos.push_back({TLeitor::NomeLocal(n), v});
            return false;
        });
        no.QuantosAtributos = static_cast<uint32_t>(a.Atributos.size() - no.PrimeiroAtributo);
        if (!abertos.empty()) {
            no.Pai = abertos.back();
            TNo& pai = a.Nos[static_cast<size_t>(no.Pai)];
            if (pai.UltimoFilho < 0)
                pai.PrimeiroFilho = indice;
            else
                a.Nos[static_cast<size_t>(pai.UltimoFilho)].ProximoIrmao = indice;
            pai.UltimoFilho = indice;
        }
        a.Nos.push_back(no);
        if (!peca.Vazia)
            abertos.push_back(indice);
        else if (abertos.empty())
            break;  // <infNFe/>
    }
    return a;
}

// A field's text as the schema reads it: comments out, entities and CDATA
// sections decoded, blanks at the ends dropped.
std::string ValorDe(const TArvore& a, const TNo& n) {
    const std::string_view bruto = a.Texto.substr(n.InicioConteudo, n.FimConteudo - n.InicioConteudo);
    if (bruto.find_first_of("<&") == std::string_view::npos) return std::string(core::TrimView(bruto));
    return core::Trim(TLeitor::TextoComCDATA(TLeitor::SemComentarios(bruto)));
}

// A decimal number ("-1.50", "0", "007.0") written the one way its value
// gives ("-1.5", "0", "7"); false for any other text.
bool NumeroNormal(std::string_view v, std::string& r) {
    r.clear();
    const bool negativo = !v.empty() && v[0] == '-';
    if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.remove_prefix(1);
    const size_t ponto = v.find('.');
    std::string_view inteira = v.substr(0, ponto);
    std::string_view fracao = ponto == std::string_view::npos ? std::string_view() : v.substr(ponto + 1);
    if (inteira.empty() && fracao.empty()) return false;
    for (std::string_view parte : {inteira, fracao})
        for (char c : parte)
            if (c < '0' || c > '9') return false;
    while (!inteira.empty() && inteira.front() == '0') inteira.remove_prefix(1);
    while (!fracao.empty() && fracao.back() == '0') fracao.remove_suffix(1);
    if (negativo && !(inteira.empty() && fracao.empty())) r += '-';
    r += inteira.empty() ? std::string_view("0") : inteira;
    if (!fracao.empty()) (r += '.') += fracao;
    return true;
}

bool ZeroNumerico(std::string_view v) {
    std::string n;
    return NumeroNormal(v, n) && n == "0";
}

// The same value as the schema reads it: the same text, or the same number
// for an amount, rate or quantity.
bool MesmoValor(std::string_view nome, const std::string& lido, const std::string& gerado) {
    if (lido == gerado) return true;
    if (!NomeDeValorNumerico(nome)) return false;
    std::string a, b;
    return NumeroNormal(lido, a) && NumeroNormal(gerado, b) && a == b;
}

// Sets Vazio, SoZeros and SoZerosECST: children come after their parent,
// so one backward pass settles every element.
void MarcarConteudo(TArvore& a) {
    for (size_t k = a.Nos.size(); k-- > 0;) {
        TNo& n = a.Nos[k];
        if (n.QuantosAtributos > 0) n.Vazio = n.SoZeros = n.SoZerosECST = false;
        if (n.Folha()) {
            const std::string v = ValorDe(a, n);
            if (!v.empty()) {
                const bool zero = NomeDeValorNumerico(n.Nome) && ZeroNumerico(v);
                n.Vazio = false;
                n.SoZeros = n.SoZeros && zero;
                n.SoZerosECST = n.SoZerosECST && (zero || n.Nome == "CST");
            }
        }
        if (n.Pai >= 0) {
            TNo& pai = a.Nos[static_cast<size_t>(n.Pai)];
            pai.Vazio = pai.Vazio && n.Vazio;
            pai.SoZeros = pai.SoZeros && n.SoZeros;
            pai.SoZerosECST = pai.SoZerosECST && n.SoZerosECST;
        }
    }
}

// What the writer may leave out by its own rules: what carries nothing,
// zeros, a group of zeros, an NFC-e's PIS or COFINS of zeros with its CST.
bool Dispensavel(const TNo& n) {
    return n.SoZeros || ((n.Nome == "PIS" || n.Nome == "COFINS") && n.SoZerosECST);
}

// "det/prod/cProd": the names from below infNFe down to the element;
// "infNFe" for infNFe itself.
std::string Caminho(const TArvore& a, int k) {
    if (k <= 0) return "infNFe";
    std::vector<std::string_view> nomes;
    size_t tamanho = 0;
    for (int i = k; i > 0; i = a.Nos[static_cast<size_t>(i)].Pai) {
        nomes.push_back(a.Nos[static_cast<size_t>(i)].Nome);
        tamanho += nomes.back().size() + 1;
    }
    std::string r;
    r.reserve(tamanho);
    for (auto n = nomes.rbegin(); n != nomes.rend(); ++n) {
        if (!r.empty()) r += '/';
        r += *n;
    }
    return r;
}

// The path of a value the writer noted ("NFe/infNFe/dest/xNome"), below
// infNFe ("dest/xNome").
std::string_view AbaixoDoInfNFe(std::string_view caminho) {
    const size_t p = caminho.find("infNFe/");
    return p == std::string_view::npos || (p > 0 && caminho[p - 1] != '/') ? caminho : caminho.substr(p + 7);
}

// The walk over the two trees, pair of matching elements by pair.
class TComparacao {
public:
    TComparacao(TArvore& lido, TArvore& gerado, const std::vector<TValorAjustado>& ajustes)
        : L(lido), G(gerado) {
        for (const TValorAjustado& a : ajustes)
            FAjustados.insert(std::string(AbaixoDoInfNFe(a.Caminho)) + '\0' + a.Depois);
        // One number per name, the same in both texts.
        std::unordered_map<std::string_view, int> ids;
        for (TArvore* a : {&L, &G})
            for (TNo& n : a->Nos) n.NomeId = ids.emplace(n.Nome, static_cast<int>(ids.size())).first->second;
        FCabecaL.assign(ids.size(), -1);
        FCabecaG.assign(ids.size(), -1);
        FSelo.assign(ids.size(), 0);
        FProximoL.assign(L.Nos.size(), -1);
        FProximoG.assign(G.Nos.size(), -1);
        FParDeL.assign(L.Nos.size(), -1);
        FParDeG.assign(G.Nos.size(), -1);
    }

    std::vector<TNaoGuardado> Executar() {
        if (L.Nos.empty()) return {};
        std::vector<std::pair<int, int>> pendentes{{0, G.Nos.empty() ? -1 : 0}};
        while (!pendentes.empty()) {
            const auto [l, g] = pendentes.back();
            pendentes.pop_back();
            Comparar(l, g, pendentes);
        }
        // In the order of the text read, each path once.
        std::stable_sort(FAchados.begin(), FAchados.end(),
                         [](const TAchado& a, const TAchado& b) { return a.Ordem < b.Ordem; });
        std::vector<TNaoGuardado> r;
        std::unordered_set<std::string> nomeados;
        for (TAchado& a : FAchados)
            if (nomeados.insert(a.Diferenca.Caminho).second) r.push_back(std::move(a.Diferenca));
        return r;
    }

private:
    struct TAchado {
        // The element read (and its attribute, from 1) where it lies.
        std::pair<int, size_t> Ordem;
        TNaoGuardado Diferenca;
    };

    void Achar(int l, size_t atributo, TNaoGuardado::TTipo tipo, std::string caminho, std::string lido,
               std::string gerado) {
        FAchados.push_back({{l, atributo}, {tipo, std::move(caminho), std::move(lido), std::move(gerado)}});
    }

    bool Ajustado(const std::string& caminho, const std::string& gerado) const {
        return !FAjustados.empty() && FAjustados.count(caminho + '\0' + gerado) > 0;
    }

    void CompararAtributos(int l, int g) {
        const TNo& nl = L.Nos[static_cast<size_t>(l)];
        for (uint32_t i = 0; i < nl.QuantosAtributos; ++i) {
            const TAtributo& a = L.Atributos[nl.PrimeiroAtributo + i];
            const TAtributo* b = nullptr;
            if (g >= 0) {
                const TNo& ng = G.Nos[static_cast<size_t>(g)];
                for (uint32_t j = 0; j < ng.QuantosAtributos && !b; ++j)
                    if (G.Atributos[ng.PrimeiroAtributo + j].Nome == a.Nome) b = &G.Atributos[ng.PrimeiroAtributo + j];
            }
            const std::string lido = DecodificarEntidadesXML(a.Valor);
            const std::string gerado = b ? DecodificarEntidadesXML(b->Valor) : std::string();
            if (b && lido == gerado) continue;
            const std::string caminho = Caminho(L, l) + "/@" + std::string(a.Nome);
            if (b && Ajustado(caminho, gerado)) continue;
            Achar(l, i + 1, b ? TNaoGuardado::TTipo::ValorMudado : TNaoGuardado::TTipo::DeixadoDeFora, caminho, lido,
                  gerado);
        }
    }

    void Comparar(int l, int g, std::vector<std::pair<int, int>>& pendentes) {
        CompararAtributos(l, g);
        const TNo& nl = L.Nos[static_cast<size_t>(l)];
        if (nl.Folha()) {
            if (nl.Vazio || g < 0) return;
            const std::string lido = ValorDe(L, nl);
            if (lido.empty()) return;
            const TNo& ng = G.Nos[static_cast<size_t>(g)];
            const std::string gerado = ng.Folha() ? ValorDe(G, ng) : std::string();
            if (MesmoValor(nl.Nome, lido, gerado)) return;
            std::string caminho = Caminho(L, l);
            if (Ajustado(caminho, gerado)) return;
            Achar(l, 0, TNaoGuardado::TTipo::ValorMudado, std::move(caminho), lido, gerado);
            return;
        }

        // The children of each side chained by name, in their order.
        FFilhosL.clear();
        FFilhosG.clear();
        for (int c = nl.PrimeiroFilho; c >= 0; c = L.Nos[static_cast<size_t>(c)].ProximoIrmao) FFilhosL.push_back(c);
        if (g >= 0)
            for (int c = G.Nos[static_cast<size_t>(g)].PrimeiroFilho; c >= 0; c = G.Nos[static_cast<size_t>(c)].ProximoIrmao)
                FFilhosG.push_back(c);
        Encadear(L, FFilhosL, FCabecaL, FProximoL);
        Encadear(G, FFilhosG, FCabecaG, FProximoG);

        ++FSeloAtual;
        for (const int c : FFilhosL) {
            const int id = L.Nos[static_cast<size_t>(c)].NomeId;
            if (FSelo[static_cast<size_t>(id)] == FSeloAtual) continue;
            FSelo[static_cast<size_t>(id)] = FSeloAtual;
            FDeL.clear();
            FDeG.clear();
            for (int x = FCabecaL[static_cast<size_t>(id)]; x >= 0; x = FProximoL[static_cast<size_t>(x)]) FDeL.push_back(x);
            for (int y = FCabecaG[static_cast<size_t>(id)]; y >= 0; y = FProximoG[static_cast<size_t>(y)]) FDeG.push_back(y);
            // Unequal counts: what carries nothing stands aside on both
            // sides before the others are paired.
            if (FDeL.size() != FDeG.size()) {
                std::erase_if(FDeL, [this](int x) { return Dispensavel(L.Nos[static_cast<size_t>(x)]); });
                std::erase_if(FDeG, [this](int y) { return Dispensavel(G.Nos[static_cast<size_t>(y)]); });
            }
            for (size_t i = 0; i < FDeL.size() && i < FDeG.size(); ++i) {
                FParDeL[static_cast<size_t>(FDeL[i])] = FDeG[i];
                FParDeG[static_cast<size_t>(FDeG[i])] = FDeL[i];
                pendentes.emplace_back(FDeL[i], FDeG[i]);
            }
            for (size_t i = FDeG.size(); i < FDeL.size(); ++i) FParDeL[static_cast<size_t>(FDeL[i])] = -2;
        }

        // What is left out, with what the generation wrote in its place:
        // the element after the match of the last child matched before it,
        // when that element has no match of its own and carries something.
        int ultimoG = -1;
        for (const int c : FFilhosL) {
            const int par = FParDeL[static_cast<size_t>(c)];
            if (par >= 0) {
                ultimoG = par;
                continue;
            }
            if (par != -2) continue;
            const TNo& nc = L.Nos[static_cast<size_t>(c)];
            const int candidato = ultimoG >= 0 ? G.Nos[static_cast<size_t>(ultimoG)].ProximoIrmao
                                               : (g >= 0 ? G.Nos[static_cast<size_t>(g)].PrimeiroFilho : -1);
            std::string emSeuLugar;
            if (candidato >= 0 && FParDeG[static_cast<size_t>(candidato)] < 0 &&
                !Dispensavel(G.Nos[static_cast<size_t>(candidato)])) {
                const TNo& nd = G.Nos[static_cast<size_t>(candidato)];
                emSeuLugar = Caminho(G, candidato);
                if (nd.Folha()) emSeuLugar += " " + ValorDe(G, nd);
            }
            Achar(c, 0, TNaoGuardado::TTipo::DeixadoDeFora, Caminho(L, c), nc.Folha() ? ValorDe(L, nc) : std::string(),
                  std::move(emSeuLugar));
        }

        for (const int c : FFilhosL) FCabecaL[static_cast<size_t>(L.Nos[static_cast<size_t>(c)].NomeId)] = -1;
        for (const int c : FFilhosG) FCabecaG[static_cast<size_t>(G.Nos[static_cast<size_t>(c)].NomeId)] = -1;
    }

    // Chains the children given (in order) by name: cabeca[id] is the first
    // of each name, proximo[] the next of the same name.
    static void Encadear(const TArvore& a, const std::vector<int>& filhos, std::vector<int>& cabeca,
                         std::vector<int>& proximo) {
        for (auto c = filhos.rbegin(); c != filhos.rend(); ++c) {
            const size_t id = static_cast<size_t>(a.Nos[static_cast<size_t>(*c)].NomeId);
            proximo[static_cast<size_t>(*c)] = cabeca[id];
            cabeca[id] = *c;
        }
    }

    TArvore& L;
    TArvore& G;
    std::unordered_set<std::string> FAjustados;
    std::vector<int> FCabecaL, FCabecaG, FProximoL, FProximoG, FParDeL, FParDeG;
    std::vector<unsigned> FSelo;
    unsigned FSeloAtual = 0;
    std::vector<int> FFilhosL, FFilhosG, FDeL, FDeG;
    std::vector<TAchado> FAchados;
};

// A value shown in a message: at most 60 characters.
std::string Curto(const std::string& v) {
    constexpr int kMaximo = 60;
    return core::Length(v) <= kMaximo ? v : core::Copy(v, 1, kMaximo) + "…";
}

} // namespace

bool NomeDeValorNumerico(std::string_view nome) {
    if (nome.size() >= 2 && (nome[0] == 'v' || nome[0] == 'p' || nome[0] == 'q') && nome[1] >= 'A' && nome[1] <= 'Z')
        return true;
    return nome.starts_with("peso") || nome.starts_with("adRem") || nome == "qtde";
}

std::vector<TNaoGuardado> ElementosDeixadosDeFora(std::string_view lido, std::string_view gerado,
                                                  const std::vector<TValorAjustado>& ajustes) {
    TArvore doLido = ArvoreDoInfNFe(lido);
    TArvore doGerado = ArvoreDoInfNFe(gerado);
    MarcarConteudo(doLido);
    MarcarConteudo(doGerado);
    return TComparacao(doLido, doGerado, ajustes).Executar();
}

std::vector<TNaoGuardado> ElementosQueOModeloNaoGuarda(const TNFe& NFe, std::string_view infNFeLido) {
    // The writer changes the model it writes (key, codes): a copy takes it.
    TNFe copia(NFe);
    copia.infNFe.NaoGuardados.clear();
    TNFeW escritor(copia);
    // The text options are the user's choice, named whenever they change a
    // value: the comparison sees the values as the model holds them.
    escritor.Gerador.Opcoes.RetirarAcentos = false;
    escritor.Gerador.Opcoes.RetirarEspacos = false;
    escritor.Opcoes.AjustarTagNro = false;
    escritor.Opcoes.NormatizarMunicipios = false;
    escritor.GerarXml();
    return ElementosDeixadosDeFora(infNFeLido, escritor.Gerador.ArquivoFormatoXML, escritor.Gerador.ValoresAjustados);
}

std::string DescreverNaoGuardado(const TNaoGuardado& n) {
    if (n.Tipo == TNaoGuardado::TTipo::ValorMudado)
        return n.Caminho + " lido " + Curto(n.Lido) + ", gerado " + (n.Gerado.empty() ? "sem valor" : Curto(n.Gerado));
    std::string r = n.Caminho + " deixado de fora";
    if (!n.Lido.empty()) r += " (lido " + Curto(n.Lido) + ")";
    if (!n.Gerado.empty()) r += ", gerado em seu lugar " + Curto(n.Gerado);
    return r;
}

std::string AlertaElementoNaoGuardado(const TNaoGuardado& n) {
    if (n.Tipo == TNaoGuardado::TTipo::DeixadoDeFora && n.Gerado.empty())
        return "Elemento do documento lido que o modelo não guarda, deixado de fora: " + n.Caminho +
               (n.Lido.empty() ? std::string() : " (lido " + Curto(n.Lido) + ")");
    return "Valor do documento lido que a geração muda: " + DescreverNaoGuardado(n);
}

std::string AlertaValorAjustado(const TValorAjustado& a) {
    return "Valor do documento lido mudado na geração (" + a.Motivo + "): " + std::string(AbaixoDoInfNFe(a.Caminho)) +
           " lido \"" + Curto(a.Antes) + "\", gerado \"" + Curto(a.Depois) + "\"";
}

} // namespace nfe
