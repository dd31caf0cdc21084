// The mail component against an independent SMTP server on loopback
// (aiosmtpd, Debian's python3-aiosmtpd, run by tests/peers/servidor_smtp_real.py),
// every message it accepts read back by Python's own e-mail package: long
// headers, credentials only over TLS and only where they can be used, the
// server's refusals with their code and text, idle time instead of the whole
// transfer, and the outcome handlers without a worker thread.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mail/FscMail.h"
#include "tests/common/Processo.h"
#include "tests/common/TempDir.h"
#include "tests/peers/TestPki.h"

namespace {

using platform::EMailException;
using platform::TFscMail;

const char* const kPython = "/usr/bin/python3";
const std::string kUsuario = "caixa@padaria.com.br";
// Given to the server and also searched for in error texts, so it must be a string that no message
// would contain by chance.
const std::string kSenha = "senha-Secreta-42";

// A file that does not exist reads as an empty string, so asking for events before any were
// written gives an empty list and not an error.
std::string LerArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string Sha256Hex(const std::string& dados) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(dados.data(), dados.size(), md, &n, EVP_sha256(), nullptr);
    static const char* const kHex = "0123456789abcdef";
    std::string r;
    for (unsigned int i = 0; i < n; ++i) {
        // High half of the byte first, then the low half: 0x3f becomes "3f". The 32 bytes of the
        // digest make 64 lowercase characters.
        r += kHex[md[i] >> 4];
        r += kHex[md[i] & 15];
    }
    return r;
}

// The aiosmtpd server of the script, with its options; stopped at the end.
class ServidorSmtpReal {
public:
    // Starts the script with the folder and certificate that each server needs, then the options
    // of the test. The script announces its port as its first line, so "porta=40125" gives 40125.
    // Any other line is taken as a failed start and raised with its text, which normally tells
    // what Python complained about.
    explicit ServidorSmtpReal(std::vector<std::string> opcoes = {}) {
        const auto& pki = peers::TestPki::Obter();
        std::vector<std::string> args = {kPython, std::string(PDV_SOURCE_DIR) + "/tests/peers/servidor_smtp_real.py",
                                         "--pasta", FPasta.path, "--cert", pki.ServidorPem, "--chave",
                                         pki.ServidorKey};
        args.insert(args.end(), opcoes.begin(), opcoes.end());
        FProcesso = std::make_unique<pdvtest::ProcessoFilho>(args);
        const std::string& linha = FProcesso->PrimeiraLinha();
        if (linha.rfind("porta=", 0) != 0)
            throw std::runtime_error("o servidor SMTP (python3-aiosmtpd) não iniciou: '" + linha + "'");
        FPorta = std::stoi(linha.substr(6));
    }

    int Porta() const { return FPorta; }

