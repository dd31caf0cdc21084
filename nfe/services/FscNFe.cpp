#include "nfe/services/FscNFe.h"

#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeCCeNFe.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "receipt/FscNFeDANFEClass.h"

// Only virtual members of the printer base (and the inline reader of its
// link) are called here, so this library needs no symbol of the receipt
// library.

namespace nfe {

TFscNFe::TFscNFe() {
    Configuracoes();
    FEventoNFe = std::make_unique<TEventoNFe>();
    FCartaCorrecao = std::make_unique<TCartaCorrecao>();
    FWebServices = std::make_unique<TWebServices>(*this);
}

TFscNFe::~TFscNFe() {
    if (receipt::TFscNFeDANFEClass* impressora = FDANFE) {
        FDANFE = nullptr;
        impressora->Notification(this);
    }
    FWebServices.reset();
}

std::string TFscNFe::GetAbout() const { return "FscNFe Ver: 2.0.0a"; }

std::unique_ptr<TConfiguracoes> TFscNFe::CriarConfiguracoes() { return std::make_unique<TConfiguracoesNFe>(this); }

std::string TFscNFe::GetNomeModeloDFe() { return TdfeModeloDFToPrefixo(Configuracoes().Geral().GetModeloDF()); }

std::string TFscNFe::GetNameSpaceURI() { return TProcNFe::NameSpaceNFe; }

std::string TFscNFe::NomeServicoToNomeSchema(const std::string& NomeServico) {
    bool ok = false;
    const TLayOut layout = StrToTLayOut(ok, NomeServico);
    if (!ok) return {};
    const TSchemaNFe schema = TLayOutToTSchemaNFe(layout);
    return schema == TSchemaNFe::schErro ? std::string() : TSchemaNFeToStr(schema);
}

void TFscNFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                          const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                          const std::vector<std::string>& Anexos, std::istream* StreamNFe, const std::string& NomeArq,
                          const std::vector<std::string>& sReplyTo) {
    SetStatus(TStatusFscNFe::stNFeEmail);
    try {
        TFscDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, Anexos, StreamNFe, NomeArq, sReplyTo);
    } catch (...) {
        SetStatus(TStatusFscNFe::stIdle);
        throw;
    }
    SetStatus(TStatusFscNFe::stIdle);
}

void TFscNFe::SetStatus(TStatusFscNFe stNewStatus) {
    if (stNewStatus == FStatus) return;
    FStatus = stNewStatus;
    if (OnStatusChange) OnStatusChange(*this);
}

// ---------------------------------------------------------------------------
// Reply codes and schemas

bool TFscNFe::CstatConfirmada(int AValue) {
    switch (AValue) {
        case 100: case 110: case 150: case 301: case 302: case 303:
            return true;
        default:
            return false;
    }
}

bool TFscNFe::CstatProcessado(int AValue) { return CstatConfirmada(AValue); }

bool TFscNFe::CstatCancelada(int AValue) { return AValue == 101 || AValue == 151 || AValue == 155; }

bool TFscNFe::EhAutorizacao(TdfeVersaoDF AVersao, TdfeModeloDF AModelo, int AUFCodigo) {
    if (AModelo == TdfeModeloDF::moNFCe) return AUFCodigo != 13;
    return AVersao == TdfeVersaoDF::ve310 || AVersao == TdfeVersaoDF::ve400;
}

TSchemaNFe TFscNFe::IdentificaSchema(const std::string& AXML) {
    if (AXML.find("<infNFe") != std::string::npos) return TSchemaNFe::schNfe;
    if (AXML.find("<infCanc") != std::string::npos) return TSchemaNFe::schcancNFe;
    if (AXML.find("<infInut") != std::string::npos) return TSchemaNFe::schInutNFe;
    if (AXML.find("<infEvento") == std::string::npos) return TSchemaNFe::schNfe;
    const std::string tipo = core::Trim(TextoEntre(AXML, "<tpEvento>", "</tpEvento>"));
    if (tipo == "110111") return TSchemaNFe::schEnvEventoCancNFe;
    if (tipo == "210200" || tipo == "210210" || tipo == "210220" || tipo == "210240")
        return TSchemaNFe::schEnvConfRecebto;
    if (tipo == "110140") return TSchemaNFe::schEnvEPEC;
    return TSchemaNFe::schEnvCCe;
}

std::string TFscNFe::GerarNomeArqSchema(TLayOut ALayOut, double VersaoServico) {
    const std::string nome = NomeServicoToNomeSchema(TLayOutToStr(ALayOut));
    if (nome.empty()) return {};
    double versao = VersaoServico;
    std::string arquivo;
    AchaArquivoSchema(nome, versao, arquivo);
    return arquivo;
}

// ---------------------------------------------------------------------------
// Service lookups by layout

void TFscNFe::LerServicoDeParams(TLayOut LayOutServico, double& Versao, std::string& URL, std::string& Servico,
                                 std::string& SoapAction) {
    TConfiguracoesNFe& conf = Configuracoes();
    std::string uf = conf.WebServices().GetUF();
    switch (conf.Geral().GetFormaEmissao()) {
        case TdfeTipoEmissao::teSVCAN: uf = "SVC-AN"; break;
        case TdfeTipoEmissao::teSVCRS: uf = "SVC-RS"; break;
        default: break;
    }
    Versao = TdfeVersaoDFToDbl(conf.Geral().GetVersaoDF());
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    TFscDFe::LerServicoDeParams(GetNomeModeloDFe(), uf, conf.WebServices().GetAmbiente(), TLayOutToStr(LayOutServico),
                                Versao, URL, Servico, SoapAction);
}

std::string TFscNFe::LerVersaoDeParams(TLayOut LayOutServico) {
    TConfiguracoesNFe& conf = Configuracoes();
    const double versao =
        TFscDFe::LerVersaoDeParams(GetNomeModeloDFe(), conf.WebServices().GetUF(), conf.WebServices().GetAmbiente(),
                                   TLayOutToStr(LayOutServico), TdfeVersaoDFToDbl(conf.Geral().GetVersaoDF()));
    return FloatParaTexto(versao, '.', "0.00");
}

// ---------------------------------------------------------------------------
// Printer link

void TFscNFe::SetDANFE(receipt::TFscNFeDANFEClass* AValue) {
    if (AValue == FDANFE) return;
    receipt::TFscNFeDANFEClass* antigo = FDANFE;
    // Stored before either side is told, so that the calls back end here.
    FDANFE = AValue;
    if (antigo && antigo->GetFscNFe() == this) antigo->SetFscNFe(nullptr);
    if (AValue) AValue->SetFscNFe(this);
}

void TFscNFe::Notification(receipt::TFscNFeDANFEClass* AComponent) {
    if (AComponent && AComponent == FDANFE) FDANFE = nullptr;
}

} // namespace nfe
