/*
 * Plays the batch authorisation side of a tax authority over SOAP for tests. TratarEnvio parses a
 * batch, has ConferirNFe judge each invoice, then answers with the protocol at once or stores the
 * batch under a receipt number that TratarConsulta later looks up. Outcomes are settled when the
 * batch arrives, so a query only replays them after an adjustable number of "still processing"
 * answers. The Definir methods script failures and odd answers, and they share their state with
 * the handlers under FMutex, which is not recursive and so must not be held when calling
 * ConferirNFe.
 */
#include "tests/peers/AutorizacaoTestServer.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "tests/common/Processo.h"

namespace peers {

namespace {

constexpr const char* kNFe = "http://www.portalfiscal.inf.br/nfe";
constexpr const char* kDSig = "http://www.w3.org/2000/09/xmldsig#";
// One fixed reception time for every answer, so the same input gives the same dhRecbto from run to
// run.
constexpr const char* kDhRecbto = "2024-06-10T10:15:00-03:00";
// 512000 bytes, measured on the SOAP document; a batch of exactly that size is still accepted, as
// the test in TratarEnvio is a strict greater-than.
constexpr size_t kTamanhoMaximoLote = 500u * 1024u;

struct DocDel {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDel>;

// Null stands for both malformed XML and a document with a DTD, so callers need one check only.
// Parsing never fetches anything from the network and prints no errors.
DocPtr Ler(const std::string& texto) {
    DocPtr doc(xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (doc && doc->intSubset) return nullptr;
    return doc;
}

// Compares the namespace address, not the prefix, so a prefixed element matches as well as one
// under a default xmlns. An element in no namespace never matches.
bool E(const xmlNode* n, const char* nome, const char* ns) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST nome) == 0 && n->ns &&
           xmlStrcmp(n->ns->href, BAD_CAST ns) == 0;
}

// A null parent gives an empty list, which lets callers go on from a failed parse without checking
// first. The pointers belong to the document and die with it.
std::vector<const xmlNode*> Filhos(const xmlNode* pai, const char* nome, const char* ns) {
    std::vector<const xmlNode*> r;
    for (const xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
        if (E(c, nome, ns)) r.push_back(c);
    return r;
}

// Every element of that name below the node, at any depth.
void Descendentes(const xmlNode* pai, const char* nome, const char* ns, std::vector<const xmlNode*>& r) {
    for (const xmlNode* c = pai ? pai->children : nullptr; c; c = c->next) {
        if (E(c, nome, ns)) r.push_back(c);
        Descendentes(c, nome, ns, r);
    }
}

std::string Texto(const xmlNode* n) {
    if (!n) return {};
    // xmlNodeGetContent returns an allocated copy that the caller must release with xmlFree; the
    // unique_ptr does so once the string has been built.
    std::unique_ptr<xmlChar, decltype(xmlFree)> t(xmlNodeGetContent(n), xmlFree);
    return t ? reinterpret_cast<const char*>(t.get()) : std::string();
}

// Exactly one such child is required: a repeated field gives an empty string just like an absent
// one, so both fail the caller's checks.
std::string TextoFilho(const xmlNode* pai, const char* nome) {
    const auto f = Filhos(pai, nome, kNFe);
    return f.size() == 1 ? Texto(f[0]) : std::string();
}

// A missing attribute and an empty one both come back as an empty string.
std::string Atributo(const xmlNode* n, const char* nome) {
    std::unique_ptr<xmlChar, decltype(xmlFree)> v(xmlGetProp(n, BAD_CAST nome), xmlFree);
    return v ? reinterpret_cast<const char*>(v.get()) : std::string();
}

// Both bounds are inclusive. Comparing with '0' and '9' keeps the result independent of the
// locale.
bool SoDigitos(const std::string& s, size_t min, size_t max) {
    if (s.size() < min || s.size() > max) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Enough for element text only: quotes are left as they are, so the result must not be put inside
// an attribute value.
std::string Escapar(const std::string& s) {
    std::string r;
    for (char c : s) {
        if (c == '&') r += "&amp;";
        else if (c == '<') r += "&lt;";
        else if (c == '>') r += "&gt;";
        else r += c;
    }
    return r;
}

// The check digit of the first 43 digits of a key (modulus 11, weights 2 to 9).
int DigitoChave(const std::string& chave) {
    // Weights run from the right: position 42 has weight 2, position 35 has weight 9, and position
    // 34 starts again at 2. Needs at least 43 characters, all digits. For 42 zeros and a 1, soma
    // is 2 and the digit is 11 - 2 = 9.
    int soma = 0, peso = 2;
    for (int i = 42; i >= 0; --i) {
        soma += (chave[static_cast<size_t>(i)] - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits, so both map to 0.
    return resto < 2 ? 0 : 11 - resto;
}

// Copies the node into a document of its own. An invoice usually inherits xmlns from the batch
// element around it, and the copy makes libxml2 declare that namespace on the new root, without
// which the text would no longer be in the NF-e namespace.
std::string Serializar(const xmlNode* no) {
    DocPtr novo(xmlNewDoc(BAD_CAST "1.0"));
    xmlNode* copia = xmlDocCopyNode(const_cast<xmlNode*>(no), novo.get(), 1);
    xmlDocSetRootElement(novo.get(), copia);
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buf(xmlBufferCreate(), &xmlBufferFree);
    // Level 0 and format 0 add no indentation: extra white space inside the signed element would
    // change its digest and break the signature.
    xmlNodeDump(buf.get(), novo.get(), copia, 0, 0);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())), xmlBufferLength(buf.get()));
}

// The signature verified by Debian's xmlsec1 against the CA.
bool VerificarComXmlsec1(const std::string& nfe, const std::string& acPem) {
    // Must be a writable array, as mkstemp replaces the XXXXXX with the name it created.
    char nome[] = "/tmp/pdv-autorizacao-XXXXXX";
    const int fd = mkstemp(nome);
    if (fd < 0) return false;
    const std::string conteudo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + nfe;
    // A short write counts as failure, so xmlsec1 is never run on a truncated invoice.
    const bool escrito = write(fd, conteudo.data(), conteudo.size()) == static_cast<ssize_t>(conteudo.size());
    close(fd);
    // Without a DTD nothing marks Id as an identifier, so --id-attr names infNFe as the element
    // whose Id the signature's "#NFe..." reference points to. If xmlsec1 does not end with 0, for
    // whatever reason, the signature counts as not verified.
    const bool ok = escrito && pdvtest::Rodar({"xmlsec1", "--verify", "--trusted-pem", acPem, "--id-attr:Id",
                                               std::string(kNFe) + ":infNFe", nome}) == 0;
    std::remove(nome);
    return ok;
}

std::string CNPJDoX509Base64(const std::string& base64) {
    // Base64 in XML may be wrapped over several lines, and EVP_DecodeBlock does not accept white
    // space in the middle of its input.
    std::string limpo;
    for (char c : base64)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') limpo += c;
    std::string der(limpo.size(), '\0');
    // Decoding yields three bytes for every four characters, so a buffer as long as the input is
    // large enough. The count includes zero bytes that stand for the "=" padding; d2i_X509 does no
    // harm with them, since it stops at the length given in the DER.
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                                  reinterpret_cast<const unsigned char*>(limpo.data()), static_cast<int>(limpo.size()));
    if (n <= 0) return {};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &p, n), &X509_free);
    return cert ? CNPJDoCertificado(cert.get()) : std::string();
}

