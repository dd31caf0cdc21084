#pragma once
// The invoices the invoice component works on, NF-e (55) and NFC-e (65).
//
// NotaFiscal owns its document (TNFe) with the document's writer and
// reader, and keeps:
//  - XMLOriginal: the XML last generated or taken in, always UTF-8 with the
//    UTF-8 declaration; XMLAssinado follows it whenever it holds a
//    signature, and is empty otherwise. Only Assinar writes both directly;
//  - the alerts of the last generation and the texts of the last schema or
//    signature failure;
//  - NomeArq, the invoice's file once computed or loaded.
// It generates the XML and the TXT form, signs (certificate's company
// checked first; an NFC-e gets its QR code and consultation address after
// the signature and is generated again with the signature read back),
// validates the bare NFe against the layout's schema, verifies the
// signature, saves, prints through the component's printer and mails
// through its mail link.
//
// TNotasFiscais belongs to the component (TFscNFe::NotasFiscais). It runs
// those operations over all its invoices and loads one or many invoices
// from a text, a file or a stream: bare NFe elements one after another, or
// nfeProc / procNFe wrappers.
//
// Files are always written under names that stay in their folders; an
// invoice loaded from a file that held several invoices does not keep that
// file's name, so each one is later saved under its own key.
#include <istream>
#include <ostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nfe/document/dfeNFe.h"
#include "nfe/document/dfeNFeR.h"
#include "nfe/document/dfeNFeW.h"

namespace nfe {

class TFscNFe;
class TNotasFiscais;
class TConfiguracoesNFe;
class TNotaConsulta;

class NotaFiscal {
public:
    // Appended by the collection; the defaults come from the component's
    // settings (model, version, environment, emission form) and from the
    // linked printer (print form).
    explicit NotaFiscal(TNotasFiscais& Collection);
    ~NotaFiscal();
    NotaFiscal(const NotaFiscal&) = delete;
    NotaFiscal& operator=(const NotaFiscal&) = delete;

    TNFe& NFe() { return *FNFe; }
    const TNFe& NFe() const { return *FNFe; }

    const std::string& NomeArq() const { return FNomeArq; }
    void SetNomeArq(const std::string& AValue) { FNomeArq = AValue; }

    // XML is XMLOriginal; setting it reads the text into the document.
    const std::string& XML() const { return FXMLOriginal; }
    void SetXML(const std::string& AValue) { LerXML(AValue); }
    const std::string& XMLOriginal() const { return FXMLOriginal; }
    // The text becomes UTF-8 with its declaration; XMLAssinado follows it.
    void SetXMLOriginal(const std::string& AValue);
    // Signs first when the invoice is not signed yet.
    const std::string& XMLAssinado();
    void SetXMLAssinado(const std::string& AValue) { FXMLAssinado = AValue; }

    // By the document's procNFe.cStat: authorised or denied (stored with
    // their protocol), processed, cancelled.
    bool Confirmada() const;
    bool Processada() const;
    bool Cancelada() const;
    // procNFe.xMotivo.
    const std::string& Msg() const;
    // The 44 digits of the access key.
    std::string NumID() const;

    const std::string& Alertas() const { return FAlertas; }
    const std::string& ErroValidacao() const { return FErroValidacao; }
    const std::string& ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
    const std::string& ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }

    // Writes the XML from the document; the result is the new XMLOriginal.
    // Dated fields take the component's web-services time zone.
    std::string GerarXML();
    // Writes both forms; XMLOriginal from the XML, the result the TXT form.
    std::string GerarTXT();
    // Takes the text in and fills the document. Every reader failure
    // raises EFscNFeException: a code outside the tables, a value out of
    // range or a document cut short with the reader's alerts, each naming
    // the tag and the value; an infNFe without Id or versao, a date or item
    // number that is none, a document too large with the reader's reason.
    bool LerXML(const std::string& AXML);
    // Raises on failure (an invoice read from a document that generating it
    // again would not give back as read, see TInfNFe::NaoGuardados: nothing
    // is signed and the message names each element left out and says what
    // the generation would write instead of each value it changes;
    // certificate of another company; signing layer).
    void Assinar();
    // The bare NFe against the layout's schema; raises EFscNFeException.
    void Validar();
    // False with ErroValidacao set; never raises for a bad signature.
    bool VerificarAssinatura();
    // The local rejection rules; false with ErroRegrasdeNegocios set.
    bool ValidarRegrasdeNegocios();
    // This invoice as the status query reads and updates it.
    TNotaConsulta& ParaConsulta();

    // Key + "-nfe.xml" in the invoice folder unless a name or folder is
    // given; a name with a folder is taken as it is.
    std::string CalcularNomeArquivoCompleto(std::string NomeArquivo = "", std::string PathArquivo = "");
    bool GravarXML(const std::string& NomeArquivo = "", const std::string& PathArquivo = "");
    // The TXT form under NomeArq with the extension ".txt"; written as plain
    // text, never with an XML declaration. A layout without a TXT form (only
    // 1.10, 2.00 and 3.10 have one) is refused through the error routine and
    // nothing is saved.
    bool GravarTXT(const std::string& NomeArquivo = "", const std::string& PathArquivo = "");
    // Writes XMLOriginal (generated first when empty) into the stream. A
    // memory stream (std::ostringstream, std::stringstream) is emptied
    // first: afterwards it holds exactly the invoice, whatever it held
    // before, ready to be read from its start. Any other stream, a file
    // stream say, takes the invoice where it stands. False, with the
    // stream's badbit set, unless the stream took the whole text (a file
    // that did not open, a full disk, a memory stream opened for reading
    // only, which then keeps what it held).
    bool GravarStream(std::ostream& AStream);

