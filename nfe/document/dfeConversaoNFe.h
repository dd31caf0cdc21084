#pragma once
// Code tables that belong to the NF-e layout alone. They follow the rules and
// use the generic operations of dfeConversao.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nfe/document/dfeConversao.h"

namespace nfe {

// [tpNF]
enum class TdfeTipoNFe : std::uint8_t { tnEntrada, tnSaida };
std::string TdfeTipoNFeToStr(TdfeTipoNFe valor);
TdfeTipoNFe StrToTdfeTipoNFe(bool& ok, std::string_view texto);

// [finNFe]
enum class TdfeFinalidadeNFe : std::uint8_t { fnNormal, fnComplementar, fnAjuste, fnDevolucao };
std::string TdfeFinalidadeNFeToStr(TdfeFinalidadeNFe valor);
TdfeFinalidadeNFe StrToTdfeFinalidadeNFe(bool& ok, std::string_view texto);

// [indEscala]; ieNenhum has the empty code.
enum class TdfeIndEscala : std::uint8_t { ieRelevante, ieNaoRelevante, ieNenhum };
std::string TdfeIndEscalaToStr(TdfeIndEscala valor);
TdfeIndEscala StrToTdfeIndEscala(bool& ok, std::string_view texto);

// [tpOp of a new vehicle]; toOutros ("0") comes last in the list.
enum class TdfeTipoOperacao : std::uint8_t {
    toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros
};
std::string TdfeTipoOperacaoToStr(TdfeTipoOperacao valor);
TdfeTipoOperacao StrToTdfeTipoOperacao(bool& ok, std::string_view texto);

// [condVeic]
enum class TdfeCondicaoVeiculo : std::uint8_t { cvAcabado, cvInacabado, cvSemiAcabado };
std::string TdfeCondicaoVeiculoToStr(TdfeCondicaoVeiculo valor);
TdfeCondicaoVeiculo StrToTdfeCondicaoVeiculo(bool& ok, std::string_view texto);

// [tpArma]
enum class TdfeTipoArma : std::uint8_t { taUsoPermitido, taUsoRestrito };
std::string TdfeTipoArmaToStr(TdfeTipoArma valor);
TdfeTipoArma StrToTdfeTipoArma(bool& ok, std::string_view texto);


// [indNFe of the recipient's query]
enum class TdfeIndicadorNFe : std::uint8_t {
    inTodas, inSemManifestacaoComCiencia, inSemManifestacaoSemCiencia
};
std::string TdfeIndicadorNFeToStr(TdfeIndicadorNFe valor);
TdfeIndicadorNFe StrToTdfeIndicadorNFe(bool& ok, std::string_view texto);

// ---------------------------------------------------------------------------
// Services, schemas, model and layout version.

// Web services of the tax authority, with their service names. The event
// services share "RecepcaoEvento", so that name reads back as the last one,
// LayNFeEventoAN.
enum class TLayOut : std::uint8_t {
    LayNfeRecepcao, LayNfeRetRecepcao, LayNfeCancelamento, LayNfeInutilizacao, LayNfeConsulta,
    LayNfeStatusServico, LayNfeCadastro, LayNFeCCe, LayNFeEvento, LayNFeEventoAN,
    LayNFeConsNFeDest, LayNFeDownloadNFe, LayNfeAutorizacao, LayNfeRetAutorizacao,
    LayAdministrarCSCNFCe, LayDistDFeInt, LayNFCeEPEC
};
std::string TLayOutToStr(TLayOut valor);
TLayOut StrToTLayOut(bool& ok, std::string_view texto);

// XML schemas. Each value is named "sch" followed by the schema's name, and
// the name conversions depend on that spelling (letter case included), so
// the list is kept once and expands into both the enumeration and its names.
#define NFE_SCHEMAS_NFE(X)                                                                    \
    X(schErro) X(schNfe) X(schcancNFe) X(schInutNFe) X(schEnvCCe) X(schEnvEventoCancNFe)     \
    X(schEnvConfRecebto) X(schEnvEPEC) X(schresNFe) X(schresEvento) X(schprocNFe)            \
    X(schprocEventoNFe) X(schconsReciNFe) X(schconsSitNFe) X(schconsStatServ) X(schconsCad)  \
    X(schenvEvento) X(schconsNFeDest) X(schdownloadNFe) X(schretEnviNFe) X(schadmCscNFCe)    \
    X(schdistDFeInt) X(scheventoEPEC)
#define NFE_SCHEMA_VALOR(nome) nome,
enum class TSchemaNFe : std::uint8_t { NFE_SCHEMAS_NFE(NFE_SCHEMA_VALOR) };
#undef NFE_SCHEMA_VALOR

// Schema of the request of each service (schErro for none).
TSchemaNFe TLayOutToTSchemaNFe(TLayOut valor);
// The value's name without its "sch" prefix ("consReciNFe").
std::string TSchemaNFeToStr(TSchemaNFe valor);
// Schema named by a schema attribute such as "resNFe_v1.01": the text is cut
// at its first "_", given the prefix "sch" unless it already starts with
// exactly "sch" (letter case counts here), and looked up by value name
// ignoring letter case. A text that names no schema gives no value.
std::optional<TSchemaNFe> StrToTSchemaNFe(std::string_view texto);

// [mod]: "55" NF-e, "65" NFC-e.
enum class TdfeModeloDF : std::uint8_t { moNFe, moNFCe };
std::string TdfeModeloDFToStr(TdfeModeloDF valor);
TdfeModeloDF StrToTdfeModeloDF(bool& ok, std::string_view texto);
// Prefix of the model in service names: "NFCe" for moNFCe, "NFe" otherwise.
std::string TdfeModeloDFToPrefixo(TdfeModeloDF valor);

// Layout versions 2.00, 3.00, 3.10 and 4.00.
enum class TdfeVersaoDF : std::uint8_t { ve200, ve300, ve310, ve400 };
// Every number maps (ok is always true): below 3.00 ve200, below 3.10 ve300,
// below 4.00 ve310, else ve400. The number 3.10 as parsed from "3.10" counts
// as 3.10.
TdfeVersaoDF DblToTdfeVersaoDF(bool& ok, double versao);
double TdfeVersaoDFToDbl(TdfeVersaoDF valor);

// Current activity of the invoice component; no codes.
enum class TStatusFscNFe : std::uint8_t {
    stIdle, stNFeStatusServico, stNFeRecepcao, stNFeRetRecepcao, stNFeConsulta,
    stNFeCancelamento, stNFeInutilizacao, stNFeRecibo, stNFeCadastro, stNFeEmail, stNFeCCe,
    stNFeEvento, stConsNFeDest, stDownloadNFe, stAdmCSCNFCe, stDistDFeInt, stEnvioWebService
};

// ---------------------------------------------------------------------------
// Descriptions of coded fields for people ("0 - EMITENTE", "04-BRANCA"), as
// shown on a printed invoice. They are fixed choices by value; the ones that
// take a number or a text build a fallback for codes they do not know: the
// number's digits (or, for colour and fuel, the given text unchanged)
// followed directly by "NÃO DEFINIDO"/"NÃO DEFINIDA". Texts read as numbers
// count as 0 when they are not whole numbers.

// mfProprioRemetente and mfProprioDestinatario have no description ("").
std::string TdfeModalidadeFreteToDescricao(TdfeModalidadeFrete valor);
std::string TdfeIndicadorProcessoToDescricao(TdfeIndicadorProcesso valor);
std::string TdfeTipoOperacaoToDescricao(TdfeTipoOperacao valor);
std::string TpRestToDescricao(int tpRest);
std::string CorDENATRANToDescricao(std::string_view cCorDENATRAN);
std::string TdfeCondicaoVeiculoToDescricao(TdfeCondicaoVeiculo valor);
// "R" and "N" only, upper case; anything else is "NÃO DEFINIDA".
std::string VINToDescricao(std::string_view VIN);
std::string EspVeicToDescricao(int espVeic);
std::string TpVeicToDescricao(int tpVeic);
std::string TpCombToDescricao(std::string_view tpComb);
std::string TdfeTipoArmaToDescricao(TdfeTipoArma valor);

} // namespace nfe