    // The lines of eventos.txt ("sessao", "starttls", "auth tls=1
    // mecanismo=PLAIN", "autenticado <user>", "mensagem <n>").
    std::vector<std::string> Eventos() const {
        // Reads the file anew on each call, so the result reflects what the server has written up
        // to that moment.
        std::vector<std::string> r;
        std::istringstream s(LerArquivo(FPasta.path + "/eventos.txt"));
        for (std::string l; std::getline(s, l);) r.push_back(l);
        return r;
    }
    std::string EventosJuntos() const {
        std::string r;
        for (const auto& e : Eventos()) r += e + "; ";
        return r;
    }
    // Matches by prefix, so "auth" covers "auth tls=0" as well as "auth tls=1 mecanismo=PLAIN". It
    // does not cover "autenticado", which has no 'h', so an attempt and its success can be checked
    // apart.
    bool TemEvento(const std::string& inicio) const {
        for (const auto& e : Eventos())
            if (e.rfind(inicio, 0) == 0) return true;
        return false;
    }
    int Mensagens() const {
        int n = 0;
        for (const auto& e : Eventos()) n += e.rfind("mensagem ", 0) == 0;
        return n;
    }
    // Message n (from 1) as the e-mail package read it.
    std::map<std::string, std::string> Mensagem(int n) const {
        std::map<std::string, std::string> r;
        std::istringstream s(LerArquivo(FPasta.path + "/msg-" + std::to_string(n) + ".txt"));
        for (std::string l; std::getline(s, l);) {
            const auto tab = l.find('\t');
            if (tab == std::string::npos) continue;
            std::string v;
            for (std::size_t i = tab + 1; i < l.size(); ++i) {
                if (l[i] == '\\' && i + 1 < l.size()) {
                    // The character after a backslash is consumed together with it, so an escaped
                    // backslash followed by 'n' stays a backslash and an 'n' instead of turning
                    // into a line break.
                    const char c = l[++i];
                    v += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
                } else {
                    v += l[i];
                }
            }
            r[l.substr(0, tab)] = v;
        }
        return r;
    }
    // Message n exactly as the server received it.
    std::string Bruta(int n) const { return LerArquivo(FPasta.path + "/msg-" + std::to_string(n) + ".eml"); }

private:
    // Declared before FProcesso, and so destroyed after it: the child process goes first and the
    // folder it writes to afterwards.
    pdvtest::TempDir FPasta{"pdv-smtp-real"};
    std::unique_ptr<pdvtest::ProcessoFilho> FProcesso;
    int FPorta = 0;
};

void Configurar(TFscMail& m, const ServidorSmtpReal& s) {
    m.Host = "127.0.0.1";
    m.Port = s.Porta();
    m.From = "nfe@padaria.com.br";
    m.FromName = "Padaria";
    // A loaded machine gets all the time it needs; only the time-out test
    // sets short ones.
    m.TimeOut = 600'000;
    // The server presents a certificate from the same test PKI, so the TLS cases need this
    // authority to verify it.
    m.PathCABundle = peers::TestPki::Obter().AcPem;
    // This already adds a recipient; a test that wants its own list must call Clear first.
    m.AddAddress("cliente@exemplo.com.br", "Cliente");
    m.Subject = "NFC-e emitida";
    m.Body = "Segue a nota.";
}

// The text repeated up to n characters.
std::string Repetir(const std::string& pedaco, std::size_t n) {
    std::string r;
    while (r.size() < n) r += pedaco;
    // Cuts to exactly n bytes, not characters, so with accented text n must fall between two
    // characters. The 34 bytes of "Padaria Pão & Cia — São José " cut at 120 give three copies and
    // 18 bytes more, ending right after "Cia". An empty pedaco would keep the loop above from
    // ending.
    r.resize(n);
    return r;
}

// ---------------------------------------------------------------------------
// Headers and parts as an independent reader sees them.

