/*
 * Pairs a signed invoice with its authorisation protocol and writes both into one nfeProc
 * document. GerarXML drives the work: when XML_NFe and XML_prot are both empty it fills them from
 * files, otherwise it takes them as given, and then it checks that the two carry the same access
 * key before writing. Gerador is the shared state: the gathering helpers report through its alert
 * list, and an alert raised there stops the run before any output. Keys and elements of the
 * invoice are cut out by plain text search, so the signed bytes are not parsed and rebuilt.
 */
#include "nfe/document/dfeProcNFe.h"

#include "core/Exceptions.h"
#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

namespace {

const std::string kArquivoNaoEncontrado = "Arquivo não encontrado";
const std::string kNenhumValor(TGerador::MsgNenhumValor);
const std::string kConteudoInvalido(TGerador::MsgConteudoInvalido);

// Only ASCII letters and digits (plus the given extra characters) of a text
// that may come from a reply go into a file name.
std::string SomenteSeguros(std::string_view texto, std::string_view extras = "") {
    std::string r;
    for (char c : texto) {
        // Slashes, spaces and the bytes of accented letters fail this test, so a value from a
        // reply cannot add a directory to the name.
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  extras.find(c) != std::string_view::npos;
        if (ok) r += c;
    }
    return r;
}

// The text of a file, or false when it is missing or cannot be read.
bool LerTextoDoArquivo(const std::string& caminho, std::string& texto) {
    std::string bytes;
    if (core::Trim(caminho).empty() || !core::FileExists(caminho) || !core::TryReadFileBytes(caminho, bytes))
        return false;
    texto = TLeitor::TextoDosBytes(bytes);
    return true;
}

// The content goes in as it stands. Callers that hold plain property values escape them first,
// while CopiarElemento passes text that is already XML.
std::string Elemento(const std::string& nome, std::string_view conteudo) {
    return "<" + nome + ">" + std::string(conteudo) + "</" + nome + ">";
}

// "<name>" + the text between the first such opening tag of the source and
// the next closing tag + "</name>".
std::string CopiarElemento(std::string_view origem, const std::string& nome) {
    return Elemento(nome, TextoEntre(origem, "<" + nome + ">", "</" + nome + ">"));
}

std::string Escapar(std::string_view texto) { return ConverterEntidadesXML(texto, false, true); }

std::string ChaveDoProtocolo(const std::string& protocolo) {
    TLeitor leitor;
    // Filling Grupo directly stands in for a rExtrai call: the whole protocol text becomes the
    // group that rCampo searches.
    leitor.Grupo = protocolo;
    return core::Trim(leitor.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString());
}

} // namespace

// Walks through every "Id=" and returns the first value that starts with "NFe", so Id="NFe3519"
// gives "3519". The element name is not looked at; other Id values, such as one on a signature,
// are passed over because they lack the prefix.
std::string ChaveDoXMLNFe(const std::string& xml) {
    size_t pos = 0;
    while ((pos = xml.find("Id=", pos)) != std::string::npos) {
        pos += 3;
        size_t q = pos;
        while (q < xml.size() && (xml[q] == ' ' || xml[q] == '\t')) ++q;
        // Without a quote after the equals sign this is no attribute. The search goes on from pos,
        // which is already past this "Id=", so the loop always advances.
        if (q >= xml.size() || (xml[q] != '"' && xml[q] != '\'')) continue;
        size_t fim = xml.find(xml[q], q + 1);
        // An unclosed quote leaves no value to read, and the search ends with an empty key.
        if (fim == std::string::npos) return std::string();
        std::string valor = xml.substr(q + 1, fim - q - 1);
        if (valor.compare(0, 3, "NFe") == 0) return core::Trim(valor.substr(3));
    }
    return std::string();
}

