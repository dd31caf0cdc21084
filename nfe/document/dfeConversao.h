#pragma once
// Code tables of the invoice layout: the enumerations that the document model
// uses for coded fields, and their conversions to and from the layout's code
// texts.
//
// Every table follows the same rules, implemented once by the generic
// operations below:
//  - a code list is an ordered constant array of {code, value} pairs; a value
//    or a code may appear in several entries, and a code may be empty;
//  - text to value compares whole texts, ignoring ASCII letter case, without
//    trimming or padding (" 1" and "01" do not match "1"); when several entries
//    match, the last one decides; when none matches, ok is false and the value
//    of the list's FIRST entry is returned (not necessarily ordinal 0);
//  - value to text takes the code of the last entry holding the value, or the
//    empty text when no entry holds it;
//  - an ordinal-indexed list holds exactly one code per value, at the value's
//    ordinal; there text to value stops at the first match.
// No converter raises, logs or keeps state; the lists are constants, so every
// converter may be called from any thread.
//
// Adding a table: declare the enumeration and its two converters in the
// header, then in the .cpp write one constexpr array of TCodigoEnum pairs in
// list order and two one-line functions that hand it to ValorEnumToStr and
// StrToValorEnum (see the existing tables there).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Text.h"

namespace nfe {

// One entry of a code list.
template <class E>
struct TCodigoEnum {
    std::string_view Codigo;
    E Valor;
};

// Text to value over a code list (last match wins). On failure ok is false
// and the result is the value of the list's first entry.
template <class E, std::size_t N>
E StrToValorEnum(bool& ok, std::string_view texto, const std::array<TCodigoEnum<E>, N>& lista) {
    static_assert(N > 0, "a code list needs at least one entry");
    const TCodigoEnum<E>* achado = nullptr;
    for (const auto& item : lista) {
        if (core::SameText(item.Codigo, texto))
            achado = &item;
    }
    ok = achado != nullptr;
    return ok ? achado->Valor : lista.front().Valor;
}

// Value to text over a code list (last match wins); "" when the value stands
// in no entry.
template <class E, std::size_t N>
std::string ValorEnumToStr(E valor, const std::array<TCodigoEnum<E>, N>& lista) {
    std::string_view codigo;
    for (const auto& item : lista) {
        if (item.Valor == valor)
            codigo = item.Codigo;
    }
    return std::string(codigo);
}

// Text to ordinal over an ordinal-indexed list: the position of the first
// equal code (first match wins). On failure ok is false and the result is 0.
template <std::size_t N>
int StrToIndiceEnum(bool& ok, std::string_view texto, const std::array<std::string_view, N>& lista) {
    ok = false;
    try {
        for (std::size_t i = 0; i < N; ++i) {
            if (core::SameText(lista[i], texto)) {
                ok = true;
                return static_cast<int>(i);
            }
        }
    } catch (...) {
        ok = false;
    }
    return 0;
}

// Ordinal to text over an ordinal-indexed list: the code at the value's
// ordinal ("" for an ordinal outside the list, which a complete list never
// has).
template <class E, std::size_t N>
std::string IndiceEnumToStr(E valor, const std::array<std::string_view, N>& lista) {
    const auto indice = static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(valor));
    return indice < N ? std::string(lista[indice]) : std::string();
}

// Two letters of a state from its official numeric code; "" for a code that
// names no state.
std::string CodigoUFParaSiglaTabela(int codigo);

// ---------------------------------------------------------------------------
// Enumerations without code texts.

// Field types of the XML field writer and of the tag reader.
enum class TdfeTipoCampo : std::uint8_t {
    tcStr, tcInt, tcDat, tcDatHor, tcEsp, tcDe2, tcDe3, tcDe4, tcDe10, tcHor,
    tcDe6, tcDatCFe, tcHorCFe, tcDatVcto, tcDatHorCFe, tcBoolStr
};
// Form in which the field writer saves its output.
enum class TdfeFormatoGravacao : std::uint8_t { fgXML, fgTXT };
// When the invoice writer emits the signature group.
enum class TdfeTagAssinatura : std::uint8_t {
    taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada
};
// Decimal-places settings of the invoice printer: numbers of decimals or masks.
enum class TDetFormato : std::uint8_t { tdetInteger, tdetMascara };
// Where the invoice printer places the receipt stub.
enum class TPosRecibo : std::uint8_t { prCabecalho, prRodape };
// Printing choice between an item's commercial and taxable unit, quantity and
// value.
enum class TImprimirUnidQtdeValor : std::uint8_t {
    iuComercial, iuTributavel, iuComercialETributavel
};
// ISSQN retention indicator of an item.
enum class TdfeindISSRet : std::uint8_t { iirSim, iirNao };

