/*
 * Maps a service request to an address, SOAP namespace and action, finds schema files, saves XML,
 * sends mail, and turns failures into a log line or an exception. Service lookups go through
 * LerServico, which walks INI sections with LerServicoChaveDeParams and then lets
 * AchaArquivoSchema adjust the version. The settings, the parsed INI and the list of schema names
 * are filled at first need and kept in the object. Gravar settles the folder, then the encoding,
 * then writes; its failures leave through GerarException, which masks secrets, asks the log
 * handler and raises unless the handler took the error.
 */
#include "nfe/services/FscDFe.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Files.h"
#include "core/Text.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/services/dfeXmlRecebido.h"

namespace nfe {

namespace {

// Secrets shorter than this are not masked: masking one or two characters
// would garble every number in a message.
constexpr int kTamanhoMinimoSegredo = 4;

// The point and the two decimals are part of INI keys and schema file names: version 4 must come
// out as "4.00" to match a key such as "NfeAutorizacao_4.00".
std::string VersaoTexto(double versao) { return FloatParaTexto('.', "0.00", versao); }

// Whatever is not production gives "H", so a new environment value would read the homologation
// sections.
std::string NomeAmbiente(TdfeTipoAmbiente ambiente) {
    return ambiente == TdfeTipoAmbiente::taProducao ? "P" : "H";
}

// A character that may not appear in a saved file's name: control
// characters and those the file systems of the stations reserve.
bool CaractereInseguro(unsigned char c) {
    // Bytes from 0x80 up pass, which keeps the accented letters of a UTF-8 name. The two
    // separators are not in the list because DividirNome has already split the name at them.
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
        case '<': case '>': case ':': case '"': case '|': case '?': case '*':
            return true;
        default:
            return false;
    }
}

// A name split at "/" and "\\": its folders (empty and "." parts dropped)
// and its file name.
struct TNomeDividido {
    bool Absoluto = false;   // begins with a separator
    bool TemPasta = false;   // has a separator anywhere
    bool Unidade = false;    // begins with a Windows drive ("C:")
    std::vector<std::string> Pastas;
    std::string Arquivo;
};

// "a/./b//c.xml" gives the folders a and b and the file "c.xml". A ".." part is kept, since Gravar
// has to see it to refuse it, and a name that ends in a separator gives an empty Arquivo.
TNomeDividido DividirNome(std::string_view nome) {
    TNomeDividido r;
    r.Absoluto = !nome.empty() && (nome[0] == '/' || nome[0] == '\\');
    // The cast is needed because isalpha is undefined for a negative char, which a byte of an
    // accented letter can be.
    r.Unidade = nome.size() >= 2 && nome[1] == ':' && std::isalpha(static_cast<unsigned char>(nome[0]));
    size_t ini = 0;
    while (true) {
        size_t fim = nome.find_first_of("/\\", ini);
        if (fim == std::string_view::npos) {
            r.Arquivo = std::string(nome.substr(ini));
            break;
        }
        r.TemPasta = true;
        std::string parte(nome.substr(ini, fim - ini));
        // A leading separator produces an empty first part that is dropped here, so Absoluto is
        // the one trace left that the path started at the root.
        if (!parte.empty() && parte != ".") r.Pastas.push_back(parte);
        ini = fim + 1;
    }
    return r;
}

// Each folder is closed with "/", so a file name can be appended directly. An empty list gives "",
// which leaves the caller's prefix ("/", "./" or the base folder) unchanged.
std::string Juntar(const std::vector<std::string>& pastas) {
    std::string r;
    for (const std::string& p : pastas) r += p + "/";
    return r;
}

// The folder lies inside the base folder (or is it); both compared as
// written, after "." parts and repeated separators are dropped.
bool DentroDaPasta(const std::string& pasta, const std::string& base) {
    // Both paths are made absolute and get a closing "/", so that the prefix test below ends at a
    // folder boundary: base "/dados/nfe/" does not match "/dados/nfe2/", which a comparison
    // without the slash would accept.
    auto normal = [](const std::string& c) {
        std::string r = std::filesystem::absolute(std::filesystem::path(c)).lexically_normal().string();
        if (r.empty() || r.back() != '/') r.push_back('/');
        return r;
    };
    const std::string b = normal(base);
    return normal(pasta).compare(0, b.size(), b) == 0;
}

// Replaces byte for byte, so the length stays the same: "a:b?.xml" becomes "a_b_.xml".
std::string SemCaracteresInseguros(std::string nome) {
    for (char& c : nome)
        if (CaractereInseguro(static_cast<unsigned char>(c))) c = '_';
    return nome;
}

// The text opens with an XML declaration (blanks before it allowed).
bool ComecaComDeclaracao(std::string_view texto) {
    size_t p = texto.find_first_not_of(" \t\r\n");
    return p != std::string_view::npos && texto.substr(p, 5) == "<?xml";
}

} // namespace

