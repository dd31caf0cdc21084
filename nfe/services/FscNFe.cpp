#include "nfe/services/FscNFe.h"

#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/FscNFeAdministrarCSC.h"
#include "nfe/services/FscNFeConsulta.h"
#include "nfe/services/FscNFeEnvEvento.h"
#include "nfe/services/FscNFeConsNFeDest.h"
#include "nfe/services/FscNFeDistribuicaoDFe.h"
#include "nfe/services/FscNFeDownloadNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeCCeNFe.h"
#include "nfe/services/dfeXmlRecebido.h"
#include "nfe/services/dfeDownloadNFe.h"
#include "nfe/services/dfeRetConsReciNFe.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "receipt/FscNFeDANFEClass.h"

// Only virtual members of the printer base (and the inline reader of its
// link) are called here, so this library needs no symbol of the receipt
// library.

namespace nfe {

TFscNFe::TFscNFe() {
    Configuracoes();
    FNotasFiscais = std::make_unique<TNotasFiscais>(*this);
    FEventoNFe = std::make_unique<TEventoNFe>();
    FCartaCorrecao = std::make_unique<TCartaCorrecao>();
    FDownloadNFe = std::make_unique<TDownload>();
    FWebServices = std::make_unique<TWebServices>(*this, FDownloadNFe->Download());
    // A status query brings the loaded invoice with its key up to date.
    FWebServices->Consulta().LocalizarNota = [this](const std::string& Chave) -> TNotaConsulta* {
        NotaFiscal* n = FNotasFiscais ? FNotasFiscais->LocalizarPorChave(Chave) : nullptr;
        return n ? &n->ParaConsulta() : nullptr;
    };
}

TFscNFe::~TFscNFe() {
    if (receipt::TFscNFeDANFEClass* impressora = FDANFE) {
        FDANFE = nullptr;
        impressora->Notification(this);
    }
    FWebServices.reset();
    FNotasFiscais.reset();
    FDownloadNFe.reset();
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
// National queries, download, distribution and CSC

template <typename Cliente>
bool TFscNFe::ExecutarCliente(Cliente& C) {
    const bool ok = C.Executar();
    // A failure the log handler took inside the call was reported there.
    if (!ok && !C.ErroTratado())
        GerarException(C.Msg().empty() ? "Falha em " + C.ClassName() + ": resposta sem motivo." : C.Msg());
    return ok;
}

bool TFscNFe::ExecutarConsulta(TNFeConsulta& Consulta) {
    if (Consulta.Executar()) return true;
    if (Consulta.ErroTratado()) return false;
    // A readable reply answers the query, whatever it says (217: the
    // authority does not know the key); one that could not be read is a
    // failed call.
    if (Consulta.cStat() != 0) return true;
    GerarException(Consulta.Msg().empty() ? "Falha na consulta da chave " + Consulta.NFeChave() + "."
                                          : Consulta.Msg());
    return false;
}

bool TFscNFe::ConsultaNFeDest(const std::string& CNPJ, TdfeIndicadorNFe IndNFe, TdfeIndicadorEmissor IndEmi,
                              const std::string& ultNSU) {
    TNFeConsNFeDest& c = WebServices().ConsNFeDest();
    c.CNPJ = CNPJ;
    c.indNFe = IndNFe;
    c.indEmi = IndEmi;
    c.ultNSU = ultNSU;
    return ExecutarCliente(c);
}

bool TFscNFe::Download() { return ExecutarCliente(WebServices().DownloadNFe()); }

bool TFscNFe::AdministrarCSC(const std::string& ARaizCNPJ, TdfeIndOperacao AIndOP, int AIdCSC,
                             const std::string& ACodigoCSC) {
    TAdministrarCSCNFCe& c = WebServices().AdministrarCSCNFCe();
    c.RaizCNPJ = ARaizCNPJ;
    c.indOP = AIndOP;
    c.idCsc = AIdCSC;
    c.codigoCsc = ACodigoCSC;
    return ExecutarCliente(c);
}

bool TFscNFe::DistribuicaoDFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU,
                              const std::string& ANSU, const std::string& AchNFe) {
    TDistribuicaoDFe& c = WebServices().DistribuicaoDFe();
    c.cUFAutor = AcUFAutor;
    c.CNPJCPF = ACNPJCPF;
    c.ultNSU = AultNSU;
    c.NSU = ANSU;
    c.chNFe = AchNFe;
    return ExecutarCliente(c);
}

bool TFscNFe::DistribuicaoDFePorUltNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AultNSU) {
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, AultNSU, "", "");
}

