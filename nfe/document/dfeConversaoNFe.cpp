/*
 * Translates coded fields of an electronic invoice between enum values, layout code texts and
 * printable Portuguese descriptions. Most code tables are constant pair lists handed to the
 * generic list operations, so list order alone fixes both the failure default and which duplicate
 * wins. Schemas work differently: their names are generated from a macro list and looked up by
 * position, and a layout reaches its schema through a switch. Document versions are sorted into
 * bands by numeric lower bounds. The description functions at the end take either an enum value or
 * the raw number or text of a field, and the raw-input ones fall back to a "not defined" text
 * instead of reporting failure.
 */
#include "nfe/document/dfeConversaoNFe.h"

#include <iterator>

#include "core/Text.h"

namespace nfe {

namespace {

// Code lists, each in list order: the first entry is the default of a failed
// text-to-value conversion.

constexpr auto kTipoNFe = std::to_array<TCodigoEnum<TdfeTipoNFe>>({
    {"0", TdfeTipoNFe::tnEntrada},
    {"1", TdfeTipoNFe::tnSaida},
});

// The array length is deduced from the braces, so adding a finality needs only a new pair. New
// pairs belong after "1", because the first pair supplies the result of a failed read.
constexpr auto kFinalidadeNFe = std::to_array<TCodigoEnum<TdfeFinalidadeNFe>>({
    {"1", TdfeFinalidadeNFe::fnNormal},
    {"2", TdfeFinalidadeNFe::fnComplementar},
    {"3", TdfeFinalidadeNFe::fnAjuste},
    {"4", TdfeFinalidadeNFe::fnDevolucao},
});

// The empty code is a real entry here: an absent text reads as ieNenhum with ok true. An unknown
// text such as "X" gives ieRelevante with ok false, so callers must check ok to tell a default
// from a value that was read.
constexpr auto kIndEscala = std::to_array<TCodigoEnum<TdfeIndEscala>>({
    {"S", TdfeIndEscala::ieRelevante},
    {"N", TdfeIndEscala::ieNaoRelevante},
    {"", TdfeIndEscala::ieNenhum},
});

// "0" stands last on purpose of order: moving it to the front would turn the result of a failed
// read from toVendaConcessionaria into toOutros.
constexpr auto kTipoOperacao = std::to_array<TCodigoEnum<TdfeTipoOperacao>>({
    {"1", TdfeTipoOperacao::toVendaConcessionaria},
    {"2", TdfeTipoOperacao::toFaturamentoDireto},
    {"3", TdfeTipoOperacao::toVendaDireta},
    {"0", TdfeTipoOperacao::toOutros},
});

// There is no entry for an empty text, so an absent field fails the read and yields cvAcabado with
// ok false.
constexpr auto kCondicaoVeiculo = std::to_array<TCodigoEnum<TdfeCondicaoVeiculo>>({
    {"1", TdfeCondicaoVeiculo::cvAcabado},
    {"2", TdfeCondicaoVeiculo::cvInacabado},
    {"3", TdfeCondicaoVeiculo::cvSemiAcabado},
});

constexpr auto kTipoArma = std::to_array<TCodigoEnum<TdfeTipoArma>>({
    {"0", TdfeTipoArma::taUsoPermitido},
    {"1", TdfeTipoArma::taUsoRestrito},
});

} // namespace

std::string TdfeTipoNFeToStr(TdfeTipoNFe v) { return ValorEnumToStr(v, kTipoNFe); }
TdfeTipoNFe StrToTdfeTipoNFe(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTipoNFe); }

std::string TdfeFinalidadeNFeToStr(TdfeFinalidadeNFe v) { return ValorEnumToStr(v, kFinalidadeNFe); }
TdfeFinalidadeNFe StrToTdfeFinalidadeNFe(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kFinalidadeNFe); }

std::string TdfeIndEscalaToStr(TdfeIndEscala v) { return ValorEnumToStr(v, kIndEscala); }
TdfeIndEscala StrToTdfeIndEscala(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndEscala); }

std::string TdfeTipoOperacaoToStr(TdfeTipoOperacao v) { return ValorEnumToStr(v, kTipoOperacao); }
TdfeTipoOperacao StrToTdfeTipoOperacao(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTipoOperacao); }