std::string ElementoNFe(std::string_view xml) {
    size_t inicio = xml.find("<NFe");
    while (inicio != std::string_view::npos) {
        // "<NFe>" or "<NFe " and its kin, never "<NFeZip>" or "<NFeDFe>".
        const char seguinte = inicio + 4 < xml.size() ? xml[inicio + 4] : '\0';
        if (seguinte == '>' || seguinte == ' ' || seguinte == '\t' || seguinte == '\r' || seguinte == '\n') break;
        inicio = xml.find("<NFe", inicio + 4);
    }
    // npos is handed down from one search to the next, so a missing opening tag, a missing ">" and
    // a missing "</NFe>" all end in the single test below.
    const size_t fimTag = inicio == std::string_view::npos ? inicio : xml.find('>', inicio);
    const size_t fim = fimTag == std::string_view::npos ? fimTag : xml.find("</NFe>", fimTag);
    if (fim == std::string_view::npos) return std::string();
    // The 6 is the length of "</NFe>", which keeps the closing tag in the copy.
    std::string elemento(xml.substr(inicio, fim + 6 - inicio));
    const std::string_view tag = xml.substr(inicio, fimTag - inicio);
    bool declarado = false;
    // Requiring white space before "xmlns=" accepts only a whole attribute name. Reading tag[p -
    // 1] stays in range because the tag begins with "<NFe", so p is at least 4.
    for (size_t p = tag.find("xmlns="); p != std::string_view::npos && !declarado; p = tag.find("xmlns=", p + 6))
        declarado = tag[p - 1] == ' ' || tag[p - 1] == '\t' || tag[p - 1] == '\r' || tag[p - 1] == '\n';
    // Position 4 is just after "<NFe", so "<NFe>" becomes "<NFe xmlns=...>" and existing
    // attributes follow the new one.
    if (!declarado) elemento.insert(4, std::string(" xmlns=\"") + TProcNFe::NameSpaceNFe + "\"");
    return elemento;
}

TProcNFe::TProcNFe(const TProcNFe& outro) { Assign(outro); }

TProcNFe& TProcNFe::operator=(const TProcNFe& outro) {
    if (this != &outro) Assign(outro);
    return *this;
}

// The copy constructor and the assignment operator both rely on this list, so a new property has
// to be added here or copies lose it. Gerador is left out, and the target keeps its own alerts and
// output.
void TProcNFe::Assign(const TProcNFe& Source) {
    PathNFe = Source.PathNFe;
    PathRetConsReciNFe = Source.PathRetConsReciNFe;
    PathRetConsSitNFe = Source.PathRetConsSitNFe;
    tpAmb = Source.tpAmb;
    verAplic = Source.verAplic;
    chNFe = Source.chNFe;
    dhRecbto = Source.dhRecbto;
    dhRecbtoFuso = Source.dhRecbtoFuso;
    nProt = Source.nProt;
    digVal = Source.digVal;
    cStat = Source.cStat;
    xMotivo = Source.xMotivo;
    Versao = Source.Versao;
    XML_NFe = Source.XML_NFe;
    XML_prot = Source.XML_prot;
}

std::string TProcNFe::ObterNomeArquivo(TPcnPadraoNomeProcNFe PadraoNome) const {
    if (PadraoNome == TPcnPadraoNomeProcNFe::tpnPrivado) return SomenteSeguros(chNFe) + "-procNFe.xml";
    // The zeros pad short versions and the last five characters are kept: "4.00" becomes "004.00",
    // n is 6, and copying from position 2 gives "04.00".
    std::string versao = "00" + SomenteSeguros(Versao, ".");
    int n = core::Length(versao);
    return SomenteSeguros(nProt) + "_v" + core::Copy(versao, n - 4, 5) + "-procNFe.xml";
}

std::string TProcNFe::MontarProtocoloDasPropriedades() const {
    // The state whose time zone applies: the authoriser's letters at the start
    // of verAplic, or, for the virtual authorisers (and any text that names
    // no state), the state of the key.
    std::string uf = core::Copy(verAplic, 1, 2);
    if (uf == "SV" || !SiglaUFValida(uf)) uf = CodigoParaSiglaUF(CodigoUFDaChave(chNFe));

    std::string dh = DataHoraParaISO(dhRecbto);
    // The offset is part of the time only from version 3.1 on: "2.00" leaves the time bare, "4.00"
    // adds the offset read with it or, failing that, the one of the state.
    if (TextoParaFloatPadrao(Versao, 0) >= 3.1) dh += dhRecbtoFuso.empty() ? FusoHorarioUF(uf, dhRecbto) : dhRecbtoFuso;

    // The Id attribute needs the "ID" prefix, which is added only when the number does not already
    // contain it: "135" gives "ID135".
    const std::string id = nProt.find("ID") != std::string::npos ? nProt : "ID" + nProt;
    return "<protNFe versao=\"" + Escapar(Versao) + "\">" + "<infProt Id=\"" + Escapar(id) + "\">" +
           Elemento("tpAmb", TdfeTipoAmbienteToStr(tpAmb)) + Elemento("verAplic", Escapar(verAplic)) +
           Elemento("chNFe", Escapar(chNFe)) + Elemento("dhRecbto", dh) + Elemento("nProt", Escapar(nProt)) +
           Elemento("digVal", Escapar(digVal)) + Elemento("cStat", std::to_string(cStat)) +
           Elemento("xMotivo", Escapar(xMotivo)) + "</infProt>" + "</protNFe>";
}

