#include "nfe/services/FscNFeNotasFiscais.h"

#include <cctype>
#include <new>
#include <sstream>

#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeLayoutTXT.h"
#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeNFeNaoGuardados.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeConsulta.h"
#include "nfe/services/FscNFeRegrasNegocios.h"
#include "receipt/FscNFeDANFEClass.h"

namespace nfe {

namespace {

// The name with its extension replaced (the last "." of the file part).
std::string TrocarExtensao(const std::string& nome, const std::string& extensao) {
    const size_t barra = nome.find_last_of("/\\");
    const size_t ponto = nome.rfind('.');
    if (ponto == std::string::npos || (barra != std::string::npos && ponto < barra)) return nome + extensao;
    return nome.substr(0, ponto) + extensao;
}

// The first Signature element after infNFe, tags included.
std::string ElementoAssinatura(const std::string& xml) {
    const size_t inf = xml.find("</infNFe>");
    const size_t ini = inf == std::string::npos ? inf : xml.find("<Signature", inf);
    const size_t fim = ini == std::string::npos ? ini : xml.find("</Signature>", ini);
    return fim == std::string::npos ? std::string() : xml.substr(ini, fim + 12 - ini);
}

bool TemPasta(const std::string& nome) { return nome.find_first_of("/\\") != std::string::npos; }

std::string JuntarLinhas(const std::vector<std::string>& linhas) {
    std::string r;
    for (const std::string& l : linhas) r += l + "\r\n";
    return r;
}

// Plain text (no XML declaration) written atomically; a failure goes
// through the component's error routine.
bool GravarTexto(TFscNFe& comp, const std::string& arquivo, const std::string& texto) {
    try {
        const std::string pasta = core::ExtractFilePath(arquivo);
        if (!pasta.empty() && !core::DirectoryExists(pasta)) core::ForceDirectories(pasta);
        core::WriteFileAtomic(arquivo, texto);
        return true;
    } catch (const std::exception& e) {
        comp.GerarException("Erro ao salvar.", &e);
        return false;
    }
}

// The layout version of the invoice ("3.10") when that layout has no TXT
// form, else the empty text.
std::string VersaoSemTXT(const TNFe& nfe) {
    const std::string versao = core::Copy(nfe.infNFe.GetVersaoStr(), 9, 4);
    return CarregarLayoutTXT(versao).empty() ? versao : std::string();
}

// A TXT form asked of a layout without one: refused through the component's
// error routine; false when the log handler marked it handled.
bool RecusarTXT(TFscNFe& comp, const std::string& versao) {
    comp.GerarException("O leiaute " + versao + " da NF-e não tem formato TXT: nada foi gravado.");
    return false;
}

// An invoice read from a document that generating it again would not give
// back as read is never signed: the signed document would lack what the
// model has no place for, or carry a value the writer wrote otherwise. The
// message names each, and says what differs.
void RecusarElementosNaoGuardados(const TNFe& nfe) {
    const std::vector<TNaoGuardado>& lista = nfe.infNFe.NaoGuardados;
    if (lista.empty()) return;
    std::string perdidos, mudados;
    for (const TNaoGuardado& n : lista) {
        if (n.Tipo == TNaoGuardado::TTipo::DeixadoDeFora && n.Gerado.empty())
            perdidos += (perdidos.empty() ? "" : ", ") + n.Caminho;
        else
            mudados += (mudados.empty() ? "" : "; ") + DescreverNaoGuardado(n);
    }
    std::string msg = "NF-e " + SomenteDigitos(nfe.infNFe.ID) + " não assinada: gerado de novo, o documento lido não "
                                                               "voltaria como foi lido.";
    if (!perdidos.empty())
        msg += " Elementos que o modelo não guarda e que a geração deixaria de fora: " + perdidos + ".";
    if (!mudados.empty()) msg += " O que a geração escreveria de outra forma: " + mudados + ".";
    throw EFscNFeException(msg);
}

bool NomeDeTag(std::string_view nome) {
    if (nome.empty()) return false;
    for (char c : nome) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || u >= 0x80 || c == '_' || c == ':' || c == '-' || c == '.')) return false;
    }
    return !std::isdigit(static_cast<unsigned char>(nome[0]));
}