std::string TdfeCondicaoVeiculoToStr(TdfeCondicaoVeiculo v) { return ValorEnumToStr(v, kCondicaoVeiculo); }
TdfeCondicaoVeiculo StrToTdfeCondicaoVeiculo(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kCondicaoVeiculo); }

std::string TdfeTipoArmaToStr(TdfeTipoArma v) { return ValorEnumToStr(v, kTipoArma); }
TdfeTipoArma StrToTdfeTipoArma(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kTipoArma); }


namespace {

// A failed read yields inTodas, the same value as a valid "0"; only ok separates the two cases.
constexpr auto kIndicadorNFe = std::to_array<TCodigoEnum<TdfeIndicadorNFe>>({
    {"0", TdfeIndicadorNFe::inTodas},
    {"1", TdfeIndicadorNFe::inSemManifestacaoComCiencia},
    {"2", TdfeIndicadorNFe::inSemManifestacaoSemCiencia},
});

// Three event layouts share the text "RecepcaoEvento". Writing any of them gives that text, but
// reading it gives LayNFeEventoAN, the last of the three, so LayNFeCCe and LayNFeEvento do not
// survive a round trip. Reordering these three entries changes what the text reads back as.
constexpr auto kLayOut = std::to_array<TCodigoEnum<TLayOut>>({
    {"NfeRecepcao", TLayOut::LayNfeRecepcao},
    {"NfeRetRecepcao", TLayOut::LayNfeRetRecepcao},
    {"NfeCancelamento", TLayOut::LayNfeCancelamento},
    {"NfeInutilizacao", TLayOut::LayNfeInutilizacao},
    {"NfeConsultaProtocolo", TLayOut::LayNfeConsulta},
    {"NfeStatusServico", TLayOut::LayNfeStatusServico},
    {"NfeConsultaCadastro", TLayOut::LayNfeCadastro},
    {"RecepcaoEvento", TLayOut::LayNFeCCe},
    {"RecepcaoEvento", TLayOut::LayNFeEvento},
    {"RecepcaoEvento", TLayOut::LayNFeEventoAN},
    {"NfeConsultaDest", TLayOut::LayNFeConsNFeDest},
    {"NfeDownloadNF", TLayOut::LayNFeDownloadNFe},
    {"NfeAutorizacao", TLayOut::LayNfeAutorizacao},
    {"NfeRetAutorizacao", TLayOut::LayNfeRetAutorizacao},
    {"AdministrarCSCNFCe", TLayOut::LayAdministrarCSCNFCe},
    {"NFeDistribuicaoDFe", TLayOut::LayDistDFeInt},
    {"EventoEPEC", TLayOut::LayNFCeEPEC},
});

// Turns each identifier of the schema list into its own text followed by a comma, so the expansion
// fills the array initializer. The names must stand in the ordinal order of TSchemaNFe, because
// both schema conversions treat the array position as the enum value.
#define NFE_SCHEMA_NOME(nome) std::string_view(#nome),
constexpr std::string_view kNomesSchema[] = {NFE_SCHEMAS_NFE(NFE_SCHEMA_NOME)};
#undef NFE_SCHEMA_NOME
// TSchemaNFeToStr cuts this many characters from the front of a name without checking them, so
// every name in the schema list has to begin with this prefix.
constexpr std::string_view kPrefixoSchema = "sch";

constexpr auto kModeloDF = std::to_array<TCodigoEnum<TdfeModeloDF>>({
    {"55", TdfeModeloDF::moNFe},
    {"65", TdfeModeloDF::moNFCe},
});

// Numbers read from version texts ("3.10") or computed by callers may miss
// the exact bound by a rounding error; this margin keeps them on the side of
// the bound they were meant to reach.
constexpr double kFolgaVersao = 1e-9;

// Fallback of the descriptions taken from a number or a text.
constexpr std::string_view kNaoDefinido = "NÃO DEFINIDO";
constexpr std::string_view kNaoDefinida = "NÃO DEFINIDA";

} // namespace

std::string TdfeIndicadorNFeToStr(TdfeIndicadorNFe v) { return ValorEnumToStr(v, kIndicadorNFe); }
TdfeIndicadorNFe StrToTdfeIndicadorNFe(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kIndicadorNFe); }

std::string TLayOutToStr(TLayOut v) { return ValorEnumToStr(v, kLayOut); }
TLayOut StrToTLayOut(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kLayOut); }

