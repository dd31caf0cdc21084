// TXT form of the invoice: the layout tables of versions 1.10, 2.00 and 3.10
// and the TXT text the field writer builds from them while the invoice XML
// is written.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "NFeTestBuilder.h"
#include "core/Text.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeLayoutTXT.h"

using namespace nfe;
using T = TdfeTipoCampo;

namespace {

const std::string kDiaerese = "\xC2\xA8";

// The layout rows without the empty entries the LF CR pairs give.
std::vector<std::string> Linhas(const std::string& versao) {
    std::vector<std::string> r;
    for (auto& l : core::SplitLines(CarregarLayoutTXT(versao)))
        if (!l.empty()) r.push_back(l);
    return r;
}

std::vector<std::string> LinhasTXT(const std::string& txt) {
    std::vector<std::string> r;
    for (auto& l : core::SplitLines(txt))
        if (!l.empty()) r.push_back(l);
    return r;
}

// The lines of the TXT form that start with a record name.
std::vector<std::string> Registros(const std::vector<std::string>& linhas, const std::string& nome) {
    std::vector<std::string> r;
    for (const auto& l : linhas)
        if (l.rfind(nome + "|", 0) == 0) r.push_back(l);
    return r;
}

} // namespace

TEST(CarregarLayoutTXT, VersoesEFormato) {
    for (const char* semTXT : {"4.00", "3.00", "", "2.0", "3.1"}) EXPECT_EQ(CarregarLayoutTXT(semTXT), "") << semTXT;

    const std::string v200 = CarregarLayoutTXT("2.00");
    // Every row upper-cased and followed by LF CR.
    const std::string inicio = "<B01>  NOTA FISCAL|1\n\r<B01>  A|2.00|^ID^\n\r<B01>  B|CUF" + kDiaerese + "|CNF" +
                               kDiaerese + "|NATOP" + kDiaerese + "|INDPAG" + kDiaerese + "|";
    EXPECT_EQ(v200.substr(0, inicio.size()), inicio);
    EXPECT_EQ(v200.substr(v200.size() - 2), "\n\r");
    EXPECT_EQ(core::UpperCase(v200), v200);

    // Rows per version, as the table holds them.
    EXPECT_EQ(Linhas("1.10").size(), 87u);
    EXPECT_EQ(Linhas("2.00").size(), 105u);
    EXPECT_EQ(Linhas("3.10").size(), 118u);

    const auto v310 = Linhas("3.10");
    // The sugar-cane row is named ZB, as the layout has it, and keyed by the
    // group the writer opens for sugar cane (ZC01); the TXT of 3.10 has no
    // NOTA FISCAL row under B01.
    EXPECT_NE(std::find(v310.begin(), v310.end(),
                        "<ZC01>  ZB|SAFRA" + kDiaerese + "|REF" + kDiaerese + "|QTOTMES" + kDiaerese + "|QTOTANT" +
                            kDiaerese + "|QTOTGER" + kDiaerese + "|VFOR" + kDiaerese + "|VTOTDED" + kDiaerese +
                            "|VLIQFOR" + kDiaerese),
              v310.end());
    EXPECT_EQ(v310[0], "<B>  NOTA FISCAL|1");
    EXPECT_EQ(v310[1], "<B01>  A|3.10|^ID^");
    // Rows without fields.
    EXPECT_NE(std::find(v310.begin(), v310.end(), "<N01>  N"), v310.end());
    // The 1.10 issuer row has no CRT; its vehicle row has the 1.10 names.
    const auto v110 = Linhas("1.10");
    EXPECT_NE(std::find(v110.begin(), v110.end(),
                        "<C01>  C|XNOME" + kDiaerese + "|XFANT" + kDiaerese + "|IE" + kDiaerese + "|IEST" + kDiaerese +
                            "|IM" + kDiaerese + "|CNAE" + kDiaerese),
              v110.end());
}

