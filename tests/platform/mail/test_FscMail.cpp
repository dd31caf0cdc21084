// Mail component against the loopback SMTP listener.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <vector>
#include <utility>

#include "core/Files.h"
#include "platform/mail/FscMail.h"
#include "tests/peers/SmtpTestServer.h"

namespace {

using platform::EMailException;
using platform::TFscMail;

// Strips CR and LF first, because EVP_DecodeBlock wants whole groups of four characters and
// rejects a line break between them. The buffer is sized at three bytes for each group of four.
std::string DecodificarBase64(std::string s) {
    std::string limpo;
    for (char c : s)
        if (c != '\r' && c != '\n') limpo += c;
    std::string r(limpo.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                  reinterpret_cast<const unsigned char*>(limpo.data()), static_cast<int>(limpo.size()));
    r.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    // EVP_DecodeBlock counts padding as zero bytes, so one byte is dropped for each '=' at the
    // end. For example, "UMOjbw==" decodes to 6 bytes, loses two and leaves the 4 bytes of "Pão".
    if (!limpo.empty() && limpo.back() == '=') r.pop_back();
    if (limpo.size() > 1 && limpo[limpo.size() - 2] == '=') r.pop_back();
    return r;
}

// The base64 content of the MIME part whose headers contain marca.
std::string ConteudoDaParte(const std::string& dados, const std::string& marca) {
    // The first occurrence wins, so marca must be text that appears nowhere earlier in the
    // message. If it is absent the result is empty, which then fails the comparison with the
    // expected content.
    const auto p = dados.find(marca);
    if (p == std::string::npos) return {};
    // The blank line ends the part's headers and the next "\r\n--" starts a boundary. Base64 has
    // no '-', so the content itself cannot end the search early. The 4 skips the two line breaks
    // of the blank line.
    const auto inicio = dados.find("\r\n\r\n", p);
    const auto fim = dados.find("\r\n--", inicio);
    return DecodificarBase64(dados.substr(inicio + 4, fim - inicio - 4));
}

class MailTest : public ::testing::Test {
protected:
    // Sets the connection and the sender but no recipient, so each test adds its own. The name
    // mixes an accented word with plain ones to exercise the encoding of the From header.
    void Configurar(TFscMail& m, int porta) {
        m.Host = "127.0.0.1";
        m.Port = porta;
        m.From = "nfe@padaria.com.br";
        m.FromName = "Padaria Pão & Cia";
        // A loaded machine gets all the time it needs.
        m.TimeOut = 600'000;
    }
    std::string PastaTemp() {
        // The process id keeps test processes running at the same time out of each other's folder.
        // The caller removes the folder when done.
        const auto p = std::filesystem::temp_directory_path() / ("mail-teste-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p.string();
    }
};

TEST_F(MailTest, MensagemComAnexosChegaAoServidor) {
    peers::TSmtpTestServer smtp;
    TFscMail mail;
    Configurar(mail, smtp.Porta());
    const std::string pasta = PastaTemp();
    const std::string pdf = pasta + "/35240611222333000181550010000012341123456782-nfe.pdf";
    std::string bytesPdf = "%PDF-1.4\n";
    // Runs through all 256 byte values, NUL, CR and LF included, so an attachment treated as text
    // would not come back equal.
    for (int i = 0; i < 3000; ++i) bytesPdf += static_cast<char>(i % 256);
    core::WriteFileAtomic(pdf, bytesPdf);

    // Clear empties the message but leaves the connection and sender settings, which is why it can
    // follow Configurar and the From header is still expected below.
    mail.Clear();
    mail.AddAddress("cliente@exemplo.com.br", "");
    mail.AddCC("contador@exemplo.com.br", "Contador");
    mail.AddBCC("arquivo@padaria.com.br");
    mail.AddReplyTo("vendas@padaria.com.br");
    mail.Subject = "NF-e nº 1234 emitida — obrigado pela preferência";
    mail.Body = "<p>Segue a <b>NF-e</b>.</p>";
    mail.AltBody = "Segue a NF-e.";
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc>ç</nfeProc>";
    std::istringstream stream(xml);
    mail.AddAttachment(stream, "35240611222333000181550010000012341123456782-nfe.xml");
    // This attachment is read from disk and the previous one from a stream. The header is expected
    // to carry just the file name, without the folder of the path.
    mail.AddAttachment(pdf);
    mail.Send();

    // Must be an ASSERT: without a stored message the at(0) below would throw.
    ASSERT_TRUE(smtp.AguardarMensagens(1, 600'000));
    const auto msg = smtp.Mensagens().at(0);
    EXPECT_EQ(msg.De, "nfe@padaria.com.br");
    // The envelope lists To, Cc and Bcc recipients in that order. The hidden copy is delivered
    // through the envelope alone, and the check on the headers further down makes sure its address
    // shows nowhere in the message text.
    EXPECT_EQ(msg.Para, (std::vector<std::string>{"cliente@exemplo.com.br", "contador@exemplo.com.br",
                                                  "arquivo@padaria.com.br"}));
    const std::string& d = msg.Dados;
    // Only the word that needs it is encoded.
    EXPECT_NE(d.find("From: Padaria =?UTF-8?B?UMOjbw==?= & Cia <nfe@padaria.com.br>\r\n"), std::string::npos)
        << d.substr(0, 600);
    EXPECT_NE(d.find("To: <cliente@exemplo.com.br>\r\n"), std::string::npos);
    EXPECT_NE(d.find("Cc: \"Contador\" <contador@exemplo.com.br>\r\n"), std::string::npos);
    EXPECT_NE(d.find("Reply-To: <vendas@padaria.com.br>\r\n"), std::string::npos);
    EXPECT_EQ(d.find("arquivo@padaria.com.br"), std::string::npos) << "cópia oculta apareceu no cabeçalho";
    EXPECT_NE(d.find("Subject: =?UTF-8?B?"), std::string::npos);
    EXPECT_NE(d.find("multipart/mixed"), std::string::npos);
    EXPECT_NE(d.find("multipart/alternative"), std::string::npos);
    EXPECT_EQ(ConteudoDaParte(d, "Content-Type: text/plain"), "Segue a NF-e.");
    EXPECT_EQ(ConteudoDaParte(d, "Content-Type: text/html"), "<p>Segue a <b>NF-e</b>.</p>");
    EXPECT_EQ(ConteudoDaParte(d, "filename=\"35240611222333000181550010000012341123456782-nfe.xml\""), xml);
    EXPECT_EQ(ConteudoDaParte(d, "filename=\"35240611222333000181550010000012341123456782-nfe.pdf\""), bytesPdf);
    EXPECT_NE(d.find("Content-Type: application/pdf;"), std::string::npos);
    // No line longer than SMTP allows.
    std::size_t inicio = 0, maior = 0;
    // Measures the distance between consecutive CRLFs, leaving the CRLF itself out, as the limit
    // of 998 does. After each step inicio points just past the last break found.
    for (auto p = d.find("\r\n"); p != std::string::npos; inicio = p + 2, p = d.find("\r\n", inicio))
        maior = std::max(maior, p - inicio);
    EXPECT_LE(maior, 998u);
    std::filesystem::remove_all(pasta);
}

TEST_F(MailTest, AutenticacaoESenhaForaDasMensagens) {
    peers::TSmtpTestServer smtp(true, "usuario@padaria.com.br", "senha-do-email");
    TFscMail mail;
    Configurar(mail, smtp.Porta());
    mail.Username = "usuario@padaria.com.br";
    mail.Password = "senha-do-email";
    // The listener has no TLS: the plain link must be allowed explicitly.
    mail.PermitirAutenticacaoSemCriptografia = true;
    mail.AddAddress("cliente@exemplo.com.br");
    mail.Subject = "teste";
    mail.Body = "corpo";
    mail.Send();
    ASSERT_TRUE(smtp.AguardarMensagens(1, 600'000));
    EXPECT_EQ(smtp.Mensagens()[0].Usuario, "usuario@padaria.com.br");
    EXPECT_EQ(smtp.Mensagens()[0].Senha, "senha-do-email");

    // The recipient, subject and body are still in place, so the second Send differs from the
    // first in the password alone.
    mail.Password = "senha-errada-xyz";
    try {
        mail.Send();
        FAIL() << "enviou com a senha errada";
    } catch (const EMailException& e) {
        EXPECT_EQ(e.InternalErrorCode(), CURLE_LOGIN_DENIED);
        EXPECT_NE(std::string(e.what()).find("usuário ou senha recusados"), std::string::npos) << e.what();
        // The error text reaches logs and screens through what(), so it must not carry the
        // password that was tried.
        EXPECT_EQ(std::string(e.what()).find("senha-errada-xyz"), std::string::npos);
    }
    // Still the one message from the first Send; the refused login delivered nothing.
    EXPECT_EQ(smtp.Mensagens().size(), 1u);
}

TEST_F(MailTest, EnvioEmThreadAvisaPelosEventos) {
    peers::TSmtpTestServer smtp;
    TFscMail mail;
    Configurar(mail, smtp.Porta());
    mail.UseThread = true;
    // The handlers run for sends made on threads, two of which may overlap here, hence the atomic
    // counter and the mutex around the vector. These locals are declared after mail and destroyed
    // before it, so the test must call WaitForThreads after its last Send, or a handler could
    // touch them once they are gone.
    std::atomic<int> enviados{0};
    std::vector<std::string> erros;
    std::mutex m;
    mail.OnMailSent = [&] { ++enviados; };
    mail.OnMailException = [&](const std::string& e) {
        std::lock_guard<std::mutex> t(m);
        erros.push_back(e);
    };
    mail.AddAddress("cliente@exemplo.com.br");
    mail.Subject = "um";
    mail.Body = "primeiro";
    mail.Send();
    // The component can be refilled while the first message leaves.
    mail.Clear();
    mail.AddAddress("outro@exemplo.com.br");
    mail.Subject = "dois";
    mail.Body = "segundo";
    mail.Send();
    // Once this returns both sends have finished, so the counter and the listener's list can be
    // read without waiting further.
    mail.WaitForThreads();
    EXPECT_EQ(enviados, 2);
    ASSERT_EQ(smtp.Mensagens().size(), 2u);

    // A failure on the thread arrives through OnMailException; Send itself
    // returned normally.
    smtp.Parar();
    // The message "dois" is still loaded and goes out again, this time to a stopped listener.
    EXPECT_NO_THROW(mail.Send());
    mail.WaitForThreads();
    ASSERT_EQ(erros.size(), 1u);
    EXPECT_NE(erros[0].find("Falha ao enviar o e-mail"), std::string::npos) << erros[0];
}

TEST_F(MailTest, MensagensQueNaoPodemSerMontadas) {
    peers::TSmtpTestServer smtp;
    // Each case starts from a message that could be sent and spoils it through ajustar; mensagem
    // is a part of the error text that must result. In the header injection case CR and LF each
    // show up as a space in the error, which explains the two spaces before "Bcc:".
    struct Caso {
        const char* nome;
        std::function<void(TFscMail&)> ajustar;
        const char* mensagem;
    } casos[] = {
        {"sem servidor", [](TFscMail& m) { m.Host = ""; }, "Servidor de e-mail (Host) não informado."},
        {"servidor com caminho", [](TFscMail& m) { m.Host = "127.0.0.1/x"; }, "Servidor de e-mail (Host) inválido"},
        {"sem destinatário", [](TFscMail& m) { m.Clear(); }, "Nenhum destinatário do e-mail informado."},
        {"sem remetente", [](TFscMail& m) { m.From = ""; }, "Remetente do e-mail (From) não informado."},
        {"injeção de cabeçalho", [](TFscMail& m) { m.AddCC("a@b.com\r\nBcc: espiao@x.com"); },
         "Endereço de e-mail inválido: a@b.com  Bcc: espiao@x.com"},
        {"endereço sem arroba", [](TFscMail& m) { m.AddAddress("cliente"); }, "Endereço de e-mail inválido: cliente"},
        {"anexo ausente", [](TFscMail& m) { m.AddAttachment("/nao/existe/nota.pdf"); },
         "Anexo não encontrado: /nao/existe/nota.pdf"},
        {"porta inválida", [](TFscMail& m) { m.Port = 70000; }, "Porta do servidor de e-mail inválida"},
    };
    for (const auto& c : casos) {
        TFscMail mail;
        Configurar(mail, smtp.Porta());
        mail.AddAddress("cliente@exemplo.com.br");
        mail.UseThread = true;   // building fails before any thread starts
        // Runs outside the try block, so adding a bad address or a missing file must not throw;
        // the complaint is expected from Send.
        c.ajustar(mail);
        try {
            mail.Send();
            // ADD_FAILURE records the case and lets the loop go on, where FAIL would leave the
            // test.
            ADD_FAILURE() << c.nome;
        } catch (const EMailException& e) {
            EXPECT_NE(std::string(e.what()).find(c.mensagem), std::string::npos) << c.nome << ": " << e.what();
        }
    }
    EXPECT_TRUE(smtp.Mensagens().empty());
}

TEST_F(MailTest, TLSExigidoSemSuporteDoServidorFalha) {
    peers::TSmtpTestServer smtp;
    TFscMail mail;
    Configurar(mail, smtp.Porta());
    // No credentials are set, so it is SetTLS alone that turns the missing STARTTLS into an error.
    mail.SetTLS = true;
    mail.AddAddress("cliente@exemplo.com.br");
    try {
        mail.Send();
        FAIL() << "enviou sem TLS";
    } catch (const EMailException& e) {
        EXPECT_EQ(e.InternalErrorCode(), CURLE_USE_SSL_FAILED);
        EXPECT_NE(std::string(e.what()).find("não oferece conexão segura (STARTTLS)"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(smtp.Mensagens().empty());
}

TEST(MailLiberacaoTest, AvisaQuemPediuAoSerDestruido) {
    // Declared outside the block so that it outlives mail, whose destruction fills it.
    std::vector<std::pair<int, const TFscMail*>> avisos;
    const TFscMail* endereco = nullptr;
    int a = 0, b = 0, c = 0;
    {
        TFscMail mail;
        endereco = &mail;
        mail.FreeNotification(&a, [&](TFscMail* m) { avisos.emplace_back(1, m); });
        mail.FreeNotification(&b, [&](TFscMail* m) { avisos.emplace_back(2, m); });
        // Asking again replaces the handler; withdrawing drops it.
        mail.FreeNotification(&a, [&](TFscMail* m) { avisos.emplace_back(3, m); });
        mail.FreeNotification(&c, [&](TFscMail* m) { avisos.emplace_back(4, m); });
        mail.RemoveFreeNotification(&c);
        // Withdrawing a second time has to be harmless.
        mail.RemoveFreeNotification(&c);
        EXPECT_TRUE(avisos.empty());
    }
    // Handler 3 comes before handler 2: the replacement for &a keeps the place of the first
    // request. Handlers 1 and 4 never run. The address is just compared here, as the object is
    // already gone.
    EXPECT_EQ(avisos, (std::vector<std::pair<int, const TFscMail*>>{{3, endereco}, {2, endereco}}));
}

TEST(MailTextoTest, CabecalhosSeguroseCodificados) {
    platform::TMensagemMail m;
    m.De = {"nfe@padaria.com.br", "Padaria \"Central\""};
    m.Para = {{"a@exemplo.com", ""}};
    m.Subject = "Assunto\r\nBcc: espiao@x.com";
    m.Body = "só texto";
    m.Anexos = {{"relatório de notas.xml", "<a/>", ""}};
    // The boundary is passed in, so the delimiter lines can be checked literally.
    const std::string t = platform::MontarTextoMail(m, "LIMITE");
    EXPECT_NE(t.find("From: \"Padaria \\\"Central\\\"\" <nfe@padaria.com.br>\r\n"), std::string::npos) << t;
    // The line break in the subject cannot start a new header.
    EXPECT_NE(t.find("Subject: Assunto  Bcc: espiao@x.com\r\n"), std::string::npos) << t;
    EXPECT_EQ(t.find("\r\nBcc:"), std::string::npos);
    // Plain text only: no alternative part.
    EXPECT_EQ(t.find("multipart/alternative"), std::string::npos);
    EXPECT_NE(t.find("--LIMITE\r\nContent-Type: text/plain; charset=UTF-8"), std::string::npos);
    EXPECT_NE(t.find("filename*=UTF-8''relat%C3%B3rio%20de%20notas.xml"), std::string::npos) << t;
    EXPECT_NE(t.find("--LIMITE--\r\n"), std::string::npos);

    // A long accented subject is split into encoded words, none above 75
    // characters, each holding whole characters.
    m.Subject = "";
    // "ção " takes 6 bytes, so the subject has 180. An encoded word spends 12 of its 75 characters
    // on "=?UTF-8?B?" and "?=", which leaves room for 60 of base64, or 45 bytes, so at least four
    // words are needed.
    for (int i = 0; i < 30; ++i) m.Subject += "ção ";
    const std::string longo = platform::MontarTextoMail(m, "LIMITE");
    const auto ini = longo.find("Subject: ");
    // Relies on Message-ID being the header right after Subject; the 9 below is the length of
    // "Subject: ".
    const auto fim = longo.find("\r\nMessage-ID:");
    const std::string assunto = longo.substr(ini + 9, fim - ini - 9);
    std::string juntado;
    std::size_t p = 0;
    while ((p = assunto.find("=?UTF-8?B?", p)) != std::string::npos) {
        // The prefix is 10 characters long. Base64 has no '?', so the first "?=" after it closes
        // the word. White space between words is skipped, as the standard drops it when decoding.
        const auto q = assunto.find("?=", p + 10);
        EXPECT_LE(q + 2 - p, 75u);
        juntado += DecodificarBase64(assunto.substr(p + 10, q - p - 10));
        p = q + 2;
    }
    EXPECT_EQ(juntado, m.Subject);
}

} // namespace
