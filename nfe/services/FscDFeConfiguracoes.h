#pragma once
// Settings tree of an electronic-document component (TFscDFe): general,
// web-service, certificate and folder settings.
//
// The tree lives inside its component and reaches the component's signing
// and transport object (TDFeSSL): every certificate, proxy, time-out, server
// verification and library setting is written through to it at once. Setters
// correct bad values silently (a state outside the table is ignored, too few
// attempts or too short an interval become the minimum).
//
// Secrets (the certificate password, the proxy password) are never held in
// clear here: they are kept scrambled with a key of their own and given back
// in clear only to the code that reads them.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/OwnedCollection.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeConversao.h"
#include "platform/dfessl/DFeSSL.h"

namespace nfe {

class TFscDFe;
class TConfiguracoes;

using platform::TSSLCryptLib;
using platform::TSSLHttpLib;
using platform::TSSLLib;
using platform::TSSLXmlSignLib;

// A secret kept scrambled with a random key of its own. Writing the same
// value again keeps the key; the memory is wiped when the value changes and
// when the holder goes away. Copying copies the clear value under a new key.
class TTextoProtegido {
public:
    TTextoProtegido() = default;
    TTextoProtegido(const TTextoProtegido& o) { Set(o.Get()); }
    TTextoProtegido& operator=(const TTextoProtegido& o);
    ~TTextoProtegido();

    // The clear value.
    std::string Get() const;
    // True when the value changed (and was stored under a new key).
    bool Set(std::string_view valor);
    bool Vazio() const { return FEmbaralhado.empty(); }
    // The scrambling key and the stored form (for checks that nothing is
    // held in clear).
    const std::string& Chave() const { return FChave; }
    const std::string& Embaralhado() const { return FEmbaralhado; }

private:
    void Limpar();
    std::string FChave;
    std::string FEmbaralhado;
};

// ---------------------------------------------------------------------------
// General settings.

class TGeralConf {
public:
    explicit TGeralConf(TConfiguracoes& AConfiguracoes);
    virtual ~TGeralConf() = default;
    TGeralConf(const TGeralConf&) = delete;
    TGeralConf& operator=(const TGeralConf&) = delete;

    static constexpr const char* Nome = "GeralConf";
    static constexpr const char* FormatoAlertaPadrao = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

    // Copies the settings of another part, through the write behaviour.
    virtual void Assign(const TGeralConf& DeGeralConf);

    // Library set: writing it sets the three libraries after the table
    // (libCustom leaves them as they are).
    TSSLLib GetSSLLib() const { return FSSLLib; }
    void SetSSLLib(TSSLLib AValue);
    // Each library is written to the transport first, then stored, then
    // SSLLib is recomputed (libCustom when no row of the table matches).
    TSSLCryptLib GetSSLCryptLib() const { return FSSLCryptLib; }
    void SetSSLCryptLib(TSSLCryptLib AValue);
    TSSLHttpLib GetSSLHttpLib() const { return FSSLHttpLib; }
    void SetSSLHttpLib(TSSLHttpLib AValue);
    TSSLXmlSignLib GetSSLXmlSignLib() const { return FSSLXmlSignLib; }
    void SetSSLXmlSignLib(TSSLXmlSignLib AValue);

    TdfeTipoEmissao GetFormaEmissao() const { return FFormaEmissao; }
    void SetFormaEmissao(TdfeTipoEmissao AValue);
    // 1 for teNormal up to 9 for teOffLine.
    int GetFormaEmissaoCodigo() const { return FFormaEmissaoCodigo; }

