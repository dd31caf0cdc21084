/*
 * Translates between enumeration values of electronic fiscal documents and the short texts that
 * stand for them, and turns a state's numeric code into its two-letter abbreviation. The data sits
 * in constant tables inside unnamed namespaces, so other code reaches it only through the public
 * functions, which mostly just pass the matching table to a shared lookup helper. One table
 * usually serves both directions, which keeps writing and reading in step; CST ICMS and CSOSN have
 * separate write and read tables because their two directions differ. Reading functions take an ok
 * flag and return a value even when the text is unknown, so callers need the flag to tell a real
 * match from the fallback. Nothing here keeps changeable state, so the functions can be called in
 * any order.
 */
#include "nfe/document/dfeConversao.h"

#include <utility>

namespace nfe {

namespace {

// The states' official numeric codes, searched in this order.
constexpr std::pair<int, std::string_view> kSiglasUF[] = {
    {12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"},
    {32, "ES"}, {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"},
    {25, "PB"}, {41, "PR"}, {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"},
    {11, "RO"}, {14, "RR"}, {42, "SC"}, {35, "SP"}, {28, "SE"}, {17, "TO"},
};

// Code lists, each in list order: the first entry is the default of a failed
// text-to-value conversion.

constexpr auto kTipoAmbiente = std::to_array<TCodigoEnum<TdfeTipoAmbiente>>({
    {"1", TdfeTipoAmbiente::taProducao},
    {"2", TdfeTipoAmbiente::taHomologacao},
});

// Codes run from 1 to 9 without a gap. Text outside them falls back to teNormal, so an unknown
// emission type looks like an ordinary one to a caller that does not check ok.
constexpr auto kTipoEmissao = std::to_array<TCodigoEnum<TdfeTipoEmissao>>({
    {"1", TdfeTipoEmissao::teNormal},
    {"2", TdfeTipoEmissao::teContingencia},
    {"3", TdfeTipoEmissao::teSCAN},
    {"4", TdfeTipoEmissao::teDPEC},
    {"5", TdfeTipoEmissao::teFSDA},
    {"6", TdfeTipoEmissao::teSVCAN},
    {"7", TdfeTipoEmissao::teSVCRS},
    {"8", TdfeTipoEmissao::teSVCSP},
    {"9", TdfeTipoEmissao::teOffLine},
});

// Starts at 0, unlike the two lists above, so ipVista is both the meaning of "0" and the fallback.
// A new row belongs below it, because a row placed first would change the fallback.
constexpr auto kIndicadorPagamento = std::to_array<TCodigoEnum<TdfeIndicadorPagamento>>({
    {"0", TdfeIndicadorPagamento::ipVista},
    {"1", TdfeIndicadorPagamento::ipPrazo},
    {"2", TdfeIndicadorPagamento::ipOutras},
});

// An unlisted print type such as "6", one past the last code, comes back as tiSemGeracao. The ti
// prefix is also used by TdfeTipoIntermedio and TtpIntegra, so keep the enumeration name when
// copying rows.
constexpr auto kTipoImpressao = std::to_array<TCodigoEnum<TdfeTipoImpressao>>({
    {"0", TdfeTipoImpressao::tiSemGeracao},
    {"1", TdfeTipoImpressao::tiRetrato},
    {"2", TdfeTipoImpressao::tiPaisagem},
    {"3", TdfeTipoImpressao::tiSimplificado},
    {"4", TdfeTipoImpressao::tiNFCe},
    {"5", TdfeTipoImpressao::tiMsgEletronica},
});

// The code equals the row position here, but that is a coincidence of this list: the value is
// written out in its row, so reordering the enumeration would not change which text belongs to it.
// The event codes further down work the other way, by ordinal.
constexpr auto kProcessoEmissao = std::to_array<TCodigoEnum<TdfeProcessoEmissao>>({
    {"0", TdfeProcessoEmissao::peAplicativoContribuinte},
    {"1", TdfeProcessoEmissao::peAvulsaFisco},
    {"2", TdfeProcessoEmissao::peAvulsaContribuinte},
    {"3", TdfeProcessoEmissao::peContribuinteAplicativoFisco},
});

// Codes begin at 1. "0" therefore has no row and fails, yet still returns doInterna, the same
// value that "1" gives.
constexpr auto kDestinoOperacao = std::to_array<TCodigoEnum<TdfeDestinoOperacao>>({
    {"1", TdfeDestinoOperacao::doInterna},
    {"2", TdfeDestinoOperacao::doInterestadual},
    {"3", TdfeDestinoOperacao::doExterior},
});

// The fallback is cfNao, so a buyer is treated as a final consumer only when the text really is
// "1".
constexpr auto kConsumidorFinal = std::to_array<TCodigoEnum<TdfeConsumidorFinal>>({
    {"0", TdfeConsumidorFinal::cfNao},
    {"1", TdfeConsumidorFinal::cfConsumidorFinal},
});

// The codes jump from 5 to 9, so the last row is at position 6 but carries "9". Position must not
// be used as the code; "6" has no row and falls back to pcNao.
constexpr auto kPresencaComprador = std::to_array<TCodigoEnum<TdfePresencaComprador>>({
    {"0", TdfePresencaComprador::pcNao},
    {"1", TdfePresencaComprador::pcPresencial},
    {"2", TdfePresencaComprador::pcInternet},
    {"3", TdfePresencaComprador::pcTeleatendimento},
    {"4", TdfePresencaComprador::pcEntregaDomicilio},
    {"5", TdfePresencaComprador::pcPresencialForaEstabelecimento},
    {"9", TdfePresencaComprador::pcOutros},
});

// The third code is "9", not "3". Reading "3" fails and returns inContribuinte, the first entry.
constexpr auto kIndIEDest = std::to_array<TCodigoEnum<TdfeindIEDest>>({
    {"1", TdfeindIEDest::inContribuinte},
    {"2", TdfeindIEDest::inIsento},
    {"9", TdfeindIEDest::inNaoContribuinte},
});

// These codes mix a digit and a letter, so they can't be handled as numbers. A text without a row,
// such as "2A", gives ECFModRefVazio.
constexpr auto kECFModRef = std::to_array<TCodigoEnum<TdfeECFModRef>>({
    {"", TdfeECFModRef::ECFModRefVazio},
    {"2B", TdfeECFModRef::ECFModRef2B},
    {"2C", TdfeECFModRef::ECFModRef2C},
    {"2D", TdfeECFModRef::ECFModRef2D},
});

// An indicator that can't be read becomes itNaoSomaTotalNFe; only "1" leads to itSomaTotalNFe.
// Swapping the rows would keep the codes but reverse that fallback.
constexpr auto kIndicadorTotal = std::to_array<TCodigoEnum<TdfeIndicadorTotal>>({
    {"0", TdfeIndicadorTotal::itNaoSomaTotalNFe},
    {"1", TdfeIndicadorTotal::itSomaTotalNFe},
});

// Codes 5 to 8 have no row. mfSemFrete is the last entry, not the fallback: an unknown text gives
// mfContaEmitente, which names a party, so a failed read does not mean that there is no freight.
constexpr auto kModalidadeFrete = std::to_array<TCodigoEnum<TdfeModalidadeFrete>>({
    {"0", TdfeModalidadeFrete::mfContaEmitente},
    {"1", TdfeModalidadeFrete::mfContaDestinatario},
    {"2", TdfeModalidadeFrete::mfContaTerceiros},
    {"3", TdfeModalidadeFrete::mfProprioRemetente},
    {"4", TdfeModalidadeFrete::mfProprioDestinatario},
    {"9", TdfeModalidadeFrete::mfSemFrete},
});

// One-digit and two-digit codes stand side by side without leading zeros. "10" is
// tvEntradaSaidaFicta and "1" is tvMaritima, while "01" has no row here, although the transport
// mode list further down does use that form.
constexpr auto kTipoViaTransp = std::to_array<TCodigoEnum<TdfeTipoViaTransp>>({
    {"1", TdfeTipoViaTransp::tvMaritima},
    {"2", TdfeTipoViaTransp::tvFluvial},
    {"3", TdfeTipoViaTransp::tvLacustre},
    {"4", TdfeTipoViaTransp::tvAerea},
    {"5", TdfeTipoViaTransp::tvPostal},
    {"6", TdfeTipoViaTransp::tvFerroviaria},
    {"7", TdfeTipoViaTransp::tvRodoviaria},
    {"8", TdfeTipoViaTransp::tvConduto},
    {"9", TdfeTipoViaTransp::tvMeiosProprios},
    {"10", TdfeTipoViaTransp::tvEntradaSaidaFicta},
    {"11", TdfeTipoViaTransp::tvCourier},
    {"12", TdfeTipoViaTransp::tvHandcarry},
});

// Three codes from 1 to 3; "0" and "4" both fail and give tiContaPropria.
constexpr auto kTipoIntermedio = std::to_array<TCodigoEnum<TdfeTipoIntermedio>>({
    {"1", TdfeTipoIntermedio::tiContaPropria},
    {"2", TdfeTipoIntermedio::tiContaOrdem},
    {"3", TdfeTipoIntermedio::tiEncomenda},
});

// After "3" the list goes straight to "9" for ipOutros. A text between them, such as "5", is not
// turned into ipOutros but falls back to ipSEFAZ.
constexpr auto kIndicadorProcesso = std::to_array<TCodigoEnum<TdfeIndicadorProcesso>>({
    {"0", TdfeIndicadorProcesso::ipSEFAZ},
    {"1", TdfeIndicadorProcesso::ipJusticaFederal},
    {"2", TdfeIndicadorProcesso::ipJusticaEstadual},
    {"3", TdfeIndicadorProcesso::ipSecexRFB},
    {"9", TdfeIndicadorProcesso::ipOutros},
});

} // namespace

// Walks the state table from the top and returns the abbreviation of the first matching code. No
// code occurs twice, so the row order affects only how long the search takes, not its result: 35
// is found in the 25th row and gives "SP".
std::string CodigoUFParaSiglaTabela(int codigo) {
    // The binding refers to the table row, so nothing is copied until a match is found.
    for (const auto& [numero, sigla] : kSiglasUF) {
        if (numero == codigo)
            return std::string(sigla);
    }
    // Reached for a code outside the 27 rows, for example 0, a negative number or 91. There is no
    // error signal besides the empty string, so a caller that needs a state must test for it.
    return {};
}

// Writing and reading share kTipoAmbiente, so a value survives the round trip: taHomologacao
// becomes "2", and "2" becomes taHomologacao again. The pairs below that share one list follow the
// same pattern.
std::string TdfeTipoAmbienteToStr(TdfeTipoAmbiente v) { return ValorEnumToStr(v, kTipoAmbiente); }
// An unknown text returns taProducao, the same value as a valid "1". Only ok can separate the two,
// so check it before acting on the environment.
TdfeTipoAmbiente StrToTdfeTipoAmbiente(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTipoAmbiente); }

std::string TdfeTipoEmissaoToStr(TdfeTipoEmissao v) { return ValorEnumToStr(v, kTipoEmissao); }
TdfeTipoEmissao StrToTdfeTipoEmissao(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTipoEmissao); }

std::string TdfeIndicadorPagamentoToStr(TdfeIndicadorPagamento v) { return ValorEnumToStr(v, kIndicadorPagamento); }
TdfeIndicadorPagamento StrToTdfeIndicadorPagamento(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndicadorPagamento); }

std::string TdfeTipoImpressaoToStr(TdfeTipoImpressao v) { return ValorEnumToStr(v, kTipoImpressao); }
TdfeTipoImpressao StrToTdfeTipoImpressao(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTipoImpressao); }

