#pragma once
// Client of the national download of complete notes (downloadNFe). Takes
// its request from the invoice component's DownloadNFe; refuses more than
// 10 keys before anything is sent. Every note made available (140) is
// saved as "<key>-nfe.xml" in the download folder of its issuer's CNPJ,
// only when its key is one of the keys asked (so 44 digits: a reply can
// never name a file or folder of its own choosing), once per reply, and the
// text is that very note: one NFe or nfeProc whose own key is the item's,
// without DOCTYPE. An item of another key, a key that comes again and a
// note that cannot be read, checked or written are marked failed (Erro,
// listed in Msg and the log) and do not stop the next.
#include <memory>
#include <string>

#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeDownloadNFe.h"

namespace nfe {

class TNFeDownloadNFe : public TNFeWebService {
public:
    TNFeDownloadNFe(TFscNFe& AOwner, TDownloadNFe& ADownload);
    std::string ClassName() const override { return "TNFeDownloadNFe"; }
    void Clear() override;

    const TRetDownloadNFe& retDownloadNFe() const { return *FretDownloadNFe; }

protected:
    void DefinirURL() override;
    void DefinirServicoEAction() override;
    void DefinirDadosMsg() override;
    bool TratarResposta() override;
    std::string MontarMsgLog() override;
    std::string MontarMsgErro(const std::exception& Falha) override;

private:
    std::string GerarPathDownload(const TRetNFeCollectionItem& Item);
    // Saves a note made available; empty on success, else why it was not.
    std::string Salvar(const TRetNFeCollectionItem& Item);

    TDownloadNFe& FDownload;
    std::unique_ptr<TRetDownloadNFe> FretDownloadNFe;
};

} // namespace nfe
