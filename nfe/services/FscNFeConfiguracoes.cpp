/*
 * Holds the invoice settings: copies them between objects, normalises what is set and works out
 * the folder of each kind of document. TConfiguracoesNFe starts its base without parts and then
 * creates its own through CriarGeral and CriarArquivos, so the static casts behind Geral() and
 * Arquivos() depend on the types those two return. The folder getters start from a configured base
 * folder and hand it to GetPath with a literal, the CNPJ and a date. Some of them also create a
 * folder or fill in a setting, so they are not plain reads.
 */
#include "nfe/services/FscNFeConfiguracoes.h"

#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/services/FscDFe.h"

namespace nfe {

// ---------------------------------------------------------------------------
// TGeralConfNFe

TGeralConfNFe::TGeralConfNFe(TConfiguracoes& AConfiguracoes) : TGeralConf(AConfiguracoes) {}

void TGeralConfNFe::Assign(const TGeralConf& DeGeralConf) {
    TGeralConf::Assign(DeGeralConf);
    // A source that is not an invoice part gives null here: the base fields are already copied and
    // the invoice ones keep their values.
    const auto* de = dynamic_cast<const TGeralConfNFe*>(&DeGeralConf);
    if (!de) return;
    SetModeloDF(de->GetModeloDF());
    SetVersaoDF(de->GetVersaoDF());
    SetIdCSC(de->GetIdCSC());
    SetCSC(de->GetCSC());
    SetIncluirQRCodeXMLNFCe(de->GetIncluirQRCodeXMLNFCe());
    SetAtualizarXMLCancelado(de->GetAtualizarXMLCancelado());
}

void TGeralConfNFe::SetModeloDF(TdfeModeloDF AValue) {
    FModeloDF = AValue;
    // The numeric code is kept beside the enum and changes only here, so the two stay in step; 55
    // is the fallback for a text that is not a number.
    FModeloDFCodigo = core::StrToIntDef(TdfeModeloDFToStr(AValue), 55);
}

void TGeralConfNFe::SetIdCSC(const std::string& AValue) {
    if (AValue == FIdCSC) return;
    const std::string texto = core::Trim(AValue);
    if (texto.empty()) {
        FIdCSC.clear();
        return;
    }
    // Digits only, of a value that six digits hold: anything else would
    // put another id in the QR code than the one the authority gave.
    const size_t inicio = texto.find_first_not_of('0');
    // Leading zeros do not count towards the six: "0000012" has seven characters but two
    // significant digits and is stored as "000012", while "1234567" is refused.
    const bool valido = texto.find_first_not_of("0123456789") == std::string::npos &&
                        (inicio == std::string::npos || texto.size() - inicio <= 6);
    if (!valido)
        throw EFscNFeException("IdCSC inválido: \"" + AValue +
                               "\". Informe o identificador do CSC, um número de até 6 dígitos (ex.: \"000001\").");
    // An all-zero id has no significant digit, and substr at npos would throw, so it becomes "0"
    // and is stored as "000000". With at most six digits left, stoll cannot overflow.
    const std::string significativos = inicio == std::string::npos ? "0" : texto.substr(inicio);
    FIdCSC = InteiroComZerosAEsquerda(std::stoll(significativos), 6);
}

void TGeralConfNFe::SetCSC(const std::string& AValue) { FCSC.Set(core::Trim(AValue)); }

// ---------------------------------------------------------------------------
// TArquivosConfNFe

TArquivosConfNFe::TArquivosConfNFe(TConfiguracoes& AConfiguracoes) : TArquivosConf(AConfiguracoes) {}

void TArquivosConfNFe::Assign(const TArquivosConf& DeArquivosConf) {
    TArquivosConf::Assign(DeArquivosConf);
    const auto* de = dynamic_cast<const TArquivosConfNFe*>(&DeArquivosConf);
    if (!de) return;
    SetEmissaoPathNFe(de->GetEmissaoPathNFe());
    SetSalvarEvento(de->GetSalvarEvento());
    SetSalvarApenasNFeProcessadas(de->GetSalvarApenasNFeProcessadas());
    SetPathNFe(de->PathNFe());
    SetPathInu(de->PathInu());
    SetPathEvento(de->PathEvento());
    FDownloadNFe.Assign(de->GetDownloadNFe());
}

std::string TArquivosConfNFe::GetPathNFe(core::TDateTime Data, const std::string& CNPJ, int Modelo) {
    std::string palavra;
    // The word chosen serves GetPath twice, as literal and as model word; a model not listed
    // leaves both empty.
    switch (Modelo) {
        case 55: palavra = "NFe"; break;
        case 65: palavra = "NFCe"; break;
        case 0: palavra = fpConfiguracoes.Owner().GetNomeModeloDFe(); break;
        default: break;
    }
    return GetPath(FPathNFe, palavra, CNPJ, Data, palavra);
}

std::string TArquivosConfNFe::GetPathInu(const std::string& CNPJ) {
    return GetPath(FPathInu, "Inu", CNPJ, core::TDateTime(), "");
}

std::string TArquivosConfNFe::PathEventoComLiteral(const std::string& literal, const std::string& CNPJ,
                                                   core::TDateTime Data) {
    std::string pasta = GetPath(FPathEvento, "Evento", CNPJ, Data, "");
    // GetPath was called without this sub-folder, so it is created here when it does not exist
    // yet.
    if (GetAdicionarLiteral() && !literal.empty()) {
        pasta = IncluirBarraFinal(pasta) + literal;
        if (!core::DirectoryExists(pasta)) core::ForceDirectories(pasta);
    }
    return pasta;
}

std::string TArquivosConfNFe::GetPathEvento(TdfeTpEvento tipoEvento, const std::string& CNPJ, core::TDateTime Data) {
    return PathEventoComLiteral(TdfeTpEventoToTexto(tipoEvento), CNPJ, Data);
}

std::string TArquivosConfNFe::GetPathEventoPorCodigo(const std::string& codigoEvento, const std::string& CNPJ,
                                                     core::TDateTime Data) {
    return PathEventoComLiteral(SomenteDigitos(codigoEvento), CNPJ, Data);
}

std::string TArquivosConfNFe::GetPathDownload(const std::string& xNome, const std::string& CNPJ,
                                              core::TDateTime Data) {
    // The first call stores PathSalvar in the setting itself, so a later change of PathSalvar no
    // longer moves the downloads.
    if (FDownloadNFe.PathDownload.empty()) FDownloadNFe.PathDownload = GetPathSalvar();
    std::string pasta = FDownloadNFe.PathDownload;
    // The issuer's name comes from outside: only its letters and digits
    // name the folder, and a name without any adds no folder.
    std::string nome = FDownloadNFe.SepararPorNome ? SomenteLetrasEDigitos(xNome) : std::string();
    // The name joins the base folder before GetPath runs, so "A & B" turns the base into its
    // sub-folder "AB".
    if (!nome.empty()) pasta = IncluirBarraFinal(pasta) + nome;
    return GetPath(pasta, "Down", CNPJ, Data, "");
}

// ---------------------------------------------------------------------------
// TConfiguracoesNFe

TConfiguracoesNFe::TConfiguracoesNFe(TFscDFe* AOwner) : TConfiguracoes(AOwner, TSemPartes{}) {
    // Called from this constructor because a virtual call made while the base is being constructed
    // would not reach the overrides below.
    CriarPartes();
    WebServices().SetResourceName(NomeRecursoServicos);
}

std::unique_ptr<TGeralConf> TConfiguracoesNFe::CriarGeral() { return std::make_unique<TGeralConfNFe>(*this); }

std::unique_ptr<TArquivosConf> TConfiguracoesNFe::CriarArquivos() {
    return std::make_unique<TArquivosConfNFe>(*this);
}

std::vector<std::string> TConfiguracoesNFe::Segredos() const {
    std::vector<std::string> segredos = TConfiguracoes::Segredos();
    // Added even when no CSC is set, so the list may hold an empty string.
    segredos.push_back(Geral().GetCSC());
    return segredos;
}

} // namespace nfe
