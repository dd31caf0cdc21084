#pragma once
// XML reader of one NF-e (model 55) or NFC-e (model 65), bare (an NFe
// element) or wrapped with its authorisation (nfeProc): reads the text held
// by Leitor.Arquivo back into the document model, layouts 2.00 to 4.00.
// It is the counterpart of TNFeW and reads the tags that writer writes.
//
// Reading is by plain text search (TLeitor), group by group, in a fixed
// order whatever the order of the groups in the document. A group that is
// absent leaves the model's properties as they were: only the collections
// the reader reads are emptied before their loop, so a caller that reuses a
// model should give it a fresh one.
//
// The reader takes from a signed document only what its signature covers:
// the invoice's groups are read inside infNFe (the Id and the version from
// its own tag); comments, processing instructions and CDATA sections are
// never taken for elements; blanks inside tags ("<vNF >") do not hide them.
// The signature read is the first Signature after infNFe, with or without
// a namespace prefix (the prefix is kept for the rewrite). Date-times keep
// their UTC offsets and the Id read is kept in infNFe.IDLido, so a rewrite
// gives back what was read.
//
// The items (det) are found by the tag walk, whatever the order of their
// attributes. What infNFe holds that the model has no place for (later
// technical notes' groups, fields the model lacks), or that the writer
// would write otherwise, is found once the document is read and kept in
// infNFe.NaoGuardados (dfeNFeNaoGuardados.h): the writer names it whenever
// it generates the model, and the invoice component will not sign such an
// invoice.
//
// Failures:
//  - a document without the Id or the versao attribute of infNFe, larger
//    than TamanhoMaximo, or with more than 990 items (det) raises
//    core::Exception; the items are counted before any is read;
//  - a date that is not a date, an item number that is not a whole number,
//    the municipality of retTransp and the day of a sugar-cane supply that
//    are not whole numbers raise core::EConvertError naming the tag; what was
//    read before stays in the model, and Leitor.Arquivo is given back;
//  - everything else that cannot be taken as it stands (a code the code
//    tables do not know, a number that is not a number or does not fit its
//    property, a layout version the writer does not know, a document cut
//    short, items that cannot be cut out, an infNFe that is not well-formed
//    XML, named by line and column) is never turned into another value
//    silently: the property keeps its value, one line naming the tag and
//    the text found goes into ListaDeAlertas, and LerXml answers false.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nfe/document/dfeLeitor.h"
#include "nfe/document/dfeNFe.h"

namespace nfe {

// Gives a reader its text back however a reading that narrows it ends.
class TRestaurarArquivo {
public:
    TRestaurarArquivo(TLeitor& leitor, std::string texto) : FLeitor(leitor), FTexto(std::move(texto)) {}
    ~TRestaurarArquivo() { FLeitor.Arquivo = std::move(FTexto); }
    TRestaurarArquivo(const TRestaurarArquivo&) = delete;
    TRestaurarArquivo& operator=(const TRestaurarArquivo&) = delete;
    const std::string& Texto() const { return FTexto; }

private:
    TLeitor& FLeitor;
    std::string FTexto;
};

class TNFeR {
public:
    // Documents larger than this (bytes) are refused: an authorised invoice
    // travels in a batch of at most 512,000 characters.
    static constexpr std::size_t TamanhoMaximo = 2u * 1024u * 1024u;

    // Keeps the document to fill (not owned; it must outlive the reader).
    explicit TNFeR(TNFe& AOwner);
    virtual ~TNFeR() = default;
    TNFeR(const TNFeR&) = delete;
    TNFeR& operator=(const TNFeR&) = delete;

    // Holds the text to read: assign Leitor.Arquivo before LerXml.
    TLeitor Leitor;
    // The document filled.
    TNFe& NFe;
    // What could not be read as it stands, one line each, in reading order.
    std::vector<std::string> ListaDeAlertas;

    // Reads Leitor.Arquivo into NFe. True when no alert was raised.
    bool LerXml();
    // The message of a failed read: "XML da NF-e com problemas de leitura:"
    // and the alerts, one per line.
    std::string MensagemDeFalha() const;

private:
    // ---- Frame, header and parties (dfeNFeR.cpp).
    void VerificarEstrutura();
    void LerIde();
    void LerNFref();
    void LerEmit();
    void LerAvulsa();
    void LerDest();
    void LerRetirada();
    void LerEntrega();
    void LerAutXML();
    void LerAssinatura();
    void LerInfNFeSupl();
    void LerProtNFe();

    // ---- Items and taxes (dfeNFeR_Itens.cpp).
    void LerItens();
    void LerItem(TDetCollectionItem& item);
    void LerProd(TProd& prod);
    void LerCombustivel(TComb& comb);
    void LerImposto(TDetCollectionItem& item);
    void LerICMS(TICMS& icms);

    // ---- Totals and the closing groups (dfeNFeR_Fechamento.cpp).
    void LerTotal();
    void LerTransp();
    void LerCobr();
    void LerPag();
    void LerInfAdic();
    void LerExporta();
    void LerCompra();
    void LerCana();

