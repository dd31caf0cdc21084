/*
 * Installs a SOAP route that parses an event batch, decides a status for each event and builds the
 * reply, keeping the accepted events for later calls. The decisions draw on a script object shared
 * with the test, on an external signature check and on the events registered so far. The registry
 * and the protocol counter are guarded by a mutex, but the route reads the script fields without
 * it, so a test must change them between requests. A batch that cannot be read gets a SOAP fault,
 * while a rejected event still travels in a 200 reply.
 */
#include "tests/peers/EventoTestServer.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/common/Processo.h"

namespace peers {

namespace {

// Used to match the elements, to declare the reply's namespace and to name infEvento for xmlsec1.
constexpr const char* kNFe = "http://www.portalfiscal.inf.br/nfe";

// Frees the whole tree, so node pointers taken from a document are valid only while its DocPtr
// lives.
struct DocDel {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDel>;

// Compares the local name and the namespace, not the prefix: a prefixed element bound to the NF-e
// namespace matches, one without a namespace does not. A null node gives false.
bool Elemento(const xmlNode* n, const char* nome) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST nome) == 0 && n->ns &&
           xmlStrcmp(n->ns->href, BAD_CAST kNFe) == 0;
}

// Looks at direct children and returns the first match. A null parent gives null, so lookups can
// be chained without checks in between.
const xmlNode* Filho(const xmlNode* pai, const char* nome) {
    for (const xmlNode* c = pai ? pai->children : nullptr; c; c = c->next)
        if (Elemento(c, nome)) return c;
    return nullptr;
}

// An absent element and an empty one both give an empty string.
std::string Texto(const xmlNode* pai, const char* nome) {
    const xmlNode* n = Filho(pai, nome);
    if (!n) return {};
    std::unique_ptr<xmlChar, decltype(xmlFree)> c(xmlNodeGetContent(n), xmlFree);
    return c ? reinterpret_cast<const char*>(c.get()) : std::string();
}

// The element as a document of its own, with the namespaces it uses.
std::string Serializar(const xmlNode* no) {
    // The recursive copy brings along a namespace declared on an ancestor, such as an xmlns
    // written only on envEvento. The new document owns the copy and frees it.
    DocPtr novo(xmlNewDoc(BAD_CAST "1.0"));
    xmlNode* copia = xmlDocCopyNode(const_cast<xmlNode*>(no), novo.get(), 1);
    xmlDocSetRootElement(novo.get(), copia);
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buf(xmlBufferCreate(), &xmlBufferFree);
    // Zero for level and format adds no indentation, since extra white space would change the
    // signed content. No XML declaration is written, so the text can also be embedded in another
    // element.
    xmlNodeDump(buf.get(), novo.get(), copia, 0, 0);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf.get())), xmlBufferLength(buf.get()));
}

// The event's signature, checked by xmlsec1 on the event alone.
bool AssinaturaConfere(const std::string& evento, const std::string& ac) {
    // Must be a writable array, because mkstemp replaces the X's with the name it picked.
    char nome[] = "/tmp/pdv-evento-XXXXXX";
    const int fd = mkstemp(nome);
    if (fd < 0) return false;
    close(fd);
    {
        // The block closes the stream, and so flushes the file, before xmlsec1 reads it.
        std::ofstream f(nome, std::ios::binary);
        f << evento;
    }
    // Declares Id of infEvento as an ID attribute; with no DTD, xmlsec1 could not otherwise
    // resolve the signature's "#ID..." reference.
    const int r = pdvtest::Rodar({"xmlsec1", "--verify", "--trusted-pem", ac, "--id-attr:Id",
                                  std::string(kNFe) + ":infEvento", nome});
    std::remove(nome);
    return r == 0;
}

// Depends on the event type alone, so a rejected event carries the same text in xEvento.
std::string DescricaoEvento(const std::string& tipo) {
    if (tipo == "110111") return "Cancelamento registrado";
    if (tipo == "110110") return "Carta de Correcao registrada";
    return "Evento registrado";
}

