// The comparison of an infNFe read with the infNFe generated from it: which
// element paths the generation left out, and which of them its documented
// rules excuse. Then the reader keeping the result in the model and the
// writer naming it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NFeTestBuilder.h"
#include "nfe/document/dfeNFeNaoGuardados.h"
#include "nfe/document/dfeNFeR.h"

using namespace nfe;

namespace {

struct TCaso {
    const char* nome;
    std::string lido;
    std::string gerado;
    std::vector<std::string> esperado;
};

std::string Inf(const std::string& corpo) { return "<NFe><infNFe versao=\"4.00\" Id=\"NFe1\">" + corpo + "</infNFe></NFe>"; }

} // namespace

TEST(ElementosDeixadosDeFora, Tabela) {
    const std::string det = "<det nItem=\"1\"><prod><cProd>1</cProd></prod></det>";
    std::vector<TCaso> casos = {
        {"iguais", Inf("<ide><cUF>35</cUF></ide>"), Inf("<ide><cUF>35</cUF></ide>"), {}},
        {"valor mudado não é perda", Inf("<ide><natOp>A</natOp></ide>"), Inf("<ide><natOp>B</natOp></ide>"), {}},
        {"folha", Inf("<retirada><xNome>A</xNome><xLgr>R</xLgr></retirada>"), Inf("<retirada><xLgr>R</xLgr></retirada>"),
         {"retirada/xNome"}},
        {"grupo nomeado sem o que tem dentro", Inf("<ide/><infRespTec><CNPJ>1</CNPJ><fone>2</fone></infRespTec>"),
         Inf("<ide/>"), {"infRespTec"}},
        {"cada caminho uma vez, na ordem lida",
         Inf("<det nItem=\"1\"><IS><v>1</v></IS><vItem>1</vItem></det><det nItem=\"2\"><IS><v>2</v></IS></det>"),
         Inf("<det nItem=\"1\"/><det nItem=\"2\"/>"), {"det/IS", "det/vItem"}},
        {"contado por ocorrência", Inf(det + det), Inf(det + "<det nItem=\"2\"><prod/></det>"), {"det/prod/cProd"}},
        {"valor zero deixado de fora pela regra", Inf("<total><vTotTrib>0.00</vTotTrib></total>"), Inf("<total/>"), {}},
        {"código 0 não é valor zero", Inf("<ide><indIntermed>0</indIntermed></ide>"), Inf("<ide/>"),
         {"ide/indIntermed"}},
        {"zero entre não zeros: só o zero se desculpa",
         Inf("<det><v>0.00</v></det><det><v>1.00</v></det>"), Inf("<det/><det><v>0.00</v></det>"), {"det/v"}},
        {"PIS e COFINS todos zerados", Inf("<imposto><PIS><PISOutr><CST>99</CST><vBC>0.00</vBC></PISOutr></PIS>"
                                           "<COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC></COFINSOutr></COFINS>"
                                           "</imposto>"),
         Inf("<imposto/>"), {}},
        {"PIS com valor", Inf("<imposto><PIS><PISOutr><CST>99</CST><vBC>1.00</vBC></PISOutr></PIS></imposto>"),
         Inf("<imposto/>"), {"imposto/PIS"}},
        {"comentário, instrução e CDATA não são elementos",
         Inf("<ide><!-- <IBSCBS/> --><?pi <IS/>?><natOp><![CDATA[<gCompraGov/>]]></natOp></ide>"),
         Inf("<ide><natOp>x</natOp></ide>"), {}},
        {"prefixo lido como nenhum", Inf("<n:ide xmlns:n=\"u\"><n:gCompraGov><n:x>1</n:x></n:gCompraGov></n:ide>"),
         Inf("<ide/>"), {"ide/gCompraGov"}},
        {"atributo com >", Inf("<infAdic><obsCont xCampo=\"a>b\"><xTexto>t</xTexto></obsCont></infAdic>"),
         Inf("<infAdic/>"), {"infAdic/obsCont"}},
        {"fora do infNFe não conta",
         "<nfeProc>" + Inf("<ide/>") + "<protNFe><infProt><nProt>1</nProt></infProt></protNFe></nfeProc>",
         Inf("<ide/>"), {}},
    };
    // A hostile nesting is walked once and named by its top.
    std::string fundo;
    for (int i = 0; i < 200000; ++i) fundo += "<a>";
    for (int i = 0; i < 200000; ++i) fundo += "</a>";
    casos.push_back({"aninhamento hostil", Inf("<ide>" + fundo + "</ide>"), Inf("<ide/>"), {"ide/a"}});
    for (const TCaso& c : casos) EXPECT_EQ(ElementosDeixadosDeFora(c.lido, c.gerado), c.esperado) << c.nome;
}

// The reader keeps what the model cannot hold; the writer names it on every
// generation; a copy of the model keeps it too.
TEST(ElementosDeixadosDeFora, LeitorGuardaEEscritorNomeia) {
    nfe_teste::FixarFusoHorario();
    TNFe emitida;
    nfe_teste::Preencher(emitida, {55, 4.0, TdfeCRT::crtRegimeNormal});
    const nfe_teste::TResultado escrita = nfe_teste::Escrever(emitida);
    ASSERT_TRUE(escrita.ok) << escrita.Alertas();

    TNFe semPerda;
    {
        TNFeR r(semPerda);
        r.Leitor.Arquivo = escrita.xml;
        ASSERT_TRUE(r.LerXml());
    }
    EXPECT_TRUE(semPerda.infNFe.NaoGuardados.empty());

    const std::string comGrupos = nfe_teste::Trocar(
        escrita.xml, "</infNFe>",
        "<infRespTec><CNPJ>11222333000181</CNPJ><xContato>ANA</xContato><email>a@b.com.br</email>"
        "<fone>1133334444</fone></infRespTec><agropecuario><x>1</x></agropecuario></infNFe>");
    TNFe lida;
    TNFeR r(lida);
    r.Leitor.Arquivo = comGrupos;
    EXPECT_TRUE(r.LerXml());
    const std::vector<std::string> esperado{"infRespTec", "agropecuario"};
    EXPECT_EQ(lida.infNFe.NaoGuardados, esperado);

    TNFe copia(lida);
    EXPECT_EQ(copia.infNFe.NaoGuardados, esperado);
    const nfe_teste::TResultado reescrita = nfe_teste::Escrever(copia);
    EXPECT_FALSE(reescrita.ok);
    EXPECT_NE(reescrita.Alertas().find(AlertaElementoNaoGuardado("infRespTec")), std::string::npos);
    EXPECT_NE(reescrita.Alertas().find(AlertaElementoNaoGuardado("agropecuario")), std::string::npos);

    // Reading another document into the same model takes its list.
    TNFeR outra(lida);
    outra.Leitor.Arquivo = escrita.xml;
    ASSERT_TRUE(outra.LerXml());
    EXPECT_TRUE(lida.infNFe.NaoGuardados.empty());
}