    bool GetSalvar() const { return FSalvar; }
    void SetSalvar(bool AValue) { FSalvar = AValue; }
    bool GetExibirErroSchema() const { return FExibirErroSchema; }
    void SetExibirErroSchema(bool AValue) { FExibirErroSchema = AValue; }
    // An empty text, or one without any of the placeholders %TAGNIVEL%,
    // %TAG%, %ID%, %MSG% and %DESCRICAO%, reads as the default.
    std::string GetFormatoAlerta() const;
    void SetFormatoAlerta(const std::string& AValue) { FFormatoAlerta = AValue; }
    bool GetRetirarAcentos() const { return FRetirarAcentos; }
    void SetRetirarAcentos(bool AValue) { FRetirarAcentos = AValue; }
    bool GetRetirarEspacos() const { return FRetirarEspacos; }
    void SetRetirarEspacos(bool AValue) { FRetirarEspacos = AValue; }
    bool GetIdentarXML() const { return FIdentarXML; }
    void SetIdentarXML(bool AValue) { FIdentarXML = AValue; }
    bool GetValidarDigest() const { return FValidarDigest; }
    void SetValidarDigest(bool AValue) { FValidarDigest = AValue; }

protected:
    TConfiguracoes& FConfiguracoes;

private:
    void RecalcularSSLLib();

    bool FIdentarXML = false;
    TSSLLib FSSLLib = TSSLLib::libNone;
    TSSLCryptLib FSSLCryptLib = TSSLCryptLib::cryNone;
    TSSLHttpLib FSSLHttpLib = TSSLHttpLib::httpNone;
    TdfeTipoEmissao FFormaEmissao = TdfeTipoEmissao::teNormal;
    int FFormaEmissaoCodigo = 1;
    bool FSalvar = true;
    bool FExibirErroSchema = true;
    std::string FFormatoAlerta = FormatoAlertaPadrao;
    bool FRetirarAcentos = true;
    bool FRetirarEspacos = true;
    TSSLXmlSignLib FSSLXmlSignLib = TSSLXmlSignLib::xsNone;
    bool FValidarDigest = true;
    bool FCalcSSLLib = true;
};

// ---------------------------------------------------------------------------
// Web-service settings.

class TWebServicesConf {
public:
    explicit TWebServicesConf(TConfiguracoes& AConfiguracoes);
    virtual ~TWebServicesConf() = default;
    TWebServicesConf(const TWebServicesConf&) = delete;
    TWebServicesConf& operator=(const TWebServicesConf&) = delete;

    static constexpr const char* Nome = "WebServicesConf";

    // The services INI: the file named by IniServicos when it exists and is
    // not empty, else the built-in text named ResourceName.
    virtual std::string LerParamsDoArquivo();
    // The built-in text named ResourceName; raises EFscDFeException when the
    // program carries no such text.
    virtual std::string LerParamsDoRecurso();
    virtual void Assign(const TWebServicesConf& DeWebServicesConf);
    // Params := the lines of LerParamsDoArquivo, or of LerParamsDoRecurso
    // when the file gave nothing; their origin is that file or
    // ResourceName.
    virtual void LerParams();

    // Name of the built-in services INI (and of the default INI file).
    const std::string& GetResourceName() const { return FResourceName; }
    void SetResourceName(const std::string& AValue) { FResourceName = AValue; }

    bool GetVisualizar() const { return FVisualizar; }
    void SetVisualizar(bool AValue) { FVisualizar = AValue; }
    // Only one of the 27 state abbreviations (exact case) is taken; any other
    // value ("pr", "XX", " PR", "", "AN") raises EFscDFeException naming it
    // and leaves UF and UFCodigo as they are.
    const std::string& GetUF() const { return FUF; }
    void SetUF(const std::string& AValue);
    int GetUFCodigo() const { return FUFCodigo; }
    TdfeTipoAmbiente GetAmbiente() const { return FAmbiente; }
    void SetAmbiente(TdfeTipoAmbiente AValue);
    int GetAmbienteCodigo() const { return FAmbienteCodigo; }

    // Proxy of the transport; a changed value is copied to the transport.
    const std::string& GetProxyHost() const { return FProxyHost; }
    void SetProxyHost(const std::string& AValue);
    const std::string& GetProxyPort() const { return FProxyPort; }
    void SetProxyPort(const std::string& AValue);
    const std::string& GetProxyUser() const { return FProxyUser; }
    void SetProxyUser(const std::string& AValue);
    // Held scrambled; read back in clear.
    std::string GetProxyPass() const { return FProxyPass.Get(); }
    void SetProxyPass(const std::string& AValue);