// The issuer's own events (correction letter, cancellation, EPEC, the
// deadline requests) must come from the issuer the key names: its CNPJ, or
// three zeros and its CPF.
bool AutorConfere(const xmlNode* inf, const std::string& tipo, const std::string& chave) {
    static const char* const kDoEmitente[] = {"110110", "110111", "110140", "111500", "111501", "111502", "111503"};
    // Other event types pass without an author check.
    if (std::find(std::begin(kDoEmitente), std::end(kDoEmitente), tipo) == std::end(kDoEmitente)) return true;
    const std::string cnpj = Texto(inf, "CNPJ");
    // A CPF has 11 digits, so the zeros bring it to the 14 of a CNPJ: 12345678909 becomes
    // 00012345678909.
    const std::string autor = cnpj.empty() ? "000" + Texto(inf, "CPF") : cnpj;
    // The issuer follows two digits of state and four of year and month, hence offset 6. The
    // length is tested first because substr throws when the key is shorter than that offset.
    return chave.size() == 44 && autor == chave.substr(6, 14);
}

// The reason goes into the markup as given, so it must hold no raw "&" or "<".
std::string Fault(const std::string& motivo) {
    return EnvelopeSoap12("<soap12:Fault><soap12:Code><soap12:Value>soap12:Sender</soap12:Value></soap12:Code>"
                          "<soap12:Reason><soap12:Text xml:lang=\"pt\">" + motivo +
                          "</soap12:Text></soap12:Reason></soap12:Fault>");
}

} // namespace

std::vector<EventoRegistrado> TRoteiroEventos::Registrados() const {
    // Returns a copy, so the test can walk the list while the route adds to it.
    std::lock_guard<std::mutex> t(FMutex);
    return FRegistrados;
}

EventoRegistrado TRoteiroEventos::Cancelamento(const std::string& chNFe) const {
    std::lock_guard<std::mutex> t(FMutex);
    // The earliest match wins.
    for (const EventoRegistrado& e : FRegistrados)
        if (e.chNFe == chNFe && e.tpEvento == "110111") return e;
    return {};
}

void TRoteiroEventos::Registrar(const EventoRegistrado& e) {
    std::lock_guard<std::mutex> t(FMutex);
    FRegistrados.push_back(e);
}

// The key has the format the route builds and the script uses, "tpEvento|chNFe|nSeqEvento", with
// the sequence unpadded. The three places must change together.
bool TRoteiroEventos::JaRegistrado(const std::string& chave) const {
    std::lock_guard<std::mutex> t(FMutex);
    return std::any_of(FRegistrados.begin(), FRegistrados.end(), [&](const EventoRegistrado& e) {
        return e.tpEvento + "|" + e.chNFe + "|" + std::to_string(e.nSeqEvento) == chave;
    });
}

int TRoteiroEventos::ProximoProtocolo() {
    std::lock_guard<std::mutex> t(FMutex);
    // The first number is 1.
    return ++FProtocolo;
}

