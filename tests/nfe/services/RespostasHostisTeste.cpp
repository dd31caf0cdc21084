// Replies a broken or hostile server could send: security codes of any size
// and the configured one echoed (through the real client over HTTPS),
// floods of attributes and namespace declarations (also through the status
// client), and downloaded notes that are not the note asked for.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Text.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/FscFuncoesGeraisXml.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/document/dfeNFeR.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeAdministrarCSC.h"
#include "nfe/services/FscNFeConsulta.h"
#include "nfe/services/FscNFeConsultaCadastro.h"
#include "nfe/services/FscNFeEnvEvento.h"
#include "nfe/services/FscNFeRetRecepcao.h"
#include "nfe/services/FscNFeStatusServico.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeDownloadNFe.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "nfe/services/dfeAdmCSCNFCe.h"
#include "nfe/services/dfeDistDFeInt.h"
#include "nfe/services/dfeXmlRecebido.h"
#include "tests/nfe/services/ServicosNacionaisFixture.h"
#include "tests/peers/DocumentosTeste.h"

namespace nfe::teste {
namespace {

// ---------------------------------------------------------------------------
// Security codes

TEST(CodigosCSC, ConteudoDeCadaElementoEsvaziado) {
    struct Caso {
        std::string entrada, esperado;
    } casos[] = {
        {"<codigoCsc>ABC</codigoCsc>", "<codigoCsc></codigoCsc>"},
        {"<a><ns:codigoCsc x=\"1\">A</ns:codigoCsc ><b/><codigoCsc>B</codigoCsc></a>",
         "<a><ns:codigoCsc x=\"1\"></ns:codigoCsc ><b/><codigoCsc></codigoCsc></a>"},
        // The closing tag may carry another prefix.
        {"<p:codigoCsc>A</codigoCsc>", "<p:codigoCsc></codigoCsc>"},
        // An empty element holds nothing and never reaches the next code.
        {"<codigoCsc/><idCsc>1</idCsc><codigoCsc>X</codigoCsc>",
         "<codigoCsc/><idCsc>1</idCsc><codigoCsc></codigoCsc>"},
        // A value holding a greater-than sign ends the tag at the sign.
        {"<codigoCsc a=\"1\">A>B</codigoCsc>", "<codigoCsc a=\"1\"></codigoCsc>"},
        // Up to the first closing tag, as the elements nest.
        {"<codigoCsc>a<codigoCsc>b</codigoCsc>c</codigoCsc>", "<codigoCsc></codigoCsc>c</codigoCsc>"},
        // Other elements and unfinished ones stay as they are.
        {"<codigoCscs>A</codigoCscs><xcodigoCsc>B</xcodigoCsc>", "<codigoCscs>A</codigoCscs><xcodigoCsc>B</xcodigoCsc>"},
        // A closing tag in a comment or a CDATA section closes nothing.
        {"<codigoCsc>A<!--</codigoCsc>-->B</codigoCsc>x", "<codigoCsc></codigoCsc>x"},
        {"<codigoCsc><![CDATA[A</codigoCsc>B]]></codigoCsc>x", "<codigoCsc></codigoCsc>x"},
        // What never closes is emptied to the end of the text.
        {"<codigoCsc>sem fim", "<codigoCsc>"},
        {"<a><codigoCsc>NOVO</a></retAdmCscNFCe>", "<a><codigoCsc>"},
        {"<codigoCsc><![CDATA[sem fim</codigoCsc>", "<codigoCsc>"},
        {"<codigoCsc sem fim", "<codigoCsc"},
        {"", ""},
    };
    for (const Caso& c : casos) EXPECT_EQ(RemoverCodigosCSC(c.entrada), c.esperado) << c.entrada;
}

TEST(CodigosCSC, CodigosEnormesEMuitasMarcasSemFim) {
    // 10 MB of code, and the 50 KB one that once overflowed the stack.
    for (const std::size_t tamanho : {std::size_t{50'000}, std::size_t{10'000'000}}) {
        const std::string r = RemoverCodigosCSC("<retAdmCscNFCe><xMotivo>ok</xMotivo><codigoCsc>" +
                                                std::string(tamanho, 'Q') + "</codigoCsc></retAdmCscNFCe>");
        EXPECT_EQ(r, "<retAdmCscNFCe><xMotivo>ok</xMotivo><codigoCsc></codigoCsc></retAdmCscNFCe>");
    }
    // Half a million openings with no end: each is looked at once.
    std::string abertos;
    for (int i = 0; i < 500'000; ++i) abertos += "<codigoCsc ";
    EXPECT_EQ(RemoverCodigosCSC(abertos), "<codigoCsc");
    std::string semFechamento;
    for (int i = 0; i < 500'000; ++i) semFechamento += "<codigoCsc>x";
    EXPECT_EQ(RemoverCodigosCSC(semFechamento), "<codigoCsc>");
    std::string vazios;
    for (int i = 0; i < 500'000; ++i) vazios += "<codigoCsc/>";
    EXPECT_EQ(RemoverCodigosCSC(vazios + "<codigoCsc>x"), vazios + "<codigoCsc>");
    std::string comentarios = "<codigoCsc>";
    for (int i = 0; i < 500'000; ++i) comentarios += "<!-- </codigoCsc> -->";
    EXPECT_EQ(RemoverCodigosCSC(comentarios + "x</codigoCsc>y"), "<codigoCsc></codigoCsc>y");
}

TEST(CodigosCSC, OcorrenciasApagadas) {
    struct Caso {
        std::string texto;
        std::vector<std::string> codigos;
        std::string esperado;
    } casos[] = {
        {"Revogado ABC123 e ABC123.", {"ABC123"}, "Revogado  e ."},
        {"ABC123", {"ABC123"}, ""},
        // Overlapping codes go together; a repeated code counts once.
        {"xxABCDEFyy", {"ABCD", "CDEF", "ABCD"}, "xxyy"},
        {"aaaa", {"aa"}, ""},
        // Nothing to look for: empty codes, codes longer than the text or
        // than a code can be.
        {"texto", {"", "textos"}, "texto"},
        {std::string(70, 'Z'), {std::string(65, 'Z')}, std::string(70, 'Z')},
        {std::string(70, 'Z') + "!", {std::string(64, 'Z')}, "!"},
        // As an XML reader reads it: references decoded, CDATA marks left out,
        // the whole reference removed.
        {"<x>&#67;SC123 &#x43;&#x53;C123 &#0067;SC123;</x>", {"CSC123"}, "<x>  ;</x>"},
        {"<x a=\"CS&#67;&#49;23\"/>", {"CSC123"}, "<x a=\"\"/>"},
        {"CS<![CDATA[C1]]>23.", {"CSC123"}, "<![CDATA[]]>."},
        // Comments and processing instructions add nothing to the text: the
        // code they split goes, they stay.
        {"<x>CSC<!-- y -->1<?p q?>23</x>", {"CSC123"}, "<x><!-- y --><?p q?></x>"},
        // A reference of any length; text split between elements.
        {"<x>&#x000000000000043;SC123</x>", {"CSC123"}, "<x></x>"},
        {"<x>&#00000000000000067;SC123</x>", {"CSC123"}, "<x></x>"},
        {"<a>CSC</a><b>123</b>", {"CSC123"}, "<a></a><b></b>"},
        {"A&amp;B A&B", {"A&B"}, " "},
        {"&#67;S", {"CSC123"}, "&#67;S"},
        {"&#99999999999;&#;&#x;&bogus;&", {"CSC"}, "&#99999999999;&#;&#x;&bogus;&"},
    };
    for (const Caso& c : casos) EXPECT_EQ(ApagarCodigosCSC(c.texto, c.codigos), c.esperado) << c.texto;

    // Thousands of codes over a large text in one pass per length.
    std::vector<std::string> codigos;
    for (int i = 0; i < 20'000; ++i) codigos.push_back("COD" + std::to_string(100'000 + i) + "X");
    std::string texto;
    for (int i = 0; i < 200'000; ++i) texto += "-" + std::to_string(i % 997);
    const std::string r = ApagarCodigosCSC(texto + codigos[12'345] + texto, codigos);
    EXPECT_EQ(r, texto + texto);
}

// What an XML reader gives of a text: every text node, every attribute
// value and the content of every element (its texts joined), one per line;
// "ilegivel" when it is no XML.
std::string TextoLidoComoXml(const std::string& xml) {
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE),
        &xmlFreeDoc);
    if (!doc) return "ilegivel";
    std::string r;
    auto texto = [](xmlChar* s) {
        std::string t = s ? reinterpret_cast<const char*>(s) : "";
        xmlFree(s);
        return t + "\n";
    };
    std::function<void(xmlNode*)> visitar = [&](xmlNode* n) {
        for (; n; n = n->next) {
            if (n->type == XML_ELEMENT_NODE) {
                r += texto(xmlNodeGetContent(n));
                for (xmlAttr* a = n->properties; a; a = a->next) r += texto(xmlNodeGetContent(a->children));
                visitar(n->children);
            } else if (n->content) {
                r += reinterpret_cast<const char*>(n->content) + std::string("\n");
            }
        }
    };
    visitar(xmlDocGetRootElement(doc.get()));
    return r;
}

const std::string kCodigoConfigurado = "K7M2P9Q4R8S1T6V3";

std::string RetCsc(const std::string& miolo) {
    return "<retAdmCscNFCe xmlns=\"" + kNsNFe + "\" versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1</indOp>" + miolo +
           "</retAdmCscNFCe>";
}

class CscHostilTeste : public ServicosNacionaisTeste {
protected:
    void SetUp() override {
        ServicosNacionaisTeste::SetUp();
        comp.Configuracoes().Geral().SetSalvar(true);
        comp.Configuracoes().WebServices().SetSalvar(true);
        comp.Configuracoes().Geral().SetCSC(kCodigoConfigurado);
    }
    TAdministrarCSCNFCe& Csc() { return comp.WebServices().AdministrarCSCNFCe(); }
    void Rotear(const std::string& resposta) {
        Rota("/sp/csc", Exigencias("CscNFCe", "admCscNFCe"), "admCscNFCe", resposta);
    }
};

TEST_F(CscHostilTeste, CodigosDeQualquerTamanhoENenhumCodigoEcoado) {
    const std::string grande(50'000, 'G');
    const std::string enorme(10'000'000, 'E');
    struct Caso {
        const char* nome;
        std::string resposta;
        std::string segredo;   // never in Msg, the log or a saved file
    } casos[] = {
        {"codigo de 50 KB",
         RetCsc("<cStat>150</cStat><xMotivo>Consulta realizada</xMotivo><dadosCsc><idCsc>1</idCsc><codigoCsc>" +
                grande + "</codigoCsc></dadosCsc>"),
         grande},
        {"codigo de 10 MB",
         RetCsc("<cStat>150</cStat><xMotivo>Consulta realizada</xMotivo><dadosCsc><idCsc>1</idCsc><codigoCsc>" +
                enorme + "</codigoCsc></dadosCsc>"),
         enorme.substr(0, 100)},
        {"codigo configurado ecoado",
         RetCsc("<cStat>150</cStat><xMotivo>Codigo em uso: " + kCodigoConfigurado + "</xMotivo>"),
         kCodigoConfigurado},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::filesystem::remove_all(pasta / "salvar");
        Rotear(c.resposta);
        ASSERT_TRUE(comp.AdministrarCSC("12345678", TdfeIndOperacao::ioConsultaCSC, 0, "")) << Csc().Msg().substr(0, 300);
        EXPECT_EQ(Csc().retAdmCSCNFCe().cStat, 150);
        // The request, the reply and their envelopes were saved.
        EXPECT_EQ(pasta.Arquivos().size(), 5u);
        const std::string tudo = TudoQueFicou() + Csc().Msg();
        EXPECT_EQ(tudo.find(c.segredo), std::string::npos);
    }
    // A code inside the reason, as an element once its entities are decoded,
    // is gone from the message.
    Rotear(RetCsc("<cStat>150</cStat><xMotivo>Ver &lt;codigoCsc&gt;" + grande + "&lt;/codigoCsc&gt;</xMotivo>"));
    ASSERT_TRUE(comp.AdministrarCSC("12345678", TdfeIndOperacao::ioConsultaCSC, 0, ""));
    EXPECT_EQ(Csc().Msg(), "Ver <codigoCsc></codigoCsc>");
    EXPECT_EQ(LogInteiro().find(grande), std::string::npos);
}

// The configured code echoed in character references, and a new code whose
// element never closes: no saved file holds a code in any spelling.
TEST_F(CscHostilTeste, CodigoEmReferenciasOuSemFechamentoNuncaSalvo) {
    const std::string novo = "N3W9C0D1G0S3CR3T";
    // "K7M2..." with its K, its M and its P written as references.
    const std::string referencias = "&#75;7&#x4D;2&#x0050;9Q4R8S1T6V3";
    struct Caso {
        const char* nome;
        std::string resposta;
        bool lida;
        std::string segredo;
    } casos[] = {
        {"codigo configurado em referencias",
         RetCsc("<cStat>150</cStat><xMotivo>Codigo em uso: " + referencias + "</xMotivo>"), true, kCodigoConfigurado},
        {"codigo configurado em referencias num atributo",
         RetCsc("<cStat>150</cStat><xMotivo obs=\"" + referencias + "\">Consulta realizada</xMotivo>"), true,
         kCodigoConfigurado},
        // Split by a comment, an instruction or a CDATA section, or with a
        // reference longer than any a code needs: an XML reader gives it
        // back whole.
        {"codigo configurado partido por um comentario",
         RetCsc("<cStat>150</cStat><xMotivo>Codigo em uso: K7M2P9Q4<!-- x -->R8S1T6V3</xMotivo>"), true,
         kCodigoConfigurado},
        {"codigo configurado partido por uma instrucao",
         RetCsc("<cStat>150</cStat><xMotivo>Codigo em uso: K7M2<?x y?>P9Q4R8S1T6V3</xMotivo>"), true,
         kCodigoConfigurado},
        {"codigo configurado partido por CDATA",
         RetCsc("<cStat>150</cStat><xMotivo>Codigo em uso: K7M2<![CDATA[P9Q4]]>R8S1T6V3</xMotivo>"), true,
         kCodigoConfigurado},
        {"codigo configurado com referencia longa",
         RetCsc("<cStat>150</cStat><xMotivo>Codigo em uso: &#x0000000000004B;7M2P9Q4R8S1T6V&#0000000000000051;"
                "</xMotivo>"),
         true, kCodigoConfigurado},
        {"codigo configurado partido entre elementos",
         RetCsc("<cStat>150</cStat><xMotivo>Codigo em uso: K7M2P9Q4</xMotivo><xObs>R8S1T6V3</xObs>"),
         true, kCodigoConfigurado},
        {"codigo novo sem fechamento",
         RetCsc("<cStat>151</cStat><xMotivo>Novo CSC gerado</xMotivo><dadosCsc><idCsc>2</idCsc><codigoCsc>" + novo +
                "</dadosCsc>"),
         false, novo},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::filesystem::remove_all(pasta / "salvar");
        log.clear();
        Rotear(c.resposta);
        bool lida = false;
        try {
            lida = comp.AdministrarCSC("12345678", TdfeIndOperacao::ioConsultaCSC, 0, "");
        } catch (const EFscDFeException& e) {
            EXPECT_NE(std::string(e.what()).find("não reconhecida"), std::string::npos) << e.what();
        }
        EXPECT_EQ(lida, c.lida) << Csc().Msg();
        // The request and the reply as received were saved.
        bool respostaSalva = false;
        for (const std::string& a : pasta.Arquivos())
            respostaSalva = respostaSalva || (a.ends_with("-csc-soap.xml") && !a.ends_with("-ped-csc-soap.xml"));
        EXPECT_TRUE(respostaSalva);
        // Neither as written nor with its references decoded.
        const std::string tudo = TudoQueFicou() + Csc().Msg();
        EXPECT_EQ(tudo.find(c.segredo), std::string::npos) << tudo;
        EXPECT_EQ(ConverterEntidadesXML(tudo, true).find(c.segredo), std::string::npos) << tudo;
        EXPECT_EQ(tudo.find(referencias), std::string::npos);
        // Every saved file read back as XML: no text, attribute or element
        // content holds the code.
        for (const std::string& a : pasta.Arquivos()) {
            if (!a.ends_with(".xml")) continue;
            const std::string lido = TextoLidoComoXml(LerArquivo(pasta / a));
            EXPECT_EQ(lido.find(c.segredo), std::string::npos) << a << ": " << lido;
        }
    }
}

// A reply in another encoding than UTF-8 (UTF-16 either way round, with
// its mark, or ISO-8859-1) echoing the configured code and bringing a new
// one: read, and every saved file is well-formed XML in the encoding it
// declares, holding neither code in any encoding. One that cannot be
// converted (UTF-16 without its mark, cut inside a character, or an
// encoding nobody knows, whose bytes pass for UTF-8) is not read, and what
// was saved holds no code either.
TEST_F(CscHostilTeste, RespostaEmOutraCodificacaoNenhumCodigoEmNenhumaCodificacao) {
    const std::string novo = "N3W9C0D1G0S3CR3T";
    const std::string documento =
        RetCsc("<cStat>150</cStat><xMotivo>Codigo em uso: " + kCodigoConfigurado + " (a\xC3\xA7\xC3\xA3o)</xMotivo>"
               "<dadosCsc><idCsc>2</idCsc><codigoCsc>" + novo + "</codigoCsc></dadosCsc>");
    const std::string envelope = "<soap12:Envelope xmlns:soap12=\"" + kSoap12 + "\"><soap12:Body><nfeResultMsg>" +
                                 documento + "</nfeResultMsg></soap12:Body></soap12:Envelope>";
    // UTF-8 text in UTF-16 (the letters here fit one unit each).
    auto emUTF16 = [](const std::string& utf8, bool le) {
        std::string r = le ? "\xFF\xFE" : "\xFE\xFF";
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            unsigned c = static_cast<unsigned char>(utf8[i]);
            if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
            const char alto = static_cast<char>(c >> 8), baixo = static_cast<char>(c & 0xFF);
            r += le ? baixo : alto;
            r += le ? alto : baixo;
        }
        return r;
    };
    // Its bytes, in an encoding that cannot be converted, pass for UTF-8.
    const std::string semAcentos = core::StringReplaceAll(envelope, " (a\xC3\xA7\xC3\xA3o)", "");
    auto emLatin1 = [](const std::string& utf8) {
        std::string r;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            r += c >= 0xC0 ? static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F))
                           : utf8[i];
        }
        return r;
    };
    struct Caso {
        const char* nome;
        std::string resposta;
        std::string tipo;
        bool lida = true;
    } casos[] = {
        {"UTF-16LE", emUTF16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + envelope, true), "utf-16"},
        {"UTF-16BE", emUTF16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + envelope, false), "utf-16"},
        {"ISO-8859-1", emLatin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + envelope), "iso-8859-1"},
        {"UTF-16LE sem marca nem acentos, cortado num caractere",
         emUTF16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + semAcentos, true).substr(2) + "<", "utf-16", false},
        {"codificacao que ninguem conhece", "<?xml version=\"1.0\" encoding=\"x-nenhuma\"?>" + semAcentos, "x-nenhuma",
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::filesystem::remove_all(pasta / "salvar");
        log.clear();
        servidor->Rota("/sp/csc", {200, c.resposta, "application/soap+xml; charset=" + c.tipo});
        bool lida = false;
        try {
            lida = comp.AdministrarCSC("12345678", TdfeIndOperacao::ioConsultaCSC, 0, "");
        } catch (const EFscDFeException& e) {
            EXPECT_NE(std::string(e.what()).find("não reconhecida"), std::string::npos) << e.what();
        }
        ASSERT_EQ(lida, c.lida) << Csc().Msg();
        if (c.lida) {
            ASSERT_EQ(Csc().retAdmCSCNFCe().dadosCsc.size(), 1u);
            EXPECT_EQ(Csc().retAdmCSCNFCe().dadosCsc[0].codigoCsc, novo);
            EXPECT_EQ(Csc().Msg(), "Codigo em uso:  (a\xC3\xA7\xC3\xA3o)");
        }
        bool respostaSalva = false;
        for (const std::string& a : pasta.Arquivos()) {
            if (!a.ends_with(".xml")) continue;
            respostaSalva = respostaSalva || (a.ends_with("-csc-soap.xml") && !a.ends_with("-ped-csc-soap.xml"));
            const std::string bytes = LerArquivo(pasta / a);
            // Read as XML in the encoding the file declares.
            const std::string lido = TextoLidoComoXml(bytes);
            EXPECT_NE(lido, "ilegivel") << a;
            for (const std::string& segredo : {kCodigoConfigurado, novo}) {
                EXPECT_EQ(lido.find(segredo), std::string::npos) << a << ": " << lido;
                for (const std::string& escrito : {segredo, emUTF16(segredo, true).substr(2),
                                                   emUTF16(segredo, false).substr(2)})
                    EXPECT_EQ(bytes.find(escrito), std::string::npos) << a;
            }
        }
        EXPECT_EQ(respostaSalva, c.lida);
        for (const std::string& segredo : {kCodigoConfigurado, novo})
            EXPECT_EQ(LogInteiro().find(segredo), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// Floods of attributes and namespace declarations

std::string Atributos(std::size_t n, const std::string& prefixo = "a") {
    std::string r;
    for (std::size_t i = 0; i < n; ++i) r += " " + prefixo + std::to_string(i) + "=\"1\"";
    return r;
}

TEST(AntesDaLeitura, AtributosENamespacesAlemDoQueRespostasTrazem) {
    auto declaracoes = [](std::size_t n, const std::string& pre) { return Atributos(n, "xmlns:" + pre); };
    auto aninhados = [&](int niveis, std::size_t cada) {
        std::string r;
        for (int i = 0; i < niveis; ++i) r += "<e" + declaracoes(cada, "n" + std::to_string(i) + "_") + ">";
        for (int i = 0; i < niveis; ++i) r += "</e>";
        return r;
    };
    auto repetido = [](const std::string& item, std::size_t vezes) {
        std::string r = "<r>";
        r.reserve(item.size() * vezes + 8);
        for (std::size_t i = 0; i < vezes; ++i) r += item;
        return r + "</r>";
    };
    // Elements of ten attributes (21 nodes each) and empty ones, in <r>,
    // up to the limit exactly with the last element given.
    auto atributosAte = [&](const std::string& ultimo) {
        const std::size_t comAtributos = (kMaximoNosPorTexto - 2) / 21;
        std::string r = repetido("<a" + Atributos(10) + "/>", comAtributos);
        r.resize(r.size() - 4);
        for (std::size_t i = 2 + 21 * comAtributos; i < kMaximoNosPorTexto; ++i) r += "<a/>";
        return r + ultimo + "</r>";
    };
    std::string irmaos = "<r>";
    for (int i = 0; i < 50; ++i) irmaos += "<e" + declaracoes(200, "p") + "><f" + declaracoes(50, "q") + "/></e>";
    irmaos += "</r>";
    struct Caso {
        const char* nome;
        std::string texto;
        bool aceito;
    } casos[] = {
        {"resposta comum",
         "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"" + kSoap12 +
             "\"><soap:Body><ret xmlns=\"urn:x\" versao=\"4.00\"><a b='&quot;>'/></ret></soap:Body></soap:Envelope>",
         true},
        {"256 atributos", "<e" + Atributos(256) + "/>", true},
        {"257 atributos", "<e" + Atributos(257) + "/>", false},
        {"150 mil atributos", "<e" + Atributos(150'000) + ">", false},
        {"257 declaracoes", "<e" + declaracoes(257, "p") + "/>", false},
        {"aspas em comentarios e CDATA", "<e><!--" + Atributos(1000) + "--><![CDATA[<f" + Atributos(1000) + ">]]></e>",
         true},
        // A "<" inside a value ends the tag, so the next tag is counted anew.
        {"valor com menor que", "<e a=\"<f" + Atributos(300) + "\"/>", false},
        // Declarations count while their element is open: siblings do not
        // add up, nested elements do.
        {"irmaos com 250 cada", irmaos, true},
        {"dois niveis de 150", aninhados(2, 150), false},
        {"dez niveis de 25", aninhados(10, 25), true},
        {"DOCTYPE", "<!DOCTYPE e [<!ATTLIST e a CDATA \"1\">]><e/>", false},
        // What the tree would cost in all: every node the parser makes,
        // counted over the whole text.
        {"nos no limite", repetido("<a/>", kMaximoNosPorTexto - 1), true},
        {"um no a mais", repetido("<a/>", kMaximoNosPorTexto), false},
        {"7,5 milhoes de elementos vazios", repetido("<a/>", 7'500'000), false},
        {"elementos num comentario sao um no", "<r><!--" + repetido("<a/>", kMaximoNosPorTexto) + "--></r>", true},
        {"texto e comentarios no limite", repetido("x<!---->", kMaximoNosPorTexto / 2 - 1), true},
        {"um comentario a mais", repetido("x<!---->", kMaximoNosPorTexto / 2), false},
        {"instrucoes contam", repetido("<?a?>", kMaximoNosPorTexto + 1), false},
        {"secoes CDATA contam", repetido("<![CDATA[]]>", kMaximoNosPorTexto + 1), false},
        // An attribute is a node and the text it holds.
        {"atributos no limite", atributosAte("<b/>"), true},
        {"um atributo a mais", atributosAte("<b c='1'/>"), false},
        // Attributes add up over the elements that carry them: 8000
        // elements of 250 attributes are four million nodes and more.
        {"elementos de 250 atributos", repetido("<a" + Atributos(250) + "/>", 8000), false},
    };
    for (const Caso& c : casos) {
        const std::string problema = ProblemaAntesDaLeitura(c.texto);
        EXPECT_EQ(problema.empty(), c.aceito) << c.nome << ": " << problema;
    }
    EXPECT_EQ(ProblemaAntesDaLeitura(repetido("<a/>", kMaximoNosPorTexto + 1)),
              "Resposta recusada antes da leitura: o texto traz mais de 4000000 nós (elementos, atributos, textos, "
              "comentários, instruções e seções CDATA), o que nenhuma resposta real traz.");
}

class InundacaoTeste : public LoopbackNFe {};

TEST_F(InundacaoTeste, RecusadaAntesDeLerPeloCliente) {
    TNFeStatusServico& status = comp.WebServices().StatusServico();
    std::string aninhado;
    for (int i = 0; i < 250; ++i) aninhado += "<e" + Atributos(256, "xmlns:p" + std::to_string(i) + "_") + ">";
    const std::string documentos[] = {
        "<retConsStatServ xmlns=\"" + kNsNFe + "\"" + Atributos(150'000) + "><cStat>107</cStat></retConsStatServ>",
        "<retConsStatServ xmlns=\"" + kNsNFe + "\"" + Atributos(100'000, "xmlns:n") +
            "><cStat>107</cStat></retConsStatServ>",
        // Declarations in scope looked up by every prefixed name below them.
        aninhado + "<p0_0:f" + Atributos(200, "p0_") + "/>",
        // More nodes than any real reply has: empty elements, elements of
        // ten attributes each and comments between letters.
        "<retConsStatServ xmlns=\"" + kNsNFe + "\">" + [] {
            std::string r;
            for (std::size_t i = 0; i < kMaximoNosPorTexto; ++i) r += "<a/>";
            return r;
        }() + "</retConsStatServ>",
        "<retConsStatServ xmlns=\"" + kNsNFe + "\">" + [] {
            std::string r;
            for (std::size_t i = 0; i < kMaximoNosPorTexto / 20; ++i) r += "<a" + Atributos(10) + "/>";
            return r;
        }() + "</retConsStatServ>",
        "<retConsStatServ xmlns=\"" + kNsNFe + "\"><cStat>107</cStat>" + [] {
            std::string r;
            for (std::size_t i = 0; i < kMaximoNosPorTexto / 2; ++i) r += "x<!---->";
            return r;
        }() + "</retConsStatServ>",
    };
    for (const std::string& d : documentos) {
        servidor->Rota(kCaminhoStatus4, {200, peers::EnvelopeSoap12("<nfeResultMsg xmlns=\"" + kWsdlStatus4 + "\">" +
                                                                     d + "</nfeResultMsg>")});
        try {
            status.Executar();
            ADD_FAILURE() << "sem falha";
        } catch (const EFscDFeException& e) {
            EXPECT_NE(std::string(e.what()).find("Resposta recusada antes da leitura"), std::string::npos)
                << e.what();
            // A refusal comes again if asked again: it invites no retry.
            EXPECT_EQ(std::string(e.what()).find("tente novamente"), std::string::npos) << e.what();
        }
        EXPECT_EQ(status.cStat(), 0);
    }
}

// ---------------------------------------------------------------------------
// Items past the most a service sends

std::string Repetir(const std::string& item, std::size_t vezes) {
    std::string r;
    r.reserve(item.size() * vezes);
    for (std::size_t i = 0; i < vezes; ++i) r += item;
    return r;
}

TEST(ItensDaResposta, RecusadaAoPassarDoQueOServicoEnvia) {
    auto envelope = [](const std::string& corpo) {
        return "<e:Envelope xmlns:e=\"" + kSoap12 + "\"><e:Body>" + corpo + "</e:Body></e:Envelope>";
    };
    auto lote = [&](const std::string& itens) {
        return envelope("<w><ret xmlns=\"" + kNsNFe + "\"><cStat>138</cStat><lote>" + itens + "</lote></ret></w>");
    };
    const TItensDaResposta doisDocZip{"docZip", 2};
    struct Caso {
        const char* nome;
        std::string resposta;
        bool recusada;
    } casos[] = {
        {"no limite", lote("<docZip>A</docZip><docZip/>"), false},
        {"um a mais", lote("<docZip>A</docZip><docZip/><docZip>B</docZip>"), true},
        {"com prefixo e em qualquer profundidade",
         lote("<n:docZip xmlns:n=\"" + kNsNFe + "\"/><x><docZip/></x><y xmlns=\"urn:outro\"><docZip/></y>"), true},
        // Names that only look like the item, and what lies outside the
        // document, do not count.
        {"outros nomes", lote("<docZip/><docZipX/><xdocZip/><!-- <docZip/> --><![CDATA[<docZip/>]]>") + "", false},
        {"fora do documento",
         envelope("<w><docZip/><docZip/><ret xmlns=\"" + kNsNFe + "\"><docZip/></ret><docZip/></w>"), false},
        // The document sent as escaped text counts the same.
        {"documento escapado",
         envelope("<w>&lt;ret&gt;&lt;docZip/&gt;&lt;docZip/&gt;&lt;docZip/&gt;&lt;/ret&gt;</w>"), true},
        {"1,7 milhão de docZip", lote(Repetir("<docZip>A</docZip>", 1'700'000)), true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            const std::string doc = ExtrairDocumentoSoap(c.resposta, "ret", doisDocZip);
            EXPECT_FALSE(c.recusada);
            EXPECT_NE(doc, "");
            // Without a limit every one of them is read.
            EXPECT_EQ(ExtrairDocumentoSoap(c.resposta, "ret"), doc);
        } catch (const ERespostaRecusada& e) {
            EXPECT_TRUE(c.recusada);
            EXPECT_EQ(std::string(e.what()), "Resposta recusada antes da leitura: o documento traz mais de 2 "
                                             "elementos docZip, o máximo que o serviço envia.");
        }
    }
}

// A reply of many empty items, under the transport cap and the limit of
// nodes, one row per reader of items, through its client over HTTPS: past
// the most its service sends it is refused before it is read; where the
// layout sets no bound (the register's infCad, the events of one invoice)
// only the first items are kept and the others counted.
class InundacaoDeItensTeste : public ServicosNacionaisTeste {
protected:
    void SetUp() override {
        ServicosNacionaisTeste::SetUp();
        const std::string u = servidor->Url("/r");
        const std::string w = "http://www.portalfiscal.inf.br/nfe/wsdl/";
        EscreverArquivo(pasta / "servicos.ini",
                        "[WSDL_NFe]\nRecepcaoEvento_4.00=" + w + "NFeRecepcaoEvento4\n"
                        "[SoapAction_NFe]\nRecepcaoEvento_4.00=" + w + "NFeRecepcaoEvento4/nfeRecepcaoEvento\n"
                        "[NFe_SP_H]\nWSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\nRecepcaoEvento_4.00=" + u +
                        "\nNfeConsultaProtocolo_4.00=" + u + "\nNfeRetAutorizacao_4.00=" + u +
                        "\nNfeConsultaCadastro_4.00=" + u + "\n[NFe_AN_H]\nNfeConsultaDest_4.00=" + u +
                        "\nNfeDownloadNF_4.00=" + u + "\nNFeDistribuicaoDFe_4.00=" + u +
                        "\n[NFCe_AN_H]\nUsar=NFe_AN_H\n[NFCe_SP_H]\nAdministrarCSCNFCe_4.00=" + u + "\n");
    }
    void Responder(const std::string& documento) {
        servidor->Rota("/r", {200, peers::EnvelopeSoap12("<nfeResultMsg>" + documento + "</nfeResultMsg>")});
    }
};

// One row per reader of items, each a test of its own: a flood takes a while
// in the sanitizer build.
class LeitorInundadoTeste : public InundacaoDeItensTeste, public ::testing::WithParamInterface<std::string> {};

TEST_P(LeitorInundadoTeste, RecusadaAntesDaLeituraOuItensLimitados) {
    const std::string ns = " xmlns=\"" + kNsNFe + "\"";
    TWebServices& ws = comp.WebServices();
    struct Linha {
        const char* leitor;
        // Made only for the row run.
        std::function<std::string()> documento;
        std::function<bool()> chamar;
        // Refused before it is read, else read with its items bounded.
        bool recusada;
        std::function<void()> conferir;
    };
    const Linha linhas[] = {
        {"distribuicao",  // docZip
         [&] { return "<retDistDFeInt" + ns + " versao=\"1.01\"><cStat>138</cStat><loteDistDFeInt>" +
             Repetir("<docZip>A</docZip>", 1'700'000) + "</loteDistDFeInt></retDistDFeInt>"; },
         [&] { return comp.DistribuicaoDFePorUltNSU(35, "12345678000195", "0"); }, true, [] {}},
        {"download",  // retNFe
         [&] { return "<retDownloadNFe" + ns + " versao=\"1.00\"><cStat>139</cStat>" +
             Repetir("<retNFe/>", 900'000) + "</retDownloadNFe>"; },
         [&] {
             comp.DownloadNFe().Download().CNPJ = "12345678000195";
             comp.DownloadNFe().Download().Chaves = {{kChave1}};
             return comp.Download();
         },
         true, [] {}},
        {"resultado_do_lote",  // protNFe
         [&] { return "<retConsReciNFe" + ns + " versao=\"4.00\"><tpAmb>2</tpAmb><cStat>104</cStat>" +
             Repetir("<protNFe/>", 2'500'000) + "</retConsReciNFe>"; },
         [&] {
             ws.Recibo().SetRecibo("351000000000001");
             return ws.Recibo().Executar();
         },
         true, [] {}},
        {"eventos",  // retEvento
         [&] {
             return "<retEnvEvento" + ns + " versao=\"1.00\"><cStat>128</cStat>" + Repetir("<retEvento/>", 1'700'000) +
                    "</retEnvEvento>";
         },
         [&] {
             TInfEvento& ev = comp.EventoNFe().Evento.Add().InfEvento;
             ev.tpEvento = TdfeTpEvento::teCCe;
             ev.chNFe = peers::kChaveNFeTeste;
             ev.CNPJ = peers::TestPki::CNPJCliente;
             ev.tpAmb = TdfeTipoAmbiente::taHomologacao;
             ev.nSeqEvento = 1;
             ev.dhEvento = core::EncodeDateTime(2024, 6, 10, 10, 15, 0, 0);
             ev.detEvento.xCorrecao = "Endereco do destinatario: Rua das Flores, 1";
             ws.EnvEvento().idLote = 1;
             return ws.EnvEvento().Executar();
         },
         true, [] {}},
        {"destinadas",  // ret
         [&] { return "<retConsNFeDest" + ns + " versao=\"1.01\"><cStat>138</cStat>" + Repetir("<ret/>", 1'700'000) +
             "</retConsNFeDest>"; },
         [&] {
             return comp.ConsultaNFeDest("12345678000195", TdfeIndicadorNFe::inTodas, TdfeIndicadorEmissor::ieTodos,
                                         "0");
         },
         true, [] {}},
        {"CSC",  // dadosCsc
         [&] {
             return "<retAdmCscNFCe" + ns + " versao=\"1.00\"><cStat>150</cStat>" + Repetir("<dadosCsc/>", 1'700'000) +
                    "</retAdmCscNFCe>";
         },
         [&] { return comp.AdministrarCSC("12345678", TdfeIndOperacao::ioConsultaCSC, 0, ""); }, true, [] {}},
        {"cadastro",  // infCad
         [&] {
             return "<retConsCad" + ns + " versao=\"2.00\"><infCons><cStat>111</cStat><xMotivo>Consulta</xMotivo>"
                    "<cUF>35</cUF>" + Repetir("<infCad/>", 1'800'000) + "</infCons></retConsCad>";
         },
         [&] {
             ws.ConsultaCadastro().SetCNPJ("12345678000195");
             return ws.ConsultaCadastro().Executar();
         },
         false,
         [&] {
             EXPECT_EQ(ws.ConsultaCadastro().RetConsCad().InfCad.size(), kMaximoItensGuardados);
             EXPECT_EQ(ws.ConsultaCadastro().RetConsCad().InfCadNaoGuardados, 1'800'000 - kMaximoItensGuardados);
             const std::string aviso = "A resposta traz mais de 10000 elementos infCad: os 1790000 seguintes não "
                                       "foram lidos.";
             EXPECT_EQ(ws.ConsultaCadastro().Msg(), "Consulta\r\n" + aviso);
             EXPECT_NE(LogInteiro().find(aviso), std::string::npos);
         }},
        {"situacao",  // procEventoNFe
         [&] {
             return "<retConsSitNFe" + ns + " versao=\"4.00\"><cStat>100</cStat><chNFe>" + peers::kChaveNFeTeste +
                    "</chNFe>" + Repetir("<procEventoNFe/>", 1'800'000) + "</retConsSitNFe>";
         },
         [&] {
             ws.Consulta().SetNFeChave(peers::kChaveNFeTeste);
             return ws.Consulta().Executar();
         },
         false,
         [&] {
             // Empty events name no key: the reply speaks for no note.
             EXPECT_NE(ws.Consulta().Msg().find("a resposta é sobre a chave (nenhuma)"), std::string::npos)
                 << ws.Consulta().Msg();
             EXPECT_EQ(ws.Consulta().cStat(), 0);
         }},
    };
    const auto linha = std::find_if(std::begin(linhas), std::end(linhas),
                                    [](const Linha& l) { return GetParam() == l.leitor; });
    ASSERT_NE(linha, std::end(linhas));
    {
        const Linha& l = *linha;
        Responder(l.documento());
        bool lida = false;
        std::string erro;
        try {
            lida = l.chamar();
        } catch (const EFscDFeException& e) {
            erro = e.what();
        }
        if (l.recusada) {
            EXPECT_FALSE(lida);
            EXPECT_NE(erro.find("Resposta recusada antes da leitura: o documento traz mais de"), std::string::npos)
                << erro.substr(0, 500);
            EXPECT_EQ(erro.find("tente novamente"), std::string::npos) << erro.substr(0, 500);
        } else {
            EXPECT_EQ(erro.find("Resposta recusada"), std::string::npos) << erro.substr(0, 500);
        }
        // Nothing of the reply reaches a message or the log item by item.
        EXPECT_LT(LogInteiro().size(), 20'000u);
        l.conferir();
    }
}

INSTANTIATE_TEST_SUITE_P(UmPorLeitor, LeitorInundadoTeste,
                         ::testing::Values("distribuicao", "download", "resultado_do_lote", "eventos", "destinadas",
                                           "CSC", "cadastro", "situacao"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// The events of one invoice past those kept are told in the message and the
// log, and the reply is read.
TEST_F(InundacaoDeItensTeste, EventosAlemDosGuardadosContados) {
    const std::string evento = "<procEventoNFe versao=\"1.00\"><evento><infEvento><chNFe>" +
                               std::string(peers::kChaveNFeTeste) + "</chNFe><tpEvento>110110</tpEvento>"
                               "</infEvento></evento></procEventoNFe>";
    Responder("<retConsSitNFe xmlns=\"" + kNsNFe + "\" versao=\"4.00\"><cStat>100</cStat><xMotivo>Autorizado"
              "</xMotivo><chNFe>" + peers::kChaveNFeTeste + "</chNFe>" +
              Repetir(evento, kMaximoItensGuardados + 2) + "</retConsSitNFe>");
    TNFeConsulta& c = comp.WebServices().Consulta();
    c.SetNFeChave(peers::kChaveNFeTeste);
    ASSERT_TRUE(c.Executar()) << c.Msg();
    EXPECT_EQ(c.procEventoNFe().size(), kMaximoItensGuardados);
    const std::string aviso = "A resposta traz mais de 10000 elementos procEventoNFe: os 2 seguintes não foram lidos.";
    EXPECT_EQ(c.Msg(), "Autorizado\r\n" + aviso);
    EXPECT_NE(LogInteiro().find(aviso), std::string::npos);
}

// ---------------------------------------------------------------------------
// Text of a reply in a message or the log

TEST(TextoRecebido, ControlesEscapadosORestoComoVeio) {
    struct Caso {
        std::string entrada, esperado;
    } casos[] = {
        {"5\r\nERRO: forjado", "5[CR][LF]ERRO: forjado"},
        {std::string("a\0b\x1b\x7f", 5), "a[NUL]b[ESC][127]"},
        {"tab\tfim\n", "tab[TAB]fim[LF]"},
        // C1 controls and the Unicode line and paragraph separators.
        {"a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9", "a[U+0085]b[U+2028]c[U+2029]"},
        // Accented text, other symbols and bytes that are not UTF-8 stay.
        {"Autorização \xE2\x80\x94 Situação \xC2\xA0 \xFF", "Autorização \xE2\x80\x94 Situação \xC2\xA0 \xFF"},
        {"\xE2\x80", "\xE2\x80"},
        {"", ""},
        // An outsized text shows its start and how much was left out, never
        // cutting a character.
        {std::string(kMaximoTextoVisivel, 'm'), std::string(kMaximoTextoVisivel, 'm')},
        {std::string(29'000'000, 'm'), std::string(kMaximoTextoVisivel, 'm') + "[... mais 28998000 bytes]"},
        {std::string(kMaximoTextoVisivel - 1, 'a') + "\xC3\xA7" + "z",
         std::string(kMaximoTextoVisivel - 1, 'a') + "[... mais 3 bytes]"},
        {std::string(kMaximoTextoVisivel, '\n') + "x", Repetir("[LF]", kMaximoTextoVisivel) + "[... mais 1 bytes]"},
    };
    for (const Caso& c : casos) EXPECT_EQ(TextoVisivel(c.entrada), c.esperado) << c.entrada.substr(0, 100);
}

// ---------------------------------------------------------------------------
// Downloaded notes

std::string Nota(const std::string& chave) {
    return "<NFe xmlns=\"" + kNsNFe + "\"><infNFe Id=\"NFe" + chave +
           "\" versao=\"4.00\"><ide><dhEmi>2024-06-10T10:00:00-03:00</dhEmi></ide></infNFe></NFe>";
}

std::string Proc(const std::string& chave, const std::string& nota) {
    return "<nfeProc xmlns=\"" + kNsNFe + "\" versao=\"4.00\">" + nota +
           "<protNFe versao=\"4.00\"><infProt><chNFe>" + chave + "</chNFe><cStat>100</cStat></infProt></protNFe>"
           "</nfeProc>";
}

// The text with one Signature per reference inserted before the mark; with
// abre and fecha, one more signature wrapped in them (an element that holds
// a signature).
std::string ComAssinaturas(std::string texto, const std::string& antes, const std::vector<std::string>& referencias,
                           const std::string& abre = "", const std::string& fecha = "", const std::string& envolvida = "") {
    auto assinatura = [](const std::string& uri) {
        return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"" + uri +
               "\"/></SignedInfo></Signature>";
    };
    std::string inserir;
    for (const std::string& uri : referencias) inserir += assinatura(uri);
    if (!abre.empty()) inserir += abre + assinatura(envolvida) + fecha;
    return texto.insert(texto.rfind(antes), inserir);
}

TEST(NotaBaixada, SoANotaDaChavePedida) {
    struct Caso {
        const char* nome;
        std::string nota;
        std::string problema;   // part of the reason; empty when accepted
    } casos[] = {
        {"nfeProc da chave", Proc(kChave1, Nota(kChave1)), ""},
        {"NFe da chave", Nota(kChave1), ""},
        {"nota de outra chave", Proc(kChave2, Nota(kChave2)), "chave " + kChave2},
        {"texto que nao e XML", "<script>alert(1)</script>", "não é uma NF-e"},
        {"texto sem marcas", "apenas texto", "mal formado"},
        {"DOCTYPE", "<!DOCTYPE nfeProc [<!ENTITY x \"y\">]>" + Proc(kChave1, Nota(kChave1)), "DOCTYPE"},
        {"duas notas", Proc(kChave1, Nota(kChave1) + Nota(kChave1)), "mais de uma NF-e"},
        {"nota fora do lugar", "<nfeProc xmlns=\"" + kNsNFe + "\"><x>" + Nota(kChave1) + "</x></nfeProc>",
         "não está onde"},
        {"sem namespace", "<nfeProc><NFe><infNFe Id=\"NFe" + kChave1 + "\"/></NFe></nfeProc>", "não é uma NF-e"},
        {"sem infNFe", "<NFe xmlns=\"" + kNsNFe + "\"/>", "não traz uma NF-e"},
        {"Id estranho", "<NFe xmlns=\"" + kNsNFe + "\"><infNFe Id=\"NFe../../x\"/></NFe>", "não traz a chave pedida"},
        {"mal formada", Proc(kChave1, Nota(kChave1)).substr(0, 200), "mal formado"},
        // Every place that names the key names the one of the Id.
        {"Id em aspas simples ao lado de xId",
         Proc(kChave1, "<NFe xmlns=\"" + kNsNFe + "\"><infNFe xId=\"NFe" + kChave2 + "\" Id='NFe" + kChave1 +
                           "' versao=\"4.00\"/></NFe>"),
         ""},
        {"protocolo de outra chave", Proc(kChave2, Nota(kChave1)), "o protocolo da nota é o da chave " + kChave2},
        {"assinatura de outra chave",
         "<NFe xmlns=\"" + kNsNFe + "\"><infNFe Id=\"NFe" + kChave1 + "\"/><Signature xmlns=\"" +
             "http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe" + kChave2 +
             "\"/></SignedInfo></Signature></NFe>",
         "a assinatura da nota refere-se a #NFe" + kChave2},
        {"dois Id", "<NFe xmlns=\"" + kNsNFe + "\"><infNFe Id=\"NFe" + kChave1 + "\" Id=\"NFe" + kChave2 + "\"/></NFe>",
         "mal formado"},
        // The authority's signature of its protocol names infProt, not the
        // note; only the signatures inside NFe speak for the note.
        {"protocolo assinado pela autoridade",
         ComAssinaturas(Proc(kChave1, ComAssinaturas(Nota(kChave1), "</NFe>", {"#NFe" + kChave1})), "</protNFe>",
                        {"#ID135240000000001"}),
         ""},
        {"segunda assinatura na NFe apontando para fora",
         ComAssinaturas(Nota(kChave1), "</NFe>", {"#NFe" + kChave1, "#ID135240000000001"}),
         "a assinatura da nota refere-se a #ID135240000000001"},
        {"assinatura ao lado da nota e do protocolo",
         ComAssinaturas(Proc(kChave1, Nota(kChave1)), "</nfeProc>", {"#NFe" + kChave2}),
         "a assinatura da nota refere-se a #NFe" + kChave2},
        {"protNFe dentro da NFe com assinatura de outra chave",
         ComAssinaturas(Nota(kChave1), "</NFe>", {}, "<protNFe versao=\"4.00\">", "</protNFe>", "#NFe" + kChave2),
         "a assinatura da nota refere-se a #NFe" + kChave2},
    };
    for (const Caso& c : casos) {
        const std::string p = ProblemaNaNotaBaixada(c.nota, kChave1);
        if (c.problema.empty())
            EXPECT_EQ(p, "") << c.nome;
        else
            EXPECT_NE(p.find(c.problema), std::string::npos) << c.nome << ": " << p;
    }
}

// A note with an xId beside its Id: the download's check, the distribution
// and the invoice reader all see the key of its Id.
TEST(NotaBaixada, UmaChaveParaTodosOsLeitores) {
    const std::string nota = Proc(kChave1, "<NFe xmlns=\"" + kNsNFe + "\"><infNFe xId=\"NFe" + kChave2 + "\" Id='NFe" +
                                               kChave1 + "' versao=\"4.00\"><ide><nNF>1</nNF></ide></infNFe></NFe>");
    EXPECT_EQ(ProblemaNaNotaBaixada(nota, kChave1), "");
    EXPECT_NE(ProblemaNaNotaBaixada(nota, kChave2).find("é a da chave " + kChave1), std::string::npos);

    TRetDistDFeInt dist;
    dist.Leitor.Arquivo = "<retDistDFeInt xmlns=\"" + kNsNFe + "\" versao=\"1.01\"><cStat>138</cStat><loteDistDFeInt>"
                          "<docZip NSU=\"1\" schema=\"procNFe_v4.00.xsd\">" + peers::GZipBase64DoSistema(nota) +
                          "</docZip></loteDistDFeInt></retDistDFeInt>";
    ASSERT_TRUE(dist.LerXml());
    ASSERT_EQ(dist.docZip.size(), 1u);
    EXPECT_EQ(dist.docZip[0].Erro, "");
    EXPECT_EQ(dist.docZip[0].resNFe.chNFe, kChave1);

    TNFe nfe;
    TNFeR leitor(nfe);
    leitor.Leitor.Arquivo = nota;
    leitor.LerXml();
    EXPECT_EQ(nfe.infNFe.ID, "NFe" + kChave1);
}

} // namespace
} // namespace nfe::teste
