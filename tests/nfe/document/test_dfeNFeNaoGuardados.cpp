// The comparison of an infNFe read with the infNFe generated from it: what
// the generation left out or wrote otherwise, and what of it the writer's
// documented rules excuse. Then the reader keeping the result in the model
// and the writer naming it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NFeTestBuilder.h"
#include "nfe/document/dfeNFeNaoGuardados.h"
#include "nfe/document/dfeNFeR.h"
#include "nfe/document/dfeNFeW.h"

using namespace nfe;

namespace {

// One row of the table: lido goes in as the text read and gerado as the text generated from it.
// The whole result must equal esperado, in number, order and wording, so an empty list says that
// the comparison may report nothing.
struct TCaso {
    const char* nome;
    std::string lido;
    std::string gerado;
    std::vector<std::string> esperado;  // each difference in words
};

// Gives both sides the same versao and Id, so that a difference can come from the body alone. A
// row that needs another Id or a wrapper around the NFe has to write that part of its frame
// itself.
std::string Inf(const std::string& corpo) { return "<NFe><infNFe versao=\"4.00\" Id=\"NFe1\">" + corpo + "</infNFe></NFe>"; }

// Turns the result into sentences without sorting or merging, so that comparing the two vectors
// also fails on a repeated entry or a changed order.
std::vector<std::string> EmPalavras(const std::vector<TNaoGuardado>& lista) {
    std::vector<std::string> r;
    for (const TNaoGuardado& n : lista) r.push_back(DescreverNaoGuardado(n));
    return r;
}

} // namespace

