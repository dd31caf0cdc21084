#pragma once
// The authorisation services of the test SOAP server: batch reception
// (enviNFe, NFeAutorizacao4) and batch result (consReciNFe,
// NFeRetAutorizacao4), over the strict routes of TSoapTestServer.
//
// Each invoice of a batch is checked the way the authority does:
//  - its XML-DSig on infNFe, verified by Debian's xmlsec1 against the test
//    CA: one Signature after infNFe, one Reference to "#" + the Id, one
//    X509Certificate (the signer's leaf);
//  - the signer certificate's CNPJ root equals the issuer's;
//  - the access key's check digit (modulus 11);
//  - ide/tpAmb equals the environment of the service.
// A failed check gives that invoice a rejection protocol (297 signature,
// 213 certificate of another company, 502 key, 252 environment).
//
// Replies: indSinc 1 with one invoice gives 104 with its protNFe at once;
// otherwise 103 with a receipt number, and the result query answers 105
// (in process) the scripted number of times, then 104 with one protNFe per
// invoice, each carrying the DigestValue the invoice was signed with as
// digVal (or a scripted override), the scripted cStat (100 by default) and
// xMotivo, between the scripted extra protocols. A batch above 500 KB gives 214, a scripted batch code (225 ...)
// replaces the reception, and an unknown receipt gives 106.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/SoapTestServer.h"

namespace peers {

class TAutorizacaoTeste {
public:
    // Installs both routes on the server. acPem: the CA the invoices'
    // signer certificates must chain to; tpAmb: the service's environment.
    TAutorizacaoTeste(TSoapTestServer& servidor, const std::string& caminhoAutorizacao,
                      const ExigenciasSoap& exigenciasAutorizacao, const std::string& caminhoRetAutorizacao,
                      const ExigenciasSoap& exigenciasRetAutorizacao, const std::string& acPem,
                      const std::string& tpAmb = "2");
    TAutorizacaoTeste(const TAutorizacaoTeste&) = delete;
    TAutorizacaoTeste& operator=(const TAutorizacaoTeste&) = delete;

    // ---- Script (set before the requests).
    // Result queries answered 105 before the 104 of each batch.
    void DefinirProcessando(int vezes);
    // Code of the next batch receptions instead of 103/104 (0: none).
    void DefinirCStatLote(int cStat, const std::string& xMotivo);
    // Protocol of one key: code and reason (default 100, "Autorizado o uso
    // da NF-e"); the reason is escaped by the server.
    void DefinirProtocolo(const std::string& chave, int cStat, const std::string& xMotivo);
    // digVal sent for one key instead of its DigestValue.
    void DefinirDigVal(const std::string& chave, const std::string& digVal);
    // Texts put, as given, before the first protNFe and after the last of
    // every later reply that carries protocols (synchronous reception and
    // batch result): more protNFe elements, such as a second answer for a
    // key or one that cannot be read.
    void DefinirProtocolosAMais(const std::string& antes, const std::string& depois);
    // The next batch reception is answered only after this delay (the batch
    // is stored all the same, as the authority would).
    void DefinirAtrasoEnvio(int ms);
    // The next batch reception is answered with this HTTP status and a SOAP
    // fault, the batch discarded.
    void DefinirHttpEnvio(int status);

    // ---- What happened.
    // The receipt of the last batch received asynchronously.
    std::string UltimoRecibo() const;
    // One line per invoice that failed a check: "<key>: <reason>".
    std::vector<std::string> Recusas() const;

private:
    struct Protocolo {
        std::string chave, digVal, nProt, xMotivo;
        int cStat = 100;
    };
    struct Lote {
        std::vector<Protocolo> protocolos;
        int consultas = 0;
    };

    RespostaRoteirizada TratarEnvio(const RequisicaoRecebida& req);
    RespostaRoteirizada TratarConsulta(const RequisicaoRecebida& req);
    // The protocol of one NFe element (its checks done).
    Protocolo ConferirNFe(const std::string& nfe);
    static std::string ProtNFe(const Protocolo& p, const std::string& tpAmb);

    TSoapTestServer& FServidor;
    std::string FAcPem;
    std::string FTpAmb;
    mutable std::mutex FMutex;
    int FProcessando = 0;
    int FCStatLote = 0;
    std::string FXMotivoLote;
    std::string FAntes, FDepois;
    int FAtrasoEnvio = 0;
    int FHttpEnvio = 0;
    std::map<std::string, std::pair<int, std::string>> FProtocolos;
    std::map<std::string, std::string> FDigVal;
    std::map<std::string, Lote> FLotes;
    std::vector<std::string> FRecusas;
    std::string FUltimoRecibo;
    long long FSequencia = 0;
};

} // namespace peers