TFscDFe::TFscDFe() : FSSL(std::make_unique<platform::TDFeSSL>()) {}

// The callback registered in SetMAIL captures this object, so it must be withdrawn before the
// object goes away; otherwise the mail component would later call into freed memory.
TFscDFe::~TFscDFe() {
    if (FMAIL) FMAIL->RemoveFreeNotification(this);
}

std::string TFscDFe::GetAbout() const { return "FscDFe Ver: 0.1.0a"; }

std::unique_ptr<TConfiguracoes> TFscDFe::CriarConfiguracoes() { return std::make_unique<TConfiguracoes>(this); }

// The pointer is set before the values are copied, so the copying runs once, on the first call.
// SSL() does not trigger it: code that needs the transport configured must have gone through here
// first.
TConfiguracoes& TFscDFe::Configuracoes() {
    if (!FPConfiguracoes) {
        FPConfiguracoes = CriarConfiguracoes();
        // The settings were made with their defaults, without going through
        // their setters: hand the transport the values once now.
        const TCertificadosConf& cert = FPConfiguracoes->Certificados();
        const TWebServicesConf& ws = FPConfiguracoes->WebServices();
        const TGeralConf& geral = FPConfiguracoes->Geral();
        platform::TDFeSSL& ssl = *FSSL;
        ssl.SetArquivoPFX(cert.GetArquivoPFX());
        ssl.SetDadosPFX(cert.GetDadosPFX());
        ssl.SetNumeroSerie(cert.GetNumeroSerie());
        ssl.SetSenha(cert.GetSenha());
        ssl.VerificarValidade = cert.GetVerificarValidade();
        // This value comes from the virtual method and not from the settings tree, so a
        // descendant's namespace is the one handed over.
        ssl.NameSpaceURI = GetNameSpaceURI();
        ssl.ProxyHost = ws.GetProxyHost();
        ssl.ProxyPass = ws.GetProxyPass();
        ssl.ProxyPort = ws.GetProxyPort();
        ssl.ProxyUser = ws.GetProxyUser();
        ssl.TimeOut = ws.GetTimeOut();
        ssl.PathCABundle = ws.GetPathCABundle();
        ssl.VerificarCertificadoServidor = ws.GetVerificarCertificadoServidor();
        ssl.SSLCryptLib = geral.GetSSLCryptLib();
        ssl.SSLHttpLib = geral.GetSSLHttpLib();
        ssl.SSLXmlSignLib = geral.GetSSLXmlSignLib();
    }
    return *FPConfiguracoes;
}

std::string TFscDFe::GetNomeModeloDFe() { return {}; }

std::string TFscDFe::GetNameSpaceURI() { return {}; }

std::string TFscDFe::NomeServicoToNomeSchema(const std::string&) { return {}; }

// ---------------------------------------------------------------------------
// Services INI

void TFscDFe::CarregarParamsServicos(bool ApenasSeNaoCarregado) {
    // Passing false parses the text of Params again, which is how a change made to Params after
    // the first load reaches the lookups.
    if (ApenasSeNaoCarregado && FPIniParamsCarregado) return;
    TWebServicesConf& ws = Configuracoes().WebServices();
    // Params that already hold lines are used as they are; LerParams runs just for an empty list.
    if (ws.GetParams().empty()) ws.LerParams();
    FPIniParams.SetText(core::JoinLines(ws.GetParams()));
    FPIniParamsCarregado = true;
}

