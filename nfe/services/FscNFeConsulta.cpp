#include "nfe/services/FscNFeConsulta.h"

#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/dfeConsSitNFe.h"
#include "nfe/services/dfeEventoNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

// ---------------------------------------------------------------------------
// TNotaConsultaAvulsa

TNotaConsultaAvulsa::TNotaConsultaAvulsa(TFscNFe& AOwner, const std::string& AXML, const std::string& ANomeArq)
    : FOwner(AOwner), FXMLOriginal(AXML), FNomeArq(ANomeArq) {
    FNFe.SetXMLString(AXML);
}

std::string TNotaConsultaAvulsa::PastaPadrao() {
    TArquivosConfNFe& arq = FOwner.Configuracoes().Arquivos();
    const core::TDateTime data = arq.GetEmissaoPathNFe() ? FNFe.Ide.dEmi : core::Now();
    return IncluirBarraFinal(arq.GetPathNFe(data, FNFe.Emit.CNPJCPF, FNFe.Ide.modelo));
}

std::string TNotaConsultaAvulsa::CalcularNomeArquivoCompleto() {
    return PastaPadrao() + ChaveDoXMLNFe(FXMLOriginal) + "-nfe.xml";
}

// The key is the document's own Id: the file stays in the invoice folder
// whatever the Id holds.
bool TNotaConsultaAvulsa::GravarXML() {
    return FOwner.Gravar(ChaveDoXMLNFe(FXMLOriginal) + "-nfe.xml", FXMLOriginal, PastaPadrao());
}

// ---------------------------------------------------------------------------
// TNFeConsulta

namespace {

std::string DataHora(core::TDateTime d) { return FormatarDataHoraBR(d); }

} // namespace

TNFeConsulta::TNFeConsulta(TFscNFe& AOwner) : TNFeWebService(AOwner) { TNFeConsulta::Clear(); }

void TNFeConsulta::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = c.Layout;
    FPArqEnv = std::string(c.ArqEnv);
    FPArqResp = std::string(c.ArqResp);
    FverAplic.clear();
    FXMotivo.clear();
    FProtocolo.clear();
    Fversao.clear();
    FRetNFeDFe.clear();
    FcStat = 0;
    FDhRecbto = core::TDateTime();
    FTpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    FcUF = FPConfiguracoes.WebServices().GetUFCodigo();
    FprotNFe = TProcNFe();
    FretCancNFe = TRetCancNFe();
    FprocEventoNFe.clear();
}

void TNFeConsulta::SetNFeChave(const std::string& AValue) {
    if (AValue == FNFeChave) return;
    const std::string chave = SomenteDigitos(AValue);
    if (!ValidarChaveAcesso(chave)) throw EFscNFeException("Chave \"" + AValue + "\" inválida.");
    FNFeChave = chave;
}

TNotaConsulta* TNFeConsulta::Nota() { return LocalizarNota ? LocalizarNota(FNFeChave) : nullptr; }

TdfeVersaoDF TNFeConsulta::VersaoDFChamada() {
    if (TNotaConsulta* n = Nota()) {
        bool ok = false;
        const TdfeVersaoDF v = DblToTdfeVersaoDF(ok, n->NFe().infNFe.GetVersao());
        if (ok) return v;
    }
    return TNFeWebService::VersaoDFChamada();
}

void TNFeConsulta::DefinirURL() {
    FPVersaoServico.clear();
    FPURL.clear();
    FPServico.clear();
    FPSoapAction.clear();
    bool ok = false;
    const TdfeModeloDF modelo = StrToTdfeModeloDF(ok, ModeloDaChave(FNFeChave));
    FcUF = CodigoUFDaChave(FNFeChave);
    // The invoice with this key decides the environment and the version;
    // the settings serve when it is not loaded.
    double versao = 0;
    if (TNotaConsulta* n = Nota()) {
        FTpAmb = n->NFe().Ide.tpAmb;
        versao = n->NFe().infNFe.GetVersao();
    } else {
        FTpAmb = FPConfiguracoes.WebServices().GetAmbiente();
        versao = TdfeVersaoDFToDbl(FPConfiguracoesNFe.Geral().GetVersaoDF());
    }
    std::string uf;
    switch (FPConfiguracoes.Geral().GetFormaEmissao()) {
        case TdfeTipoEmissao::teSVCAN: uf = "SVC-AN"; break;
        case TdfeTipoEmissao::teSVCRS: uf = "SVC-RS"; break;
        default: uf = CodigoUFParaSiglaTabela(FcUF); break;
    }
    FPNFeOwner.LerServicoDeParams(TdfeModeloDFToPrefixo(ok ? modelo : TdfeModeloDF::moNFe), uf, FTpAmb,
                                  TLayOutToStr(FPLayout), versao, FPURL, FPServico, FPSoapAction);
    FPVersaoServico = FloatParaTexto(versao, '.', "0.00");
}