void RotaEventos(TSoapTestServer& servidor, const std::string& caminho, const ExigenciasSoap& exigencias,
                 std::shared_ptr<TRoteiroEventos> roteiro) {
    // The handler holds the script by shared ownership and its own copy of the service namespace,
    // but refers to the server by reference.
    servidor.RotaSoap(caminho, exigencias,
                      [&servidor, roteiro,
                       ns = exigencias.NamespaceServico](const RequisicaoRecebida& req) -> RespostaRoteirizada {
        // Malformed XML gives a null document, which ends in the fault below; network access is
        // off and parser messages are silenced.
        DocPtr doc(xmlReadMemory(req.Documento.data(), static_cast<int>(req.Documento.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        const xmlNode* raiz = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        if (!Elemento(raiz, "envEvento")) return {500, Fault("documento não é envEvento da NF-e")};
        const std::string idLote = Texto(raiz, "idLote");
        if (idLote.empty()) return {500, Fault("envEvento sem idLote")};
        std::vector<const xmlNode*> eventos;
        for (const xmlNode* c = raiz->children; c; c = c->next)
            if (Elemento(c, "evento")) eventos.push_back(c);
        if (eventos.empty() || eventos.size() > 20) return {500, Fault("envEvento deve ter de 1 a 20 eventos")};

        // The reply's environment comes from the first event, which exists because an empty batch
        // was refused above.
        const std::string tpAmb = Texto(Filho(eventos[0], "infEvento"), "tpAmb");
        std::string corpo = "<retEnvEvento xmlns=\"" + std::string(kNFe) + "\" versao=\"1.00\"><idLote>" + idLote +
                            "</idLote><tpAmb>" + tpAmb + "</tpAmb><verAplic>SEFAZ-TESTE_1.0</verAplic><cOrgao>" +
                            roteiro->cOrgao + "</cOrgao><cStat>" + std::to_string(roteiro->cStatLote) +
                            "</cStat><xMotivo>" + roteiro->xMotivoLote + "</xMotivo>";
        // With another batch status the events are neither checked nor registered, and no protocol
        // number is used.
        if (roteiro->cStatLote == 128) {
            std::vector<std::string> respostas;
            for (const xmlNode* ev : eventos) {
                const xmlNode* inf = Filho(ev, "infEvento");
                EventoRegistrado r;
                r.chNFe = Texto(inf, "chNFe");
                r.tpEvento = Texto(inf, "tpEvento");
                // Drops leading zeros, so "01" and "1" give the same key; text without a number
                // gives 0.
                r.nSeqEvento = std::atoi(Texto(inf, "nSeqEvento").c_str());
                r.Evento = Serializar(ev);
                const std::string chave = r.tpEvento + "|" + r.chNFe + "|" + std::to_string(r.nSeqEvento);
                int cStat = 135;
                std::string xMotivo = "Evento registrado e vinculado a NF-e";
                // The first matching case decides. A scripted status comes before the checks, so a
                // scripted 135 registers the event even if its signature fails or it is a repeat.
                if (auto it = roteiro->Roteiro.find(chave); it != roteiro->Roteiro.end()) {
                    cStat = it->second.first;
                    xMotivo = it->second.second;
                } else if (!AssinaturaConfere(r.Evento, roteiro->AcAssinatura)) {
                    cStat = 297;
                    xMotivo = "Rejeicao: Assinatura difere do calculado";
                } else if (!AutorConfere(inf, r.tpEvento, r.chNFe)) {
                    cStat = 574;
                    xMotivo = "Rejeicao: O autor do evento diverge do emissor da NF-e";
                } else if (roteiro->JaRegistrado(chave)) {
                    // Events are registered inside this loop, so a second copy within one batch is
                    // caught too. A rejected event is not stored and may be sent again.
                    cStat = 573;
                    xMotivo = "Rejeicao: Duplicidade de Evento";
                }
                r.dhRegEvento = "2024-06-10T10:20:00-03:00";
                char prot[16];
                // Seven fixed digits and eight of counter make 15, such as 135240000000001, and
                // fill the buffer with the terminator. Rejected events use up a number too, as it
                // also forms the Id of their reply.
                std::snprintf(prot, sizeof prot, "1352400%08d", roteiro->ProximoProtocolo());
                // The built-in checks yield only 135 of these codes; 136 and 155 come from the
                // script.
                const bool registrado = cStat == 135 || cStat == 136 || cStat == 155;
                if (registrado) {
                    r.nProt = prot;
                    roteiro->Registrar(r);
                }
                std::string item = "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + std::string(prot) +
                                   "\"><tpAmb>" + Texto(inf, "tpAmb") +
                                   "</tpAmb><verAplic>SEFAZ-TESTE_1.0</verAplic><cOrgao>" + roteiro->cOrgao +
                                   "</cOrgao><cStat>" + std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo +
                                   "</xMotivo><chNFe>" + r.chNFe + "</chNFe><tpEvento>" + r.tpEvento +
                                   "</tpEvento><xEvento>" + DescricaoEvento(r.tpEvento) + "</xEvento><nSeqEvento>" +
                                   std::to_string(r.nSeqEvento) + "</nSeqEvento><dhRegEvento>" + r.dhRegEvento +
                                   "</dhRegEvento>";
                if (registrado) item += "<nProt>" + r.nProt + "</nProt>";
                item += "</infEvento></retEvento>";
                // A registered cancellation is what a later status query
                // answers 101 with.
                if (registrado && r.tpEvento == "110111")
                    servidor.Memoria().Cancelar(r.chNFe, "<procEventoNFe versao=\"1.00\">" + r.Evento + item +
                                                             "</procEventoNFe>");
                // Collected apart from the body so that the order can still be changed.
                respostas.push_back(item);
            }
            // Reverses the replies alone: registration and protocol numbers have already followed
            // the batch order.
            if (roteiro->OrdemInversa) std::reverse(respostas.begin(), respostas.end());
            for (const std::string& s : respostas) corpo += s;
        }
        corpo += "</retEnvEvento>";
        // The result wrapper uses the service's namespace, while retEnvEvento declares the NF-e
        // one for itself and its content.
        return {200, "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope xmlns:soap12=\""
                     "http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeResultMsg xmlns=\"" +
                         ns + "\">" + corpo +
                         "</nfeResultMsg></soap12:Body></soap12:Envelope>"};
    });
}

} // namespace peers