TEST(FormaTXT, CamposDeCadaItemSoDoSeuItem) {
    TGerador g;
    g.LayoutArquivoTXT = core::SplitLines(CarregarLayoutTXT("2.00"));
    g.wGrupo("infNFe versao=\"2.00\" Id=\"NFe123\"");
    g.wGrupo("ide", "B01");
    g.wCampo(T::tcInt, "B02", "cUF", 2, 2, 1, 35);
    g.wCampo(T::tcStr, "B04", "natOp", 1, 60, 1, "VENDA");
    g.wGrupo("/ide");
    for (int item = 1; item <= 2; ++item) {
        g.wGrupo("det nItem=\"" + std::to_string(item) + "\"", "H01");
        g.wGrupo("prod", "I01");
        g.wCampo(T::tcStr, "I02", "cProd", 1, 60, 1, "P" + std::to_string(item));
        // Only the second item has an order number.
        if (item == 2) g.wCampo(T::tcStr, "I30", "xPed", 1, 15, 0, "PED2");
        g.wGrupo("/prod");
        g.IDNivel = "H01";
        if (item == 1) g.wCampo(T::tcStr, "V01", "infAdProd", 1, 500, 0, "SO DO PRIMEIRO");
        g.wGrupo("/det");
    }
    g.wGrupo("/infNFe");
    g.gtAjustarRegistros("NFe123");
    EXPECT_EQ(g.ArquivoFormatoTXT, "NOTA FISCAL|1\r\n"
                                   "A|2.00|NFe123\r\n"
                                   "B|35||VENDA||||||||||||||||||\r\n"
                                   "H|1|SO DO PRIMEIRO\r\n"
                                   "I|P1|||||||||||||||||||||\r\n"
                                   "H|2|\r\n"
                                   "I|P2|||||||||||||||||||PED2||\r\n");
}

// ---------------------------------------------------------------------------
// The TXT form produced by the invoice writer.

namespace {

std::string TXTDoEscritor(TNFe& nfe) {
    TNFeW w(nfe);
    w.Opcoes.GerarTXTSimultaneamente = true;
    w.GerarXml();
    EXPECT_FALSE(w.Gerador.ArquivoFormatoXML.empty());
    return w.Gerador.ArquivoFormatoTXT;
}

void DoisItens(TNFe& nfe, double versao) {
    nfe_teste::FixarFusoHorario();
    nfe_teste::Preencher(nfe, {55, versao, TdfeCRT::crtRegimeNormal});
    TDetCollectionItem& d2 = nfe.Det.Add();
    d2.Assign(nfe.Det[0]);
    d2.Prod.nItem = 2;
    d2.Prod.cProd = "0002";
    d2.Prod.xProd = "BONE";
    d2.Prod.xPed = "PEDIDO-2";
    d2.Prod.nItemPed = "7";
    nfe.Det[0].infAdProd = "ITEM UM";
}

} // namespace

TEST(FormaTXTDoEscritor, Versoes110E200E310) {
    for (double versao : {1.1, 2.0, 3.1}) {
        TNFe nfe;
        DoisItens(nfe, versao);
        const auto linhas = LinhasTXT(TXTDoEscritor(nfe));
        ASSERT_FALSE(linhas.empty()) << versao;
        const std::string chave = nfe.infNFe.ID;
        const std::string v = versao >= 3 ? "3.10" : versao >= 2 ? "2.00" : "1.10";
        // 3.10 has no NOTA FISCAL row under an ID the writer opens.
        if (versao >= 3)
            EXPECT_EQ(linhas[0], "A|3.10|" + chave);
        else
            EXPECT_EQ(linhas[0], "NOTA FISCAL|1") << versao;
        EXPECT_EQ(Registros(linhas, "A"), std::vector<std::string>{"A|" + v + "|" + chave});
        const auto b = Registros(linhas, "B");
        ASSERT_EQ(b.size(), 1u);
        // The numeric code has 9 digits below 2.00.
        const std::string cNF = versao >= 2 ? "12345678" : "012345678";
        EXPECT_EQ(b[0].rfind("B|35|" + cNF + "|VENDA DE MERCADORIA|0|55|1|123|", 0), 0u) << b[0];

        // Each item's rows hold that item's fields only.
        const auto h = Registros(linhas, "H");
        EXPECT_EQ(h, (std::vector<std::string>{"H|1|ITEM UM", "H|2|"})) << versao;
        const auto i = Registros(linhas, "I");
        ASSERT_EQ(i.size(), 2u);
        EXPECT_EQ(i[0].rfind("I|0001|", 0), 0u);
        EXPECT_EQ(i[0].find("PEDIDO-2"), std::string::npos) << i[0];
        EXPECT_EQ(i[1].rfind("I|0002|", 0), 0u);
        if (versao >= 2) {
            EXPECT_NE(i[1].find("|PEDIDO-2|7|"), std::string::npos) << i[1];
        }
        EXPECT_EQ(Registros(linhas, "N02").size(), 2u);
        EXPECT_EQ(Registros(linhas, "Q02").size(), 2u);
        // No marker or key is left in the text.
        for (const auto& l : linhas) {
            EXPECT_EQ(l.find(kDiaerese), std::string::npos) << l;
            EXPECT_EQ(l.find('<'), std::string::npos) << l;
        }
    }
}

