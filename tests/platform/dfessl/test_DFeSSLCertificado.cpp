// Loading PKCS#12 certificates and reading their facts.
#include <gtest/gtest.h>

#include "ComumTeste.h"
#include "core/DateTime.h"
#include "tests/peers/DocumentosTeste.h"

namespace {

using namespace dfessl_teste;
using platform::EDFeSSLException;
using platform::TDFeSSL;

std::string Data(core::TDateTime d) { return core::FormatDateTime("yyyy-mm-dd", d); }

std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const EDFeSSLException& e) {
        return e.what();
    }
    return "(sem exceção)";
}

// The public test certificates with the facts their sources state.
TEST(CertificadoTest, CertificadosPublicosAbremComCNPJEValidade) {
    struct Caso {
        const char* arquivo;
        const char* senha;
        const char* cnpj;
        const char* vencimento;
        const char* serie;
    } casos[] = {
        // CNPJ in the CN "06.157.250/0001-16" (its 2.16.76.1.3.3 is an extension, not an otherName).
        {"novo_cert_cnpj_06157250000116_senha_minhasenha.pfx", "minhasenha", "06157250000116", "2034-06-05",
         "1082E117E4D7811FCA45E4EDA0D757DD498C3F85"},
        // CPF holder: no CNPJ.
        {"novo_cert_cpf_90483926086_minhasenha.pfx", "minhasenha", "", "2034-06-03",
         "1E08CBB1DB8CF169478AF794911A0A8A967593E7"},
        {"novo_test_certificate.pfx", "nfephp", "", "2028-08-06", "F5E3BF4EC443BD9E"},
        // The same certificate stored with RC2-40: needs the legacy provider.
        {"test_certificate.pfx", "nfephp", "", "2028-08-06", "F5E3BF4EC443BD9E"},
        {"novo_expired_certificate.pfx", "associacao", "99999090910270", "2010-10-02", "313838"},
        // RC2-40 again; CNPJ in the otherName and in the CN.
        {"NAO_UTILIZE.pfx", "123456", "99999999999999", "2029-05-16", "3333333333"},
    };
    for (const auto& c : casos) {
        for (bool porBytes : {false, true}) {
            SCOPED_TRACE(std::string(c.arquivo) + (porBytes ? " (bytes)" : " (arquivo)"));
            TDFeSSL ssl;
            if (porBytes)
                ssl.SetDadosPFX(core::ReadFileBytes(Fixture(c.arquivo)));
            else
                ssl.SetArquivoPFX(Fixture(c.arquivo));
            ssl.SetSenha(c.senha);
            ASSERT_NO_THROW(ssl.CarregarCertificado());
            EXPECT_EQ(ssl.CertCNPJ(), c.cnpj);
            EXPECT_EQ(Data(ssl.CertDataVenc()), c.vencimento);
            EXPECT_EQ(ssl.CertNumeroSerie(), c.serie);
            EXPECT_LT(ssl.CertDataInicio(), ssl.CertDataVenc());
        }
    }
}

TEST(CertificadoTest, CertificadoDaPkiDeTesteTemCNPJNoOtherNameENoCN) {
    const auto& pki = peers::TestPki::Obter();
    TDFeSSL ssl;
    CarregarPfxDaPki(ssl, pki.ClientePfx);
    EXPECT_EQ(ssl.CertCNPJ(), peers::TestPki::CNPJCliente);
    EXPECT_NE(ssl.CertSubjectName().find("CN=EMPRESA TESTE LTDA:11222333000181"), std::string::npos)
        << ssl.CertSubjectName();
    EXPECT_NE(ssl.CertIssuerName().find("CN=PDV Teste AC Raiz"), std::string::npos) << ssl.CertIssuerName();

    // Another company: the CN carries no number, only the otherName does
    // (after an otherName of another kind).
    TDFeSSL outra;
    CarregarPfxDaPki(outra, pki.OutraEmpresaPfx);
    EXPECT_EQ(outra.CertCNPJ(), peers::TestPki::CNPJOutraEmpresa);
}

TEST(CertificadoTest, FalhasDeCarregamentoTemMensagensClaras) {
    const std::string naoPfx = Schema("PL_009_V4/consStatServ_v4.00.xsd");
    struct Caso {
        const char* nome;
        std::function<void(TDFeSSL&)> configurar;
        const char* mensagem;
    } casos[] = {
        {"nada informado", [](TDFeSSL&) {}, "Certificado digital não informado."},
        {"senha errada",
         [](TDFeSSL& s) {
             s.SetArquivoPFX(Fixture("novo_test_certificate.pfx"));
             s.SetSenha("errada-123");
         },
         "Senha do certificado digital incorreta."},
        {"senha errada em arquivo RC2",
         [](TDFeSSL& s) {
             s.SetArquivoPFX(Fixture("NAO_UTILIZE.pfx"));
             s.SetSenha("654321");
         },
         "Senha do certificado digital incorreta."},
        {"arquivo ausente", [](TDFeSSL& s) { s.SetArquivoPFX("/nao/existe/cert.pfx"); },
         "Arquivo do certificado digital não encontrado: /nao/existe/cert.pfx"},
        {"não é PKCS#12", [naoPfx](TDFeSSL& s) { s.SetArquivoPFX(naoPfx); }, "não é um arquivo PKCS#12 (PFX) válido"},
        {"bytes quaisquer", [](TDFeSSL& s) { s.SetDadosPFX("isto nao e um pfx"); }, "não é um arquivo PKCS#12"},
        {"só o número de série", [](TDFeSSL& s) { s.SetNumeroSerie("1082E117E4D7811F"); },
         "número de série (repositório de certificados do Windows) não é suportado"},
    };
    for (const auto& c : casos) {
        TDFeSSL ssl;
        c.configurar(ssl);
        const std::string msg = MensagemDe([&] { ssl.CarregarCertificado(); });
        EXPECT_NE(msg.find(c.mensagem), std::string::npos) << c.nome << ": " << msg;
        EXPECT_EQ(msg.find("errada-123"), std::string::npos) << "a senha apareceu na mensagem";
        EXPECT_FALSE(ssl.CertificadoCarregado());
    }
}