std::string TdfeProcessoEmissaoToStr(TdfeProcessoEmissao v) { return ValorEnumToStr(v, kProcessoEmissao); }
TdfeProcessoEmissao StrToTdfeProcessoEmissao(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kProcessoEmissao); }

std::string TdfeDestinoOperacaoToStr(TdfeDestinoOperacao v) { return ValorEnumToStr(v, kDestinoOperacao); }
TdfeDestinoOperacao StrToTdfeDestinoOperacao(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kDestinoOperacao); }

std::string TdfeConsumidorFinalToStr(TdfeConsumidorFinal v) { return ValorEnumToStr(v, kConsumidorFinal); }
TdfeConsumidorFinal StrToTdfeConsumidorFinal(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kConsumidorFinal); }

// The text comes from the row, not from the enumerator's number, which is how pcOutros becomes "9"
// although it is the seventh entry.
std::string TdfePresencaCompradorToStr(TdfePresencaComprador v) { return ValorEnumToStr(v, kPresencaComprador); }
TdfePresencaComprador StrToTdfePresencaComprador(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kPresencaComprador); }

std::string TdfeindIEDestToStr(TdfeindIEDest v) { return ValorEnumToStr(v, kIndIEDest); }
TdfeindIEDest StrToTdfeindIEDest(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndIEDest); }

std::string TdfeECFModRefToStr(TdfeECFModRef v) { return ValorEnumToStr(v, kECFModRef); }
TdfeECFModRef StrToTdfeECFModRef(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kECFModRef); }

std::string TdfeIndicadorTotalToStr(TdfeIndicadorTotal v) { return ValorEnumToStr(v, kIndicadorTotal); }
TdfeIndicadorTotal StrToTdfeIndicadorTotal(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndicadorTotal); }

std::string TdfeModalidadeFreteToStr(TdfeModalidadeFrete v) { return ValorEnumToStr(v, kModalidadeFrete); }
TdfeModalidadeFrete StrToTdfeModalidadeFrete(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kModalidadeFrete); }

// The result may be one or two characters long: tvAerea gives "4" and tvCourier gives "11". Code
// that builds fixed-width fields can't assume one character.
std::string TdfeTipoViaTranspToStr(TdfeTipoViaTransp v) { return ValorEnumToStr(v, kTipoViaTransp); }
TdfeTipoViaTransp StrToTdfeTipoViaTransp(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTipoViaTransp); }

