#pragma once
// The national services (recipient query, download, distribution), the
// state's register and CSC services, over HTTPS against our loopback
// server: a services INI whose addresses lead to it, the routes made per
// test with the documents the test writes, and zipped parts made by the
// system's own gzip and base64.
#include <string>

#include "nfe/services/FscNFeWebServices.h"
#include "tests/peers/DocumentosTeste.h"
#include "tests/nfe/services/LoopbackNFe.h"

namespace nfe::teste {

inline const std::string kWsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/";
inline const std::string kNsNFe = "http://www.portalfiscal.inf.br/nfe";
inline const std::string kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
inline const std::string kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

// Access keys (issuer CNPJ at positions 7-20).
inline const std::string kChave1 = "35240612345678000195550010000001231000001234";
inline const std::string kChave2 = "35240698765432000110550010000004561000004567";
inline const std::string kChave3 = "35240611222333000181550010000007891000007890";

class ServicosNacionaisTeste : public LoopbackNFe {
protected:
    void SetUp() override {
        LoopbackNFe::SetUp();
        const peers::TSoapTestServer& s = *servidor;
        EscreverArquivo(pasta / "servicos.ini",
                        "[NFe_AN_H]\n"
                        "NfeConsultaDest_4.00=" + s.Url("/an/consdest") + "\n"
                        "NfeDownloadNF_4.00=" + s.Url("/an/download") + "\n"
                        "NFeDistribuicaoDFe_4.00=" + s.Url("/an/dist") + "\n"
                        "[NFCe_AN_H]\nUsar=NFe_AN_H\n"
                        "[NFe_SP_H]\nNfeConsultaCadastro_4.00=" + s.Url("/sp/cad") + "\n"
                        "[NFe_MG_H]\nNfeConsultaCadastro_4.00=" + s.Url("/mg/cad") + "\n"
                        "[NFCe_SP_H]\nAdministrarCSCNFCe_4.00=" + s.Url("/sp/csc") + "\n");
    }

    // The strict checks of a national or state service at 4.00.
    static peers::ExigenciasSoap Exigencias(const std::string& servico, const std::string& acao,
                                            const std::string& corpo = "nfeDadosMsg") {
        peers::ExigenciasSoap e;
        e.NamespaceServico = kWsdl + servico;
        e.Acao = e.NamespaceServico + "/" + acao;
        e.ElementoCorpo = corpo;
        e.CNPJCliente = peers::TestPki::CNPJCliente;
        return e;
    }

    // A fixed reply document for a route.
    void Rota(const std::string& caminho, const peers::ExigenciasSoap& e, const std::string& pedido,
              const std::string& resposta, const std::string& prefixo = "soap") {
        servidor->RotaDocumento(caminho, e, pedido, [resposta](const peers::RequisicaoRecebida&) { return resposta; },
                                prefixo);
    }

    // The test note (peers::NFeDeTeste, key peers::kChaveNFeTeste) signed
    // by the client certificate, in an nfeProc whose protocol the same
    // certificate signs over infProt's Id, as some authorities sign theirs;
    // no XML declaration. With segundaAssinatura, the protocol's signature
    // is copied into NFe as well: a second signature of the note that
    // points elsewhere.
    std::string NFeProcComProtocoloAssinado(bool segundaAssinatura = false) {
        const std::string nota = comp.SSL().Assinar(peers::NFeDeTeste(1, false), "NFe", "infNFe");
        const size_t ini = nota.find("<DigestValue>") + 13;
        const std::string digest = nota.substr(ini, nota.find("</DigestValue>") - ini);
        std::string proc = comp.SSL().Assinar("<nfeProc xmlns=\"" + kNsNFe + "\" versao=\"4.00\">" + nota +
                                                  peers::ProtNFeDeTeste(peers::kChaveNFeTeste, digest, kNProtAssinado) +
                                                  "</nfeProc>",
                                              "protNFe", "infProt");
        if (segundaAssinatura) {
            const size_t a = proc.find("<Signature", proc.find("<protNFe"));
            const std::string assinatura = proc.substr(a, proc.find("</Signature>", a) + 12 - a);
            proc.insert(proc.find("</NFe>"), assinatura);
        }
        return proc;
    }
    static constexpr const char* kNProtAssinado = "135240000000777";

    // Every saved file's content and every log line, joined.
    std::string TudoQueFicou() const {
        std::string r = LogInteiro();
        for (const std::string& a : pasta.Arquivos()) r += LerArquivo(pasta / a) + "\n";
        return r;
    }
};

} // namespace nfe::teste