bool TFscNFe::DistribuicaoDFePorNSU(int AcUFAutor, const std::string& ACNPJCPF, const std::string& ANSU) {
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, "", ANSU, "");
}

bool TFscNFe::DistribuicaoDFePorChaveNFe(int AcUFAutor, const std::string& ACNPJCPF, const std::string& AchNFe) {
    return DistribuicaoDFe(AcUFAutor, ACNPJCPF, "", "", AchNFe);
}

// ---------------------------------------------------------------------------
// Print forwards

// ---------------------------------------------------------------------------
// Batch submission, status query and voiding

bool TFscNFe::Enviar(const std::string& ALote, bool Imprimir, bool Sincrono) {
    FErroImpressao.clear();
    TNotasFiscais& notas = NotasFiscais();
    if (notas.Count() <= 0) {
        GerarException("ERRO: Nenhuma NF-e adicionada ao Lote");
        return false;
    }
    if (notas.Count() > kMaximoNotasPorLote) {
        GerarException("ERRO: Conjunto de NF-e transmitidas (máximo de " + std::to_string(kMaximoNotasPorLote) +
                       " NF-e) excedido. Quantidade atual: " +
                       std::to_string(notas.Count()));
        return false;
    }
    notas.Assinar();
    notas.Validar();
    const bool resultado = WebServices().Envia(ALote, Sincrono);
    if (resultado && Imprimir && FDANFE) {
        const bool umaSo = FDANFE->ClassName() == "TFscNFeDANFERaveCB";
        for (int i = 0; i < notas.Count(); ++i) {
            NotaFiscal& nota = notas.Items(i);
            if (!nota.Confirmada()) continue;
            try {
                nota.Imprimir();
            } catch (const std::exception& e) {
                // The authority's answer and the saved nfeProc stand: the
                // failure is reported apart, and the others still print.
                const std::string linha = "Falha na impressão da NF-e " + nota.NumID() + " (autorizada): " + e.what();
                FErroImpressao += (FErroImpressao.empty() ? "" : "\r\n") + linha;
                bool tratado = false;
                FazerLog("ERRO: " + linha, tratado);
            }
            if (umaSo) break;
        }
    }
    return resultado;
}

bool TFscNFe::Consultar(const std::string& AChave) {
    TNotasFiscais& notas = NotasFiscais();
    if (notas.Count() == 0 && AChave.empty()) {
        GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!");
        return false;
    }
    TNFeConsulta& consulta = WebServices().Consulta();
    if (!AChave.empty()) {
        // An invalid key is refused before anything changes.
        consulta.SetNFeChave(AChave);
        // The invoice of that key, when loaded, is the one brought up to
        // date; other loaded invoices are dropped only when each is on disk,
        // never silently lost.
        if (!notas.LocalizarPorChave(SomenteDigitos(AChave))) {
            for (int i = 0; i < notas.Count(); ++i) {
                NotaFiscal& n = notas.Items(i);
                const std::string arquivo = n.NomeArq().empty() ? n.CalcularNomeArquivoCompleto() : n.NomeArq();
                if (!core::FileExists(arquivo)) {
                    GerarException("ERRO: A NF-e " + n.NumID() +
                                   " carregada não foi salva; salve-a ou retire-a antes de consultar outra chave.");
                    return false;
                }
            }
            notas.Clear();
        }
        return ExecutarConsulta(consulta);
    }
    // A failed query ends the operation: the log handler took it, and the
    // result says so.
    for (int i = 0; i < notas.Count(); ++i) {
        consulta.SetNFeChave(notas.Items(i).NumID());
        if (!ExecutarConsulta(consulta)) return false;
    }
    return true;
}

bool TFscNFe::Inutilizar(const std::string& ACNPJ, const std::string& AJustificativa, int AAno, int ASerie,
                         int ANumInicial, int ANumFinal) {
    return WebServices().Inutiliza(ACNPJ, AJustificativa, AAno, Configuracoes().Geral().GetModeloDFCodigo(), ASerie,
                                   ANumInicial, ANumFinal);
}