std::string TdfeTipoIntermedioToStr(TdfeTipoIntermedio v) { return ValorEnumToStr(v, kTipoIntermedio); }
TdfeTipoIntermedio StrToTdfeTipoIntermedio(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTipoIntermedio); }

std::string TdfeIndicadorProcessoToStr(TdfeIndicadorProcesso v) { return ValorEnumToStr(v, kIndicadorProcesso); }
TdfeIndicadorProcesso StrToTdfeIndicadorProcesso(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndicadorProcesso); }


// ---------------------------------------------------------------------------
// Tax codes.

namespace {

// Codes 0 to 8 without a gap, with oeNacional as the fallback. The entries for "3", "5" and "8"
// have names that differ mainly in the limit at the end, and they are not adjacent, so check the
// whole name when editing a row.
constexpr auto kOrigemMercadoria = std::to_array<TCodigoEnum<TdfeOrigemMercadoria>>({
    {"0", TdfeOrigemMercadoria::oeNacional},
    {"1", TdfeOrigemMercadoria::oeEstrangeiraImportacaoDireta},
    {"2", TdfeOrigemMercadoria::oeEstrangeiraAdquiridaBrasil},
    {"3", TdfeOrigemMercadoria::oeNacionalConteudoImportacaoSuperior40},
    {"4", TdfeOrigemMercadoria::oeNacionalProcessosBasicos},
    {"5", TdfeOrigemMercadoria::oeNacionalConteudoImportacaoInferiorIgual40},
    {"6", TdfeOrigemMercadoria::oeEstrangeiraImportacaoDiretaSemSimilar},
    {"7", TdfeOrigemMercadoria::oeEstrangeiraAdquiridaBrasilSemSimilar},
    {"8", TdfeOrigemMercadoria::oeNacionalConteudoImportacaoSuperior70},
});

// CST ICMS, write list: every value with a code stands once.
constexpr auto kCSTIcmsEscrita = std::to_array<TCodigoEnum<TdfeCSTIcms>>({
    {"00", TdfeCSTIcms::cst00},
    {"10", TdfeCSTIcms::cst10},
    {"20", TdfeCSTIcms::cst20},
    {"30", TdfeCSTIcms::cst30},
    {"40", TdfeCSTIcms::cst40},
    {"41", TdfeCSTIcms::cst41},
    {"50", TdfeCSTIcms::cst50},
    {"51", TdfeCSTIcms::cst51},
    {"60", TdfeCSTIcms::cst60},
    {"70", TdfeCSTIcms::cst70},
    {"80", TdfeCSTIcms::cst80},
    {"81", TdfeCSTIcms::cst81},
    {"90", TdfeCSTIcms::cst90},
    {"10", TdfeCSTIcms::cstPart10},
    {"90", TdfeCSTIcms::cstPart90},
    {"41", TdfeCSTIcms::cstRep41},
    {"90", TdfeCSTIcms::cstICMSOutraUF},
    {"SN", TdfeCSTIcms::cstICMSSN},
    {"60", TdfeCSTIcms::cstRep60},
});

// CST ICMS, read list: one value per code.
constexpr auto kCSTIcmsLeitura = std::to_array<TCodigoEnum<TdfeCSTIcms>>({
    {"00", TdfeCSTIcms::cst00},
    {"10", TdfeCSTIcms::cst10},
    {"20", TdfeCSTIcms::cst20},
    {"30", TdfeCSTIcms::cst30},
    {"40", TdfeCSTIcms::cst40},
    {"41", TdfeCSTIcms::cst41},
    {"50", TdfeCSTIcms::cst50},
    {"51", TdfeCSTIcms::cst51},
    {"60", TdfeCSTIcms::cst60},
    {"70", TdfeCSTIcms::cst70},
    {"80", TdfeCSTIcms::cst80},
    {"81", TdfeCSTIcms::cst81},
    {"90", TdfeCSTIcms::cst90},
    {"91", TdfeCSTIcms::cstICMSOutraUF},
    {"SN", TdfeCSTIcms::cstICMSSN},
});

// Maps a CST to an identifier suffix, which is not the CST code: cst10 gives "03" while cst80
// gives "10". Several values share a suffix, such as cst40, cst41 and cst50 with "06", cstPart10
// and cstPart90 with "10a", or cstRep41 and cstRep60 with "10b". A suffix therefore can't be
// turned back into one CST, and the list is used for writing only. cstICMSOutraUF and cstICMSSN
// have no row.
constexpr auto kCSTIcmsSufixoId = std::to_array<TCodigoEnum<TdfeCSTIcms>>({
    {"02", TdfeCSTIcms::cst00},
    {"03", TdfeCSTIcms::cst10},
    {"04", TdfeCSTIcms::cst20},
    {"05", TdfeCSTIcms::cst30},
    {"06", TdfeCSTIcms::cst40},
    {"06", TdfeCSTIcms::cst41},
    {"06", TdfeCSTIcms::cst50},
    {"07", TdfeCSTIcms::cst51},
    {"08", TdfeCSTIcms::cst60},
    {"09", TdfeCSTIcms::cst70},
    {"10", TdfeCSTIcms::cst80},
    {"11", TdfeCSTIcms::cst81},
    {"12", TdfeCSTIcms::cst90},
    {"10a", TdfeCSTIcms::cstPart10},
    {"10a", TdfeCSTIcms::cstPart90},
    {"10b", TdfeCSTIcms::cstRep41},
    {"10b", TdfeCSTIcms::cstRep60},
});

// Write list. It differs from the read list below only in the text for csosnVazio, which is
// written as "0"; the ten real codes are the same in both. A new CSOSN has to be added to both
// lists and to the two switches further down.
constexpr auto kCSOSNIcmsEscrita = std::to_array<TCodigoEnum<TdfeCSOSNIcms>>({
    {"0", TdfeCSOSNIcms::csosnVazio},
    {"101", TdfeCSOSNIcms::csosn101},
    {"102", TdfeCSOSNIcms::csosn102},
    {"103", TdfeCSOSNIcms::csosn103},
    {"201", TdfeCSOSNIcms::csosn201},
    {"202", TdfeCSOSNIcms::csosn202},
    {"203", TdfeCSOSNIcms::csosn203},
    {"300", TdfeCSOSNIcms::csosn300},
    {"400", TdfeCSOSNIcms::csosn400},
    {"500", TdfeCSOSNIcms::csosn500},
    {"900", TdfeCSOSNIcms::csosn900},
});

// Read list. "0" has no row here, so the text written for csosnVazio counts as a failed conversion
// when read back. The value still comes out as csosnVazio, because that is the first entry.
constexpr auto kCSOSNIcmsLeitura = std::to_array<TCodigoEnum<TdfeCSOSNIcms>>({
    {"", TdfeCSOSNIcms::csosnVazio},
    {"101", TdfeCSOSNIcms::csosn101},
    {"102", TdfeCSOSNIcms::csosn102},
    {"103", TdfeCSOSNIcms::csosn103},
    {"201", TdfeCSOSNIcms::csosn201},
    {"202", TdfeCSOSNIcms::csosn202},
    {"203", TdfeCSOSNIcms::csosn203},
    {"300", TdfeCSOSNIcms::csosn300},
    {"400", TdfeCSOSNIcms::csosn400},
    {"500", TdfeCSOSNIcms::csosn500},
    {"900", TdfeCSOSNIcms::csosn900},
});

// The numbering is specific to this list: "0" is the added-value margin here, but in the ST list
// below that meaning has "4". Never use one list for the other's field.
constexpr auto kDeterminacaoBaseIcms = std::to_array<TCodigoEnum<TdfeDeterminacaoBaseIcms>>({
    {"0", TdfeDeterminacaoBaseIcms::dbiMargemValorAgregado},
    {"1", TdfeDeterminacaoBaseIcms::dbiPauta},
    {"2", TdfeDeterminacaoBaseIcms::dbiPrecoTabelado},
    {"3", TdfeDeterminacaoBaseIcms::dbiValorOperacao},
});

// Six codes for the ST base against four for the ICMS base above. Only the position in this list
// counts: the fixed amount dbisPauta is "5", where dbiPauta has "1".
constexpr auto kDeterminacaoBaseIcmsST = std::to_array<TCodigoEnum<TdfeDeterminacaoBaseIcmsST>>({
    {"0", TdfeDeterminacaoBaseIcmsST::dbisPrecoTabelado},
    {"1", TdfeDeterminacaoBaseIcmsST::dbisListaNegativa},
    {"2", TdfeDeterminacaoBaseIcmsST::dbisListaPositiva},
    {"3", TdfeDeterminacaoBaseIcmsST::dbisListaNeutra},
    {"4", TdfeDeterminacaoBaseIcmsST::dbisMargemValorAgregado},
    {"5", TdfeDeterminacaoBaseIcmsST::dbisPauta},
});

// The codes run from 1 to 12 and then jump to 16. "13", "14" and "15" have no row and give mdiTaxi
// together with a failed conversion, so a gap can't be recognised from the returned value.
constexpr auto kMotivoDesoneracaoICMS = std::to_array<TCodigoEnum<TdfeMotivoDesoneracaoICMS>>({
    {"1", TdfeMotivoDesoneracaoICMS::mdiTaxi},
    {"2", TdfeMotivoDesoneracaoICMS::mdiDeficienteFisico},
    {"3", TdfeMotivoDesoneracaoICMS::mdiProdutorAgropecuario},
    {"4", TdfeMotivoDesoneracaoICMS::mdiFrotistaLocadora},
    {"5", TdfeMotivoDesoneracaoICMS::mdiDiplomaticoConsular},
    {"6", TdfeMotivoDesoneracaoICMS::mdiAmazoniaLivreComercio},
    {"7", TdfeMotivoDesoneracaoICMS::mdiSuframa},
    {"8", TdfeMotivoDesoneracaoICMS::mdiVendaOrgaosPublicos},
    {"9", TdfeMotivoDesoneracaoICMS::mdiOutros},
    {"10", TdfeMotivoDesoneracaoICMS::mdiDeficienteCondutor},
    {"11", TdfeMotivoDesoneracaoICMS::mdiDeficienteNaoCondutor},
    {"12", TdfeMotivoDesoneracaoICMS::mdiOrgaoFomento},
    {"16", TdfeMotivoDesoneracaoICMS::mdiOlimpiadaRio2016},
});

// Not in numeric order: 00, 49, 50 and 99 come before 01. Sorting the list would leave the texts
// unchanged as long as "00" stays first, since ipi00 is the fallback for unknown text.
constexpr auto kCstIpi = std::to_array<TCodigoEnum<TdfeCstIpi>>({
    {"00", TdfeCstIpi::ipi00},
    {"49", TdfeCstIpi::ipi49},
    {"50", TdfeCstIpi::ipi50},
    {"99", TdfeCstIpi::ipi99},
    {"01", TdfeCstIpi::ipi01},
    {"02", TdfeCstIpi::ipi02},
    {"03", TdfeCstIpi::ipi03},
    {"04", TdfeCstIpi::ipi04},
    {"05", TdfeCstIpi::ipi05},
    {"51", TdfeCstIpi::ipi51},
    {"52", TdfeCstIpi::ipi52},
    {"53", TdfeCstIpi::ipi53},
    {"54", TdfeCstIpi::ipi54},
    {"55", TdfeCstIpi::ipi55},
});

// Two-digit texts with gaps, for example from 09 to 49 and from 75 to 98. The leading zero is part
// of the code: "01" is pis01, but "1" has no row. The fallback is pis01, a regular code, so it is
// not visible as a failure by itself.
constexpr auto kCstPis = std::to_array<TCodigoEnum<TdfeCstPis>>({
    {"01", TdfeCstPis::pis01}, {"02", TdfeCstPis::pis02}, {"03", TdfeCstPis::pis03},
    {"04", TdfeCstPis::pis04}, {"05", TdfeCstPis::pis05}, {"06", TdfeCstPis::pis06},
    {"07", TdfeCstPis::pis07}, {"08", TdfeCstPis::pis08}, {"09", TdfeCstPis::pis09},
    {"49", TdfeCstPis::pis49}, {"50", TdfeCstPis::pis50}, {"51", TdfeCstPis::pis51},
    {"52", TdfeCstPis::pis52}, {"53", TdfeCstPis::pis53}, {"54", TdfeCstPis::pis54},
    {"55", TdfeCstPis::pis55}, {"56", TdfeCstPis::pis56}, {"60", TdfeCstPis::pis60},
    {"61", TdfeCstPis::pis61}, {"62", TdfeCstPis::pis62}, {"63", TdfeCstPis::pis63},
    {"64", TdfeCstPis::pis64}, {"65", TdfeCstPis::pis65}, {"66", TdfeCstPis::pis66},
    {"67", TdfeCstPis::pis67}, {"70", TdfeCstPis::pis70}, {"71", TdfeCstPis::pis71},
    {"72", TdfeCstPis::pis72}, {"73", TdfeCstPis::pis73}, {"74", TdfeCstPis::pis74},
    {"75", TdfeCstPis::pis75}, {"98", TdfeCstPis::pis98}, {"99", TdfeCstPis::pis99},
});

// Holds the same 33 codes as the PIS list, but for a separate enumeration, so a code added to one
// does not appear in the other. When the two taxes gain a code together, both lists need the row.
constexpr auto kCstCofins = std::to_array<TCodigoEnum<TdfeCstCofins>>({
    {"01", TdfeCstCofins::cof01}, {"02", TdfeCstCofins::cof02}, {"03", TdfeCstCofins::cof03},
    {"04", TdfeCstCofins::cof04}, {"05", TdfeCstCofins::cof05}, {"06", TdfeCstCofins::cof06},
    {"07", TdfeCstCofins::cof07}, {"08", TdfeCstCofins::cof08}, {"09", TdfeCstCofins::cof09},
    {"49", TdfeCstCofins::cof49}, {"50", TdfeCstCofins::cof50}, {"51", TdfeCstCofins::cof51},
    {"52", TdfeCstCofins::cof52}, {"53", TdfeCstCofins::cof53}, {"54", TdfeCstCofins::cof54},
    {"55", TdfeCstCofins::cof55}, {"56", TdfeCstCofins::cof56}, {"60", TdfeCstCofins::cof60},
    {"61", TdfeCstCofins::cof61}, {"62", TdfeCstCofins::cof62}, {"63", TdfeCstCofins::cof63},
    {"64", TdfeCstCofins::cof64}, {"65", TdfeCstCofins::cof65}, {"66", TdfeCstCofins::cof66},
    {"67", TdfeCstCofins::cof67}, {"70", TdfeCstCofins::cof70}, {"71", TdfeCstCofins::cof71},
    {"72", TdfeCstCofins::cof72}, {"73", TdfeCstCofins::cof73}, {"74", TdfeCstCofins::cof74},
    {"75", TdfeCstCofins::cof75}, {"98", TdfeCstCofins::cof98}, {"99", TdfeCstCofins::cof99},
});

// Single letters instead of numbers. An unlisted letter or a digit gives ISSQNcSitTribVazio, so a
// failed read does not look like one of the four real situations.
constexpr auto kISSQNcSitTrib = std::to_array<TCodigoEnum<TdfeISSQNcSitTrib>>({
    {"", TdfeISSQNcSitTrib::ISSQNcSitTribVazio},
    {"N", TdfeISSQNcSitTrib::ISSQNcSitTribNORMAL},
    {"R", TdfeISSQNcSitTrib::ISSQNcSitTribRETIDA},
    {"S", TdfeISSQNcSitTrib::ISSQNcSitTribSUBSTITUTA},
    {"I", TdfeISSQNcSitTrib::ISSQNcSitTribISENTA},
});

// Codes 1 to 7 without a gap. The fallback iiExigivel is also the meaning of "1", so an unreadable
// text looks like tax that is due until ok is checked.
constexpr auto kIndISS = std::to_array<TCodigoEnum<TdfeindISS>>({
    {"1", TdfeindISS::iiExigivel},
    {"2", TdfeindISS::iiNaoIncidencia},
    {"3", TdfeindISS::iiIsencao},
    {"4", TdfeindISS::iiExportacao},
    {"5", TdfeindISS::iiImunidade},
    {"6", TdfeindISS::iiExigSuspDecisaoJudicial},
    {"7", TdfeindISS::iiExigSuspProcessoAdm},
});

// Yes is "1" and no is "2". Reading "0" as a no does not work: it has no row and returns iiSim,
// the first entry, with the conversion marked as failed. The ii prefix is shared with TdfeindISS
// above.
constexpr auto kIndIncentivo = std::to_array<TCodigoEnum<TdfeindIncentivo>>({
    {"1", TdfeindIncentivo::iiSim},
    {"2", TdfeindIncentivo::iiNao},
});

// "0" stands for RTISSNenhum, which is also the fallback, so an unknown regime is read as none.
constexpr auto kRegTribISSQN = std::to_array<TCodigoEnum<TdfeRegTribISSQN>>({
    {"0", TdfeRegTribISSQN::RTISSNenhum},
    {"1", TdfeRegTribISSQN::RTISSMicroempresaMunicipal},
    {"2", TdfeRegTribISSQN::RTISSEstimativa},
    {"3", TdfeRegTribISSQN::RTISSSociedadeProfissionais},
    {"4", TdfeRegTribISSQN::RTISSCooperativa},
    {"5", TdfeRegTribISSQN::RTISSMEI},
    {"6", TdfeRegTribISSQN::RTISSMEEPP},
});

// crtRegimeNormal stands in two rows. On reading it is both the result of "3" and the fallback for
// unknown text, so a code such as "4" also comes back as the normal regime. Moving the first row
// would change that fallback.
constexpr auto kCRT = std::to_array<TCodigoEnum<TdfeCRT>>({
    {"", TdfeCRT::crtRegimeNormal},
    {"1", TdfeCRT::crtSimplesNacional},
    {"2", TdfeCRT::crtSimplesExcessoReceita},
    {"3", TdfeCRT::crtRegimeNormal},
});

} // namespace