// The first start tag of the text (declarations, comments and processing
// instructions passed over): its name, or empty when the text has none.
std::string PrimeiroElemento(std::string_view texto, size_t de = 0) {
    for (size_t p = TLeitor::ProximaMarca(texto, de); p != std::string_view::npos;) {
        const TLeitor::TPeca peca = TLeitor::PecaEm(texto, p);
        if (peca.Tipo == TLeitor::TPeca::TTipo::Abertura)
            return NomeDeTag(peca.Nome) ? std::string(peca.Nome) : std::string();
        if (peca.Fim <= p) break;
        p = TLeitor::ProximaMarca(texto, peca.Fim);
    }
    return {};
}

// Why a text from which no invoice can be cut holds none, in the user's
// words.
std::string PorQueSemNFe(std::string_view texto) {
    if (texto.starts_with("\xEF\xBB\xBF")) texto.remove_prefix(3);
    texto = core::TrimView(texto);
    if (texto.empty()) return "o texto está vazio";
    const std::string raiz = PrimeiroElemento(texto);
    if (raiz.empty()) return "o texto não é um documento XML";
    const std::string_view local = TLeitor::NomeLocal(raiz);
    if (local == "NFe" || local == "nfeProc" || local == "procNFe")
        return "o documento <" + raiz + "> acaba antes do fim da NFe (</NFe>); o texto está incompleto";
    return "o documento é <" + raiz + ">, não uma NF-e (NFe, nfeProc ou procNFe)";
}

receipt::TFscNFeDANFEClass& ExigirDANFE(TFscNFe& comp) {
    receipt::TFscNFeDANFEClass* danfe = comp.GetDANFE();
    if (!danfe) throw EFscNFeException("Componente DANFE não associado.");
    return *danfe;
}

} // namespace

// ===========================================================================
// NotaFiscal

NotaFiscal::NotaFiscal(TNotasFiscais& Collection)
    : FCollection(Collection),
      FNFe(std::make_unique<TNFe>()),
      FNFeW(std::make_unique<TNFeW>(*FNFe)),
      FNFeR(std::make_unique<TNFeR>(*FNFe)) {
    TConfiguracoesNFe& conf = Conf();
    TNFe& nfe = *FNFe;
    nfe.Ide.modelo = std::stoi(TdfeModeloDFToStr(conf.Geral().GetModeloDF()));
    nfe.infNFe.SetVersao(TdfeVersaoDFToDbl(conf.Geral().GetVersaoDF()));
    nfe.Ide.tpNF = TdfeTipoNFe::tnSaida;
    nfe.Ide.indPag = TdfeIndicadorPagamento::ipVista;
    nfe.Ide.verProc = "FscNFe";
    nfe.Ide.tpAmb = conf.WebServices().GetAmbiente();
    nfe.Ide.tpEmis = conf.Geral().GetFormaEmissao();
    if (receipt::TFscNFeDANFEClass* danfe = Owner().GetDANFE()) nfe.Ide.tpImp = danfe->TipoDANFE;
    nfe.Emit.EnderEmit.xPais = "BRASIL";
    nfe.Emit.EnderEmit.cPais = 1058;
    nfe.Emit.EnderEmit.nro = "SEM NUMERO";
    nfe.Dest.EnderDest.xPais = "BRASIL";
    nfe.Dest.EnderDest.cPais = 1058;
}

NotaFiscal::~NotaFiscal() {
    FNFeW.reset();
    FNFeR.reset();
    FNFe.reset();
}

TFscNFe& NotaFiscal::Owner() const { return FCollection.FscNFe(); }

TConfiguracoesNFe& NotaFiscal::Conf() const { return Owner().Configuracoes(); }

void NotaFiscal::SetXMLOriginal(const std::string& AValue) {
    FXMLOriginal = ConverterParaXMLUTF8(AValue);
    FXMLAssinado = XmlAssinado(FXMLOriginal) ? FXMLOriginal : std::string();
}