TEST(FormaTXTDoEscritor, SemFormaTXTNaVersao400) {
    TNFe nfe;
    DoisItens(nfe, 4.0);
    EXPECT_EQ(TXTDoEscritor(nfe), "");
}

// A "|" or a line break would shift the record's fields or split it: each
// run of them becomes one blank between the words it parted (none at the
// ends, none beside a blank the text has), and the alert names the field.
TEST(FormaTXTDoEscritor, SeparadorOuQuebraDeLinhaViraUmBranco) {
    struct Caso {
        const char* valor;
        const char* noTXT;
    };
    const Caso casos[] = {
        {"CABO|USB 2M", "CABO USB 2M"},
        {"LINHA UM\nLINHA DOIS", "LINHA UM LINHA DOIS"},
        {"LINHA UM\r\nLINHA DOIS", "LINHA UM LINHA DOIS"},
        {"LINHA UM\rLINHA DOIS", "LINHA UM LINHA DOIS"},
        {"A\r\n\r\n|B", "A B"},
        {"A |B", "A B"},
        {"A| B", "A B"},
        {"A | B", "A  B"},
        {"|NAS PONTAS|", "NAS PONTAS"},
        {"SEM SEPARADOR", "SEM SEPARADOR"},
    };
    const std::string aviso(TGerador::MsgRetiradoDoTXT);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        TNFe nfe;
        nfe_teste::FixarFusoHorario();
        nfe_teste::Preencher(nfe, {55, 3.1, TdfeCRT::crtRegimeNormal});
        nfe.Det[0].infAdProd = c.valor;
        TNFeW w(nfe);
        w.Opcoes.GerarTXTSimultaneamente = true;
        w.GerarXml();
        EXPECT_EQ(Registros(LinhasTXT(w.Gerador.ArquivoFormatoTXT), "H"),
                  std::vector<std::string>{std::string("H|1|") + c.noTXT});
        int avisos = 0;
        for (const std::string& a : w.Gerador.ListaDeAlertas)
            if (a.find(aviso) != std::string::npos) {
                ++avisos;
                EXPECT_NE(a.find("infAdProd"), std::string::npos) << a;
            }
        EXPECT_EQ(avisos, std::string(c.valor) == c.noTXT ? 0 : 1) << w.Gerador.ListaDeAlertas.size();
    }
}


// ---------------------------------------------------------------------------
// Nothing leaves the TXT form without a word: each record of a layout is
// keyed by the group the writer opens for its values, and a value that no
// record of the layout holds is named by an alert.