std::string TdfeOrigemMercadoriaToStr(TdfeOrigemMercadoria v) { return ValorEnumToStr(v, kOrigemMercadoria); }
TdfeOrigemMercadoria StrToTdfeOrigemMercadoria(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kOrigemMercadoria); }

// Uses the write list, in which several values share a text. cst10 and cstPart10 both give "10",
// cst60 and cstRep60 both give "60", and cst90, cstPart90 and cstICMSOutraUF all give "90". The
// text alone no longer shows which variant was meant.
std::string TdfeCSTIcmsToStr(TdfeCSTIcms v) { return ValorEnumToStr(v, kCSTIcmsEscrita); }
// Uses the read list, so the special variants do not come back: cstPart10 is written as "10" and
// read as cst10, and cstRep41 is written as "41" and read as cst41. cstICMSOutraUF is returned
// only for "91", although it is written as "90". Code that needs such a variant has to set it from
// other knowledge, after the conversion.
TdfeCSTIcms StrToTdfeCSTIcms(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kCSTIcmsLeitura); }
// There is no reading counterpart, because one suffix may belong to several CST values.
std::string TdfeCSTIcmsToSufixoId(TdfeCSTIcms v) { return ValorEnumToStr(v, kCSTIcmsSufixoId); }

// Writes csosnVazio as "0"; the other values give their three-digit code.
std::string TdfeCSOSNIcmsToStr(TdfeCSOSNIcms v) { return ValorEnumToStr(v, kCSOSNIcmsEscrita); }
TdfeCSOSNIcms StrToTdfeCSOSNIcms(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kCSOSNIcmsLeitura); }

