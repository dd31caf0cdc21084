#pragma once
// Settings tree of the invoice component: the document settings plus the
// invoice model and layout version, the NFC-e security code (CSC), and the
// folders of invoices, voidings, events and downloaded documents. The
// services INI of the invoice services is "ServicosNFe".
#include <memory>
#include <string>
#include <vector>

#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/services/FscDFeConfiguracoes.h"

namespace nfe {

class TGeralConfNFe : public TGeralConf {
public:
    explicit TGeralConfNFe(TConfiguracoes& AConfiguracoes);

    // The base copy; from another invoice part also ModeloDF, VersaoDF,
    // IdCSC, CSC, IncluirQRCodeXMLNFCe and AtualizarXMLCancelado.
    void Assign(const TGeralConf& DeGeralConf) override;
    void Assign(const TGeralConfNFe& DeGeralConfNFe) { Assign(static_cast<const TGeralConf&>(DeGeralConfNFe)); }

    TdfeModeloDF GetModeloDF() const { return FModeloDF; }
    void SetModeloDF(TdfeModeloDF AValue);
    // 55 for moNFe, 65 for moNFCe.
    int GetModeloDFCodigo() const { return FModeloDFCodigo; }
    TdfeVersaoDF GetVersaoDF() const { return FVersaoDF; }
    void SetVersaoDF(TdfeVersaoDF AValue) { FVersaoDF = AValue; }
    bool GetAtualizarXMLCancelado() const { return FAtualizarXMLCancelado; }
    void SetAtualizarXMLCancelado(bool AValue) { FAtualizarXMLCancelado = AValue; }
    // Stored as exactly six digits: the value as a number with zeros in
    // front. A blank value empties it; anything but a number that six digits
    // hold ("abc", "-1", "1234567") raises EFscNFeException naming it and
    // leaves the stored id as it is.
    const std::string& GetIdCSC() const { return FIdCSC; }
    void SetIdCSC(const std::string& AValue);
    // The security code, stored trimmed and held scrambled.
    std::string GetCSC() const { return FCSC.Get(); }
    void SetCSC(const std::string& AValue);
    bool GetIncluirQRCodeXMLNFCe() const { return FIncluirQRCodeXMLNFCe; }
    void SetIncluirQRCodeXMLNFCe(bool AValue) { FIncluirQRCodeXMLNFCe = AValue; }

private:
    TdfeModeloDF FModeloDF = TdfeModeloDF::moNFe;
    int FModeloDFCodigo = 55;
    TdfeVersaoDF FVersaoDF = TdfeVersaoDF::ve400;
    bool FAtualizarXMLCancelado = false;
    std::string FIdCSC;
    TTextoProtegido FCSC;
    bool FIncluirQRCodeXMLNFCe = true;
};

// Folder settings of downloaded documents.
class TDownloadConfNFe {
public:
    // Empty until its first use fills it with PathSalvar.
    std::string PathDownload;
    // A sub-folder named after the issuer (letters and digits only).
    bool SepararPorNome = false;
    void Assign(const TDownloadConfNFe& Source) {
        PathDownload = Source.PathDownload;
        SepararPorNome = Source.SepararPorNome;
    }
};

class TArquivosConfNFe : public TArquivosConf {
public:
    explicit TArquivosConfNFe(TConfiguracoes& AConfiguracoes);

    // The base copy; from another invoice part also the flags, the three
    // folders and the download settings.
    void Assign(const TArquivosConf& DeArquivosConf) override;
    void Assign(const TArquivosConfNFe& DeArquivosConfNFe) {
        Assign(static_cast<const TArquivosConf&>(DeArquivosConfNFe));
    }

    // Folder of invoices: literal and model word "NFe" (55), "NFCe" (65),
    // the component's model name (0) or none (any other model).
    std::string GetPathNFe(core::TDateTime Data = core::TDateTime(), const std::string& CNPJ = "", int Modelo = 0);
    // Folder of voidings, literal "Inu", dated today.
    std::string GetPathInu(const std::string& CNPJ = "");
    // Folder of events, literal "Evento"; with AdicionarLiteral also a
    // sub-folder named after the event type ("Cancelamento", "CCe" ...).
    std::string GetPathEvento(TdfeTpEvento tipoEvento, const std::string& CNPJ = "",
                              core::TDateTime Data = core::TDateTime());
    // The same for an event whose type the table lacks: the sub-folder is
    // named after the digits of its code (none when it has no digit).
    std::string GetPathEventoPorCodigo(const std::string& codigoEvento, const std::string& CNPJ = "",
                                       core::TDateTime Data = core::TDateTime());
    // Folder of downloaded documents, literal "Down"; with SepararPorNome a
    // sub-folder of the issuer's name (letters and digits only).
    std::string GetPathDownload(const std::string& xNome = "", const std::string& CNPJ = "",
                                core::TDateTime Data = core::TDateTime());

    bool GetEmissaoPathNFe() const { return FEmissaoPathNFe; }
    void SetEmissaoPathNFe(bool AValue) { FEmissaoPathNFe = AValue; }
    bool GetSalvarEvento() const { return FSalvarEvento; }
    void SetSalvarEvento(bool AValue) { FSalvarEvento = AValue; }
    bool GetSalvarApenasNFeProcessadas() const { return FSalvarApenasNFeProcessadas; }
    void SetSalvarApenasNFeProcessadas(bool AValue) { FSalvarApenasNFeProcessadas = AValue; }
    // Base folders of invoices, voidings and events as set; empty means
    // PathSalvar. (GetPathNFe, GetPathInu and GetPathEvento above build the
    // folder of a document from them.)
    const std::string& PathNFe() const { return FPathNFe; }
    void SetPathNFe(const std::string& AValue) { FPathNFe = AValue; }
    const std::string& PathInu() const { return FPathInu; }
    void SetPathInu(const std::string& AValue) { FPathInu = AValue; }
    const std::string& PathEvento() const { return FPathEvento; }
    void SetPathEvento(const std::string& AValue) { FPathEvento = AValue; }
    TDownloadConfNFe& GetDownloadNFe() { return FDownloadNFe; }
    const TDownloadConfNFe& GetDownloadNFe() const { return FDownloadNFe; }

private:
    // The event folder, with literal as its sub-folder when AdicionarLiteral
    // is on and literal is not empty.
    std::string PathEventoComLiteral(const std::string& literal, const std::string& CNPJ, core::TDateTime Data);

    bool FEmissaoPathNFe = false;
    bool FSalvarEvento = false;
    bool FSalvarApenasNFeProcessadas = false;
    std::string FPathNFe;
    std::string FPathInu;
    std::string FPathEvento;
    TDownloadConfNFe FDownloadNFe;
};

class TConfiguracoesNFe : public TConfiguracoes {
public:
    // The base tree with the invoice parts; ResourceName "ServicosNFe".
    explicit TConfiguracoesNFe(TFscDFe* AOwner);

    static constexpr const char* NomeRecursoServicos = "ServicosNFe";

    // General and folder parts with the invoice copy, web services and
    // certificates with the base copy.
    void Assign(const TConfiguracoesNFe& DeConfiguracoesNFe) { TConfiguracoes::Assign(DeConfiguracoesNFe); }
    using TConfiguracoes::Assign;

    // The base secrets and the CSC.
    std::vector<std::string> Segredos() const override;

    TGeralConfNFe& Geral() const { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
    TArquivosConfNFe& Arquivos() const { return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos()); }

protected:
    std::unique_ptr<TGeralConf> CriarGeral() override;
    std::unique_ptr<TArquivosConf> CriarArquivos() override;
};

} // namespace nfe