namespace {

struct TFormaTXT {
    std::string xml, txt;
    std::vector<std::string> alertas;
};

TFormaTXT EscreverTXT(TNFe& nfe) {
    TNFeW w(nfe);
    w.Opcoes.GerarTXTSimultaneamente = true;
    w.Gerador.Opcoes.FormatoAlerta = "%ID%/%TAG%|%MSG%";
    w.GerarXml();
    return {w.Gerador.ArquivoFormatoXML, w.Gerador.ArquivoFormatoTXT, w.Gerador.ListaDeAlertas};
}

// "ID/TAG" of each alert of a value left out of the TXT form, with the
// value ("ID/TAG=value").
std::multiset<std::string> ForaDoTXT(const std::vector<std::string>& alertas, bool comValor) {
    const std::string marca = "|" + std::string(TGerador::MsgForaDoTXT) + " [";
    std::multiset<std::string> r;
    for (const auto& a : alertas) {
        const size_t p = a.find(marca);
        if (p == std::string::npos) continue;
        std::string nome = a.substr(0, p);
        if (comValor) nome += "=" + a.substr(p + marca.size(), a.size() - p - marca.size() - 1);
        r.insert(nome);
    }
    return r;
}

// The leaves of infNFe and the attributes below it that hold a value, as
// "tag=value".
void Folhas(xmlNode* n, std::vector<std::pair<std::string, std::string>>& r) {
    // Attributes (det/@nItem, obsCont/@xCampo, forDia/@dia) are values too.
    for (xmlAttr* a = n->properties; a; a = a->next) {
        xmlChar* t = xmlNodeGetContent(reinterpret_cast<xmlNode*>(a));
        if (t && *t) r.emplace_back(reinterpret_cast<const char*>(a->name), reinterpret_cast<const char*>(t));
        xmlFree(t);
    }
    bool temFilho = false;
    for (xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) {
            temFilho = true;
            Folhas(c, r);
        }
    if (temFilho) return;
    xmlChar* t = xmlNodeGetContent(n);
    const std::string valor = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    if (!valor.empty()) r.emplace_back(reinterpret_cast<const char*>(n->name), valor);
}

std::vector<std::pair<std::string, std::string>> FolhasDoInfNFe(const std::string& xml) {
    std::vector<std::pair<std::string, std::string>> r;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET);
    if (!doc) return r;
    for (xmlNode* n = xmlDocGetRootElement(doc)->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == "infNFe")
            Folhas(n, r);
    xmlFreeDoc(doc);
    return r;
}

} // namespace

// A document with every group of its layout: each value of its infNFe
// stands in a field of the TXT form or is named by an alert with its value;
// what is named is exactly what the layout has no record for.
TEST(FormaTXTDoEscritor, CadaValorNoSeuRegistroOuNomeado) {
    const std::set<std::string> encerrante = {"LA12/nBico", "LA13/nBomba", "LA14/nTanque", "LA15/vEncIni",
                                              "LA16/vEncFin"};
    const std::set<std::string> cana200 = {"ZC02/safra",   "ZC03/ref",  "ZC04/dia",  "ZC06/qtde",   "ZC07/qTotMes",
                                           "ZC08/qTotAnt", "ZC09/qTotGer", "ZC11/xDed", "ZC12/vDed", "ZC13/vFor",
                                           "ZC14/vTotDed", "ZC15/vLiqFor"};
    struct Caso {
        nfe_teste::TCombinacao combinacao;
        // Left out because the layout has no record or field for them;
        // nullopt: not pinned (layout 1.10 holds far less than the writer
        // writes), only named.
        std::optional<std::set<std::string>> foraDoTXT;
    };
    std::set<std::string> fora200 = cana200;
    fora200.insert({"N17/vICMS", "N28/motDesICMS"});   // ICMS40's exemption: no field in N06 of 2.00
    std::set<std::string> fora310nfce = encerrante;
    fora310nfce.insert("YA04a/tpIntegra");   // the 3.10 payment record has no integration type
    const Caso casos[] = {
        {{55, 1.1, TdfeCRT::crtRegimeNormal}, std::nullopt},
        {{55, 2.0, TdfeCRT::crtRegimeNormal}, fora200},
        {{55, 2.0, TdfeCRT::crtSimplesNacional}, cana200},
        {{55, 3.1, TdfeCRT::crtRegimeNormal}, encerrante},
        {{55, 3.1, TdfeCRT::crtSimplesNacional}, encerrante},
        {{65, 3.1, TdfeCRT::crtRegimeNormal}, fora310nfce},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(nfe_teste::NomeCombinacao(c.combinacao) + " " + std::to_string(c.combinacao.versao));
        TNFe nfe;
        nfe_teste::FixarFusoHorario();
        nfe_teste::PreencherCompleta(nfe, c.combinacao);
        const TFormaTXT f = EscreverTXT(nfe);

        // The fields of every record, repetitions included.
        std::multiset<std::string> campos;
        for (const auto& linha : LinhasTXT(f.txt)) {
            size_t p = linha.find('|');
            while (p != std::string::npos) {
                const size_t q = linha.find('|', p + 1);
                campos.insert(linha.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1));
                p = q;
            }
        }
        // The values named first, so that a named value never takes the
        // field of an equal value that did reach its record.
        std::multiset<std::string> nomeados = ForaDoTXT(f.alertas, true);
        std::vector<std::string> perdidos;
        auto folhas = FolhasDoInfNFe(f.xml);
        ASSERT_GT(folhas.size(), 100u);
        std::erase_if(folhas, [&](const std::pair<std::string, std::string>& folha) {
            auto n = std::find_if(nomeados.begin(), nomeados.end(), [&](const std::string& nome) {
                return nome.ends_with("/" + folha.first + "=" + folha.second);
            });
            if (n == nomeados.end()) return false;
            nomeados.erase(n);
            return true;
        });
        for (const auto& [tag, valor] : folhas) {
            if (auto it = campos.find(valor); it != campos.end())
                campos.erase(it);
            else
                perdidos.push_back(tag + "=" + valor);
        }
        EXPECT_EQ(perdidos, std::vector<std::string>{});
        // Every alert names a value of the document.
        EXPECT_EQ(nomeados, std::multiset<std::string>{});
        if (c.foraDoTXT) {
            const auto nomes = ForaDoTXT(f.alertas, false);
            EXPECT_EQ(std::set<std::string>(nomes.begin(), nomes.end()), *c.foraDoTXT);
        }
    }
}