    // Milliseconds before the first result query of an asynchronous batch.
    std::uint32_t GetAguardarConsultaRet() const { return FAguardarConsultaRet; }
    void SetAguardarConsultaRet(std::uint32_t AValue) { FAguardarConsultaRet = AValue; }
    // 0 or less becomes 5.
    int GetTentativas() const { return FTentativas; }
    void SetTentativas(int AValue);
    // Milliseconds; 1000 or less becomes 1000.
    std::uint32_t GetIntervaloTentativas() const { return FIntervaloTentativas; }
    void SetIntervaloTentativas(std::uint32_t AValue);
    bool GetAjustaAguardaConsultaRet() const { return FAjustaAguardaConsultaRet; }
    void SetAjustaAguardaConsultaRet(bool AValue) { FAjustaAguardaConsultaRet = AValue; }
    bool GetSalvar() const { return FSalvar; }
    void SetSalvar(bool AValue) { FSalvar = AValue; }

    // The lines of the services INI, and where they came from: the file
    // they were read from, or the name of the built-in text; lines given
    // without an origin have none.
    const std::vector<std::string>& GetParams() const { return FParams; }
    void SetParams(const std::vector<std::string>& AValue, const std::string& AOrigem = "") {
        FParams = AValue;
        FOrigemParams = AOrigem;
    }
    const std::string& GetOrigemParams() const { return FOrigemParams; }
    // What messages about the services INI name: its origin, else
    // ResourceName.
    const std::string& NomeArquivoParams() const { return FOrigemParams.empty() ? FResourceName : FOrigemParams; }

    // Milliseconds; a changed value is copied to the transport.
    int GetTimeOut() const { return FTimeOut; }
    void SetTimeOut(int AValue);
    const std::string& GetQuebradeLinha() const { return FQuebradeLinha; }
    void SetQuebradeLinha(const std::string& AValue) { FQuebradeLinha = AValue; }
    TTimeZoneConf& GetTimeZoneConf() { return FTimeZoneConf; }
    const TTimeZoneConf& GetTimeZoneConf() const { return FTimeZoneConf; }

    // CA bundle (PEM) that the servers' certificates must chain to; empty
    // means the system's bundle. Written through to the transport.
    const std::string& GetPathCABundle() const { return FPathCABundle; }
    void SetPathCABundle(const std::string& AValue);
    // Verification of the server's certificate and host name; on by default.
    // Switching it off is an explicit choice (test servers). Written through.
    bool GetVerificarCertificadoServidor() const { return FVerificarCertificadoServidor; }
    void SetVerificarCertificadoServidor(bool AValue);

protected:
    TConfiguracoes& FConfiguracoes;

private:
    std::string FResourceName = "FscServicos";
    int FTimeOut = 5000;
    TTimeZoneConf FTimeZoneConf;
    bool FVisualizar = false;
    std::string FUF = "SP";
    int FUFCodigo = 35;
    TdfeTipoAmbiente FAmbiente = TdfeTipoAmbiente::taHomologacao;
    int FAmbienteCodigo = 2;
    std::string FProxyHost;
    std::string FProxyPort;
    std::string FProxyUser;
    TTextoProtegido FProxyPass;
    std::uint32_t FAguardarConsultaRet = 0;
    int FTentativas = 5;
    std::uint32_t FIntervaloTentativas = 1000;
    bool FAjustaAguardaConsultaRet = false;
    bool FSalvar = false;
    std::vector<std::string> FParams;
    std::string FOrigemParams;
    std::string FQuebradeLinha = "|";
    std::string FPathCABundle;
    bool FVerificarCertificadoServidor = true;
};

// ---------------------------------------------------------------------------
// Certificate settings.

class TCertificadosConf {
public:
    explicit TCertificadosConf(TConfiguracoes& AConfiguracoes);
    virtual ~TCertificadosConf() = default;
    TCertificadosConf(const TCertificadosConf&) = delete;
    TCertificadosConf& operator=(const TCertificadosConf&) = delete;

    static constexpr const char* Nome = "CertificadosConf";

    virtual void Assign(const TCertificadosConf& DeCertificadosConf);