// ---------------------------------------------------------------------------
// Events

namespace {

// The issuer of a loaded invoice, CNPJ or CPF; when the invoice holds none,
// the one its key tells.
std::string EmitenteDoEvento(NotaFiscal& Nota) {
    const std::string emitente = core::Trim(Nota.NFe().Emit.CNPJCPF);
    return emitente.empty() ? EmitenteDaChave(Nota.NumID()) : emitente;
}

} // namespace

std::string TFscNFe::ConsultarProtocolo(const std::string& Chave) {
    TNFeConsulta& consulta = WebServices().Consulta();
    consulta.SetNFeChave(Chave);
    if (!consulta.Executar()) {
        if (!consulta.ErroTratado())
            GerarException(consulta.Msg().empty() ? "Falha na consulta da chave " + Chave + "." : consulta.Msg());
        return {};
    }
    // A cancellation needs the authorisation's protocol: an invoice the
    // authority does not know, or already cancelled, has none to give.
    if (CstatCancelada(consulta.cStat()) || consulta.Protocolo().empty()) {
        GerarException("ERRO: NF-e " + Chave + " sem protocolo de autorização para o evento: " +
                       std::to_string(consulta.cStat()) + " - " + TextoVisivel(consulta.XMotivo()));
        return {};
    }
    return consulta.Protocolo();
}

bool TFscNFe::Cancelamento(const std::string& AJustificativa, int64_t ALote) {
    TNotasFiscais& notas = NotasFiscais();
    if (notas.Count() == 0) {
        GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
        return false;
    }
    for (int i = 0; i < notas.Count(); ++i) {
        NotaFiscal& nota = notas.Items(i);
        const std::string chave = nota.NumID();
        const std::string protocolo = ConsultarProtocolo(chave);
        // The failure was reported and the log handler took it: no event
        // goes out without the authorisation's protocol.
        if (protocolo.empty()) return false;
        EventoNFe().Evento.Clear();
        TInfEvento& inf = EventoNFe().Evento.Add().InfEvento;
        // The author is the invoice's issuer, by CNPJ or by CPF.
        inf.CNPJ = EmitenteDoEvento(nota);
        int orgao = 0;
        const std::string uf = chave.substr(0, 2);
        if (uf.size() == 2 && TodosDigitos(uf)) orgao = std::stoi(uf);
        inf.SetcOrgao(orgao);
        inf.dhEvento = core::Now();
        inf.tpEvento = TdfeTpEvento::teCancelamento;
        inf.chNFe = chave;
        inf.detEvento.nProt = protocolo;
        inf.detEvento.xJust = AJustificativa;
        // A failure while signing, sending or reading keeps its own message:
        // the reply's reason of an earlier call would hide what went wrong.
        if (!EnviarEvento(ALote)) return false;
        // Only a cancellation the authority registered (on time or late)
        // cancels the invoice; any other answer is a refusal.
        const TRetInfEvento& r = EventoNFe().Evento.Items(0).RetInfEvento;
        if (r.cStat != 135 && r.cStat != 155) {
            GerarException(MotivoComCodigoEChave(r.xMotivo, r.cStat, chave));
            return false;
        }
    }
    return true;
}