// The document is pasted in unescaped, so it must already be well-formed XML with its text
// escaped.
RespostaRoteirizada Resposta(const std::string& wsdl, const std::string& documento) {
    return {200, "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/"
                 "soap-envelope\"><soap:Body><nfeResultMsg xmlns=\"" + wsdl + "\">" + documento +
                 "</nfeResultMsg></soap:Body></soap:Envelope>"};
}

// For requests that cannot be read as the expected message: they get a SOAP fault with HTTP 500,
// while business rejections travel as a cStat in a normal 200 answer.
RespostaRoteirizada Falha(const std::string& motivo) {
    return {500, EnvelopeSoap12("<soap12:Fault><soap12:Code><soap12:Value>soap12:Sender</soap12:Value>"
                                "</soap12:Code><soap12:Reason><soap12:Text xml:lang=\"pt\">" + Escapar(motivo) +
                                "</soap12:Text></soap12:Reason></soap12:Fault>")};
}

const char* const kWsdlAutorizacao = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4";
const char* const kWsdlRetAutorizacao = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRetAutorizacao4";

} // namespace

TAutorizacaoTeste::TAutorizacaoTeste(TSoapTestServer& servidor, const std::string& caminhoAutorizacao,
                                     const ExigenciasSoap& exigenciasAutorizacao,
                                     const std::string& caminhoRetAutorizacao,
                                     const ExigenciasSoap& exigenciasRetAutorizacao, const std::string& acPem,
                                     const std::string& tpAmb)
    : FServidor(servidor), FAcPem(acPem), FTpAmb(tpAmb) {
    // Both routes keep this object's address, so it must stay alive and in place for as long as
    // the server can still call them.
    servidor.RotaSoap(caminhoAutorizacao, exigenciasAutorizacao,
                      [this](const RequisicaoRecebida& req) { return TratarEnvio(req); });
    servidor.RotaSoap(caminhoRetAutorizacao, exigenciasRetAutorizacao,
                      [this](const RequisicaoRecebida& req) { return TratarConsulta(req); });
}