// Versao goes in as the highest version accepted and comes out as the version of the key used.
// With 4.00 asked and the keys _2.00, _3.10 and _5.00 present, _3.10 is read and Versao becomes
// 3.10; with no versioned key that fits, the plain service name is read and Versao becomes 0.
void TFscDFe::LerServicoChaveDeParams(const std::string& NomeSessao, const std::string& NomeServico,
                                      double& Versao, std::string& URL) {
    URL.clear();
    CarregarParamsServicos(true);
    // Leaving before Versao is touched lets LerServico pass the empty name of an absent "WSDL" or
    // "SoapAction" entry without losing the version found for the address.
    if (NomeSessao.empty() || !FPIniParams.SectionExists(NomeSessao)) return;

    std::string chave = NomeServico + "_" + VersaoTexto(Versao);
    double encontrada = Versao;
    // 0 stands for "no versioned key yet" from here on: it starts the search below and, if it
    // remains, selects the plain key at the end.
    if (FPIniParams.ReadString(NomeSessao, chave, "").empty()) encontrada = 0;

    if (encontrada == 0) {
        // The highest versioned key not above the version asked; of equal
        // versions the first in the text.
        const std::string prefixo = NomeServico + "_";
        // The underscore in the prefix keeps a service apart from others whose names merely begin
        // alike. A suffix read as 0 is never chosen, because a version must exceed the best so
        // far, which starts at 0; the strict comparison also keeps the first of equal versions.
        for (const std::string& nome : FPIniParams.ReadSection(NomeSessao)) {
            if (!core::StartsText(prefixo, nome)) continue;
            double versao = TextoParaFloatPadrao(std::string_view(nome).substr(prefixo.size()), 0);
            if (versao > encontrada && versao <= Versao) {
                chave = nome;
                encontrada = versao;
            }
        }
    }

    Versao = encontrada;
    URL = FPIniParams.ReadString(NomeSessao, encontrada > 0 ? chave : NomeServico, "");
}

void TFscDFe::LerDeParams(const std::string& NomeSessao, const std::string& NomeServico, double& Versao,
                          std::string& Servico) {
    LerServicoChaveDeParams(NomeSessao, NomeServico, Versao, Servico);
}

void TFscDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TdfeTipoAmbiente TipoAmbiente,
                                 const std::string& NomeServico, double& Versao, std::string& URL) {
    std::string servico, soapAction;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, servico, soapAction);
}

void TFscDFe::LerServicoDeParams(const std::string& ModeloDFe, const std::string& UF, TdfeTipoAmbiente TipoAmbiente,
                                 const std::string& NomeServico, double& Versao, std::string& URL,
                                 std::string& Servico, std::string& SoapAction) {
    LerServico(ModeloDFe, UF, TipoAmbiente, NomeServico, Versao, URL, Servico, SoapAction, true);
}

