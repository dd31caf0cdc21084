#pragma once
// Client of a state's taxpayer register query (ConsCad): the caller sets
// UF and exactly one of IE, CNPJ and CPF (setting one empties the others);
// true for 111 or 112. A query with no identifier is refused before it is
// sent. An empty UF becomes the settings' state and stays so.
#include <memory>
#include <string>

#include "core/DateTime.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeConsCad.h"

namespace nfe {

class TNFeConsultaCadastro : public TNFeWebService {
public:
    explicit TNFeConsultaCadastro(TFscNFe& AOwner);
    std::string ClassName() const override { return "TNFeConsultaCadastro"; }
    void Clear() override;

    const std::string& UF() const { return FUF; }
    void SetUF(const std::string& AValue) { FUF = AValue; }
    const std::string& IE() const { return FIE; }
    void SetIE(const std::string& AValue);
    const std::string& CNPJ() const { return FCNPJ; }
    void SetCNPJ(const std::string& AValue);
    const std::string& CPF() const { return FCPF; }
    void SetCPF(const std::string& AValue);

    const std::string& versao() const { return FRetConsCad->versao; }
    const std::string& verAplic() const { return FRetConsCad->verAplic; }
    int cStat() const { return FRetConsCad->cStat; }
    const std::string& xMotivo() const { return FRetConsCad->xMotivo; }
    core::TDateTime DhCons() const { return FRetConsCad->dhCons; }
    int cUF() const { return FcUF; }
    const TRetConsCad& RetConsCad() const { return *FRetConsCad; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMsgLog() override;
    std::string MontarCUFSoap() override;

private:
    std::string FUF;
    std::string FIE;
    std::string FCNPJ;
    std::string FCPF;
    int FcUF = 0;
    std::unique_ptr<TRetConsCad> FRetConsCad;
};

} // namespace nfe