// ---------------------------------------------------------------------------
// Code tables (layout tag in brackets). Values are declared in list order
// unless noted.

// [tpAmb]
enum class TdfeTipoAmbiente : std::uint8_t { taProducao, taHomologacao };
std::string TdfeTipoAmbienteToStr(TdfeTipoAmbiente valor);
TdfeTipoAmbiente StrToTdfeTipoAmbiente(bool& ok, std::string_view texto);

// [tpEmis]
enum class TdfeTipoEmissao : std::uint8_t {
    teNormal, teContingencia, teSCAN, teDPEC, teFSDA, teSVCAN, teSVCRS, teSVCSP, teOffLine
};
std::string TdfeTipoEmissaoToStr(TdfeTipoEmissao valor);
TdfeTipoEmissao StrToTdfeTipoEmissao(bool& ok, std::string_view texto);

// [indPag]
enum class TdfeIndicadorPagamento : std::uint8_t { ipVista, ipPrazo, ipOutras };
std::string TdfeIndicadorPagamentoToStr(TdfeIndicadorPagamento valor);
TdfeIndicadorPagamento StrToTdfeIndicadorPagamento(bool& ok, std::string_view texto);

// [tpImp]
enum class TdfeTipoImpressao : std::uint8_t {
    tiSemGeracao, tiRetrato, tiPaisagem, tiSimplificado, tiNFCe, tiMsgEletronica
};
std::string TdfeTipoImpressaoToStr(TdfeTipoImpressao valor);
TdfeTipoImpressao StrToTdfeTipoImpressao(bool& ok, std::string_view texto);

// [procEmi]
enum class TdfeProcessoEmissao : std::uint8_t {
    peAplicativoContribuinte, peAvulsaFisco, peAvulsaContribuinte, peContribuinteAplicativoFisco
};
std::string TdfeProcessoEmissaoToStr(TdfeProcessoEmissao valor);
TdfeProcessoEmissao StrToTdfeProcessoEmissao(bool& ok, std::string_view texto);

// [idDest]
enum class TdfeDestinoOperacao : std::uint8_t { doInterna, doInterestadual, doExterior };
std::string TdfeDestinoOperacaoToStr(TdfeDestinoOperacao valor);
TdfeDestinoOperacao StrToTdfeDestinoOperacao(bool& ok, std::string_view texto);

// [indFinal]
enum class TdfeConsumidorFinal : std::uint8_t { cfNao, cfConsumidorFinal };
std::string TdfeConsumidorFinalToStr(TdfeConsumidorFinal valor);
TdfeConsumidorFinal StrToTdfeConsumidorFinal(bool& ok, std::string_view texto);

// [indPres]
enum class TdfePresencaComprador : std::uint8_t {
    pcNao, pcPresencial, pcInternet, pcTeleatendimento, pcEntregaDomicilio,
    pcPresencialForaEstabelecimento, pcOutros
};
std::string TdfePresencaCompradorToStr(TdfePresencaComprador valor);
TdfePresencaComprador StrToTdfePresencaComprador(bool& ok, std::string_view texto);

// [indIEDest]
enum class TdfeindIEDest : std::uint8_t { inContribuinte, inIsento, inNaoContribuinte };
std::string TdfeindIEDestToStr(TdfeindIEDest valor);
TdfeindIEDest StrToTdfeindIEDest(bool& ok, std::string_view texto);

// [mod of refECF]; ECFModRefVazio has the empty code.
enum class TdfeECFModRef : std::uint8_t { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };
std::string TdfeECFModRefToStr(TdfeECFModRef valor);
TdfeECFModRef StrToTdfeECFModRef(bool& ok, std::string_view texto);