// Applies to all batches, including those already received, because TratarConsulta compares it
// with each batch's own query count.
void TAutorizacaoTeste::DefinirProcessando(int vezes) {
    std::lock_guard<std::mutex> t(FMutex);
    FProcessando = vezes;
}

// Stays in force for later batches until set back to 0, which restores normal handling. Queries by
// receipt are not affected.
void TAutorizacaoTeste::DefinirCStatLote(int cStat, const std::string& xMotivo) {
    std::lock_guard<std::mutex> t(FMutex);
    FCStatLote = cStat;
    FXMotivoLote = xMotivo;
}

// Takes effect only for an invoice that passes every check in ConferirNFe, and must be set before
// the batch is sent, since the outcome is stored then.
void TAutorizacaoTeste::DefinirProtocolo(const std::string& chave, int cStat, const std::string& xMotivo) {
    std::lock_guard<std::mutex> t(FMutex);
    FProtocolos[chave] = {cStat, xMotivo};
}

void TAutorizacaoTeste::DefinirDigVal(const std::string& chave, const std::string& digVal) {
    std::lock_guard<std::mutex> t(FMutex);
    FDigVal[chave] = digVal;
}

// Raw XML placed before and after the real protocols, so it must be well-formed. An asynchronous
// batch picks it up at query time, not at sending time.
void TAutorizacaoTeste::DefinirProtocolosAMais(const std::string& antes, const std::string& depois) {
    std::lock_guard<std::mutex> t(FMutex);
    FAntes = antes;
    FDepois = depois;
}

void TAutorizacaoTeste::DefinirAtrasoEnvio(int ms) {
    std::lock_guard<std::mutex> t(FMutex);
    FAtrasoEnvio = ms;
}

// Holds for one batch only: TratarEnvio sets it back to 0 as it reads it. The delay above works
// the same way.
void TAutorizacaoTeste::DefinirHttpEnvio(int status) {
    std::lock_guard<std::mutex> t(FMutex);
    FHttpEnvio = status;
}

std::string TAutorizacaoTeste::UltimoRecibo() const {
    std::lock_guard<std::mutex> t(FMutex);
    return FUltimoRecibo;
}

std::vector<std::string> TAutorizacaoTeste::Recusas() const {
    std::lock_guard<std::mutex> t(FMutex);
    return FRecusas;
}