// The expected words show how paths are named: they start below infNFe, as in ide/natOp, while an
// attribute of infNFe itself is infNFe/@Id. A missing leaf is named with the value read, a missing
// group by its own name and nothing of its contents.
TEST(ElementosDeixadosDeFora, Tabela) {
    // Used twice on the read side and once on the generated side, where the second det has nItem 2
    // and an empty prod. The first pair is equal, so the two differences expected come from the
    // second pair, which shows that the occurrences are matched by position.
    const std::string det = "<det nItem=\"1\"><prod><cProd>1</cProd></prod></det>";
    // Repeated paths are where a row is easily misread. IS is missing from items 1 and 2 but gives
    // one entry, det/IS. With vBC 0.00 in the first det and 1.00 in the second, against a
    // generated 0.00 in the second, the first is excused as a zero left out and the second is
    // reported as 1.00 turned into 0.00; pairing by value or across items would hide that change.
    std::vector<TCaso> casos = {
        {"iguais", Inf("<ide><cUF>35</cUF></ide>"), Inf("<ide><cUF>35</cUF></ide>"), {}},
        {"valor mudado", Inf("<ide><natOp>A</natOp></ide>"), Inf("<ide><natOp>B</natOp></ide>"),
         {"ide/natOp lido A, gerado B"}},
        {"folha", Inf("<retirada><xNome>A</xNome><xLgr>R</xLgr></retirada>"), Inf("<retirada><xLgr>R</xLgr></retirada>"),
         {"retirada/xNome deixado de fora (lido A)"}},
        {"grupo nomeado sem o que tem dentro", Inf("<ide/><infRespTec><CNPJ>1</CNPJ><fone>2</fone></infRespTec>"),
         Inf("<ide/>"), {"infRespTec deixado de fora"}},
        {"cada caminho uma vez, na ordem lida",
         Inf("<det nItem=\"1\"><IS><v>1</v></IS><vItem>1</vItem></det><det nItem=\"2\"><IS><v>2</v></IS></det>"),
         Inf("<det nItem=\"1\"/><det nItem=\"2\"/>"), {"det/IS deixado de fora", "det/vItem deixado de fora (lido 1)"}},
        {"cada ocorrência com a sua", Inf(det + det), Inf(det + "<det nItem=\"2\"><prod/></det>"),
         {"det/@nItem lido 1, gerado 2", "det/prod/cProd deixado de fora (lido 1)"}},
        // Zeros the writer leaves out, in every spelling the schema allows.
        {"zeros deixados de fora pela regra",
         Inf("<total><vTotTrib>0.00</vTotTrib><vFrete>0</vFrete><vSeg>0.0</vSeg></total><pag><vTroco>0</vTroco></pag>"),
         Inf("<total/><pag/>"), {}},
        {"código 0 não é valor zero", Inf("<ide><indIntermed>0</indIntermed></ide>"), Inf("<ide/>"),
         {"ide/indIntermed deixado de fora (lido 0)"}},
        {"zero entre não zeros: cada um com o seu", Inf("<det><vBC>0.00</vBC></det><det><vBC>1.00</vBC></det>"),
         Inf("<det/><det><vBC>0.00</vBC></det>"), {"det/vBC lido 1.00, gerado 0.00"}},
        {"números como números", Inf("<ICMS90><pMVAST>37.9652</pMVAST><vBC>1.5</vBC><pICMS>0</pICMS></ICMS90>"),
         Inf("<ICMS90><pMVAST>37.97</pMVAST><vBC>1.50</vBC><pICMS>0.0000</pICMS></ICMS90>"),
         {"ICMS90/pMVAST lido 37.9652, gerado 37.97"}},
        {"texto não é número", Inf("<prod><cEAN>0123</cEAN></prod>"), Inf("<prod><cEAN>123</cEAN></prod>"),
         {"prod/cEAN lido 0123, gerado 123"}},
        {"PIS e COFINS todos zerados", Inf("<imposto><PIS><PISOutr><CST>99</CST><vBC>0.00</vBC></PISOutr></PIS>"
                                           "<COFINS><COFINSOutr><CST>99</CST><vBC>0</vBC></COFINSOutr></COFINS>"
                                           "</imposto>"),
         Inf("<imposto/>"), {}},
        {"PIS com valor", Inf("<imposto><PIS><PISOutr><CST>99</CST><vBC>1.00</vBC></PISOutr></PIS></imposto>"),
         Inf("<imposto/>"), {"imposto/PIS deixado de fora"}},
        {"grupos de zeros", Inf("<imposto><II><vBC>0.00</vBC><vDespAdu>0</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>"
                                "</imposto><comb><CIDE><qBCProd>0.0000</qBCProd><vAliqProd>0</vAliqProd>"
                                "<vCIDE>0.00</vCIDE></CIDE></comb>"),
         Inf("<imposto/><comb/>"), {}},
        {"grupos vazios", Inf("<transp><transporta/><vol></vol><vol/><retTransp> </retTransp></transp>"
                              "<cobr><fat/></cobr><infAdic/><compra/>"),
         Inf("<transp/>"), {}},
        {"o vazio à parte, os outros em ordem", Inf("<transp><vol/><vol><qVol>1</qVol></vol></transp>"),
         Inf("<transp><vol><qVol>1</qVol></vol></transp>"), {}},
        {"atributo", Inf("<det nItem=\"5\"/><infAdic><obsCont xCampo=\"a\"/></infAdic>"),
         Inf("<det nItem=\"1\"/><infAdic><obsCont/></infAdic>"),
         {"det/@nItem lido 5, gerado 1", "infAdic/obsCont/@xCampo deixado de fora (lido a)"}},
        {"declarações de namespace não são atributos",
         Inf("<det xmlns=\"http://www.portalfiscal.inf.br/nfe\" nItem=\"1\"/>"), Inf("<det nItem=\"1\"/>"), {}},
        {"o que a geração escreve em seu lugar",
         Inf("<dest><CPF>123456789012</CPF><xNome>A</xNome></dest>"),
         Inf("<dest><CNPJ>00123456789012</CNPJ><xNome>A</xNome></dest>"),
         {"dest/CPF deixado de fora (lido 123456789012), gerado em seu lugar dest/CNPJ 00123456789012"}},
        {"entidades e CDATA como o schema lê", Inf("<emit><xNome>A &amp; B</xNome><xFant> C </xFant></emit>"),
         Inf("<emit><xNome><![CDATA[A & B]]></xNome><xFant>&#67;</xFant></emit>"), {}},
        {"comentário, instrução e CDATA não são elementos",
         Inf("<ide><!-- <IBSCBS/> --><?pi <IS/>?><natOp><![CDATA[<gCompraGov/>]]></natOp></ide>"),
         Inf("<ide><natOp>&lt;gCompraGov/&gt;</natOp></ide>"), {}},
        {"prefixo lido como nenhum", Inf("<n:ide xmlns:n=\"u\"><n:gCompraGov><n:x>1</n:x></n:gCompraGov></n:ide>"),
         Inf("<ide/>"), {"ide/gCompraGov deixado de fora"}},
        {"atributo com >", Inf("<infAdic><obsCont xCampo=\"a>b\"><xTexto>t</xTexto></obsCont></infAdic>"),
         Inf("<infAdic/>"), {"infAdic/obsCont deixado de fora"}},
        {"Id do infNFe", Inf("<ide/>"), "<NFe><infNFe versao=\"4.00\" Id=\"NFe2\"><ide/></infNFe></NFe>",
         {"infNFe/@Id lido NFe1, gerado NFe2"}},
        {"fora do infNFe não conta",
         "<nfeProc>" + Inf("<ide/>") + "<protNFe><infProt><nProt>1</nProt></infProt></protNFe></nfeProc>",
         Inf("<ide/>"), {}},
    };
    // A hostile nesting is walked once and named by its top.
    std::string fundo;
    // Builds 200000 elements one inside the other, with as many closings as openings. A walk that
    // recursed once for each level would need that many stack frames, and one that reported each
    // level would return far more than the single entry expected.
    for (int i = 0; i < 200000; ++i) fundo += "<a>";
    fundo += "x";
    for (int i = 0; i < 200000; ++i) fundo += "</a>";
    casos.push_back({"aninhamento hostil", Inf("<ide>" + fundo + "</ide>"), Inf("<ide/>"), {"ide/a deixado de fora"}});
    // EXPECT lets the remaining rows run after one fails, and the row's name tells which one it
    // was.
    for (const TCaso& c : casos) EXPECT_EQ(EmPalavras(ElementosDeixadosDeFora(c.lido, c.gerado)), c.esperado) << c.nome;
}

