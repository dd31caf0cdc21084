/*
 * Builds the request that voids a range of invoice numbers and reads a stored one back. GerarXML
 * derives the identifier from the fields, writes infInut and then the signature if one is set, and
 * collects bad values as alerts while it goes on writing. Reading makes two passes over the same
 * text, one for the request and its signature, one through TRetInutNFe for the reply. ID links the
 * parts: both directions set it, and the file name is taken from it.
 */
#include "nfe/services/dfeInutNFe.h"

#include "core/Files.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeProcNFe.h"

namespace nfe {

std::string TinutNFe::MontarID() const {
    // The year written with four digits, then its third and fourth: a
    // four-digit year and its last two digits give the same two.
    const std::string ano4 = InteiroComZerosAEsquerda(ano, 4);
    // State 35, year 2024, model 55, series 1 and numbers 10 to 12 give "ID3524", the CNPJ digits,
    // then "55001000000010000000012".
    return "ID" + InteiroComZerosAEsquerda(cUF, 2) + ano4.substr(2, 2) + SomenteDigitos(CNPJ) +
           InteiroComZerosAEsquerda(modelo, 2) + InteiroComZerosAEsquerda(serie, 3) +
           InteiroComZerosAEsquerda(nNFIni, 9) + InteiroComZerosAEsquerda(nNFFin, 9);
}

bool TinutNFe::GerarXML() {
    ID = MontarID();
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo("inutNFe xmlns=\"" + std::string(TProcNFe::NameSpaceNFe) + "\" versao=\"" + Versao + "\"");
    Gerador.wGrupo("infInut Id=\"" + ID + "\"");
    // 43 is 2 + 2 + 2 + 14 + 2 + 3 + 9 + 9, so a CNPJ with a digit missing shows up here as a
    // short identifier.
    if (ID.size() < 43) Gerador.wAlerta("DP04", "ID", "", "ID de inutilização inválido");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "DP05", "tpAmb", 1, 1, 1, TdfeTipoAmbienteToStr(tpAmb),
                   "Identificação do Ambiente");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "DP06", "xServ", 10, 10, 1, "INUTILIZAR", "Descrição do serviço");
    Gerador.wCampo(TdfeTipoCampo::tcInt, "DP07", "cUF", 2, 2, 1, cUF, "Código do UF (Unidade da Federação)");
    if (!CodigoUFValido(cUF)) Gerador.wAlerta("DP07", "cUF", "Código do UF (Unidade da Federação)", "Conteúdo inválido");
    // The ano field takes two digits, so 2024 becomes 24. ID was built before this change but
    // stays valid, since MontarID gives "24" for both forms.
    if (ano > 2000) ano -= 2000;
    Gerador.wCampo(TdfeTipoCampo::tcInt, "DP08", "ano", 2, 2, 1, ano, "Ano");
    const std::string cnpj = SomenteDigitos(CNPJ);
    // The check gets CNPJ as the caller stored it, while the element is written with the digits
    // alone.
    if (Gerador.ConferirCNPJCPF("DP09", "CNPJ", "CNPJ(MF)", CNPJ))
        Gerador.wCampo(TdfeTipoCampo::tcStr, "DP09", "CNPJ", 14, 14, 1, cnpj, "CNPJ(MF)");
    if (!CNPJValido(cnpj)) Gerador.wAlerta("DP09", "CNPJ", "CNPJ(MF)", "Conteúdo inválido");
    Gerador.wCampo(TdfeTipoCampo::tcInt, "DP10", "mod", 2, 2, 1, modelo, "Modelo");
    Gerador.wCampo(TdfeTipoCampo::tcInt, "DP11", "serie", 1, 3, 1, serie, "Série do Documento Fiscal");
    Gerador.wCampo(TdfeTipoCampo::tcInt, "DP12", "nNFIni", 1, 9, 1, nNFIni, "Numero inicial");
    Gerador.wCampo(TdfeTipoCampo::tcInt, "DP13", "nNFFin", 1, 9, 1, nNFFin, "Numero final");
    // Equal numbers pass: they void a single invoice number.
    if (nNFFin < nNFIni)
        Gerador.wAlerta("DP13", "nNFFin", "Numero final", "O numero final não pode ser menor que o inicial");
    Gerador.wCampo(TdfeTipoCampo::tcStr, "CP14", "xJust", 15, 255, 1, xJust, "Justificativa");
    Gerador.wGrupo("/infInut");
    // An empty URI means there is no signature to write. The block comes after infInut is closed
    // because the signature is its sibling inside inutNFe, and it takes over the indentation
    // setting so that both parts are laid out alike.
    if (!signature.URI.empty()) {
        signature.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
        signature.GerarXML();
        Gerador.wTexto(signature.Gerador.ArquivoFormatoXML);
    }
    Gerador.wGrupo("/inutNFe");
    return Gerador.ListaDeAlertas.empty();
}

