#pragma once
// downloadNFe / retDownloadNFe: the national download of complete notes by
// access key (at most 10 a request). Each note comes back plain (procNFe),
// zipped (procNFeZip: base64 + gzip) or grouped-zipped (procNFeGrupoZip:
// the note and its protocol zipped apart, rebuilt here into an nfeProc).
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeLeitor.h"

namespace nfe {

// Most keys one download request may carry.
inline constexpr std::size_t kMaximoChavesDownload = 10;

struct TChavesCollectionItem {
    std::string chNFe;
};

class TDownloadNFe {
public:
    TGerador Gerador;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string CNPJ;
    std::vector<TChavesCollectionItem> Chaves;
    std::string Versao;

    // Writes the request into Gerador; true when no alert was raised (a bad
    // CNPJ, no key or more than 10 keys raise one).
    bool GerarXML();
    // The current date and time as "yyyymmddhhnnss" + "-ped-down-nfe.xml".
    std::string ObterNomeArquivo() const;
};

// The request the invoice component holds for its Download operation.
class TDownload {
public:
    TDownloadNFe& Download() { return FDownload; }

private:
    TDownloadNFe FDownload;
};

struct TRetNFeCollectionItem {
    std::string chNFe;
    int cStat = 0;
    std::string xMotivo;
    // The note with its protocol, without XML declarations.
    std::string procNFe;
    // The inflated note (zipped forms) and protocol (grouped form), in
    // UTF-8 (one written in another encoding is converted, and declares
    // UTF-8).
    std::string NFeZip;
    std::string ProtNFeZip;
    // Zero when the note has no dhEmi (older layouts carry dEmi only).
    core::TDateTime dhEmi;
    // Why the item could not be read (empty when it was); the download
    // client adds why a note made available was not saved.
    std::string Erro;
};

class TRetDownloadNFe {
public:
    TLeitor Leitor;
    std::string versao;
    TdfeTipoAmbiente tpAmb = TdfeTipoAmbiente::taProducao;
    std::string verAplic;
    int cStat = 0;
    std::string xMotivo;
    core::TDateTime dhResp;
    std::vector<TRetNFeCollectionItem> retNFe;
    std::string XML;

    // Reads Leitor.Arquivo, which then moves to XML (the reader keeps no
    // copy of the text); false when retDownloadNFe is missing or its own
    // fields cannot be read. An item that cannot be read keeps its Erro and
    // the next one is read.
    bool LerXml();
    bool LerXMLFromFile(const std::string& CaminhoArquivo);
};

} // namespace nfe