// Gives the code of the group a CSOSN is written under, which may be another code than its own:
// the NF-e layout puts several CSOSN codes with the same fields into one group. For instance,
// csosn300 returns "102" and csosn203 returns "202". For the item's own code use
// TdfeCSOSNIcmsToStr, which gives "300" and "203".
std::string TdfeCSOSNIcmsToSufixoGrupo(TdfeCSOSNIcms v) {
    switch (v) {
    case TdfeCSOSNIcms::csosn101: return "101";
    // Four codes share the group 102. The same four are joined in TdfeCSOSNIcmsToSufixoId, and the
    // two switches must stay grouped alike, or group name and identifier would no longer belong
    // together.
    case TdfeCSOSNIcms::csosn102:
    case TdfeCSOSNIcms::csosn103:
    case TdfeCSOSNIcms::csosn300:
    case TdfeCSOSNIcms::csosn400: return "102";
    case TdfeCSOSNIcms::csosn201: return "201";
    case TdfeCSOSNIcms::csosn202:
    case TdfeCSOSNIcms::csosn203: return "202";
    case TdfeCSOSNIcms::csosn500: return "500";
    case TdfeCSOSNIcms::csosn900: return "900";
    // Listed explicitly instead of using a default branch, so compilers that warn about unhandled
    // enumerators can point here when a new CSOSN is added.
    case TdfeCSOSNIcms::csosnVazio: break;
    }
    // Result for csosnVazio, and for a number cast to the type that matches no enumerator. Callers
    // must expect an empty suffix.
    return {};
}

