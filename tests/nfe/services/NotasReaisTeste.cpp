// Real invoices of other issuers' systems (tests/data/corpus, see its
// SOURCES.md) through the invoice component as a program uses it, with the
// component's default settings: each file loaded (or refused, and why);
// each invoice generated again (what the generation names); each signed
// with a certificate that binds no company (so the issuer's CNPJ is not in
// the way) and its signature checked, or refused, and why. The table of
// what happened is held in tests/data/corpus/RESULTADOS.tsv: a change of
// behaviour shows as a changed row. Every refusal in it is one the README
// lists.
//
// To write the table anew after an intended change:
//   PDV_ATUALIZAR_TABELA=1 build/test/tests/nfe_services_tests --gtest_filter='NotasReais.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/dfeNFeNaoGuardados.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "tests/common/TempDir.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/nfe/document/SchemaELeiame.h"
#include "tests/nfe/services/ServicosTeste.h"

namespace nfe::teste {
namespace {

const std::string kPasta = std::string(PDV_SOURCE_DIR) + "/tests/data/corpus/";
const std::string kTabela = kPasta + "RESULTADOS.tsv";

// One line of a message: line breaks and tabs become " | " and blanks, so
// that it fits a cell of the table.
std::string Celula(std::string texto) {
    texto = core::Trim(texto);
    std::string r;
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '\r') continue;
        if (c == '\n') {
            r += " | ";
            continue;
        }
        r += c == '\t' ? ' ' : c;
    }
    return r.empty() ? "-" : r;
}

struct TLinha {
    std::string arquivo;
    std::string carga;       // "NF-e 1 de 2" or "recusada: ..."
    std::string geracao;     // what generating it again names
    std::string assinatura;  // "assinada" or "recusada: ..."
    // The messages of the refusals, for the README's list.
    std::vector<std::string> recusas;
    std::vector<TNaoGuardado> naoGuardados;

    std::string Texto() const { return arquivo + '\t' + carga + '\t' + geracao + '\t' + assinatura; }
};

std::vector<std::string> Arquivos() {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(kPasta))
        if (e.path().extension() == ".xml") r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

// What the component does with one file.
std::vector<TLinha> Processar(const std::string& arquivo, const std::string& pastaSalvar) {
    std::vector<TLinha> r;
    TFscNFe comp;
    AssinarSemEmpresa(comp.Configuracoes());
    // The NFC-e's QR code needs a security code: a made-up one.
    comp.Configuracoes().Geral().SetIdCSC("000001");
    comp.Configuracoes().Geral().SetCSC("0123456789ABCDEF0123456789ABCDEF0123");
    comp.Configuracoes().Arquivos().SetPathSalvar(pastaSalvar);
    try {
        comp.NotasFiscais().LoadFromString(core::ReadFileBytes(kPasta + arquivo));
    } catch (const std::exception& e) {
        TLinha l{arquivo, "recusada: " + Celula(e.what()), "-", "-", {e.what()}, {}};
        r.push_back(l);
        return r;
    }
    const int n = comp.NotasFiscais().Count();
    if (n == 0) {
        r.push_back({arquivo, "nenhuma NF-e", "-", "-", {}, {}});
        return r;
    }
    for (int i = 0; i < n; ++i) {
        NotaFiscal& nota = comp.NotasFiscais().Items(i);
        TLinha l;
        l.arquivo = arquivo;
        l.carga = "NF-e " + std::to_string(i + 1) + " de " + std::to_string(n);
        l.naoGuardados = nota.NFe().infNFe.NaoGuardados;
        nota.GerarXML();
        l.geracao = Celula(nota.Alertas());
        try {
            nota.Assinar();
            if (nota.VerificarAssinatura())
                l.assinatura = "assinada";
            else
                l.assinatura = "assinada, assinatura não confere: " + Celula(nota.ErroValidacao());
        } catch (const std::exception& e) {
            l.assinatura = "recusada: " + Celula(e.what());
            l.recusas.push_back(e.what());
        }
        r.push_back(l);
    }
    return r;
}

std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream in(texto);
    for (std::string l; std::getline(in, l);)
        if (!l.empty() && l[0] != '#') r.push_back(l);
    return r;
}

} // namespace

TEST(NotasReais, CadaArquivoDoCorpusComoATabelaGuarda) {
    nfe_teste::FixarFusoHorario();
    pdvtest::TempDir pasta;
    const std::vector<std::string> arquivos = Arquivos();
    ASSERT_GE(arquivos.size(), 70u) << "corpus não encontrado em " << kPasta;

    std::vector<TLinha> linhas;
    for (const std::string& a : arquivos)
        for (TLinha& l : Processar(a, pasta.path)) linhas.push_back(std::move(l));

    std::string tabela =
        "# arquivo\tcarga\tgeração (alertas de GerarXML)\tassinatura (Assinar e VerificarAssinatura)\n";
    for (const TLinha& l : linhas) tabela += l.Texto() + "\n";
    if (const char* atualizar = std::getenv("PDV_ATUALIZAR_TABELA"); atualizar && *atualizar) {
        core::WriteFileAtomic(kTabela, tabela);
        GTEST_SKIP() << "tabela escrita em " << kTabela;
    }

    const std::vector<std::string> esperadas = Linhas(core::ReadFileBytes(kTabela));
    const std::vector<std::string> obtidas = Linhas(tabela);
    for (size_t i = 0; i < std::max(esperadas.size(), obtidas.size()); ++i) {
        const std::string e = i < esperadas.size() ? esperadas[i] : "(nenhuma)";
        const std::string o = i < obtidas.size() ? obtidas[i] : "(nenhuma)";
        EXPECT_EQ(o, e) << "linha " << i + 1 << " da tabela";
    }

    // Every refusal is one the README lists. A refusal to sign because
    // generating the invoice again would not give back what was read: the
    // README names the tag of each element named. Any other refusal, of a
    // load or of a signature: its message holds one of the messages the
    // README quotes.
    const std::string leiame =
        nfe_teste::SecaoDoLeiame("Invoice document") + nfe_teste::SecaoDoLeiame("What it does not do");
    std::vector<std::string> citadas;
    static const std::regex citacao("\"([^\"]{8,})\"");
    for (auto m = std::sregex_iterator(leiame.begin(), leiame.end(), citacao); m != std::sregex_iterator(); ++m)
        citadas.push_back((*m)[1]);
    std::set<std::string> tags;
    for (const TLinha& l : linhas)
        for (const std::string& recusa : l.recusas) {
            if (recusa.find("não assinada: gerado de novo") != std::string::npos) {
                ASSERT_FALSE(l.naoGuardados.empty()) << recusa;
                for (const TNaoGuardado& n : l.naoGuardados) {
                    const std::string tag = n.Caminho.substr(n.Caminho.find_last_of("/@") + 1);
                    if (tags.insert(tag).second) {
                        EXPECT_TRUE(std::regex_search(leiame, std::regex("\\b" + tag + "\\b")))
                            << l.arquivo << ": o README não diz que " << n.Caminho << " recusa a assinatura";
                    }
                }
                continue;
            }
            EXPECT_TRUE(std::any_of(citadas.begin(), citadas.end(),
                                    [&](const std::string& c) { return recusa.find(c) != std::string::npos; }))
                << l.arquivo << ": recusa que o README não lista: " << recusa;
        }
}

} // namespace nfe::teste
