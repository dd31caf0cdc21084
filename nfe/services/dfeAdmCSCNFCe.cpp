#include "nfe/services/dfeAdmCSCNFCe.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cstdint>
#include <exception>
#include <map>
#include <random>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeProcNFe.h"

namespace nfe {

bool TAdmCSCNFCe::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("admCscNFCe xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "AP03", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(tpAmb),
                   "Identificação do Ambiente");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "AP04", "indOp", 1, 1, 1, TdfeIndOperacaoToStr(indOP),
                   "Indicador de Operação");
    // A formatted root ("12.345.678") would be refused by the service.
    Gerador.wCampo(TdfeTipoCampo::tcStr, "AP05", "raizCNPJ", 8, 8, 1, SomenteDigitos(raizCNPJ), "Raiz do CNPJ");
    if (indOP == TdfeIndOperacao::ioRevogaCSC) {
        Gerador.wGrupo("dadosCsc");
        Gerador.wCampo(TdfeTipoCampo::tcStr, "AP07", "idCsc", 6, 6, 1, core::PadLeft(std::to_string(idCsc), 6, U'0'),
                       "Identificador do CSC");
        Gerador.wCampo(TdfeTipoCampo::tcStr, "AP08", "codigoCsc", 16, 16, 1, codigoCsc, "Código do CSC");
        Gerador.wGrupo("/dadosCsc");
    }
    Gerador.wGrupo("/admCscNFCe");
    return Gerador.ListaDeAlertas.empty();
}

std::string TAdmCSCNFCe::ObterNomeArquivo() const {
    return core::FormatDateTime("yyyymmddhhnnss", core::Now()) + "-ped-csc.xml";
}

bool TRetAdmCSCNFCe::LerXml() {
    try {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, "retAdmCscNFCe").empty()) return false;
        versao = Leitor.rAtributo("versao=", "retAdmCscNFCe").AsString();
        bool ok = true;
        if (const std::string a = Leitor.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString(); !a.empty())
            tpAmb = StrToTdfeTipoAmbiente(ok, a);
        if (!ok) return false;
        if (const std::string o = Leitor.rCampo(TdfeTipoCampo::tcStr, "indOp").AsString(); !o.empty())
            indOP = StrToTdfeIndOperacao(ok, o);
        if (!ok) return false;
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        // No dadosCsc group gives no item (never an item with idCsc 0).
        TLeitor::TPercurso percurso;
        while (!Leitor.rExtraiProximo(2, "dadosCsc", percurso).empty()) {
            TRetdadosCscCollectionItem& item = dadosCsc.emplace_back();
            item.idCsc = Leitor.rCampo(TdfeTipoCampo::tcInt, "idCsc").AsInteger();
            item.codigoCsc = Leitor.rCampo(TdfeTipoCampo::tcStr, "codigoCsc").AsString();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

bool CaractereDeNome(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || c == '-' || c == ':';
}

// The tag that starts at t[p] ('<'): whether it is a codigoCsc element (any
// namespace prefix), whether it closes one, and where its name ends.
struct Marca {
    bool Codigo = false;
    bool Fechamento = false;
    std::size_t FimNome = 0;
};

Marca LerMarca(std::string_view t, std::size_t p) {
    Marca m;
    std::size_t i = p + 1;
    m.Fechamento = i < t.size() && t[i] == '/';
    if (m.Fechamento) ++i;
    const std::size_t inicio = i;
    while (i < t.size() && CaractereDeNome(t[i])) ++i;
    m.FimNome = i;
    const std::string_view nome = t.substr(inicio, i - inicio);
    const std::size_t doisPontos = nome.find(':');
    if (doisPontos == std::string_view::npos) {
        m.Codigo = nome == "codigoCsc";
    } else {
        const std::string_view prefixo = nome.substr(0, doisPontos);
        m.Codigo = nome.substr(doisPontos + 1) == "codigoCsc" && !prefixo.empty() &&
                   (std::isalpha(static_cast<unsigned char>(prefixo[0])) || prefixo[0] == '_');
    }
    return m;
}

// Where the closing tag of codigoCsc found from p starts and ends (npos
// when there is none). A closing tag inside a comment, processing
// instruction or CDATA section closes nothing; one of them that never ends
// hides the rest.
std::pair<std::size_t, std::size_t> ProximoFechamento(std::string_view t, std::size_t p) {
    for (p = TLeitor::ProximaMarca(t, p); p != std::string_view::npos;) {
        const Marca m = LerMarca(t, p);
        if (m.Codigo && m.Fechamento) {
            std::size_t k = m.FimNome;
            while (k < t.size() && std::isspace(static_cast<unsigned char>(t[k]))) ++k;
            if (k < t.size() && t[k] == '>') return {p, k + 1};
        }
        p = TLeitor::ProximaMarca(t, std::max(m.FimNome, p + 1));
    }
    return {std::string_view::npos, std::string_view::npos};
}

} // namespace

