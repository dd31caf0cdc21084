// NFC-e addresses (consultation and QR code) and the contingency key of the
// invoice component.
#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFe.h"
#include "platform/dfessl/DFeSSL.h"

namespace nfe {

namespace {

// States whose QR code carries the hexadecimal texts in lower case.
bool HexMinusculo(int cUF) { return cUF == 35 || cUF == 41 || cUF == 50; }

std::string NomeAmbiente(TdfeTipoAmbiente a) {
    return a == TdfeTipoAmbiente::taProducao ? "Produção" : "Homologação";
}

std::string Valor2(core::Currency v) { return FloatParaTexto(v.ToDouble(), '.', "0.00"); }

} // namespace

// The address comes from LerURLDeParams for the state's abbreviation, the environment and the
// version. An empty lookup is raised with the description of what was searched, so a caller never
// gets an empty address.
std::string TFscNFe::GetURLConsultaNFCe(int CUF, TdfeTipoAmbiente TipoAmbiente, double Versao) {
    const std::string uf = CodigoUFParaSiglaTabela(CUF);
    const std::string url = LerURLDeParams("NFCe", uf, TipoAmbiente, "URL-ConsultaNFCe", Versao);
    if (url.empty())
        throw EFscNFeException("Endereço de consulta da NFC-e não encontrado para a UF " + uf + " em ambiente de " +
                               NomeAmbiente(TipoAmbiente) + ": " +
                               DescricaoProcuraServico("NFCe", uf, TipoAmbiente, "URL-ConsultaNFCe", Versao));
    return url;
}

// The security code and the base address are checked first, so nothing is built when either is
// missing. The parameter text is then assembled once and used twice, in the hash and in the
// address; the two must stay byte for byte the same or the hash no longer matches.
std::string TFscNFe::GetURLQRCode(int CUF, TdfeTipoAmbiente TipoAmbiente, const std::string& AChaveNFe,
                                  const std::string& Destinatario, core::TDateTime DataHoraEmissao,
                                  core::Currency ValorTotalNF, core::Currency ValorTotalICMS,
                                  const std::string& DigestValue, double Versao) {
    const TGeralConfNFe& geral = Configuracoes().Geral();
    // Without the taxpayer's security code no valid QR code exists: an
    // invented one would only be rejected by the authority.
    const std::string csc = geral.GetCSC();
    if (core::Trim(csc).empty())
        throw EFscNFeException("CSC (Código de Segurança do Contribuinte) não informado: não é possível gerar o "
                               "QR Code da NFC-e.");

    const std::string uf = CodigoUFParaSiglaTabela(CUF);
    const std::string base = LerURLDeParams("NFCe", uf, TipoAmbiente, "URL-QRCode", Versao);
    if (base.empty())
        throw EFscNFeException("Endereço do QR Code da NFC-e não encontrado para a UF " + uf + " em ambiente de " +
                               NomeAmbiente(TipoAmbiente) + ": " +
                               DescricaoProcuraServico("NFCe", uf, TipoAmbiente, "URL-QRCode", Versao));

    const std::string chave = SomenteDigitos(AChaveNFe);
    const std::string dest = core::Trim(Destinatario);
    // An invoice without a recipient drops the whole parameter, name included, from both the hash
    // and the address.
    const std::string cDest = dest.empty() ? std::string() : "&cDest=" + dest;

    std::string dhEmiHex;
    {
        // The offset the invoice itself was written with: this component's.
        TUsarTimeZoneConf fuso(Configuracoes().WebServices().GetTimeZoneConf());
        // The hexadecimal covers the characters of the ISO text with its offset, not a binary
        // date: a leading "20" becomes "3230".
        dhEmiHex = BytesParaHex(DataHoraParaISO(DataHoraEmissao) +
                                FusoHorarioUF(CodigoParaSiglaUF(CUF), DataHoraEmissao));
    }
    std::string digValHex = BytesParaHex(DigestValue);
    // The case is settled before the hash is taken, because SHA-1 gives another result for "3A"
    // than for "3a".
    if (HexMinusculo(CUF)) {
        dhEmiHex = core::LowerCase(dhEmiHex);
        digValHex = core::LowerCase(digValHex);
    }

    const std::string idDigitos = SomenteDigitos(geral.GetIdCSC());
    // Cutting at 18 digits keeps std::stoll within range, so a long identifier cannot raise. "1"
    // becomes "000001", and an identifier without digits counts as 0.
    const std::string idToken = ZerosAEsquerda(idDigitos.empty() ? 0 : std::stoll(idDigitos.substr(0, 18)), 6);

    const std::string parametros = "chNFe=" + chave + "&nVersao=100&tpAmb=" + TdfeTipoAmbienteToStr(TipoAmbiente) +
                                   cDest + "&dhEmi=" + dhEmiHex + "&vNF=" + Valor2(ValorTotalNF) +
                                   "&vICMS=" + Valor2(ValorTotalICMS) + "&digVal=" + digValHex + "&cIdToken=";
    // The security code enters only the hashed text, right after the token identifier; the address
    // returned below carries the hash but not the code.
    const std::string hash = platform::SHA1Hex(parametros + idToken + csc);

    // A base address that already has a query is continued with "&" instead of a second "?".
    return base + (base.find('?') == std::string::npos ? "?" : "&") + parametros + idToken + "&cHashQRCode=" + hash;
}

// Modulo 11 over the first 35 digits, with weights 2 to 9 repeating from the right: the last digit
// weighs 2, the first 4. A remainder of 3 gives 8; remainders 0 and 1 give 0. Under 35 digits the
// result is false with Digito 0; over 35 it is false although Digito is filled.
bool TFscNFe::CalcularDigitoChaveContingencia(int& Digito, const std::string& Chave) {
    const std::string digitos = SomenteDigitos(Chave);
    Digito = 0;
    if (digitos.size() < 35) return false;
    int soma = 0;
    for (int i = 0; i < 35; ++i) soma += (digitos[i] - '0') * (2 + (34 - i) % 8);
    const int resto = soma % 11;
    Digito = resto <= 1 ? 0 : 11 - resto;
    return digitos.size() == 35;
}

// Joins state (2), emission form (1), recipient (14), total in cents (14), ICMS flag, ST flag and
// day (2): 35 digits, to which the check digit adds the 36th.
std::string TFscNFe::GerarChaveContingencia(const TNFe& FNFe) {
    const bool exterior = FNFe.Dest.EnderDest.UF == "EX";
    std::string uf;
    if (exterior) {
        uf = "99";
    } else {
        const int cMun = FNFe.Ide.tpNF == TdfeTipoNFe::tnSaida ? FNFe.Dest.EnderDest.cMun : FNFe.Emit.EnderEmit.cMun;
        // The municipality code begins with the state's code: 3550308 gives "35".
        uf = std::to_string(cMun).substr(0, 2);
    }

    std::string forma = "0";
    switch (FNFe.Ide.tpEmis) {
        case TdfeTipoEmissao::teContingencia: case TdfeTipoEmissao::teFSDA:
        case TdfeTipoEmissao::teSVCAN: case TdfeTipoEmissao::teSVCRS:
            forma = TdfeTipoEmissaoToStr(FNFe.Ide.tpEmis);
            break;
        default:
            break;
    }

    const std::string destinatario =
        exterior ? std::string(14, '0') : PreencherComZeros(core::Trim(FNFe.Dest.CNPJCPF), 14);

    // The total in cents, a half cent going away from zero.
    const std::int64_t raw = FNFe.Total.ICMSTot.vNF.Raw();
    // Raw counts ten-thousandths: 123450 (12.3450) gives 1235 cents.
    const std::int64_t centavos = raw >= 0 ? (raw + 50) / 100 : (raw - 50) / 100;

    int ano = 0, mes = 0, dia = 0;
    // An empty date is not decoded and leaves the day as "00".
    if (!FNFe.Ide.dEmi.IsZero()) core::DecodeDate(FNFe.Ide.dEmi, ano, mes, dia);

    // Each flag is "1" when the tax total is not zero and "2" when it is.
    const std::string chave = uf + forma + destinatario + ZerosAEsquerda(centavos, 14) +
                              (FNFe.Total.ICMSTot.vICMS.Raw() != 0 ? "1" : "2") +
                              (FNFe.Total.ICMSTot.vST.Raw() != 0 ? "1" : "2") + ZerosAEsquerda(dia, 2);
    int digito = 0;
    CalcularDigitoChaveContingencia(digito, chave);
    return chave + std::to_string(digito);
}

} // namespace nfe
