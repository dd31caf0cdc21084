#include "nfe/services/FscNFeAdministrarCSC.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TFscNFe& AOwner) : TNFeWebService(AOwner) { TAdministrarCSCNFCe::Clear(); }

void TAdministrarCSCNFCe::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = c.Layout;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    FretAdmCSCNFCe = std::make_unique<TRetAdmCSCNFCe>();
}

void TAdministrarCSCNFCe::DefinirURL() {
    // An NFC-e service: its sections are the NFC-e ones whatever the model.
    FPVersaoServico.clear();
    FPURL.clear();
    TConfiguracoesNFe& conf = FPConfiguracoesNFe;
    double versao = TdfeVersaoDFToDbl(conf.Geral().GetVersaoDF());
    FPNFeOwner.LerServicoDeParams(TdfeModeloDFToPrefixo(TdfeModeloDF::moNFCe), conf.WebServices().GetUF(),
                                  conf.WebServices().GetAmbiente(), TLayOutToStr(FPLayout), versao, FPURL, FPServico,
                                  FPSoapAction);
    FPVersaoServico = FloatParaTexto(versao, '.', "0.00");
}

void TAdministrarCSCNFCe::DefinirServicoEAction() { DefinirServicoEActionFixos(); }

void TAdministrarCSCNFCe::DefinirDadosMsg() {
    TAdmCSCNFCe adm;
    adm.tpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    adm.raizCNPJ = RaizCNPJ;
    adm.indOP = indOP;
    adm.idCsc = idCsc;
    adm.codigoCsc = codigoCsc;
    adm.Versao = FPVersaoServico;
    AplicarOpcoesGerador(adm.Gerador.Opcoes);
    adm.GerarXML();
    if (RecusarPedidoComAlertas(adm.Gerador, "pedido de Administração do CSC")) return;
    FPDadosMsg = adm.Gerador.ArquivoFormatoXML;
}

bool TAdministrarCSCNFCe::TratarResposta() {
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retAdmCscNFCe", {"dadosCsc", kMaximoDadosCsc});
    FretAdmCSCNFCe = std::make_unique<TRetAdmCSCNFCe>();
    FretAdmCSCNFCe->Leitor.Arquivo = FPRetWS;
    if (FPRetWS.empty() || !FretAdmCSCNFCe->LerXml()) {
        FPMsg = "Resposta da administração do CSC não reconhecida: o documento retAdmCscNFCe não foi encontrado "
                "ou não pôde ser lido.";
        return false;
    }
    FPMsg = TextoVisivel(SemCodigos(FretAdmCSCNFCe->xMotivo));
    const int c = FretAdmCSCNFCe->cStat;
    return c >= 150 && c <= 153;
}

std::string TAdministrarCSCNFCe::SemCodigos(const std::string& Texto) const {
    // The codes of this call, the one in the settings (a server may echo it)
    // and every code the reply brought.
    std::vector<std::string> codigos = {codigoCsc, FPConfiguracoesNFe.Geral().GetCSC()};
    if (FretAdmCSCNFCe)
        for (const TRetdadosCscCollectionItem& i : FretAdmCSCNFCe->dadosCsc) codigos.push_back(i.codigoCsc);
    return ApagarCodigosCSC(RemoverCodigosCSC(Texto), codigos);
}

template <typename Passo>
void TAdministrarCSCNFCe::GravarSemCodigos(Passo passo) {
    // What is sent and what was read stay whole; only the saved copies lose
    // the codes. A reply held in UTF-8 is searched in every spelling; one
    // that could not be converted to UTF-8 (its prolog still names another
    // encoding, or its bytes are no UTF-8) may hold a code in a form the
    // search does not see, and is not saved.
    std::string* partes[] = {&FPDadosMsg, &FPEnvelopeSoap, &FPRetWS, &FPRetornoWS};
    std::string originais[4];
    for (int i = 0; i < 4; ++i) {
        originais[i] = *partes[i];
        const bool emUTF8 = core::IsValidUtf8(*partes[i]) && CodificacaoDoXml(*partes[i]).empty();
        *partes[i] = emUTF8 ? SemCodigos(*partes[i]) : std::string();
    }
    try {
        passo();
    } catch (...) {
        for (int i = 0; i < 4; ++i) *partes[i] = std::move(originais[i]);
        throw;
    }
    for (int i = 0; i < 4; ++i) *partes[i] = std::move(originais[i]);
}

void TAdministrarCSCNFCe::GravarRequisicao() {
    GravarSemCodigos([this] { TNFeWebService::GravarRequisicao(); });
}

void TAdministrarCSCNFCe::GravarResposta() {
    GravarSemCodigos([this] { TNFeWebService::GravarResposta(); });
}

void TAdministrarCSCNFCe::RegistrarMsgLog(const std::string& Mensagem, bool Exibir) {
    TNFeWebService::RegistrarMsgLog(SemCodigos(Mensagem), Exibir);
}

void TAdministrarCSCNFCe::LevantarErro(const std::string& Mensagem, const std::exception* Falha) {
    if (!Falha) return TNFeWebService::LevantarErro(SemCodigos(Mensagem));
    const std::runtime_error limpa(SemCodigos(Falha->what()));
    TNFeWebService::LevantarErro(SemCodigos(Mensagem), &limpa);
}

std::string TAdministrarCSCNFCe::MontarMsgLog() {
    const TRetAdmCSCNFCe& r = *FretAdmCSCNFCe;
    return "Versão Layout: " + TextoVisivel(r.versao) + " \r\nAmbiente: " + TdfeTipoAmbienteToStr(r.tpAmb) +
           " \r\nStatus Código: " + std::to_string(r.cStat) + " \r\nStatus Descrição: " + TextoVisivel(SemCodigos(r.xMotivo)) +
           " \r\n";
}

std::string TAdministrarCSCNFCe::MontarMsgErro(const std::exception&) { return std::string(Cliente().MsgErro); }

} // namespace nfe