const std::string& NotaFiscal::XMLAssinado() {
    if (FXMLAssinado.empty()) Assinar();
    return FXMLAssinado;
}

bool NotaFiscal::Confirmada() const { return TFscNFe::CstatConfirmada(FNFe->procNFe.cStat); }
bool NotaFiscal::Processada() const { return TFscNFe::CstatProcessado(FNFe->procNFe.cStat); }
bool NotaFiscal::Cancelada() const { return TFscNFe::CstatCancelada(FNFe->procNFe.cStat); }
const std::string& NotaFiscal::Msg() const { return FNFe->procNFe.xMotivo; }
std::string NotaFiscal::NumID() const { return SomenteDigitos(FNFe->infNFe.ID); }

void NotaFiscal::AplicarOpcoes(TNFeW& w) const {
    const TGeralConfNFe& geral = Conf().Geral();
    w.Gerador.Opcoes.FormatoAlerta = geral.GetFormatoAlerta();
    w.Gerador.Opcoes.RetirarAcentos = geral.GetRetirarAcentos();
    w.Gerador.Opcoes.RetirarEspacos = geral.GetRetirarEspacos();
    w.Gerador.Opcoes.IdentarXML = geral.GetIdentarXML();
}

std::string NotaFiscal::GerarXML() {
    const std::string idAnterior = FNFe->infNFe.ID;
    AplicarOpcoes(*FNFeW);
    // Dated fields take this component's offset, whatever other components
    // on other threads use.
    TUsarTimeZoneConf fuso(Conf().WebServices().GetTimeZoneConf());
    FNFeW->Opcoes.GerarTXTSimultaneamente = false;
    FNFeW->GerarXml();
    SetXMLOriginal(FNFeW->Gerador.ArquivoFormatoXML);
    if (!FNomeArq.empty() && FNFe->infNFe.ID != idAnterior)
        FNomeArq = CalcularNomeArquivoCompleto("", core::ExtractFilePath(FNomeArq));
    FAlertas = JuntarLinhas(FNFeW->Gerador.ListaDeAlertas);
    return FXMLOriginal;
}

std::string NotaFiscal::GerarTXT() {
    const std::string idAnterior = FNFe->infNFe.ID;
    AplicarOpcoes(*FNFeW);
    TUsarTimeZoneConf fuso(Conf().WebServices().GetTimeZoneConf());
    FNFeW->Opcoes.GerarTXTSimultaneamente = true;
    FNFeW->GerarXml();
    FNFeW->Opcoes.GerarTXTSimultaneamente = false;
    SetXMLOriginal(FNFeW->Gerador.ArquivoFormatoXML);
    if (!FNomeArq.empty() && FNFe->infNFe.ID != idAnterior)
        FNomeArq = CalcularNomeArquivoCompleto("", core::ExtractFilePath(FNomeArq));
    FAlertas = JuntarLinhas(FNFeW->Gerador.ListaDeAlertas);
    return FNFeW->Gerador.ArquivoFormatoTXT;
}

bool NotaFiscal::LerXML(const std::string& AXML) {
    SetXMLOriginal(AXML);
    // The reader decodes entities field by field; the text goes in as it is.
    FNFeR->Leitor.Arquivo = FXMLOriginal;
    // A code outside the tables, a value out of range or a document cut
    // short is never loaded as something else: the load fails naming it.
    // Every failure of the reader (no Id, a date that is no date, a
    // document too large) is the invoice's one exception.
    bool lido = false;
    try {
        lido = FNFeR->LerXml();
    } catch (const EFscDFeException&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw EFscNFeException("XML da NF-e com problemas de leitura:\n" + std::string(e.what()));
    }
    if (!lido) throw EFscNFeException(FNFeR->MensagemDeFalha());
    return true;
}