    // PKCS#12 file; a changed value is copied to the transport.
    const std::string& GetArquivoPFX() const { return FArquivoPFX; }
    void SetArquivoPFX(const std::string& AValue);
    // PKCS#12 bytes; a changed value is copied to the transport.
    const std::string& GetDadosPFX() const { return FDadosPFX; }
    void SetDadosPFX(const std::string& AValue);
    // A changed value is stored without blanks, upper-cased and trimmed, and
    // that form goes to the transport.
    const std::string& GetNumeroSerie() const { return FNumeroSerie; }
    void SetNumeroSerie(const std::string& AValue);
    // Held scrambled; a new password gets a new key and goes in clear to the
    // transport. Reading gives the clear password.
    std::string GetSenha() const { return FSenha.Get(); }
    void SetSenha(const std::string& AValue);
    // Refuse to sign or send with a certificate out of its validity. Written
    // through to the transport.
    bool GetVerificarValidade() const { return FVerificarValidade; }
    void SetVerificarValidade(bool AValue);

    // The scrambled password and its key (for checks that the password is
    // not held in clear).
    const TTextoProtegido& SenhaProtegida() const { return FSenha; }

protected:
    TConfiguracoes& FConfiguracoes;

private:
    std::string FDadosPFX;
    TTextoProtegido FSenha;
    std::string FNumeroSerie;
    std::string FArquivoPFX;
    bool FVerificarValidade = true;
};

// ---------------------------------------------------------------------------
// Folder settings.

enum class TTagOrdenacaoPath { opNenhum, opCNPJ, opModelo, opData, opLiteral };

class TOrdenacaoPathItem {
public:
    TTagOrdenacaoPath Item = TTagOrdenacaoPath::opNenhum;
    // "(nenhum)", "CNPJ", "Modelo", "Data" or "Literal".
    std::string GetDisplayName() const;
    void Assign(const TOrdenacaoPathItem& Source) { Item = Source.Item; }
};

class TOrdenacaoPath : public core::TOwnedCollection<TOrdenacaoPathItem> {
public:
    TOrdenacaoPathItem& Add() { return core::TOwnedCollection<TOrdenacaoPathItem>::Add(); }
    TOrdenacaoPathItem& Add(TTagOrdenacaoPath AItem) {
        TOrdenacaoPathItem& item = Add();
        item.Item = AItem;
        return item;
    }
};

class TArquivosConf {
public:
    explicit TArquivosConf(TConfiguracoes& AConfiguracoes);
    virtual ~TArquivosConf() = default;
    TArquivosConf(const TArquivosConf&) = delete;
    TArquivosConf& operator=(const TArquivosConf&) = delete;

    static constexpr const char* Nome = "ArquivosConf";

    virtual void Assign(const TArquivosConf& DeArquivosConf);
    // The folder of a document, created when missing: PathSalvar (APath when
    // given), then the sub-folders of OrdenacaoPath (filled from the flags on
    // the first call when empty): CNPJ digits (the certificate's when CNPJ has
    // none), model name (the component's when ModeloDescr is empty), date
    // (Data, now when 0) and the literal word.
    virtual std::string GetPath(const std::string& APath, const std::string& ALiteral, const std::string& CNPJ = "",
                                core::TDateTime Data = core::TDateTime(), const std::string& ModeloDescr = "");

    // Empty reads as the program's folder + "Docs"; the value read is trimmed,
    // ends with a path delimiter and is kept.
    std::string GetPathSalvar() const;
    void SetPathSalvar(const std::string& AValue) { FPathSalvar = AValue; }
    // Empty reads as the program's folder + "Schemas", normalised the same way.
    std::string GetPathSchemas() const;
    void SetPathSchemas(const std::string& AValue) { FPathSchemas = AValue; }
    // Empty reads as the program's folder + ResourceName + ".ini".
    std::string GetIniServicos() const;
    void SetIniServicos(const std::string& AValue) { FIniServicos = AValue; }