// Companion of TdfeCSOSNIcmsToSufixoGrupo with identical grouping, but it returns the identifier
// suffix of the group: csosn101 gives "10c" and csosn400 shares "10d" with csosn102. The letters
// carry on after "10a" and "10b", which the CST suffix list uses for its special variants.
std::string TdfeCSOSNIcmsToSufixoId(TdfeCSOSNIcms v) {
    switch (v) {
    case TdfeCSOSNIcms::csosn101: return "10c";
    case TdfeCSOSNIcms::csosn102:
    case TdfeCSOSNIcms::csosn103:
    case TdfeCSOSNIcms::csosn300:
    case TdfeCSOSNIcms::csosn400: return "10d";
    case TdfeCSOSNIcms::csosn201: return "10e";
    case TdfeCSOSNIcms::csosn202:
    case TdfeCSOSNIcms::csosn203: return "10f";
    case TdfeCSOSNIcms::csosn500: return "10g";
    case TdfeCSOSNIcms::csosn900: return "10h";
    case TdfeCSOSNIcms::csosnVazio: break;
    }
    // As in the group function, csosnVazio has no group and therefore no identifier.
    return {};
}

// Must stay bound to the ICMS list: the ST pair below accepts the same digits 0 to 3 with other
// meanings, so a mix-up of lists would return valid-looking codes.
std::string TdfeDeterminacaoBaseIcmsToStr(TdfeDeterminacaoBaseIcms v) { return ValorEnumToStr(v, kDeterminacaoBaseIcms); }
TdfeDeterminacaoBaseIcms StrToTdfeDeterminacaoBaseIcms(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kDeterminacaoBaseIcms); }

std::string TdfeDeterminacaoBaseIcmsSTToStr(TdfeDeterminacaoBaseIcmsST v) { return ValorEnumToStr(v, kDeterminacaoBaseIcmsST); }
TdfeDeterminacaoBaseIcmsST StrToTdfeDeterminacaoBaseIcmsST(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kDeterminacaoBaseIcmsST); }

std::string TdfeMotivoDesoneracaoICMSToStr(TdfeMotivoDesoneracaoICMS v) { return ValorEnumToStr(v, kMotivoDesoneracaoICMS); }
TdfeMotivoDesoneracaoICMS StrToTdfeMotivoDesoneracaoICMS(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kMotivoDesoneracaoICMS); }

// Keeps the leading zero, so ipi01 is written as "01" and can be read back.
std::string TdfeCstIpiToStr(TdfeCstIpi v) { return ValorEnumToStr(v, kCstIpi); }
TdfeCstIpi StrToTdfeCstIpi(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kCstIpi); }

std::string TdfeCstPisToStr(TdfeCstPis v) { return ValorEnumToStr(v, kCstPis); }
TdfeCstPis StrToTdfeCstPis(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kCstPis); }

std::string TdfeCstCofinsToStr(TdfeCstCofins v) { return ValorEnumToStr(v, kCstCofins); }
TdfeCstCofins StrToTdfeCstCofins(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kCstCofins); }

std::string TdfeISSQNcSitTribToStr(TdfeISSQNcSitTrib v) { return ValorEnumToStr(v, kISSQNcSitTrib); }
TdfeISSQNcSitTrib StrToTdfeISSQNcSitTrib(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kISSQNcSitTrib); }

std::string TdfeindISSToStr(TdfeindISS v) { return ValorEnumToStr(v, kIndISS); }
TdfeindISS StrToTdfeindISS(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndISS); }

std::string TdfeindIncentivoToStr(TdfeindIncentivo v) { return ValorEnumToStr(v, kIndIncentivo); }
TdfeindIncentivo StrToTdfeindIncentivo(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndIncentivo); }

std::string TdfeRegTribISSQNToStr(TdfeRegTribISSQN v) { return ValorEnumToStr(v, kRegTribISSQN); }
TdfeRegTribISSQN StrToTdfeRegTribISSQN(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kRegTribISSQN); }

std::string TdfeCRTToStr(TdfeCRT v) { return ValorEnumToStr(v, kCRT); }
// A successful "3" and an unknown text both return crtRegimeNormal; ok is what distinguishes a
// stated regime from an assumed one.
TdfeCRT StrToTdfeCRT(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kCRT); }

// ---------------------------------------------------------------------------
// Event, query and payment codes.

