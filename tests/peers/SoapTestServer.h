#pragma once
// HTTPS SOAP 1.2 test server standing in for the tax authorities' services.
// Listens on an ephemeral loopback port, requires a client certificate
// signed by the given CA, routes requests by path to scripted replies and
// logs every request it received. Only POST is served; an unknown path gets
// 404 with a SOAP fault. Routes made with RotaSoap check every request
// strictly (content type and action, an envelope libxml2 parses without
// recovery, namespaces, Header, the client certificate's CNPJ) and answer a
// refused one with HTTP 500 and a SOAP fault; RotaStatusServico is the
// status service on top of those checks.
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}
struct x509_st;

namespace peers {

struct RespostaRoteirizada {
    int Status = 200;
    std::string Corpo;
    std::string ContentType = "application/soap+xml; charset=utf-8";
    int AtrasoMs = 0;   // wait this long before answering (cut short by Parar)
};

struct RequisicaoRecebida {
    std::string Caminho;
    std::string ContentType;
    std::string Corpo;
    std::string CertificadoCliente;   // the client certificate's subject, one line
    std::string CNPJCliente;          // the client certificate's CNPJ (otherName 2.16.76.1.3.3, else CN)
    // Filled on the routes with strict checks:
    std::string Acao;                 // the action parameter of the content type
    std::string Documento;            // the request document inside the body element
    std::string Cabecalho;            // the header element, when there was one
    std::string Falha;                // why the request was refused (empty when accepted)
};

// What a route with strict checks demands of every request. A request that
// fails any check gets HTTP 500 with a SOAP fault, and its Falha says why.
struct ExigenciasSoap {
    // Expected action parameter of the content type (empty: none may come).
    std::string Acao;
    // xmlns of the body element (and of the header element).
    std::string NamespaceServico;
    // nfeCabecMsg with cUF and versaoDados (layouts below 4.00); at 4.00 the
    // envelope may have no Header at all.
    bool ComCabecalho = false;
    std::string ElementoCorpo = "nfeDadosMsg";
    // Expected CNPJ of the client certificate (empty: any certificate of the CA).
    std::string CNPJCliente;
};

// Checks a request the way the strict routes do: the content type
// (application/soap+xml, charset utf-8, the action), an envelope that
// libxml2 parses without recovery, no DTD, the SOAP 1.2 namespace, the
// Header only when demanded, one body element in the service's namespace
// holding exactly one document. Returns the reason of the first failure, or
// "" and the parts in req (Acao, Documento, Cabecalho).
std::string ConferirRequisicaoSoap(const std::string& contentType, const std::string& corpo,
                                   const ExigenciasSoap& exigencias, RequisicaoRecebida& req);

// CNPJ of a certificate: the ICP-Brasil otherName 2.16.76.1.3.3, else the
// digits after the last ":" of the common name.
std::string CNPJDoCertificado(const x509_st* certificado);

// A reply made from the accepted request.
using TratadorSoap = std::function<RespostaRoteirizada(const RequisicaoRecebida&)>;

// Reply of the status route.
struct RespostaStatusServico {
    int cStat = 107;
    std::string xMotivo = "Servico em Operacao";
    std::string versao = "4.00";
    bool ComTMed = true;
    long long tMed = 1;
    std::string dhRecbto = "2024-06-10T10:15:00-03:00";
    std::string dhRetorno;   // empty: not sent
    std::string xObs;        // empty: not sent
    // The document as escaped text inside nfeResultMsg instead of as XML.
    bool ComoTextoEscapado = false;
    // Envelope prefix of the reply ("soap" also proves it is read by namespace).
    std::string PrefixoEnvelope = "soap";
};

// The retConsStatServ reply inside a SOAP 1.2 envelope, the request's tpAmb
// and cUF echoed.
std::string RespostaStatusServicoSoap(const RespostaStatusServico& r, const std::string& tpAmb, const std::string& cUF);

// What the authority remembers between requests: the invoices it
// authorised (with the protNFe it gave), the ones it cancelled (with the
// cancellation's procEventoNFe) and the voided number ranges (by their
// identifier). Tests prime it; the submission and event routes feed it.
class TMemoriaSefaz {
public:
    void Autorizar(const std::string& chave, const std::string& protNFe);
    void Cancelar(const std::string& chave, const std::string& procEventoNFe);
    // Empty texts when the key is unknown (resp. not cancelled).
    std::string ProtNFe(const std::string& chave) const;
    std::string ProcEventoCancelamento(const std::string& chave) const;
    // True the first time an identifier is voided, false when it already was.
    bool Inutilizar(const std::string& id);

private:
    mutable std::mutex FMutex;
    std::map<std::string, std::string> FAutorizadas;
    std::map<std::string, std::string> FCanceladas;
    std::vector<std::string> FInutilizadas;
};

// A protNFe 4.00 of the key as the authority writes it (cStat 100 unless
// given), with digVal and nProt.
std::string ProtNFeDeTeste(const std::string& chave, const std::string& digVal, const std::string& nProt,
                           int cStat = 100, const std::string& xMotivo = "Autorizado o uso da NF-e");
// The procEventoNFe of a cancellation of the key registered with 135.
std::string ProcEventoCancelamentoDeTeste(const std::string& chave, const std::string& nProtCancelamento,
                                          const std::string& nProtAutorizacao);

class TSoapTestServer {
public:
    // certPem/keyPem: the server's certificate and key. acClientes: the CA
    // file client certificates must chain to; empty accepts clients without
    // a certificate.
    TSoapTestServer(const std::string& certPem, const std::string& keyPem, const std::string& acClientes);
    ~TSoapTestServer();
    TSoapTestServer(const TSoapTestServer&) = delete;
    TSoapTestServer& operator=(const TSoapTestServer&) = delete;