    // Through the linked printer; without one "Componente DANFE não
    // associado.".
    void Imprimir();
    void ImprimirPDF();
    // The XML as "<key>-nfe.xml" and, with EnviaPDF and a printer linked,
    // its PDF, through the component's mail link.
    void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                     const std::vector<std::string>& sMensagem = {}, bool EnviaPDF = true,
                     const std::vector<std::string>& sCC = {}, const std::vector<std::string>& Anexos = {},
                     const std::vector<std::string>& sReplyTo = {});

private:
    TFscNFe& Owner() const;
    TConfiguracoesNFe& Conf() const;
    void AplicarOpcoes(TNFeW& w) const;
    std::string ObterPastaPadrao();
    bool GravarNoBuffer(std::ios& AStream, std::stringbuf& ABuffer);

    TNotasFiscais& FCollection;
    std::unique_ptr<TNFe> FNFe;
    std::unique_ptr<TNFeW> FNFeW;
    std::unique_ptr<TNFeR> FNFeR;
    std::string FXMLAssinado;
    std::string FXMLOriginal;
    std::string FAlertas;
    std::string FErroValidacao;
    std::string FErroValidacaoCompleto;
    std::string FErroRegrasdeNegocios;
    std::string FNomeArq;
    std::unique_ptr<TNotaConsulta> FParaConsulta;
};

class TNotasFiscais {
public:
    explicit TNotasFiscais(TFscNFe& AOwner);
    TNotasFiscais(const TNotasFiscais&) = delete;
    TNotasFiscais& operator=(const TNotasFiscais&) = delete;

    TFscNFe& FscNFe() const { return FFscNFe; }

    int Count() const { return static_cast<int>(FItens.size()); }
    // Index from 0; out of range raises core::EListError.
    NotaFiscal& Items(int Index);
    NotaFiscal& operator[](int Index) { return Items(Index); }
    NotaFiscal& Add();
    NotaFiscal& Insert(int Index);
    void Delete(int Index);
    void Clear();

    // Each invoice from the first; the first failure stops the loop.
    // Assinar signs none while any invoice's TInfNFe::NaoGuardados names
    // anything.
    void GerarNFe();
    void Assinar();
    void Validar();
    // Every invoice checked; Erros gets each failure's line. An empty
    // collection: false, "Nenhuma NFe carregada".
    bool VerificarAssinatura(std::string& Erros);
    // Every invoice's rules; Erros gets each failure's messages and a line
    // break. An empty collection: true.
    bool ValidarRegrasdeNegocios(std::string& Erros);
    // The first invoice whose key (NumID) is the given one, or null.
    NotaFiscal* LocalizarPorChave(const std::string& Chave);

    // The printer's operation on the component's collection.
    void Imprimir();
    void ImprimirCancelado();
    void ImprimirResumido();
    void ImprimirPDF();
    void ImprimirResumidoPDF();

    // True when the collection then holds an invoice. A file that held one
    // invoice gives it its name; several invoices from one file are each
    // saved later under their own key. Every failure raises
    // EFscNFeException and adds none of the text's invoices: a file that
    // cannot be read, a text with no invoice ("Nenhuma NF-e carregada: " and
    // why: empty, not XML, another document such as a CT-e, cut short), a
    // text that is not well-formed XML (naming the line and column of the
    // fault), an element after the last whole invoice (the text cut short
    // there), and an invoice that cannot be read (see LerXML).
    bool LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe = false);
    bool LoadFromStream(std::istream& AStream, bool AGerarNFe = false);
    bool LoadFromString(const std::string& AXMLString, bool AGerarNFe = false);

    // Each invoice by its own GravarXML with the name and folder parts of
    // the argument; stops at the first failure. Several invoices given one
    // file name each go to their default name in that file's folder, so
    // none replaces another.
    bool GravarXML(const std::string& PathNomeArquivo = "");
    // "NOTA FISCAL|<count>" then every invoice's TXT form, as plain text
    // (PathSalvar + "NFe.TXT" by default). False with no invoices; refused
    // like NotaFiscal::GravarTXT, and nothing saved, when any invoice's
    // layout has no TXT form.
    bool GravarTXT(const std::string& PathNomeArquivo = "");

private:
    // The number of invoices added (at least one); Origem (" do arquivo
    // ...", or empty) goes into the message of a refused text.
    int CarregarDoTexto(const std::string& Texto, bool AGerarNFe, const std::string& Origem);

    TFscNFe& FFscNFe;
    std::vector<std::unique_ptr<NotaFiscal>> FItens;
};

} // namespace nfe