namespace {

// Event codes, one per value at the value's ordinal.
constexpr std::array<std::string_view, 35> kTpEvento{
    "110110", "110111", "210200", "210210", "210220", "210240", "110112", "110113", "110114",
    "110160", "310620", "510620", "110140", "610600", "610501", "610550", "610601", "610611",
    "990900", "111500", "111501", "111502", "111503", "411500", "411501", "411502", "411503",
    "610500", "990910", "000000", "610610", "610110", "110170", "310610", "110115",
};
// Ties the array size to the enumeration: teNaoEmbarque must have ordinal 34 for 35 codes.
// Inserting an enumerator before it without a new code stops the build. The check relies on
// teNaoEmbarque staying the last enumerator, and it compares the count only, so the order of the
// codes has to be checked by hand against the enumeration.
static_assert(kTpEvento.size() == static_cast<std::size_t>(TdfeTpEvento::teNaoEmbarque) + 1,
              "one event code per event type");

// Short names for events, looked up by value, so unlike the codes above they do not depend on row
// order. teEPEC and teEPECNFe share the text "EPEC", which means a name can't identify its event;
// the numeric code can. A new event type needs a row here as well, and no compile-time check asks
// for it.
constexpr auto kTpEventoTexto = std::to_array<TCodigoEnum<TdfeTpEvento>>({
    {"CCe", TdfeTpEvento::teCCe},
    {"Cancelamento", TdfeTpEvento::teCancelamento},
    {"Confirmacao", TdfeTpEvento::teManifDestConfirmacao},
    {"Ciencia", TdfeTpEvento::teManifDestCiencia},
    {"Desconhecimento", TdfeTpEvento::teManifDestDesconhecimento},
    {"NaoRealizada", TdfeTpEvento::teManifDestOperNaoRealizada},
    {"Encerramento", TdfeTpEvento::teEncerramento},
    {"EPEC", TdfeTpEvento::teEPEC},
    {"IncCondutor", TdfeTpEvento::teInclusaoCondutor},
    {"Multimodal", TdfeTpEvento::teMultiModal},
    {"RegPassagem", TdfeTpEvento::teRegistroPassagem},
    {"RegPassagemBRId", TdfeTpEvento::teRegistroPassagemBRId},
    {"EPEC", TdfeTpEvento::teEPECNFe},
    {"RegCTe", TdfeTpEvento::teRegistroCTe},
    {"RegPassagemNFeCancelado", TdfeTpEvento::teRegistroPassagemNFeCancelado},
    {"RegPassagemNFeRFID", TdfeTpEvento::teRegistroPassagemNFeRFID},
    {"CTeCancelado", TdfeTpEvento::teCTeCancelado},
    {"MDFeCancelado", TdfeTpEvento::teMDFeCancelado},
    {"VistoriaSuframa", TdfeTpEvento::teVistoriaSuframa},
    {"PedProrrog1", TdfeTpEvento::tePedProrrog1},
    {"PedProrrog2", TdfeTpEvento::tePedProrrog2},
    {"CanPedProrrog1", TdfeTpEvento::teCanPedProrrog1},
    {"CanPedProrrog2", TdfeTpEvento::teCanPedProrrog2},
    {"EventoFiscoPP1", TdfeTpEvento::teEventoFiscoPP1},
    {"EventoFiscoPP2", TdfeTpEvento::teEventoFiscoPP2},
    {"EventoFiscoCPP1", TdfeTpEvento::teEventoFiscoCPP1},
    {"EventoFiscoCPP2", TdfeTpEvento::teEventoFiscoCPP2},
    {"RegPassagemNFe", TdfeTpEvento::teRegistroPassagemNFe},
    {"ConfInternalizacao", TdfeTpEvento::teConfInternalizacao},
    {"CTeAutorizado", TdfeTpEvento::teCTeAutorizado},
    {"MDFeAutorizado", TdfeTpEvento::teMDFeAutorizado},
    {"PrestDesacordo", TdfeTpEvento::tePrestDesacordo},
    {"GTV", TdfeTpEvento::teGTV},
    {"MDFeAutorizado2", TdfeTpEvento::teMDFeAutorizado2},
    {"NaoEmbarque", TdfeTpEvento::teNaoEmbarque},
});

// Codes 4, 7 and 8 have no row. They are not mapped to taOutros, which requires "9", but fall back
// to taEmpresaEmitente.
constexpr auto kTipoAutor = std::to_array<TCodigoEnum<TdfeTipoAutor>>({
    {"1", TdfeTipoAutor::taEmpresaEmitente},
    {"2", TdfeTipoAutor::taEmpresaDestinataria},
    {"3", TdfeTipoAutor::taEmpresa},
    {"5", TdfeTipoAutor::taFisco},
    {"6", TdfeTipoAutor::taRFB},
    {"9", TdfeTipoAutor::taOutros},
});

// Used for reading only. The order of the codes differs from a natural reading: smdCiencia is "4",
// after the three final answers. Unknown text gives smdSemManifestacao.
constexpr auto kSituacaoManifDest = std::to_array<TCodigoEnum<TdfeSituacaoManifDest>>({
    {"0", TdfeSituacaoManifDest::smdSemManifestacao},
    {"1", TdfeSituacaoManifDest::smdConfirmada},
    {"2", TdfeSituacaoManifDest::smdDesconhecida},
    {"3", TdfeSituacaoManifDest::smdOperacaoNaoRealizada},
    {"4", TdfeSituacaoManifDest::smdCiencia},
});

// The fallback is ieTodos, so an unreadable filter is read as no restriction on the issuer.
constexpr auto kIndicadorEmissor = std::to_array<TCodigoEnum<TdfeIndicadorEmissor>>({
    {"0", TdfeIndicadorEmissor::ieTodos},
    {"1", TdfeIndicadorEmissor::ieRaizCNPJDiferente},
});

// Unknown text gives icNaoPossuiMaisDocumentos. A caller that keeps fetching while more documents
// are announced would end its loop on such a reply, so check ok to tell the end of the data from
// an unreadable answer.
constexpr auto kIndicadorContinuacao = std::to_array<TCodigoEnum<TdfeIndicadorContinuacao>>({
    {"0", TdfeIndicadorContinuacao::icNaoPossuiMaisDocumentos},
    {"1", TdfeIndicadorContinuacao::icPossuiMaisDocumentos},
});

// The first entry is the query operation, so text without a row never turns into creating or
// revoking a code. Keep ioConsultaCSC first.
constexpr auto kIndOperacao = std::to_array<TCodigoEnum<TdfeIndOperacao>>({
    {"1", TdfeIndOperacao::ioConsultaCSC},
    {"2", TdfeIndOperacao::ioNovoCSC},
    {"3", TdfeIndOperacao::ioRevogaCSC},
});

// Used for reading only. The fallback snAutorizado is also the result of "1", so the situation of
// a document should be used only after ok has been checked.
constexpr auto kSituacaoDFe = std::to_array<TCodigoEnum<TSituacaoDFe>>({
    {"1", TSituacaoDFe::snAutorizado},
    {"2", TSituacaoDFe::snDenegado},
    {"3", TSituacaoDFe::snCancelado},
    {"4", TSituacaoDFe::snEncerrado},
});

// Used for reading only, with two-digit codes: "01" is mdRodoviario, while "1" has no row and
// merely ends at the same value as the fallback. For "2" the difference shows, as it gives
// mdRodoviario and not mdAereo.
constexpr auto kCteModal = std::to_array<TCodigoEnum<TpcteModal>>({
    {"01", TpcteModal::mdRodoviario},
    {"02", TpcteModal::mdAereo},
    {"03", TpcteModal::mdAquaviario},
    {"04", TpcteModal::mdFerroviario},
    {"05", TpcteModal::mdDutoviario},
    {"06", TpcteModal::mdMultimodal},
});

// Two-digit codes with gaps from 06 to 09 and from 23 to 89. The fallback is fpDinheiro, not
// fpOutro, so an unknown payment code looks like cash unless ok is checked. The twenty values here
// are the same as in the description list below; a new form needs a row in both.
constexpr auto kFormaPagamento = std::to_array<TCodigoEnum<TdfeFormaPagamento>>({
    {"01", TdfeFormaPagamento::fpDinheiro},
    {"02", TdfeFormaPagamento::fpCheque},
    {"03", TdfeFormaPagamento::fpCartaoCredito},
    {"04", TdfeFormaPagamento::fpCartaoDebito},
    {"05", TdfeFormaPagamento::fpCreditoLoja},
    {"10", TdfeFormaPagamento::fpValeAlimentacao},
    {"11", TdfeFormaPagamento::fpValeRefeicao},
    {"12", TdfeFormaPagamento::fpValePresente},
    {"13", TdfeFormaPagamento::fpValeCombustivel},
    {"14", TdfeFormaPagamento::fpDuplicataMercantil},
    {"15", TdfeFormaPagamento::fpBoletoBancario},
    {"16", TdfeFormaPagamento::fpDepositoBancario},
    {"17", TdfeFormaPagamento::fpPagamentoInstantaneo},
    {"18", TdfeFormaPagamento::fpTransferenciaBancaria},
    {"19", TdfeFormaPagamento::fpProgramaFidelidade},
    {"20", TdfeFormaPagamento::fpPagamentoInstantaneoEstatico},
    {"21", TdfeFormaPagamento::fpCreditoEmLoja},
    {"22", TdfeFormaPagamento::fpPagamentoEletronicoNaoInformado},
    {"90", TdfeFormaPagamento::fpSemPagamento},
    {"99", TdfeFormaPagamento::fpOutro},
});

// The display texts, printed beside the amount on one receipt line. The
// newer forms carry their official descriptions in short; where a roll is
// too narrow for a text and its amount, the receipt's payment line cuts the
// text, never the amount.
constexpr auto kFormaPagamentoDescricao = std::to_array<TCodigoEnum<TdfeFormaPagamento>>({
    {"Dinheiro", TdfeFormaPagamento::fpDinheiro},
    {"Cheque", TdfeFormaPagamento::fpCheque},
    {"Cartão de Crédito", TdfeFormaPagamento::fpCartaoCredito},
    {"Cartão de Débito", TdfeFormaPagamento::fpCartaoDebito},
    {"Crédito Loja", TdfeFormaPagamento::fpCreditoLoja},
    {"Vale Alimentação", TdfeFormaPagamento::fpValeAlimentacao},
    {"Vale Refeição", TdfeFormaPagamento::fpValeRefeicao},
    {"Vale Presente", TdfeFormaPagamento::fpValePresente},
    {"Vale Combustível", TdfeFormaPagamento::fpValeCombustivel},
    {"Duplicata Mercantil", TdfeFormaPagamento::fpDuplicataMercantil},
    {"Sem Pagamento", TdfeFormaPagamento::fpSemPagamento},
    {"Outro", TdfeFormaPagamento::fpOutro},
    {"Boleto Bancário", TdfeFormaPagamento::fpBoletoBancario},
    {"Depósito Bancário", TdfeFormaPagamento::fpDepositoBancario},
    {"PIX Dinâmico", TdfeFormaPagamento::fpPagamentoInstantaneo},
    {"Transferência/Carteira Digital", TdfeFormaPagamento::fpTransferenciaBancaria},
    {"Fidelidade/Cashback/Créd. Virtual", TdfeFormaPagamento::fpProgramaFidelidade},
    {"PIX Estático", TdfeFormaPagamento::fpPagamentoInstantaneoEstatico},
    {"Crédito em Loja", TdfeFormaPagamento::fpCreditoEmLoja},
    {"Pag. Eletrônico não Informado", TdfeFormaPagamento::fpPagamentoEletronicoNaoInformado},
});

// Codes 01 to 09, then 99 for bcOutros. A brand code without a row, such as "10", is not read as
// bcOutros but falls back to bcVisa, so a failed conversion has to be handled by the caller.
constexpr auto kBandeiraCartao = std::to_array<TCodigoEnum<TdfeBandeiraCartao>>({
    {"01", TdfeBandeiraCartao::bcVisa},
    {"02", TdfeBandeiraCartao::bcMasterCard},
    {"03", TdfeBandeiraCartao::bcAmericanExpress},
    {"04", TdfeBandeiraCartao::bcSorocred},
    {"05", TdfeBandeiraCartao::bcDinersClub},
    {"06", TdfeBandeiraCartao::bcElo},
    {"07", TdfeBandeiraCartao::bcHipercard},
    {"08", TdfeBandeiraCartao::bcAura},
    {"09", TdfeBandeiraCartao::bcCabal},
    {"99", TdfeBandeiraCartao::bcOutros},
});

// Unknown text becomes tiNaoInformado, which keeps it apart from the two real answers "1" and "2".
constexpr auto kTpIntegra = std::to_array<TCodigoEnum<TtpIntegra>>({
    {"", TtpIntegra::tiNaoInformado},
    {"1", TtpIntegra::tiPagIntegrado},
    {"2", TtpIntegra::tiPagNaoIntegrado},
});

} // namespace