    // ---- Field readers, all on Leitor.Grupo (dfeNFeR.cpp). Each follows
    // the failure rules above; an absent or empty tag gives the empty text,
    // 0, the empty date or the converter's value for the empty text.
    std::string Texto(const std::string& tag);
    // The content as written: entity references kept.
    std::string Literal(const std::string& tag);
    // A CNPJ or CPF element: its text when it is one (TextoDeCNPJCPF); a
    // text with a letter or another sign is an alert.
    void LerIdentificador(const std::string& tag, std::string& destino);
    // The CNPJ, or else the CPF, of the group, read the same way.
    void LerCNPJCPF(std::string& destino);
    // A whole number into an int, or an int64_t for the tags that go beyond
    // nine digits (qSelo, qVol): one that is none or does not fit the
    // property is an alert.
    template <class T>
        requires(std::same_as<T, int> || std::same_as<T, int64_t>)
    void LerInteiro(const std::string& tag, T& destino);
    void LerDecimal(const std::string& tag, core::Currency& destino);
    void LerDecimal(const std::string& tag, double& destino);
    // tcDat, tcDatHor or tcHor.
    void LerData(const std::string& tag, core::TDateTime& destino, TdfeTipoCampo tipo);
    // A date-time with its UTC offset: the time as written into destino, the
    // offset ("-03:00"; "Z" as "+00:00") into fuso, empty when the text
    // has none. An offset that is no offset is an alert.
    void LerDataHora(const std::string& tag, core::TDateTime& destino, std::string& fuso);
    // An enumerated property through its code-to-value converter.
    template <class E>
    void LerCodigo(const std::string& tag, E& destino, E (*converter)(bool&, std::string_view));
    // The same for a code already taken out of the document.
    template <class E>
    void ConverterCodigo(const std::string& tag, const std::string& codigo, E& destino,
                         E (*converter)(bool&, std::string_view));
    // A code the layout writes as a number (CSOSN, tpViaTransp ...): read as
    // a whole number, converted from its decimal text; absent reads as "0".
    template <class E>
    void LerCodigoInteiro(const std::string& tag, E& destino, E (*converter)(bool&, std::string_view));
    // A number read as text: a whole number (which may carry a sign) from
    // menor to maior.
    bool TextoInteiro(const std::string& tag, const std::string& texto, int64_t& valor,
                      int64_t menor = std::numeric_limits<int>::min(), int64_t maior = std::numeric_limits<int>::max());
    void Alertar(const std::string& mensagem);

    // Occurrences 1, 2, ... of a group in a text, each cut the way
    // PrimeiraOcorrencia cuts the first, until one is missing; the search for
    // the next one starts where the group found ends, whichever closing mark
    // ("</tag>" or "</tag:") ended it, so each group is found once. The text
    // is walked once: a group repeated n times costs time linear in n.
    static std::vector<std::string> Ocorrencias(std::string_view texto, const std::string& tag);
    // The first occurrence (empty when absent).
    static std::string PrimeiraOcorrencia(std::string_view texto, const std::string& tag);

    // Layout version read from the document.
    double FVersao = 0;
    // Prefix of the alerts raised while an item is read ("Item 2: ").
    std::string FContexto;
};

template <class E>
void TNFeR::ConverterCodigo(const std::string& tag, const std::string& codigo, E& destino,
                            E (*converter)(bool&, std::string_view)) {
    bool ok = false;
    const E valor = converter(ok, codigo);
    if (ok)
        destino = valor;
    else
        Alertar("Tag <" + tag + "> com código desconhecido: " + codigo);
}

template <class E>
void TNFeR::LerCodigo(const std::string& tag, E& destino, E (*converter)(bool&, std::string_view)) {
    const std::string codigo = Texto(tag);
    if (codigo.empty()) {
        // Absent: the value the table gives the empty code, or its first.
        bool ok = false;
        destino = converter(ok, codigo);
        return;
    }
    ConverterCodigo(tag, codigo, destino, converter);
}

template <class E>
void TNFeR::LerCodigoInteiro(const std::string& tag, E& destino, E (*converter)(bool&, std::string_view)) {
    const std::string bruto = Literal(tag);
    if (bruto.empty()) {
        bool ok = false;
        destino = converter(ok, "0");
        return;
    }
    int64_t valor = 0;
    if (TextoInteiro(tag, bruto, valor)) ConverterCodigo(tag, std::to_string(valor), destino, converter);
}

template <class T>
    requires(std::same_as<T, int> || std::same_as<T, int64_t>)
void TNFeR::LerInteiro(const std::string& tag, T& destino) {
    const std::string bruto = Literal(tag);
    if (bruto.empty()) {
        destino = 0;
        return;
    }
    int64_t valor = 0;
    if (TextoInteiro(tag, bruto, valor, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
        destino = static_cast<T>(valor);
}

} // namespace nfe
