#pragma once
// Client of the national distribution of documents (distDFeInt): asks for
// the documents after the last NSU received, for one NSU or for one access
// key, reads the docZip items and saves the complete notes (with the
// folders' Salvar) and the processed events (with Salvar and SalvarEvento).
// Summaries are never saved. File and folder names keep only safe
// characters: keys and Ids only their digits, issuer names only letters
// and digits. Each document is filed as what its root element is; one
// whose schema label names another document is a failed item, never saved
// or named. A docZip that cannot be decoded or saved does not stop the
// others (a failed save is added to the item's Erro, and so is a second
// document that would be saved under the name of one saved before from the
// same reply, or a note or event without a name of digits): the call still
// follows the reply's status and names the failed NSUs in Msg and in the
// log, with the reply's texts escaped.
#include <memory>
#include <string>

#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeDistDFeInt.h"

namespace nfe {

class TDistribuicaoDFe : public TNFeWebService {
public:
    explicit TDistribuicaoDFe(TFscNFe& AOwner);
    std::string ClassName() const override { return "TDistribuicaoDFe"; }
    void Clear() override;

    // The query.
    int cUFAutor = 0;
    std::string CNPJCPF;
    std::string ultNSU;
    std::string NSU;
    std::string chNFe;

    // The file name worked out for the last document handled.
    const std::string& NomeArq() const { return FNomeArq; }
    const TRetDistDFeInt& retDistDFeInt() const { return *FretDistDFeInt; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMsgLog() override;
    std::string MontarMsgErro(const std::exception& Falha) override;

private:
    // Name and folder of a document to save; false when it is not saved,
    // with Motivo set when that is a failure (a note without a valid key,
    // an event without an Id) rather than the rule (summaries) or the
    // settings.
    bool Destino(const TdocZipCollectionItem& Item, std::string& Pasta, std::string& Motivo);

    std::string FNomeArq;
    std::unique_ptr<TRetDistDFeInt> FretDistDFeInt;
};

} // namespace nfe
