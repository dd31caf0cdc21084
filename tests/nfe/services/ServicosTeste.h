#pragma once
// Helpers of the services tests: a temporary folder per test, components
// with the base settings and with the invoice settings, file helpers and
// the codes of the local rules' messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/Files.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/services/FscDFe.h"
#include "nfe/services/FscNFeConfiguracoes.h"
#include "tests/common/TempDir.h"

namespace nfe::teste {

inline const std::string kPastaSchemasV4 = std::string(PDV_SCHEMAS_DIR) + "/PL_009_V4/";
inline const std::string kPastaCertificados = std::string(PDV_CERTS_DIR) + "/";
// Public test certificate: CNPJ 06157250000116, password "minhasenha".
inline const std::string kPfxCNPJ = kPastaCertificados + "novo_cert_cnpj_06157250000116_senha_minhasenha.pfx";
inline constexpr const char* kSenhaPfxCNPJ = "minhasenha";
inline constexpr const char* kCNPJPfx = "06157250000116";
// Public test certificate of a person (CPF 90483926086, password
// "minhasenha"): it binds no company, so it signs any issuer's invoice.
inline const std::string kPfxCPF = kPastaCertificados + "novo_cert_cpf_90483926086_minhasenha.pfx";

// Settings for signing loaded invoices of any issuer with kPfxCPF, nothing
// saved: Assinar signs every invoice it does not refuse.
inline void AssinarSemEmpresa(TConfiguracoesNFe& conf) {
    conf.Certificados().SetArquivoPFX(kPfxCPF);
    conf.Certificados().SetSenha(kSenhaPfxCNPJ);
    conf.Arquivos().SetSalvar(false);
}

// A folder of its own under the system's temporary folder, removed after
// the test.
class PastaTemporaria {
public:
    PastaTemporaria() : FPasta("pdv-servicos"), FCaminho(FPasta.path + "/") {}

    // The folder, ending with "/".
    const std::string& Caminho() const { return FCaminho; }
    std::string operator/(const std::string& nome) const { return FCaminho + nome; }

    // Every regular file below the folder (relative names, sorted).
    std::vector<std::string> Arquivos() const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::recursive_directory_iterator(FCaminho))
            if (e.is_regular_file()) r.push_back(std::filesystem::relative(e.path(), FCaminho).string());
        std::sort(r.begin(), r.end());
        return r;
    }

private:
    pdvtest::TempDir FPasta;
    std::string FCaminho;
};

// A document component with the base settings; the model name and the
// schema names of the services are set by the test.
class TComponenteTeste : public TFscDFe {
public:
    std::string Modelo = "NFe";
    std::map<std::string, std::string> SchemaDoServico;

    std::string GetNomeModeloDFe() override { return Modelo; }
    std::string NomeServicoToNomeSchema(const std::string& NomeServico) override {
        auto it = SchemaDoServico.find(NomeServico);
        return it == SchemaDoServico.end() ? std::string() : it->second;
    }
};

// A component with the invoice settings; its model name follows ModeloDF.
class TComponenteNFeTeste : public TFscDFe {
public:
    TConfiguracoesNFe& ConfNFe() { return static_cast<TConfiguracoesNFe&>(Configuracoes()); }
    std::string GetNomeModeloDFe() override { return TdfeModeloDFToPrefixo(ConfNFe().Geral().GetModeloDF()); }
    std::string GetNameSpaceURI() override { return "http://www.portalfiscal.inf.br/nfe"; }

protected:
    std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override {
        return std::make_unique<TConfiguracoesNFe>(this);
    }
};

inline std::string LerArquivo(const std::string& caminho) { return core::ReadFileBytes(caminho); }

// The value of a parameter of an address ("...&nome=valor&..."); empty when
// it has none.
inline std::string Parametro(const std::string& url, const std::string& nome) {
    const size_t p = url.find(nome + "=");
    if (p == std::string::npos) return {};
    const size_t ini = p + nome.size() + 1;
    return url.substr(ini, url.find('&', ini) - ini);
}

// The codes of the local rules' messages (after the first line of the
// error text, one message a line), in order.
inline std::vector<std::string> CodigosDasRegras(const std::string& erro) {
    std::vector<std::string> r;
    size_t ini = erro.find("\r\n");
    while (ini != std::string::npos && ini + 2 < erro.size()) {
        const size_t fim = erro.find("\r\n", ini + 2);
        r.push_back(erro.substr(ini + 2, 3));
        ini = fim;
    }
    return r;
}

// The time-out of every call in a test about what a reply holds: a reply of
// many megabytes over loopback in the sanitizer build, on a loaded machine,
// gets all the time it needs (speed is measured by the benchmarks). Only
// the tests about the time-out itself set a short one.
inline constexpr int kTempoLimiteDeTeste = 600'000;

inline void EscreverArquivo(const std::string& caminho, const std::string& conteudo) {
    core::ForceDirectories(core::ExtractFilePath(caminho));
    core::WriteFileAtomic(caminho, conteudo);
}

} // namespace nfe::teste