// A value the writer's documented rules wrote (noted by the field writer)
// is no change; another value at the same place still is.
TEST(ElementosDeixadosDeFora, AjustesDocumentadosNaoSaoMudanca) {
    // The entry gives the path from the root, NFe/infNFe/dest/xNome, although the sentences
    // shorten it to dest/xNome. It also holds the value read, the value written and the reason for
    // the change.
    const std::vector<TValorAjustado> ajustes = {
        {"NFe/infNFe/dest/xNome", "LOJA", "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL",
         TNFeW::MotivoHomologacao}};
    // Both the value read and the value generated are those of the adjustment, so the change
    // counts as documented and the list comes back empty.
    EXPECT_TRUE(ElementosDeixadosDeFora(Inf("<dest><xNome>LOJA</xNome></dest>"),
                                        Inf("<dest><xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR "
                                            "FISCAL</xNome></dest>"),
                                        ajustes)
                    .empty());
    // The path and the value read still match the adjustment, but OUTRA is not the value it wrote.
    // An adjustment excuses one exact change, not whatever happens at its path.
    EXPECT_EQ(EmPalavras(ElementosDeixadosDeFora(Inf("<dest><xNome>LOJA</xNome></dest>"),
                                                 Inf("<dest><xNome>OUTRA</xNome></dest>"), ajustes)),
              std::vector<std::string>{"dest/xNome lido LOJA, gerado OUTRA"});
}