// Searches a receipt reply, which can hold protocols of several invoices, for the group of this
// key and returns it whole. On a match it also stores the number in nProt.
std::string TProcNFe::ProtocoloDoRecibo(const std::string& chave) {
    std::string texto;
    if (!LerTextoDoArquivo(PathRetConsReciNFe, texto)) {
        Gerador.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", kArquivoNaoEncontrado);
        return std::string();
    }
    // Same text as the tag reader loads from a file.
    const std::string arquivo = core::JoinLines(core::SplitLines(texto));

    // Remembers the list length so that a match can remove just the alerts added by this search
    // and keep those raised earlier by GerarXML.
    const size_t alertasAntes = Gerador.ListaDeAlertas.size();
    const std::string fecha = "</protNFe>";
    std::string_view resto = arquivo;
    TLeitor leitor;
    // Each group ends at the next closing mark: the reader is given the text
    // up to it, so the whole reply is scanned once.
    while (true) {
        size_t p = resto.find(fecha);
        if (p == std::string_view::npos) break;
        leitor.Arquivo.assign(resto.substr(0, p + fecha.size()));
        resto.remove_prefix(p + fecha.size());
        const std::string grupo = leitor.rExtrai(1, "protNFe");
        // A closing mark with no opening tag before it ends the search.
        if (grupo.empty()) break;

        const std::string chaveGrupo = core::Trim(leitor.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString());
        // An empty key must not match, or a group without chNFe would be accepted for an invoice
        // whose key was not found.
        if (!chave.empty() && chaveGrupo == chave) {
            nProt = core::Trim(leitor.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString());
            if (!nProt.empty()) {
                // The groups of other invoices visited before are no fault.
                Gerador.ListaDeAlertas.resize(alertasAntes);
                return grupo;
            }
        }
        // Reached for another invoice's group and for a matching one without a number. If no later
        // group matches, these alerts stay and make GerarXML fail.
        Gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", kNenhumValor);
    }
    // A reply with no group at all gets here without an alert; the empty result is then reported
    // by GerarXML.
    return std::string();
}

// Builds a protNFe from the fields of a status reply instead of copying a group. The version comes
// from this object, not from the reply.
std::string TProcNFe::ProtocoloDaSituacao(const std::string& chave) {
    std::string texto;
    if (!LerTextoDoArquivo(PathRetConsSitNFe, texto)) {
        Gerador.wAlerta("XR06", "SITUAÇÃO", "SITUAÇÃO", kArquivoNaoEncontrado);
        return std::string();
    }
    const std::string situacao = core::Trim(TextoEntre(texto, "<cStat>", "</cStat>"));
    // For these statuses the number and date are taken from infCanc rather than infProt. With
    // "101", for example, nProt is the one inside infCanc, while the key, digest and status still
    // come from the reply as a whole.
    const bool cancelada = situacao == "101" || situacao == "151" || situacao == "155";
    const std::string interno =
        cancelada ? TextoEntre(texto, "<infCanc", "</infCanc>") : TextoEntre(texto, "<infProt", "</infProt>");
    const std::string numero = core::Trim(TextoEntre(interno, "<nProt>", "</nProt>"));
    const std::string chaveResposta = core::Trim(TextoEntre(texto, "<chNFe>", "</chNFe>"));

    // Only a protocol of this very invoice, with its number, is taken.
    if (numero.empty() || chave.empty() || chaveResposta != chave) {
        Gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", kNenhumValor);
        return std::string();
    }

    return "<protNFe versao=\"" + Escapar(Versao) + "\">" + "<infProt Id=\"ID" + numero + "\">" +
           CopiarElemento(texto, "tpAmb") + CopiarElemento(texto, "verAplic") + CopiarElemento(texto, "chNFe") +
           CopiarElemento(interno, "dhRecbto") + CopiarElemento(interno, "nProt") + CopiarElemento(texto, "digVal") +
           CopiarElemento(texto, "cStat") + CopiarElemento(texto, "xMotivo") + "</infProt>" + "</protNFe>";
}