    bool GetSalvar() const { return FSalvar; }
    void SetSalvar(bool AValue) { FSalvar = AValue; }
    bool GetAdicionarLiteral() const { return FAdicionarLiteral; }
    void SetAdicionarLiteral(bool AValue) { FAdicionarLiteral = AValue; }
    bool GetSepararPorCNPJ() const { return FSepararPorCNPJ; }
    void SetSepararPorCNPJ(bool AValue) { FSepararPorCNPJ = AValue; }
    bool GetSepararPorModelo() const { return FSepararPorModelo; }
    void SetSepararPorModelo(bool AValue) { FSepararPorModelo = AValue; }
    TOrdenacaoPath& GetOrdenacaoPath() { return FOrdenacaoPath; }
    const TOrdenacaoPath& GetOrdenacaoPath() const { return FOrdenacaoPath; }
    bool GetSepararPorAno() const { return FSepararPorAno; }
    void SetSepararPorAno(bool AValue) { FSepararPorAno = AValue; }
    // false also switches SepararPorDia off.
    bool GetSepararPorMes() const { return FSepararPorMes; }
    void SetSepararPorMes(bool AValue);
    // true also switches SepararPorMes on.
    bool GetSepararPorDia() const { return FSepararPorDia; }
    void SetSepararPorDia(bool AValue);

protected:
    TConfiguracoes& fpConfiguracoes;

private:
    mutable std::string FPathSalvar;
    mutable std::string FPathSchemas;
    mutable std::string FIniServicos;
    bool FSalvar = true;
    bool FAdicionarLiteral = false;
    bool FSepararPorCNPJ = false;
    bool FSepararPorModelo = false;
    TOrdenacaoPath FOrdenacaoPath;
    bool FSepararPorAno = false;
    bool FSepararPorMes = false;
    bool FSepararPorDia = false;
};

// ---------------------------------------------------------------------------
// The tree.

class TConfiguracoes {
public:
    // Raises EFscDFeException "Owner de TConfiguracoes deve ser do tipo
    // TFscDFe" without an owner; makes the four parts.
    explicit TConfiguracoes(TFscDFe* AOwner);
    virtual ~TConfiguracoes();
    TConfiguracoes(const TConfiguracoes&) = delete;
    TConfiguracoes& operator=(const TConfiguracoes&) = delete;

    static constexpr const char* Nome = "Configuracoes";

    // The four parts' own Assign, in the order general, web services,
    // certificates, folders.
    virtual void Assign(const TConfiguracoes& DeConfiguracoes);
    // WebServices.Params := the lines of the file; raises EFscDFeException
    // "Arquivo de Parâmetro não encontrado: " + the name when it is missing.
    void LerParams(const std::string& NomeArqParams);
    // The secrets of the settings in clear (certificate password, proxy
    // password, and what descendants add), so that the component can keep
    // them out of its log lines and messages.
    virtual std::vector<std::string> Segredos() const;

    TGeralConf& Geral() const { return *FPGeral; }
    TWebServicesConf& WebServices() const { return *FPWebServices; }
    TCertificadosConf& Certificados() const { return *FPCertificados; }
    TArquivosConf& Arquivos() const { return *FPArquivos; }

    TFscDFe& Owner() const { return *FOwner; }

protected:
    // For descendants that make their own parts: the owner check only; the
    // descendant's constructor then calls CriarPartes, so that its own
    // factories are the ones that run.
    struct TSemPartes {};
    TConfiguracoes(TFscDFe* AOwner, TSemPartes);
    // Makes the parts in the order general, web services, certificates,
    // folders through the factories below.
    void CriarPartes();

    virtual std::unique_ptr<TGeralConf> CriarGeral();
    virtual std::unique_ptr<TWebServicesConf> CriarWebServices();
    virtual std::unique_ptr<TCertificadosConf> CriarCertificados();
    virtual std::unique_ptr<TArquivosConf> CriarArquivos();

    std::unique_ptr<TGeralConf> FPGeral;
    std::unique_ptr<TWebServicesConf> FPWebServices;
    std::unique_ptr<TCertificadosConf> FPCertificados;
    std::unique_ptr<TArquivosConf> FPArquivos;

private:
    TFscDFe* FOwner;
};

} // namespace nfe