void TNFeConsulta::DefinirServicoEAction() {
    const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
    const TdfeVersaoDF versao = VersaoDFChamada();
    if (versao == TdfeVersaoDF::ve400) {
        DefinirServicoEActionDaTabela(true);
    } else if (FPConfiguracoes.WebServices().GetUFCodigo() == 29 && geral.GetModeloDF() == TdfeModeloDF::moNFe &&
               versao == TdfeVersaoDF::ve310 && geral.GetFormaEmissao() == TdfeTipoEmissao::teNormal) {
        FPServico = MontarUrlWsdl() + "NfeConsulta";
        FPSoapAction = FPServico;
    } else {
        DefinirServicoEActionDaTabela(false);
    }
}

void TNFeConsulta::DefinirDadosMsg() {
    TConsSitNFe cons;
    cons.tpAmb = FTpAmb;
    cons.chNFe = FNFeChave;
    cons.Versao = FPVersaoServico;
    AplicarOpcoesGerador(cons.Gerador.Opcoes);
    cons.GerarXML();
    if (RecusarPedidoComAlertas(cons.Gerador, "pedido de Consulta da NF-e")) return;
    FPDadosMsg = cons.Gerador.ArquivoFormatoXML;
}

std::string TNFeConsulta::MontarCUFSoap() { return "<cUF>" + std::to_string(FcUF) + "</cUF>"; }

std::string TNFeConsulta::MontarPrefixoArquivo() { return core::Trim(FNFeChave); }

std::string TNFeConsulta::ChaveDeOutraNota(const TRetConsSitNFe& R) const {
    // The reply names its note; a reply without chNFe names it by its
    // protocol, and one that names none is about no note asked.
    const std::string chave = R.chNfe.empty() ? R.protNFe.chNFe : R.chNfe;
    if (chave != FNFeChave) return chave.empty() ? std::string("(nenhuma)") : chave;
    if (!R.protNFe.chNFe.empty() && R.protNFe.chNFe != FNFeChave) return R.protNFe.chNFe;
    if (R.retCancNFe.cStat > 0 && !R.retCancNFe.chNFE.empty() && R.retCancNFe.chNFE != FNFeChave)
        return R.retCancNFe.chNFE;
    for (const TProcEventoConsSitNFe& e : R.procEventoNFe)
        if (e.chNFe != FNFeChave) return e.chNFe.empty() ? std::string("(nenhuma)") : e.chNFe;
    return {};
}

bool TNFeConsulta::TratarResposta() {
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retConsSitNFe");
    TRetConsSitNFe R;
    R.Leitor.Arquivo = FPRetWS;
    if (FPRetWS.empty() || !R.LerXml()) {
        // Nothing of the loaded invoice changes on a reply we cannot read.
        FPMsg = "Resposta da consulta da NF-e não reconhecida: o documento retConsSitNFe não foi encontrado ou não "
                "pôde ser lido.";
        return false;
    }
    // A reply whose status cannot be read (absent, or under a prefix bound
    // to no namespace of the document) speaks for no note.
    if (R.cStat == 0) {
        FPMsg = "Resposta da consulta da NF-e sem status (cStat) legível: a nota não foi alterada.";
        return false;
    }
    // Only an answer about the key asked speaks for it: a reply, a protocol
    // or an event of another note gives nothing (no code, protocol or date).
    if (const std::string outra = ChaveDeOutraNota(R); !outra.empty()) {
        FPMsg = "Resposta da consulta da NF-e recusada: a resposta é sobre a chave " + TextoVisivel(outra) +
                ", não sobre a chave consultada " + FNFeChave + ".";
        return false;
    }
    Fversao = R.versao;
    FTpAmb = R.tpAmb;
    FverAplic = R.verAplic;
    FcStat = R.cStat;
    FXMotivo = R.xMotivo;
    FcUF = R.cUF;
    FPMsg = TextoVisivel(FXMotivo);

    bool protocolo = false;
    if (R.retCancNFe.cStat > 0) {
        FretCancNFe = R.retCancNFe;
        protocolo = true;
        FProtocolo = R.retCancNFe.nProt;
        FDhRecbto = R.retCancNFe.dhRecbto;
        FPMsg = TextoVisivel(R.xMotivo);
    }
    FprotNFe = R.protNFe;
    FprocEventoNFe = R.procEventoNFe;
    for (const TProcEventoConsSitNFe& e : FprocEventoNFe) {
        // Only a cancellation the authority registered counts; the last one wins.
        if (e.tpEvento != TProcEventoConsSitNFe::kCancelamento || !CStatEventoRegistrado(e.cStat)) continue;
        protocolo = true;
        FProtocolo = e.nProt;
        FDhRecbto = e.dhRegEvento;
        FPMsg = TextoVisivel(e.xMotivo);
    }
    if (!protocolo && !R.protNFe.nProt.empty()) {
        FProtocolo = R.protNFe.nProt;
        FDhRecbto = R.protNFe.dhRecbto;
        FPMsg = TextoVisivel(R.protNFe.xMotivo);
    }
    // A protocol that could not be read gave nothing; its reason is told.
    if (!R.ErroProtNFe.empty()) FPMsg += "\r\n" + R.ErroProtNFe;
    if (const std::string aviso = AvisoDeItensNaoGuardados("procEventoNFe", R.procEventoNFeNaoGuardados);
        !aviso.empty()) {
        FPMsg += "\r\n" + aviso;
        RegistrarMsgLog(aviso, false);
    }
    const bool resultado = TFscNFe::CstatProcessado(R.cStat) || TFscNFe::CstatCancelada(R.cStat);

    // Only a processed or cancelled code speaks for the loaded invoice.
    if (TNotaConsulta* N = Nota(); N && resultado) AtualizarNota(*N, R, resultado);
    return resultado;
}