// The first failed check decides the refusal, and the order runs from key to signature to CNPJ to
// environment. The result has no nProt yet; TratarEnvio assigns it, to refused invoices too.
TAutorizacaoTeste::Protocolo TAutorizacaoTeste::ConferirNFe(const std::string& nfe) {
    Protocolo p;
    DocPtr doc = Ler(nfe);
    const xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    const auto inf = Filhos(raiz, "infNFe", kNFe);
    const std::string id = inf.size() == 1 ? Atributo(inf[0], "Id") : std::string();
    // "NFe" plus 44 digits makes 47 characters. Any other Id leaves the key empty, which the digit
    // check below refuses.
    p.chave = id.size() == 47 && id.compare(0, 3, "NFe") == 0 ? id.substr(3) : std::string();

    auto recusar = [&](int cStat, const std::string& motivo) {
        p.cStat = cStat;
        p.xMotivo = motivo;
        // Locks FMutex itself, so recusar may only be called while this method does not hold it;
        // the lock further down is taken after the last refusal.
        std::lock_guard<std::mutex> t(FMutex);
        FRecusas.push_back(p.chave + ": " + motivo);
        return p;
    };
    if (!SoDigitos(p.chave, 44, 44)) return recusar(502, "Rejeição: Erro na Chave de Acesso - Id inválido");
    if (DigitoChave(p.chave) != p.chave[43] - '0')
        return recusar(502, "Rejeição: Erro na Chave de Acesso - dígito verificador inválido");

    // The signature: one, after infNFe, referring to its Id, with the leaf only.
    const auto assinaturas = Filhos(raiz, "Signature", kDSig);
    std::vector<const xmlNode*> referencias, certificados, digests;
    if (assinaturas.size() == 1) {
        Descendentes(assinaturas[0], "Reference", kDSig, referencias);
        Descendentes(assinaturas[0], "X509Certificate", kDSig, certificados);
        Descendentes(assinaturas[0], "DigestValue", kDSig, digests);
    }
    // The counts are tested first, so referencias[0] exists when its URI is read. For Id
    // "NFe35..." the URI must be "#NFe35...".
    if (assinaturas.size() != 1 || referencias.size() != 1 || certificados.size() != 1 || digests.size() != 1 ||
        Atributo(referencias[0], "URI") != "#" + id)
        return recusar(297, "Rejeição: Assinatura difere do padrão do Sistema");
    if (!VerificarComXmlsec1(nfe, FAcPem)) return recusar(297, "Rejeição: Assinatura difere do calculado");
    p.digVal = Texto(digests[0]);

    // inf has exactly one element here, because the key is only filled in that case.
    const std::vector<const xmlNode*> ide = Filhos(inf[0], "ide", kNFe);
    const std::vector<const xmlNode*> emit = Filhos(inf[0], "emit", kNFe);
    const std::string cnpjEmit = emit.size() == 1 ? TextoFilho(emit[0], "CNPJ") : std::string();
    const std::string cnpjCert = CNPJDoX509Base64(Texto(certificados[0]));
    // The length tests matter because two empty strings would otherwise compare equal. Only the
    // first 8 digits must agree, so a branch may sign with another branch's certificate:
    // 11222333000181 matches 11222333000262.
    if (cnpjEmit.size() != 14 || cnpjCert.size() != 14 || cnpjEmit.compare(0, 8, cnpjCert, 0, 8) != 0)
        return recusar(213, "Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital");
    if (ide.size() != 1 || TextoFilho(ide[0], "tpAmb") != FTpAmb)
        return recusar(252, "Rejeição: Ambiente informado diverge do Ambiente de recebimento");

    std::lock_guard<std::mutex> t(FMutex);
    p.cStat = 100;
    p.xMotivo = "Autorizado o uso da NF-e";
    if (auto it = FProtocolos.find(p.chave); it != FProtocolos.end()) {
        p.cStat = it->second.first;
        p.xMotivo = it->second.second;
    }
    if (auto it = FDigVal.find(p.chave); it != FDigVal.end()) p.digVal = it->second;
    return p;
}