// Works on a copy of Versao and assigns the result at the very end, so after an exception the
// caller's version is unchanged, and the error messages name the version that was asked for. The
// output strings may already have been cleared by then.
void TFscDFe::LerServico(const std::string& ModeloDFe, const std::string& UF, TdfeTipoAmbiente TipoAmbiente,
                         const std::string& NomeServico, double& Versao, std::string& URL, std::string& Servico,
                         std::string& SoapAction, bool ExigirURL) {
    if (ModeloDFe.empty()) throw EFscDFeException("ModeloDFe não pode ser vazio");
    if (UF.empty()) throw EFscDFeException("UF não pode ser vazia");
    CarregarParamsServicos(true);

    std::string sessao = ModeloDFe + "_" + UF + "_" + NomeAmbiente(TipoAmbiente);
    double versao = Versao;
    // The three lookups share versao, so their order matters. The address goes first and its
    // version becomes the ceiling for the other two: an address found at 3.10 cannot be paired
    // with a namespace key of 4.00. An address read from a plain key leaves 0, and the namespace
    // and action then come from plain keys too.
    auto lerNaSessao = [&]() {
        LerServicoChaveDeParams(sessao, NomeServico, versao, URL);
        LerDeParams(FPIniParams.ReadString(sessao, "WSDL", ""), NomeServico, versao, Servico);
        LerDeParams(FPIniParams.ReadString(sessao, "SoapAction", ""), NomeServico, versao, SoapAction);
    };
    lerNaSessao();

    const std::string arquivo = Configuracoes().WebServices().NomeArquivoParams();
    // Sections already visited, compared whole and without regard to case
    // (the INI matches section names that way, so "nfe_sp_h" is the same
    // section as "NFe_SP_H").
    std::vector<std::string> visitadas;
    // Each turn records the current section, checks that it exists and moves to the one named by
    // "Usar". A section without "Usar" makes the name empty; the lookup then finds nothing and the
    // next turn ends the chain, by a break or an exception according to ExigirURL. The visited
    // list guarantees an end when sections point at one another.
    while (URL.empty()) {
        if (!sessao.empty()) {
            for (const std::string& v : visitadas)
                if (core::SameText(v, sessao))
                    throw EFscDFeException("Redirecionamento circular detectado: Sessão \"" + sessao +
                                           "\" no arquivo \"" + arquivo + "\"");
            visitadas.push_back(sessao);
        }
        // A chain that ends without an address: for an address that may be
        // missing (the NFC-e ones) the answer is empty.
        if (sessao.empty() && !ExigirURL && !visitadas.empty()) break;
        if (sessao.empty() && !visitadas.empty()) {
            std::string secoes;
            for (const std::string& v : visitadas) secoes += (secoes.empty() ? "\"" : ", \"") + v + "\"";
            throw EFscDFeException("Endereço do serviço não encontrado no arquivo \"" + arquivo + "\": " +
                                   DescricaoChaveServico(NomeServico, Versao) + " na(s) seção(ões) " + secoes + ".");
        }
        if (sessao.empty() || !FPIniParams.SectionExists(sessao))
            throw EFscDFeException("Sessão \"" + sessao + "\", não encontrada no arquivo \"" + arquivo +
                                   "\" (procurando " + DescricaoChaveServico(NomeServico, Versao) + ")");
        sessao = FPIniParams.ReadString(sessao, "Usar", "");
        // The failed lookup may have lowered versao, down to 0 when the section had no key for the
        // service. Without this reset the next section would be searched with that lower ceiling
        // and its versioned keys would be missed.
        versao = Versao;
        // Namespace and action are read again along with the address, so what is returned comes
        // from the last section visited and not from a mix of sections.
        lerNaSessao();
    }

    // With a schema name, a schema version above 0 replaces the one found in the INI. The search
    // starts from the version asked for, not from the INI result, and the file path it returns is
    // not used here. A schema folder without .xsd files makes the whole lookup raise, even though
    // the address was found.
    std::string nomeSchema = NomeServicoToNomeSchema(NomeServico);
    if (!nomeSchema.empty()) {
        double versaoSchema = Versao;
        std::string arquivo;
        AchaArquivoSchema(nomeSchema, versaoSchema, arquivo);
        if (versaoSchema > 0) versao = versaoSchema;
    }
    Versao = versao;
}

std::string TFscDFe::DescricaoChaveServico(const std::string& NomeServico, double Versao) {
    return "chave \"" + NomeServico + "_" + VersaoTexto(Versao) + "\" (ou de versão anterior, ou \"" + NomeServico +
           "\" sem versão)";
}

std::string TFscDFe::DescricaoProcuraServico(const std::string& ModeloDFe, const std::string& UF,
                                             TdfeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                             double Versao) {
    return DescricaoChaveServico(NomeServico, Versao) + " na seção \"" + ModeloDFe + "_" + UF + "_" +
           NomeAmbiente(TipoAmbiente) + "\" do arquivo \"" + Configuracoes().WebServices().NomeArquivoParams() +
           "\"";
}

// Uses the form that requires an address, so a service without one raises here instead of
// returning a version.
double TFscDFe::LerVersaoDeParams(const std::string& ModeloDFe, const std::string& UF,
                                  TdfeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                  double VersaoBase) {
    double versao = VersaoBase;
    std::string url;
    LerServicoDeParams(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url);
    return versao;
}

// Passes false for ExigirURL, which makes a chain without an address return "". The version the
// lookup settles on stays in the local copy and is not reported.
std::string TFscDFe::LerURLDeParams(const std::string& ModeloDFe, const std::string& UF,
                                    TdfeTipoAmbiente TipoAmbiente, const std::string& NomeServico,
                                    double VersaoBase) {
    double versao = VersaoBase;
    std::string url, servico, soapAction;
    LerServico(ModeloDFe, UF, TipoAmbiente, NomeServico, versao, url, servico, soapAction, false);
    return url;
}

