/*
 * Builds and maintains the settings tree of a document component and mirrors the transport-related
 * values into the component's SSL object. The tree hands itself to each part, and the parts use
 * that reference to reach the owner and one another: the folder part asks the web-service part for
 * its resource name, and the web-service part asks the folder part for its INI path. Assign copies
 * by running the source's getters through the target's setters, so a copy gets the same
 * normalising and write-through as a direct change. The owner must exist before the tree, and the
 * parts must exist before any accessor is used.
 */
#include "nfe/services/FscDFeConfiguracoes.h"

#include <random>

#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/services/FscDFe.h"
#include "nfe/services/FscRecursos.h"

namespace nfe {

namespace {

// Overwrites a buffer in a way the optimiser may not drop.
void ApagarMemoria(std::string& s) {
    // Writes through a volatile pointer count as observable behaviour, so the compiler has to keep
    // them although the buffer is not read again.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    // Comes last because the loop is bounded by size(): after clear() the size is 0 and no byte
    // would be overwritten.
    s.clear();
}

// Gives tamanho random bytes from 1 to 255, never 0. The distribution works on int because the
// standard does not define it for char types, and the thread_local source gives each thread its
// own device, so no lock is needed.
std::string NovaChave(size_t tamanho) {
    static thread_local std::random_device origem;
    std::uniform_int_distribution<int> byte(1, 255);
    std::string chave(tamanho, '\0');
    for (char& c : chave) c = static_cast<char>(byte(origem));
    return chave;
}

} // namespace

// ---------------------------------------------------------------------------
// TTextoProtegido

TTextoProtegido& TTextoProtegido::operator=(const TTextoProtegido& o) {
    if (this != &o) {
        // The value passes through a named local so that the clear copy can be wiped once Set has
        // scrambled it again. The key of the other holder is not copied.
        std::string valor = o.Get();
        Set(valor);
        ApagarMemoria(valor);
    }
    return *this;
}

TTextoProtegido::~TTextoProtegido() { Limpar(); }

// Both buffers are emptied together, so an empty FEmbaralhado is enough for Get and Vazio to know
// that there is no value.
void TTextoProtegido::Limpar() {
    ApagarMemoria(FEmbaralhado);
    ApagarMemoria(FChave);
}

// The call that scrambles in Set is also the one that restores here, so EmbaralharComChave has to
// be its own inverse under the same key. The result is a clear copy that belongs to the caller,
// who wipes it if it must not linger.
std::string TTextoProtegido::Get() const {
    if (FEmbaralhado.empty()) return {};
    return EmbaralharComChave(FEmbaralhado, FChave);
}

// Compares in clear, since the stored form depends on a random key. The result tells SetSenha and
// SetProxyPass whether the transport needs the new value. An empty text over a stored secret
// erases it and returns true; empty over empty returns false. A 6-byte secret gets a 16-byte key,
// a 40-byte one a 40-byte key.
bool TTextoProtegido::Set(std::string_view valor) {
    std::string atual = Get();
    bool igual = atual == valor;
    ApagarMemoria(atual);
    if (igual) return false;
    // From here the old buffers are gone, so valor must not be a view into this object's own
    // FChave or FEmbaralhado.
    Limpar();
    if (valor.empty()) return true;
    // A key as long as the value (at least 16 bytes), so no byte of the
    // value is ever scrambled by a repeated key byte.
    FChave = NovaChave(std::max<size_t>(16, valor.size()));
    FEmbaralhado = EmbaralharComChave(valor, FChave);
    return true;
}

// ---------------------------------------------------------------------------
// TGeralConf

namespace {

// One preset: the library set and the three libraries it stands for.
struct LinhaSSLLib {
    TSSLLib Lib;
    TSSLCryptLib Crypt;
    TSSLHttpLib Http;
    TSSLXmlSignLib XmlSign;
};

// Read in both directions: SetSSLLib searches by Lib, RecalcularSSLLib by the other three columns.
// Each combination of the three must therefore stay unique, or the later row could not be
// recognised. libCustom has no row on purpose of the lookup: it is the answer when nothing
// matches.
constexpr LinhaSSLLib kTabelaSSLLib[] = {
    {TSSLLib::libNone, TSSLCryptLib::cryNone, TSSLHttpLib::httpNone, TSSLXmlSignLib::xsNone},
    {TSSLLib::libOpenSSL, TSSLCryptLib::cryOpenSSL, TSSLHttpLib::httpOpenSSL, TSSLXmlSignLib::xsXmlSec},
    {TSSLLib::libCapicom, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpWinINet, TSSLXmlSignLib::xsMsXmlCapicom},
    {TSSLLib::libCapicomQuarvoSoap, TSSLCryptLib::cryCapicom, TSSLHttpLib::httpIndy,
     TSSLXmlSignLib::xsMsXmlCapicom},
    {TSSLLib::libWinCrypt, TSSLCryptLib::cryWinCrypt, TSSLHttpLib::httpWinHttp, TSSLXmlSignLib::xsMsXml},
};

} // namespace

TGeralConf::TGeralConf(TConfiguracoes& AConfiguracoes) : FConfiguracoes(AConfiguracoes) {}

void TGeralConf::Assign(const TGeralConf& DeGeralConf) {
    // The preset goes first and the single libraries after it. For a libCustom source this call
    // changes no library, and the three calls below carry the real choice; for a preset they
    // repeat the same values and the recalculation arrives at the same preset.
    SetSSLLib(DeGeralConf.GetSSLLib());
    SetSSLCryptLib(DeGeralConf.GetSSLCryptLib());
    SetSSLHttpLib(DeGeralConf.GetSSLHttpLib());
    SetSSLXmlSignLib(DeGeralConf.GetSSLXmlSignLib());
    SetFormaEmissao(DeGeralConf.GetFormaEmissao());
    SetSalvar(DeGeralConf.GetSalvar());
    SetExibirErroSchema(DeGeralConf.GetExibirErroSchema());
    SetFormatoAlerta(DeGeralConf.GetFormatoAlerta());
    SetRetirarAcentos(DeGeralConf.GetRetirarAcentos());
    SetRetirarEspacos(DeGeralConf.GetRetirarEspacos());
    SetValidarDigest(DeGeralConf.GetValidarDigest());
    // Not in the list of the copy, but part of the same settings.
    SetIdentarXML(DeGeralConf.GetIdentarXML());
}

// Recalculation is switched off while the three setters run, because a half-written combination
// would be taken for libCustom or another preset. With libCustom no row matches, so the libraries
// stay as they are and just FSSLLib changes.
void TGeralConf::SetSSLLib(TSSLLib AValue) {
    FCalcSSLLib = false;
    try {
        for (const auto& linha : kTabelaSSLLib) {
            if (linha.Lib != AValue) continue;
            SetSSLCryptLib(linha.Crypt);
            SetSSLHttpLib(linha.Http);
            SetSSLXmlSignLib(linha.XmlSign);
        }
    } catch (...) {
        // Restores the flag before passing the exception on; otherwise later calls to the single
        // setters would no longer update FSSLLib.
        FCalcSSLLib = true;
        throw;
    }
    FCalcSSLLib = true;
    FSSLLib = AValue;
}

void TGeralConf::SetSSLCryptLib(TSSLCryptLib AValue) {
    // The transport is written before the field, so if that write throws, the field and FSSLLib
    // keep their former values. The next two setters follow the same order.
    FConfiguracoes.Owner().SSL().SSLCryptLib = AValue;
    FSSLCryptLib = AValue;
    if (FCalcSSLLib) RecalcularSSLLib();
}

void TGeralConf::SetSSLHttpLib(TSSLHttpLib AValue) {
    FConfiguracoes.Owner().SSL().SSLHttpLib = AValue;
    FSSLHttpLib = AValue;
    if (FCalcSSLLib) RecalcularSSLLib();
}

void TGeralConf::SetSSLXmlSignLib(TSSLXmlSignLib AValue) {
    FConfiguracoes.Owner().SSL().SSLXmlSignLib = AValue;
    FSSLXmlSignLib = AValue;
    if (FCalcSSLLib) RecalcularSSLLib();
}

// Derives the preset from the three stored libraries. cryOpenSSL, httpOpenSSL and xsXmlSec give
// libOpenSSL; changing just the HTTP library to httpWinHttp matches no row and gives libCustom.
void TGeralConf::RecalcularSSLLib() {
    for (const auto& linha : kTabelaSSLLib) {
        if (linha.Crypt == FSSLCryptLib && linha.Http == FSSLHttpLib && linha.XmlSign == FSSLXmlSignLib) {
            FSSLLib = linha.Lib;
            return;
        }
    }
    FSSLLib = TSSLLib::libCustom;
}

void TGeralConf::SetFormaEmissao(TdfeTipoEmissao AValue) {
    FFormaEmissao = AValue;
    // The numeric code is derived from the enum's text form, so the two fields change together. A
    // text that is not a number falls back to 1, the code FFormaEmissaoCodigo starts with.
    FFormaEmissaoCodigo = core::StrToIntDef(TdfeTipoEmissaoToStr(AValue), 1);
}

// The check is made on reading, so the stored text is left untouched. "Erro: %MSG%" is returned as
// written, while "Erro" or "%msg%" gives the default, because the search is case-sensitive.
std::string TGeralConf::GetFormatoAlerta() const {
    static constexpr const char* kMarcadores[] = {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"};
    if (!FFormatoAlerta.empty())
        for (const char* marcador : kMarcadores)
            if (FFormatoAlerta.find(marcador) != std::string::npos) return FFormatoAlerta;
    return FormatoAlertaPadrao;
}

// ---------------------------------------------------------------------------
// TWebServicesConf

TWebServicesConf::TWebServicesConf(TConfiguracoes& AConfiguracoes) : FConfiguracoes(AConfiguracoes) {}

// Returns an empty text for a missing file as well as for an empty one. LerParams takes that as
// the signal to use the built-in text; this method does not fall back by itself.
std::string TWebServicesConf::LerParamsDoArquivo() {
    std::string arquivo = FConfiguracoes.Arquivos().GetIniServicos();
    std::string texto;
    if (!arquivo.empty() && core::FileExists(arquivo)) texto = core::ReadFileBytes(arquivo);
    return texto;
}

std::string TWebServicesConf::LerParamsDoRecurso() { return LerRecurso(FResourceName); }

void TWebServicesConf::Assign(const TWebServicesConf& DeWebServicesConf) {
    SetResourceName(DeWebServicesConf.GetResourceName());
    SetVisualizar(DeWebServicesConf.GetVisualizar());
    SetUF(DeWebServicesConf.GetUF());
    SetAmbiente(DeWebServicesConf.GetAmbiente());
    SetProxyHost(DeWebServicesConf.GetProxyHost());
    SetProxyPort(DeWebServicesConf.GetProxyPort());
    SetProxyUser(DeWebServicesConf.GetProxyUser());
    SetProxyPass(DeWebServicesConf.GetProxyPass());
    SetAguardarConsultaRet(DeWebServicesConf.GetAguardarConsultaRet());
    SetTentativas(DeWebServicesConf.GetTentativas());
    SetIntervaloTentativas(DeWebServicesConf.GetIntervaloTentativas());
    SetAjustaAguardaConsultaRet(DeWebServicesConf.GetAjustaAguardaConsultaRet());
    SetSalvar(DeWebServicesConf.GetSalvar());
    // Lines and origin travel together, so NomeArquivoParams of the copy still names the place the
    // lines came from. Calling SetParams with the lines alone would reset the origin to empty.
    SetParams(DeWebServicesConf.GetParams(), DeWebServicesConf.GetOrigemParams());
    // Not in the list of the copy, but part of the same settings.
    SetTimeOut(DeWebServicesConf.GetTimeOut());
    SetQuebradeLinha(DeWebServicesConf.GetQuebradeLinha());
    FTimeZoneConf.Assign(DeWebServicesConf.GetTimeZoneConf());
    SetPathCABundle(DeWebServicesConf.GetPathCABundle());
    SetVerificarCertificadoServidor(DeWebServicesConf.GetVerificarCertificadoServidor());
}

// Both sources are overridable, and the choice depends just on whether the file text is empty. The
// origin is stored with the lines so that messages can name the INI in use.
void TWebServicesConf::LerParams() {
    std::string texto = LerParamsDoArquivo();
    if (!texto.empty()) {
        SetParams(core::SplitLines(texto), FConfiguracoes.Arquivos().GetIniServicos());
        return;
    }
    SetParams(core::SplitLines(LerParamsDoRecurso()), FResourceName);
}

void TWebServicesConf::SetUF(const std::string& AValue) {
    // The 27 federation units carry IBGE codes between 11 and 53.
    for (int codigo = 11; codigo <= 53; ++codigo) {
        // The comparison is exact, so "sp" does not match "SP". The emptiness test keeps an empty
        // AValue from matching a code for which the table gives no abbreviation. On a match both
        // fields are set together: "SP" stores 35.
        if (CodigoUFParaSiglaTabela(codigo) == AValue && !AValue.empty()) {
            FUF = AValue;
            FUFCodigo = codigo;
            return;
        }
    }
    // Keeping the old state would send the invoices to its services.
    throw EFscDFeException("UF inválida: \"" + AValue +
                           "\". Informe a sigla de um dos 27 estados, em maiúsculas (ex.: \"SP\").");
}

void TWebServicesConf::SetAmbiente(TdfeTipoAmbiente AValue) {
    FAmbiente = AValue;
    // An unreadable text form falls back to 2, the code that goes with the initial taHomologacao,
    // so the fallback does not select production.
    FAmbienteCodigo = core::StrToIntDef(TdfeTipoAmbienteToStr(AValue), 2);
}

void TWebServicesConf::SetProxyHost(const std::string& AValue) {
    // An unchanged value does not reach the transport. A proxy host written directly to the SSL
    // object is therefore not overwritten by setting the same host here again; the port and user
    // setters work alike.
    if (AValue == FProxyHost) return;
    FProxyHost = AValue;
    FConfiguracoes.Owner().SSL().ProxyHost = AValue;
}

void TWebServicesConf::SetProxyPort(const std::string& AValue) {
    if (AValue == FProxyPort) return;
    FProxyPort = AValue;
    FConfiguracoes.Owner().SSL().ProxyPort = AValue;
}

void TWebServicesConf::SetProxyUser(const std::string& AValue) {
    if (AValue == FProxyUser) return;
    FProxyUser = AValue;
    FConfiguracoes.Owner().SSL().ProxyUser = AValue;
}

void TWebServicesConf::SetProxyPass(const std::string& AValue) {
    // Set returns true only on a change, so the clear password is handed to the transport just
    // then. An empty AValue also counts as a change when a password was stored, which clears it
    // there too.
    if (FProxyPass.Set(AValue)) FConfiguracoes.Owner().SSL().ProxyPass = AValue;
}

void TWebServicesConf::SetTentativas(int AValue) { FTentativas = AValue <= 0 ? 5 : AValue; }

void TWebServicesConf::SetIntervaloTentativas(std::uint32_t AValue) {
    FIntervaloTentativas = AValue <= 1000 ? 1000 : AValue;
}

void TWebServicesConf::SetTimeOut(int AValue) {
    // The initial value is 5000, so setting 5000 on a new object returns here and writes nothing
    // to the transport.
    if (AValue == FTimeOut) return;
    FTimeOut = AValue;
    FConfiguracoes.Owner().SSL().TimeOut = AValue;
}

void TWebServicesConf::SetPathCABundle(const std::string& AValue) {
    // Stored and written through without comparing, unlike the proxy and time-out setters, so
    // calling this again with the same path restores it in the transport.
    FPathCABundle = AValue;
    FConfiguracoes.Owner().SSL().PathCABundle = AValue;
}

void TWebServicesConf::SetVerificarCertificadoServidor(bool AValue) {
    FVerificarCertificadoServidor = AValue;
    FConfiguracoes.Owner().SSL().VerificarCertificadoServidor = AValue;
}

// ---------------------------------------------------------------------------
// TCertificadosConf

TCertificadosConf::TCertificadosConf(TConfiguracoes& AConfiguracoes) : FConfiguracoes(AConfiguracoes) {}

void TCertificadosConf::Assign(const TCertificadosConf& DeCertificadosConf) {
    SetDadosPFX(DeCertificadosConf.GetDadosPFX());
    // Held in a named local, not passed straight on, so that the clear password can be wiped after
    // SetSenha has used it.
    std::string senha = DeCertificadosConf.GetSenha();
    SetSenha(senha);
    ApagarMemoria(senha);
    SetNumeroSerie(DeCertificadosConf.GetNumeroSerie());
    SetArquivoPFX(DeCertificadosConf.GetArquivoPFX());
    // Not in the list of the copy, but part of the same settings.
    SetVerificarValidade(DeCertificadosConf.GetVerificarValidade());
}

void TCertificadosConf::SetArquivoPFX(const std::string& AValue) {
    if (AValue == FArquivoPFX) return;
    FArquivoPFX = AValue;
    FConfiguracoes.Owner().SSL().SetArquivoPFX(AValue);
}

void TCertificadosConf::SetDadosPFX(const std::string& AValue) {
    if (AValue == FDadosPFX) return;
    FDadosPFX = AValue;
    FConfiguracoes.Owner().SSL().SetDadosPFX(AValue);
}

void TCertificadosConf::SetNumeroSerie(const std::string& AValue) {
    // Compares the raw input with the normalised stored form. With "12AB" stored, "12AB" stops
    // here, but "12 ab" goes on, is normalised to "12AB" again and is sent to the transport once
    // more.
    if (AValue == FNumeroSerie) return;
    FNumeroSerie = core::Trim(core::UpperCase(core::StringReplaceAll(AValue, " ", "")));
    // Sends the normalised field, not AValue, so that the transport and the getter agree on one
    // form.
    FConfiguracoes.Owner().SSL().SetNumeroSerie(FNumeroSerie);
}

void TCertificadosConf::SetSenha(const std::string& AValue) {
    if (FSenha.Set(AValue)) FConfiguracoes.Owner().SSL().SetSenha(AValue);
}

void TCertificadosConf::SetVerificarValidade(bool AValue) {
    FVerificarValidade = AValue;
    FConfiguracoes.Owner().SSL().VerificarValidade = AValue;
}

// ---------------------------------------------------------------------------
// TOrdenacaoPathItem

std::string TOrdenacaoPathItem::GetDisplayName() const {
    // There is no default label, so a compiler that checks enum switches can point out a new
    // enumerator without a name here. A value outside the enum gives an empty text.
    switch (Item) {
        case TTagOrdenacaoPath::opNenhum: return "(nenhum)";
        case TTagOrdenacaoPath::opCNPJ: return "CNPJ";
        case TTagOrdenacaoPath::opModelo: return "Modelo";
        case TTagOrdenacaoPath::opData: return "Data";
        case TTagOrdenacaoPath::opLiteral: return "Literal";
    }
    return {};
}

// ---------------------------------------------------------------------------
// TArquivosConf

namespace {

// The last folder name of a path (a final delimiter ignored).
std::string UltimaPasta(std::string_view caminho) {
    while (!caminho.empty() && (caminho.back() == '/' || caminho.back() == '\\')) caminho.remove_suffix(1);
    // Either slash counts as a separator whatever the platform. "C:\Docs\NFe\" gives "NFe", a text
    // without separators is returned whole, and one made of separators alone gives an empty text.
    size_t p = caminho.find_last_of("/\\");
    return std::string(p == std::string_view::npos ? caminho : caminho.substr(p + 1));
}

// The separator goes between the two names and not after the second, so the result can be extended
// by another call.
std::string AdicionarPasta(const std::string& pasta, const std::string& sub) {
    return IncluirBarraFinal(pasta) + sub;
}

} // namespace

TArquivosConf::TArquivosConf(TConfiguracoes& AConfiguracoes) : fpConfiguracoes(AConfiguracoes) {}

void TArquivosConf::Assign(const TArquivosConf& DeArquivosConf) {
    // The source's getter resolves an empty setting to its default first, so the copy receives a
    // concrete path. The same holds for the schema folder and the INI file, whose default name
    // uses the source's ResourceName.
    SetPathSalvar(DeArquivosConf.GetPathSalvar());
    SetPathSchemas(DeArquivosConf.GetPathSchemas());
    SetIniServicos(DeArquivosConf.GetIniServicos());
    SetSalvar(DeArquivosConf.GetSalvar());
    SetAdicionarLiteral(DeArquivosConf.GetAdicionarLiteral());
    SetSepararPorCNPJ(DeArquivosConf.GetSepararPorCNPJ());
    SetSepararPorModelo(DeArquivosConf.GetSepararPorModelo());
    // Not in the list of the copy; without it a copy would lose the year
    // folder.
    SetSepararPorAno(DeArquivosConf.GetSepararPorAno());
    // A set day flag implies a set month flag in the source, so these two calls reproduce both
    // flags despite the way their setters affect each other.
    SetSepararPorMes(DeArquivosConf.GetSepararPorMes());
    SetSepararPorDia(DeArquivosConf.GetSepararPorDia());
    // Clearing first makes the copy replace the order instead of appending to it. An empty source
    // order leaves this one empty, and GetPath then fills it from the copied flags.
    FOrdenacaoPath.Clear();
    for (const TOrdenacaoPathItem& item : DeArquivosConf.GetOrdenacaoPath()) FOrdenacaoPath.Add(item.Item);
}

// Although const, it writes the resolved path back to the mutable field. Concurrent calls on one
// object therefore need outside locking, as for the other two path getters.
std::string TArquivosConf::GetPathSalvar() const {
    if (FPathSalvar.empty()) FPathSalvar = PastaDaAplicacao() + "Docs";
    FPathSalvar = IncluirBarraFinal(core::Trim(FPathSalvar));
    return FPathSalvar;
}

std::string TArquivosConf::GetPathSchemas() const {
    if (FPathSchemas.empty()) FPathSchemas = PastaDaAplicacao() + "Schemas";
    FPathSchemas = IncluirBarraFinal(core::Trim(FPathSchemas));
    return FPathSchemas;
}

std::string TArquivosConf::GetIniServicos() const {
    // The default is fixed at the first read: a later SetResourceName does not change the file
    // name until SetIniServicos is given an empty text.
    if (FIniServicos.empty())
        FIniServicos = PastaDaAplicacao() + fpConfiguracoes.WebServices().GetResourceName() + ".ini";
    return FIniServicos;
}

// Together with SetSepararPorDia this keeps the rule that day folders exist only inside month
// folders. Switching the month on does not bring back a day flag that was cleared earlier.
void TArquivosConf::SetSepararPorMes(bool AValue) {
    FSepararPorMes = AValue;
    if (!AValue) FSepararPorDia = false;
}

void TArquivosConf::SetSepararPorDia(bool AValue) {
    FSepararPorDia = AValue;
    if (AValue) FSepararPorMes = true;
}

// Starts from the base folder and lets each item of FOrdenacaoPath append at most one level, or up
// to three for the date, so the item order decides the nesting. An item whose value turns out
// empty adds no level.
std::string TArquivosConf::GetPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ,
                                   core::TDateTime Data, const std::string& ModeloDescr) {
    std::string pasta = APath.empty() ? GetPathSalvar() : APath;

    // The flags build the order just while it is empty. Once filled, switching on FSepararPorCNPJ,
    // for example, adds no level until the collection is cleared. An order set by the caller takes
    // precedence in the same way.
    if (FOrdenacaoPath.Empty()) {
        if (FSepararPorCNPJ) FOrdenacaoPath.Add(TTagOrdenacaoPath::opCNPJ);
        if (FSepararPorModelo) FOrdenacaoPath.Add(TTagOrdenacaoPath::opModelo);
        if (FSepararPorAno || FSepararPorMes || FSepararPorDia) FOrdenacaoPath.Add(TTagOrdenacaoPath::opData);
        if (FAdicionarLiteral) FOrdenacaoPath.Add(TTagOrdenacaoPath::opLiteral);
    }

    for (const TOrdenacaoPathItem& item : FOrdenacaoPath) {
        switch (item.Item) {
            case TTagOrdenacaoPath::opCNPJ: {
                // Reducing the number to digits also removes the slash of a formatted CNPJ, which
                // would otherwise split it into two folder levels: "12.345.678/0001-95" becomes
                // "12345678000195".
                std::string digitos = SomenteDigitos(CNPJ);
                if (digitos.empty()) digitos = SomenteDigitos(fpConfiguracoes.Owner().SSL().CertCNPJ());
                if (!digitos.empty()) pasta = AdicionarPasta(pasta, digitos);
                break;
            }
            case TTagOrdenacaoPath::opModelo: {
                std::string modelo = ModeloDescr.empty() ? fpConfiguracoes.Owner().GetNomeModeloDFe() : ModeloDescr;
                // The model name becomes a folder: only letters and digits.
                modelo = SomenteLetrasEDigitos(modelo);
                if (!modelo.empty()) pasta = AdicionarPasta(pasta, modelo);
                break;
            }
            case TTagOrdenacaoPath::opData: {
                core::TDateTime data = Data.IsZero() ? core::Now() : Data;
                int ano = 0, mes = 0, dia = 0;
                core::DecodeDate(data, ano, mes, dia);
                std::string sAno = InteiroComZerosAEsquerda(ano, 4);
                std::string sMes = InteiroComZerosAEsquerda(mes, 2);
                std::string sDia = InteiroComZerosAEsquerda(dia, 2);
                // The year, month and day flags are read again on each call, so they shape the
                // date folders even when the order was filled earlier. With none of them set, an
                // opData item adds nothing.
                if (FSepararPorAno) pasta = AdicionarPasta(pasta, sAno);
                if (FSepararPorMes) {
                    // Without a year folder the month carries the year, so that the same month of
                    // different years stays apart. For year 2031, month 3, day 5, all three flags
                    // give 2031/03/05, while month and day alone give 203103/05.
                    pasta = AdicionarPasta(pasta, FSepararPorAno ? sMes : sAno + sMes);
                    if (FSepararPorDia) pasta = AdicionarPasta(pasta, sDia);
                }
                break;
            }
            // The comparison is exact and looks at the last level just then, so the item's
            // position matters: after a folder "NFe" the literal "NFe" is skipped, but "Can" or
            // "nfe" is added.
            case TTagOrdenacaoPath::opLiteral:
                // The literal is added once: not when the last folder already
                // has that name (the model folder of the same word).
                if (!ALiteral.empty() && UltimaPasta(pasta) != ALiteral) pasta = AdicionarPasta(pasta, ALiteral);
                break;
            case TTagOrdenacaoPath::opNenhum:
                break;
        }
    }

    if (!core::DirectoryExists(pasta)) core::ForceDirectories(pasta);
    // Ends without a separator when a level was added, but with one when it is the plain result of
    // GetPathSalvar. Callers that append a file name have to handle both.
    return pasta;
}

// ---------------------------------------------------------------------------
// TConfiguracoes

namespace {

// Returns its argument so that it can run in the initialiser list: a null owner throws before any
// part is made, and Owner() can dereference FOwner without a test.
TFscDFe* ConferirOwner(TFscDFe* AOwner) {
    if (!AOwner) throw EFscDFeException("Owner de TConfiguracoes deve ser do tipo TFscDFe");
    return AOwner;
}

} // namespace

// During a base constructor, virtual calls resolve to the base class, so this one makes the basic
// parts even when a descendant is being built.
TConfiguracoes::TConfiguracoes(TFscDFe* AOwner) : FOwner(ConferirOwner(AOwner)) { CriarPartes(); }

// Leaves the four part pointers null. The accessors dereference them untested, so none may be used
// before the descendant has called CriarPartes.
TConfiguracoes::TConfiguracoes(TFscDFe* AOwner, TSemPartes) : FOwner(ConferirOwner(AOwner)) {}

TConfiguracoes::~TConfiguracoes() = default;

// Each factory receives a tree that is still being filled, so a part's constructor may keep the
// reference but must not reach for a part created after it. A second call would destroy the
// existing parts and leave references to them dangling.
void TConfiguracoes::CriarPartes() {
    FPGeral = CriarGeral();
    FPWebServices = CriarWebServices();
    FPCertificados = CriarCertificados();
    FPArquivos = CriarArquivos();
}

// A descendant overrides the factory to supply its own derived part. It must not return null,
// since Geral() dereferences the pointer; the other three factories carry the same duty.
std::unique_ptr<TGeralConf> TConfiguracoes::CriarGeral() { return std::make_unique<TGeralConf>(*this); }

std::unique_ptr<TWebServicesConf> TConfiguracoes::CriarWebServices() {
    return std::make_unique<TWebServicesConf>(*this);
}

std::unique_ptr<TCertificadosConf> TConfiguracoes::CriarCertificados() {
    return std::make_unique<TCertificadosConf>(*this);
}

std::unique_ptr<TArquivosConf> TConfiguracoes::CriarArquivos() { return std::make_unique<TArquivosConf>(*this); }

void TConfiguracoes::Assign(const TConfiguracoes& DeConfiguracoes) {
    // Needed for more than speed: the folder part clears its order before reading the source's, so
    // assigning the tree to itself would lose the order.
    if (&DeConfiguracoes == this) return;
    // Each part copies what it and its source have in common, so a copy
    // between two invoice trees keeps the invoice values too.
    FPGeral->Assign(DeConfiguracoes.Geral());
    FPWebServices->Assign(DeConfiguracoes.WebServices());
    FPCertificados->Assign(DeConfiguracoes.Certificados());
    FPArquivos->Assign(DeConfiguracoes.Arquivos());
}

// A file named explicitly has to exist; there is no fallback to the built-in text as in
// TWebServicesConf::LerParams. The name is stored as the origin of the lines, and on failure the
// earlier lines stay in place.
void TConfiguracoes::LerParams(const std::string& NomeArqParams) {
    if (NomeArqParams.empty() || !core::FileExists(NomeArqParams))
        throw EFscDFeException("Arquivo de Parâmetro não encontrado: " + NomeArqParams);
    FPWebServices->SetParams(core::SplitLines(core::ReadFileBytes(NomeArqParams)), NomeArqParams);
}

// The strings are clear copies owned by the caller. A secret that is not set appears as an empty
// string, so code that searches text for these values has to skip empty entries.
std::vector<std::string> TConfiguracoes::Segredos() const {
    return {FPCertificados->GetSenha(), FPWebServices->GetProxyPass()};
}

} // namespace nfe