TEST(MailServidorReal, CabecalhosLongosEAnexosChegamInteiros) {
    std::string binario;
    // The multiplier is odd, so each run of 256 bytes holds every value once. The counter is long
    // because the product passes 2.3 billion, more than a 32-bit int can hold.
    for (long i = 0; i < 300000; ++i) binario += static_cast<char>((i * 7919) % 256);
    // Lines stay within 78 characters wherever a space allows; a display
    // name with a longer run of plain text keeps it on one line, as the
    // standard lets (up to 998).
    struct Caso {
        const char* nome;
        std::string assunto, remetente, destinatario;
        bool anexos;
        // Upper limit for the longest line of the raw message: 78 where it can be folded or
        // encoded, 998 where an unbroken name stays whole.
        int maiorLinha;
    } casos[] = {
        {"ASCII subject of 1,549 characters with spaces", Repetir("Nota fiscal de consumidor 123 ", 1549), "Padaria",
         "Cliente", false, 78},
        {"ASCII subject of 1,549 characters without spaces", Repetir("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 1549),
         "Padaria", "Cliente", false, 78},
        {"long ASCII display names with spaces", "Assunto curto", Repetir("Padaria e Confeitaria Central ", 240),
         Repetir("Cliente Preferencial da Loja ", 180), false, 78},
        {"long ASCII display names without spaces", "Assunto", Repetir("PadariaConfeitaria", 200),
         Repetir("ClientePreferencial", 150), false, 998},
        // Above a line's limit the name goes as encoded words. Readers
        // differ on the space between two of them (the standard drops it,
        // Python's reader keeps it), so only the lines are checked.
        {"ASCII display name without spaces above a line's limit", "Assunto", Repetir("PadariaConfeitaria", 1500),
         "Cliente", false, 78},
        {"names with quotes, backslashes and commas", "Pedido \"urgente\" \\ 50% off, hoje",
         "Padaria \"Central\" \\ Filial, Centro", "Silva, Maria", false, 78},
        {"accented subject and names, long", Repetir("Emissão de NFC-e nº 1234 — obrigado pela preferência ", 700),
         Repetir("Padaria Pão & Cia — São José ", 120), "João Conceição", false, 78},
        {"attachments beside text and HTML", "Nota fiscal", "Padaria", "Cliente", true, 78},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A fresh server for each case, so its message is number 1 and its events are those of
        // this case alone.
        ServidorSmtpReal servidor;
        TFscMail mail;
        Configurar(mail, servidor);
        // Drops the recipient that Configurar added, or the message would have two and
        // "to.quantos" would not be 1. Sender address and connection stay.
        mail.Clear();
        mail.FromName = c.remetente;
        mail.AddAddress("cliente@exemplo.com.br", c.destinatario);
        mail.AddCC("contador@exemplo.com.br");
        mail.AddBCC("arquivo@padaria.com.br");
        mail.Subject = c.assunto;
        mail.Body = "Segue a nota fiscal.\r\nLinha dois.";
        if (c.anexos) {
            mail.Body = "<p>Segue a <b>NF-e</b>.</p>";
            mail.AltBody = "Segue a NF-e.";
            std::istringstream xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc>ç</nfeProc>");
            // Both streams end with this block, before Send runs, so AddAttachment must have taken
            // their content by then.
            mail.AddAttachment(xml, "35240611222333000181650010000012341123456782-nfe.xml");
            std::istringstream bin(binario);
            mail.AddAttachment(bin, "relatório de vendas.pdf");
        }
        ASSERT_NO_THROW(mail.Send());
        ASSERT_EQ(servidor.Mensagens(), 1) << servidor.EventosJuntos();
        // Not const, because operator[] inserts a missing key as an empty string. A missing
        // "maior_linha" makes stoi throw, so an absent report cannot pass for a good one.
        auto m = servidor.Mensagem(1);
        EXPECT_EQ(m["defeitos"], "");
        EXPECT_LE(std::stoi(m["maior_linha"]), c.maiorLinha);
        EXPECT_EQ(m["lf_isolado"], "0");
        EXPECT_EQ(m["subject"], c.assunto);
        // Skips the name of 1500 characters, the one sent as encoded words, for the reason given
        // at its case.
        if (c.remetente.size() < 998) {
            // The name with spaces is 240 bytes, exactly eight copies of a 30-byte text, so it
            // ends in a space that must come back too.
            EXPECT_EQ(m["from.0.nome"], c.remetente);
        }
        EXPECT_EQ(m["from.0.endereco"], "nfe@padaria.com.br");
        EXPECT_EQ(m["to.quantos"], "1");
        EXPECT_EQ(m["to.0.nome"], c.destinatario);
        EXPECT_EQ(m["to.0.endereco"], "cliente@exemplo.com.br");
        EXPECT_EQ(m["cc.0.endereco"], "contador@exemplo.com.br");
        // Uses count because operator[] would create the key. The hidden recipient must be in the
        // envelope, yet neither as a header nor anywhere in the raw message.
        EXPECT_EQ(m.count("bcc.quantos"), 0u);
        EXPECT_EQ(m["envelope.para"], "cliente@exemplo.com.br contador@exemplo.com.br arquivo@padaria.com.br");
        EXPECT_EQ(servidor.Bruta(1).find("arquivo@padaria.com.br"), std::string::npos);
        if (c.anexos) {
            EXPECT_EQ(m["texto"], "Segue a NF-e.");
            EXPECT_EQ(m["html"], "<p>Segue a <b>NF-e</b>.</p>");
            EXPECT_EQ(m["anexos"], "2");
            EXPECT_EQ(m["anexo.0.nome"], "35240611222333000181650010000012341123456782-nfe.xml");
            EXPECT_EQ(m["anexo.0.tipo"], "application/xml");
            EXPECT_EQ(m["anexo.0.sha256"],
                      Sha256Hex("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc>ç</nfeProc>"));
            EXPECT_EQ(m["anexo.1.nome"], "relatório de vendas.pdf");
            // The content is arbitrary bytes, so the type can only have come from the extension of
            // the file name.
            EXPECT_EQ(m["anexo.1.tipo"], "application/pdf");
            EXPECT_EQ(m["anexo.1.sha256"], Sha256Hex(binario));
        } else {
            EXPECT_EQ(m["texto"], "Segue a nota fiscal.\r\nLinha dois.");
            EXPECT_EQ(m["anexos"], "0");
        }
    }
}

// ---------------------------------------------------------------------------
// Credentials: only over TLS unless allowed, and never left unused.

TEST(MailServidorReal, CredenciaisSoComTLSESoOndeServem) {
    struct Caso {
        const char* nome;
        // Options of the script. "--auth" takes user and password joined by a colon, and "--tirar"
        // removes the named offer from the server's reply, as something between client and server
        // could do.
        std::vector<std::string> servidor;
        std::function<void(TFscMail&)> ajustar;
        bool envia;
        std::string erro;                 // part of the message of a refused send
        std::vector<std::string> eventos;   // events the server must have seen
        // Matters as much as the error text: a send could fail with the right message after the
        // password had already gone out, and only the server's record would show it.
        std::vector<std::string> nunca;     // events it must not have seen
    };
    // Leaves the security settings untouched, so the cases that use it directly show the default
    // behaviour: TLS is taken when offered, and without it the credentials stay home.
    const auto comCredenciais = [](TFscMail& m) {
        m.Username = kUsuario;
        m.Password = kSenha;
    };
    const Caso casos[] = {
        {"STARTTLS offered, AUTH after it: TLS taken without asking",
         {"--tls", "--auth", kUsuario + ":" + kSenha},
         comCredenciais, true, "", {"starttls", "auth tls=1", "autenticado " + kUsuario}, {"auth tls=0"}},
        {"TLS from the first byte",
         {"--tls-implicito", "--auth", kUsuario + ":" + kSenha},
         [&](TFscMail& m) {
             comCredenciais(m);
             m.SetSSL = true;
         },
         true, "", {"auth tls=1", "autenticado " + kUsuario}, {"auth tls=0"}},
        {"STARTTLS offer stripped: the password never goes plain",
         {"--tls", "--auth", kUsuario + ":" + kSenha, "--auth-sem-tls", "--tirar", "STARTTLS"},
         comCredenciais, false, "não oferece conexão segura (STARTTLS); usuário e senha não são enviados sem criptografia",
         {"sessao"}, {"auth", "mensagem"}},
        {"STARTTLS offer stripped, the plain link allowed by the setting",
         {"--tls", "--auth", kUsuario + ":" + kSenha, "--auth-sem-tls", "--tirar", "STARTTLS"},
         [&](TFscMail& m) {
             comCredenciais(m);
             m.PermitirAutenticacaoSemCriptografia = true;
         },
         true, "", {"auth tls=0", "autenticado " + kUsuario}, {}},
        {"STARTTLS required by SetTLS and stripped",
         {"--tls", "--tirar", "STARTTLS"},
         [](TFscMail& m) { m.SetTLS = true; },
         false, "não oferece conexão segura (STARTTLS)", {"sessao"}, {"mensagem"}},
        {"no credentials, STARTTLS stripped: the message goes plain",
         {"--tls", "--tirar", "STARTTLS"}, [](TFscMail&) {}, true, "", {"mensagem 1"}, {"starttls"}},
        {"server with TLS but no AUTH: credentials cannot be used",
         {"--tls"}, comCredenciais, false,
         "não oferece autenticação (AUTH); a mensagem não foi enviada sem as credenciais informadas",
         {"starttls"}, {"auth", "mensagem"}},
        {"server with neither, plain link allowed: still no AUTH",
         {}, [&](TFscMail& m) {
             comCredenciais(m);
             m.PermitirAutenticacaoSemCriptografia = true;
         },
         false, "não oferece autenticação (AUTH)", {"sessao"}, {"auth", "mensagem"}},
        {"wrong password",
         {"--tls", "--auth", kUsuario + ":" + kSenha},
         [](TFscMail& m) {
             m.Username = kUsuario;
             m.Password = "senha-errada-987";
         },
         false, "usuário ou senha recusados pelo servidor de e-mail: 535", {"auth tls=1"}, {"autenticado", "mensagem"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorSmtpReal servidor(c.servidor);
        TFscMail mail;
        Configurar(mail, servidor);
        c.ajustar(mail);
        // Stays empty when Send succeeds. A case that should have been refused then fails below,
        // since an empty text cannot contain the expected part.
        std::string erro;
        try {
            mail.Send();
        } catch (const EMailException& e) {
            erro = e.what();
        }
        if (c.envia) {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(servidor.Mensagens(), 1);
        } else {
            EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
            EXPECT_EQ(servidor.Mensagens(), 0);
        }
        // Both passwords are searched for in every case, whatever the reason of the failure.
        EXPECT_EQ(erro.find(kSenha), std::string::npos);
        EXPECT_EQ(erro.find("senha-errada-987"), std::string::npos);
        for (const auto& e : c.eventos) EXPECT_TRUE(servidor.TemEvento(e)) << e << " | " << servidor.EventosJuntos();
        for (const auto& e : c.nunca) EXPECT_FALSE(servidor.TemEvento(e)) << e << " | " << servidor.EventosJuntos();
    }
}

// ---------------------------------------------------------------------------
// Refusals carry the server's code and text; 4xx reads as temporary, 5xx as
// permanent.

TEST(MailServidorReal, RecusasTrazemCodigoETextoDoServidor) {
    struct Caso {
        const char* nome;
        std::vector<std::string> servidor;
        int codigo;
        // The reply without its three-digit code, which is expected separately in CodigoSMTP; the
        // enhanced code such as 4.3.0 stays part of the text.
        std::string texto;
    };
    // "--responder" names a command and the reply to give it, so each case is refused at a
    // different stage of the dialogue. The last one needs no such option: Configurar sets no
    // credentials, and the refusal is the server's own.
    const Caso casos[] = {
        {"sender refused for now", {"--responder", "MAIL=451 4.3.0 Tente mais tarde"}, 451, "4.3.0 Tente mais tarde"},
        {"mailbox busy", {"--responder", "RCPT=450 4.2.0 Caixa ocupada"}, 450, "4.2.0 Caixa ocupada"},
        {"unknown mailbox", {"--responder", "RCPT=550 5.1.1 Caixa inexistente"}, 550, "5.1.1 Caixa inexistente"},
        {"message refused after its data", {"--responder", "DATA=554 5.7.1 Mensagem recusada"}, 554,
         "5.7.1 Mensagem recusada"},
        {"no room after its data", {"--responder", "DATA=452 4.3.1 Sem espaco"}, 452, "4.3.1 Sem espaco"},
        {"authentication required, none given", {"--tls", "--auth", kUsuario + ":" + kSenha}, 530,
         "5.7.0 Authentication required"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorSmtpReal servidor(c.servidor);
        TFscMail mail;
        Configurar(mail, servidor);
        try {
            mail.Send();
            ADD_FAILURE() << "enviou";
        } catch (const EMailException& e) {
            EXPECT_EQ(e.CodigoSMTP(), c.codigo) << e.what();
            EXPECT_EQ(e.RespostaSMTP(), c.texto) << e.what();
            // Code 451 gives "recusa temporária do servidor de e-mail: 451 4.3.0 Tente mais
            // tarde", and 550 gives "recusa permanente" with its own text. The split is at 500.
            const std::string esperado = std::string(c.codigo < 500 ? "recusa temporária" : "recusa permanente") +
                                         " do servidor de e-mail: " + std::to_string(c.codigo) + " " + c.texto;
            EXPECT_NE(std::string(e.what()).find(esperado), std::string::npos) << e.what();
        }
        EXPECT_EQ(servidor.Mensagens(), 0);
    }
}

// ---------------------------------------------------------------------------
// TimeOut bounds each wait, not the whole transfer.

TEST(MailServidorReal, TempoLimiteEhDeEsperaNaoDaTransferenciaInteira) {
    {
        // Five replies of 1 s each: about 5 s in all, each wait well within
        // the 4 s time-out, also on a loaded machine.
        ServidorSmtpReal servidor({"--atraso", "MAIL=1000", "--atraso", "RCPT=1000", "--atraso", "DATA=1000"});
        TFscMail mail;
        Configurar(mail, servidor);
        mail.TimeOut = 4000;
        // The two extra recipients make three RCPT commands, which with MAIL and DATA are the five
        // delayed replies. Without them the total would be 3 s, and a limit on the whole transfer
        // would also pass.
        mail.AddCC("contador@exemplo.com.br");
        mail.AddBCC("arquivo@padaria.com.br");
        EXPECT_NO_THROW(mail.Send());
        EXPECT_EQ(servidor.Mensagens(), 1);
    }
    {
        // A server that stops answering fails the send at the time-out.
        ServidorSmtpReal servidor({"--atraso", "DATA=8000"});
        TFscMail mail;
        Configurar(mail, servidor);
        // The delay of 8 s is far above this limit, so a slow machine cannot turn the expected
        // time-out into a success.
        mail.TimeOut = 1000;
        try {
            mail.Send();
            ADD_FAILURE() << "enviou";
        } catch (const EMailException& e) {
            EXPECT_EQ(e.InternalErrorCode(), CURLE_OPERATION_TIMEDOUT) << e.what();
            EXPECT_NE(std::string(e.what()).find("tempo limite esgotado"), std::string::npos) << e.what();
        }
    }
}

// ---------------------------------------------------------------------------
// Without UseThread the outcome handlers run before Send returns or raises.

TEST(MailServidorReal, EventosSemThreadDeEnvio) {
    ServidorSmtpReal servidor({"--responder", "RCPT=550 5.1.1 Caixa inexistente"});
    ServidorSmtpReal aceita;
    for (const bool recusado : {false, true}) {
        SCOPED_TRACE(recusado ? "refused" : "accepted");
        TFscMail mail;
        // Configurar leaves UseThread alone, so the handlers run during Send and a plain counter
        // and vector are enough.
        Configurar(mail, recusado ? servidor : aceita);
        int enviados = 0;
        std::vector<std::string> erros;
        mail.OnMailSent = [&] { ++enviados; };
        mail.OnMailException = [&](const std::string& e) { erros.push_back(e); };
        std::string lancado;
        try {
            mail.Send();
        } catch (const EMailException& e) {
            lancado = e.what();
            // The handler already ran when Send raised.
            EXPECT_EQ(erros.size(), 1u);
        }
        if (recusado) {
            EXPECT_EQ(enviados, 0);
            ASSERT_EQ(erros.size(), 1u);
            // The handler and the exception must carry the same text, so a caller may rely on
            // either one.
            EXPECT_EQ(erros[0], lancado);
            EXPECT_NE(lancado.find("550 5.1.1 Caixa inexistente"), std::string::npos) << lancado;
        } else {
            EXPECT_EQ(enviados, 1);
            EXPECT_TRUE(erros.empty());
            // The accepting server gets a single send in this test, so its count is exact; the
            // refused one goes to the other server.
            EXPECT_EQ(aceita.Mensagens(), 1);
        }
    }
}

} // namespace
