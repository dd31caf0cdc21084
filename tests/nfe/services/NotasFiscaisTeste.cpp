// The invoice collection: loading, naming, saving, signing checks,
// validation and verification messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <typeinfo>
#include <sstream>

#include "core/Files.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeLayoutTXT.h"
#include "nfe/services/FscNFeConsulta.h"
#include "receipt/FscNFeDANFEClass.h"
#include "tests/nfe/services/LoopbackAutorizacao.h"

namespace nfe::teste {
namespace {

using nfe_teste::Elemento;

// A stream buffer that takes only its first bytes, as a full disk would.
class TBufferLimitado : public std::streambuf {
public:
    // No put area is set up, so each character written reaches overflow one at a time and the
    // limit holds to the exact byte.
    explicit TBufferLimitado(std::size_t limite) : FLimite(limite) {}
    std::string recebido;

protected:
    // Returning eof is how a stream buffer reports that it can't take a character; the
    // std::ostream above it then goes into a failed state, which a caller can see.
    int_type overflow(int_type c) override {
        // A call with eof carries no character to store, so it is answered with success and uses
        // none of the limit.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        // The size is tested before the append, so recebido never grows beyond FLimite: with a
        // limit of 100, the 101st character is refused and the first 100 stay readable.
        if (recebido.size() >= FLimite) return traits_type::eof();
        recebido += traits_type::to_char_type(c);
        return c;
    }

private:
    std::size_t FLimite;
};

class NotasFiscaisTeste : public LoopbackAutorizacao {
protected:
    // An nfeProc of a signed invoice with a protocol of its key.
    static std::string NFeProcDe(NotaFiscal& nota) {
        // The invoice must be signed before this is called: the signed text, the key and the
        // digest are all read from it here. Only the NFe element goes into the wrapper, so that
        // nothing standing before it in the signed text, such as an XML declaration, ends up
        // nested inside.
        const std::string xml = nota.XMLAssinado();
        return "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + Elemento(xml, "NFe") +
               "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP</verAplic><chNFe>" + nota.NumID() +
               "</chNFe><dhRecbto>2024-06-10T10:15:00-03:00</dhRecbto><nProt>135240000000001</nProt><digVal>" +
               nota.NFe().signature.DigestValue +
               "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
    }
};

TEST_F(NotasFiscaisTeste, CarregaUmaOuVariasNotasDeUmTexto) {
    NotaFiscal& a = NovaNota(55, 201);
    NotaFiscal& b = NovaNota(55, 202);
    comp.NotasFiscais().Assinar();
    // Keys and texts are copied out as strings before the loop, because its Clear empties the
    // collection that a and b refer into. After that point neither reference may be used.
    const std::string chaveA = a.NumID(), chaveB = b.NumID();
    const std::string procA = NFeProcDe(a), procB = NFeProcDe(b);
    const std::string nfeA = Elemento(a.XMLAssinado(), "NFe"), nfeB = Elemento(b.XMLAssinado(), "NFe");

    // The keys are listed in the order of the invoices in the text; both their number and their
    // order are checked after the load.
    struct Caso {
        const char* nome;
        std::string texto;
        std::vector<std::string> chaves;
    };
    const std::vector<Caso> casos = {
        {"dois nfeProc", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + procA + "\r\n" + procB, {chaveA, chaveB}},
        {"dois NFe", nfeA + nfeB, {chaveA, chaveB}},
        // A bare NFe before a wrapper is an invoice of its own.
        {"NFe e nfeProc", nfeA + procB, {chaveA, chaveB}},
        {"nfeProc e NFe", procA + nfeB, {chaveA, chaveB}},
        // What may stand around the invoices: a byte-order mark, comments
        // and blanks after the last one.
        {"BOM e comentário no fim", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + procA +
                                        "\r\n<!-- fim -->\r\n\r\n",
         {chaveA}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Loading adds to what the collection already holds, so it is emptied before each case to
        // make Count speak of this text alone.
        comp.NotasFiscais().Clear();
        EXPECT_TRUE(comp.NotasFiscais().LoadFromString(c.texto));
        // An ASSERT, since the loop below indexes Items by the expected number of keys and must
        // not run past what was loaded.
        ASSERT_EQ(comp.NotasFiscais().Count(), static_cast<int>(c.chaves.size()));
        for (size_t i = 0; i < c.chaves.size(); ++i) {
            NotaFiscal& n = comp.NotasFiscais().Items(static_cast<int>(i));
            EXPECT_EQ(n.NumID(), c.chaves[i]);
            EXPECT_FALSE(n.XMLAssinado().empty());
            // The digest covers the signed content, so a signature that still verifies shows that
            // cutting the invoice out of a longer text left that content intact.
            EXPECT_TRUE(n.VerificarAssinatura()) << n.ErroValidacao();
        }
    }

    // Loaded from nfeProc: authorised, and only the NFe is validated.
    comp.NotasFiscais().Clear();
    ASSERT_TRUE(comp.NotasFiscais().LoadFromString(procA));
    EXPECT_TRUE(comp.NotasFiscais().Items(0).Confirmada());
    EXPECT_NO_THROW(comp.NotasFiscais().Items(0).Validar());
}

// Every way a load can fail raises EFscNFeException, the one type the
// README names, with a Portuguese message saying why, and adds none of the
// text's invoices: from a text, a stream and a file alike.
TEST_F(NotasFiscaisTeste, CadaFalhaDeCargaLevantaEFscNFeException) {
    NotaFiscal& a = NovaNota(55, 230);
    NotaFiscal& b = NovaNota(55, 231);
    comp.NotasFiscais().Assinar();
    const std::string chave = a.NumID(), chaveB = b.NumID();
    const std::string nfeA = Elemento(a.XMLAssinado(), "NFe"), procB = NFeProcDe(b);
    // Swaps the first occurrence of de for para in a copy of the text. A piece that isn't found is
    // recorded as a failure, so a case can't quietly go on with an unaltered invoice after the
    // writer's output changes.
    const auto trocar = [](std::string t, const std::string& de, const std::string& para) {
        const size_t p = t.find(de);
        EXPECT_NE(p, std::string::npos) << de;
        return p == std::string::npos ? t : t.replace(p, de.size(), para);
    };
    struct Caso {
        const char* nome;
        std::string texto;
        std::string motivo;   // what the message says, after "Nenhuma NF-e carregada...: " or the reader's title
    };
    const std::string vazio = "o texto está vazio.", naoXML = "o texto não é um documento XML.";
    const std::string leitura = "XML da NF-e com problemas de leitura:";
    // Only the beginning of this message is compared, because the position that follows depends on
    // the generated text. The same goes for the reader's title in leitura, while the other reasons
    // are compared whole.
    const std::string malFormado = "documento XML mal formado, linha ";   // then where
    // The texts with NUL bytes give their length explicitly, since a plain literal would end at
    // the first NUL; the UTF-16 one has 2 bytes of mark and 5 characters of 2 bytes, 12 in all. In
    // the protocol case, 30 characters from "<protNFe" end inside the "<infProt>" tag, so the NFe
    // before it is whole and only the wrapper is broken.
    const Caso casos[] = {
        {"vazio", "", vazio},
        {"só brancos", " \r\n\t ", vazio},
        {"só a marca de ordem dos bytes", "\xEF\xBB\xBF", vazio},
        {"não é XML", "isto não é uma nota fiscal", naoXML},
        {"bytes quaisquer", std::string("\x00\x01\x02\xFF\xFE", 5), naoXML},
        {"UTF-16", std::string("\xFF\xFE<\0N\0F\0e\0>\0", 12), naoXML},
        {"CT-e",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cteProc xmlns=\"http://www.portalfiscal.inf.br/cte\" "
         "versao=\"4.00\"><CTe><infCte Id=\"CTe35171106157250000116570010000001001123456781\" versao=\"4.00\">"
         "</infCte></CTe></cteProc>",
         "o documento é <cteProc>, não uma NF-e (NFe, nfeProc ou procNFe)."},
        {"evento da NF-e",
         "<procEventoNFe versao=\"1.00\"><evento><infEvento Id=\"ID110111" + chave + "01\"><chNFe>" + chave +
             "</chNFe></infEvento></evento></procEventoNFe>",
         "o documento é <procEventoNFe>, não uma NF-e (NFe, nfeProc ou procNFe)."},
        {"resposta de consulta",
         "<retConsSitNFe versao=\"4.00\"><cStat>100</cStat><protNFe versao=\"4.00\"><infProt><chNFe>" + chave +
             "</chNFe></infProt></protNFe></retConsSitNFe>",
         "o documento é <retConsSitNFe>, não uma NF-e (NFe, nfeProc ou procNFe)."},
        {"comentário e outro documento", "<!-- <NFe> --><outro/>", "o documento é <outro>, não uma NF-e (NFe, nfeProc ou procNFe)."},
        {"NFe cortada", nfeA.substr(0, nfeA.size() / 2),
         "o documento <NFe> acaba antes do fim da NFe (</NFe>); o texto está incompleto."},
        {"nfeProc cortado", procB.substr(0, procB.size() / 2),
         "o documento <nfeProc> acaba antes do fim da NFe (</NFe>); o texto está incompleto."},
        // Cut short after a whole NFe: not well-formed, and the message says
        // where the text stops.
        {"nfeProc cortado no protocolo", procB.substr(0, procB.find("<protNFe") + 30), malFormado},
        {"NFe e depois um protocolo solto", nfeA + "<protNFe versao=\"4.00\"><infProt><chNFe>" + chave, malFormado},
        {"segunda nota cortada", nfeA + procB.substr(0, procB.size() / 2), malFormado},
        {"infNFe sem Id", trocar(nfeA, " Id=\"NFe" + chave + "\"", ""), leitura + "\nNão encontrei o atributo: Id"},
        {"NFe sem infNFe", "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"></NFe>",
         leitura + "\nNão encontrei o atributo: Id"},
        {"infNFe sem versao", trocar(nfeA, "<infNFe versao=\"4.00\"", "<infNFe"),
         leitura + "\nNão encontrei o atributo: versao"},
        {"código fora da tabela", trocar(nfeA, "<tpNF>1</tpNF>", "<tpNF>7</tpNF>"), leitura},
        {"data que não é data", trocar(nfeA, "<dhEmi>20", "<dhEmi>XX"), leitura},
        {"número de item que não é número", trocar(nfeA, "nItem=\"1\"", "nItem=\"um\""), leitura},
    };
    // One invoice loaded before: it stays, alone.
    comp.NotasFiscais().Clear();
    ASSERT_TRUE(comp.NotasFiscais().LoadFromString(procB));
    const std::string arquivo = pasta / "carga.xml";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EscreverArquivo(arquivo, c.texto);
        // The same text goes in by all three entrances, so that type, message and untouched
        // collection are compared for each of them.
        for (const char* como : {"texto", "fluxo", "arquivo"}) {
            SCOPED_TRACE(como);
            // Built anew for each entrance, so reading starts at the first byte and not where an
            // earlier load left off.
            std::istringstream fluxo(c.texto);
            try {
                if (std::string(como) == "texto") comp.NotasFiscais().LoadFromString(c.texto);
                if (std::string(como) == "fluxo") comp.NotasFiscais().LoadFromStream(fluxo);
                if (std::string(como) == "arquivo") comp.NotasFiscais().LoadFromFile(arquivo);
                // Reached only when the load returned normally. It records the failure without
                // throwing, so the handler below isn't entered and the collection is still
                // checked.
                ADD_FAILURE() << "carregou";
            } catch (const std::exception& e) {
                // The handler takes any std::exception so that a wrong type is reported here
                // instead of ending the test. typeid on the reference gives the dynamic type, so a
                // class derived from EFscNFeException would be rejected as well.
                EXPECT_EQ(typeid(e), typeid(EFscNFeException)) << e.what();
                const std::string msg = e.what();
                // Only a load from a file names its origin: "Nenhuma NF-e carregada do arquivo
                // <path>: ...", against "Nenhuma NF-e carregada: ..." for a text or a stream.
                const std::string origem = std::string(como) == "arquivo" ? " do arquivo " + arquivo : "";
                // Three ways to compare: the reader's messages start with their own title and have
                // no "Nenhuma NF-e carregada" in front, a badly formed text is matched up to its
                // line number, and the rest must match to the last character.
                if (c.motivo.starts_with(leitura))
                    EXPECT_TRUE(msg.starts_with(c.motivo)) << msg;
                else if (c.motivo == malFormado)
                    EXPECT_TRUE(msg.starts_with("Nenhuma NF-e carregada" + origem + ": " + c.motivo)) << msg;
                else
                    EXPECT_EQ(msg, "Nenhuma NF-e carregada" + origem + ": " + c.motivo);
            }
            // Checked after each entrance, not once per case, so a load that leaves part of its
            // text behind is pinned to the call that did it. The text with one good and one cut
            // invoice depends on this: its first invoice must not stay either.
            ASSERT_EQ(comp.NotasFiscais().Count(), 1);
            EXPECT_EQ(comp.NotasFiscais().Items(0).NumID(), chaveB);
        }
    }
    // A file that cannot be read: missing, or a folder.
    for (const std::string& caminho : {pasta / "nao-existe.xml", pasta.Caminho()}) {
        try {
            comp.NotasFiscais().LoadFromFile(caminho);
            ADD_FAILURE() << caminho;
        } catch (const std::exception& e) {
            EXPECT_EQ(typeid(e), typeid(EFscNFeException));
            EXPECT_EQ(std::string(e.what()),
                      "Nenhuma NF-e carregada do arquivo " + caminho + ": não foi possível ler o arquivo.");
        }
    }
    // The invoice loaded at the start is still the only one after the unreadable paths too.
    EXPECT_EQ(comp.NotasFiscais().Count(), 1);
}

TEST_F(NotasFiscaisTeste, XMLOriginalDecideSeEstaAssinada) {
    NotaFiscal& nota = NovaNota(55, 203);
    // A text with a Signature element counts as signed, whatever the element holds: it comes back
    // from XMLAssinado although nothing was signed here.
    nota.SetXMLOriginal("<NFe><Signature/></NFe>");
    EXPECT_EQ(nota.XMLAssinado().find("<Signature/>") != std::string::npos, true);
    // rfind with position 0 can match only at the start, so this tests a prefix; the text was set
    // without a declaration and gets one in front. The same idiom is used for the other prefix
    // checks below.
    EXPECT_EQ(nota.XMLOriginal().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    nota.SetXMLOriginal("<NFe/>");
    // Clearing the signed text must not take the original with it; the next line still finds the
    // unsigned document there.
    nota.SetXMLAssinado("");
    EXPECT_TRUE(nota.XMLOriginal().find("<NFe/>") != std::string::npos);
}

TEST_F(NotasFiscaisTeste, CertificadoDeOutraEmpresaNaoAssina) {
    // The certificate is changed before the invoice is created and signed, so the CNPJ of the
    // issuer and that of the certificate disagree when Assinar compares them.
    comp.Configuracoes().Certificados().SetArquivoPFX(peers::TestPki::Obter().OutraEmpresaPfx);
    NotaFiscal& nota = NovaNota(55, 204);
    try {
        nota.Assinar();
        ADD_FAILURE() << "assinou com o certificado de outra empresa";
    } catch (const EFscDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "O CNPJ do Documento é diferente do CNPJ do Certificado Digital (documento: " +
                                             nota.NFe().Emit.CNPJCPF + ", certificado: " +
                                             peers::TestPki::CNPJOutraEmpresa + ")");
    }
    // A refused signature leaves no trace: no XML was stored and no digest filled in, so the
    // invoice can't be taken for a signed one.
    EXPECT_EQ(nota.XMLOriginal(), "");
    EXPECT_TRUE(nota.NFe().signature.DigestValue.empty());
}

TEST_F(NotasFiscaisTeste, ValidacaoDoSchemaComMensagemCurtaOuCompleta) {
    NotaFiscal& nota = NovaNota(55, 205);
    // Emptied before Assinar so that the signed XML itself carries the invalid field; the
    // signature is in order and it is the schema that must object.
    nota.NFe().Ide.natOp = "";
    nota.Assinar();
    for (bool completa : {true, false}) {
        // The setting picks only which of the two messages the exception carries. Both stay
        // readable on the invoice in either round, as the checks below show.
        comp.Configuracoes().Geral().SetExibirErroSchema(completa);
        try {
            nota.Validar();
            ADD_FAILURE() << "schema aceitou natOp vazio";
        } catch (const EFscNFeException& e) {
            // The number is said to be the invoice's, and its key is given.
            EXPECT_EQ(nota.ErroValidacao().rfind("Falha na validação dos dados da nota: 205 (número da nota; chave " +
                                                     nota.NumID() + ")\r\n",
                                                 0),
                      0u)
                << nota.ErroValidacao();
            // The full message is the short one, a line break and then the details, so natOp is
            // looked for in the full one only.
            EXPECT_EQ(nota.ErroValidacaoCompleto().rfind(nota.ErroValidacao() + "\r\n", 0), 0u);
            EXPECT_NE(nota.ErroValidacaoCompleto().find("natOp"), std::string::npos);
            EXPECT_EQ(e.what(), completa ? nota.ErroValidacaoCompleto() : nota.ErroValidacao());
        }
    }
}

TEST_F(NotasFiscaisTeste, VerificacaoDaAssinatura) {
    std::string erros;
    // An empty collection counts as a failed check, not as one with nothing wrong, and the reason
    // goes into the out parameter.
    EXPECT_FALSE(comp.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_EQ(erros, "Nenhuma NFe carregada");

    NotaFiscal& boa = NovaNota(55, 206);
    NotaFiscal& alterada = NovaNota(55, 207);
    comp.NotasFiscais().Assinar();
    std::string xml = alterada.XMLAssinado();
    // The number is changed after signing, so the digest no longer fits the content.
    // "<nNF>207</nNF>" has 5 + 3 + 6 = 14 characters, the length that is replaced.
    xml.replace(xml.find("<nNF>207</nNF>"), 14, "<nNF>208</nNF>");
    alterada.SetXMLOriginal(xml);
    // One altered invoice is enough for the whole collection to answer false, while the untouched
    // one still verifies by itself.
    EXPECT_FALSE(comp.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_TRUE(boa.VerificarAssinatura());
    // erros still held "Nenhuma NFe carregada" from the first call, so finding the new message at
    // position 0 also shows that the call replaces the old text. The message names 207, although
    // the altered text now says 208.
    EXPECT_EQ(erros.rfind("Falha na validação da assinatura da nota: 207\r\n", 0), 0u) << erros;
}

TEST_F(NotasFiscaisTeste, NomesEGravacao) {
    NotaFiscal& sem = NovaNota(55, 208);
    try {
        // The default file name is made from the key, and an invoice whose XML hasn't been
        // generated has none yet, so there is nothing to name the file after.
        sem.CalcularNomeArquivoCompleto();
        ADD_FAILURE() << "nome sem chave";
    } catch (const EFscNFeException& e) {
        EXPECT_STREQ(e.what(), "ID Inválido. Impossível Salvar XML");
    }
    // A name that is already a full path wins: the folder given beside it is ignored, and no key
    // is needed.
    EXPECT_EQ(sem.CalcularNomeArquivoCompleto("/algum/lugar/nota.xml", pasta / "outra"), "/algum/lugar/nota.xml");

    NovaNota(55, 209);
    // Generates both invoices at once, the earlier one without a key included, so that each has
    // the key its file is named after.
    comp.NotasFiscais().GerarNFe();
    // One file name for two invoices: each goes to its own key name there.
    ASSERT_TRUE(comp.NotasFiscais().GravarXML(pasta / "gravadas/unica.xml"));
    for (int i = 0; i < 2; ++i) {
        const std::string chave = comp.NotasFiscais().Items(i).NumID();
        EXPECT_TRUE(core::FileExists(pasta / ("gravadas/" + chave + "-nfe.xml"))) << chave;
    }
    EXPECT_FALSE(core::FileExists(pasta / "gravadas/unica.xml"));

    // The stream must receive the same text that XMLOriginal returns, declaration included.
    std::ostringstream stream;
    EXPECT_TRUE(comp.NotasFiscais().Items(0).GravarStream(stream));
    EXPECT_EQ(stream.str(), comp.NotasFiscais().Items(0).XMLOriginal());
}

// The program's own paths are taken as given, ".." included: an invoice
// loaded from a path that climbs (relative, or absolute with "/../") or
// from a bare name of the working folder is signed and saved over that
// very file, and GravarXML writes where the program says and answers true.
TEST_F(NotasFiscaisTeste, CaminhosDoProprioProgramaComoDados) {
    NotaFiscal& emitida = NovaNota(55, 240);
    // One generated text is used for all three files, so every invoice loaded below has the key
    // kept in chave.
    const std::string gerada = emitida.GerarXML();
    const std::string chave = emitida.NumID();
    for (const char* nome : {"amostras/relativa.xml", "amostras/absoluta.xml", "trabalho/solta.xml"})
        EscreverArquivo(pasta / nome, gerada);
    // Changes the process's working folder for this test and puts the old one back in the
    // destructor, also when an ASSERT leaves early; otherwise relative paths in later tests would
    // start from here. The old path is saved by the member initializer, which runs before the
    // constructor body changes it. The folder must exist by then, since current_path throws if it
    // doesn't.
    struct PastaDeTrabalho {
        std::filesystem::path antes = std::filesystem::current_path();
        explicit PastaDeTrabalho(const std::string& p) { std::filesystem::current_path(p); }
        ~PastaDeTrabalho() { std::filesystem::current_path(antes); }
    } trabalho(pasta / "trabalho");

    // caminho is what the program passes, arquivo the file it must lead to from the working
    // folder: "../amostras/relativa.xml" seen from trabalho is amostras/relativa.xml under pasta.
    struct Carga {
        std::string caminho, arquivo;
    };
    const Carga cargas[] = {
        {"../amostras/relativa.xml", pasta / "amostras/relativa.xml"},
        {pasta / "trabalho/../amostras/absoluta.xml", pasta / "amostras/absoluta.xml"},
        {"solta.xml", pasta / "trabalho/solta.xml"},
    };
    for (const Carga& c : cargas) {
        SCOPED_TRACE(c.caminho);
        comp.NotasFiscais().Clear();
        ASSERT_TRUE(comp.NotasFiscais().LoadFromFile(c.caminho));
        NotaFiscal& nota = comp.NotasFiscais().Items(0);
        // The path is kept exactly as given, not made absolute or shortened, and it is the one the
        // signing below saves to.
        EXPECT_EQ(nota.NomeArq(), c.caminho);
        ASSERT_NO_THROW(nota.Assinar());
        // Assinar writes the file as well. Reading it by its direct path shows that the very file
        // that was loaded has been replaced, and not a copy under another name.
        EXPECT_EQ(LerArquivo(c.arquivo), nota.XMLAssinado());
        EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
    }

    // This is the last invoice loaded, the one from solta.xml, now signed.
    NotaFiscal& nota = comp.NotasFiscais().Items(0);
    struct Gravacao {
        std::string nome, pastaDada, arquivo;
    };
    // A name and a folder are joined, a name with its own path needs no folder, and an empty name
    // gives the key: "" with "../out4/" becomes out4/<chave>-nfe.xml.
    const Gravacao gravacoes[] = {
        {"regravada.xml", "../out", pasta / "out/regravada.xml"},
        {"regravada.xml", pasta / "trabalho/../out2", pasta / "out2/regravada.xml"},
        {"../out3/nome.xml", "", pasta / "out3/nome.xml"},
        {"", "../out4/", pasta / ("out4/" + chave + "-nfe.xml")},
    };
    for (const Gravacao& g : gravacoes) {
        SCOPED_TRACE(g.nome + " em " + g.pastaDada);
        EXPECT_TRUE(nota.GravarXML(g.nome, g.pastaDada));
        EXPECT_EQ(LerArquivo(g.arquivo), nota.XMLOriginal());
    }
    // The collection is given only a folder, marked by the closing slash, so its single invoice is
    // saved there under its key name.
    EXPECT_TRUE(comp.NotasFiscais().GravarXML("../out5/"));
    EXPECT_EQ(LerArquivo(pasta / ("out5/" + chave + "-nfe.xml")), nota.XMLOriginal());
}

// A name built from a document's data stays in its folder: an invoice
// queried alone is saved under the key of its Id in the invoice folder, and
// an Id that climbs out is refused, nothing written outside.
TEST_F(NotasFiscaisTeste, NomeFeitoDoIdFicaNaPastaDasNotas) {
    NotaFiscal& emitida = NovaNota(55, 241);
    const std::string xml = emitida.GerarXML();
    const std::string chave = emitida.NumID();
    // Built straight from a text and the component, without being added to the collection.
    TNotaConsultaAvulsa boa(comp, xml);
    EXPECT_TRUE(boa.GravarXML());
    EXPECT_EQ(boa.CalcularNomeArquivoCompleto(), ArquivoNota(chave));
    const std::string fora = "35/../../../fora";
    std::string estranho = xml;
    // The old Id is cut out whole: Id="NFe has 7 characters and the key follows it. The new value
    // keeps the NFe prefix, so what climbs out is the part used as the file name.
    estranho.replace(estranho.find("Id=\"NFe" + chave), 7 + chave.size(), "Id=\"NFe" + fora);
    TNotaConsultaAvulsa ruim(comp, estranho);
    try {
        ruim.GravarXML();
        ADD_FAILURE() << "gravou";
    } catch (const EFscDFeException& e) {
        // The message shows the name that was refused, built from the Id and the usual suffix,
        // before any folder is joined to it.
        EXPECT_EQ(std::string(e.what()), "Erro ao salvar.\r\nNome de arquivo inválido: " + fora + "-nfe.xml");
    }
    // Looks through the files of the test folder too, in case something was written before the
    // exception was raised.
    for (const std::string& a : pasta.Arquivos()) EXPECT_EQ(a.find("fora"), std::string::npos) << a;
}

// A loaded invoice is saved as it was loaded, whatever shape its text has
// (here a comment and line breaks our writer never makes), by GravarXML and
// by GravarStream into any stream: a memory stream is emptied first, a file
// stream takes the invoice where it stands, and one that does not take all
// of it makes the call false (a memory stream opened for reading only takes
// nothing and keeps what it held).
TEST_F(NotasFiscaisTeste, NotaCarregadaGravadaComoFoiLidaEmQualquerFluxo) {
    NotaFiscal& emitida = NovaNota(55, 211);
    comp.NotasFiscais().Assinar();
    std::string texto = emitida.XMLAssinado();
    // Drops whatever stands before the NFe, the declaration included, so the loader has to supply
    // one; comoLido is therefore the declaration followed by the text exactly as passed in.
    texto = texto.substr(texto.find("<NFe"));
    // Adds a comment and line breaks inside the invoice, which would be lost if saving rebuilt the
    // XML from the fields. Only the preservation of the text is tested, not the signature.
    texto.replace(texto.find("<ide>"), 5, "\n  <!-- emitida por outro sistema -->\n  <ide>");
    const std::string comoLido = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + texto;
    comp.NotasFiscais().Clear();
    ASSERT_TRUE(comp.NotasFiscais().LoadFromString(texto));
    NotaFiscal& nota = comp.NotasFiscais().Items(0);

    ASSERT_TRUE(nota.GravarXML("lida.xml", pasta / "lidas"));
    EXPECT_EQ(LerArquivo(pasta / "lidas/lida.xml"), comoLido);

    // Saving and reading back are separate functions so that a file stream made inside gravar is
    // destroyed, and so flushed and closed, before conteudo reads the file.
    struct Caso {
        const char* nome;
        std::function<bool(NotaFiscal&)> gravar;
        std::function<std::string()> conteudo;   // what the stream holds afterwards
        bool ok;
        std::string esperado;
    };
    // Starts with another document in it, which would show up in the result if the stream weren't
    // emptied first. This stream and the ones below are captured by reference, so they are
    // declared before the cases and outlive them.
    std::stringstream memoria("<outro documento>");
    std::stringstream soLeitura(std::ios::in);
    std::stringstream soLeituraComTexto("<antes>", std::ios::in);
    // The expected text of its case is the first 100 characters of comoLido, so the limit here and
    // the length there must be changed together.
    TBufferLimitado cheio(100);
    const Caso casos[] = {
        {"arquivo novo",
         [&](NotaFiscal& n) {
             std::ofstream f(pasta / "fluxo.xml", std::ios::binary);
             return n.GravarStream(f);
         },
         [&] { return LerArquivo(pasta / "fluxo.xml"); }, true, comoLido},
        {"arquivo com um começo",
         [&](NotaFiscal& n) {
             std::ofstream f(pasta / "lote.xml", std::ios::binary);
             // Written before the invoice and expected to survive: a file stream isn't emptied, so
             // a program can put an invoice inside a larger file.
             f << "<lote>";
             return n.GravarStream(f);
         },
         [&] { return LerArquivo(pasta / "lote.xml"); }, true, "<lote>" + comoLido},
        {"memória vista como std::ostream",
         [&](NotaFiscal& n) {
             // Passed as a plain std::ostream, so it must be recognised as a memory stream by its
             // dynamic type and not by the type it is declared with.
             std::ostream& fluxo = memoria;
             return n.GravarStream(fluxo);
         },
         [&] { return memoria.str(); }, true, comoLido},
        {"arquivo que não abriu",
         [&](NotaFiscal& n) {
             // The folder doesn't exist, so the stream is already in a failed state when it is
             // passed on, and the call must report that.
             std::ofstream f(pasta / "nao-existe/nota.xml", std::ios::binary);
             return n.GravarStream(f);
         },
         [] { return std::string(); }, false, ""},
        {"memória só para leitura", [&](NotaFiscal& n) { return n.GravarStream(soLeitura); },
         [&] { return soLeitura.str(); }, false, ""},
        {"memória só para leitura com texto", [&](NotaFiscal& n) { return n.GravarStream(soLeituraComTexto); },
         [&] { return soLeituraComTexto.str(); }, false, "<antes>"},
        {"fluxo que toma só o começo",
         [&](NotaFiscal& n) {
             std::ostream fluxo(&cheio);
             return n.GravarStream(fluxo);
         },
         [&] { return cheio.recebido; }, false, comoLido.substr(0, 100)},
        {"fluxo sem buffer",
         [&](NotaFiscal& n) {
             // A std::ostream without a buffer has badbit set from the start, so nothing can be
             // written to it.
             std::ostream fluxo(nullptr);
             return n.GravarStream(fluxo);
         },
         [] { return std::string(); }, false, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The saving must come first: conteudo looks at what this call left behind.
        EXPECT_EQ(c.gravar(nota), c.ok);
        EXPECT_EQ(c.conteudo(), c.esperado);
    }
    // Seven saves, four of them refused, leave the invoice's own text as it was loaded.
    EXPECT_EQ(nota.XMLOriginal(), comoLido);
}

TEST_F(NotasFiscaisTeste, TXTNuncaComecaComDeclaracaoXML) {
    // Set before the invoice is created: the TXT form exists for 3.10, while 4.00 is refused, as
    // the next test shows.
    comp.Configuracoes().Geral().SetVersaoDF(TdfeVersaoDF::ve310);
    NotaFiscal& nota = NovaNota(55, 210, 3.1);
    // Generating gives the invoice its key, from which GravarTXT takes the file name when it is
    // passed an empty one.
    nota.GerarXML();
    ASSERT_TRUE(nota.GravarTXT("", pasta / "txt"));
    const std::string arquivo = pasta / ("txt/" + nota.NumID() + "-nfe.txt");
    const std::string txt = LerArquivo(arquivo);
    ASSERT_FALSE(txt.empty());
    EXPECT_NE(txt.rfind("<?xml", 0), 0u) << txt.substr(0, 40);

    ASSERT_TRUE(comp.NotasFiscais().GravarTXT(pasta / "NFe.TXT"));
    const std::string colecao = LerArquivo(pasta / "NFe.TXT");
    // The collection's file opens with a line that gives the number of invoices in it, one here.
    EXPECT_EQ(colecao.rfind("NOTA FISCAL|1\r\n", 0), 0u) << colecao.substr(0, 40);
    comp.NotasFiscais().Clear();
    // With no invoices there is nothing to save, and the answer is false instead of an exception.
    EXPECT_FALSE(comp.NotasFiscais().GravarTXT(pasta / "vazio.TXT"));
}

// The TXT form as saved by the invoice and by the collection, over invoices
// built from real ones. Every record of a 3.10 file is one the layout knows,
// with the layout's number of fields; the texts, the parties, CST 90 and the
// two ways of IPI each land in their own record. A layout without a TXT form
// (4.00) is refused by both saves and nothing is written.
TEST_F(NotasFiscaisTeste, FormaTXTGravadaPelaNotaEPelaColecao) {
    using namespace nfe_teste;
    // Record names of the 3.10 layout and their numbers of fields.
    std::map<std::string, std::set<size_t>> camposDoRegistro;
    // Takes the text after the '>' of each layout line and stores it under the name before its
    // first bar. Without a '>', find gives npos, and npos + 1 wraps to 0, so the whole line is
    // used.
    for (const std::string& linha : core::SplitLines(CarregarLayoutTXT("3.10"))) {
        if (linha.empty()) continue;
        const std::string registro = core::Trim(linha.substr(linha.find('>') + 1));
        // Bars are counted, not fields, and the lines of the file are counted the same way:
        // "A|3.10|<ID>" has 2. A set is kept because one record name may appear in the layout with
        // different counts.
        camposDoRegistro[registro.substr(0, registro.find('|'))].insert(
            static_cast<size_t>(std::count(registro.begin(), registro.end(), '|')));
    }
    const std::string aviso(TGerador::MsgRetiradoDoTXT);
    static constexpr const char* kCNPJEntrega = "11444777000161";

    // IPI of CST 50 of 2.10 on the item, by rate or by unit as the case sets.
    const auto IPI50 = [](TNFe& n) -> TIPI& {
        TIPI& ipi = n.Det[0].Imposto.IPI;
        ipi.CST = TdfeCstIpi::ipi50;
        ipi.cEnq = "999";
        ipi.vIPI = core::Currency::FromDouble(2.1);
        return ipi;
    };

    struct Caso {
        const char* nome;
        std::vector<double> versoes;   // of the invoices of the collection; the first one is built by montar
        std::function<void(TNFe&)> montar;
        std::vector<std::string> registros;   // whole lines the file holds
        std::vector<std::string> ausentes;    // beginnings of lines it never holds
        std::vector<std::string> alertas;     // tags the alert of a value cut for the TXT form names
    };
    const std::vector<Caso> casos = {
        {"texto com barra e quebras de linha",
         {3.1},
         [](TNFe& n) {
             n.Ide.tpAmb = TdfeTipoAmbiente::taProducao;   // the recipient's own name is written
             // If the line break were written as it stands, "H|99|FORJADO" would read as a record
             // of its own. The break and each bar become one space, giving "CLIENTE H 99 FORJADO"
             // inside the E record.
             n.Dest.xNome = "CLIENTE\r\nH|99|FORJADO";
             n.Det[0].infAdProd = "LINHA 1\nLINHA 2";
             n.InfAdic.infCpl = "ANTES|DEPOIS";
         },
         {"E|CLIENTE H 99 FORJADO|9||||cliente@example.com", "H|1|LINHA 1 LINHA 2", "Z||ANTES DEPOIS"},
         {"H|99", "LINHA 2"},
         {"xNome", "infAdProd", "infCpl"}},
        {"entrega e autorizados a obter o XML",
         {3.1},
         [](TNFe& n) {
             // The delivery CNPJ belongs in G02, and the list of those allowed to obtain the XML
             // in GA02 and GA03. The case also requires that the first doesn't turn up among the
             // others.
             n.Entrega.CNPJCPF = kCNPJEntrega;
             n.Entrega.xLgr = "RUA DA ENTREGA";
             n.Entrega.nro = "120";
             n.Entrega.xBairro = "CENTRO";
             n.Entrega.cMun = kSaoPaulo;
             n.Entrega.xMun = "SAO PAULO";
             n.Entrega.UF = "SP";
             // The length of the document decides the record: the CNPJ is expected in GA02 and the
             // CPF, added next, in GA03.
             n.autXML.Add().CNPJCPF = kCNPJEmitente;
             n.autXML.Add().CNPJCPF = kCPFConsumidor;
         },
         {"G|RUA DA ENTREGA|120||CENTRO|3550308|SAO PAULO|SP", "G02|" + std::string(kCNPJEntrega),
          "GA02|" + std::string(kCNPJEmitente), "GA03|" + std::string(kCPFConsumidor)},
         {"GA02|" + std::string(kCNPJEntrega), "G02a|"},
         {}},
        {"ICMS de CST 90",
         {3.1},
         [](TNFe& n) { n.Det[0].Imposto.ICMS.CST = TdfeCSTIcms::cst90; },
         {"N", "N10|0|90|3|21.00||18.0000|3.78||||||||"},
         {"N02|"},
         {}},
        {"IPI por aliquota",
         {3.1},
         [&](TNFe& n) {
             TIPI& ipi = IPI50(n);
             // By rate: 21.00 at 10% is 2.10, written in O10, and no O11 may appear.
             ipi.vBC = core::Currency::FromInt(21);
             ipi.pIPI = core::Currency::FromInt(10);
         },
         {"O|||||999", "O07|50|2.10", "O10|21.00|10.0000|2.10"},
         {"O11|", "O08|"},
         {}},
        {"IPI por unidade",
         {3.1},
         [&](TNFe& n) {
             TIPI& ipi = IPI50(n);
             // By unit: 2 units at 1.05 are 2.10, written in O11, and no O10 may appear.
             ipi.qUnid = core::Currency::FromInt(2);
             ipi.vUnid = core::Currency::FromDouble(1.05);
         },
         {"O07|50|2.10", "O11|2.0000|1.0500|2.10"},
         {"O10|"},
         {}},
        {"leiaute 4.00", {4.0}, [](TNFe&) {}, {}, {}, {}},
        {"3.10 e 4.00 na mesma colecao", {3.1, 4.0}, [](TNFe&) {}, {}, {}, {}},
    };

    // Runs on through all the cases, so no invoice number repeats: the first case uses 301 and
    // then 302.
    int nNF = 300;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case runs twice: with tratarErros false a refusal is thrown as an exception, with
        // true it comes back as false and its message goes to the log.
        for (bool tratar : {false, true}) {
            comp.NotasFiscais().Clear();
            tratarErros = tratar;
            // Emptied so that the last entry read below comes from this round.
            log.clear();
            for (size_t i = 0; i < c.versoes.size(); ++i) {
                NotaFiscal& nota = NovaNota(55, ++nNF, c.versoes[i]);
                // Only the first invoice takes the case's data, and before GerarXML, so that the
                // generated XML and the saved TXT describe the same invoice.
                if (i == 0) c.montar(nota.NFe());
                nota.GerarXML();   // the default file name comes from the key
            }
            // Named after the last number used, so each round has its own folder, txt301 and then
            // txt302, and a file of an earlier round can't satisfy or spoil the existence checks.
            const std::string pastaCaso = pasta / ("txt" + std::to_string(nNF));
            bool todasComTXT = true;
            for (int i = 0; i < comp.NotasFiscais().Count(); ++i) {
                NotaFiscal& nota = comp.NotasFiscais().Items(i);
                const bool temTXT = nota.NFe().infNFe.GetVersao() < 4;
                // One invoice without a TXT form is enough to make the whole collection unsavable,
                // even when the others could be saved by themselves.
                todasComTXT &= temTXT;
                if (temTXT) {
                    ASSERT_TRUE(nota.GravarTXT("", pastaCaso));
                } else if (tratar) {
                    EXPECT_FALSE(nota.GravarTXT("", pastaCaso));
                } else {
                    EXPECT_THROW(nota.GravarTXT("", pastaCaso), EFscDFeException);
                }
            }
            const std::string colecao = pastaCaso + "/NFe.TXT";
            if (!todasComTXT) {
                if (tratar) {
                    EXPECT_FALSE(comp.NotasFiscais().GravarTXT(colecao));
                    ASSERT_FALSE(log.empty());
                    EXPECT_NE(log.back().find("O leiaute 4.00 da NF-e não tem formato TXT"), std::string::npos)
                        << log.back();
                } else {
                    EXPECT_THROW(comp.NotasFiscais().GravarTXT(colecao), EFscDFeException);
                }
                // Nothing of the refused invoice nor of the collection.
                EXPECT_FALSE(core::FileExists(colecao));
                // Only the 4.00 invoices are checked: in the mixed case the 3.10 one was saved by
                // itself above, and its file is rightly there.
                for (int i = 0; i < comp.NotasFiscais().Count(); ++i) {
                    NotaFiscal& nota = comp.NotasFiscais().Items(i);
                    if (nota.NFe().infNFe.GetVersao() >= 4) {
                        EXPECT_FALSE(core::FileExists(pastaCaso + "/" + nota.NumID() + "-nfe.txt"));
                    }
                }
                // The checks of the content below need a saved file, so a refused collection stops
                // here.
                continue;
            }

            // The cases that get this far hold a single invoice, which is why Items(0) and the
            // count of 1 in the header are enough.
            NotaFiscal& nota = comp.NotasFiscais().Items(0);
            const std::string txt = LerArquivo(pastaCaso + "/" + nota.NumID() + "-nfe.txt");
            ASSERT_TRUE(comp.NotasFiscais().GravarTXT(colecao));
            // The collection's file is its header line followed by exactly what the invoice saves
            // by itself, so checking the text of one covers both.
            EXPECT_EQ(LerArquivo(colecao), "NOTA FISCAL|1\r\n" + txt);

            const auto linhas = core::SplitLines(txt);
            // An ASSERT, because the first line is read next; it also keeps a nearly empty file
            // from passing the loop over its records.
            ASSERT_GT(linhas.size(), 10u) << txt;
            EXPECT_EQ(linhas[0], "A|3.10|" + nota.NFe().infNFe.ID);
            for (const std::string& linha : linhas) {
                if (linha.empty()) continue;
                // The record name of the line is raised to capitals before the lookup, while the
                // layout's names are stored as read, so a name in small letters in the layout
                // wouldn't be found.
                auto it = camposDoRegistro.find(core::UpperCase(linha.substr(0, linha.find('|'))));
                if (it == camposDoRegistro.end()) {
                    ADD_FAILURE() << "registro desconhecido: " << linha;
                    continue;
                }
                // The layout must know this number of bars for this record, so one missing or
                // surplus field shows up even when the values look right.
                EXPECT_EQ(it->second.count(static_cast<size_t>(std::count(linha.begin(), linha.end(), '|'))), 1u)
                    << linha;
            }
            for (const std::string& r : c.registros)
                EXPECT_NE(std::find(linhas.begin(), linhas.end(), r), linhas.end()) << r << "\n" << txt;
            for (const std::string& a : c.ausentes)
                for (const std::string& linha : linhas) EXPECT_NE(linha.rfind(a, 0), 0u) << linha;
            // One alert per value cut, naming its field.
            std::vector<std::string> avisos;
            // The invoice may carry alerts of other kinds, so only those with the text of a value
            // changed for the TXT form are kept.
            for (const std::string& a : core::SplitLines(nota.Alertas()))
                if (a.find(aviso) != std::string::npos) avisos.push_back(a);
            // The number is compared as well as the names, so a second alert for the same field,
            // or one in a case that expects none, is noticed.
            EXPECT_EQ(avisos.size(), c.alertas.size()) << nota.Alertas();
            for (const std::string& tag : c.alertas)
                EXPECT_TRUE(std::any_of(avisos.begin(), avisos.end(),
                                        [&](const std::string& a) { return a.find("/" + tag + "(") != std::string::npos; }))
                    << tag << "\n" << nota.Alertas();
        }
    }
}

TEST_F(NotasFiscaisTeste, ImpressaoEMailExigemOsComponentesLigados) {
    NotaFiscal& nota = NovaNota(55, 211);
    nota.GerarXML();
    try {
        // No printer or mail component has been connected in this test, and each call must say
        // which one is missing.
        nota.Imprimir();
        ADD_FAILURE();
    } catch (const EFscNFeException& e) {
        EXPECT_STREQ(e.what(), "Componente DANFE não associado.");
    }
    EXPECT_THROW(comp.NotasFiscais().ImprimirPDF(), EFscNFeException);
    try {
        nota.EnviarEmail("cliente@example.com", "Nota");
        ADD_FAILURE();
    } catch (const EFscNFeException& e) {
        EXPECT_STREQ(e.what(), "Componente de e-mail (TFscMail) não associado");
    }
}

// A printer that records what it was asked to print.
class ImpressoraGravadora : public receipt::TFscNFeDANFEClass {
public:
    std::string ClassName() const override { return "ImpressoraGravadora"; }
    // Only the pointer is kept, without ownership, so the test can compare addresses and tell that
    // the very invoice was passed. A null pointer stands for printing the whole collection.
    void ImprimirDANFE(const TNFe* NFE) override { chamadas.push_back({"DANFE", NFE}); }
    void ImprimirDANFEPDF(const TNFe* NFE) override { chamadas.push_back({"PDF", NFE}); }
    std::vector<std::pair<std::string, const TNFe*>> chamadas;
};

TEST_F(NotasFiscaisTeste, ValoresIniciaisEImpressaoPelaImpressoraLigada) {
    TConfiguracoesNFe& conf = comp.Configuracoes();
    // The settings must come before Add, since a new invoice takes its initial values from them:
    // moNFCe becomes model 65, and the contingency mode becomes its tpEmis.
    conf.Geral().SetModeloDF(TdfeModeloDF::moNFCe);
    conf.Geral().SetFormaEmissao(TdfeTipoEmissao::teContingencia);
    NotaFiscal& semImpressora = comp.NotasFiscais().Add();
    const TNFe& a = semImpressora.NFe();
    EXPECT_EQ(a.Ide.modelo, 65);
    EXPECT_DOUBLE_EQ(a.infNFe.GetVersao(), 4.0);
    EXPECT_EQ(a.Ide.verProc, "FscNFe");
    EXPECT_EQ(a.Ide.tpAmb, TdfeTipoAmbiente::taHomologacao);
    EXPECT_EQ(a.Ide.tpEmis, TdfeTipoEmissao::teContingencia);
    // With no printer connected, tpImp keeps the value a plain TNFe starts with.
    EXPECT_EQ(a.Ide.tpImp, TNFe().Ide.tpImp);
    EXPECT_EQ(a.Emit.EnderEmit.nro, "SEM NUMERO");
    EXPECT_EQ(a.Dest.EnderDest.cPais, 1058);

    ImpressoraGravadora impressora;
    // Set on the printer before the next Add, because the new invoice takes its tpImp from the
    // connected printer at that moment.
    impressora.TipoDANFE = TdfeTipoImpressao::tiNFCe;
    comp.SetDANFE(&impressora);
    NotaFiscal& comImpressora = comp.NotasFiscais().Add();
    EXPECT_EQ(comImpressora.NFe().Ide.tpImp, TdfeTipoImpressao::tiNFCe);

    comImpressora.Imprimir();
    // The collection makes a single call with a null pointer instead of one per invoice, which is
    // the second entry expected below.
    comp.NotasFiscais().Imprimir();
    comImpressora.ImprimirPDF();
    using Chamada = std::pair<std::string, const TNFe*>;
    EXPECT_EQ(impressora.chamadas, (std::vector<Chamada>{{"DANFE", &comImpressora.NFe()},
                                                         {"DANFE", nullptr},
                                                         {"PDF", &comImpressora.NFe()}}));
    // The printer is a local object and is destroyed when this body ends, while comp outlives it,
    // so the pointer is taken back first.
    comp.SetDANFE(nullptr);
}

} // namespace
} // namespace nfe::teste