bool TProcNFe::GerarXML() {
    // The result is judged by whether this list is empty, so alerts of an earlier call would make
    // this one fail.
    Gerador.ListaDeAlertas.clear();
    // The wrapper is a whole document: no tag path from an earlier call.
    Gerador.TagNivel.clear();

    // One filled part is enough to skip the files; the other is then reported as missing below.
    // File mode stores what it gathers in both members, so a later call reads the files again only
    // if both are empty.
    if (XML_NFe.empty() && XML_prot.empty()) {
        // File mode.
        std::string textoNFe;
        // The run continues after a missing file, so one call can report the problems of both the
        // invoice and the protocol.
        if (!LerTextoDoArquivo(PathNFe, textoNFe))
            Gerador.wAlerta("XR04", "NFE", "NFE", kArquivoNaoEncontrado);
        // The key found in the file replaces the property, so a protocol built from the properties
        // carries the key of this invoice.
        chNFe = ChaveDoXMLNFe(textoNFe);
        if (core::Trim(chNFe).empty())
            Gerador.wAlerta("XR01", "ID/NFE", "Numero da chave da NFe", kNenhumValor);

        std::string protocolo;
        const bool comRecibo = !core::Trim(PathRetConsReciNFe).empty();
        const bool comSituacao = !core::Trim(PathRetConsSitNFe).empty();
        // The protocol source depends on which paths are filled: none uses the properties, exactly
        // one uses that reply. With both filled no branch runs and the protocol stays empty.
        if (!comRecibo && !comSituacao) {
            if (core::Trim(chNFe).empty() && core::Trim(nProt).empty())
                Gerador.wAlerta("XR06", "RECIBO/SITUAÇÃO", "RECIBO/SITUAÇÃO", kArquivoNaoEncontrado);
            else if (core::Trim(nProt).empty())
                // A protocol without its number authorises nothing.
                Gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Numero do protocolo", kNenhumValor);
            else
                protocolo = MontarProtocoloDasPropriedades();
        } else if (comRecibo && !comSituacao) {
            protocolo = ProtocoloDoRecibo(core::Trim(chNFe));
        } else if (comSituacao && !comRecibo) {
            protocolo = ProtocoloDaSituacao(core::Trim(chNFe));
        }
        XML_NFe = textoNFe;
        XML_prot = protocolo;
    }

    // Checked only while there are no alerts, so a missing part that was already explained is not
    // reported twice.
    if (Gerador.ListaDeAlertas.empty()) {
        if (XML_NFe.empty()) Gerador.wAlerta("XR04", "NFE", "NFE", kNenhumValor);
        if (XML_prot.empty()) Gerador.wAlerta("XR06", "PROTOCOLO", "PROTOCOLO", kNenhumValor);
    }
    if (!Gerador.ListaDeAlertas.empty()) return false;

    // The signed NFe element exactly as signed; anything around it is dropped.
    const std::string elementoNFe = ElementoNFe(XML_NFe);
    if (elementoNFe.empty()) {
        Gerador.wAlerta("XR04", "NFE", "NFE", kConteudoInvalido);
        return false;
    }

    // The protocol must be the one of this invoice.
    const std::string chave = ChaveDoXMLNFe(elementoNFe);
    // The empty test comes first because two absent keys would compare as equal.
    if (chave.empty() || ChaveDoProtocolo(XML_prot) != chave) {
        Gerador.wAlerta("XR01", "PROTOCOLO/NFe", "Chave de acesso do protocolo", kConteudoInvalido);
        return false;
    }

    // The output is cleared only after all checks have passed. When one of them fails, text
    // written by an earlier call is still there, so callers must go by the return value.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.wGrupo("?xml version=\"1.0\" encoding=\"UTF-8\"?", "", false);
    Gerador.wGrupo("nfeProc versao=\"" + Escapar(Versao) + "\" xmlns=\"" + NameSpaceNFe + "\"");
    // The element is inserted as text, since rewriting its content could break the digest that its
    // signature holds.
    Gerador.wTexto(elementoNFe);
    Gerador.wTexto(XML_prot);
    Gerador.wGrupo("/nfeProc");
    return Gerador.ListaDeAlertas.empty();
}

} // namespace nfe
