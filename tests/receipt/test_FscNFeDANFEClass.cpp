// The invoice printer base: defaults, decimal places, the text routines of
// quantities, values, codes, names and referenced documents, and the
// operations a printer lacks.
#include <gtest/gtest.h>

#include "nfe/document/FscDFeException.h"
#include "nfe/document/dfeNFe.h"
#include "receipt/FscNFeDANFEClass.h"
#include "tests/common/CommaLocale.h"

namespace {

using receipt::TFscNFeDANFEClass;

// Pins what a printer holds before anyone configures it. Code that builds one and sets only some
// fields relies on these values, so a changed default has to be changed here too.
TEST(DANFEClass, PadroesDeUmaImpressoraNova) {
    TFscNFeDANFEClass p;
    EXPECT_EQ(p.NumCopias, 1);
    EXPECT_TRUE(p.MostrarPreview);
    EXPECT_TRUE(p.MostrarStatus);
    EXPECT_DOUBLE_EQ(p.MargemInferior, 0.8);
    EXPECT_DOUBLE_EQ(p.MargemSuperior, 0.8);
    EXPECT_DOUBLE_EQ(p.MargemEsquerda, 0.6);
    EXPECT_DOUBLE_EQ(p.MargemDireita, 0.51);
    EXPECT_EQ(p.TamanhoFonte_DemaisCampos, 8);
    EXPECT_TRUE(p.ImprimirItens);
    EXPECT_TRUE(p.ViaConsumidor);
    EXPECT_TRUE(p.ImprimirTotalLiquido);
    EXPECT_TRUE(p.ImprimirDetalhamentoEspecifico);
    EXPECT_TRUE(p.ImprimeEmUmaLinha);
    EXPECT_TRUE(p.ImprimeDescAcrescItem);
    EXPECT_FALSE(p.UsaCodigoEanImpressao);
    EXPECT_EQ(p.TipoDANFE, nfe::TdfeTipoImpressao::tiSemGeracao);
    EXPECT_EQ(p.PosCanhoto, nfe::TPosRecibo::prCabecalho);
    EXPECT_EQ(p.vTroco.Raw(), 0);
    EXPECT_EQ(p.GetFscNFe(), nullptr);
    // With this format the digit counts decide the decimals and the masks lie idle. Both describe
    // two places, so a new printer keeps two decimals when switched to masks.
    EXPECT_EQ(p.CasasDecimais.Formato, nfe::TDetFormato::tdetInteger);
    EXPECT_EQ(p.CasasDecimais.Get_qCom(), 2);
    EXPECT_EQ(p.CasasDecimais.Get_vUnCom(), 2);
    EXPECT_EQ(p.CasasDecimais._Mask_qCom, ",0.00");
    EXPECT_EQ(p.CasasDecimais._Mask_vUnCom, ",0.00");
    EXPECT_STREQ(receipt::TCasasDecimais::Name, "CasasDecimais");
}

// A count out of range falls back to 2 instead of being clamped to the nearest limit: quantities
// take 0 to 4, so 5 reads back as 2, not 4. Unit values take 0 to 10. The object is reused, so
// writing 5 after 4 also shows that the earlier value is not kept.
TEST(DANFEClass, LimitesDasCasasDecimais) {
    receipt::TCasasDecimais c;
    const std::pair<int, int> qCom[] = {{0, 0}, {4, 4}, {5, 2}, {-1, 2}, {3, 3}};
    for (const auto& [escrito, lido] : qCom) {
        c.Set_qCom(escrito);
        EXPECT_EQ(c.Get_qCom(), lido) << escrito;
    }
    const std::pair<int, int> vUnCom[] = {{10, 10}, {11, 2}, {0, 0}, {-3, 2}, {7, 7}};
    for (const auto& [escrito, lido] : vUnCom) {
        c.Set_vUnCom(escrito);
        EXPECT_EQ(c.Get_vUnCom(), lido) << escrito;
    }
}

// The formatting helpers, whatever the process locale says.
TEST(DANFEClass, FormatacaoDeQuantidadesEValores) {
    // A named object, so that it lives until the last case has run; a temporary would be destroyed
    // at the end of this statement.
    pdvtest::CommaLocale virgula;
    struct Caso {
        const char* nome;
        nfe::TDetFormato formato;
        // Read only under tdetInteger, as the masks are only under tdetMascara. The cases give the
        // idle setting a different number of places where it matters: "three places" has two-place
        // masks, yet 0.125 comes out as 0,125 and 0,1250.
        int qCom, vUnCom;
        std::string mascaraQ, mascaraV;
        double valor;
        bool forcar;
        std::string quantidade, valorUnitario;
    };
    using enum nfe::TDetFormato;
    // A whole quantity that is not forced skips both places and grouping, hence 1234567 against
    // 1.234.567,00 for the unit value. Ties round away from zero: 2.5 with no places gives 3,
    // where rounding to even would give 2. The leading comma of a mask asks for thousands
    // separators, so "0.0000" turns 1234.5 into 1234,5000.
    const Caso casos[] = {
        {"whole, not forced", tdetInteger, 2, 2, ",0.00", ",0.00", 3, false, "3", "3,00"},
        {"whole, forced", tdetInteger, 2, 2, ",0.00", ",0.00", 3, true, "3,00", "3,00"},
        {"thousands", tdetInteger, 2, 2, ",0.00", ",0.00", 1234.5, false, "1.234,50", "1.234,50"},
        {"three places", tdetInteger, 3, 4, ",0.00", ",0.00", 0.125, false, "0,125", "0,1250"},
        {"no places", tdetInteger, 0, 0, ",0.00", ",0.00", 2.5, false, "3", "3"},
        {"half away from zero", tdetInteger, 2, 2, ",0.00", ",0.00", 10.125, false, "10,13", "10,13"},
        {"big whole", tdetInteger, 2, 2, ",0.00", ",0.00", 1234567, false, "1234567", "1.234.567,00"},
        {"mask", tdetMascara, 2, 2, ",0.000", "0.0000", 1234.5, false, "1.234,500", "1234,5000"},
        {"mask, whole not forced", tdetMascara, 2, 2, ",0.000", "0.0000", 7, false, "7", "7,0000"},
        {"negative fraction", tdetInteger, 2, 2, ",0.00", ",0.00", -1.5, false, "-1,5", "-1,50"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new printer for each case, so no format or mask carries over from the one before.
        TFscNFeDANFEClass p;
        p.CasasDecimais.Formato = c.formato;
        p.CasasDecimais.Set_qCom(c.qCom);
        p.CasasDecimais.Set_vUnCom(c.vUnCom);
        p.CasasDecimais._Mask_qCom = c.mascaraQ;
        p.CasasDecimais._Mask_vUnCom = c.mascaraV;
        EXPECT_EQ(p.FormatQuantidade(c.valor, c.forcar), c.quantidade);
        EXPECT_EQ(p.FormatValorUnitario(c.valor), c.valorUnitario);
    }
}

// One printer runs through all the checks and its flags are switched on midway, so the order of
// the lines matters.
TEST(DANFEClass, CodigosNomesUnidadesEValores) {
    TFscNFeDANFEClass p;
    EXPECT_EQ(p.ManterCodigo(" 7891234567895 ", " P001 "), "P001");
    p.UsaCodigoEanImpressao = true;
    EXPECT_EQ(p.ManterCodigo(" 7891234567895 ", " P001 "), "7891234567895");
    // The EAN is trimmed before it is tested, so one made of blanks counts as absent and the
    // product's own code is used even with the flag on.
    EXPECT_EQ(p.ManterCodigo("  ", " P001 "), "P001");

    EXPECT_EQ(p.ManterNomeImpresso("RAZAO SOCIAL LTDA", "FANTASIA"), "RAZAO SOCIAL LTDA");
    p.ImprimeNomeFantasia = true;
    EXPECT_EQ(p.ManterNomeImpresso("RAZAO SOCIAL LTDA", "FANTASIA"), "FANTASIA");
    EXPECT_EQ(p.ManterNomeImpresso("RAZAO SOCIAL LTDA", ""), "RAZAO SOCIAL LTDA");

    // A second quantity of zero adds no line. Unlike FormatQuantidade without forcing, whole
    // numbers keep their decimals here.
    EXPECT_EQ(p.ManterQuantidades(3, 0), "3,00");
    EXPECT_EQ(p.ManterQuantidades(3, 36), "3,00\r\n36,00");
    EXPECT_EQ(p.ManterUnidades(" CX ", " UN "), "CX\r\nUN");
    EXPECT_EQ(p.ManterUnidades(" CX ", "  "), "CX");
    EXPECT_EQ(p.ManterValoresUnitarios(12, 0), "12,00");
    EXPECT_EQ(p.ManterValoresUnitarios(12, 1), "12,00\r\n1,00");
}

TEST(DANFEClass, PastaDosPDF) {
    TFscNFeDANFEClass p;
    // Blanks around the path go and one final slash is added if absent. An empty path must stay
    // empty, since a slash added to it would name the root folder.
    p.SetPathPDF(" /var/pdv/pdf ");
    EXPECT_EQ(p.GetPathPDF(), "/var/pdv/pdf/");
    p.SetPathPDF("/var/pdv/pdf/");
    EXPECT_EQ(p.GetPathPDF(), "/var/pdv/pdf/");
    p.SetPathPDF("");
    EXPECT_EQ(p.GetPathPDF(), "");
}

TEST(DANFEClass, DocumentosReferenciados) {
    // The two keys differ in digits 21 and 22, the model: 55 is labelled NFe and 65 NFCe, although
    // both are stored in refNFe.
    const std::string chave55 = "35240611222333000181550010000012341123456782";
    const std::string chave65 = "35240611222333000181650010000012341123456782";
    const std::string fmt55 = "3524 0611 2223 3300 0181 5500 1000 0012 3411 2345 6782";
    const std::string fmt65 = "3524 0611 2223 3300 0181 6500 1000 0012 3411 2345 6782";
    TFscNFeDANFEClass p;
    nfe::TNFe nfe;
    EXPECT_EQ(p.ManterDocreferenciados(nfe, true, "|"), "");

    nfe.Ide.NFref.Add().refNFe = chave55;
    nfe.Ide.NFref.Add().refNFe = chave55;
    EXPECT_EQ(p.ManterDocreferenciados(nfe, false, "|"), "");
    // Neighbours of the same kind share one label, repeated keys are kept, and the separator comes
    // once, after the whole text.
    EXPECT_EQ(p.ManterDocreferenciados(nfe, true, "|"), "NFe Ref.:(" + fmt55 + "), (" + fmt55 + ")|");

    // Each entry is filled in before the next Add, so no reference is used after the list has
    // grown.
    auto& nf = nfe.Ide.NFref.Add().RefNF;
    nf.CNPJ = "11222333000181";
    nf.serie = 1;
    nf.nNF = 55;
    nf.modelo = 1;
    auto& ecf = nfe.Ide.NFref.Add().RefECF;
    ecf.modelo = nfe::TdfeECFModRef::ECFModRef2D;
    ecf.nECF = "001";
    ecf.nCOO = "000123";
    auto& nfp = nfe.Ide.NFref.Add().RefNFP;
    nfp.nNF = 9;
    nfp.serie = 2;
    nfp.modelo = "04";
    nfp.CNPJCPF = "12345678909";
    nfp.IE = "ISENTO";
    nfp.cUF = 35;
    nfe.Ide.NFref.Add().refCTe = chave55;
    nfe.Ide.NFref.Add().refNFe = chave65;
    // Entries keep the order they were added in, with a new label at each change of kind. The
    // 14-digit and 11-digit tax numbers each get their own punctuation, and state code 35 prints
    // as SP.
    EXPECT_EQ(p.ManterDocreferenciados(nfe, true, "\r\n"),
              "NFe Ref.:(" + fmt55 + "), (" + fmt55 +
                  "), NF Ref.:(série: 1 número: 55 emit: 11.222.333/0001-81 modelo: 1)"
                  ", ECF Ref.:(modelo: 2D ECF: 001 COO: 000123)"
                  ", NFP Ref.:(série: 2 número: 9 modelo: 04 emit: 123.456.789-09 IE: ISENTO UF: SP)"
                  ", CTe Ref.:(" + fmt55 + "), NFCe Ref.:(" + fmt65 + ")\r\n");

    // A referenced invoice after another kind gets its own label again.
    nfe::TNFe mista;
    mista.Ide.NFref.Add().refNFe = chave55;
    auto& nf2 = mista.Ide.NFref.Add().RefNF;
    nf2.CNPJ = "11222333000181";
    mista.Ide.NFref.Add().refNFe = chave55;
    const std::string r = p.ManterDocreferenciados(mista, true, "");
    EXPECT_NE(r.find("), NFe Ref.:(" + fmt55 + ")"), std::string::npos) << r;
}

TEST(DANFEClass, OperacaoQueAImpressoraNaoTem) {
    TFscNFeDANFEClass p;
    try {
        p.ImprimirDANFEPDF();
        // Reached only if nothing was thrown. It records the failure and returns, so the catch
        // below cannot swallow it.
        FAIL();
    } catch (const nfe::EFscNFeException& e) {
        EXPECT_STREQ(e.what(), "ImprimirDANFEPDF não implementado em: TFscNFeDANFEClass");
    }
    EXPECT_THROW(p.ImprimirEVENTOPDF(), nfe::EFscNFeException);
}

} // namespace