// [indTot]. Declared with itSomaTotalNFe first, while the code list starts
// with itNaoSomaTotalNFe, so a failed conversion gives itNaoSomaTotalNFe.
enum class TdfeIndicadorTotal : std::uint8_t { itSomaTotalNFe, itNaoSomaTotalNFe };
std::string TdfeIndicadorTotalToStr(TdfeIndicadorTotal valor);
TdfeIndicadorTotal StrToTdfeIndicadorTotal(bool& ok, std::string_view texto);

// [modFrete]
enum class TdfeModalidadeFrete : std::uint8_t {
    mfContaEmitente, mfContaDestinatario, mfContaTerceiros, mfProprioRemetente,
    mfProprioDestinatario, mfSemFrete
};
std::string TdfeModalidadeFreteToStr(TdfeModalidadeFrete valor);
TdfeModalidadeFrete StrToTdfeModalidadeFrete(bool& ok, std::string_view texto);

// [tpViaTransp]
enum class TdfeTipoViaTransp : std::uint8_t {
    tvMaritima, tvFluvial, tvLacustre, tvAerea, tvPostal, tvFerroviaria, tvRodoviaria,
    tvConduto, tvMeiosProprios, tvEntradaSaidaFicta, tvCourier, tvHandcarry
};
std::string TdfeTipoViaTranspToStr(TdfeTipoViaTransp valor);
TdfeTipoViaTransp StrToTdfeTipoViaTransp(bool& ok, std::string_view texto);

// [tpIntermedio]
enum class TdfeTipoIntermedio : std::uint8_t { tiContaPropria, tiContaOrdem, tiEncomenda };
std::string TdfeTipoIntermedioToStr(TdfeTipoIntermedio valor);
TdfeTipoIntermedio StrToTdfeTipoIntermedio(bool& ok, std::string_view texto);

// [indProc]
enum class TdfeIndicadorProcesso : std::uint8_t {
    ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros
};
std::string TdfeIndicadorProcessoToStr(TdfeIndicadorProcesso valor);
TdfeIndicadorProcesso StrToTdfeIndicadorProcesso(bool& ok, std::string_view texto);


// ---------------------------------------------------------------------------
// Tax codes of an item's tax groups and of the issuer's regime.

// [orig]
enum class TdfeOrigemMercadoria : std::uint8_t {
    oeNacional, oeEstrangeiraImportacaoDireta, oeEstrangeiraAdquiridaBrasil,
    oeNacionalConteudoImportacaoSuperior40, oeNacionalProcessosBasicos,
    oeNacionalConteudoImportacaoInferiorIgual40, oeEstrangeiraImportacaoDiretaSemSimilar,
    oeEstrangeiraAdquiridaBrasilSemSimilar, oeNacionalConteudoImportacaoSuperior70
};
std::string TdfeOrigemMercadoriaToStr(TdfeOrigemMercadoria valor);
TdfeOrigemMercadoria StrToTdfeOrigemMercadoria(bool& ok, std::string_view texto);

// [CST of ICMS]. The values are NOT declared in code order. Writing and
// reading use different lists:
//  - writing gives every value its code: cstPart10 "10", cstPart90 "90",
//    cstRep41 "41", cstRep60 "60", cstICMSOutraUF "90"; cst45 and cstVazio
//    have no code and write "";
//  - reading knows only "00".."90", "91" (cstICMSOutraUF) and "SN", so the
//    sharing, transfer and other-state values read back as cst10, cst90,
//    cst41, cst60 and cst90: the ICMS writer and reader tell them apart by
//    the group name. A failed read gives cst00.
enum class TdfeCSTIcms : std::uint8_t {
    cst00, cst10, cst20, cst30, cst40, cst41, cst45, cst50, cst51, cst60, cst70, cst80, cst81,
    cst90, cstPart10, cstPart90, cstRep41, cstVazio, cstICMSOutraUF, cstICMSSN, cstRep60
};
std::string TdfeCSTIcmsToStr(TdfeCSTIcms valor);
TdfeCSTIcms StrToTdfeCSTIcms(bool& ok, std::string_view texto);
// Suffix of the ICMS group's field id ("02" for cst00, "10a" for the sharing
// groups, "10b" for the transfer groups); "" for cst45, cstVazio,
// cstICMSOutraUF and cstICMSSN. The tax writer puts "N" in front of it.
std::string TdfeCSTIcmsToSufixoId(TdfeCSTIcms valor);

