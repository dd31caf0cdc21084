/*
 * Asks the distribution service for documents and unpacks its reply. The request is one of three
 * queries, picked by which field is filled. LerXml reads the reply's header, then walks the docZip
 * elements: each is decoded, inflated, converted to UTF-8, recognised by its root element and read
 * into the part of the item that fits. One TCotaDescompactacao is shared by the whole reply and
 * bounds what its documents may inflate to. A failure in the header ends the reading; a failure in
 * one document stays in that item's Erro.
 */
#include "nfe/services/dfeDistDFeInt.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iterator>

#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/services/dfeXmlRecebido.h"
#include "platform/dfessl/DFeSSL.h"

namespace nfe {

namespace {

constexpr const char* kDeclaracaoUTF8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// An empty text gives padrao back, so callers pass the field's present value to keep it. An
// unknown code raises: in the reply's header that ends the reading, in a document it fails that
// item only.
template <typename E>
E LerEnum(E (*conversor)(bool&, std::string_view), const std::string& texto, E padrao) {
    if (texto.empty()) return padrao;
    bool ok = false;
    const E v = conversor(ok, texto);
    if (!ok) throw EFscDFeException("Valor desconhecido: " + texto);
    return v;
}

// tpEvento: the code as received, and its table value when the table has
// it (a code outside the table is no reading failure).
void LerTipoEvento(TLeitor& l, TdfeTpEvento& tpEvento, std::string& codigo) {
    codigo = l.rCampo(TdfeTipoCampo::tcStr, "tpEvento").AsString();
    if (!TipoEventoForaDaTabela(codigo)) tpEvento = LerEnum(StrToTdfeTpEvento, codigo, tpEvento);
}

// A group that already carries this very declaration is returned unchanged, so it is not doubled.
std::string ComDeclaracao(const std::string& grupo) {
    if (grupo.find("?xml version=\"1.0\" encoding=\"UTF-8\"?") != std::string::npos) return grupo;
    return kDeclaracaoUTF8 + grupo;
}

void LerResNFe(TLeitor& l, TresNFeDist& r) {
    r.chNFe = l.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString();
    r.CNPJCPF = l.rCampoCNPJCPF();
    r.xNome = l.rCampo(TdfeTipoCampo::tcStr, "xNome").AsString();
    r.IE = l.rCampo(TdfeTipoCampo::tcStr, "IE").AsString();
    r.dhEmi = l.rCampo(TdfeTipoCampo::tcDatHor, "dhEmi").AsDateTime();
    r.tpNF = LerEnum(StrToTdfeTipoNFe, l.rCampo(TdfeTipoCampo::tcStr, "tpNF").AsString(), r.tpNF);
    r.vNF = l.rCampo(TdfeTipoCampo::tcDe2, "vNF").AsCurrency();
    r.digVal = l.rCampo(TdfeTipoCampo::tcStr, "digVal").AsString();
    r.dhRecbto = l.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
    r.nProt = l.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
    r.cSitNFe = LerEnum(StrToTSituacaoDFe, l.rCampo(TdfeTipoCampo::tcStr, "cSitNFe").AsString(), r.cSitNFe);
}

void LerResEvento(TLeitor& l, TresEvento& r) {
    r.cOrgao = l.rCampo(TdfeTipoCampo::tcInt, "cOrgao").AsInteger();
    r.CNPJCPF = l.rCampoCNPJCPF();
    r.chNFe = l.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString();
    r.dhEvento = l.rCampo(TdfeTipoCampo::tcDatHor, "dhEvento").AsDateTime();
    LerTipoEvento(l, r.tpEvento, r.tpEventoCodigo);
    r.nSeqEvento = l.rCampo(TdfeTipoCampo::tcInt, "nSeqEvento").AsInteger();
    r.xEvento = l.rCampo(TdfeTipoCampo::tcStr, "xEvento").AsString();
    r.dhRecbto = l.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
    r.nProt = l.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
}

// A complete authorised note read into the summary part.
void LerNFeProc(TLeitor& l, TresNFeDist& r) {
    // Kept because the extractions below narrow the reader's group, and infProt is looked for in
    // the whole note again.
    const std::string grupo = l.Grupo;
    // The key is infNFe's own Id, in either quote (never "xId" or another
    // attribute that ends like it).
    if (!l.rExtrai(2, "infNFe").empty()) {
        const std::string id = l.rAtributo("Id", "infNFe").AsString();
        // The Id is "NFe" followed by the key: 47 characters become the key's 44. An Id without
        // the prefix is taken whole.
        r.chNFe = id.starts_with("NFe") ? id.substr(3) : id;
    }
    if (!l.rExtrai(3, "emit").empty()) {
        r.CNPJCPF = l.rCampoCNPJCPF();
        r.xNome = l.rCampo(TdfeTipoCampo::tcStr, "xNome").AsString();
        r.IE = l.rCampo(TdfeTipoCampo::tcStr, "IE").AsString();
    }
    if (!l.rExtrai(3, "ide").empty()) {
        r.dhEmi = l.rCampo(TdfeTipoCampo::tcDatHor, "dhEmi").AsDateTime();
        // A note may carry a plain date in dEmi in place of dhEmi; without this second read it
        // would have no issue date.
        if (r.dhEmi.IsZero()) r.dhEmi = l.rCampo(TdfeTipoCampo::tcDat, "dEmi").AsDateTime();
        r.tpNF = LerEnum(StrToTdfeTipoNFe, l.rCampo(TdfeTipoCampo::tcStr, "tpNF").AsString(), r.tpNF);
    }
    if (!l.rExtrai(3, "total").empty()) r.vNF = l.rCampo(TdfeTipoCampo::tcDe2, "vNF").AsCurrency();
    l.Grupo = grupo;
    if (!l.rExtrai(2, "infProt").empty()) {
        r.digVal = l.rCampo(TdfeTipoCampo::tcStr, "digVal").AsString();
        r.dhRecbto = l.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
        r.nProt = l.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
        // The protocol gives a status code, not the situation code a summary has: 100 is
        // authorised, 110 denied, 101 cancelled. With another code cSitNFe keeps the value it came
        // with.
        switch (l.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger()) {
            case 100: r.cSitNFe = TSituacaoDFe::snAutorizado; break;
            case 110: r.cSitNFe = TSituacaoDFe::snDenegado; break;
            case 101: r.cSitNFe = TSituacaoDFe::snCancelado; break;
            default: break;
        }
    }
}

// The event and its answer repeat tags such as tpAmb, chNFe and nSeqEvento. The event's own are
// read first, and the answer's only after retEvento has been extracted, so that the two sets land
// in separate fields.
void LerProcEvento(TLeitor& l, TprocEvento& r) {
    const std::string grupo = l.Grupo;
    r.Id = l.rAtributo("Id", "infEvento").AsString();
    r.cOrgao = l.rCampo(TdfeTipoCampo::tcInt, "cOrgao").AsInteger();
    r.tpAmb = LerEnum(StrToTdfeTipoAmbiente, l.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString(), r.tpAmb);
    r.CNPJ = l.rCampoCNPJCPF();
    r.chNFe = l.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString();
    r.dhEvento = l.rCampo(TdfeTipoCampo::tcDatHor, "dhEvento").AsDateTime();
    LerTipoEvento(l, r.tpEvento, r.tpEventoCodigo);
    r.nSeqEvento = l.rCampo(TdfeTipoCampo::tcInt, "nSeqEvento").AsInteger();
    r.verEvento = l.rCampo(TdfeTipoCampo::tcStr, "verEvento").AsString();
    if (!l.rExtrai(2, "detEvento").empty()) {
        TprocEvento_DetEvento& d = r.detEvento;
        d.versao = l.rAtributo("versao=", "detEvento").AsString();
        d.nProt = l.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
        d.xJust = l.rCampo(TdfeTipoCampo::tcStr, "xJust").AsString();
        d.xCorrecao = l.rCampo(TdfeTipoCampo::tcStr, "xCorrecao").AsString();
        d.descEvento = l.rCampo(TdfeTipoCampo::tcStr, "descEvento").AsString();
        // CTe and emit are both looked for within detEvento, so its text is kept and put back
        // between the two.
        const std::string det = l.Grupo;
        if (!l.rExtrai(3, "CTe").empty()) {
            d.CTe.chCTe = l.rCampo(TdfeTipoCampo::tcStr, "chCTe").AsString();
            d.CTe.modal = LerEnum(StrToTpcteModal, l.rCampo(TdfeTipoCampo::tcStr, "modal").AsString(), d.CTe.modal);
            d.CTe.dhEmi = l.rCampo(TdfeTipoCampo::tcDatHor, "dhEmi").AsDateTime();
            d.CTe.nProt = l.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
            d.CTe.dhRecbto = l.rCampo(TdfeTipoCampo::tcDatHor, "dhRecbto").AsDateTime();
        }
        l.Grupo = det;
        if (!l.rExtrai(3, "emit").empty()) {
            d.emit.CNPJ = l.rCampo(TdfeTipoCampo::tcStr, "CNPJ").AsString();
            d.emit.IE = l.rCampo(TdfeTipoCampo::tcStr, "IE").AsString();
            d.emit.xNome = l.rCampo(TdfeTipoCampo::tcStr, "xNome").AsString();
        }
    }
    l.Grupo = grupo;
    if (!l.rExtrai(2, "retEvento").empty()) {
        TprocEvento_RetInfEvento& e = r.RetinfEvento;
        e.Id = l.rAtributo("Id=", "infEvento").AsString();
        e.tpAmb = LerEnum(StrToTdfeTipoAmbiente, l.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString(), e.tpAmb);
        e.verAplic = l.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        e.cOrgao = l.rCampo(TdfeTipoCampo::tcInt, "cOrgao").AsInteger();
        e.cStat = l.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        e.xMotivo = l.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        e.chNFe = l.rCampo(TdfeTipoCampo::tcStr, "chNFe").AsString();
        LerTipoEvento(l, e.tpEvento, e.tpEventoCodigo);
        e.xEvento = l.rCampo(TdfeTipoCampo::tcStr, "xEvento").AsString();
        e.nSeqEvento = l.rCampo(TdfeTipoCampo::tcInt, "nSeqEvento").AsInteger();
        e.CNPJDest = l.rCampo(TdfeTipoCampo::tcStr, "CNPJDest").AsString();
        e.dhRegEvento = l.rCampo(TdfeTipoCampo::tcDatHor, "dhRegEvento").AsDateTime();
        e.nProt = l.rCampo(TdfeTipoCampo::tcStr, "nProt").AsString();
    }
}

// The documents a docZip may hold: the local name of its root element and
// the schema its label must name.
struct TDocumentoDistribuido {
    std::string_view Raiz;
    TSchemaNFe Schema;
};
constexpr TDocumentoDistribuido kDocumentosDistribuidos[] = {
    {"resNFe", TSchemaNFe::schresNFe},
    {"resEvento", TSchemaNFe::schresEvento},
    {"nfeProc", TSchemaNFe::schprocNFe},
    {"procEventoNFe", TSchemaNFe::schprocEventoNFe},
};

// The local name of a document's root element (its first tag after the
// declaration, comments and processing instructions); empty when it has
// none.
std::string NomeDaRaiz(std::string_view documento) {
    using TTipo = TLeitor::TPeca::TTipo;
    for (size_t p = 0; p < documento.size();) {
        const TLeitor::TPeca peca = TLeitor::PecaEm(documento, p);
        // The step goes to the end of the piece just seen; p + 1 is the floor that makes the loop
        // end even if a piece has no length.
        p = std::max(peca.Fim, p + 1);
        if (peca.Tipo == TTipo::Fechamento) return {};
        // A DOCTYPE comes before no document the distribution brings: it is
        // named as it is written ("!DOCTYPE"), and refused.
        if (peca.Tipo == TTipo::Declaracao) {
            // For "<!DOCTYPE nfe [" the name starts after "<" and stops at the space. With no stop
            // character found, find_first_of gives npos and min takes the end of the piece.
            const size_t fim = documento.find_first_of(" \t\r\n[>", peca.Inicio + 1);
            return std::string(documento.substr(peca.Inicio + 1, std::min(fim, peca.Fim) - peca.Inicio - 1));
        }
        if (peca.Tipo != TTipo::Abertura) continue;
        std::string_view nome = peca.Nome;
        // A namespace prefix is dropped: "n:nfeProc" is named "nfeProc", which the table knows.
        if (const size_t doisPontos = nome.find(':'); doisPontos != std::string_view::npos)
            nome.remove_prefix(doisPontos + 1);
        return std::string(nome);
    }
    return {};
}

// One docZip: decoded, inflated within the reply's quota, and read as the
// document its root element says it is (a note only once its key check
// passes). A label (schema attribute) that names another document fails
// the item, after its parts were read. Raises on failure.
void LerDocZip(const std::string& grupo, const std::string& rotulo, TdocZipCollectionItem& item,
               TCotaDescompactacao& cota) {
    // The element's text: comments and processing instructions are no part
    // of it, CDATA sections and references are read as text.
    const std::string base64 = TLeitor::TextoDoGrupo(grupo);
    if (base64.empty()) throw EFscDFeException("docZip sem conteúdo");
    item.InfZip = cota.Descompactar(base64);

    const std::string raiz = NomeDaRaiz(item.InfZip);
    const auto documento = std::find_if(std::begin(kDocumentosDistribuidos), std::end(kDocumentosDistribuidos),
                                        [&](const TDocumentoDistribuido& d) { return d.Raiz == raiz; });
    // The table decides which documents are accepted. A new kind needs an entry there and a case
    // in the switch below; without the case it would be read as an event.
    if (documento == std::end(kDocumentosDistribuidos))
        throw EFscDFeException(raiz.empty() ? std::string("o documento descompactado não traz nenhum elemento")
                                            : "o documento " + raiz +
                                                  " não é um dos que a distribuição traz (resNFe, resEvento, "
                                                  "nfeProc, procEventoNFe)");
    // The inflated document is held once: lent to the reader while it is
    // read, given back to the item however the reading ends.
    TLeitor l;
    l.Arquivo = std::move(item.InfZip);
    // Declared after l and so destroyed before it: the text moves back while the reader still
    // exists, on a normal end and on an exception alike.
    struct TDevolver {
        TLeitor& l;
        std::string& destino;
        ~TDevolver() { destino = std::move(l.Arquivo); }
    } devolver{l, item.InfZip};
    const std::string& g = l.rExtrai(1, raiz);
    switch (documento->Schema) {
        case TSchemaNFe::schresNFe: LerResNFe(l, item.resNFe); break;
        case TSchemaNFe::schresEvento: LerResEvento(l, item.resEvento); break;
        case TSchemaNFe::schprocNFe:
            // The check below takes the chNFe filled here, so the reading has to come first.
            LerNFeProc(l, item.resNFe);
            // A note is one NF-e whose key every reader sees the same way.
            if (const std::string problema = ProblemaNaNotaBaixada(l.Arquivo, item.resNFe.chNFe); !problema.empty())
                throw EFscDFeException("Nota recusada: " + problema);
            break;
        default: LerProcEvento(l, item.procEvento); break;
    }
    // A label that StrToTSchemaNFe does not know arrives as schErro, matches no entry's Schema and
    // is refused here as well.
    if (item.schema != documento->Schema)
        throw EFscDFeException("o rótulo schema=\"" + rotulo + "\" não corresponde ao documento, que é um " + raiz);
    // The reader's copy of the document is let go before the item's is made.
    std::string().swap(l.Grupo);
    item.XML = ComDeclaracao(g);
}

} // namespace

// An absent code is not an unknown one: empty gives false, and LerEnum then keeps the value.
bool TipoEventoForaDaTabela(const std::string& tpEventoCodigo) {
    if (tpEventoCodigo.empty()) return false;
    bool ok = false;
    StrToTdfeTpEvento(ok, tpEventoCodigo);
    return !ok;
}

// Gives the number in fifteen digits: "123" becomes "000000000000123". Text that is not a plain
// number, such as "12a" or "-5", gives fifteen zeros; nullopt is kept for a number that is too
// large.
std::optional<std::string> NSUQuinzeDigitos(const std::string& NSU) {
    const std::string t = core::Trim(NSU);
    std::uint64_t n = 0;
    const char* fimTexto = t.data() + t.size();
    const auto [p, ec] = std::from_chars(t.data(), fimTexto, n);
    // Digits too many for 64 bits still move p to the end of the text, so they pass this test and
    // are told apart by ec below.
    if (t.empty() || p != fimTexto || ec == std::errc::invalid_argument) return std::string(15, '0');
    // The limit is the largest number of fifteen digits; it also keeps 15 - s.size() from going
    // below zero. The value counts, not the length, so extra left zeros do no harm.
    if (ec == std::errc::result_out_of_range || n > 999999999999999ULL) return std::nullopt;
    std::string s = std::to_string(n);
    return std::string(15 - s.size(), '0') + s;
}

namespace {

std::string DecodificarBase64(std::string_view Texto) {
    try {
        // The decoder's exception is turned into the type that Descompactar catches, so bad base64
        // passes through its accounting too.
        return platform::DecodeBase64(Texto);
    } catch (const std::exception& e) {
        throw EFscDFeException(std::string("Documento compactado com base64 inválido: ") + e.what());
    }
}

} // namespace

// For one document alone: the per-document limit applies, but no quota is drawn on.
std::string DescompactarDocumentoBase64(std::string_view Texto) {
    return DescompactarGZip(DecodificarBase64(Texto), kLimiteDocumentoCompactado);
}

// Inflates one document and charges it to the reply's quota. The size charged is that of the
// inflated text before its conversion to UTF-8.
std::string TCotaDescompactacao::Descompactar(std::string_view Texto) {
    const std::string excedido = "Documento não lido: os documentos descompactados desta resposta excedem o limite de " +
                                 std::to_string(FLimite) + " bytes";
    // Once the quota is spent, later documents fail before any decoding.
    if (FRestante == 0) throw EFscDFeException(excedido);
    // The tighter bound rules: with 300 bytes left and a document limit of 1000, limite is 300.
    const std::size_t limite = std::min(kLimiteDocumentoCompactado, FRestante);
    std::size_t feitos = 0;
    try {
        // The call reports the bytes inflated in feitos, and the handler below relies on it when
        // no text is returned.
        std::string r = FDescompactador.Descompactar(DecodificarBase64(Texto), limite, feitos);
        FRestante -= r.size();
        // Inflated in blocks, the text may hold twice its size; the item
        // keeps it for as long as it lives.
        r.shrink_to_fit();
        // Read and saved in UTF-8, whatever encoding the document was
        // written in.
        if (!ConverterXmlParaUTF8(r))
            throw EFscDFeException("o documento descompactado está numa codificação que não pôde ser convertida (" +
                                   TextoVisivel(CodificacaoDoXml(r)) + ")");
        return r;
    } catch (const EFscDFeException&) {
        // A failed document is charged for what it inflated, so broken ones use up the quota too;
        // min keeps the unsigned count from wrapping.
        FRestante -= std::min(FRestante, feitos);
        // A count above limite means a bound was hit. If that bound was the rest of the quota, the
        // quota is closed and the message names it. If it was the document's own limit, the first
        // exception goes on and later documents may still be read from what is left.
        if (feitos > limite && limite < kLimiteDocumentoCompactado) {
            FRestante = 0;
            throw EFscDFeException(excedido);
        }
        throw;
    }
}

// Writes exactly one of consNSU, consChNFe and distNSU: a filled NSU wins over the key, and the
// key over ultNSU. Fields are trimmed before the test, so blanks count as empty.
bool TDistDFeInt::GerarXML() {
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("nfeDadosMsg");
    Gerador.wGrupo("distDFeInt xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "A03", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(tpAmb),
                   "Identificação do Ambiente");
    Gerador.wCampo(TdfeTipoCampo::tcInt, "A04", "cUFAutor", 2, 2, 0, cUFAutor, "Sigla da UF");
    Gerador.wCampoCNPJCPF("A05", "A06", CNPJCPF);
    auto nsu = [this](const std::string& texto, const std::string& id, const std::string& tag) {
        const std::optional<std::string> v = NSUQuinzeDigitos(texto);
        // A number too large adds an alert and is written as zeros, so the XML keeps its form but
        // no longer asks for what the caller gave; the false result has to be heeded.
        if (!v) Gerador.wAlerta(id, tag, "NSU", "NSU com mais de 15 dígitos");
        return v.value_or(std::string(15, '0'));
    };
    if (!core::Trim(NSU).empty()) {
        Gerador.wGrupo("consNSU");
        Gerador.wCampo(TdfeTipoCampo::tcStr, "A10", "NSU", 1, 15, 1, nsu(NSU, "A10", "NSU"), "NSU específico");
        Gerador.wGrupo("/consNSU");
    } else if (!core::Trim(chNFe).empty()) {
        Gerador.wGrupo("consChNFe");
        Gerador.wCampo(TdfeTipoCampo::tcStr, "A12", "chNFe", 44, 44, 1, core::Trim(chNFe), "Chave do DFe");
        if (!ValidarChaveAcesso(core::Trim(chNFe))) Gerador.wAlerta("A12", "chNFe", "", "Chave de NFe inválida");
        Gerador.wGrupo("/consChNFe");
    } else {
        Gerador.wGrupo("distNSU");
        // With no ultNSU this writes fifteen zeros, which names no document as already received.
        Gerador.wCampo(TdfeTipoCampo::tcStr, "A08", "ultNSU", 1, 15, 1, nsu(ultNSU, "A08", "ultNSU"),
                       "Último NSU recebido pela Empresa");
        Gerador.wGrupo("/distNSU");
    }
    Gerador.wGrupo("/distDFeInt");
    Gerador.wGrupo("/nfeDadosMsg");
    return Gerador.ListaDeAlertas.empty();
}

std::string TDistDFeInt::ObterNomeArquivo() const {
    return core::FormatDateTime("yyyymmddhhnnss", core::Now()) + "-con-dist-dfe.xml";
}

// The result speaks for the header only. False leaves a message in Erro; true may come with
// documents that failed, which ComFalha lists.
bool TRetDistDFeInt::LerXml() {
    Erro.clear();
    // XML, the whole text read, takes it over once the documents are read,
    // and the reader lets go of its copies: nothing is held twice.
    const auto terminar = [this] {
        // The text leaves the reader here, so the reader must be loaded again before another
        // LerXml.
        XML = std::move(Leitor.Arquivo);
        Leitor.Soltar();
    };
    try {
        if (Leitor.rExtrai(1, "retDistDFeInt").empty()) {
            Erro = "O documento retDistDFeInt não foi encontrado na resposta.";
            terminar();
            return false;
        }
        versao = Leitor.rAtributo("versao=", "retDistDFeInt").AsString();
        tpAmb = LerEnum(StrToTdfeTipoAmbiente, Leitor.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString(), tpAmb);
        verAplic = Leitor.rCampo(TdfeTipoCampo::tcStr, "verAplic").AsString();
        cStat = Leitor.rCampo(TdfeTipoCampo::tcInt, "cStat").AsInteger();
        xMotivo = Leitor.rCampo(TdfeTipoCampo::tcStr, "xMotivo").AsString();
        dhResp = Leitor.rCampo(TdfeTipoCampo::tcDatHor, "dhResp").AsDateTime();
        ultNSU = Leitor.rCampo(TdfeTipoCampo::tcStr, "ultNSU").AsString();
        maxNSU = Leitor.rCampo(TdfeTipoCampo::tcStr, "maxNSU").AsString();
    } catch (const std::exception& e) {
        Erro = std::string("Resposta da distribuição ilegível: ") + e.what();
        terminar();
        return false;
    }
    // The documents are walked in their lot: the copies of the whole reply
    // the header was read from are let go before the documents are
    // inflated (a long xMotivo is held once, in its field).
    Leitor.rExtrai(1, "loteDistDFeInt");
    // Made once before the loop, so that the documents draw on the same quota.
    TCotaDescompactacao cota;
    TLeitor::TPercurso percurso;
    for (;;) {
        const std::string& grupo = Leitor.rExtraiProximo(2, "docZip", percurso);
        if (grupo.empty()) break;
        // Added before the document is read, so a bad one keeps its place in the list.
        TdocZipCollectionItem& item = docZip.emplace_back();
        try {
            item.NSU = Leitor.rAtributo("NSU=", "docZip").AsString();
            const std::string rotulo = Leitor.rAtributo("schema=", "docZip").AsString();
            item.schema = StrToTSchemaNFe(rotulo).value_or(TSchemaNFe::schErro);
            LerDocZip(grupo, rotulo, item, cota);
        } catch (const std::exception& e) {
            // One bad document never blocks the others.
            item.XML.clear();
            // This text marks the item as failed for ComFalha; InfZip and parts already read may
            // still be filled.
            item.Erro = e.what();
        }
    }
    terminar();
    return true;
}

bool TRetDistDFeInt::LerXMLFromFile(const std::string& CaminhoArquivo) {
    // Loading happens outside LerXml's try block, so an exception from it reaches the caller.
    Leitor.CarregarArquivo(CaminhoArquivo);
    return LerXml();
}

// The pointers lead into docZip and should be used only while this object and its list stay
// unchanged.
std::vector<const TdocZipCollectionItem*> TRetDistDFeInt::ComFalha() const {
    std::vector<const TdocZipCollectionItem*> r;
    for (const TdocZipCollectionItem& i : docZip)
        if (!i.Erro.empty()) r.push_back(&i);
    return r;
}

} // namespace nfe