// ---------------------------------------------------------------------------
// Schema files

void TFscDFe::AchaArquivoSchema(const std::string& NomeSchema, double& Versao, std::string& ArqSchema) {
    // An empty name leaves both output arguments as the caller set them, unlike a search without a
    // match, which gives 0 and "".
    if (NomeSchema.empty()) return;
    ArqSchema.clear();
    double melhor = 0;

    const std::string pasta = Configuracoes().Arquivos().GetPathSchemas();
    // An empty result raises before it is stored, so the folder is read again on the next call and
    // schema files added meanwhile are found.
    if (FListaDeSchemas.empty()) {
        std::vector<std::string> lista;
        ListarArquivos(pasta + "*.xsd", lista, false);
        if (lista.empty()) {
            const std::string configuracao = "Configuracoes.Arquivos.PathSchemas";
            throw EFscDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta + "\r\n" +
                                   (core::DirectoryExists(pasta)
                                        ? "A pasta é a indicada pela configuração " + configuracao + "."
                                        : "A pasta não existe; ela é indicada pela configuração " + configuracao +
                                              "."));
        }
        // Sorting without regard to case makes the choice between files of equal version
        // independent of the order in which the file system lists them.
        std::stable_sort(lista.begin(), lista.end(), [](const std::string& a, const std::string& b) {
            return core::LowerCase(a) < core::LowerCase(b);
        });
        FListaDeSchemas = std::move(lista);
    }

    const std::string procurado = Versao != 0 ? NomeSchema + "_v" + VersaoTexto(Versao) + ".xsd" : NomeSchema + ".xsd";
    auto exato = std::find_if(FListaDeSchemas.begin(), FListaDeSchemas.end(),
                              [&](const std::string& nome) { return core::SameText(nome, procurado); });
    // An unversioned file found for version 0 leaves Versao at 0 as well, so a caller that must
    // know whether a file was found has to test ArqSchema and not Versao.
    if (exato != FListaDeSchemas.end()) {
        ArqSchema = *exato;
        melhor = Versao;
    } else if (Versao > 0) {
        // The published files spell the schema names in their own case
        // ("nfe_v4.00.xsd" for the schema Nfe), so the prefix ignores case
        // here as the exact lookup does.
        const std::string prefixo = NomeSchema + "_v";
        for (const std::string& nome : FListaDeSchemas) {
            // The 4 is the length of ".xsd". For the prefix "Nfe_v" and the file "nfe_v4.00.xsd",
            // 13 characters less 5 and less 4 leave the 4 characters "4.00". The length test comes
            // first because the subtraction is unsigned and would wrap around on a shorter name.
            if (!core::StartsText(prefixo, nome) || nome.size() < prefixo.size() + 4) continue;
            std::string_view texto = std::string_view(nome).substr(prefixo.size(), nome.size() - prefixo.size() - 4);
            double versao = TextoParaFloatPadrao(texto, 0);
            // melhor rises with each match, so the highest version not above the one asked wins:
            // with 3.10 and 4.00 in the folder, a request for 3.50 gives 3.10.
            if (versao > 0 && versao > melhor && versao <= Versao) {
                ArqSchema = nome;
                melhor = versao;
            }
        }
    }

    Versao = melhor;
    // The list holds bare file names, so the folder is put in front here; an empty result stays
    // empty and does not turn into the bare folder.
    if (!ArqSchema.empty()) ArqSchema = pasta + ArqSchema;
}

// ---------------------------------------------------------------------------
// Saving