// [CSOSN]. csosnVazio writes "0" but reads back only from the empty text, so
// "0" is not accepted (ok false, csosnVazio).
enum class TdfeCSOSNIcms : std::uint8_t {
    csosnVazio, csosn101, csosn102, csosn103, csosn201, csosn202, csosn203, csosn300,
    csosn400, csosn500, csosn900
};
std::string TdfeCSOSNIcmsToStr(TdfeCSOSNIcms valor);
TdfeCSOSNIcms StrToTdfeCSOSNIcms(bool& ok, std::string_view texto);
// Pieces of the Simples Nacional ICMS group: the group is "ICMSSN" followed
// by the group suffix, the field id "N" followed by the id suffix. Several
// values share a group (103, 300 and 400 use "102"; 203 uses "202").
std::string TdfeCSOSNIcmsToSufixoGrupo(TdfeCSOSNIcms valor);
std::string TdfeCSOSNIcmsToSufixoId(TdfeCSOSNIcms valor);

// [modBC]
enum class TdfeDeterminacaoBaseIcms : std::uint8_t {
    dbiMargemValorAgregado, dbiPauta, dbiPrecoTabelado, dbiValorOperacao
};
std::string TdfeDeterminacaoBaseIcmsToStr(TdfeDeterminacaoBaseIcms valor);
TdfeDeterminacaoBaseIcms StrToTdfeDeterminacaoBaseIcms(bool& ok, std::string_view texto);

// [modBCST]
enum class TdfeDeterminacaoBaseIcmsST : std::uint8_t {
    dbisPrecoTabelado, dbisListaNegativa, dbisListaPositiva, dbisListaNeutra,
    dbisMargemValorAgregado, dbisPauta
};
std::string TdfeDeterminacaoBaseIcmsSTToStr(TdfeDeterminacaoBaseIcmsST valor);
TdfeDeterminacaoBaseIcmsST StrToTdfeDeterminacaoBaseIcmsST(bool& ok, std::string_view texto);

// [motDesICMS]; codes 1 to 12 and 16.
enum class TdfeMotivoDesoneracaoICMS : std::uint8_t {
    mdiTaxi, mdiDeficienteFisico, mdiProdutorAgropecuario, mdiFrotistaLocadora,
    mdiDiplomaticoConsular, mdiAmazoniaLivreComercio, mdiSuframa, mdiVendaOrgaosPublicos,
    mdiOutros, mdiDeficienteCondutor, mdiDeficienteNaoCondutor, mdiOrgaoFomento,
    mdiOlimpiadaRio2016
};
std::string TdfeMotivoDesoneracaoICMSToStr(TdfeMotivoDesoneracaoICMS valor);
TdfeMotivoDesoneracaoICMS StrToTdfeMotivoDesoneracaoICMS(bool& ok, std::string_view texto);

// [CST of IPI]; declared in list order, which is not code order.
enum class TdfeCstIpi : std::uint8_t {
    ipi00, ipi49, ipi50, ipi99, ipi01, ipi02, ipi03, ipi04, ipi05, ipi51, ipi52, ipi53,
    ipi54, ipi55
};
std::string TdfeCstIpiToStr(TdfeCstIpi valor);
TdfeCstIpi StrToTdfeCstIpi(bool& ok, std::string_view texto);

// [CST of PIS]
enum class TdfeCstPis : std::uint8_t {
    pis01, pis02, pis03, pis04, pis05, pis06, pis07, pis08, pis09, pis49, pis50, pis51,
    pis52, pis53, pis54, pis55, pis56, pis60, pis61, pis62, pis63, pis64, pis65, pis66,
    pis67, pis70, pis71, pis72, pis73, pis74, pis75, pis98, pis99
};
std::string TdfeCstPisToStr(TdfeCstPis valor);
TdfeCstPis StrToTdfeCstPis(bool& ok, std::string_view texto);