void NotaFiscal::Assinar() {
    platform::TDFeSSL& ssl = Owner().SSL();
    TNFe& nfe = *FNFe;
    // 0. Nothing the document read carried may leave it silently.
    RecusarElementosNaoGuardados(nfe);
    // 1. The certificate must be the issuer's company.
    try {
        ssl.ValidarCNPJCertificado(nfe.Emit.CNPJCPF);
    } catch (const EFscDFeException&) {
        throw;
    } catch (const std::exception& e) {
        throw EFscDFeException(e.what());
    }

    // 2-4.
    const std::string xml = ConverterParaXMLUTF8(GerarXML());
    const std::string assinado = ssl.Assinar(xml, "NFe", "infNFe");
    FXMLAssinado = assinado;
    FXMLOriginal = assinado;

    // 5. The signature read back, so that every later generation writes it.
    TLeitor leitor;
    leitor.Grupo = assinado;
    nfe.signature.URI = leitor.rAtributo("URI=", "Reference").AsString();
    nfe.signature.DigestValue = leitor.rCampo(TdfeTipoCampo::tcStr, "DigestValue").AsString();
    nfe.signature.SignatureValue = leitor.rCampo(TdfeTipoCampo::tcStr, "SignatureValue").AsString();
    nfe.signature.X509Certificate = leitor.rCampo(TdfeTipoCampo::tcStr, "X509Certificate").AsString();

    // 6. NFC-e: the QR code (outside the signed element), then the XML again.
    if (nfe.Ide.modelo == 65 && Conf().Geral().GetIncluirQRCodeXMLNFCe()) {
        const std::string destinatario = !core::Trim(nfe.Dest.idEstrangeiro).empty()
                                             ? core::Trim(nfe.Dest.idEstrangeiro)
                                             : core::Trim(nfe.Dest.CNPJCPF);
        nfe.infNFeSupl.qrCode = Owner().GetURLQRCode(
            nfe.Ide.cUF, nfe.Ide.tpAmb, NumID(), destinatario, nfe.Ide.dEmi, nfe.Total.ICMSTot.vNF,
            nfe.Total.ICMSTot.vICMS, nfe.signature.DigestValue, nfe.infNFe.GetVersao());
        if (nfe.infNFe.GetVersao() >= 4)
            nfe.infNFeSupl.urlChave = Owner().GetURLConsultaNFCe(nfe.Ide.cUF, nfe.Ide.tpAmb, nfe.infNFe.GetVersao());
        GerarXML();
        // The Signature element goes back exactly as the signer wrote it:
        // with indentation on, the template would put blanks inside
        // SignedInfo, which is signed as it stands.
        const std::string assinatura = ElementoAssinatura(assinado);
        const size_t ini = FXMLOriginal.find("<Signature");
        const size_t fim = ini == std::string::npos ? ini : FXMLOriginal.find("</Signature>", ini);
        if (!assinatura.empty() && fim != std::string::npos)
            SetXMLOriginal(FXMLOriginal.substr(0, ini) + assinatura + FXMLOriginal.substr(fim + 12));
    }

    // 7.
    const TArquivosConfNFe& arq = Conf().Arquivos();
    if (arq.GetSalvar() && !arq.GetSalvarApenasNFeProcessadas()) {
        // The file the invoice was loaded from or saved to, the program's
        // own path, or the default one.
        const std::string nome = !FNomeArq.empty() ? FNomeArq : CalcularNomeArquivoCompleto();
        Owner().GravarNoCaminho(nome, FXMLAssinado, true);
    }
}

