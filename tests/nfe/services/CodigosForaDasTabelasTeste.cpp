// Invoices the bundled 4.00 schema accepts with a code no table of the
// model holds (CodigosForaDasTabelas.h): the invoice component refuses to
// load each one, naming the tag and the value, and keeps none of it. A code
// is never loaded as another.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "tests/nfe/document/CodigosForaDasTabelas.h"
#include "tests/nfe/document/NFeTestBuilder.h"

namespace nfe::teste {
namespace {

using nfe_teste::Trocar;

// The ICMS group of the one item replaced by another.
std::string ComICMS(const std::string& xml, const std::string& grupo) {
    // The replacement brings its own ICMS tags, so what Elemento hands back has to be the whole
    // element, tags included; otherwise the tags would end up nested.
    return Trocar(xml, nfe_teste::Elemento(xml, "ICMS"), "<ICMS>" + grupo + "</ICMS>");
}

// How a code goes into the invoice of Preencher (NF-e 4.00, regular regime,
// one item in ICMS00, paid in cash) so that the schema accepts it.
struct TReceita {
    // True for the groups placed inside the item; the expected message then starts its problem
    // line with "Item 1: ". The emit, card and procRef recipes sit outside the item and leave it
    // false.
    bool noItem;   // the load error names the item
    // Gets the unsigned XML and returns a changed copy, so one written invoice serves every code.
    std::function<std::string(const std::string& xml, const std::string& codigo)> aplicar;
};

// Keyed by the Chave of the rows in CodigosForaDasTabelas(). A row whose key has no recipe here
// stops the test, so a new key there needs an entry here too.
const std::map<std::string_view, TReceita>& Receitas() {
    // Static so that every call returns the same map: the test compares an iterator from one call
    // with end() from another, which is valid only within one container.
    static const std::map<std::string_view, TReceita> receitas = {
        {"emit/CRT", {false, [](const std::string& xml, const std::string& c) {
                          return Trocar(xml, "<CRT>3</CRT>", "<CRT>" + c + "</CRT>");
                      }}},
        {"DI/tpViaTransp", {true, [](const std::string& xml, const std::string& c) {
                                // The schema fixes the order of elements, so the DI group is hung
                                // right after the closing indTot tag.
                                return Trocar(xml, "</indTot>",
                                              "</indTot><DI><nDI>1234567890</nDI><dDI>2017-11-01</dDI>"
                                              "<xLocDesemb>SANTOS</xLocDesemb><UFDesemb>SP</UFDesemb>"
                                              "<dDesemb>2017-11-02</dDesemb><tpViaTransp>" +
                                                  c +
                                                  "</tpViaTransp><tpIntermedio>1</tpIntermedio>"
                                                  "<cExportador>EXP1</cExportador><adi><nSeqAdic>1</nSeqAdic>"
                                                  "<cFabricante>FAB1</cFabricante></adi></DI>");
                            }}},
        {"ICMS/*/CST", {true, [](const std::string& xml, const std::string& c) {
                            // Each of these CSTs has a group with its own fields, so the body is
                            // picked by the code; 53 goes with orig and CST alone.
                            const std::map<std::string, std::string> grupos = {
                                {"02", "<qBCMono>100.0000</qBCMono><adRemICMS>1.2000</adRemICMS>"
                                       "<vICMSMono>120.00</vICMSMono>"},
                                {"15", "<qBCMono>100.0000</qBCMono><adRemICMS>1.2000</adRemICMS>"
                                       "<vICMSMono>120.00</vICMSMono><qBCMonoReten>10.0000</qBCMonoReten>"
                                       "<adRemICMSReten>1.2000</adRemICMSReten>"
                                       "<vICMSMonoReten>12.00</vICMSMonoReten>"},
                                {"53", ""},
                                {"61", "<qBCMonoRet>100.0000</qBCMonoRet><adRemICMSRet>1.2000</adRemICMSRet>"
                                       "<vICMSMonoRet>120.00</vICMSMonoRet>"},
                            };
                            // The code names the group as well as filling CST: 61 gives
                            // <ICMS61><orig>0</orig><CST>61</CST>...</ICMS61>. A code without a
                            // body above makes at() throw, which fails the test.
                            return ComICMS(xml, "<ICMS" + c + "><orig>0</orig><CST>" + c + "</CST>" + grupos.at(c) +
                                                    "</ICMS" + c + ">");
                        }}},
        {"modBCST", {true, [](const std::string& xml, const std::string& c) {
                         // The item moves from ICMS00 to ICMS10, a group that carries modBCST. The
                         // other values stay ordinary (18% of 21.00 is 3.78), leaving modBCST as
                         // the one code to be refused.
                         return ComICMS(xml, "<ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>21.00</vBC>"
                                             "<pICMS>18.00</pICMS><vICMS>3.78</vICMS><modBCST>" +
                                                 c +
                                                 "</modBCST><vBCST>21.00</vBCST><pICMSST>18.00</pICMSST>"
                                                 "<vICMSST>0.00</vICMSST></ICMS10>");
                     }}},
        {"motDesICMS", {true, [](const std::string& xml, const std::string& c) {
                            return ComICMS(xml, "<ICMS40><orig>0</orig><CST>40</CST><vICMSDeson>3.78</vICMSDeson>"
                                                "<motDesICMS>" +
                                                    c + "</motDesICMS></ICMS40>");
                        }}},
        {"card/tBand", {false, [](const std::string& xml, const std::string& c) {
                            // The cash payment is replaced whole, because tBand exists only inside
                            // a card group. vPag keeps the 21.00 and the CNPJ is all digits, so
                            // neither adds a problem to the message.
                            return Trocar(xml, nfe_teste::Elemento(xml, "detPag"),
                                          "<detPag><tPag>03</tPag><vPag>21.00</vPag><card><tpIntegra>2</tpIntegra>"
                                          "<CNPJ>11222333000181</CNPJ><tBand>" +
                                              c + "</tBand><cAut>123456</cAut></card></detPag>");
                        }}},
        {"procRef/indProc", {false, [](const std::string& xml, const std::string& c) {
                                 // infAdic comes after pag in the schema's order, hence the anchor
                                 // on the closing pag tag.
                                 return Trocar(xml, "</pag>",
                                               "</pag><infAdic><procRef><nProc>0001234-56.2024</nProc><indProc>" + c +
                                                   "</indProc></procRef></infAdic>");
                             }}},
    };
    return receitas;
}

} // namespace

// Writes one valid invoice, then for each code of each row applies the recipe, signs, validates
// against the schema and tries to load the result.
TEST(CodigosForaDasTabelas, NotaComCadaUmRecusadaNaCargaComTagEValor) {
    nfe_teste::FixarFusoHorario();
    TNFe modelo;
    nfe_teste::Preencher(modelo, {55, 4.0, TdfeCRT::crtRegimeNormal});
    const nfe_teste::TResultado escrita = nfe_teste::Escrever(modelo);
    // Every variant derives from this text, so nothing below means anything if the writing failed.
    ASSERT_TRUE(escrita.ok) << escrita.Alertas();

    for (const auto& linha : nfe_teste::CodigosForaDasTabelas()) {
        const auto receita = Receitas().find(linha.Chave);
        ASSERT_NE(receita, Receitas().end()) << "sem nota para " << linha.Chave;
        for (const std::string& codigo : linha.Codigos) {
            SCOPED_TRACE(std::string(linha.Tag) + " " + codigo);
            // Signed only after the code is in: the signature covers the content, and a later
            // change would no longer match its digest.
            const std::string assinado = nfe_teste::Assinar(receita->second.aplicar(escrita.xml, codigo));
            // The schema takes the invoice as it is.
            std::string erros;
            // Shows that the refusal below comes from the loader's own tables and not from a
            // malformed invoice. Being an EXPECT, it lets the load be tried even when validation
            // fails.
            EXPECT_TRUE(nfe_teste::Assinador()->Validar(assinado, nfe_teste::SchemaDoLayout(4.0), erros)) << erros;

            // A new component per code keeps the count below independent of earlier loads.
            TFscNFe comp;
            try {
                comp.NotasFiscais().LoadFromString(assinado);
                ADD_FAILURE() << "carregou " << linha.Tag << " " << codigo;
            } catch (const EFscNFeException& e) {
                // The whole text is compared, so a second problem reported for the same invoice
                // would also fail here. With code 61 the problem line begins "Item 1: Tag <" and
                // ends "com código desconhecido: 61".
                EXPECT_EQ(std::string(e.what()), "XML da NF-e com problemas de leitura:\n" +
                                                     std::string(receita->second.noItem ? "Item 1: " : "") + "Tag <" +
                                                     std::string(linha.Tag) + "> com código desconhecido: " + codigo);
            }
            // Outside the try, so it is checked after a refusal and after an unexpected load
            // alike; a refused invoice must not stay in the list half filled.
            EXPECT_EQ(comp.NotasFiscais().Count(), 0);
        }
    }
}

} // namespace nfe::teste