// Several layouts may share one schema: both sending layouts validate as schNfe and the three
// event layouts as schenvEvento. The mapping therefore cannot be inverted.
TSchemaNFe TLayOutToTSchemaNFe(TLayOut v) {
    switch (v) {
    case TLayOut::LayNfeRecepcao:
    case TLayOut::LayNfeAutorizacao: return TSchemaNFe::schNfe;
    case TLayOut::LayNfeRetRecepcao: return TSchemaNFe::schconsReciNFe;
    case TLayOut::LayNfeCancelamento: return TSchemaNFe::schcancNFe;
    case TLayOut::LayNfeInutilizacao: return TSchemaNFe::schInutNFe;
    case TLayOut::LayNfeConsulta: return TSchemaNFe::schconsSitNFe;
    case TLayOut::LayNfeStatusServico: return TSchemaNFe::schconsStatServ;
    case TLayOut::LayNfeCadastro: return TSchemaNFe::schconsCad;
    case TLayOut::LayNFeCCe:
    case TLayOut::LayNFeEvento:
    case TLayOut::LayNFeEventoAN: return TSchemaNFe::schenvEvento;
    case TLayOut::LayNFeConsNFeDest: return TSchemaNFe::schconsNFeDest;
    case TLayOut::LayNFeDownloadNFe: return TSchemaNFe::schdownloadNFe;
    case TLayOut::LayNfeRetAutorizacao: return TSchemaNFe::schretEnviNFe;
    case TLayOut::LayAdministrarCSCNFCe: return TSchemaNFe::schadmCscNFCe;
    case TLayOut::LayDistDFeInt: return TSchemaNFe::schdistDFeInt;
    case TLayOut::LayNFCeEPEC: return TSchemaNFe::scheventoEPEC;
    }
    // Reached only by a value that no case names. With no default label in the switch, compilers
    // can warn when a new layout is left without a case.
    return TSchemaNFe::schErro;
}

// The text is the enumerator's name without its prefix, for example schconsStatServ gives
// "consStatServ".
std::string TSchemaNFeToStr(TSchemaNFe v) {
    const auto indice = static_cast<std::size_t>(v);
    // Guards the array access; a value beyond the list gives an empty text.
    if (indice >= std::size(kNomesSchema))
        return {};
    return std::string(kNomesSchema[indice].substr(kPrefixoSchema.size()));
}

// Accepts a bare schema name, a prefixed one or a file-style name with a version suffix.
// "consStatServ_v4.00" is cut at the first underscore to "consStatServ", gains the prefix and
// matches schconsStatServ. Without an underscore, find returns npos and substr keeps the whole
// text. Failure is an empty optional, not a default value as in the list-based converters.
std::optional<TSchemaNFe> StrToTSchemaNFe(std::string_view s) {
    std::string nome(s.substr(0, s.find('_')));
    if (!nome.starts_with(kPrefixoSchema))
        nome.insert(0, kPrefixoSchema);
    for (std::size_t i = 0; i < std::size(kNomesSchema); ++i) {
        if (core::SameText(kNomesSchema[i], nome))
            return static_cast<TSchemaNFe>(i);
    }
    return std::nullopt;
}

std::string TdfeModeloDFToStr(TdfeModeloDF v) { return ValorEnumToStr(v, kModeloDF); }
TdfeModeloDF StrToTdfeModeloDF(bool& ok, std::string_view s) { return StrToValorEnum(ok, s, kModeloDF); }
// Any value other than moNFCe takes the "NFe" prefix.
std::string TdfeModeloDFToPrefixo(TdfeModeloDF v) { return v == TdfeModeloDF::moNFCe ? "NFCe" : "NFe"; }

// Picks the highest version whose lower bound is reached, so the tests must stay in ascending
// order. 3.05 gives ve300, and 3.0999999999 still gives ve310 because it misses 3.10 by less than
// the margin. Every number is accepted: anything below 3.00, zero included, becomes ve200 and
// anything from 4.00 up becomes ve400, so ok is always true.
TdfeVersaoDF DblToTdfeVersaoDF(bool& ok, double versao) {
    ok = true;
    if (versao < 3.00 - kFolgaVersao)
        return TdfeVersaoDF::ve200;
    if (versao < 3.10 - kFolgaVersao)
        return TdfeVersaoDF::ve300;
    if (versao < 4.00 - kFolgaVersao)
        return TdfeVersaoDF::ve310;
    return TdfeVersaoDF::ve400;
}