void NotaFiscal::Validar() {
    const std::string texto = !FXMLAssinado.empty() ? FXMLAssinado : FXMLOriginal;
    const TNFe& nfe = *FNFe;
    bool ok = false;
    const TdfeVersaoDF versao = DblToTdfeVersaoDF(ok, nfe.infNFe.GetVersao());
    const TdfeModeloDF modelo = StrToTdfeModeloDF(ok, std::to_string(nfe.Ide.modelo));
    const TLayOut layout = TFscNFe::EhAutorizacao(versao, modelo, nfe.Ide.cUF) ? TLayOut::LayNfeAutorizacao
                                                                                 : TLayOut::LayNfeRecepcao;

    // Only the NFe element, whatever wraps it and however its tag is
    // written ("<NFe xmlns=...>", or "<NFe>" in an nfeProc that declares
    // the namespace).
    const std::string elemento = ElementoNFe(texto);
    const std::string nfeXml = elemento.empty() ? texto : ObterDeclaracaoXML(texto) + elemento;

    const std::string schema = Owner().GerarNomeArqSchema(layout, nfe.infNFe.GetVersao());
    std::string erro;
    bool valido = false;
    if (schema.empty())
        erro = "Schema do layout " + TLayOutToStr(layout) + " não encontrado.";
    else
        valido = Owner().SSL().Validar(nfeXml, schema, erro);
    if (valido) return;

    FErroValidacao = "Falha na validação dos dados da nota: " + std::to_string(nfe.Ide.nNF) + " (número da nota; chave " +
                     NumID() + ")\r\n" + FAlertas;
    FErroValidacaoCompleto = FErroValidacao + "\r\n" + erro;
    throw EFscNFeException(Conf().Geral().GetExibirErroSchema() ? FErroValidacaoCompleto : FErroValidacao);
}

bool NotaFiscal::VerificarAssinatura() {
    const std::string texto = !FXMLAssinado.empty() ? FXMLAssinado : FXMLOriginal;
    std::string erro;
    const bool ok = Owner().SSL().VerificarAssinatura(texto, erro, "infNFe");
    if (!ok)
        FErroValidacao = "Falha na validação da assinatura da nota: " + std::to_string(FNFe->Ide.nNF) + "\r\n" + erro;
    return ok;
}

std::string NotaFiscal::ObterPastaPadrao() {
    TArquivosConfNFe& arq = Conf().Arquivos();
    const core::TDateTime data = arq.GetEmissaoPathNFe() ? FNFe->Ide.dEmi : core::Now();
    return IncluirBarraFinal(arq.GetPathNFe(data, FNFe->Emit.CNPJCPF, FNFe->Ide.modelo));
}

std::string NotaFiscal::CalcularNomeArquivoCompleto(std::string NomeArquivo, std::string PathArquivo) {
    if (NomeArquivo.empty()) {
        const std::string id = NumID();
        if (id.empty()) throw EFscNFeException("ID Inválido. Impossível Salvar XML");
        NomeArquivo = id + "-nfe.xml";
    }
    if (TemPasta(NomeArquivo)) return NomeArquivo;
    PathArquivo = PathArquivo.empty() ? ObterPastaPadrao() : IncluirBarraFinal(PathArquivo);
    return PathArquivo + NomeArquivo;
}

bool NotaFiscal::GravarXML(const std::string& NomeArquivo, const std::string& PathArquivo) {
    if (FXMLOriginal.empty()) GerarXML();
    FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
    return Owner().GravarNoCaminho(FNomeArq, FXMLOriginal, true);
}

bool NotaFiscal::GravarTXT(const std::string& NomeArquivo, const std::string& PathArquivo) {
    if (const std::string versao = VersaoSemTXT(*FNFe); !versao.empty()) return RecusarTXT(Owner(), versao);
    FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
    const std::string txt = GerarTXT();
    // Plain text: no XML declaration goes in front of it.
    return GravarTexto(Owner(), TrocarExtensao(FNomeArq, ".txt"), txt);
}

bool NotaFiscal::GravarStream(std::ostream& AStream) {
    if (auto* memoria = dynamic_cast<std::stringbuf*>(AStream.rdbuf())) return GravarNoBuffer(AStream, *memoria);
    if (FXMLOriginal.empty()) GerarXML();
    AStream.write(FXMLOriginal.data(), static_cast<std::streamsize>(FXMLOriginal.size()));
    AStream.flush();
    return !AStream.fail();
}