// The referenced NF-e key and the seal numbers, in the records of their
// layout: B13 and X33 up to 2.00, BA02 and X33 (one record per seal) in
// 3.10. A referenced CT-e key has its record in 2.00 (B20i); layout 3.10
// keeps refCTe in the producer's invoice record, so it is named there.
TEST(FormaTXTDoEscritor, ChaveReferenciadaELacresEmSeusRegistros) {
    const std::string referenciada = "35171106157250000116550010000001001123456785";
    const std::string cte = "35171106157250000116570010000001001123456781";
    struct Caso {
        double versao;
        const char* registroDaChave;
        const char* registroDoCTe;   // null: named by an alert
    };
    for (const Caso& c : {Caso{1.1, "B13", nullptr}, Caso{2.0, "B13", "B20i"}, Caso{3.1, "BA02", nullptr}}) {
        SCOPED_TRACE(c.versao);
        TNFe nfe;
        nfe_teste::FixarFusoHorario();
        nfe_teste::Preencher(nfe, {55, c.versao, TdfeCRT::crtRegimeNormal});
        nfe.Ide.NFref.Add().refNFe = referenciada;
        nfe.Ide.NFref.Add().refCTe = cte;
        TVolCollectionItem& vol = nfe.Transp.Vol.Add();
        vol.qVol = 1;
        vol.esp = "CAIXA";
        vol.Lacres.Add().nLacre = "LACRE-A";
        vol.Lacres.Add().nLacre = "LACRE-B";
        const TFormaTXT f = EscreverTXT(nfe);
        const auto linhas = LinhasTXT(f.txt);
        EXPECT_EQ(Registros(linhas, c.registroDaChave),
                  std::vector<std::string>{std::string(c.registroDaChave) + "|" + referenciada});
        EXPECT_EQ(Registros(linhas, "X33"), (std::vector<std::string>{"X33|LACRE-A", "X33|LACRE-B"}));
        // The seals follow their volume.
        const auto x26 = std::find_if(linhas.begin(), linhas.end(), [](const std::string& l) { return l.starts_with("X26|"); });
        ASSERT_NE(x26, linhas.end());
        ASSERT_LT(x26 + 2, linhas.end());
        EXPECT_EQ(*(x26 + 1), "X33|LACRE-A");
        const auto nomes = ForaDoTXT(f.alertas, false);
        EXPECT_EQ(nomes.count("B13/refNFe") + nomes.count("X34/nLacre"), 0u);
        if (c.registroDoCTe) {
            EXPECT_EQ(Registros(linhas, c.registroDoCTe), std::vector<std::string>{std::string(c.registroDoCTe) + "|" + cte});
            EXPECT_EQ(nomes.count("B20i/refCTe"), 0u);
        } else {
            EXPECT_EQ(nomes.count("B20i/refCTe"), 1u);
        }
    }
}