// Amounts, rates and quantities by their names, and the layout's decimals
// all among them: the names the comparison reads as numbers.
TEST(ElementosDeixadosDeFora, NomesDeValoresNumericos) {
    // The first letter alone cannot settle it: pesoL and qtde go on in lower case and still are
    // numbers, and adRemICMS starts with another letter altogether.
    for (const char* nome : {"vProd", "pICMS", "qCom", "pesoL", "pesoB", "adRemICMS", "qtde", "vTroco", "pMVAST"})
        EXPECT_TRUE(NomeDeValorNumerico(nome)) << nome;
    // These must stay text, because comparing them as numbers would hide a changed leading zero.
    // Names such as vol, pag and qrCode start like vProd, pICMS and qCom, and are refused all the
    // same.
    for (const char* nome : {"vol", "veicTransp", "pag", "indPag", "CST", "nItem", "qrCode", "placa", "cPais"})
        EXPECT_FALSE(NomeDeValorNumerico(nome)) << nome;
}

// The reader keeps what the model cannot hold; the writer names it on every
// generation; a copy of the model keeps it too.
TEST(ElementosDeixadosDeFora, LeitorGuardaEEscritorNomeia) {
    nfe_teste::FixarFusoHorario();
    TNFe emitida;
    nfe_teste::Preencher(emitida, {55, 4.0, TdfeCRT::crtRegimeNormal});
    const nfe_teste::TResultado escrita = nfe_teste::Escrever(emitida);
    // The rest of the test is built on this text, so a failed writing stops it here and shows the
    // alerts.
    ASSERT_TRUE(escrita.ok) << escrita.Alertas();

    // The baseline: the writer's own output, read back, must leave nothing in the list. Without
    // it, entries found later could come from the base document and not from the two groups added.
    TNFe semPerda;
    {
        TNFeR r(semPerda);
        r.Leitor.Arquivo = escrita.xml;
        ASSERT_TRUE(r.LerXml());
    }
    EXPECT_TRUE(semPerda.infNFe.NaoGuardados.empty());

    // The groups go in just before the closing mark, so the text stays well formed and both are
    // direct children of infNFe. That is why their names are expected without a path in front.
    const std::string comGrupos = nfe_teste::Trocar(
        escrita.xml, "</infNFe>",
        "<infRespTec><CNPJ>11222333000181</CNPJ><xContato>ANA</xContato><email>a@b.com.br</email>"
        "<fone>1133334444</fone></infRespTec><agropecuario><x>1</x></agropecuario></infNFe>");
    TNFe lida;
    TNFeR r(lida);
    r.Leitor.Arquivo = comGrupos;
    // Content the model has no place for does not make the reading fail; it is recorded in
    // NaoGuardados, and it is the later writing that fails.
    EXPECT_TRUE(r.LerXml());
    // Two entries in document order, although infRespTec has four children: a group left out is
    // named once.
    const std::vector<std::string> esperado{"infRespTec deixado de fora", "agropecuario deixado de fora"};
    EXPECT_EQ(EmPalavras(lida.infNFe.NaoGuardados), esperado);

    TNFe copia(lida);
    EXPECT_EQ(copia.infNFe.NaoGuardados, lida.infNFe.NaoGuardados);
    // Writes the copy and not the original, so the alerts below also show that the copied list
    // reaches the writer.
    const nfe_teste::TResultado reescrita = nfe_teste::Escrever(copia);
    EXPECT_FALSE(reescrita.ok);
    for (const TNaoGuardado& n : lida.infNFe.NaoGuardados)
        EXPECT_NE(reescrita.Alertas().find(AlertaElementoNaoGuardado(n)), std::string::npos) << n.Caminho;
    // The loop above takes its expected text from AlertaElementoNaoGuardado and would follow a
    // change in it; this literal pins the wording itself.
    EXPECT_NE(reescrita.Alertas().find("Elemento do documento lido que o modelo não guarda, deixado de fora: infRespTec"),
              std::string::npos);

    // Reading another document into the same model takes its list.
    TNFeR outra(lida);
    // The model still holds two entries at this point. Reading a document that loses nothing must
    // replace the list, not add to it, or the next writing would report groups of the earlier
    // document.
    outra.Leitor.Arquivo = escrita.xml;
    ASSERT_TRUE(outra.LerXml());
    EXPECT_TRUE(lida.infNFe.NaoGuardados.empty());
}