    // Every request to the path gets this reply.
    void Rota(const std::string& caminho, const RespostaRoteirizada& resposta);
    // Requests to the path get these replies in order; the last one repeats.
    void Roteiro(const std::string& caminho, const std::vector<RespostaRoteirizada>& respostas);
    // A route with the strict checks; an accepted request is answered by the
    // handler.
    void RotaSoap(const std::string& caminho, const ExigenciasSoap& exigencias, TratadorSoap tratador);
    // The service status route (consStatServ): besides the strict checks, the
    // request must hold tpAmb 1 or 2, a known two-digit cUF and xServ
    // "STATUS" in the NF-e namespace with a versao attribute; the reply is
    // retConsStatServ as configured.
    void RotaStatusServico(const std::string& caminho, const ExigenciasSoap& exigencias,
                           const RespostaStatusServico& resposta = {});
    // A route of one of the other services (register, recipient query,
    // download, CSC, distribution): besides the strict checks, the request
    // document must be named documentoPedido (or, inside nfeDadosMsg, hold
    // it) in the NF-e namespace; the reply is the document the handler
    // gives, in nfeResultMsg inside a SOAP 1.2 envelope with the prefix.
    void RotaDocumento(const std::string& caminho, const ExigenciasSoap& exigencias,
                       const std::string& documentoPedido,
                       std::function<std::string(const RequisicaoRecebida&)> documentoResposta,
                       const std::string& prefixoEnvelope = "soap");

    // The invoice status query (consSitNFe): besides the strict checks, the
    // request must hold tpAmb 1 or 2, xServ "CONSULTAR" and a 44-digit key;
    // the reply is retConsSitNFe 100 with the stored protNFe for an
    // authorised key, 101 with it and the cancellation's procEventoNFe for a
    // cancelled one, 217 for a key the memory does not know.
    void RotaConsultaProtocolo(const std::string& caminho, const ExigenciasSoap& exigencias);
    // The number-range voiding (inutNFe): besides the strict checks, the
    // signature on infInut must verify (xmlsec1, the clients' CA), its Id
    // must be the one its fields make, the last number not below the first
    // and the justification at least 15 characters. The reply is retInutNFe
    // 102 echoing the request's fields, or 563 for a range already voided.
    void RotaInutilizacao(const std::string& caminho, const ExigenciasSoap& exigencias);
    TMemoriaSefaz& Memoria() { return FMemoria; }

    int Porta() const { return FPorta; }
    // "https://127.0.0.1:<port>" + caminho
    std::string Url(const std::string& caminho) const;
    std::vector<RequisicaoRecebida> Requisicoes() const;
    void LimparRequisicoes();
    void Parar();

private:
    RespostaRoteirizada Proxima(const std::string& caminho, bool& achou);

    std::unique_ptr<httplib::SSLServer> FServidor;
    std::thread FThread;
    int FPorta = 0;
    mutable std::mutex FMutex;
    std::condition_variable FParou;
    bool FParando = false;
    std::map<std::string, std::vector<RespostaRoteirizada>> FRotas;
    struct RotaEstrita {
        ExigenciasSoap Exigencias;
        TratadorSoap Tratador;
    };
    std::map<std::string, RotaEstrita> FRotasEstritas;
    std::vector<RequisicaoRecebida> FRequisicoes;
    std::string FAcClientes;
    TMemoriaSefaz FMemoria;
};

// A SOAP 1.2 envelope around the body text.
std::string EnvelopeSoap12(const std::string& corpo);
// An envelope of the SOAP version's namespace with the prefix around the
// body text.
std::string EnvelopeSoap(const std::string& prefixo, const std::string& namespaceSoap, const std::string& corpo);

// The bytes compressed by the system's gzip and encoded by its base64 (run
// as processes on a temporary file), as a docZip or procNFeZip carries
// them. Raises std::runtime_error when a tool fails.
std::string GZipBase64DoSistema(const std::string& dados);

} // namespace peers