// A value no record takes is named once, with its value, and only while
// the invoice's groups are written; without a TXT form nothing is said.
TEST(FormaTXT, ValorSemRegistroNomeado) {
    TGerador g;
    g.Opcoes.FormatoAlerta = "%ID%/%TAG%|%MSG%";
    g.LayoutArquivoTXT = {"<A>  A|x\xC2\xA8", ""};
    g.wGrupo("a", "A");
    g.AlertarForaDoTXT = true;
    g.wCampo(T::tcStr, "A1", "x", 1, 9, 1, "UM");
    g.wCampo(T::tcStr, "A2", "y", 1, 9, 1, "DOIS");
    g.wCampo(T::tcStr, "A3", "z", 1, 9, 0, "");   // no value: nothing to lose
    g.AlertarForaDoTXT = false;
    g.wCampo(T::tcStr, "A4", "w", 1, 9, 1, "QUATRO");
    g.wGrupo("/a");
    g.gtAjustarRegistros("");
    EXPECT_EQ(g.ArquivoFormatoTXT, "A|UM\r\n");
    EXPECT_EQ(g.ListaDeAlertas, std::vector<std::string>{"A2/y|" + std::string(TGerador::MsgForaDoTXT) + " [DOIS]"});
}

// ---------------------------------------------------------------------------
// A value is never read as layout: a "^ID^" (the key's placeholder), a
// field marker, a group's "<ID>" or a record's text inside a value stays
// as it was given, and every other field keeps its own value. Each case
// writes the invoice once with a plain value in the field and once with
// the odd one: the TXT forms differ only there.

namespace {

struct TValorEstranho {
    const char* nome;
    std::function<void(TNFe&, const std::string&)> por;
};

} // namespace

TEST(FormaTXTDoEscritor, TextoDeUmValorNuncaLidoComoLeiaute) {
    const std::string d = kDiaerese;
    const TValorEstranho campos[] = {
        {"xProd", [](TNFe& n, const std::string& v) { n.Det[0].Prod.xProd = v; }},
        {"cProd", [](TNFe& n, const std::string& v) { n.Det[0].Prod.cProd = v; }},
        {"infAdProd", [](TNFe& n, const std::string& v) { n.Det[0].infAdProd = v; }},
        {"emit/xNome", [](TNFe& n, const std::string& v) { n.Emit.xNome = v; }},
        {"infCpl", [](TNFe& n, const std::string& v) { n.InfAdic.infCpl = v; }},
        {"obsCont/@xCampo",
         [](TNFe& n, const std::string& v) {
             auto& o = n.InfAdic.obsCont.Add();
             o.xCampo = v;
             o.xTexto = "TEXTO";
         }},
    };
    // What the old text-searching form took for layout: the key's
    // placeholder, the marker of a later field of the same record (cEAN
    // follows cProd, xFant follows xNome), a group ID with its record.
    const std::string estranhos[] = {
        "CABO ^ID^ USB", "^ID^", "CEAN" + d, "CEANTRIB" + d + " NCM" + d, "XFANT" + d, "<I01> I", "<H01>", "^id^ <A>",
    };
    const std::string simples = "VALORSIMPLES";
    // Accents kept: the XML's attribute would lose the diaeresis.
    const auto txt = [](TNFe& nfe) {
        TNFeW w(nfe);
        w.Opcoes.GerarTXTSimultaneamente = true;
        w.Gerador.Opcoes.RetirarAcentos = false;
        w.GerarXml();
        return w.Gerador.ArquivoFormatoTXT;
    };
    for (double versao : {2.0, 3.1}) {
        for (const TValorEstranho& c : campos) {
            TNFe base;
            nfe_teste::FixarFusoHorario();
            nfe_teste::Preencher(base, {55, versao, TdfeCRT::crtRegimeNormal});
            TNFe nfe;
            nfe.Assign(base);
            c.por(nfe, simples);
            const std::string esperado = txt(nfe);
            ASSERT_EQ(esperado.find(simples), esperado.rfind(simples)) << c.nome;
            ASSERT_NE(esperado.find(simples), std::string::npos) << c.nome;
            for (const std::string& valor : estranhos) {
                SCOPED_TRACE(std::string(c.nome) + " = " + valor + " " + std::to_string(versao));
                TNFe outra;
                outra.Assign(base);
                c.por(outra, valor);
                std::string e = esperado;
                e.replace(e.find(simples), simples.size(), valor);
                EXPECT_EQ(txt(outra), e);
            }
        }
    }
}