// [CST of COFINS]; the same codes as PIS.
enum class TdfeCstCofins : std::uint8_t {
    cof01, cof02, cof03, cof04, cof05, cof06, cof07, cof08, cof09, cof49, cof50, cof51,
    cof52, cof53, cof54, cof55, cof56, cof60, cof61, cof62, cof63, cof64, cof65, cof66,
    cof67, cof70, cof71, cof72, cof73, cof74, cof75, cof98, cof99
};
std::string TdfeCstCofinsToStr(TdfeCstCofins valor);
TdfeCstCofins StrToTdfeCstCofins(bool& ok, std::string_view texto);

// [cSitTrib of ISSQN]; ISSQNcSitTribVazio has the empty code.
enum class TdfeISSQNcSitTrib : std::uint8_t {
    ISSQNcSitTribVazio, ISSQNcSitTribNORMAL, ISSQNcSitTribRETIDA, ISSQNcSitTribSUBSTITUTA,
    ISSQNcSitTribISENTA
};
std::string TdfeISSQNcSitTribToStr(TdfeISSQNcSitTrib valor);
TdfeISSQNcSitTrib StrToTdfeISSQNcSitTrib(bool& ok, std::string_view texto);

// [indISS]
enum class TdfeindISS : std::uint8_t {
    iiExigivel, iiNaoIncidencia, iiIsencao, iiExportacao, iiImunidade,
    iiExigSuspDecisaoJudicial, iiExigSuspProcessoAdm
};
std::string TdfeindISSToStr(TdfeindISS valor);
TdfeindISS StrToTdfeindISS(bool& ok, std::string_view texto);

// [indIncentivo]
enum class TdfeindIncentivo : std::uint8_t { iiSim, iiNao };
std::string TdfeindIncentivoToStr(TdfeindIncentivo valor);
TdfeindIncentivo StrToTdfeindIncentivo(bool& ok, std::string_view texto);

// [cRegTrib]. RTISSNenhum is declared last but holds the code "0" and
// stands first in the list, so a failed conversion gives RTISSNenhum.
enum class TdfeRegTribISSQN : std::uint8_t {
    RTISSMicroempresaMunicipal, RTISSEstimativa, RTISSSociedadeProfissionais,
    RTISSCooperativa, RTISSMEI, RTISSMEEPP, RTISSNenhum
};
std::string TdfeRegTribISSQNToStr(TdfeRegTribISSQN valor);
TdfeRegTribISSQN StrToTdfeRegTribISSQN(bool& ok, std::string_view texto);

// [CRT]. crtRegimeNormal stands twice in the list, with the empty code and
// with "3": it writes "3", reads from "" and "3", and is the failure default.
enum class TdfeCRT : std::uint8_t { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };
std::string TdfeCRTToStr(TdfeCRT valor);
TdfeCRT StrToTdfeCRT(bool& ok, std::string_view texto);

// ---------------------------------------------------------------------------
// Event, query and payment codes.

// [tpEvento]. The codes form an ordinal-indexed list: every value has its own
// six-digit code, and reading stops at the first equal code. A failed read
// gives teCCe. The short names (TdfeTpEventoToTexto) name the sub-folder of
// stored events; teEPEC and teEPECNFe share "EPEC".
enum class TdfeTpEvento : std::uint8_t {
    teCCe, teCancelamento, teManifDestConfirmacao, teManifDestCiencia,
    teManifDestDesconhecimento, teManifDestOperNaoRealizada, teEncerramento, teEPEC,
    teInclusaoCondutor, teMultiModal, teRegistroPassagem, teRegistroPassagemBRId, teEPECNFe,
    teRegistroCTe, teRegistroPassagemNFeCancelado, teRegistroPassagemNFeRFID, teCTeCancelado,
    teMDFeCancelado, teVistoriaSuframa, tePedProrrog1, tePedProrrog2, teCanPedProrrog1,
    teCanPedProrrog2, teEventoFiscoPP1, teEventoFiscoPP2, teEventoFiscoCPP1, teEventoFiscoCPP2,
    teRegistroPassagemNFe, teConfInternalizacao, teCTeAutorizado, teMDFeAutorizado,
    tePrestDesacordo, teGTV, teMDFeAutorizado2, teNaoEmbarque
};
std::string TdfeTpEventoToStr(TdfeTpEvento valor);
TdfeTpEvento StrToTdfeTpEvento(bool& ok, std::string_view texto);
std::string TdfeTpEventoToTexto(TdfeTpEvento valor);