TEST(CertificadoTest, SemCertificadoInformadoOsFatosFicamVazios) {
    TDFeSSL ssl;
    EXPECT_EQ(ssl.CertCNPJ(), "");
    EXPECT_TRUE(ssl.CertDataVenc().IsZero());
    EXPECT_EQ(ssl.CertNumeroSerie(), "");
    // A configured certificate that does not open raises instead.
    ssl.SetArquivoPFX(Fixture("novo_test_certificate.pfx"));
    EXPECT_THROW(ssl.CertCNPJ(), EDFeSSLException);
}

TEST(CertificadoTest, CertificadoVencidoERecusadoAoAssinar) {
    struct Caso {
        std::string pfx, senha, data;
    } casos[] = {
        {Fixture("novo_expired_certificate.pfx"), "associacao", "02/10/2010"},
        {peers::TestPki::Obter().VencidoPfx, peers::TestPki::Senha, "01/01/2021"},
    };
    for (const auto& c : casos) {
        TDFeSSL ssl;
        ssl.SetArquivoPFX(c.pfx);
        ssl.SetSenha(c.senha);
        const std::string esperado = "Data de Validade do Certificado já expirou: " + c.data;
        EXPECT_EQ(MensagemDe([&] { ssl.VerificarValidadeCertificado(); }), esperado);
        EXPECT_EQ(MensagemDe([&] { ssl.Assinar(peers::NFeDeTeste(1), "NFe", "infNFe"); }), esperado);
        // Switched off, the expired certificate still signs.
        ssl.VerificarValidade = false;
        std::string msg;
        EXPECT_TRUE(ssl.VerificarAssinatura(ssl.Assinar(peers::NFeDeTeste(1), "NFe", "infNFe"), msg, "infNFe")) << msg;
    }
}

TEST(CertificadoTest, CertificadoAindaNaoValidoERecusado) {
    TDFeSSL ssl;
    CarregarPfxDaPki(ssl, peers::TestPki::Obter().ClientePfx);
    const core::TDateTime inicio = ssl.CertDataInicio();
    core::SetClock([inicio] { return core::TDateTime(inicio.Value - 1.0); });
    const std::string msg = MensagemDe([&] { ssl.VerificarValidadeCertificado(); });
    core::SetClock({});
    EXPECT_EQ(msg.rfind("O Certificado Digital ainda não é válido", 0), 0u) << msg;
    EXPECT_NO_THROW(ssl.VerificarValidadeCertificado());
}

TEST(CertificadoTest, ValidarCNPJCertificadoComparaARaiz) {
    TDFeSSL ssl;   // certificate CNPJ 11222333000181
    CarregarPfxDaPki(ssl, peers::TestPki::Obter().ClientePfx);
    // Both numbers are shown, so the wrong certificate or document is found
    // at once.
    const std::string diferente = "O CNPJ do Documento é diferente do CNPJ do Certificado Digital (documento: "
                                  "11444777000161, certificado: 11222333000181)";
    struct Caso {
        const char* cnpj;
        std::string mensagem;   // empty: accepted
    } casos[] = {
        {"11222333000181", ""},
        {"11.222.333/0001-81", ""},
        {"11222333000262", ""},   // another branch of the same company
        {"11444777000161", diferente},
        {"11222333000182", "Erro CNPJ Documento: CNPJ inválido."},
        {"12345678909", ""},   // a CPF is not compared
        {"", ""},
    };
    for (const auto& c : casos) {
        const std::string msg = MensagemDe([&] { ssl.ValidarCNPJCertificado(c.cnpj); });
        EXPECT_EQ(msg, c.mensagem.empty() ? "(sem exceção)" : c.mensagem) << c.cnpj;
    }
    // A certificate without CNPJ (CPF holder) compares nothing.
    TDFeSSL cpf;
    cpf.SetArquivoPFX(Fixture("novo_cert_cpf_90483926086_minhasenha.pfx"));
    cpf.SetSenha("minhasenha");
    EXPECT_NO_THROW(cpf.ValidarCNPJCertificado("11444777000161"));
}