bool TFscNFe::EnviarEvento(int64_t idLote) {
    TInfEventoCollection& eventos = EventoNFe().Evento;
    if (eventos.Count() == 0) {
        GerarException("ERRO: Nenhum Evento adicionado ao Lote");
        return false;
    }
    if (eventos.Count() > 20) {
        GerarException("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
                       std::to_string(eventos.Count()));
        return false;
    }
    TNFeEnvEvento& envio = WebServices().EnvEvento();
    envio.idLote = idLote;
    TNotasFiscais& notas = NotasFiscais();
    for (size_t i = 0; i < eventos.Count(); ++i) {
        TInfEvento& inf = eventos.Items(i).InfEvento;
        if (inf.nSeqEvento == 0) inf.nSeqEvento = 1;
        inf.tpAmb = Configuracoes().WebServices().GetAmbiente();
        const std::string chave = SomenteDigitos(inf.chNFe);
        // An event must name its invoice: taking the first loaded one
        // would send the event for an invoice the caller never meant.
        if (chave.empty()) {
            GerarException("ERRO: Evento " + std::to_string(i + 1) + " sem a chave da NF-e (chNFe).");
            return false;
        }
        if (notas.Count() == 0) continue;
        NotaFiscal* nota = notas.LocalizarPorChave(chave);
        if (!nota) {
            GerarException("Não existe NFe com a chave [" + chave + "] carregada");
            return false;
        }
        if (core::Trim(inf.CNPJ).empty()) inf.CNPJ = EmitenteDoEvento(*nota);
        if (inf.tpEvento == TdfeTpEvento::teCancelamento && core::Trim(inf.detEvento.nProt).empty()) {
            inf.detEvento.nProt = nota->NFe().procNFe.nProt;
            if (inf.detEvento.nProt.empty()) {
                inf.detEvento.nProt = ConsultarProtocolo(inf.chNFe);
                if (inf.detEvento.nProt.empty()) return false;
            }
        }
    }
    const bool ok = envio.Executar();
    if (!ok && !envio.ErroTratado())
        GerarException(envio.Msg().empty() ? "Falha no envio do lote de eventos." : envio.Msg());
    return ok;
}

bool TFscNFe::EnviarCartaCorrecao(int64_t idLote) {
    TInfEventoCollection& eventos = EventoNFe().Evento;
    eventos.Clear();
    cce::TInfEventoCollection& cartas = CartaCorrecao().CCe().Evento;
    for (size_t i = 0; i < cartas.Count(); ++i) {
        const cce::TInfEvento& c = cartas.Items(i).InfEvento;
        TInfEvento& inf = eventos.Add().InfEvento;
        inf.id = c.id;
        inf.SetcOrgao(c.cOrgao);
        inf.tpAmb = c.tpAmb;
        inf.CNPJ = c.CNPJ;
        inf.chNFe = c.chNFe;
        inf.dhEvento = c.dhEvento;
        inf.nSeqEvento = c.nSeqEvento;
        inf.SetversaoEvento(c.versaoEvento);
        inf.detEvento.versao = c.detEvento.versao;
        inf.detEvento.descEvento = c.detEvento.descEvento;
        inf.detEvento.SetxCondUso(c.detEvento.xCondUso());
        inf.detEvento.xCorrecao = c.detEvento.xCorrecao;
        inf.tpEvento = TdfeTpEvento::teCCe;
    }
    return EnviarEvento(idLote);
}

void TFscNFe::EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto,
                                const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                                const std::vector<std::string>& Anexos, const std::vector<std::string>& sReplyTo) {
    receipt::TFscNFeDANFEClass* d = DANFEObrigatorio();
    if (!d) return;
    if (EventoNFe().Evento.Count() == 0) {
        GerarException("ERRO: Nenhum Evento carregado para enviar por e-mail.");
        return;
    }
    std::vector<std::string> anexos = Anexos;
    d->ImprimirEVENTOPDF(nullptr);
    const TInfEvento& inf = EventoNFe().Evento.Items(0).InfEvento;
    anexos.push_back(IncluirBarraFinal(d->GetPathPDF()) + SomenteDigitos(inf.id.empty() ? inf.MontarId() : inf.id) +
                     "-procEventoNFe.pdf");
    EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, nullptr, "", sReplyTo);
}

receipt::TFscNFeDANFEClass* TFscNFe::DANFEObrigatorio() {
    if (!FDANFE) GerarException("Componente DANFE não associado.");
    return FDANFE;
}

void TFscNFe::ImprimirEvento() {
    if (receipt::TFscNFeDANFEClass* d = DANFEObrigatorio()) d->ImprimirEVENTO(nullptr);
}

void TFscNFe::ImprimirEventoPDF() {
    if (receipt::TFscNFeDANFEClass* d = DANFEObrigatorio()) d->ImprimirEVENTOPDF(nullptr);
}

void TFscNFe::ImprimirInutilizacao() {
    if (receipt::TFscNFeDANFEClass* d = DANFEObrigatorio()) d->ImprimirINUTILIZACAO(nullptr);
}

void TFscNFe::ImprimirInutilizacaoPDF() {
    if (receipt::TFscNFeDANFEClass* d = DANFEObrigatorio()) d->ImprimirINUTILIZACAOPDF(nullptr);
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
