#include "nfe/document/dfeNFeNaoGuardados.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/Text.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/document/dfeNFeW.h"

namespace nfe {

namespace {

// One element of an infNFe, in document order.
struct TElemento {
    std::string Caminho;  // below infNFe: "det/prod/cProd"
    std::string Nome;     // the last name of the path
    std::string Valor;    // a leaf's text as written, trimmed
    int Pai = -1;         // index of the parent element; -1 below infNFe
    bool Folha = true;    // holds no element
};

// A name as written, its prefix dropped.
std::string_view SemPrefixo(std::string_view nome) {
    const size_t dois = nome.find(':');
    return dois == std::string_view::npos ? nome : nome.substr(dois + 1);
}

// Deeper than any group of the layout: elements below it are taken as part
// of their ancestor at this depth, so a hostile nesting costs no more than
// its size.
constexpr size_t kProfundidadeMaxima = 16;

// The elements inside the first infNFe of the text, in one pass.
std::vector<TElemento> ElementosDoInfNFe(std::string_view t) {
    std::vector<TElemento> r;
    std::vector<int> pilha;          // open elements below infNFe
    std::vector<size_t> inicioTexto; // where each open element's content starts
    size_t abaixoDoLimite = 0;       // open elements past kProfundidadeMaxima
    bool dentro = false;
    using TPeca = TLeitor::TPeca;
    for (size_t p = 0; p < t.size();) {
        // The reader's own walk: comments, instructions and CDATA sections
        // are pieces of their own, never tags.
        const TPeca peca = TLeitor::PecaEm(t, p);
        p = std::max(peca.Fim, p + 1);
        const bool fecha = peca.Tipo == TPeca::TTipo::Fechamento;
        if (!fecha && peca.Tipo != TPeca::TTipo::Abertura) continue;
        if (!peca.Acabada) break;
        const std::string_view nome = SemPrefixo(peca.Nome);
        if (!dentro) {
            if (!fecha && nome == "infNFe") {
                dentro = true;
                if (peca.Vazia) break;
            }
            continue;
        }
        if (fecha) {
            if (abaixoDoLimite > 0) {
                --abaixoDoLimite;
                continue;
            }
            // infNFe itself closes when nothing below it is open.
            if (pilha.empty()) break;
            TElemento& e = r[static_cast<size_t>(pilha.back())];
            if (e.Folha)
                e.Valor = core::Trim(std::string(t.substr(inicioTexto.back(), peca.Inicio - inicioTexto.back())));
            pilha.pop_back();
            inicioTexto.pop_back();
            continue;
        }
        if (pilha.size() >= kProfundidadeMaxima) {
            r[static_cast<size_t>(pilha.back())].Folha = false;
            if (!peca.Vazia) ++abaixoDoLimite;
            continue;
        }
        TElemento e;
        e.Nome = nome;
        e.Pai = pilha.empty() ? -1 : pilha.back();
        if (e.Pai >= 0) {
            TElemento& pai = r[static_cast<size_t>(e.Pai)];
            pai.Folha = false;
            e.Caminho = pai.Caminho + "/" + e.Nome;
        } else {
            e.Caminho = e.Nome;
        }
        r.push_back(std::move(e));
        if (!peca.Vazia) {
            pilha.push_back(static_cast<int>(r.size() - 1));
            inicioTexto.push_back(peca.Fim);
        }
    }
    return r;
}

// An amount, rate or quantity of zero as the layout writes it, with its
// decimals ("0.00", "0.0000"); a code "0" is a code, not an amount.
bool ZeroDecimal(const std::string& v) {
    size_t i = !v.empty() && v[0] == '-' ? 1 : 0;
    bool digito = false, ponto = false;
    for (; i < v.size(); ++i) {
        if (v[i] == '0') {
            digito = true;
        } else if (v[i] == '.' && !ponto && digito) {
            ponto = true;
            digito = false;
        } else {
            return false;
        }
    }
    return ponto && digito;
}

// Any number equal to zero ("0", "0.00"): the same value whichever way it
// is written.
bool ZeroNumerico(const std::string& v) {
    return v.find_first_not_of("0.-") == std::string::npos && v.find('0') != std::string::npos;
}

// Marks each element the writer may leave out by its own rules: a leaf of
// zero, and an NFC-e's PIS or COFINS group whose values are all zero (with
// its CST), each with all that lies below it.
std::vector<bool> Dispensaveis(const std::vector<TElemento>& elementos) {
    const size_t n = elementos.size();
    // Whether every leaf below an element is a zero or a CST; children come
    // after their parent, so a backward pass settles each group.
    std::vector<bool> soZeros(n, true);
    for (size_t k = n; k-- > 0;) {
        const TElemento& e = elementos[k];
        if (e.Folha) soZeros[k] = ZeroDecimal(e.Valor) || e.Nome == "CST";
        if (!soZeros[k] && e.Pai >= 0) soZeros[static_cast<size_t>(e.Pai)] = false;
    }
    std::vector<bool> r(n, false);
    for (size_t k = 0; k < n; ++k) {
        const TElemento& e = elementos[k];
        if (e.Pai >= 0 && r[static_cast<size_t>(e.Pai)])
            r[k] = true;
        else if (e.Folha)
            r[k] = ZeroDecimal(e.Valor);
        else
            r[k] = (e.Nome == "PIS" || e.Nome == "COFINS") && soZeros[k];
    }
    return r;
}

std::string CaminhoDoPai(const std::string& caminho) {
    const size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? std::string() : caminho.substr(0, barra);
}

} // namespace

std::vector<std::string> ElementosDeixadosDeFora(std::string_view lido, std::string_view gerado) {
    const std::vector<TElemento> doLido = ElementosDoInfNFe(lido);
    const std::vector<bool> dispensavel = Dispensaveis(doLido);
    struct TContagem {
        int lidos = 0;
        int dispensaveis = 0;
        int gerados = 0;
        // Leaves with a value other than zero: read (those the rules do not
        // excuse) and generated. A value read is never made up for by a
        // zero written in another place.
        int lidosValendo = 0;
        int geradosValendo = 0;
    };
    std::map<std::string, TContagem> contagem;
    for (size_t k = 0; k < doLido.size(); ++k) {
        TContagem& c = contagem[doLido[k].Caminho];
        ++c.lidos;
        if (dispensavel[k])
            ++c.dispensaveis;
        else if (doLido[k].Folha && !ZeroNumerico(doLido[k].Valor))
            ++c.lidosValendo;
    }
    for (const TElemento& e : ElementosDoInfNFe(gerado)) {
        const auto it = contagem.find(e.Caminho);
        if (it == contagem.end()) continue;
        ++it->second.gerados;
        if (e.Folha && !ZeroNumerico(e.Valor)) ++it->second.geradosValendo;
    }
    // Left out: more read than generated, beyond what the rules excuse.
    auto perdido = [&](const std::string& caminho) {
        const auto it = contagem.find(caminho);
        if (it == contagem.end()) return false;
        const TContagem& c = it->second;
        return c.lidos - c.gerados > c.dispensaveis || c.lidosValendo > c.geradosValendo;
    };
    std::vector<std::string> r;
    std::set<std::string> nomeados;
    for (const TElemento& e : doLido) {
        if (nomeados.count(e.Caminho) || !perdido(e.Caminho)) continue;
        // The topmost element of a loss is named, not what lies below it.
        const std::string pai = CaminhoDoPai(e.Caminho);
        if (!pai.empty() && perdido(pai)) continue;
        nomeados.insert(e.Caminho);
        r.push_back(e.Caminho);
    }
    return r;
}

std::vector<std::string> ElementosQueOModeloNaoGuarda(const TNFe& NFe, std::string_view infNFeLido) {
    // The writer changes the model it writes (key, codes): a copy takes it.
    TNFe copia(NFe);
    copia.infNFe.NaoGuardados.clear();
    TNFeW escritor(copia);
    // Values are not compared: the options that only change values stay.
    escritor.GerarXml();
    return ElementosDeixadosDeFora(infNFeLido, escritor.Gerador.ArquivoFormatoXML);
}

std::string AlertaElementoNaoGuardado(const std::string& caminho) {
    return "Elemento do documento lido que o modelo não guarda, deixado de fora: " + caminho;
}

} // namespace nfe