bool NotaFiscal::GravarNoBuffer(std::ios& AStream, std::stringbuf& ABuffer) {
    if (FXMLOriginal.empty()) GerarXML();
    // A memory stream opened for reading only takes nothing: it keeps what
    // it holds, and the call fails as a write to it does.
    if (ABuffer.pubseekoff(0, std::ios::cur, std::ios::out) == std::streampos(std::streamoff(-1))) {
        AStream.setstate(std::ios::badbit);
        return false;
    }
    // Emptied first: what the stream held before never stays in front of or
    // behind the invoice.
    ABuffer.str(std::string());
    const auto tamanho = static_cast<std::streamsize>(FXMLOriginal.size());
    if (ABuffer.sputn(FXMLOriginal.data(), tamanho) != tamanho) {
        AStream.setstate(std::ios::badbit);
        return false;
    }
    AStream.clear();
    return true;
}

bool NotaFiscal::ValidarRegrasdeNegocios() {
    // A time read without its offset takes this component's, as the writer
    // gives it.
    TUsarTimeZoneConf fuso(Conf().WebServices().GetTimeZoneConf());
    return nfe::ValidarRegrasdeNegocios(*FNFe, ParametrosRegrasNegocios(Conf()), FErroRegrasdeNegocios);
}

namespace {

// The status query's view of an invoice of the collection.
class TNotaConsultaColecao : public TNotaConsulta {
public:
    explicit TNotaConsultaColecao(NotaFiscal& ANota) : FNota(ANota) {}
    TNFe& NFe() override { return FNota.NFe(); }
    std::string XMLOriginal() const override { return FNota.XMLOriginal(); }
    void SetXMLOriginal(const std::string& AValue) override { FNota.SetXMLOriginal(AValue); }
    std::string NomeArq() const override { return FNota.NomeArq(); }
    std::string CalcularNomeArquivoCompleto() override { return FNota.CalcularNomeArquivoCompleto(); }
    bool GravarXML() override { return FNota.GravarXML(); }

private:
    NotaFiscal& FNota;
};

} // namespace

TNotaConsulta& NotaFiscal::ParaConsulta() {
    if (!FParaConsulta) FParaConsulta = std::make_unique<TNotaConsultaColecao>(*this);
    return *FParaConsulta;
}

void NotaFiscal::Imprimir() { ExigirDANFE(Owner()).ImprimirDANFE(FNFe.get()); }

void NotaFiscal::ImprimirPDF() { ExigirDANFE(Owner()).ImprimirDANFEPDF(FNFe.get()); }

void NotaFiscal::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                             const std::vector<std::string>& sMensagem, bool EnviaPDF,
                             const std::vector<std::string>& sCC, const std::vector<std::string>& Anexos,
                             const std::vector<std::string>& sReplyTo) {
    TFscNFe& comp = Owner();
    if (!comp.GetMAIL()) throw EFscNFeException("Componente de e-mail (TFscMail) não associado");
    std::vector<std::string> anexos = Anexos;
    std::stringstream stream;
    GravarStream(stream);
    if (EnviaPDF) {
        if (receipt::TFscNFeDANFEClass* danfe = comp.GetDANFE()) {
            danfe->ImprimirDANFEPDF(FNFe.get());
            anexos.push_back(IncluirBarraFinal(danfe->GetPathPDF()) + NumID() + "-nfe.pdf");
        }
    }
    comp.EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, &stream, NumID() + "-nfe.xml", sReplyTo);
}

// ===========================================================================
// TNotasFiscais

TNotasFiscais::TNotasFiscais(TFscNFe& AOwner) : FFscNFe(AOwner) {}

NotaFiscal& TNotasFiscais::Items(int Index) {
    if (Index < 0 || Index >= Count())
        throw core::EListError("Índice da lista fora dos limites (" + std::to_string(Index) + ")");
    return *FItens[static_cast<size_t>(Index)];
}

NotaFiscal& TNotasFiscais::Add() {
    FItens.push_back(std::make_unique<NotaFiscal>(*this));
    return *FItens.back();
}