TEST(CertificadoTest, TrocarConfiguracaoDescartaOCertificadoCarregado) {
    const auto& pki = peers::TestPki::Obter();
    TDFeSSL ssl;
    CarregarPfxDaPki(ssl, pki.ClientePfx);
    EXPECT_EQ(ssl.CertCNPJ(), peers::TestPki::CNPJCliente);
    ssl.SetArquivoPFX(pki.OutraEmpresaPfx);
    EXPECT_FALSE(ssl.CertificadoCarregado());
    EXPECT_EQ(ssl.CertCNPJ(), peers::TestPki::CNPJOutraEmpresa);
    ssl.SetSenha("outra");
    EXPECT_FALSE(ssl.CertificadoCarregado());
    EXPECT_THROW(ssl.CarregarCertificado(), EDFeSSLException);
    // Bytes win over the file name.
    ssl.SetSenha(peers::TestPki::Senha);
    ssl.SetDadosPFX(core::ReadFileBytes(pki.ClientePfx));
    EXPECT_EQ(ssl.CertCNPJ(), peers::TestPki::CNPJCliente);
}

// Library choices that only Windows could serve fail on first use with a
// clear message; the settings themselves accept them.
TEST(CertificadoTest, BibliotecasDoWindowsGeramErroClaro) {
    using namespace platform;
    struct Caso {
        const char* nome;
        std::function<void(TDFeSSL&)> escolher;
        std::function<void(TDFeSSL&)> usar;
        const char* biblioteca;
    } casos[] = {
        {"CAPICOM", [](TDFeSSL& s) { s.SSLCryptLib = TSSLCryptLib::cryCapicom; },
         [](TDFeSSL& s) { s.CarregarCertificado(); }, "CAPICOM"},
        {"CryptoAPI", [](TDFeSSL& s) { s.SSLCryptLib = TSSLCryptLib::cryWinCrypt; },
         [](TDFeSSL& s) { s.CertCNPJ(); }, "Windows CryptoAPI"},
        {"MSXML", [](TDFeSSL& s) { s.SSLXmlSignLib = TSSLXmlSignLib::xsMsXml; },
         [](TDFeSSL& s) { s.Assinar(peers::NFeDeTeste(1), "NFe", "infNFe"); }, "MSXML"},
        {"MSXML+CAPICOM", [](TDFeSSL& s) { s.SSLXmlSignLib = TSSLXmlSignLib::xsMsXmlCapicom; },
         [](TDFeSSL& s) { s.Assinar(peers::NFeDeTeste(1), "NFe", "infNFe"); }, "MSXML com CAPICOM"},
        {"WinINet", [](TDFeSSL& s) { s.SSLHttpLib = TSSLHttpLib::httpWinINet; },
         [](TDFeSSL& s) { s.Enviar("<x/>", "https://127.0.0.1:1/ws", ""); }, "WinINet"},
        {"WinHTTP", [](TDFeSSL& s) { s.SSLHttpLib = TSSLHttpLib::httpWinHttp; },
         [](TDFeSSL& s) { s.Enviar("<x/>", "https://127.0.0.1:1/ws", ""); }, "WinHTTP"},
    };
    for (const auto& c : casos) {
        TDFeSSL ssl;
        CarregarPfxDaPki(ssl, peers::TestPki::Obter().ClientePfx);
        c.escolher(ssl);
        const std::string msg = MensagemDe([&] { c.usar(ssl); });
        EXPECT_EQ(msg.rfind(std::string("A biblioteca ") + c.biblioteca + " (", 0), 0u) << c.nome << ": " << msg;
        EXPECT_NE(msg.find("não está disponível nesta plataforma"), std::string::npos) << msg;
        EXPECT_NE(msg.find("libOpenSSL"), std::string::npos) << msg;
    }
    // Verification and validation report it as their message.
    TDFeSSL ssl;
    ssl.SSLXmlSignLib = TSSLXmlSignLib::xsMsXml;
    std::string msg;
    EXPECT_FALSE(ssl.VerificarAssinatura("<a/>", msg, "a"));
    EXPECT_NE(msg.find("MSXML"), std::string::npos);
    EXPECT_FALSE(ssl.Validar("<a/>", Schema("PL_009_V4/consStatServ_v4.00.xsd"), msg));
    EXPECT_NE(msg.find("MSXML"), std::string::npos);
}

TEST(DigestTest, SHA1Base64) {
    EXPECT_EQ(platform::SHA1Hex(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(platform::SHA1Hex("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    struct Caso {
        std::string bruto, b64;
    } casos[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto& c : casos) {
        EXPECT_EQ(platform::EncodeBase64(c.bruto), c.b64);
        EXPECT_EQ(platform::DecodeBase64(c.b64), c.bruto);
    }
    EXPECT_EQ(platform::DecodeBase64("Zm9v\r\nYg=="), "foob");
    for (const char* ruim : {"Zm9", "Zm9v!A==", "Z===", "Zg==Zg==", "Zm=v"})
        EXPECT_THROW(platform::DecodeBase64(ruim), EDFeSSLException) << ruim;
}

} // namespace