// Uses the enumerator's ordinal as the index into kTpEvento, so the value with ordinal 2 gives
// "210200". Reordering the enumeration without reordering the codes would write wrong event codes
// and still compile.
std::string TdfeTpEventoToStr(TdfeTpEvento v) { return IndiceEnumToStr(v, kTpEvento); }
// The helper finds the position of the text, and the cast turns that position into the event:
// "210200" stands at index 2 and becomes the value with ordinal 2. This works only while the
// enumerators are numbered from 0 without gaps.
TdfeTpEvento StrToTdfeTpEvento(bool& ok, std::string_view s) { return static_cast<TdfeTpEvento>(StrToIndiceEnum(ok, s, kTpEvento)); }
// Takes its text from the row that holds the value, not from the ordinal. The result is a label
// and can't be passed to StrToTdfeTpEvento, which knows only the numeric codes.
std::string TdfeTpEventoToTexto(TdfeTpEvento v) { return ValorEnumToStr(v, kTpEventoTexto); }

std::string TdfeTipoAutorToStr(TdfeTipoAutor v) { return ValorEnumToStr(v, kTipoAutor); }
TdfeTipoAutor StrToTdfeTipoAutor(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTipoAutor); }

// Reading only; there is no function here that writes this value back as a code.
TdfeSituacaoManifDest StrToTdfeSituacaoManifDest(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kSituacaoManifDest); }

std::string TdfeIndicadorEmissorToStr(TdfeIndicadorEmissor v) { return ValorEnumToStr(v, kIndicadorEmissor); }
TdfeIndicadorEmissor StrToTdfeIndicadorEmissor(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndicadorEmissor); }

std::string TdfeIndicadorContinuacaoToStr(TdfeIndicadorContinuacao v) { return ValorEnumToStr(v, kIndicadorContinuacao); }
TdfeIndicadorContinuacao StrToTdfeIndicadorContinuacao(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndicadorContinuacao); }

std::string TdfeIndOperacaoToStr(TdfeIndOperacao v) { return ValorEnumToStr(v, kIndOperacao); }
TdfeIndOperacao StrToTdfeIndOperacao(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndOperacao); }

TSituacaoDFe StrToTSituacaoDFe(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kSituacaoDFe); }

TpcteModal StrToTpcteModal(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kCteModal); }

// Gives the two-digit code, for example "17" for fpPagamentoInstantaneo, whose display text is
// "PIX Dinâmico". Only this form can be read back by StrToTdfeFormaPagamento.
std::string TdfeFormaPagamentoToStr(TdfeFormaPagamento v) { return ValorEnumToStr(v, kFormaPagamento); }
TdfeFormaPagamento StrToTdfeFormaPagamento(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kFormaPagamento); }
// Looks up by value, so the different row order of the description list does not matter. The texts
// contain accented letters, which take more than one byte in UTF-8: "Cartão de Crédito" has 17
// characters but 19 bytes there. Code that pads or cuts a receipt line by string length has to
// allow for that.
std::string TdfeFormaPagamentoToDescricao(TdfeFormaPagamento v) { return ValorEnumToStr(v, kFormaPagamentoDescricao); }

std::string TdfeBandeiraCartaoToStr(TdfeBandeiraCartao v) { return ValorEnumToStr(v, kBandeiraCartao); }
TdfeBandeiraCartao StrToTdfeBandeiraCartao(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kBandeiraCartao); }

std::string TtpIntegraToStr(TtpIntegra v) { return ValorEnumToStr(v, kTpIntegra); }
TtpIntegra StrToTtpIntegra(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTpIntegra); }

} // namespace nfe