// Declares no xmlns of its own: the fragment takes the NF-e namespace from the element it is
// placed in.
std::string TAutorizacaoTeste::ProtNFe(const Protocolo& p, const std::string& tpAmb) {
    return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + p.nProt + "\"><tpAmb>" + tpAmb +
           "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + p.chave + "</chNFe><dhRecbto>" + kDhRecbto +
           "</dhRecbto><nProt>" + p.nProt + "</nProt><digVal>" + p.digVal + "</digVal><cStat>" +
           std::to_string(p.cStat) + "</cStat><xMotivo>" + Escapar(p.xMotivo) + "</xMotivo></infProt></protNFe>";
}

RespostaRoteirizada TAutorizacaoTeste::TratarEnvio(const RequisicaoRecebida& req) {
    DocPtr doc = Ler(req.Documento);
    const xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!E(raiz, "enviNFe", kNFe) || Atributo(raiz, "versao") != "4.00")
        return Falha("documento não é enviNFe 4.00");
    const std::string idLote = TextoFilho(raiz, "idLote");
    const std::string indSinc = TextoFilho(raiz, "indSinc");
    const auto notas = Filhos(raiz, "NFe", kNFe);
    if (!SoDigitos(idLote, 1, 15)) return Falha("idLote inválido");
    if (indSinc != "0" && indSinc != "1") return Falha("indSinc inválido");

    int atraso = 0, cStatLote = 0, http = 0;
    std::string xMotivoLote, antes, depois;
    {
        // Copies the script in one go and releases the lock before any invoice is checked. The
        // HTTP status and the delay are used up here; the other settings remain.
        std::lock_guard<std::mutex> t(FMutex);
        antes = FAntes;
        depois = FDepois;
        http = FHttpEnvio;
        FHttpEnvio = 0;
        atraso = FAtrasoEnvio;
        FAtrasoEnvio = 0;
        cStatLote = FCStatLote;
        xMotivoLote = FXMotivoLote;
    }
    const std::string cabeca = "<retEnviNFe xmlns=\"" + std::string(kNFe) + "\" versao=\"4.00\"><tpAmb>" + FTpAmb +
                               "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic>";
    // An answer about the batch as a whole, with neither protocol nor receipt, so nothing is
    // stored for a later query.
    auto soLote = [&](int cStat, const std::string& motivo) {
        return Resposta(kWsdlAutorizacao, cabeca + "<cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" +
                                              Escapar(motivo) + "</xMotivo><cUF>35</cUF><dhRecbto>" + kDhRecbto +
                                              "</dhRecbto></retEnviNFe>");
    };
    if (http != 0) {
        RespostaRoteirizada r = Falha("Erro interno do servidor de teste");
        r.Status = http;
        return r;
    }
    if (req.Documento.size() > kTamanhoMaximoLote)
        return soLote(214, "Rejeição: Tamanho da mensagem excedeu o limite estabelecido");
    if (cStatLote != 0) return soLote(cStatLote, xMotivoLote);
    if (notas.empty() || notas.size() > 50) return soLote(225, "Rejeição: Falha no Schema XML do lote de NFe");
    if (indSinc == "1" && notas.size() > 1)
        return soLote(452, "Rejeição: Solicitada resposta síncrona para Lote com mais de uma NF-e");

    Lote lote;
    for (const xmlNode* n : notas) {
        // A refused invoice does not reject the batch; its own protocol carries the refusal.
        // ConferirNFe runs before the lock is taken because it locks FMutex itself.
        Protocolo p = ConferirNFe(Serializar(n));
        std::lock_guard<std::mutex> t(FMutex);
        // With FSequencia at 1 this gives 135240000010001. The 15 digits hold while the counter
        // stays below 90000.
        p.nProt = "1352400000" + std::to_string(10000 + ++FSequencia);
        lote.protocolos.push_back(p);
    }
    // The authority remembers what it authorised (also the batches answered
    // late), so a later status query answers from it.
    for (const Protocolo& p : lote.protocolos)
        if (p.cStat == 100 || p.cStat == 150) FServidor.Memoria().Autorizar(p.chave, ProtNFe(p, FTpAmb));

    RespostaRoteirizada r;
    if (indSinc == "1") {
        // Entry 0 is the only one: a synchronous batch with none or several invoices was turned
        // away above.
        r = Resposta(kWsdlAutorizacao, cabeca + "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
                                                "<dhRecbto>" + kDhRecbto + "</dhRecbto>" + antes +
                                           ProtNFe(lote.protocolos[0], FTpAmb) + depois + "</retEnviNFe>");
    } else {
        std::string recibo;
        {
            std::lock_guard<std::mutex> t(FMutex);
            // Shares the counter with the protocol numbers, so receipts are not consecutive. It
            // must keep 15 digits, as TratarConsulta looks up no other length.
            recibo = "3510000000" + std::to_string(10000 + ++FSequencia);
            FLotes[recibo] = lote;
            FUltimoRecibo = recibo;
        }
        r = Resposta(kWsdlAutorizacao, cabeca + "<cStat>103</cStat><xMotivo>Lote recebido com sucesso</xMotivo>"
                                                "<cUF>35</cUF><dhRecbto>" + kDhRecbto + "</dhRecbto><infRec><nRec>" +
                                           recibo + "</nRec><tMed>1</tMed></infRec></retEnviNFe>");
    }
    r.AtrasoMs = atraso;
    return r;
}