// Returns the lower bound of each band, so a version converted to a number and back stays the
// same, while 3.05 would come back as 3.00.
double TdfeVersaoDFToDbl(TdfeVersaoDF v) {
    switch (v) {
    case TdfeVersaoDF::ve200: return 2.00;
    case TdfeVersaoDF::ve300: return 3.00;
    case TdfeVersaoDF::ve310: return 3.10;
    case TdfeVersaoDF::ve400: return 4.00;
    }
    return 2.00;
}

// ---------------------------------------------------------------------------
// Descriptions.

std::string TdfeModalidadeFreteToDescricao(TdfeModalidadeFrete v) {
    switch (v) {
    case TdfeModalidadeFrete::mfContaEmitente: return "0 - EMITENTE";
    case TdfeModalidadeFrete::mfContaDestinatario: return "1 - DEST/REM";
    case TdfeModalidadeFrete::mfContaTerceiros: return "2 - TERCEIROS";
    case TdfeModalidadeFrete::mfSemFrete: return "9 - SEM FRETE";
    // These two values are listed only to make the switch complete; they have no description and
    // give an empty text.
    case TdfeModalidadeFrete::mfProprioRemetente:
    case TdfeModalidadeFrete::mfProprioDestinatario: break;
    }
    return {};
}

std::string TdfeIndicadorProcessoToDescricao(TdfeIndicadorProcesso v) {
    switch (v) {
    case TdfeIndicadorProcesso::ipSEFAZ: return "SEFAZ";
    case TdfeIndicadorProcesso::ipJusticaFederal: return "JUSTIÇA FEDERAL";
    case TdfeIndicadorProcesso::ipJusticaEstadual: return "JUSTIÇA ESTADUAL";
    case TdfeIndicadorProcesso::ipSecexRFB: return "SECEX / RFB";
    case TdfeIndicadorProcesso::ipOutros: return "OUTROS";
    }
    return {};
}

// The leading digit repeats the code held in kTipoOperacao, so a changed code must be changed in
// both places.
std::string TdfeTipoOperacaoToDescricao(TdfeTipoOperacao v) {
    switch (v) {
    case TdfeTipoOperacao::toVendaConcessionaria: return "1-VENDA CONCESSIONÁRIA";
    case TdfeTipoOperacao::toFaturamentoDireto: return "2-FAT. DIRETO CONS. FINAL";
    case TdfeTipoOperacao::toVendaDireta: return "3-VENDA DIRETA";
    case TdfeTipoOperacao::toOutros: return "0-OUTROS";
    }
    return {};
}

std::string TdfeCondicaoVeiculoToDescricao(TdfeCondicaoVeiculo v) {
    switch (v) {
    case TdfeCondicaoVeiculo::cvAcabado: return "1-ACABADO";
    case TdfeCondicaoVeiculo::cvInacabado: return "2-INACABADO";
    case TdfeCondicaoVeiculo::cvSemiAcabado: return "3-SEMI-ACABADO";
    }
    return {};
}

std::string TdfeTipoArmaToDescricao(TdfeTipoArma v) {
    switch (v) {
    case TdfeTipoArma::taUsoPermitido: return "0-USO PERMITIDO";
    case TdfeTipoArma::taUsoRestrito: return "1-USO RESTRITO";
    }
    return {};
}

// The comparison is exact and case-sensitive, so "r" or an empty text gets the fallback, which
// does not include the received text.
std::string VINToDescricao(std::string_view VIN) {
    if (VIN == "R")
        return "R-REMARCADO";
    if (VIN == "N")
        return "N-NORMAL";
    return std::string(kNaoDefinida);
}

// The codes are not contiguous: 5 to 8 have no description and take the default branch, which
// keeps the number in front of the fallback.
std::string TpRestToDescricao(int tpRest) {
    switch (tpRest) {
    case 0: return "0-NÃO HÁ";
    case 1: return "1-ALIENAÇÃO FIDUCIÁRIA";
    case 2: return "2-RESERVA DE DOMICÍLIO";
    case 3: return "3-RESERVA DE DOMÍNIO";
    case 4: return "4-PENHOR DE VEÍCULOS";
    case 9: return "9-OUTRAS";
    default: return std::to_string(tpRest) + std::string(kNaoDefinido);
    }
}