NotaFiscal& TNotasFiscais::Insert(int Index) {
    if (Index < 0 || Index > Count())
        throw core::EListError("Índice da lista fora dos limites (" + std::to_string(Index) + ")");
    auto it = FItens.insert(FItens.begin() + Index, std::make_unique<NotaFiscal>(*this));
    return **it;
}

void TNotasFiscais::Delete(int Index) {
    Items(Index);
    FItens.erase(FItens.begin() + Index);
}

void TNotasFiscais::Clear() { FItens.clear(); }

void TNotasFiscais::GerarNFe() {
    for (auto& n : FItens) n->GerarXML();
}

void TNotasFiscais::Assinar() {
    // None is signed while any of them would lose what it was read with.
    for (auto& n : FItens) RecusarElementosNaoGuardados(n->NFe());
    for (auto& n : FItens) n->Assinar();
}

void TNotasFiscais::Validar() {
    for (auto& n : FItens) n->Validar();
}

bool TNotasFiscais::ValidarRegrasdeNegocios(std::string& Erros) {
    Erros.clear();
    bool ok = true;
    for (auto& n : FItens) {
        if (!n->ValidarRegrasdeNegocios()) {
            ok = false;
            Erros += n->ErroRegrasdeNegocios() + "\r\n";
        }
    }
    return ok;
}

NotaFiscal* TNotasFiscais::LocalizarPorChave(const std::string& Chave) {
    if (Chave.empty()) return nullptr;
    for (auto& n : FItens)
        if (n->NumID() == Chave) return n.get();
    return nullptr;
}

bool TNotasFiscais::VerificarAssinatura(std::string& Erros) {
    Erros.clear();
    if (FItens.empty()) {
        Erros = "Nenhuma NFe carregada";
        return false;
    }
    bool ok = true;
    for (auto& n : FItens) {
        if (!n->VerificarAssinatura()) {
            ok = false;
            Erros += n->ErroValidacao() + "\r\n";
        }
    }
    return ok;
}

void TNotasFiscais::Imprimir() { ExigirDANFE(FFscNFe).ImprimirDANFE(); }
void TNotasFiscais::ImprimirCancelado() { ExigirDANFE(FFscNFe).ImprimirDANFECancelado(); }
void TNotasFiscais::ImprimirResumido() { ExigirDANFE(FFscNFe).ImprimirDANFEResumido(); }
void TNotasFiscais::ImprimirPDF() { ExigirDANFE(FFscNFe).ImprimirDANFEPDF(); }
void TNotasFiscais::ImprimirResumidoPDF() { ExigirDANFE(FFscNFe).ImprimirDANFEResumidoPDF(); }

int TNotasFiscais::CarregarDoTexto(const std::string& Texto, bool AGerarNFe, const std::string& Origem) {
    // UTF-8 throughout: a UTF-8 declaration is dropped, other texts stay.
    std::string resto = TemDeclaracaoUTF8(Texto) ? RemoverDeclaracaoXML(Texto) : Texto;
    const auto recusar = [&](const std::string& motivo) {
        throw EFscNFeException("Nenhuma NF-e carregada" + Origem + ": " + motivo + ".");
    };
    if (resto.find("</NFe>") == std::string::npos) recusar(PorQueSemNFe(resto));
    // A text that is not well-formed XML holds no document to read: it is
    // refused whole, naming where.
    if (const std::string falha = TLeitor::FalhaDeFormacao(Texto); !falha.empty())
        recusar("documento XML mal formado, " + falha);
    int adicionadas = 0;
    while (resto.find("</NFe>") != std::string::npos) {
        // The invoice ends with its NFe, or with the wrapper that closes
        // right after it (nfeProc, procNFe). A wrapper further on belongs to
        // a later invoice: a bare NFe followed by an nfeProc gives two.
        const size_t fimNFe = resto.find("</NFe>");
        size_t fim = fimNFe + 6;
        for (const char* fecho : {"</nfeProc>", "</procNFe>"}) {
            const size_t w = resto.find(fecho, fimNFe);
            if (w != std::string::npos && resto.find("<NFe", fimNFe) > w) {
                fim = w + std::char_traits<char>::length(fecho);
                break;
            }
        }
        const std::string parte = resto.substr(0, fim);
        resto = core::Trim(resto.substr(fim));
        NotaFiscal& nota = Add();
        ++adicionadas;
        try {
            nota.LerXML(parte);
            if (AGerarNFe) nota.GerarXML();
        } catch (...) {
            // A text that cannot be read whole loads nothing: no invoice
            // half read stays in the collection.
            FItens.erase(FItens.end() - adicionadas, FItens.end());
            throw;
        }
    }
    // What follows the last invoice may close a wrapper (a batch's
    // enviNFe); an element that begins there is an invoice cut short or
    // another document, and the text is refused whole.
    if (const std::string seguinte = PrimeiroElemento(resto); !seguinte.empty()) {
        FItens.erase(FItens.end() - adicionadas, FItens.end());
        recusar("depois da última NF-e inteira o texto traz <" + seguinte +
                ">, que não acaba em uma NFe inteira; o texto está incompleto ou não é só de NF-e");
    }
    return adicionadas;
}