RespostaRoteirizada TAutorizacaoTeste::TratarConsulta(const RequisicaoRecebida& req) {
    DocPtr doc = Ler(req.Documento);
    const xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!E(raiz, "consReciNFe", kNFe) || Atributo(raiz, "versao") != "4.00")
        return Falha("documento não é consReciNFe 4.00");
    const std::string tpAmb = TextoFilho(raiz, "tpAmb");
    const std::string nRec = TextoFilho(raiz, "nRec");
    if (tpAmb != FTpAmb) return Falha("tpAmb diverge do ambiente do serviço");

    std::string cabeca = "<retConsReciNFe xmlns=\"" + std::string(kNFe) + "\" versao=\"4.00\"><tpAmb>" + FTpAmb +
                         "</tpAmb><verAplic>SP_NFE_PL009_V4</verAplic><nRec>" + Escapar(nRec) + "</nRec>";
    // Held until the return, because lote refers to an entry inside FLotes and its query count is
    // changed.
    std::lock_guard<std::mutex> t(FMutex);
    auto it = SoDigitos(nRec, 15, 15) ? FLotes.find(nRec) : FLotes.end();
    if (it == FLotes.end())
        return Resposta(kWsdlRetAutorizacao, cabeca + "<cStat>106</cStat><xMotivo>Rejeição: Lote não localizado"
                                                      "</xMotivo><cUF>35</cUF></retConsReciNFe>");
    Lote& lote = it->second;
    // The count rises on every query. From 0, with FProcessando at 2, the first two queries get
    // 105 and the third gets the result; the batch is kept, so later queries get it again.
    if (lote.consultas++ < FProcessando)
        return Resposta(kWsdlRetAutorizacao, cabeca + "<cStat>105</cStat><xMotivo>Lote em processamento</xMotivo>"
                                                      "<cUF>35</cUF></retConsReciNFe>");
    std::string protocolos = FAntes;
    for (const Protocolo& p : lote.protocolos) protocolos += ProtNFe(p, FTpAmb);
    protocolos += FDepois;
    return Resposta(kWsdlRetAutorizacao, cabeca + "<cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
                                                  "<dhRecbto>" + kDhRecbto + "</dhRecbto>" + protocolos +
                                             "</retConsReciNFe>");
}

} // namespace peers