// [tpAutor]
enum class TdfeTipoAutor : std::uint8_t {
    taEmpresaEmitente, taEmpresaDestinataria, taEmpresa, taFisco, taRFB, taOutros
};
std::string TdfeTipoAutorToStr(TdfeTipoAutor valor);
TdfeTipoAutor StrToTdfeTipoAutor(bool& ok, std::string_view texto);

// [cSitConf]; read only.
enum class TdfeSituacaoManifDest : std::uint8_t {
    smdSemManifestacao, smdConfirmada, smdDesconhecida, smdOperacaoNaoRealizada, smdCiencia
};
TdfeSituacaoManifDest StrToTdfeSituacaoManifDest(bool& ok, std::string_view texto);

// [indEmi]
enum class TdfeIndicadorEmissor : std::uint8_t { ieTodos, ieRaizCNPJDiferente };
std::string TdfeIndicadorEmissorToStr(TdfeIndicadorEmissor valor);
TdfeIndicadorEmissor StrToTdfeIndicadorEmissor(bool& ok, std::string_view texto);

// [indCont]
enum class TdfeIndicadorContinuacao : std::uint8_t { icNaoPossuiMaisDocumentos, icPossuiMaisDocumentos };
std::string TdfeIndicadorContinuacaoToStr(TdfeIndicadorContinuacao valor);
TdfeIndicadorContinuacao StrToTdfeIndicadorContinuacao(bool& ok, std::string_view texto);

// [indOp of the NFC-e security-code administration]
enum class TdfeIndOperacao : std::uint8_t { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };
std::string TdfeIndOperacaoToStr(TdfeIndOperacao valor);
TdfeIndOperacao StrToTdfeIndOperacao(bool& ok, std::string_view texto);

// [cSitNFe of a listed document]; read only.
enum class TSituacaoDFe : std::uint8_t { snAutorizado, snDenegado, snCancelado, snEncerrado };
TSituacaoDFe StrToTSituacaoDFe(bool& ok, std::string_view texto);

// [modal of a listed transport document]; read only, two-digit codes.
enum class TpcteModal : std::uint8_t {
    mdRodoviario, mdAereo, mdAquaviario, mdFerroviario, mdDutoviario, mdMultimodal
};
TpcteModal StrToTpcteModal(bool& ok, std::string_view texto);

// [tPag]. TdfeFormaPagamentoToDescricao gives the display text printed on
// receipts (UTF-8, with accents). Codes 15 to 22 came with later technical
// notes of layout 4.00 (boleto, deposit, PIX, transfer, loyalty, store
// credit, electronic payment lost to a hardware failure); they follow the
// older values so that none of those changes its place.
enum class TdfeFormaPagamento : std::uint8_t {
    fpDinheiro, fpCheque, fpCartaoCredito, fpCartaoDebito, fpCreditoLoja, fpValeAlimentacao,
    fpValeRefeicao, fpValePresente, fpValeCombustivel, fpDuplicataMercantil, fpSemPagamento,
    fpOutro, fpBoletoBancario, fpDepositoBancario, fpPagamentoInstantaneo, fpTransferenciaBancaria,
    fpProgramaFidelidade, fpPagamentoInstantaneoEstatico, fpCreditoEmLoja,
    fpPagamentoEletronicoNaoInformado
};
std::string TdfeFormaPagamentoToStr(TdfeFormaPagamento valor);
TdfeFormaPagamento StrToTdfeFormaPagamento(bool& ok, std::string_view texto);
std::string TdfeFormaPagamentoToDescricao(TdfeFormaPagamento valor);

// [tBand]
enum class TdfeBandeiraCartao : std::uint8_t {
    bcVisa, bcMasterCard, bcAmericanExpress, bcSorocred, bcDinersClub, bcElo, bcHipercard,
    bcAura, bcCabal, bcOutros
};
std::string TdfeBandeiraCartaoToStr(TdfeBandeiraCartao valor);
TdfeBandeiraCartao StrToTdfeBandeiraCartao(bool& ok, std::string_view texto);

// [tpIntegra]; tiNaoInformado has the empty code.
enum class TtpIntegra : std::uint8_t { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };
std::string TtpIntegraToStr(TtpIntegra valor);
TtpIntegra StrToTtpIntegra(bool& ok, std::string_view texto);

} // namespace nfe