bool TNotasFiscais::LoadFromString(const std::string& AXMLString, bool AGerarNFe) {
    CarregarDoTexto(AXMLString, AGerarNFe, "");
    return Count() > 0;
}

bool TNotasFiscais::LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe) {
    const int antes = Count();
    const std::string origem = " do arquivo " + CaminhoArquivo;
    std::string texto;
    if (core::DirectoryExists(CaminhoArquivo) || !core::TryReadFileBytes(CaminhoArquivo, texto))
        throw EFscNFeException("Nenhuma NF-e carregada" + origem + ": não foi possível ler o arquivo.");
    const int adicionadas = CarregarDoTexto(texto, AGerarNFe, origem);
    // The file's name goes only to an invoice that was alone in it: the file
    // is later rewritten with that invoice's nfeProc, which would otherwise
    // replace the other invoices it held.
    if (adicionadas == 1) FItens[static_cast<size_t>(antes)]->SetNomeArq(CaminhoArquivo);
    return Count() > 0;
}

bool TNotasFiscais::LoadFromStream(std::istream& AStream, bool AGerarNFe) {
    AStream.clear();
    AStream.seekg(0);
    std::ostringstream conteudo;
    // A stream with nothing to read leaves the text empty: the load is
    // refused as an empty text.
    if (AStream.rdbuf()) conteudo << AStream.rdbuf();
    return LoadFromString(conteudo.str(), AGerarNFe);
}

bool TNotasFiscais::GravarXML(const std::string& PathNomeArquivo) {
    std::string nome = core::ExtractFileName(PathNomeArquivo);
    const std::string pasta = core::ExtractFilePath(PathNomeArquivo);
    // One file name for several invoices would keep only the last one.
    if (Count() > 1) nome.clear();
    for (auto& n : FItens)
        if (!n->GravarXML(nome, pasta)) return false;
    return true;
}

bool TNotasFiscais::GravarTXT(const std::string& PathNomeArquivo) {
    if (FItens.empty()) return false;
    // One invoice without a TXT form refuses the whole file.
    for (auto& n : FItens)
        if (const std::string versao = VersaoSemTXT(n->NFe()); !versao.empty()) return RecusarTXT(FFscNFe, versao);
    std::vector<std::string> linhas{"NOTA FISCAL|" + std::to_string(Count())};
    for (auto& n : FItens) {
        const std::string txt = n->GerarTXT();
        if (!txt.empty()) linhas.push_back(txt);
    }
    std::string arquivo = PathNomeArquivo;
    if (arquivo.empty())
        arquivo = IncluirBarraFinal(FFscNFe.Configuracoes().Arquivos().GetPathSalvar()) + "NFe.TXT";
    std::string texto;
    for (const std::string& l : linhas) {
        texto += l;
        if (texto.size() < 2 || texto.compare(texto.size() - 2, 2, "\r\n") != 0) texto += "\r\n";
    }
    return GravarTexto(FFscNFe, arquivo, texto);
}

} // namespace nfe