bool TFscDFe::Gravar(const std::string& NomeArquivo, const std::string& ConteudoXML, const std::string& aPath,
                     bool ConteudoEhUTF8) {
    // The whole body is inside the try, so a refused name, a failed conversion and a failed write
    // are reported the same way.
    try {
        TNomeDividido nome = DividirNome(NomeArquivo);
        if (core::Trim(nome.Arquivo).empty()) throw EFscDFeException("Nome de arquivo não informado");
        std::string arquivo = nome.Arquivo;
        // The checks are gathered in this flag and raised together further down, before a folder
        // is created, so a refused name leaves nothing on disk.
        bool valido = arquivo != "." && arquivo != ".." && !nome.Unidade;
        std::string pasta;
        const std::string pastaArgumento = core::Trim(aPath);
        if (pastaArgumento.empty() && nome.TemPasta) {
            // The caller's own path, absolute or relative to the working
            // folder, taken as given: it may climb with "..".
            pasta = (nome.Absoluto ? "/" : "./") + Juntar(nome.Pastas);
        } else {
            // A name that may be built from data that came from outside
            // (keys, numbers, names in replies and documents) stays inside
            // the folder chosen for it, the folder argument or PathSalvar.
            arquivo = SemCaracteresInseguros(arquivo);
            // The ".." test looks at whole folder parts, so a folder called "a..b" is accepted.
            valido = valido && std::find(nome.Pastas.begin(), nome.Pastas.end(), "..") == nome.Pastas.end();
            if (pastaArgumento.empty()) {
                // No folder parts can be lost here: without a folder argument, a name that has
                // them took the first branch.
                pasta = IncluirBarraFinal(core::Trim(Configuracoes().Arquivos().GetPathSalvar()));
            } else if (nome.Absoluto) {
                // The folders of an absolute name are kept as written, because they are compared
                // with the folder argument: "/notas/35/x.xml" passes for "/notas", while
                // "/outra/x.xml" is refused.
                pasta = "/" + Juntar(nome.Pastas);
                valido = valido && DentroDaPasta(pasta, pastaArgumento);
            } else {
                // For the folder "/notas", the name "35/a:b.xml" ends up as "/notas/35/a_b.xml".
                for (std::string& p : nome.Pastas) p = SemCaracteresInseguros(p);
                pasta = IncluirBarraFinal(pastaArgumento) + Juntar(nome.Pastas);
            }
        }
        if (!valido) throw EFscDFeException("Nome de arquivo inválido: " + NomeArquivo);

        std::string conteudo = core::StringReplaceAll(ConteudoXML, "<-><->", "");
        // The order of the two calls matters: the conversion is tried just when an encoding was
        // recognized, and it changes conteudo in place. If it reports false, the text goes on to
        // the branches below.
        if (!CodificacaoDoXml(conteudo).empty() && ConverterXmlParaUTF8(conteudo)) {
            // A text in another encoding, as its declaration or byte-order
            // mark names it, is converted as an XML reader reads it, and
            // declares UTF-8 now.
        } else if (!ConteudoEhUTF8 || TemDeclaracaoUTF8(conteudo) || ComecaComDeclaracao(conteudo)) {
            // Also replaces a declaration of another encoding: the text is
            // UTF-8 now, and two declarations would make it ill-formed.
            conteudo = ConverterParaXMLUTF8(conteudo);
        } else {
            // Reached by text the caller says is UTF-8 and that carries no declaration; it needs
            // one put in front and no conversion.
            conteudo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + conteudo;
        }

        if (!core::DirectoryExists(pasta)) core::ForceDirectories(pasta);
        GravarEmArquivo(pasta + arquivo, conteudo, false, false);
        return true;
    } catch (const std::exception& e) {
        // Raises from inside the handler unless the log handler marked the error as handled; the
        // return of false below is reached in that case alone.
        GerarException("Erro ao salvar.", &e);
        return false;
    }
}

bool TFscDFe::GravarNoCaminho(const std::string& Caminho, const std::string& ConteudoXML, bool ConteudoEhUTF8) {
    // A bare name is a file of the working folder, not of PathSalvar.
    const bool temPasta = Caminho.find_first_of("/\\") != std::string::npos;
    // "nota.xml" becomes "./nota.xml", whose separator sends Gravar into the branch for the
    // caller's own paths. An empty or blank path is passed on unchanged and Gravar refuses it for
    // lack of a file name.
    return Gravar(temPasta || core::Trim(Caminho).empty() ? Caminho : "./" + Caminho, ConteudoXML, "", ConteudoEhUTF8);
}