// A group's attribute (obsCont/@xCampo, obsFisco/@xCampo) reaches its
// record as the XML holds it, not in its XML spelling (no entities), and
// as a field does: a "|" goes out with the alert that names it. A line
// break is already a ";" in the XML's attribute.
TEST(FormaTXTDoEscritor, AtributoDoGrupoComoUmCampo) {
    struct Caso {
        const char* xCampo;
        const char* noTXT;
        bool alerta;
    };
    const Caso casos[] = {
        {"CAMPO|A", "CAMPO A", true},
        {"A\nB", "A;B", false},
        {"|A||B|", "A B", true},
        {"A & B <C>", "A & B <C>", false},
        {"ASPAS \"X\"", "ASPAS \"X\"", false},
        {"SIMPLES", "SIMPLES", false},
    };
    const std::string aviso(TGerador::MsgRetiradoDoTXT);
    for (double versao : {2.0, 3.1}) {
        for (const char* grupo : {"Z04", "Z07"}) {
            for (const Caso& c : casos) {
                SCOPED_TRACE(std::string(grupo) + " " + c.xCampo + " " + std::to_string(versao));
                TNFe nfe;
                nfe_teste::FixarFusoHorario();
                nfe_teste::Preencher(nfe, {55, versao, TdfeCRT::crtRegimeNormal});
                nfe.InfAdic.infCpl = "OBS";
                if (std::string(grupo) == "Z04") {
                    auto& o = nfe.InfAdic.obsCont.Add();
                    o.xCampo = c.xCampo;
                    o.xTexto = "TEXTO";
                } else {
                    auto& o = nfe.InfAdic.obsFisco.Add();
                    o.xCampo = c.xCampo;
                    o.xTexto = "TEXTO";
                }
                const TFormaTXT f = EscreverTXT(nfe);
                EXPECT_EQ(Registros(LinhasTXT(f.txt), grupo),
                          std::vector<std::string>{std::string(grupo) + "|" + c.noTXT + "|TEXTO"});
                std::vector<std::string> avisos;
                for (const std::string& a : f.alertas)
                    if (a.find(aviso) != std::string::npos) avisos.push_back(a);
                EXPECT_EQ(avisos, c.alerta ? std::vector<std::string>{std::string(grupo) + "/xCampo|" + aviso}
                                           : std::vector<std::string>{});
            }
        }
    }
}

// A writer used again, on another layout or the same one, writes each TXT
// form as a new writer does: nothing of an earlier form or layout stays.
TEST(FormaTXTDoEscritor, EscritorUsadoDeNovoEmOutroLeiaute) {
    TNFe nfe;
    nfe_teste::FixarFusoHorario();
    nfe_teste::PreencherCompleta(nfe, {55, 3.1, TdfeCRT::crtRegimeNormal});
    TNFeW w(nfe);
    w.Opcoes.GerarTXTSimultaneamente = true;
    for (double versao : {3.1, 2.0, 2.0, 1.1, 3.1, 4.0, 3.1}) {
        SCOPED_TRACE(versao);
        nfe.infNFe.SetVersao(versao);
        w.GerarXml();
        TNFe copia;
        copia.Assign(nfe);
        TNFeW nova(copia);
        nova.Opcoes.GerarTXTSimultaneamente = true;
        nova.GerarXml();
        EXPECT_EQ(w.Gerador.ArquivoFormatoTXT, nova.Gerador.ArquivoFormatoTXT);
        EXPECT_EQ(w.Gerador.ArquivoFormatoTXT.empty(), versao >= 4);
    }
}