bool TinutNFe::LerXML(const std::string& CaminhoArquivo) {
    return LerXMLFromString(core::ReadFileBytes(CaminhoArquivo));
}

bool TinutNFe::LerXMLFromString(const std::string& AXML) {
    Leitor.Arquivo = AXML;
    Leitor.Grupo = AXML;
    // The version is an attribute of inutNFe, around infInut.
    const std::string versao = Leitor.rAtributo("versao=", "<inutNFe").AsString();
    // Extracting infInut narrows the reader to that group, which is why versao was read
    // beforehand. Without an infInut the request fields keep the values they had.
    if (!Leitor.rExtrai(1, "infInut").empty()) {
        ID = Leitor.rAtributo("Id=", "infInut").AsString();
        Versao = versao;
        bool ok = false;
        const std::string ambiente = Leitor.rCampo(TdfeTipoCampo::tcStr, "tpAmb").AsString();
        if (!ambiente.empty()) tpAmb = StrToTdfeTipoAmbiente(ok, ambiente);
        cUF = Leitor.rCampo(TdfeTipoCampo::tcInt, "cUF").AsInteger();
        ano = Leitor.rCampo(TdfeTipoCampo::tcInt, "ano").AsInteger();
        CNPJ = Leitor.rCampo(TdfeTipoCampo::tcStr, "CNPJ").AsString();
        modelo = Leitor.rCampo(TdfeTipoCampo::tcInt, "mod").AsInteger();
        serie = Leitor.rCampo(TdfeTipoCampo::tcInt, "serie").AsInteger();
        nNFIni = Leitor.rCampo(TdfeTipoCampo::tcInt, "nNFIni").AsInteger();
        nNFFin = Leitor.rCampo(TdfeTipoCampo::tcInt, "nNFFin").AsInteger();
        xJust = Leitor.rCampo(TdfeTipoCampo::tcStr, "xJust").AsString();
    }
    if (!Leitor.rExtrai(1, "Signature").empty()) {
        signature.URI = Leitor.rAtributo("URI=", "Reference").AsString();
        signature.DigestValue = Leitor.rCampo(TdfeTipoCampo::tcStr, "DigestValue").AsString();
        signature.SignatureValue = Leitor.rCampo(TdfeTipoCampo::tcStr, "SignatureValue").AsString();
        signature.X509Certificate = Leitor.rCampo(TdfeTipoCampo::tcStr, "X509Certificate").AsString();
    }
    // The reply is parsed by a separate object with its own reader, starting again from the full
    // text. Its result alone is returned, so false does not mean that the request fields were left
    // unread.
    TRetInutNFe ret;
    ret.Leitor.Arquivo = AXML;
    const bool resultado = ret.LerXml();
    // A text that holds only the reply has no request identifier, so the reply's Id and
    // environment stand in for it.
    if (ID.empty()) {
        ID = ret.Id;
        tpAmb = ret.tpAmb;
    }
    const std::string versaoRetorno = RetInutNFe.versao;
    RetInutNFe = ret;
    RetInutNFe.versao = versaoRetorno;
    return resultado;
}

// Needs ID from an earlier GerarXML or read. SomenteDigitos drops the "ID" prefix, so a
// 43-character identifier gives 41 digits before the suffix.
std::string TinutNFe::ObterNomeArquivo() const { return SomenteDigitos(ID) + "-ped-inu.xml"; }

} // namespace nfe