void TNFeConsulta::AtualizarNota(TNotaConsulta& N, const TRetConsSitNFe& R, bool Resultado) {
    TNFe& nfe = N.NFe();
    const bool cancelada = TFscNFe::CstatCancelada(R.cStat);
    const bool atualizar =
        !R.XMLprotNFe.empty() && (!cancelada || FPConfiguracoesNFe.Geral().GetAtualizarXMLCancelado());

    if (FPConfiguracoes.Geral().GetValidarDigest() && !R.protNFe.digVal.empty() &&
        !nfe.signature.DigestValue.empty() && R.protNFe.digVal != nfe.signature.DigestValue)
        throw EFscNFeException("DigestValue do documento " + FNFeChave + " não confere.");

    nfe.procNFe.cStat = R.cStat;
    if (atualizar) {
        nfe.procNFe.tpAmb = R.tpAmb;
        nfe.procNFe.verAplic = R.verAplic;
        nfe.procNFe.chNFe = R.chNfe;
        nfe.procNFe.dhRecbto = FDhRecbto;
        nfe.procNFe.nProt = FProtocolo;
        nfe.procNFe.digVal = R.protNFe.digVal;
        nfe.procNFe.xMotivo = R.xMotivo;
        nfe.procNFe.XML_prot = R.XMLprotNFe;
        // The wrapper holds the protocol element as the authority sent it,
        // also for a cancelled invoice: never one rebuilt from fields.
        TProcNFe proc;
        proc.XML_NFe = RemoverDeclaracaoXML(N.XMLOriginal());
        proc.XML_prot = R.XMLprotNFe;
        proc.Versao = FPVersaoServico;
        AplicarOpcoesGerador(proc.Gerador.Opcoes);
        if (proc.GerarXML()) N.SetXMLOriginal(proc.Gerador.ArquivoFormatoXML);
    }

    FRetNFeDFe.clear();
    if (!R.procEventoNFe.empty()) {
        // The events as the reader walked them, each element whole: never a
        // cut of the reply's text, which a comment or a CDATA section
        // holding "<procEventoNFe" would start in the wrong place.
        std::string eventos;
        for (const TProcEventoConsSitNFe& e : R.procEventoNFe) eventos += e.XML;
        TLeitor nota;
        nota.Arquivo = N.XMLOriginal();
        const std::string proc(TLeitor::Conteudo(nota.rExtrai(1, "nfeProc")));
        // The reply's version as read (references decoded) goes back escaped.
        const std::string versao = CodificarEntidadesXML(Fversao);
        FRetNFeDFe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"" + versao + "\">" + proc +
                     "</procNFe><procEventoNFe versao=\"" + versao + "\">" + eventos + "</procEventoNFe></NFeDFe>";
    }

    if (!Resultado || !FPConfiguracoes.Arquivos().GetSalvar() || !atualizar) return;
    TArquivosConfNFe& arq = FPConfiguracoesNFe.Arquivos();
    const core::TDateTime data = arq.GetEmissaoPathNFe() ? nfe.Ide.dEmi : core::Now();
    const std::string pasta = IncluirBarraFinal(arq.GetPathNFe(data, nfe.Emit.CNPJCPF, nfe.Ide.modelo));
    if (!FRetNFeDFe.empty()) FPDFeOwner.Gravar(FNFeChave + "-NFeDFe.xml", FRetNFeDFe, pasta, true);
    std::string regravado;
    if (!N.NomeArq().empty() && core::FileExists(N.NomeArq())) {
        FPDFeOwner.GravarNoCaminho(N.NomeArq(), N.XMLOriginal(), true);
        regravado = N.NomeArq();
    }
    if (regravado != N.CalcularNomeArquivoCompleto()) N.GravarXML();
}

std::string TNFeConsulta::MontarMsgLog() {
    return "Versão Layout: " + TextoVisivel(Fversao) + " \r\nIdentificador: " + FNFeChave + " \r\nAmbiente: " +
           TdfeTipoAmbienteToStr(FTpAmb) + " \r\nVersão Aplicativo: " + TextoVisivel(FverAplic) +
           " \r\nStatus Código: " + std::to_string(FcStat) + " \r\nStatus Descrição: " + TextoVisivel(FXMotivo) + " \r\nUF: " + CodigoParaSiglaUF(FcUF) +
           " \r\nChave Acesso: " + FNFeChave + " \r\nRecebimento: " + DataHora(FDhRecbto) + " \r\nProtocolo: " +
           TextoVisivel(FProtocolo) + " \r\nDigest Value: " + TextoVisivel(FprotNFe.digVal) + " \r\n";
}

} // namespace nfe