std::string EspVeicToDescricao(int espVeic) {
    switch (espVeic) {
    case 1: return "01-PASSAGEIRO";
    case 2: return "02-CARGA";
    case 3: return "03-MISTO";
    case 4: return "04-CORRIDA";
    case 5: return "05-TRAÇÃO";
    case 6: return "06-ESPECIAL";
    case 7: return "07-COLEÇÃO";
    default: return std::to_string(espVeic) + std::string(kNaoDefinida);
    }
}

// The code is the array position plus one: 14 reads kTipos[13], "14-CAMINHÃO". New types can only
// be appended, since an insertion would shift every later description.
std::string TpVeicToDescricao(int tpVeic) {
    static constexpr std::string_view kTipos[] = {
        "01-BICICLETA", "02-CICLOMOTOR", "03-MOTONETA", "04-MOTOCICLETA", "05-TRICICLO",
        "06-AUTOMÓVEL", "07-MICROONIBUS", "08-ONIBUS", "09-BONDE", "10-REBOQUE",
        "11-SEMI-REBOQUE", "12-CHARRETE", "13-CAMIONETA", "14-CAMINHÃO", "15-CARROÇA",
        "16-CARRO DE MÃO", "17-CAMINHÃO TRATOR", "18-TRATOR DE RODAS", "19-TRATOR DE ESTEIRAS",
        "20-TRATOR MISTO", "21-QUADRICICLO", "22-CHASSI/PLATAFORMA", "23-CAMINHONETE",
        "24-SIDE-CAR", "25-UTILITÁRIO", "26-MOTOR-CASA",
    };
    // The size is cast to int so that the comparison stays signed, and both bounds are checked
    // before the subtraction, which keeps zero and negative codes away from the array.
    if (tpVeic >= 1 && tpVeic <= static_cast<int>(std::size(kTipos)))
        return std::string(kTipos[tpVeic - 1]);
    return std::to_string(tpVeic) + std::string(kNaoDefinido);
}

std::string CorDENATRANToDescricao(std::string_view cCorDENATRAN) {
    static constexpr std::string_view kCores[] = {
        "01-AMARELO", "02-AZUL",   "03-BEGE",  "04-BRANCA", "05-CINZA",    "06-DOURADA",
        "07-GRENÁ",   "08-LARANJA", "09-MARROM", "10-PRATA", "11-PRETA",    "12-ROSA",
        "13-ROXA",    "14-VERDE",  "15-VERMELHA", "16-FANTASIA",
    };
    // The default 0 lies outside the valid range 1 to 16, so a text that is not a number ends in
    // the fallback, just as "0" does.
    const int cor = core::StrToIntDef(cCorDENATRAN, 0);
    if (cor >= 1 && cor <= static_cast<int>(std::size(kCores)))
        return std::string(kCores[cor - 1]);
    // The fallback repeats the text as received, not the parsed number, so unreadable input stays
    // visible in the output.
    return std::string(cCorDENATRAN) + std::string(kNaoDefinida);
}

std::string TpCombToDescricao(std::string_view tpComb) {
    static constexpr std::string_view kCombustiveis[] = {
        "01-ÁLCOOL", "02-GASOLINA", "03-DIESEL", "04-GASOGÊNIO", "05-GÁS METANO",
        "06-ELETRICO/F INTERNA", "07-ELETRICO/F EXTERNA", "08-GASOLINA/GNC", "09-ÁLCOOL/GNC",
        "10-DIESEL / GNC", "11-VIDE CAMPO OBSERVAÇÃO", "12-ÁLCOOL/GNV", "13-GASOLINA/GNV",
        "14-DIESEL/GNV", "15-GÁS NATURAL VEICULAR", "16-ÁLCOOL/GASOLINA",
        "17-GASOLINA/ÁLCOOL/GNV", "18-GASOLINA/ELÉTRICO",
    };
    // Same scheme as the colours, with codes 1 to 18: "16" reads kCombustiveis[15],
    // "16-ÁLCOOL/GASOLINA". Because the position carries the code, the array must stay without
    // gaps.
    const int comb = core::StrToIntDef(tpComb, 0);
    if (comb >= 1 && comb <= static_cast<int>(std::size(kCombustiveis)))
        return std::string(kCombustiveis[comb - 1]);
    return std::string(tpComb) + std::string(kNaoDefinido);
}

} // namespace nfe
