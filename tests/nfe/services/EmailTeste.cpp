// Mail sending through the linked mail component: what the component is
// given, the missing-link error, the link itself, and a real delivery to
// the loopback SMTP listener.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "tests/nfe/services/ServicosTeste.h"

#ifdef PDV_COM_PEERS
#include "tests/peers/SmtpTestServer.h"
#endif

namespace nfe::teste {
namespace {

// Records the messages instead of sending them.
class TMailGravador : public platform::TFscMail {
public:
    // Waits in this destructor rather than leaving it to the base: once it ends, Enviadas and the
    // override below are gone, and a send still running on a thread would reach for them.
    ~TMailGravador() override { WaitForThreads(); }
    std::vector<platform::TMensagemMail> Enviadas;

protected:
    // Stores a copy, so the assembled message can still be examined after EnviarEmail has
    // returned.
    void EnviarMensagem(const platform::TMensagemMail& Mensagem) override { Enviadas.push_back(Mensagem); }
};

// Keeps the order and the number of the entries, so comparing the result also catches a swapped,
// doubled or missing address.
std::vector<std::string> Enderecos(const std::vector<platform::TMailEndereco>& lista) {
    std::vector<std::string> r;
    for (const auto& e : lista) r.push_back(e.Endereco);
    return r;
}

TEST(Email, SemComponenteLigado) {
    TComponenteTeste comp;
    try {
        // FAIL() below is reached only when nothing is thrown. An exception of another type passes
        // the catch and fails the test as well.
        comp.EnviarEmail("a@b.com.br", "Assunto");
        FAIL();
    } catch (const EFscDFeException& e) {
        EXPECT_STREQ(e.what(), "Componente de e-mail (TFscMail) não associado");
    }
}

TEST(Email, MontaAMensagemNoComponente) {
    // Declared first and so destroyed last: the attachment stays on disk for as long as the mail
    // component exists.
    PastaTemporaria pasta;
    EscreverArquivo(pasta / "danfe.pdf", "%PDF-1.4 falso");
    TMailGravador mail;
    mail.Host = "127.0.0.1";
    mail.From = "loja@exemplo.com.br";
    // What an earlier mail left behind is cleared.
    mail.AddAddress("antigo@exemplo.com.br");
    mail.AddCC("antigo-cc@exemplo.com.br");
    TComponenteTeste comp;
    comp.SetMAIL(&mail);

    std::istringstream xml("<nfeProc/>");
    // The empty copy address and the blank attachment name are there to be skipped: three copy
    // entries must give two addresses, and two file entries plus the stream must give two
    // attachments.
    comp.EnviarEmail("cliente@exemplo.com.br", "Nota Fiscal", {"<b>Obrigado</b> pela compra", "Volte sempre"},
                     {"contador@exemplo.com.br", "", "fiscal@exemplo.com.br"}, {pasta / "danfe.pdf", " "}, &xml,
                     "35240311222333000181550010000000011000000015-nfe.xml", {"sac@exemplo.com.br"});

    ASSERT_EQ(mail.Enviadas.size(), 1u);
    const platform::TMensagemMail& m = mail.Enviadas[0];
    EXPECT_EQ(Enderecos(m.Para), std::vector<std::string>{"cliente@exemplo.com.br"});
    EXPECT_EQ(Enderecos(m.CC), (std::vector<std::string>{"contador@exemplo.com.br", "fiscal@exemplo.com.br"}));
    EXPECT_EQ(Enderecos(m.ReplyTo), std::vector<std::string>{"sac@exemplo.com.br"});
    EXPECT_EQ(m.Subject, "Nota Fiscal");
    // Each line of the list ends in CRLF, the last one too.
    EXPECT_EQ(m.Body, "<b>Obrigado</b> pela compra\r\nVolte sempre\r\n");
    // The plain alternative is the same text with the tags taken out, so "<b>Obrigado</b> pela
    // compra" becomes "Obrigado pela compra".
    EXPECT_EQ(m.AltBody, "Obrigado pela compra\r\nVolte sempre\r\n");
    ASSERT_EQ(m.Anexos.size(), 2u);
    // The XML stream comes before the files and bears the name given in the call; a file is named
    // without its folder.
    EXPECT_EQ(m.Anexos[0].Nome, "35240311222333000181550010000000011000000015-nfe.xml");
    EXPECT_EQ(m.Anexos[0].Dados, "<nfeProc/>");
    EXPECT_EQ(m.Anexos[1].Nome, "danfe.pdf");
    EXPECT_EQ(m.Anexos[1].Dados, "%PDF-1.4 falso");
}

TEST(Email, LigacaoDesfeitaSoPeloComponenteLigado) {
    TMailGravador ligado, outro;
    TComponenteTeste comp;
    comp.SetMAIL(&ligado);
    // A notice about a component that is not the linked one must leave the link as it is.
    comp.Notification(&outro);
    EXPECT_EQ(comp.GetMAIL(), &ligado);
    comp.Notification(&ligado);
    EXPECT_EQ(comp.GetMAIL(), nullptr);
}

TEST(Email, LigacaoAcompanhaAVidaDosComponentes) {
    // Destroying the linked mail component clears the link.
    {
        TComponenteTeste comp;
        auto mail = std::make_unique<TMailGravador>();
        comp.SetMAIL(mail.get());
        // The mail component dies while comp still points to it, so only a notice sent during its
        // destruction can clear the link.
        mail.reset();
        EXPECT_EQ(comp.GetMAIL(), nullptr);
        // After that, sending ends in the missing-link error instead of using the destroyed
        // object.
        EXPECT_THROW(comp.EnviarEmail("a@b.com.br", "x"), EFscDFeException);
    }
    // Relinking withdraws the request from the old component: destroying it
    // leaves the new link alone.
    {
        TMailGravador novo;
        TComponenteTeste comp;
        auto antigo = std::make_unique<TMailGravador>();
        comp.SetMAIL(antigo.get());
        comp.SetMAIL(&novo);
        antigo.reset();
        EXPECT_EQ(comp.GetMAIL(), &novo);
    }
    // A component that goes away first is not called back by the mail
    // component it was linked to (the sanitizer would see the stale call).
    {
        // Declared before both components, so it is destroyed last, at the closing brace. That is
        // when a request left behind by either of them would be followed.
        TMailGravador mail;
        auto comp = std::make_unique<TComponenteTeste>();
        comp->SetMAIL(&mail);
        comp.reset();
        auto outro = std::make_unique<TComponenteTeste>();
        outro->SetMAIL(&mail);
        outro->SetMAIL(nullptr);
    }
}

TEST(Email, FalhaDoComponenteChegaAoChamador) {
    PastaTemporaria pasta;
    TMailGravador mail;
    mail.Host = "127.0.0.1";
    mail.From = "loja@exemplo.com.br";
    TComponenteTeste comp;
    comp.SetMAIL(&mail);
    // The missing attachment surfaces as the mail component's own exception type, not turned into
    // EFscDFeException.
    EXPECT_THROW(comp.EnviarEmail("cliente@exemplo.com.br", "x", {}, {}, {pasta / "nao-existe.pdf"}),
                 platform::EMailException);
    EXPECT_TRUE(mail.Enviadas.empty());
}

#ifdef PDV_COM_PEERS
TEST(Email, ChegaAoServidorSmtp) {
    // One round sends on the calling thread and one on a separate thread. Each has a server of its
    // own, so exactly one message is expected both times.
    for (bool usarThread : {false, true}) {
        peers::TSmtpTestServer servidor;
        PastaTemporaria pasta;
        EscreverArquivo(pasta / "danfe.pdf", "%PDF-1.4 anexo de teste");
        platform::TFscMail mail;
        mail.Host = "127.0.0.1";
        mail.Port = servidor.Porta();
        mail.From = "loja@exemplo.com.br";
        mail.UseThread = usarThread;
        TComponenteTeste comp;
        comp.SetMAIL(&mail);
        std::istringstream xml("<nfeProc versao=\"4.00\"/>");
        comp.EnviarEmail("cliente@exemplo.com.br", "Nota Fiscal 1", {"Segue a nota."}, {"cc@exemplo.com.br"},
                         {pasta / "danfe.pdf"}, &xml, "nota-nfe.xml");
        // With UseThread on, EnviarEmail may return before delivery is over, so the sending side
        // is waited for first and the server's record of the message next.
        mail.WaitForThreads();
        ASSERT_TRUE(servidor.AguardarMensagens(1, kTempoLimiteDeTeste)) << usarThread;
        const auto msgs = servidor.Mensagens();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].De, "loja@exemplo.com.br");
        // The copy address must be a recipient for the server too, after the main one, and not
        // just a header in the text.
        EXPECT_EQ(msgs[0].Para, (std::vector<std::string>{"cliente@exemplo.com.br", "cc@exemplo.com.br"}));
        EXPECT_NE(msgs[0].Dados.find("Nota Fiscal 1"), std::string::npos);
        EXPECT_NE(msgs[0].Dados.find("nota-nfe.xml"), std::string::npos);
        EXPECT_NE(msgs[0].Dados.find("danfe.pdf"), std::string::npos);
    }
}
#endif

} // namespace
} // namespace nfe::teste