std::string RemoverCodigosCSC(const std::string& Texto) {
    // One pass: every character is looked at a bounded number of times,
    // whatever the size of the codes or how many there are.
    const std::string_view t = Texto;
    std::string r;
    r.reserve(t.size());
    std::size_t copiado = 0;
    for (std::size_t p = 0; (p = t.find('<', p)) != std::string_view::npos;) {
        const Marca m = LerMarca(t, p);
        if (!m.Codigo || m.Fechamento) {
            p = std::max(m.FimNome, p + 1);
            continue;
        }
        const std::size_t fimAbertura = t.find('>', m.FimNome);
        if (fimAbertura == std::string_view::npos) {
            // A tag that never ends: nothing after its name is kept.
            r.append(t.substr(copiado, m.FimNome - copiado));
            copiado = t.size();
            break;
        }
        // An empty element (<codigoCsc/>) holds nothing to remove.
        if (t[fimAbertura - 1] == '/') {
            p = fimAbertura + 1;
            continue;
        }
        r.append(t.substr(copiado, fimAbertura + 1 - copiado));
        const auto [inicioFechamento, fimFechamento] = ProximoFechamento(t, fimAbertura + 1);
        if (inicioFechamento == std::string_view::npos) {
            // An element that never closes is emptied to the end of the text.
            copiado = t.size();
            break;
        }
        copiado = inicioFechamento;
        p = fimFechamento;
    }
    r.append(t.substr(copiado));
    return r;
}