// Covers both ways in which Gravar fails. If the log handler took the error, Gravar returns false
// without a reason and the fixed text is returned; otherwise the exception's message is returned
// with its line breaks turned into blanks, as in "Erro ao salvar. Nome de arquivo não informado".
std::string TFscDFe::GravarDocumentoRecebido(const std::string& NomeArquivo, const std::string& ConteudoXML,
                                             const std::string& aPath) {
    try {
        if (!Gravar(NomeArquivo, ConteudoXML, aPath, true)) return "Erro ao salvar.";
    } catch (const std::exception& e) {
        return core::StringReplaceAll(e.what(), "\r\n", " ");
    }
    return {};
}

// ---------------------------------------------------------------------------
// Mail

void TFscDFe::SetMAIL(platform::TFscMail* AValue) {
    // Setting the same component again must not register a second notification. For a different
    // one, the old registration is withdrawn while FMAIL still points to the old component.
    if (AValue == FMAIL) return;
    if (FMAIL) FMAIL->RemoveFreeNotification(this);
    FMAIL = AValue;
    if (FMAIL) FMAIL->FreeNotification(this, [this](platform::TFscMail* AComponent) { Notification(AComponent); });
}

void TFscDFe::Notification(platform::TFscMail* AComponent) {
    // The comparison makes a notice about some other mail component harmless: the current link
    // stays.
    if (AComponent && AComponent == FMAIL) {
        FMAIL->RemoveFreeNotification(this);
        FMAIL = nullptr;
    }
}

void TFscDFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                          const std::vector<std::string>& sMensagem, const std::vector<std::string>& sCC,
                          const std::vector<std::string>& Anexos, std::istream* StreamNFe, const std::string& NomeArq,
                          const std::vector<std::string>& sReplyTo) {
    if (!FMAIL) throw EFscDFeException("Componente de e-mail (TFscMail) não associado");
    platform::TFscMail& mail = *FMAIL;
    // The linked component is shared and may still hold the recipients and text of an earlier
    // mail, so it is emptied before this one is filled in.
    mail.Clear();
    mail.AddAddress(sPara, "");
    mail.Subject = sAssunto;
    // Without message lines neither body is assigned, and both stay as Clear left them.
    if (!sMensagem.empty()) {
        mail.Body = core::JoinLines(sMensagem);
        mail.AltBody = RemoverTags(mail.Body);
    }
    mail.ClearAttachments();
    if (StreamNFe) mail.AddAttachment(*StreamNFe, NomeArq);
    // Blank lines of the lists name nothing.
    for (const std::string& anexo : Anexos)
        if (!core::Trim(anexo).empty()) mail.AddAttachment(core::Trim(anexo));
    for (const std::string& cc : sCC)
        if (!core::Trim(cc).empty()) mail.AddCC(core::Trim(cc), "");
    for (const std::string& responder : sReplyTo)
        if (!core::Trim(responder).empty()) mail.AddReplyTo(core::Trim(responder), "");
    mail.Send();
}

// ---------------------------------------------------------------------------
// Log and errors

std::string TFscDFe::OcultarSegredos(std::string Texto) {
    // Asking for the settings creates them on first use, so logging or raising an error can be
    // what builds the settings tree.
    for (const std::string& segredo : Configuracoes().Segredos())
        if (core::Length(segredo) >= kTamanhoMinimoSegredo) Texto = core::StringReplaceAll(Texto, segredo, "***");
    return Texto;
}

void TFscDFe::FazerLog(const std::string& Msg, bool& Tratado) {
    // Reset first, so that a true left over from an earlier call cannot pass for a handled message
    // when the text is empty or no handler is set.
    Tratado = false;
    if (!Msg.empty() && OnGerarLog) OnGerarLog(OcultarSegredos(Msg), Tratado);
}

void TFscDFe::GerarException(const std::string& Msg, const std::exception* E) {
    std::string texto = Msg;
    if (E) texto += std::string("\r\n") + E->what();
    // Masking comes before both uses, because the exception carries this text as well as the log
    // line; FazerLog by itself would cover just the log.
    texto = OcultarSegredos(texto);
    bool tratado = false;
    FazerLog("ERRO: " + texto, tratado);
    // Without a log handler tratado stays false, so the exception is raised.
    if (!tratado) throw EFscDFeException(texto);
}

} // namespace nfe
