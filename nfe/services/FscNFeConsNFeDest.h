#pragma once
// Client of the national recipient query (consNFeDest): the notes issued to
// a company's CNPJ after the last NSU it received, with their
// cancellations and correction letters; true for 137 or 138.
#include <memory>
#include <string>

#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeConsNFeDest.h"

namespace nfe {

class TNFeConsNFeDest : public TNFeWebService {
public:
    explicit TNFeConsNFeDest(TFscNFe& AOwner);
    std::string ClassName() const override { return "TNFeConsNFeDest"; }
    void Clear() override;

    std::string CNPJ;
    TdfeIndicadorNFe indNFe{};
    TdfeIndicadorEmissor indEmi = TdfeIndicadorEmissor::ieTodos;
    std::string ultNSU;

    const TRetConsNFeDest& retConsNFeDest() const { return *FretConsNFeDest; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMsgLog() override;
    std::string MontarMsgErro(const std::exception& Falha) override;

private:
    std::unique_ptr<TRetConsNFeDest> FretConsNFeDest;
};

} // namespace nfe