namespace {

// The bytes of the text as an XML reader sees them, each with the span of
// the text it comes from: character and entity references decoded (every
// byte of one spans the whole reference) and the marks that open and close
// CDATA sections left out. Visitar(byte, inicio, fim) is called per byte.
template <class FVisitar>
void BytesDecodificados(std::string_view t, FVisitar Visitar) {
    static constexpr std::pair<std::string_view, char> entidades[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    constexpr std::string_view abreCDATA = "<![CDATA[";
    constexpr std::string_view fechaCDATA = "]]>";
    std::size_t i = 0;
    while (i < t.size()) {
        if (t[i] == '&') {
            const std::size_t pv = t.find(';', i + 1);
            if (pv != std::string_view::npos && pv - i <= 12) {
                const std::string_view nome = t.substr(i + 1, pv - i - 1);
                std::string bytes;
                if (nome.size() > 1 && nome[0] == '#') {
                    const bool hex = nome[1] == 'x' || nome[1] == 'X';
                    const std::string_view digitos = nome.substr(hex ? 2 : 1);
                    std::uint32_t cp = 0;
                    const auto [fim, ec] =
                        std::from_chars(digitos.data(), digitos.data() + digitos.size(), cp, hex ? 16 : 10);
                    if (!digitos.empty() && ec == std::errc() && fim == digitos.data() + digitos.size() &&
                        cp <= 0x10FFFF)
                        bytes = core::FromCodePoint(static_cast<char32_t>(cp));
                } else {
                    for (const auto& [e, c] : entidades)
                        if (nome == e) bytes.assign(1, c);
                }
                if (!bytes.empty()) {
                    for (const char b : bytes) Visitar(static_cast<unsigned char>(b), i, pv + 1);
                    i = pv + 1;
                    continue;
                }
            }
        } else if (t.substr(i, abreCDATA.size()) == abreCDATA) {
            i += abreCDATA.size();
            continue;
        } else if (t.substr(i, fechaCDATA.size()) == fechaCDATA) {
            i += fechaCDATA.size();
            continue;
        }
        Visitar(static_cast<unsigned char>(t[i]), i, i + 1);
        ++i;
    }
}

} // namespace

std::string ApagarCodigosCSC(const std::string& Texto, const std::vector<std::string>& Codigos) {
    // Codes grouped by length, found by a rolling hash: one pass over the
    // text as written and one over it as read (references decoded) per
    // distinct length (at most kTamanhoMaximoCodigoCSC of them). The base is
    // drawn per process, so no reply can be made to collide.
    static const std::uint64_t base = [] {
        std::random_device rd;
        return ((static_cast<std::uint64_t>(rd()) << 32) ^ rd()) | 1u;
    }();
    auto hash = [](std::string_view s) {
        std::uint64_t h = 0;
        for (const char c : s) h = h * base + static_cast<unsigned char>(c);
        return h;
    };
    std::map<std::size_t, std::unordered_map<std::uint64_t, std::vector<std::string_view>>> porTamanho;
    for (const std::string& c : Codigos) {
        if (c.empty() || c.size() > kTamanhoMaximoCodigoCSC || c.size() > Texto.size()) continue;
        std::vector<std::string_view>& iguais = porTamanho[c.size()][hash(c)];
        if (std::find(iguais.begin(), iguais.end(), c) == iguais.end()) iguais.push_back(c);
    }
    if (porTamanho.empty()) return Texto;

    const std::string_view t = Texto;
    std::vector<bool> apagar(t.size(), false);
    for (const auto& porCodigo : porTamanho) {
        const std::size_t tamanho = porCodigo.first;
        const auto& tabela = porCodigo.second;
        std::uint64_t potencia = 1;
        for (std::size_t i = 1; i < tamanho; ++i) potencia *= base;
        // The last tamanho bytes seen, each with where its span starts.
        std::vector<unsigned char> bytes(tamanho);
        std::vector<std::size_t> inicios(tamanho);
        auto procurar = [&](auto percorrer) {
            std::uint64_t h = 0;
            std::size_t vistos = 0;
            std::size_t marcadoAte = 0;
            std::string janela(tamanho, '\0');
            percorrer([&](unsigned char c, std::size_t inicio, std::size_t fim) {
                const std::size_t vaga = vistos % tamanho;
                if (vistos >= tamanho) h -= bytes[vaga] * potencia;
                h = h * base + c;
                bytes[vaga] = c;
                inicios[vaga] = inicio;
                ++vistos;
                if (vistos < tamanho) return;
                const auto achado = tabela.find(h);
                if (achado == tabela.end()) return;
                // The oldest byte is the one after this one in the ring.
                const std::size_t primeiro = vistos % tamanho;
                for (std::size_t k = 0; k < tamanho; ++k) janela[k] = static_cast<char>(bytes[(primeiro + k) % tamanho]);
                if (std::find(achado->second.begin(), achado->second.end(), janela) == achado->second.end()) return;
                for (std::size_t k = std::max(inicios[primeiro], marcadoAte); k < fim; ++k) apagar[k] = true;
                marcadoAte = std::max(marcadoAte, fim);
            });
        };
        procurar([&](auto visitar) {
            for (std::size_t i = 0; i < t.size(); ++i) visitar(static_cast<unsigned char>(t[i]), i, i + 1);
        });
        if (t.find('&') != std::string_view::npos || t.find("<![CDATA[") != std::string_view::npos)
            procurar([&](auto visitar) { BytesDecodificados(t, visitar); });
    }
    std::string r;
    r.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!apagar[i]) r += t[i];
    return r;
}

} // namespace nfe
