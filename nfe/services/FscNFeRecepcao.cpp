/*
 * Turns the loaded invoices into one enviNFe body and the retEnviNFe reply into status fields and
 * protocols stored in those invoices. The address step runs first, because it sets FPLayout and
 * FPVersaoServico, which the service step, the message body and the nfeProc wrapper read later.
 * The body step signs what is unsigned and clears the old receipt. The reply step then separates
 * the protocols that stand from the rest, finds the invoice by its key, compares digests and
 * rewrites the invoice as nfeProc. The log and file-name steps read the fields the reply left
 * behind.
 */
#include "nfe/services/FscNFeRecepcao.h"

#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/dfeRetConsReciNFe.h"
#include "nfe/services/dfeRetEnvNFe.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

namespace {

// A zero date, as when the reply carries no receipt time, gives an empty text in the log instead
// of a formatted zero date.
std::string DataHoraOuVazio(core::TDateTime d) { return d.IsZero() ? std::string() : FormatarDataHoraBR(d); }

// Accepts ASCII digits alone: "15" passes, while an empty text, "1 5" or "-1" does not.
bool SoDigitos(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

} // namespace

// ===========================================================================
// TNFeWebServiceLote

TNFeWebServiceLote::TNFeWebServiceLote(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebService(AOwner), FNotasFiscais(ANotasFiscais) {}

// The invoice's numeric version goes through the table. A number the table does not know falls
// back to the settings, so callers get a usable version in both cases.
TdfeVersaoDF TNFeWebServiceLote::VersaoDFChamada() {
    if (FNotasFiscais.Count() == 0) return TNFeWebService::VersaoDFChamada();
    bool ok = false;
    const TdfeVersaoDF v = DblToTdfeVersaoDF(ok, FNotasFiscais.Items(0).NFe().infNFe.GetVersao());
    return ok ? v : TNFeWebService::VersaoDFChamada();
}

// Must run before the service and body steps of the same call, since it leaves FPLayout,
// FPVersaoServico and the address for them. Model, state and version start from the settings and
// are replaced together by those of the first invoice. The environment check throws before any of
// the call's fields is touched.
void TNFeWebServiceLote::DefinirURLDoLote(TLayOut LayoutAutorizacao, TLayOut LayoutRecepcao) {
    const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
    const TWebServicesConf& ws = FPConfiguracoes.WebServices();
    TdfeModeloDF modelo = geral.GetModeloDF();
    int cUF = ws.GetUFCodigo();
    double versao = TdfeVersaoDFToDbl(geral.GetVersaoDF());
    if (FNotasFiscais.Count() > 0) {
        const TNFe& primeira = FNotasFiscais.Items(0).NFe();
        bool ok = false;
        modelo = StrToTdfeModeloDF(ok, std::to_string(primeira.Ide.modelo));
        cUF = primeira.Ide.cUF;
        versao = primeira.infNFe.GetVersao();
        // Every invoice of the batch, not only the first, must be of the
        // configured environment.
        for (int i = 0; i < FNotasFiscais.Count(); ++i)
            if (FNotasFiscais.Items(i).NFe().Ide.tpAmb != ws.GetAmbiente())
                throw EFscNFeException("Ambiente do XML (tpAmb) é diferente do configurado no Componente "
                                       "(Configuracoes.WebServices.Ambiente)");
    }

    // Emptied before the lookup, so the address and version of an earlier call are not carried
    // into this one.
    FPVersaoServico.clear();
    FPURL.clear();
    bool ok = false;
    const TdfeVersaoDF versaoDF = DblToTdfeVersaoDF(ok, versao);
    // The state used here is the issuer's, even in contingency: the emission form below changes
    // whose address is looked up, not which layout applies.
    FPLayout = TFscNFe::EhAutorizacao(versaoDF, modelo, cUF) ? LayoutAutorizacao : LayoutRecepcao;

    std::string uf;
    // In the two SVC contingency forms the shared service's entry replaces the state's own. Other
    // forms look up the state from its numeric code.
    switch (geral.GetFormaEmissao()) {
        case TdfeTipoEmissao::teSVCAN: uf = "SVC-AN"; break;
        case TdfeTipoEmissao::teSVCRS: uf = "SVC-RS"; break;
        default: uf = CodigoUFParaSiglaTabela(cUF); break;
    }
    FPNFeOwner.LerServicoDeParams(TdfeModeloDFToPrefixo(modelo), uf, ws.GetAmbiente(), TLayOutToStr(FPLayout),
                                  versao, FPURL, FPServico, FPSoapAction);
    // Two decimals with a point, whatever the number: 4 becomes "4.00" and 3.1 becomes "3.10".
    // This text is the versao attribute of the batch and later the version of the nfeProc.
    FPVersaoServico = FloatParaTexto(versao, '.', "0.00");
}

// The version is tested first, so at 4.00 FPLayout plays no part. Below 4.00 the choice rests on
// the FPLayout that DefinirURLDoLote has just set.
void TNFeWebServiceLote::DefinirServicoEActionDoLote(TLayOut LayoutAutorizacao, const std::string& ServicoRecepcao) {
    if (VersaoDFChamada() == TdfeVersaoDF::ve400) {
        DefinirServicoEActionDaTabela(true);
    } else if (FPLayout == LayoutAutorizacao) {
        DefinirServicoEActionDaTabela(false);
    } else {
        FPServico = MontarUrlWsdl() + ServicoRecepcao;
        FPSoapAction = FPServico;
    }
}

// The result points into the collection, which keeps ownership; it is valid until that invoice is
// deleted or the collection cleared.
NotaFiscal* TNFeWebServiceLote::NotaDoProtocolo(const TProtNFeCollectionItem& Prot) {
    // A protocol that could not be read belongs to no invoice.
    const std::string chave = SomenteDigitos(Prot.chNFe);
    // Without the test for an empty key, a protocol with no chNFe would match an invoice whose
    // NumID is also empty.
    if (chave.empty() || !Prot.Erro.empty()) return nullptr;
    for (int i = 0; i < FNotasFiscais.Count(); ++i)
        if (FNotasFiscais.Items(i).NumID() == chave) return &FNotasFiscais.Items(i);
    return nullptr;
}

// A missing digVal counts as no difference, so a protocol without a digest is still applied.
bool TNFeWebServiceLote::DigestDiferente(NotaFiscal& Nota, const TProtNFeCollectionItem& Prot) {
    // Base64 is case-sensitive: the digests are compared exactly.
    return FPConfiguracoes.Geral().GetValidarDigest() && !Prot.digVal.empty() &&
           Prot.digVal != Nota.NFe().signature.DigestValue;
}

// Changes nothing in the invoice. False means there is no authorisation to protect, or that the
// answer is itself a confirmation; it does not say the answer was applied.
bool TNFeWebServiceLote::ManterAutorizacao(NotaFiscal& Nota, const TProtNFeCollectionItem& Prot) {
    if (!Nota.Confirmada() || TFscNFe::CstatConfirmada(Prot.cStat)) return false;
    RegistrarMsgLog("NF-e " + Nota.NumID() + " já autorizada (protocolo " + TextoVisivel(Nota.NFe().procNFe.nProt) +
                        "): a resposta " + std::to_string(Prot.cStat) + " - " + TextoVisivel(Prot.xMotivo) +
                        " não substitui a autorização",
                    false);
    return true;
}

// Valem holds pointers into Protocolos, so the reply object must outlive the result.
TNFeWebServiceLote::TProtocolosDaResposta TNFeWebServiceLote::SepararProtocolos(
    const TProtNFeCollection& Protocolos) {
    TProtocolosDaResposta r;
    // One flag per protocol, with the same index as the collection.
    const std::vector<bool> valem = ProtocolosQueValem(Protocolos, &TFscNFe::CstatConfirmada);
    for (int i = 0; i < Protocolos.Count(); ++i) {
        const TProtNFeCollectionItem& p = Protocolos.Items(i);
        if (valem[static_cast<size_t>(i)]) {
            r.Valem.push_back(&p);
            continue;
        }
        // Positions count from 1 in the messages: index 0 is "protNFe 1".
        const std::string posicao = "protNFe " + std::to_string(i + 1) + " da resposta";
        std::string linha;
        if (!p.Erro.empty()) {
            linha = p.Erro + " (" + posicao + ")";
        } else {
            // The answer that stands for the key instead of this one.
            const TProtNFeCollectionItem* vale = nullptr;
            // Looks for the standing answer with the same trimmed key, to name it in the line.
            // With 100 and 204 for one key, the line for 204 says that 100 and its protocol number
            // stand.
            for (int j = 0; j < Protocolos.Count() && !vale; ++j)
                if (valem[static_cast<size_t>(j)] && core::Trim(Protocolos.Items(j).chNFe) == core::Trim(p.chNFe))
                    vale = &Protocolos.Items(j);
            linha = "Resposta desconsiderada para a chave " + TextoVisivel(p.chNFe) + ": " + std::to_string(p.cStat) +
                    " - " + TextoVisivel(p.xMotivo) + " (" + posicao + "); vale a resposta " +
                    (vale ? std::to_string(vale->cStat) + ", protocolo " + TextoVisivel(vale->nProt) : std::string("?")) +
                    ", dada à mesma chave nesta resposta";
        }
        // The leading line break lets the caller append Avisos straight after the reason; with no
        // line to report it stays empty.
        r.Avisos += "\r\n" + linha;
        RegistrarMsgLog(linha, false);
    }
    return r;
}

void TNFeWebServiceLote::AplicarProtocolo(NotaFiscal& Nota, const TProtNFeCollectionItem& Prot,
                                          TdfeTipoAmbiente tpAmb, const std::string& verAplic) {
    // These fields are overwritten without looking at what they held, so a caller must first
    // settle whether the answer may replace an existing authorisation.
    TProcNFe& proc = Nota.NFe().procNFe;
    proc.tpAmb = tpAmb;
    proc.verAplic = verAplic;
    proc.chNFe = Prot.chNFe;
    proc.dhRecbto = Prot.dhRecbto;
    proc.dhRecbtoFuso = Prot.dhRecbtoFuso;
    proc.nProt = Prot.nProt;
    proc.digVal = Prot.digVal;
    proc.cStat = Prot.cStat;
    proc.xMotivo = Prot.xMotivo;
    proc.XML_prot = Prot.XMLprotNFe;
    // An answer outside the confirmed group stops here: procNFe is filled, but the XML and the
    // files stay as they were.
    if (!TFscNFe::CstatConfirmada(Prot.cStat)) return;

    // The signed invoice as signed, and the protocol as the authority sent it.
    TProcNFe wrapper;
    // Read before SetXMLOriginal below, because XMLAssinado follows that text. The declaration is
    // removed because XML allows one only at the very start of a document, and here the invoice
    // becomes an inner element of nfeProc.
    wrapper.XML_NFe = RemoverDeclaracaoXML(Nota.XMLAssinado());
    wrapper.XML_prot = Prot.XMLprotNFe;
    wrapper.Versao = FPVersaoServico;
    AplicarOpcoesGerador(wrapper.Gerador.Opcoes);
    if (!wrapper.GerarXML()) {
        std::string alertas;
        for (const std::string& a : wrapper.Gerador.ListaDeAlertas) alertas += a + "\r\n";
        throw EFscNFeException("Não foi possível montar o nfeProc do documento " + SomenteDigitos(Prot.chNFe) +
                               ":\r\n" + alertas);
    }
    // From here XMLOriginal is the nfeProc, and it is this text that the saving below writes.
    Nota.SetXMLOriginal(wrapper.Gerador.ArquivoFormatoXML);

    const TArquivosConfNFe& arq = FPConfiguracoesNFe.Arquivos();
    // With the setting for processed invoices alone, Processada reads the cStat stored above, so
    // this test has to come after the fields are filled.
    if (!arq.GetSalvar() || (arq.GetSalvarApenasNFeProcessadas() && !Nota.Processada())) return;
    const std::string proprio = Nota.CalcularNomeArquivoCompleto();
    // A file already on disk under NomeArq is rewritten in place, so the copy the invoice was
    // loaded from gains its protocol too. If that name is not the key's own, the invoice is also
    // saved under the key name.
    if (!Nota.NomeArq().empty() && core::FileExists(Nota.NomeArq()))
        FPNFeOwner.GravarNoCaminho(Nota.NomeArq(), Nota.XMLOriginal(), true);
    if (Nota.NomeArq() != proprio) Nota.GravarXML();
}

// ===========================================================================
// TNFeRecepcao

TNFeRecepcao::TNFeRecepcao(TFscNFe& AOwner, TNotasFiscais& ANotasFiscais)
    : TNFeWebServiceLote(AOwner, ANotasFiscais) {
    // Inside a constructor a virtual call does not reach a derived class; the qualified name makes
    // that plain.
    TNFeRecepcao::Clear();
}

// FLote and Sincrono are the caller's input and survive. The reply fields are emptied, while
// environment and state take the settings' values until a reply brings its own.
void TNFeRecepcao::Clear() {
    TNFeWebService::Clear();
    const TClienteWebServiceNFe& c = Cliente();
    FPStatus = c.Status;
    FPLayout = TLayOut::LayNfeRecepcao;
    FPArqEnv = std::string(c.ArqEnv);
    // Restored here because MontarPrefixoArquivo replaces it in synchronous calls.
    FPArqResp = std::string(c.ArqResp);
    Fversao.clear();
    FTMed = 0;
    FverAplic.clear();
    FcStat = 0;
    FxMotivo.clear();
    FRecibo.clear();
    FdhRecbto = core::TDateTime();
    FchNFe.clear();
    FTpAmb = FPConfiguracoes.WebServices().GetAmbiente();
    FcUF = FPConfiguracoes.WebServices().GetUFCodigo();
}

// Trimmed on reading, so " 15 " set by the caller is checked, sent and used in file names as "15".
std::string TNFeRecepcao::Lote() const { return core::Trim(FLote); }
std::string TNFeRecepcao::Recibo() const { return core::Trim(FRecibo); }

// The model and version of the batch follow its invoices (the settings when
// none is loaded).
TdfeModeloDF TNFeRecepcao::ModeloDoLote() {
    if (FNotasFiscais.Count() == 0) return FPConfiguracoesNFe.Geral().GetModeloDF();
    bool ok = false;
    const TdfeModeloDF m = StrToTdfeModeloDF(ok, std::to_string(FNotasFiscais.Items(0).NFe().Ide.modelo));
    return ok ? m : FPConfiguracoesNFe.Geral().GetModeloDF();
}

// Decides how the reply is read, not what is asked for. An NF-e at 2.00 with Sincrono set is still
// read as asynchronous, while an NFC-e is read as synchronous at any version.
bool TNFeRecepcao::LeituraSincrona() {
    if (!Sincrono) return false;
    return !(ModeloDoLote() == TdfeModeloDF::moNFe &&
             TdfeVersaoDFToDbl(VersaoDFChamada()) < TdfeVersaoDFToDbl(TdfeVersaoDF::ve310));
}

void TNFeRecepcao::DefinirURL() { DefinirURLDoLote(TLayOut::LayNfeAutorizacao, TLayOut::LayNfeRecepcao); }

void TNFeRecepcao::DefinirServicoEAction() { DefinirServicoEActionDoLote(TLayOut::LayNfeAutorizacao, "NfeRecepcao2"); }

void TNFeRecepcao::DefinirDadosMsg() {
    // The batch number becomes idLote and names the saved files.
    if (!SoDigitos(Lote()) || Lote().size() > 15)
        return LevantarErro("Número do lote inválido: \"" + Lote() + "\" (de 1 a 15 dígitos).");

    const TdfeVersaoDF versao = VersaoDFChamada();
    std::string dados = "<enviNFe xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" +
                        FPVersaoServico + "\"><idLote>" + Lote() + "</idLote>";
    // An NF-e at 2.00 on the older reception layout goes without indSinc; FPLayout must therefore
    // be set already.
    if (FPLayout == TLayOut::LayNfeAutorizacao || ModeloDoLote() == TdfeModeloDF::moNFCe ||
        versao == TdfeVersaoDF::ve310 || versao == TdfeVersaoDF::ve400)
        dados += std::string("<indSinc>") + (Sincrono ? "1" : "0") + "</indSinc>";
    for (int i = 0; i < FNotasFiscais.Count(); ++i) {
        // XMLAssinado signs an unsigned invoice at this point, so a signing failure surfaces while
        // the body is being built, before anything is sent.
        const std::string& assinado = FNotasFiscais.Items(i).XMLAssinado();
        // Takes the text from after "<NFe" up to "</NFe>" and puts the tags back, which keeps the
        // element's attributes and leaves out the declaration and anything around the invoice. The
        // signed content is copied as text, not generated again, so its signature still matches.
        dados += "<NFe" + TextoEntre(assinado, "<NFe", "</NFe>") + "</NFe>";
    }
    dados += "</enviNFe>";

    // The size is in bytes, so an accented letter in UTF-8 counts as two. 512,000 bytes pass;
    // 512,001 are refused, and the message shows 500 Kbytes because the division drops the
    // remainder.
    if (dados.size() > kTamanhoMaximoLote) {
        FPDadosMsg.clear();
        FRecibo.clear();
        // Never sent, also when the log handler takes the error.
        return LevantarErro("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                            std::to_string(dados.size() / 1024) + " Kbytes");
    }
    FPDadosMsg = dados;
    // The receipt of an earlier batch must not be taken for this one's if the call fails before a
    // reply is read.
    FRecibo.clear();
}

bool TNFeRecepcao::TratarResposta() {
    // As many protocols as a batch reply may carry: another answer for a
    // key sent is reported, never a reason to lose the authorisation.
    FPRetWS = ExtrairDocumentoSoap(FPRetornoWS, "retEnviNFe", {"protNFe", kMaximoNotasPorLote});
    TretEnvNFe ret;
    ret.Leitor.Arquivo = FPRetWS;
    // On an unreadable reply the status fields keep their earlier values and FPMsg alone carries
    // the reason.
    if (FPRetWS.empty() || !ret.LerXml()) {
        FPMsg = "Resposta do envio do lote não reconhecida: o documento retEnviNFe não foi encontrado ou não pôde "
                "ser lido.";
        return false;
    }

    Fversao = ret.versao;
    FTpAmb = ret.tpAmb;
    FverAplic = ret.verAplic;
    FcUF = ret.cUF;
    FRecibo = ret.infRec.nRec;
    FdhRecbto = ret.infRec.dhRecbto;

    // An asynchronous reply only acknowledges the batch: its own status and mean time are kept,
    // and no invoice is touched.
    if (!LeituraSincrona()) {
        FcStat = ret.cStat;
        FxMotivo = ret.xMotivo;
        FTMed = ret.infRec.tMed;
        FPMsg = TextoVisivel(FxMotivo);
        return FcStat == 103;
    }

    // The call's figures come from the protocol that stands, never from one
    // that could not be read or that another answer for its key replaced;
    // those are reported after the reason.
    const TProtocolosDaResposta protocolos = SepararProtocolos(ret.ProtNFe);
    const TProtNFeCollectionItem* prot = protocolos.Valem.empty() ? nullptr : protocolos.Valem.front();
    // The protocol's status wins over the batch's: 104 for the batch with 100 in the protocol
    // gives 100. Without a standing protocol, as when the whole batch is refused, the batch's
    // status remains.
    FcStat = prot && prot->cStat > 0 ? prot->cStat : ret.cStat;
    FxMotivo = prot && !prot->xMotivo.empty() ? prot->xMotivo : ret.xMotivo;
    FPMsg = TextoVisivel(FxMotivo) + protocolos.Avisos;
    FchNFe = prot ? prot->chNFe : std::string();
    // A protocol without a date leaves the one taken from the receipt group above.
    if (prot && !prot->dhRecbto.IsZero()) FdhRecbto = prot->dhRecbto;
    // Both levels have to agree: the batch processed and the protocol's own code in the processed
    // group.
    if (!(ret.cStat == 104 && prot && TFscNFe::CstatProcessado(prot->cStat))) {
        // A refusal leaves the invoice as it was; an authorised one says so
        // in the log.
        if (NotaFiscal* nota = prot ? NotaDoProtocolo(*prot) : nullptr) ManterAutorizacao(*nota, *prot);
        return false;
    }

    NotaFiscal* nota = NotaDoProtocolo(*prot);
    // The batch was processed even if its key matches no loaded invoice, so the call succeeds with
    // nothing to update.
    if (!nota) return true;
    // Compared before the protocol is applied, so a mismatch leaves the invoice's procNFe, XML and
    // files unchanged.
    if (DigestDiferente(*nota, *prot))
        throw EFscNFeException("DigestValue do documento " + SomenteDigitos(prot->chNFe) + " não confere.");
    AplicarProtocolo(*nota, *prot, ret.tpAmb, ret.verAplic);
    return true;
}

// The synchronous form shows the key where the asynchronous one shows the receipt and mean time.
// Texts that came from the reply pass through TextoVisivel before they enter the log.
std::string TNFeRecepcao::MontarMsgLog() {
    const std::string ambiente = TdfeTipoAmbienteToStr(FTpAmb);
    if (LeituraSincrona())
        return "Versão Layout: " + TextoVisivel(Fversao) + " \r\nAmbiente: " + ambiente +
               " \r\nVersão Aplicativo: " + TextoVisivel(FverAplic) + " \r\nStatus Código: " + std::to_string(FcStat) +
               " \r\nStatus Descrição: " + TextoVisivel(FxMotivo) +
               " \r\nUF: " + CodigoParaSiglaUF(FcUF) + " \r\ndhRecbto: " + DataHoraOuVazio(FdhRecbto) +
               " \r\nchNFe: " + TextoVisivel(FchNFe) + " \r\n";
    return "Versão Layout: " + TextoVisivel(Fversao) + " \r\nAmbiente: " + ambiente +
           " \r\nVersão Aplicativo: " + TextoVisivel(FverAplic) + " \r\nStatus Código: " + std::to_string(FcStat) +
           " \r\nStatus Descrição: " + TextoVisivel(FxMotivo) + " \r\nUF: " + CodigoParaSiglaUF(FcUF) +
           " \r\nRecibo: " + TextoVisivel(FRecibo) + " \r\nRecebimento: " + DataHoraOuVazio(FdhRecbto) +
           " \r\nTempo Médio: " + std::to_string(FTMed) + " \r\n";
}

// Besides returning the prefix, this sets the ending of the reply file in synchronous calls.
// FRecibo is empty until a reply is read, so before that the prefix is the batch number;
// afterwards, a reply with a receipt gives the receipt's digits and "pro-rec".
std::string TNFeRecepcao::MontarPrefixoArquivo() {
    if (!Sincrono) return Lote();
    const std::string recibo = SomenteDigitos(Recibo());
    if (!recibo.empty()) {
        FPArqResp = "pro-rec";
        return recibo;
    }
    FPArqResp = "pro-lot";
    return Lote();
}

} // namespace nfe
