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
#include "nfe/document/FscFuncoesGeraisXml.h"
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

using TPeca = TLeitor::TPeca;

bool NomeCodigoCSC(std::string_view nome) {
    const std::size_t doisPontos = nome.find(':');
    return (doisPontos == std::string_view::npos ? nome : nome.substr(doisPontos + 1)) == "codigoCsc";
}

} // namespace

std::string RemoverCodigosCSC(const std::string& Texto) {
    // One walk over the pieces of the text, as the readers walk it: every
    // character is looked at a bounded number of times, whatever the size
    // of the codes or how many there are.
    const std::string_view t = Texto;
    std::string r;
    r.reserve(t.size());
    std::size_t copiado = 0;
    std::size_t p = 0;
    while (p < t.size()) {
        const TPeca abertura = TLeitor::PecaEm(t, p);
        p = std::max(abertura.Fim, p + 1);
        if (abertura.Tipo != TPeca::TTipo::Abertura || !NomeCodigoCSC(abertura.Nome)) continue;
        if (!abertura.Acabada) {
            // A tag that never ends: nothing after its name is kept.
            r.append(t.substr(copiado, abertura.Inicio + 1 + abertura.Nome.size() - copiado));
            copiado = t.size();
            break;
        }
        // An empty element (<codigoCsc/>) holds nothing to remove.
        if (abertura.Vazia) continue;
        r.append(t.substr(copiado, abertura.Fim - copiado));
        // Its end tag, walked to piece by piece: one inside a comment,
        // instruction or CDATA section closes nothing.
        copiado = t.size();
        while (p < t.size()) {
            const TPeca peca = TLeitor::PecaEm(t, p);
            p = std::max(peca.Fim, p + 1);
            if (peca.Tipo == TPeca::TTipo::Fechamento && NomeCodigoCSC(peca.Nome) && peca.Acabada) {
                copiado = peca.Inicio;
                break;
            }
            // A comment or section that never ends hides the rest.
            if (!peca.Acabada) break;
        }
        // An element that never closes is emptied to the end of the text.
        if (copiado == t.size()) break;
    }
    r.append(t.substr(std::min(copiado, t.size())));
    return r;
}

namespace {

// The bytes of the text as an XML reader gives them, each with the span of
// the text it comes from: the text of the elements and the values of the
// attributes, references decoded (every byte of one spans the whole
// reference), CDATA sections as their content; comments, processing
// instructions and tags add nothing, so text they split reads as one.
// Visitar(byte, inicio, fim) is called per byte.
template <class FVisitar>
void BytesDecodificados(std::string_view t, FVisitar Visitar) {
    std::string referencia;
    auto texto = [&](std::size_t de, std::size_t ate) {
        for (std::size_t i = de; i < ate;) {
            if (t[i] == '&') {
                const std::size_t fim = DecodificarReferencia(t.substr(0, ate), i, false, referencia);
                if (fim != std::string_view::npos) {
                    for (const char b : referencia) Visitar(static_cast<unsigned char>(b), i, fim);
                    i = fim;
                    continue;
                }
            }
            Visitar(static_cast<unsigned char>(t[i]), i, i + 1);
            ++i;
        }
    };
    constexpr std::size_t abreCDATA = 9;   // "<![CDATA["
    std::size_t p = 0;
    while (p < t.size()) {
        const TPeca peca = TLeitor::PecaEm(t, p);
        switch (peca.Tipo) {
            case TPeca::TTipo::Texto: texto(peca.Inicio, peca.Fim); break;
            case TPeca::TTipo::CDATA:
                for (std::size_t i = peca.Inicio + abreCDATA; i < (peca.Acabada ? peca.Fim - 3 : peca.Fim); ++i)
                    Visitar(static_cast<unsigned char>(t[i]), i, i + 1);
                break;
            case TPeca::TTipo::Abertura:
                TLeitor::Atributos(t, peca, [&](std::string_view, std::string_view valor) {
                    const std::size_t de = static_cast<std::size_t>(valor.data() - t.data());
                    texto(de, de + valor.size());
                    return false;
                });
                break;
            default: break;
        }
        p = std::max(peca.Fim, p + 1);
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
        // The last tamanho bytes seen, each with its span.
        std::vector<unsigned char> bytes(tamanho);
        std::vector<std::size_t> inicios(tamanho);
        std::vector<std::size_t> fins(tamanho);
        auto procurar = [&](auto percorrer) {
            std::uint64_t h = 0;
            std::size_t vistos = 0;
            std::string janela(tamanho, '\0');
            percorrer([&](unsigned char c, std::size_t inicio, std::size_t fim) {
                const std::size_t vaga = vistos % tamanho;
                if (vistos >= tamanho) h -= bytes[vaga] * potencia;
                h = h * base + c;
                bytes[vaga] = c;
                inicios[vaga] = inicio;
                fins[vaga] = fim;
                ++vistos;
                if (vistos < tamanho) return;
                const auto achado = tabela.find(h);
                if (achado == tabela.end()) return;
                // The oldest byte is the one after this one in the ring.
                const std::size_t primeiro = vistos % tamanho;
                for (std::size_t k = 0; k < tamanho; ++k) janela[k] = static_cast<char>(bytes[(primeiro + k) % tamanho]);
                if (std::find(achado->second.begin(), achado->second.end(), janela) == achado->second.end()) return;
                // Only the code's own bytes go: a tag, comment or
                // instruction between them stays, so the text stays XML.
                for (std::size_t k = 0; k < tamanho; ++k) {
                    const std::size_t v = (primeiro + k) % tamanho;
                    for (std::size_t b = inicios[v]; b < fins[v] && !apagar[b]; ++b) apagar[b] = true;
                }
            });
        };
        procurar([&](auto visitar) {
            for (std::size_t i = 0; i < t.size(); ++i) visitar(static_cast<unsigned char>(t[i]), i, i + 1);
        });
        if (t.find_first_of("&<") != std::string_view::npos)
            procurar([&](auto visitar) { BytesDecodificados(t, visitar); });
    }
    std::string r;
    r.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!apagar[i]) r += t[i];
    return r;
}

} // namespace nfe
