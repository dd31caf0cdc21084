#pragma once
// Client of the NFC-e security-code administration (admCscNFCe) of the
// state: query, new code or revocation; 150 to 153 count as success. The
// address is always looked up in the NFC-e sections of the services INI,
// whatever model the settings name. The codes never leave the call: the
// saved request, reply and envelopes have every codigoCsc emptied, and
// they, the log lines and the messages of the call have every code it saw
// removed, the one of the settings included, also where a reply writes it
// with character references.
#include <memory>
#include <string>

#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeAdmCSCNFCe.h"

namespace nfe {

class TAdministrarCSCNFCe : public TNFeWebService {
public:
    explicit TAdministrarCSCNFCe(TFscNFe& AOwner);
    std::string ClassName() const override { return "TAdministrarCSCNFCe"; }
    void Clear() override;

    std::string RaizCNPJ;
    TdfeIndOperacao indOP = TdfeIndOperacao::ioConsultaCSC;
    int idCsc = 0;
    std::string codigoCsc;

    const TRetAdmCSCNFCe& retAdmCSCNFCe() const { return *FretAdmCSCNFCe; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    void GravarRequisicao() override;
    void GravarResposta() override;
    void RegistrarMsgLog(const std::string& Mensagem, bool Exibir) override;
    void LevantarErro(const std::string& Mensagem, const std::exception* Falha = nullptr) override;
    std::string MontarMsgLog() override;
    std::string MontarMsgErro(const std::exception& Falha) override;

private:
    // The text without any code of this call.
    std::string SemCodigos(const std::string& Texto) const;
    // Runs a saving step of the base on copies without the codes.
    template <typename Passo>
    void GravarSemCodigos(Passo passo);

    std::unique_ptr<TRetAdmCSCNFCe> FretAdmCSCNFCe;
};

} // namespace nfe
