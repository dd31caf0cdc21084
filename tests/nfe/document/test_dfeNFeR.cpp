// Invoice XML reader: the frame, the groups and their special values, the
// reported (never silently replaced) codes and numbers, and bad input.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "nfe/document/dfeNFeR.h"

using namespace nfe;
using core::Currency;
using core::EncodeDate;
using core::EncodeDateTime;

namespace {

// A key of 44 digits. The Id is this key with NFe in front, and the signature's URI adds a # to
// that, so the tests build all of these forms from the one constant.
const std::string kChave = "35171106157250000116550010000001231123456780";

// A bare invoice of the given version around the groups of infNFe.
std::string Documento(const std::string& versao, const std::string& corpo, const std::string& depois = "") {
    // The version is inserted as given, which lets a test pass 4,00 or 5.00. What comes in depois
    // lands after infNFe but still inside NFe, the place of the signature and the supplementary
    // data; the protocol belongs outside NFe, so its test wraps the result in nfeProc.
    return "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"" + versao + "\" Id=\"NFe" + kChave +
           "\">" + corpo + "</infNFe>" + depois + "</NFe>";
}

// The number goes into nItem unchecked and the content goes in raw, so a test may give numbers
// with gaps or content that is not well formed.
std::string Item(int n, const std::string& conteudo) {
    return "<det nItem=\"" + std::to_string(n) + "\">" + conteudo + "</det>";
}

// Items end where the totals begin.
std::string ComItens(const std::string& itens) { return itens + "<total><ICMSTot><vNF>1.00</vNF></ICMSTot></total>"; }

// Keeps the outcome of one reading. The model is open to the test before Ler is called: several
// tests put values in it first, to see which ones the reader keeps and which it overwrites.
struct TLeitura {
    TNFe nfe;
    bool ok = false;
    std::vector<std::string> alertas;
    // Joins the alerts one to a line, as the message printed when an expectation on ok fails.
    std::string Alertas() const {
        std::string r;
        for (const auto& a : alertas) r += a + "\n";
        return r;
    }
};

// Reads into the model as it stands, without clearing it. An exception from LerXml passes through
// to the test, and ok and alertas then keep the values they had, so inputs meant to throw go
// through MensagemDe.
void Ler(TLeitura& l, const std::string& xml) {
    TNFeR r(l.nfe);
    r.Leitor.Arquivo = xml;
    l.ok = r.LerXml();
    // Copied out because the reader is local and its list ends with it.
    l.alertas = r.ListaDeAlertas;
}

// For the failures that throw. An empty result means that nothing was thrown, not that the reading
// succeeded: a reading that merely returns false with alerts gives an empty text too.
std::string MensagemDe(const std::string& xml) {
    TNFe nfe;
    TNFeR r(nfe);
    r.Leitor.Arquivo = xml;
    try {
        r.LerXml();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Lets expected amounts be written as plain numbers and compared as Currency values, free of the
// rounding differences of double.
Currency C(double v) { return Currency::FromDouble(v); }

} // namespace

// ===========================================================================
// Frame.

TEST(TNFeR_Quadro, AtributosObrigatorios) {
    // An empty Id counts as not found, while NFe with no key after it is an invalid value. The two
    // messages differ, so a caller can tell a missing attribute from a bad one.
    EXPECT_EQ(MensagemDe("<NFe><infNFe versao=\"4.00\" Id=\"\"></infNFe></NFe>"), "Não encontrei o atributo: Id");
    EXPECT_EQ(MensagemDe("<NFe><infNFe versao=\"4.00\" Id=\"NFe\"></infNFe></NFe>"), "Atributo Id com valor inválido: NFe");
    // Both attributes are bad here and the message names Id, which fixes the order of the checks:
    // Id first, versao after it.
    EXPECT_EQ(MensagemDe("<NFe><infNFe versao=\"string\" Id=\"string\"></infNFe></NFe>"),
              "Atributo Id com valor inválido: string");
    EXPECT_EQ(MensagemDe("<NFe><infNFe Id=\"NFe" + kChave + "\"></infNFe></NFe>"), "Não encontrei o atributo: versao");
    EXPECT_EQ(MensagemDe("<NFe><infNFe versao=\"x\" Id=\"NFe" + kChave + "\"></infNFe></NFe>"),
              "Atributo versao com valor inválido: x");
    // With no text at all the answer is the same as for a missing Id, since that is the first
    // thing asked for.
    EXPECT_EQ(MensagemDe(""), "Não encontrei o atributo: Id");

    TLeitura l;
    // A decimal comma in versao is taken like a point, so 4,00 gives 4.0.
    Ler(l, Documento("4,00", ""));
    EXPECT_DOUBLE_EQ(l.nfe.infNFe.GetVersao(), 4.0);
    EXPECT_EQ(l.nfe.infNFe.ID, "NFe" + kChave);
}

// The wrapper's versao comes first in the text and says 4.00, while the infNFe inside says 3.10.
// Taking the first versao found would read the invoice by the rules of the wrong layout, and many
// groups, pag and dest among them, are read differently from one version to another.
TEST(TNFeR_Quadro, VersaoDoInfNFeNaoDoInvolucro) {
    TLeitura l;
    Ler(l, "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + Documento("3.10", "") +
               "</nfeProc>");
    EXPECT_TRUE(l.ok) << l.Alertas();
    EXPECT_DOUBLE_EQ(l.nfe.infNFe.GetVersao(), 3.1);
}

TEST(TNFeR_Quadro, AtributosEmAspasSimples) {
    TLeitura l;
    // Single quotes around the attributes and Id ahead of versao are both legal XML. The item's
    // nItem is quoted the same way, so the search for items is covered as well as the frame.
    Ler(l, "<NFe><infNFe Id='NFe" + kChave + "' versao='3.10'><ide><nNF>7</nNF></ide>" +
               ComItens("<det nItem='1'><prod><cProd>A</cProd></prod></det>") + "</infNFe></NFe>");
    EXPECT_TRUE(l.ok) << l.Alertas();
    EXPECT_DOUBLE_EQ(l.nfe.infNFe.GetVersao(), 3.1);
    EXPECT_EQ(l.nfe.Ide.nNF, 7);
    ASSERT_EQ(l.nfe.Det.Count(), 1);
    EXPECT_EQ(l.nfe.Det[0].Prod.cProd, "A");
}

// ===========================================================================
// ide and the referenced documents.

TEST(TNFeR_Ide, CamposEValoresEspeciais) {
    TLeitura l;
    // The text carries an entity in natOp, a cNF of zeros and times with an offset, the values
    // here that do not go into the model just as written.
    Ler(l, Documento("4.00",
                     "<ide><cUF>35</cUF><cNF>00000000</cNF><natOp>VENDA &amp; TROCA</natOp><mod>65</mod>"
                     "<serie>1</serie><nNF>123</nNF><dhEmi>2017-11-19T10:20:30-02:00</dhEmi><tpNF>1</tpNF>"
                     "<idDest>2</idDest><cMunFG>3550308</cMunFG><tpImp>4</tpImp><tpEmis>9</tpEmis><cDV>0</cDV>"
                     "<tpAmb>2</tpAmb><finNFe>4</finNFe><indFinal>1</indFinal><indPres>1</indPres>"
                     "<procEmi>0</procEmi><verProc>PDV 1.0</verProc>"
                     "<dhCont>2017-11-19T09:00:00-02:00</dhCont><xJust>SEM CONEXAO COM A SEFAZ</xJust></ide>"));
    EXPECT_TRUE(l.ok) << l.Alertas();
    const TIde& ide = l.nfe.Ide;
    EXPECT_EQ(ide.cUF, 35);
    // Eight zeros give -2 and not 0, a special value that code using cNF has to expect. Compare
    // the second reading below, where 00001234 loses its leading zeros and becomes 1234.
    EXPECT_EQ(ide.cNF, -2);
    EXPECT_EQ(ide.natOp, "VENDA & TROCA");
    // indPag is not written from 4.00: the first value of its list.
    EXPECT_EQ(ide.indPag, TdfeIndicadorPagamento::ipVista);
    EXPECT_EQ(ide.modelo, 65);
    EXPECT_EQ(ide.nNF, 123);
    // From this layout dEmi is filled from dhEmi. The clock time is taken as written and the
    // offset -02:00 is not applied: 10:20:30 stays 10:20:30 whatever the zone of the machine. The
    // same holds for dhCont below.
    EXPECT_EQ(ide.dEmi, EncodeDateTime(2017, 11, 19, 10, 20, 30));
    EXPECT_EQ(ide.tpNF, TdfeTipoNFe::tnSaida);
    EXPECT_EQ(ide.idDest, TdfeDestinoOperacao::doInterestadual);
    EXPECT_EQ(ide.tpImp, TdfeTipoImpressao::tiNFCe);
    EXPECT_EQ(ide.tpEmis, TdfeTipoEmissao::teOffLine);
    EXPECT_EQ(ide.tpAmb, TdfeTipoAmbiente::taHomologacao);
    EXPECT_EQ(ide.finNFe, TdfeFinalidadeNFe::fnDevolucao);
    EXPECT_EQ(ide.indFinal, TdfeConsumidorFinal::cfConsumidorFinal);
    EXPECT_EQ(ide.indPres, TdfePresencaComprador::pcPresencial);
    EXPECT_EQ(ide.dhCont, EncodeDateTime(2017, 11, 19, 9, 0, 0));
    EXPECT_EQ(ide.xJust, "SEM CONEXAO COM A SEFAZ");

    TLeitura l2;
    Ler(l2, Documento("4.00", "<ide><cNF>00001234</cNF></ide>"));
    EXPECT_EQ(l2.nfe.Ide.cNF, 1234);
}

// The older layout has the date and the time in separate tags. The text also carries a dhEmi of
// 2017, a tag of the later layouts: dEmi must come out as 4 May 2010, which shows that the version
// decides which tag is read.
TEST(TNFeR_Ide, Leiaute200DatasEHora) {
    TLeitura l;
    Ler(l, Documento("2.00", "<ide><indPag>1</indPag><dEmi>2010-05-04</dEmi><dSaiEnt>2010-05-05</dSaiEnt>"
                             "<hSaiEnt>13:14:15</hSaiEnt><dhEmi>2017-01-01T00:00:00-02:00</dhEmi></ide>"));
    EXPECT_TRUE(l.ok) << l.Alertas();
    EXPECT_EQ(l.nfe.Ide.indPag, TdfeIndicadorPagamento::ipPrazo);
    EXPECT_EQ(l.nfe.Ide.dEmi, EncodeDate(2010, 5, 4));
    EXPECT_EQ(l.nfe.Ide.dSaiEnt, EncodeDate(2010, 5, 5));
    EXPECT_EQ(l.nfe.Ide.hSaiEnt, core::EncodeTime(13, 14, 15));
}

// Four NFref groups, each of another kind: a key, a producer's invoice, an old paper invoice and a
// coupon. The position in the collection follows the document, so a group lost or split would
// shift the ones after it and the index checks would fail.
TEST(TNFeR_Ide, DocumentosReferenciados) {
    const std::string chave = "35171106157250000116550010000001231123456780";
    TLeitura l;
    Ler(l, Documento("3.10", "<ide><mod>55</mod><NFref><refNFe>" + chave + "</refNFe></NFref>"
                             "<NFref><refNFP><cUF>35</cUF><AAMM>1711</AAMM><CPF>11144477735</CPF>"
                             "<IE>ISENTO</IE><mod>04</mod><serie>0</serie><nNF>15</nNF></refNFP></NFref>"
                             "<NFref><refNF><cUF>43</cUF><AAMM>1001</AAMM><CNPJ>11222333000181</CNPJ>"
                             "<mod>01</mod><serie>2</serie><nNF>99</nNF></refNF></NFref>"
                             "<NFref><refECF><mod>2D</mod><nECF>001</nECF><nCOO>000123</nCOO></refECF></NFref>"
                             "</ide>"));
    EXPECT_TRUE(l.ok) << l.Alertas();
    EXPECT_EQ(l.nfe.Ide.modelo, 55);
    ASSERT_EQ(l.nfe.Ide.NFref.Count(), 4);
    EXPECT_EQ(l.nfe.Ide.NFref[0].refNFe, chave);
    const TRefNFP& p = l.nfe.Ide.NFref[1].RefNFP;
    EXPECT_EQ(p.cUF, 35);
    EXPECT_EQ(p.AAMM, "1711");
    // The group offers a CPF or a CNPJ, and either one lands in this single property.
    EXPECT_EQ(p.CNPJCPF, "11144477735");
    EXPECT_EQ(p.IE, "ISENTO");
    // The model is text here, yet 04 comes out as 4, so the leading zero is gone. In the refNF
    // group below the property is a number and 01 gives 1.
    EXPECT_EQ(p.modelo, "4");
    EXPECT_EQ(p.nNF, 15);
    const TRefNF& n = l.nfe.Ide.NFref[2].RefNF;
    EXPECT_EQ(n.cUF, 43);
    EXPECT_EQ(n.CNPJ, "11222333000181");
    EXPECT_EQ(n.modelo, 1);
    EXPECT_EQ(n.serie, 2);
    EXPECT_EQ(n.nNF, 99);
    // Only the coupon group gives a coupon model.
    EXPECT_EQ(l.nfe.Ide.NFref[2].RefECF.modelo, TdfeECFModRef::ECFModRefVazio);
    const TRefECF& e = l.nfe.Ide.NFref[3].RefECF;
    EXPECT_EQ(e.modelo, TdfeECFModRef::ECFModRef2D);
    // Unlike the model numbers above, the coupon's numbers are text kept as written, leading zeros
    // included.
    EXPECT_EQ(e.nECF, "001");
    EXPECT_EQ(e.nCOO, "000123");
}

// ===========================================================================
// Parties.

TEST(TNFeR_Partes, EmitenteEEnderecoComPadroes) {
    TLeitura l;
    // The address has neither cPais nor xPais, which makes the two defaults checked below visible.
    Ler(l, Documento("3.10", "<emit><CNPJ>06157250000116</CNPJ><xNome>EMPRESA</xNome><xFant>LOJA</xFant>"
                             "<enderEmit><xLgr>RUA A</xLgr><nro>10</nro><xBairro>CENTRO</xBairro>"
                             "<cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP>"
                             "<fone>1133334444</fone></enderEmit><IE>110042490114</IE><CRT>1</CRT></emit>"));
    EXPECT_TRUE(l.ok) << l.Alertas();
    const TEmit& e = l.nfe.Emit;
    EXPECT_EQ(e.CNPJCPF, "06157250000116");
    EXPECT_EQ(e.xNome, "EMPRESA");
    EXPECT_EQ(e.IE, "110042490114");
    EXPECT_EQ(e.CRT, TdfeCRT::crtSimplesNacional);
    // CEP is a number in the model, so 01001000 becomes 1001000. Code that prints it has to put
    // the leading zero back.
    EXPECT_EQ(e.EnderEmit.CEP, 1001000);
    // With the country absent the reader fills in 1058 and BRASIL. A name present in the text is
    // kept in its own spelling, as the recipient test shows with Brasil.
    EXPECT_EQ(e.EnderEmit.cPais, 1058);
    EXPECT_EQ(e.EnderEmit.xPais, "BRASIL");
    EXPECT_EQ(e.EnderEmit.fone, "1133334444");
}

// The model is filled beforehand and the document has no dest. The name and the address stay as
// they were, but indIEDest changes from inContribuinte to inNaoContribuinte, so a model reused for
// a second invoice is neither cleared nor fully preserved here.
TEST(TNFeR_Partes, SemDestinatarioMantemOResto) {
    TLeitura l;
    l.nfe.Dest.xNome = "ANTERIOR";
    l.nfe.Dest.EnderDest.xLgr = "RUA ANTIGA";
    l.nfe.Dest.indIEDest = TdfeindIEDest::inContribuinte;
    Ler(l, Documento("4.00", ""));
    EXPECT_EQ(l.nfe.Dest.xNome, "ANTERIOR");
    EXPECT_EQ(l.nfe.Dest.EnderDest.xLgr, "RUA ANTIGA");
    EXPECT_EQ(l.nfe.Dest.indIEDest, TdfeindIEDest::inNaoContribuinte);
}

// The same dest is read under two versions, so whatever differs between the two results comes from
// the version alone.
TEST(TNFeR_Partes, DestinatarioPorVersao) {
    const std::string dest = "<dest><CPF>11144477735</CPF><idEstrangeiro>X1</idEstrangeiro><xNome>JOSE</xNome>"
                             "<enderDest><xLgr>RUA B</xLgr><cMun>3550308</cMun><cPais>1058</cPais>"
                             "<xPais>Brasil</xPais></enderDest><indIEDest>9</indIEDest><IE>123</IE>"
                             "<ISUF>12345678</ISUF><IM>555</IM><email>a@b.com</email></dest>";
    TLeitura v3;
    Ler(v3, Documento("3.10", dest));
    EXPECT_EQ(v3.nfe.Dest.CNPJCPF, "11144477735");
    EXPECT_EQ(v3.nfe.Dest.idEstrangeiro, "X1");
    EXPECT_EQ(v3.nfe.Dest.indIEDest, TdfeindIEDest::inNaoContribuinte);
    EXPECT_EQ(v3.nfe.Dest.IM, "555");
    EXPECT_EQ(v3.nfe.Dest.Email, "a@b.com");
    EXPECT_EQ(v3.nfe.Dest.EnderDest.xPais, "Brasil");

    // Below 3.00 the 3.00 tags are not read, except IM: what a document
    // holds is never dropped.
    TLeitura v2;
    Ler(v2, Documento("2.00", dest));
    EXPECT_EQ(v2.nfe.Dest.idEstrangeiro, "");
    // The text says 9, which 3.10 reads as inNaoContribuinte. Under 2.00 the tag is ignored, and
    // the property ends as inContribuinte.
    EXPECT_EQ(v2.nfe.Dest.indIEDest, TdfeindIEDest::inContribuinte);
    EXPECT_EQ(v2.nfe.Dest.IM, "555");
}

// The pickup place carries a CPF and the delivery place a CNPJ, and both models have one property
// for the two. The authorised parties come as repeated autXML groups, one with each kind of
// number, and keep their order.
TEST(TNFeR_Partes, LocaisAvulsaEAutorizados) {
    TLeitura l;
    Ler(l, Documento("4.00", "<avulsa><CNPJ>11222333000181</CNPJ><xOrgao>SEFAZ</xOrgao><dEmi>2017-01-02</dEmi>"
                             "<vDAR>10.50</vDAR><dPag>2017-01-03</dPag></avulsa>"
                             "<retirada><CPF>11144477735</CPF><xLgr>R1</xLgr><cMun>3550308</cMun><UF>SP</UF></retirada>"
                             "<entrega><CNPJ>11222333000181</CNPJ><xLgr>R2</xLgr><cMun>3304557</cMun></entrega>"
                             "<autXML><CNPJ>11222333000181</CNPJ></autXML><autXML><CPF>11144477735</CPF></autXML>"));
    EXPECT_TRUE(l.ok) << l.Alertas();
    EXPECT_EQ(l.nfe.Avulsa.xOrgao, "SEFAZ");
    EXPECT_EQ(l.nfe.Avulsa.vDAR, C(10.5));
    EXPECT_EQ(l.nfe.Avulsa.dPag, EncodeDate(2017, 1, 3));
    EXPECT_EQ(l.nfe.Retirada.CNPJCPF, "11144477735");
    EXPECT_EQ(l.nfe.Entrega.cMun, 3304557);
    ASSERT_EQ(l.nfe.autXML.Count(), 2);
    EXPECT_EQ(l.nfe.autXML[1].CNPJCPF, "11144477735");
}

// ===========================================================================
// Signature, supplementary data and protocol.

TEST(TNFeR_Fecho, AssinaturaQRCodeEProtocolo) {
    // The pieces are put together so that each closing part sits where the layout has it:
    // supplementary data and signature inside NFe after infNFe, protocol outside NFe within
    // nfeProc.
    const std::string assinatura =
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#NFe" + kChave +
        "\"><DigestValue>DIG=</DigestValue></Reference></SignedInfo><SignatureValue>SIG==</SignatureValue>"
        "<KeyInfo><X509Data><X509Certificate>CERT</X509Certificate></X509Data></KeyInfo></Signature>";
    // The escape for an ampersand appears in both fields on purpose: inside CDATA in qrCode, where
    // it must stay as five characters, and in plain text in urlChave, where it must become a
    // single ampersand.
    const std::string supl = "<infNFeSupl><qrCode><![CDATA[https://x.gov.br/qr?p=" + kChave +
                             "|2|1&amp;x]]></qrCode><urlChave>https://x.gov.br/c?a=1&amp;b=2</urlChave></infNFeSupl>";
    const std::string prot = "<protNFe versao=\"4.00\"><infProt Id=\"ID135170000000001\"><tpAmb>2</tpAmb>"
                             "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>" + kChave + "</chNFe>"
                             "<dhRecbto>2017-11-19T10:21:00-02:00</dhRecbto><nProt>135170000000001</nProt>"
                             "<digVal>DIG=</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo>"
                             "</infProt></protNFe>";
    TLeitura l;
    // The infNFe is empty, so these groups are read without help from the invoice's body. A reader
    // that stopped at the end of NFe would miss the protocol.
    Ler(l, "<nfeProc versao=\"4.00\">" + Documento("4.00", "", supl + assinatura) + prot + "</nfeProc>");
    EXPECT_TRUE(l.ok) << l.Alertas();
    EXPECT_EQ(l.nfe.signature.URI, "#NFe" + kChave);
    EXPECT_EQ(l.nfe.signature.DigestValue, "DIG=");
    EXPECT_EQ(l.nfe.signature.SignatureValue, "SIG==");
    EXPECT_EQ(l.nfe.signature.X509Certificate, "CERT");
    // CDATA contents are taken as written (no entity decoding inside).
    EXPECT_EQ(l.nfe.infNFeSupl.qrCode, "https://x.gov.br/qr?p=" + kChave + "|2|1&amp;x");
    EXPECT_EQ(l.nfe.infNFeSupl.urlChave, "https://x.gov.br/c?a=1&b=2");
    const TProcNFe& p = l.nfe.procNFe;
    EXPECT_EQ(p.tpAmb, TdfeTipoAmbiente::taHomologacao);
    EXPECT_EQ(p.verAplic, "SP_NFE_PL009_V4");
    EXPECT_EQ(p.chNFe, kChave);
    // As with the emission date, the clock time is kept and the offset is not applied.
    EXPECT_EQ(p.dhRecbto, EncodeDateTime(2017, 11, 19, 10, 21, 0));
    EXPECT_EQ(p.nProt, "135170000000001");
    EXPECT_EQ(p.cStat, 100);

    // A bare invoice leaves the protocol as it was.
    TLeitura b;
    b.nfe.procNFe.nProt = "1";
    b.nfe.procNFe.cStat = 100;
    Ler(b, Documento("4.00", ""));
    EXPECT_EQ(b.nfe.procNFe.nProt, "1");
    EXPECT_EQ(b.nfe.procNFe.cStat, 100);
}

// ===========================================================================
// Items.

TEST(TNFeR_Itens, NumeradosPelaPosicaoEQuebrasDeLinha) {
    // The numbers written are 1, 5 and 7, and the items come out as 1, 2 and 3: the position in
    // the document counts, not nItem. The third item has no prod at all and must still take its
    // place.
    TLeitura l;
    Ler(l, Documento("4.00", ComItens(Item(1, "<prod><xProd>A</xProd></prod>") +
                                      Item(5, "<prod><xProd>CAMISETA\r\nAZUL</xProd></prod>") +
                                      Item(7, "<infAdProd>SEM PROD</infAdProd>"))));
    EXPECT_TRUE(l.ok) << l.Alertas();
    ASSERT_EQ(l.nfe.Det.Count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l.nfe.Det[i].Prod.nItem, i + 1);
    // The line break is removed and nothing is put in its place, so the two words run together.
    EXPECT_EQ(l.nfe.Det[1].Prod.xProd, "CAMISETAAZUL");
    // With no prod in the text the product's fields are empty and zero. Nothing of item 2 may
    // carry over into item 3.
    EXPECT_EQ(l.nfe.Det[2].Prod.xProd, "");
    EXPECT_EQ(l.nfe.Det[2].Prod.vProd, Currency());
    EXPECT_EQ(l.nfe.Det[2].infAdProd, "SEM PROD");
    // Without indTot the item is outside the total.
    EXPECT_EQ(l.nfe.Det[2].Prod.IndTot, TdfeIndicadorTotal::itNaoSomaTotalNFe);
}

// Searching for items with the quote character found elsewhere in the document would miss this det
// and return an invoice with no items.
TEST(TNFeR_Itens, NumeroDoItemEmAspasDiferentesDoDocumento) {
    // versao in double quotes, nItem in single quotes: legal XML, read.
    TLeitura l;
    Ler(l, Documento("4.00", ComItens("<det nItem='1'><prod><cProd>X</cProd></prod></det>")));
    EXPECT_TRUE(l.ok) << l.Alertas();
    ASSERT_EQ(l.nfe.Det.Count(), 1);
    EXPECT_EQ(l.nfe.Det[0].Prod.cProd, "X");
}

// The text mixes single tags, repeated tags and groups that repeat inside repeated groups. Three
// DI with two adi each check that the inner lists stay with their owner: the adi numbered 5 must
// be the second one of the third DI.
TEST(TNFeR_Itens, ProdutoCompleto) {
    TLeitura l;
    Ler(l, Documento(
               "3.10",
               ComItens(Item(
                   1, "<prod><cProd>1</cProd><cEAN>7891234567895</cEAN><xProd>P</xProd><NCM>61091000</NCM>"
                      "<NVE>AA0001</NVE><NVE>AB0002</NVE><CEST>0100100</CEST><EXTIPI>01</EXTIPI><CFOP>5102</CFOP>"
                      "<uCom>UN</uCom><qCom>2.5000</qCom><vUnCom>10.1234567890</vUnCom><vProd>25.31</vProd>"
                      "<cEANTrib/><uTrib>KG</uTrib><qTrib>1.0000</qTrib><vUnTrib>25.3100000000</vUnTrib>"
                      "<vFrete>1.00</vFrete><vSeg>2.00</vSeg><vDesc>3.00</vDesc><vOutro>4.00</vOutro>"
                      "<indTot>1</indTot>"
                      "<DI><nDI>1234567890</nDI><dDI>2017-01-02</dDI><xLocDesemb>SANTOS</xLocDesemb>"
                      "<UFDesemb>SP</UFDesemb><dDesemb>2017-01-03</dDesemb><tpViaTransp>1</tpViaTransp>"
                      "<vAFRMM>5.00</vAFRMM><tpIntermedio>2</tpIntermedio><CNPJ>11222333000181</CNPJ>"
                      "<UFTerceiro>RJ</UFTerceiro><cExportador>EXP</cExportador>"
                      "<adi><nAdicao>1</nAdicao><nSeqAdic>1</nSeqAdic><cFabricante>F1</cFabricante></adi>"
                      "<adi><nAdicao>1</nAdicao><nSeqAdic>2</nSeqAdic><cFabricante>F2</cFabricante>"
                      "<vDescDI>1.50</vDescDI><nDraw>20170000001</nDraw></adi></DI>"
                      "<DI><nDI>2</nDI><adi><nAdicao>2</nAdicao></adi><adi><nAdicao>3</nAdicao></adi></DI>"
                      "<DI><nDI>3</nDI><adi><nAdicao>4</nAdicao></adi><adi><nAdicao>5</nAdicao></adi></DI>"
                      "<detExport><nDraw>20170000002</nDraw><exportInd><nRE>123456789012</nRE>"
                      "<chNFe>" + kChave + "</chNFe><qExport>3.0000</qExport></exportInd></detExport>"
                      "<detExport><nDraw>20170000003</nDraw></detExport>"
                      "<xPed>PED1</xPed><nItemPed>1</nItemPed><nFCI>B01F70AF-10BF-4B1F-848C-65FF57F616FE</nFCI>"
                      "<rastro><nLote>L1</nLote><qLote>1.500</qLote><dFab>2017-01-01</dFab>"
                      "<dVal>2018-01-01</dVal><cAgreg>AG</cAgreg></rastro>"
                      "<arma><tpArma>1</tpArma><nSerie>S1</nSerie><nCano>C1</nCano><descr>D1</descr></arma>"
                      "</prod>"))));
    EXPECT_TRUE(l.ok) << l.Alertas();
    const TProd& p = l.nfe.Det[0].Prod;
    EXPECT_EQ(p.cEAN, "7891234567895");
    ASSERT_EQ(p.NVE.Count(), 2);
    EXPECT_EQ(p.NVE[1].NVE, "AB0002");
    EXPECT_EQ(p.CEST, "0100100");
    EXPECT_EQ(p.CFOP, "5102");
    EXPECT_EQ(p.qCom, C(2.5));
    // The unit price is a double, since its ten decimals would not fit a Currency, which keeps
    // four. The quantity and the total above and below it are Currency.
    EXPECT_DOUBLE_EQ(p.vUnCom, 10.123456789);
    EXPECT_EQ(p.vProd, C(25.31));
    EXPECT_EQ(p.uTrib, "KG");
    EXPECT_EQ(p.vOutro, C(4));
    EXPECT_EQ(p.IndTot, TdfeIndicadorTotal::itSomaTotalNFe);
    ASSERT_EQ(p.DI.Count(), 3);
    const TDICollectionItem& di = p.DI[0];
    EXPECT_EQ(di.nDi, "1234567890");
    EXPECT_EQ(di.dDi, EncodeDate(2017, 1, 2));
    EXPECT_EQ(di.tpViaTransp, TdfeTipoViaTransp::tvMaritima);
    EXPECT_EQ(di.tpIntermedio, TdfeTipoIntermedio::tiContaOrdem);
    EXPECT_EQ(di.CNPJ, "11222333000181");
    ASSERT_EQ(di.adi.Count(), 2);
    EXPECT_EQ(di.adi[1].nSeqAdi, 2);
    EXPECT_EQ(di.adi[1].vDescDI, C(1.5));
    EXPECT_EQ(di.adi[1].nDraw, "20170000001");
    for (int i = 1; i < 3; ++i) EXPECT_EQ(p.DI[i].adi.Count(), 2);
    EXPECT_EQ(p.DI[2].adi[1].nAdicao, 5);
    ASSERT_EQ(p.detExport.Count(), 2);
    // In the text nRE, chNFe and qExport sit one level down, in exportInd, and the model holds
    // them directly in the detExport item. The second detExport has no exportInd, so its nRE must
    // stay empty and not repeat the first one's.
    EXPECT_EQ(p.detExport[0].nRE, "123456789012");
    EXPECT_EQ(p.detExport[0].qExport, C(3));
    EXPECT_EQ(p.detExport[1].nDraw, "20170000003");
    EXPECT_EQ(p.detExport[1].nRE, "");
    // rastro is read in every layout.
    ASSERT_EQ(p.rastro.Count(), 1);
    EXPECT_EQ(p.rastro[0].qLote, C(1.5));
    EXPECT_EQ(p.rastro[0].dVal, EncodeDate(2018, 1, 1));
    ASSERT_EQ(p.arma.Count(), 1);
    EXPECT_EQ(p.arma[0].tpArma, TdfeTipoArma::taUsoRestrito);
    EXPECT_EQ(p.xPed, "PED1");
}

// Item 1 has a vehicle and a medicine, items 2 and 3 have fuel. UFCons may appear twice in one
// comb, once for the fuel and once inside ICMSCons, and the two fuel items cover the case with the
// inner one and the case without it.
TEST(TNFeR_Itens, VeiculoMedicamentoECombustivel) {
    TLeitura l;
    Ler(l, Documento(
               "4.00",
               ComItens(Item(1, "<prod><veicProd><tpOp>1</tpOp><chassi>9BWZZZ377VT004251</chassi><cCor>0001</cCor>"
                                "<cilin>1000</cilin><anoMod>2017</anoMod><tpVeic>6</tpVeic><condVeic>1</condVeic>"
                                "<lota>5</lota><tpRest>0</tpRest></veicProd>"
                                "<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>9.99</vPMC></med></prod>") +
                        Item(2, "<prod><comb><cProdANP>320102001</cProdANP><descANP>GASOLINA C COMUM</descANP>"
                                "<CODIF>1&amp;2</CODIF><qTemp>10.1234</qTemp><UFCons>SP</UFCons>"
                                "<CIDE><qBCProd>1.0000</qBCProd><vAliqProd>0.1000</vAliqProd><vCIDE>0.10</vCIDE>"
                                "</CIDE><encerrante><nBico>1</nBico><nTanque>2</nTanque><vEncIni>100.000</vEncIni>"
                                "<vEncFin>110.000</vEncFin></encerrante></comb></prod>") +
                        Item(3, "<prod><comb><cProdANP>1</cProdANP><UFCons>SP</UFCons><ICMSCons>"
                                "<vBCICMSSTCons>1.00</vBCICMSSTCons><UFCons>RJ</UFCons></ICMSCons></comb></prod>"))));
    EXPECT_TRUE(l.ok) << l.Alertas();
    const TveicProd& v = l.nfe.Det[0].Prod.veicProd;
    EXPECT_EQ(v.tpOP, TdfeTipoOperacao::toVendaConcessionaria);
    EXPECT_EQ(v.Cilin, "1000");
    EXPECT_EQ(v.anoMod, 2017);
    EXPECT_EQ(v.tpVeic, 6);
    EXPECT_EQ(v.condVeic, TdfeCondicaoVeiculo::cvAcabado);
    EXPECT_EQ(v.lota, 5);
    ASSERT_EQ(l.nfe.Det[0].Prod.med.Count(), 1);
    EXPECT_EQ(l.nfe.Det[0].Prod.med[0].cProdANVISA, "1234567890123");
    const TComb& c = l.nfe.Det[1].Prod.comb;
    EXPECT_EQ(c.cProdANP, 320102001);
    // CODIF is kept as written, with the entity not decoded, unlike natOp or xNome. Decoding it
    // here would change the value that users of this property now get.
    EXPECT_EQ(c.CODIF, "1&amp;2");
    EXPECT_EQ(c.qTemp, C(10.1234));
    // Without ICMSCons its state is the comb's.
    EXPECT_EQ(c.UFcons, "SP");
    EXPECT_EQ(c.ICMSCons.UFcons, "SP");
    EXPECT_EQ(c.CIDE.vCIDE, C(0.1));
    // The pump group is nested in comb, and its numbers must arrive there and not in the CIDE
    // group before it.
    EXPECT_EQ(c.encerrante.nTanque, 2);
    EXPECT_EQ(c.encerrante.vEncFin, C(110));
    EXPECT_EQ(l.nfe.Det[2].Prod.comb.UFcons, "SP");
    // The inner state wins for ICMSCons while the outer one stays SP, so neither tag may be looked
    // up across the whole comb.
    EXPECT_EQ(l.nfe.Det[2].Prod.comb.ICMSCons.UFcons, "RJ");
}

// The code in the text is ambiguous without its group. CST 10 is cstPart10 inside ICMSPart and
// cst10 inside ICMS10; CST 41 is cstRep41 inside ICMSST and cst41 inside ICMS40. CST 60 stays
// cst60 even in ICMSST, so the group alone does not decide either.
TEST(TNFeR_Itens, AjusteDoCSTDoICMS) {
    struct Caso {
        std::string grupo;
        TdfeCSTIcms esperado;
    };
    const std::vector<Caso> casos = {
        {"<ICMSPart><orig>0</orig><CST>10</CST><UFST>RJ</UFST><pBCOp>50.00</pBCOp></ICMSPart>", TdfeCSTIcms::cstPart10},
        {"<ICMSPart><orig>0</orig><CST>90</CST><UFST>RJ</UFST></ICMSPart>", TdfeCSTIcms::cstPart90},
        {"<ICMS10><orig>0</orig><CST>10</CST></ICMS10>", TdfeCSTIcms::cst10},
        {"<ICMSST><orig>0</orig><CST>41</CST><vBCSTRet>1.00</vBCSTRet></ICMSST>", TdfeCSTIcms::cstRep41},
        {"<ICMS40><orig>0</orig><CST>41</CST></ICMS40>", TdfeCSTIcms::cst41},
        {"<ICMSST><orig>0</orig><CST>60</CST><vBCSTDest>1.00</vBCSTDest></ICMSST>", TdfeCSTIcms::cst60},
        {"<ICMS90><orig>0</orig><CST>90</CST></ICMS90>", TdfeCSTIcms::cst90},
        {"<ICMSSN102><orig>0</orig><CSOSN>102</CSOSN></ICMSSN102>", TdfeCSTIcms::cst00},
    };
    // A new model for each row keeps the CST of one row from standing in for the next.
    for (const Caso& c : casos) {
        TLeitura l;
        Ler(l, Documento("4.00", ComItens(Item(1, "<imposto><ICMS>" + c.grupo + "</ICMS></imposto>"))));
        EXPECT_TRUE(l.ok) << c.grupo << "\n" << l.Alertas();
        ASSERT_EQ(l.nfe.Det.Count(), 1);
        EXPECT_EQ(l.nfe.Det[0].Imposto.ICMS.CST, c.esperado) << c.grupo;
    }
    TLeitura sn;
    // An item of the simplified regime carries CSOSN and no CST. Its code lands in the other
    // property, and the last row above shows that CST then stays at cst00, so code must look at
    // CSOSN before trusting CST.
    Ler(sn, Documento("4.00", ComItens(Item(1, "<imposto><ICMS><ICMSSN102><orig>2</orig><CSOSN>102</CSOSN>"
                                               "</ICMSSN102></ICMS></imposto>"))));
    EXPECT_EQ(sn.nfe.Det[0].Imposto.ICMS.CSOSN, TdfeCSOSNIcms::csosn102);
    EXPECT_EQ(sn.nfe.Det[0].Imposto.ICMS.orig, TdfeOrigemMercadoria::oeEstrangeiraAdquiridaBrasil);
    // Without CSOSN the item is of the normal regime.
    TLeitura n;
    Ler(n, Documento("4.00", ComItens(Item(1, "<imposto><ICMS><ICMS00><CST>00</CST></ICMS00></ICMS></imposto>"))));
    EXPECT_EQ(n.nfe.Det[0].Imposto.ICMS.CSOSN, TdfeCSOSNIcms::csosnVazio);
    EXPECT_TRUE(n.ok) << n.Alertas();
}

TEST(TNFeR_Itens, CSTPadraoDoIPISemGrupoInterno) {
    // An IPI group with neither IPITrib nor IPINT: not taxed, with the code
    // of the invoice's direction (entry 03, exit 53).
    for (const auto& [tpNF, esperado] :
         {std::pair{"0", TdfeCstIpi::ipi03}, std::pair{"1", TdfeCstIpi::ipi53}}) {
        // The item says nothing of its tax situation, so the code comes from tpNF in ide: 0 gives
        // ipi03 and 1 gives ipi53. The item's result therefore depends on a group outside it.
        TLeitura l;
        Ler(l, Documento("4.00", std::string("<ide><tpNF>") + tpNF + "</tpNF></ide>" +
                                     ComItens(Item(1, "<imposto><IPI><cEnq>999</cEnq></IPI></imposto>"))));
        EXPECT_EQ(l.nfe.Det[0].Imposto.IPI.CST, esperado) << tpNF;
        EXPECT_EQ(l.nfe.Det[0].Imposto.IPI.cEnq, "999");
    }
    TLeitura l;
    // With an inner group present its own CST is taken, 50 from IPITrib and 52 from IPINT, and the
    // default by direction does not come in.
    Ler(l, Documento("4.00", ComItens(Item(1, "<imposto><IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><vBC>10.00</vBC>"
                                              "<pIPI>5.0000</pIPI><vIPI>0.50</vIPI></IPITrib></IPI></imposto>") +
                                      Item(2, "<imposto><IPI><cEnq>999</cEnq><IPINT><CST>52</CST></IPINT></IPI>"
                                              "</imposto>"))));
    EXPECT_TRUE(l.ok) << l.Alertas();
    EXPECT_EQ(l.nfe.Det[0].Imposto.IPI.CST, TdfeCstIpi::ipi50);
    EXPECT_EQ(l.nfe.Det[0].Imposto.IPI.vIPI, C(0.5));
    EXPECT_EQ(l.nfe.Det[1].Imposto.IPI.CST, TdfeCstIpi::ipi52);
}

// The same tag names recur across these groups: vBC is 100 in II, 5 in PISST and 10 in COFINSAliq,
// and vPIS is both 1.00 and 0.08. Each value must come from its own group, so a search over the
// whole item would give wrong amounts.
TEST(TNFeR_Itens, OutrosTributosEDevolucao) {
    TLeitura l;
    Ler(l, Documento(
               "4.00",
               ComItens(Item(
                   1, "<imposto><vTotTrib>1.23</vTotTrib><ICMSUFDest><vBCUFDest>10.00</vBCUFDest>"
                      "<pICMSInter>12.00</pICMSInter><vICMSUFRemet>0.40</vICMSUFRemet></ICMSUFDest>"
                      "<II><vBC>100.00</vBC><vDespAdu>1.00</vDespAdu><vII>2.00</vII><vIOF>3.00</vIOF></II>"
                      "<PIS><PISQtde><CST>03</CST><qBCProd>2.0000</qBCProd><vAliqProd>0.5000</vAliqProd>"
                      "<vPIS>1.00</vPIS></PISQtde></PIS><PISST><vBC>5.00</vBC><pPIS>1.6500</pPIS>"
                      "<vPIS>0.08</vPIS></PISST><COFINS><COFINSAliq><CST>01</CST><vBC>10.00</vBC>"
                      "<pCOFINS>7.6000</pCOFINS><vCOFINS>0.76</vCOFINS></COFINSAliq></COFINS>"
                      "<COFINSST><vBC>5.00</vBC><vCOFINS>0.38</vCOFINS></COFINSST></imposto>"
                      "<impostoDevol><pDevol>50.00</pDevol><IPI><vIPIDevol>0.25</vIPIDevol></IPI></impostoDevol>") +
                        Item(2, "<imposto><ISSQN><vBC>10.00</vBC><vAliq>5.0000</vAliq><vISSQN>0.50</vISSQN>"
                                "<cMunFG>3550308</cMunFG><cListServ>14.01</cListServ><indISS>1</indISS>"
                                "<cPais>1058</cPais><indIncentivo>2</indIncentivo></ISSQN></imposto>"))));
    EXPECT_TRUE(l.ok) << l.Alertas();
    const TDetCollectionItem& d = l.nfe.Det[0];
    EXPECT_EQ(d.Imposto.vTotTrib, C(1.23));
    EXPECT_EQ(d.Imposto.ICMSUFDest.vICMSUFRemet, C(0.4));
    EXPECT_EQ(d.Imposto.II.vBc, C(100));
    EXPECT_EQ(d.Imposto.PIS.CST, TdfeCstPis::pis03);
    // PISQtde taxes by quantity: it has qBCProd and vAliqProd where the other kinds have a base
    // and a percentage. The same PIS object holds either form.
    EXPECT_EQ(d.Imposto.PIS.vAliqProd, C(0.5));
    EXPECT_EQ(d.Imposto.PISST.pPis, C(1.65));
    EXPECT_EQ(d.Imposto.COFINS.vCOFINS, C(0.76));
    EXPECT_EQ(d.Imposto.COFINSST.vCOFINS, C(0.38));
    // The group impostoDevol stands beside imposto, not in it, and its two values go straight to
    // the item.
    EXPECT_EQ(d.pDevol, C(50));
    EXPECT_EQ(d.vIPIDevol, C(0.25));
    // A service item has ISSQN in place of ICMS; its codes are converted to the enumerations and
    // cListServ stays text, keeping its point.
    const TISSQN& iss = l.nfe.Det[1].Imposto.ISSQN;
    EXPECT_EQ(iss.cMunFG, 3550308);
    EXPECT_EQ(iss.cListServ, "14.01");
    EXPECT_EQ(iss.indISS, TdfeindISS::iiExigivel);
    EXPECT_EQ(iss.indIncentivo, TdfeindIncentivo::iiNao);
}

// ===========================================================================
// Totals and the closing groups.

TEST(TNFeR_Fechamento, PagamentosPorVersao) {
    TLeitura v3;
    // Up to 3.10 a payment is a pag of its own, so two groups give two entries. The card data sits
    // in an inner group and ends up in the payment itself.
    Ler(v3, Documento("3.10", "<pag><tPag>01</tPag><vPag>10.00</vPag></pag>"
                              "<pag><tPag>03</tPag><vPag>5.00</vPag><card><CNPJ>11222333000181</CNPJ>"
                              "<tBand>02</tBand><cAut>A1</cAut></card></pag>"));
    EXPECT_TRUE(v3.ok) << v3.Alertas();
    ASSERT_EQ(v3.nfe.pag.Count(), 2);
    EXPECT_EQ(v3.nfe.pag[1].tPag, TdfeFormaPagamento::fpCartaoCredito);
    EXPECT_EQ(v3.nfe.pag[1].tBand, TdfeBandeiraCartao::bcMasterCard);
    EXPECT_EQ(v3.nfe.pag[1].cAut, "A1");

    TLeitura v4;
    // In 4.00 there is one pag with a detPag for each payment. The change, vTroco, belongs to the
    // whole and is therefore a property of the collection, not of an entry.
    Ler(v4, Documento("4.00", "<pag><detPag><tPag>01</tPag><vPag>10.00</vPag></detPag>"
                              "<detPag><tPag>04</tPag><vPag>5.00</vPag><card><tpIntegra>1</tpIntegra></card></detPag>"
                              "<detPag><tPag>99</tPag><vPag>1.00</vPag></detPag><vTroco>2.50</vTroco></pag>"));
    EXPECT_TRUE(v4.ok) << v4.Alertas();
    ASSERT_EQ(v4.nfe.pag.Count(), 3);
    EXPECT_EQ(v4.nfe.pag.vTroco, C(2.5));
    EXPECT_EQ(v4.nfe.pag[1].tpIntegra, TtpIntegra::tiPagIntegrado);
    EXPECT_EQ(v4.nfe.pag[2].tPag, TdfeFormaPagamento::fpOutro);

    // A 3.10 invoice without pag empties the collection; a 2.00 one does
    // not read pag at all.
    TLeitura sem;
    sem.nfe.pag.Add();
    Ler(sem, Documento("3.10", ""));
    EXPECT_EQ(sem.nfe.pag.Count(), 0);
    TLeitura v2;
    // One payment is put in first and the text holds two pag. A count of 1 shows that the old
    // content was left alone: clearing would give 0, replacing would give 2 and appending would
    // give 3.
    v2.nfe.pag.Add();
    Ler(v2, Documento("2.00", "<pag><tPag>01</tPag><vPag>1.00</vPag></pag><pag><tPag>01</tPag></pag>"));
    EXPECT_EQ(v2.nfe.pag.Count(), 1);
}

// The values set first are there to be kept: the invoice number in Fat, because the text has a
// cobr without fat, and cRegTrib, because its tag is not read under 2.00 even though the text has
// it.
TEST(TNFeR_Fechamento, TotaisTransporteECobranca) {
    TLeitura l;
    l.nfe.Cobr.Fat.nFat = "ANTERIOR";
    l.nfe.Total.ISSQNtot.cRegTrib = TdfeRegTribISSQN::RTISSMEI;
    Ler(l, Documento("2.00",
                     "<total><ICMSTot><vBC>1.00</vBC><vNF>21.00</vNF><vTotTrib>6.30</vTotTrib></ICMSTot>"
                     "<ISSQNtot><vServ>5.00</vServ><dCompet>2017-01-01</dCompet><cRegTrib>1</cRegTrib></ISSQNtot>"
                     "<retTrib><vRetPIS>0.10</vRetPIS><vRetPrev>0.20</vRetPrev></retTrib></total>"
                     "<transp><modFrete>0</modFrete><transporta><CPF>11144477735</CPF><xNome>T</xNome>"
                     "<UF>SP</UF></transporta><retTransp><vServ>1.00</vServ><CFOP>5353</CFOP>"
                     "<cMunFG>3550308</cMunFG></retTransp><veicTransp><placa>ABC1234</placa></veicTransp>"
                     "<reboque><placa>R1</placa></reboque><reboque><placa>R2</placa></reboque>"
                     "<vol><qVol>1</qVol><esp>CX</esp><pesoL>1.500</pesoL><lacres><nLacre>L1</nLacre></lacres>"
                     "<lacres><nLacre>L2</nLacre></lacres></vol><vol><qVol>2</qVol></vol></transp>"
                     "<cobr><dup><nDup>001</nDup><dVenc>2017-12-19</dVenc><vDup>10.50</vDup></dup>"
                     "<dup><nDup>002</nDup><vDup>10.50</vDup></dup></cobr>"));
    EXPECT_TRUE(l.ok) << l.Alertas();
    EXPECT_EQ(l.nfe.Total.ICMSTot.vNF, C(21));
    EXPECT_EQ(l.nfe.Total.ISSQNtot.vServ, C(5));
    // The 3.00 tags of ISSQNtot are not read from a 2.00 invoice.
    EXPECT_TRUE(l.nfe.Total.ISSQNtot.dCompet.IsZero());
    EXPECT_EQ(l.nfe.Total.ISSQNtot.cRegTrib, TdfeRegTribISSQN::RTISSMEI);
    EXPECT_EQ(l.nfe.Total.retTrib.vRetPrev, C(0.2));
    const TTransp& t = l.nfe.Transp;
    EXPECT_EQ(t.modFrete, TdfeModalidadeFrete::mfContaEmitente);
    EXPECT_EQ(t.Transporta.CNPJCPF, "11144477735");
    // The carrier's withheld tax group has vServ and CFOP, names also used elsewhere in an
    // invoice, and here they must come from retTransp.
    EXPECT_EQ(t.retTransp.cMunFG, 3550308);
    EXPECT_EQ(t.retTransp.CFOP, "5353");
    EXPECT_EQ(t.veicTransp.placa, "ABC1234");
    ASSERT_EQ(t.Reboque.Count(), 2);
    EXPECT_EQ(t.Reboque[1].placa, "R2");
    ASSERT_EQ(t.Vol.Count(), 2);
    // Seals are a list inside each volume. The first has two and the second none, so the checks
    // below fail if the inner lists are shared or carried from one volume to the next.
    ASSERT_EQ(t.Vol[0].Lacres.Count(), 2);
    EXPECT_EQ(t.Vol[0].Lacres[1].nLacre, "L2");
    EXPECT_EQ(t.Vol[0].pesoL, C(1.5));
    EXPECT_EQ(t.Vol[1].Lacres.Count(), 0);
    // A cobr without fat fills the instalments and leaves the invoice.
    EXPECT_EQ(l.nfe.Cobr.Fat.nFat, "ANTERIOR");
    ASSERT_EQ(l.nfe.Cobr.Dup.Count(), 2);
    // The second instalment has no dVenc in the text; the date checked is that of the first.
    EXPECT_EQ(l.nfe.Cobr.Dup[0].dVenc, EncodeDate(2017, 12, 19));
}

// The groups that close an invoice. The obsCont entries quote xCampo once with single and once
// with double quotes, and both must be read.
TEST(TNFeR_Fechamento, InformacoesExportacaoCompraECana) {
    TLeitura l;
    Ler(l, Documento("2.00",
                     "<infAdic><infAdFisco>F</infAdFisco><infCpl>C</infCpl>"
                     "<obsCont xCampo='Campo1'><xTexto>T1</xTexto></obsCont>"
                     "<obsCont xCampo=\"Campo2\"><xTexto>T2</xTexto></obsCont>"
                     "<obsFisco xCampo=\"F1\"><xTexto>TF</xTexto></obsFisco>"
                     "<procRef><nProc>P1</nProc><indProc>3</indProc></procRef></infAdic>"
                     "<exporta><UFEmbarq>SP</UFEmbarq><xLocEmbarq>SANTOS</xLocEmbarq></exporta>"
                     "<compra><xNEmp>E</xNEmp><xPed>P</xPed><xCont>C</xCont></compra>"
                     "<cana><safra>2017/2018</safra><ref>11/2017</ref>"
                     "<forDia dia=\"1\"><qtde>10.0000000000</qtde></forDia>"
                     "<forDia dia=\"2\"><qtde>5.5000000000</qtde></forDia>"
                     "<qTotMes>15.5000000000</qTotMes><qTotGer>15.5</qTotGer>"
                     "<deduc><xDed>D1</xDed><vDed>1.00</vDed></deduc><vFor>10.00</vFor></cana>"));
    EXPECT_TRUE(l.ok) << l.Alertas();
    const TInfAdic& i = l.nfe.InfAdic;
    ASSERT_EQ(i.obsCont.Count(), 2);
    EXPECT_EQ(i.obsCont[0].xCampo, "Campo1");
    EXPECT_EQ(i.obsCont[1].xTexto, "T2");
    EXPECT_EQ(i.obsFisco[0].xCampo, "F1");
    EXPECT_EQ(i.procRef[0].indProc, TdfeIndicadorProcesso::ipSecexRFB);
    // The state and place of shipment of the 2.00 layout go into UFembarq and xLocEmbarq;
    // xLocExporta stays empty, so the value is not copied from one property to the other.
    EXPECT_EQ(l.nfe.exporta.UFembarq, "SP");
    EXPECT_EQ(l.nfe.exporta.xLocEmbarq, "SANTOS");
    EXPECT_EQ(l.nfe.exporta.xLocExporta, "");
    EXPECT_EQ(l.nfe.compra.xCont, "C");
    const TCana& c = l.nfe.cana;
    ASSERT_EQ(c.fordia.Count(), 2);
    // The day comes from an attribute of forDia and the quantity from a tag inside it, so the two
    // must be taken from the same occurrence.
    EXPECT_EQ(c.fordia[1].dia, 2);
    EXPECT_EQ(c.fordia[1].qtde, C(5.5));
    // The monthly total is a double and keeps the ten decimals that the layout writes, whereas the
    // daily quantity is a Currency and keeps four.
    EXPECT_DOUBLE_EQ(c.qTotMes, 15.5);
    EXPECT_EQ(c.deduc[0].vDed, C(1));
}

// These conversions throw, unlike the codes and numbers of the next tests, which are reported in
// the alerts while the reading goes on. The message has to carry the tag, or the attribute and its
// group, since the caller gets no list to look into.
TEST(TNFeR_Fechamento, ErrosDeConversaoNomeiamATag) {
    // The attribute is missing altogether, so the message ends with an empty value after the
    // colon.
    EXPECT_EQ(MensagemDe(Documento("4.00", "<cana><forDia><qtde>1</qtde></forDia></cana>")),
              "Atributo dia do grupo forDia com valor inválido: ");
    EXPECT_EQ(MensagemDe(Documento("4.00", "<transp><retTransp><cMunFG>35A</cMunFG></retTransp></transp>")),
              "Tag <cMunFG> do grupo retTransp com valor inválido: 35A");
    // A group that carries nothing is read as absent.
    EXPECT_EQ(MensagemDe(Documento("4.00", "<transp><retTransp><cMunFG></cMunFG></retTransp></transp>"
                                           "<cana><forDia> <!-- --> </forDia></cana>")),
              "");
    // Well formed but no such day: February has no 30th. The whole text is quoted, time and offset
    // included.
    EXPECT_EQ(MensagemDe(Documento("4.00", "<ide><dhEmi>2017-02-30T10:00:00-03:00</dhEmi></ide>")),
              "Tag <dhEmi> com data ou hora inválida: 2017-02-30T10:00:00-03:00");
    // The message quotes the item from its opening mark on, because with a bad number there is
    // nothing else to name the item by.
    EXPECT_EQ(MensagemDe(Documento("4.00", ComItens("<det nItem=\"x\"><prod/></det>"))),
              "Número de item inválido: <det nItem=\"x\"><prod/></det>");
}

// ===========================================================================
// Never a silently changed value: unknown codes and numbers are reported.

TEST(TNFeR_Alertas, CodigosDesconhecidos) {
    // One row of the table: the body to read, the single alert expected and an optional check on
    // the model. A row without a check holds nullptr.
    struct Caso {
        std::string corpo;
        std::string alerta;
        // The property the code was meant for keeps the value it had.
        std::function<bool(const TNFe&)> manteve;
    };
    // Alerts raised while reading an item start with its number, as in Item 1:, and those of the
    // other groups do not. The payment with code 23 must still be added with its amount: an
    // unknown code loses the code, not the group around it.
    const std::vector<Caso> casos = {
        {"<ide><tpNF>7</tpNF></ide>", "Tag <tpNF> com código desconhecido: 7",
         [](const TNFe& n) { return n.Ide.tpNF == TdfeTipoNFe::tnSaida; }},
        {"<ide><tpEmis>X</tpEmis></ide>", "Tag <tpEmis> com código desconhecido: X",
         [](const TNFe& n) { return n.Ide.tpEmis == TdfeTipoEmissao::teSVCAN; }},
        {"<emit><CRT>4</CRT></emit>", "Tag <CRT> com código desconhecido: 4",
         [](const TNFe& n) { return n.Emit.CRT == TdfeCRT::crtSimplesExcessoReceita; }},
        {"<transp><modFrete>7</modFrete></transp>", "Tag <modFrete> com código desconhecido: 7",
         [](const TNFe& n) { return n.Transp.modFrete == TdfeModalidadeFrete::mfSemFrete; }},
        {"<pag><detPag><tPag>23</tPag><vPag>1.00</vPag></detPag></pag>", "Tag <tPag> com código desconhecido: 23",
         [](const TNFe& n) { return n.pag.Count() == 1 && n.pag[0].vPag == C(1); }},
        {ComItens(Item(1, "<imposto><ICMS><ICMS00><CST>99</CST></ICMS00></ICMS></imposto>")),
         "Item 1: Tag <CST> com código desconhecido: 99", nullptr},
        {ComItens(Item(1, "<imposto><ICMS><ICMSSN101><CSOSN>104</CSOSN></ICMSSN101></ICMS></imposto>")),
         "Item 1: Tag <CSOSN> com código desconhecido: 104", nullptr},
        {ComItens(Item(1, "<prod><indTot>2</indTot></prod>")), "Item 1: Tag <indTot> com código desconhecido: 2",
         nullptr},
        {ComItens(Item(1, "<imposto><PIS><PISAliq><CST>10</CST></PISAliq></PIS></imposto>")),
         "Item 1: Tag <CST> com código desconhecido: 10", nullptr},
        {ComItens(Item(1, "<prod><DI><tpViaTransp>13</tpViaTransp></DI></prod>")),
         "Item 1: Tag <tpViaTransp> com código desconhecido: 13", nullptr},
    };
    for (const Caso& c : casos) {
        TLeitura l;
        // These four are set before each reading so that a kept value can be told from one written
        // over it. On an untouched model, a reader that quietly fell back to a default could pass
        // unnoticed.
        l.nfe.Ide.tpNF = TdfeTipoNFe::tnSaida;
        l.nfe.Ide.tpEmis = TdfeTipoEmissao::teSVCAN;
        l.nfe.Emit.CRT = TdfeCRT::crtSimplesExcessoReceita;
        l.nfe.Transp.modFrete = TdfeModalidadeFrete::mfSemFrete;
        Ler(l, Documento("4.00", c.corpo));
        EXPECT_FALSE(l.ok) << c.corpo;
        // The whole list is compared, so a second alert for the same code fails the row too.
        EXPECT_EQ(l.alertas, std::vector<std::string>{c.alerta}) << c.corpo;
        // Calling an empty std::function would throw, so the rows with nullptr skip the check.
        if (c.manteve) {
            EXPECT_TRUE(c.manteve(l.nfe)) << c.corpo;
        }
    }
}

TEST(TNFeR_Alertas, NumerosQueNaoCabem) {
    struct Caso {
        std::string corpo;
        std::string alerta;
    };
    // Two messages are at stake. Text that gives no finite number, such as 12a3, 1.000,50, nan or
    // 1e400, is an invalid value; 99999999999999999999.00 is a proper number but too large for a
    // Currency, so it is out of range. The usual C conversions accept nan and turn 1e400 into
    // infinity, so these two need a check of their own.
    const std::vector<Caso> casos = {
        {"<ide><nNF>12a3</nNF></ide>", "Tag <nNF> com valor inválido: 12a3"},
        {"<ide><nNF>99999999999</nNF></ide>", "Tag <nNF> com valor inválido: 99999999999"},
        {"<total><ICMSTot><vNF>1.000,50</vNF></ICMSTot></total>", "Tag <vNF> com valor inválido: 1.000,50"},
        {"<total><ICMSTot><vNF>nan</vNF></ICMSTot></total>", "Tag <vNF> com valor inválido: nan"},
        {"<total><ICMSTot><vNF>1e400</vNF></ICMSTot></total>", "Tag <vNF> com valor inválido: 1e400"},
        {"<total><ICMSTot><vNF>99999999999999999999.00</vNF></ICMSTot></total>",
         "Tag <vNF> com valor fora do limite: 99999999999999999999.00"},
        {"<emit><enderEmit><CEP>01001-000</CEP></enderEmit></emit>", "Tag <CEP> com valor inválido: 01001-000"},
    };
    for (const Caso& c : casos) {
        TLeitura l;
        // The three targets hold 5, 7 and 123 before the reading and are compared after every row.
        // Each row thus shows that the refused tag kept its value and that the others were not
        // touched.
        l.nfe.Ide.nNF = 5;
        l.nfe.Total.ICMSTot.vNF = C(7);
        l.nfe.Emit.EnderEmit.CEP = 123;
        Ler(l, Documento("4.00", c.corpo));
        EXPECT_FALSE(l.ok) << c.corpo;
        EXPECT_EQ(l.alertas, std::vector<std::string>{c.alerta}) << c.corpo;
        EXPECT_EQ(l.nfe.Ide.nNF, 5);
        EXPECT_EQ(l.nfe.Total.ICMSTot.vNF, C(7));
        EXPECT_EQ(l.nfe.Emit.EnderEmit.CEP, 123);
    }

    // Ten decimals into a four-decimal property: taken rounded, reported.
    TLeitura q;
    // The value goes from 1.1234567891 to 1.1235, not to 1.1234: it is rounded, not cut. Unlike
    // the refused numbers above, it is stored, and the alert tells that it is not the exact one.
    Ler(q, Documento("3.10", "<cana><forDia dia=\"1\"><qtde>1.1234567891</qtde></forDia></cana>"));
    EXPECT_EQ(q.alertas, std::vector<std::string>{"Tag <qtde> com mais de 4 casas decimais: 1.1234567891"});
    EXPECT_EQ(q.nfe.cana.fordia[0].qtde, C(1.1235));
    // Trailing zeros are no decimals.
    TLeitura z;
    Ler(z, Documento("3.10", "<cana><forDia dia=\"1\"><qtde>1.1230000000</qtde></forDia></cana>"));
    EXPECT_TRUE(z.ok) << z.Alertas();
}

// A CNPJ or CPF with a letter, wherever the layout has one: the property
// keeps its value (its digits alone would be another number), and the load
// fails naming the tag and the text.
TEST(TNFeR_Alertas, CNPJOuCPFComLetras) {
    // The table pairs a body with its alert and with a function that fetches the property meant
    // for the number, since that property sits in a different part of the model in most rows.
    struct Caso {
        std::string corpo;
        std::string alerta;
        std::function<std::string(const TNFe&)> propriedade;
    };
    // Kept apart from the table only for its length; the CPF ends in X where a digit belongs.
    const std::string refNFP = "<ide><NFref><refNFP><cUF>35</cUF><AAMM>1711</AAMM><CPF>1114447773X</CPF>"
                               "<IE>ISENTO</IE><mod>04</mod><serie>0</serie><nNF>1</nNF></refNFP></NFref></ide>";
    // The number 5545880810O ends in the letter O, not in a zero, which is easy to overlook. The
    // row for retirada has a space and a # but no letter, and is refused as well: more than
    // letters is checked.
    const std::vector<Caso> casos = {
        {"<emit><CNPJ>55ABC458808100</CNPJ></emit>", "Tag <CNPJ> com valor que não é CNPJ nem CPF: 55ABC458808100",
         [](const TNFe& n) { return n.Emit.CNPJCPF; }},
        {"<dest><CPF>5545880810O</CPF></dest>", "Tag <CPF> com valor que não é CNPJ nem CPF: 5545880810O",
         [](const TNFe& n) { return n.Dest.CNPJCPF; }},
        {"<ide><NFref><refNF><cUF>35</cUF><AAMM>1711</AAMM><CNPJ>12ABC34501DE35</CNPJ><mod>01</mod>"
         "<serie>1</serie><nNF>1</nNF></refNF></NFref></ide>",
         "Tag <CNPJ> com valor que não é CNPJ nem CPF: 12ABC34501DE35",
         [](const TNFe& n) { return n.Ide.NFref[0].RefNF.CNPJ; }},
        {refNFP, "Tag <CPF> com valor que não é CNPJ nem CPF: 1114447773X",
         [](const TNFe& n) { return n.Ide.NFref[0].RefNFP.CNPJCPF; }},
        {"<avulsa><CNPJ>55ABC458808100</CNPJ></avulsa>", "Tag <CNPJ> com valor que não é CNPJ nem CPF: 55ABC458808100",
         [](const TNFe& n) { return n.Avulsa.CNPJ; }},
        {"<retirada><CNPJ>55 458808100#</CNPJ><xLgr>R</xLgr></retirada>",
         "Tag <CNPJ> com valor que não é CNPJ nem CPF: 55 458808100#", [](const TNFe& n) { return n.Retirada.CNPJCPF; }},
        {"<entrega><CPF>1114447773X</CPF><xLgr>R</xLgr></entrega>",
         "Tag <CPF> com valor que não é CNPJ nem CPF: 1114447773X", [](const TNFe& n) { return n.Entrega.CNPJCPF; }},
        {ComItens(Item(1, "<prod><CEST>0100100</CEST><CNPJFab>55ABC458808100</CNPJFab></prod>")),
         "Item 1: Tag <CNPJFab> com valor que não é CNPJ nem CPF: 55ABC458808100",
         [](const TNFe& n) { return n.Det[0].Prod.CNPJFab; }},
        {ComItens(Item(1, "<imposto><IPI><CNPJProd>55ABC458808100</CNPJProd><cEnq>999</cEnq><IPINT><CST>53</CST>"
                          "</IPINT></IPI></imposto>")),
         "Item 1: Tag <CNPJProd> com valor que não é CNPJ nem CPF: 55ABC458808100",
         [](const TNFe& n) { return n.Det[0].Imposto.IPI.CNPJProd; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.corpo);
        TLeitura l;
        Ler(l, Documento("4.00", c.corpo));
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.alertas, std::vector<std::string>{c.alerta});
        // The model is new for each row, so the value kept is the empty text. If the digits were
        // picked out instead, 55ABC458808100 would leave 55458808100, which has the eleven digits
        // of a CPF and would pass for one.
        EXPECT_EQ(c.propriedade(l.nfe), "");
    }
    // Written with its mask, a CNPJ or CPF is still one.
    TLeitura m;
    // The points, the slash and the dash are accepted and also stored: the property gets the text
    // as written, so code that compares or prints the number has to allow for the mask.
    Ler(m, Documento("4.00", "<emit><CNPJ>11.222.333/0001-81</CNPJ></emit>"));
    EXPECT_TRUE(m.ok) << m.Alertas();
    EXPECT_EQ(m.nfe.Emit.CNPJCPF, "11.222.333/0001-81");
}

TEST(TNFeR_Alertas, VersaoDesconhecidaEDocumentoIncompleto) {
    TLeitura v;
    // An unknown version is reported, yet the reading goes on and nNF is filled. The caller must
    // look at the result and not take a filled model as proof of success.
    Ler(v, Documento("5.00", "<ide><nNF>1</nNF></ide>"));
    EXPECT_EQ(v.alertas, std::vector<std::string>{"Versão de leiaute desconhecida: 5.00"});
    EXPECT_EQ(v.nfe.Ide.nNF, 1);

    const std::string inteiro = Documento("4.00", "<ide><nNF>1</nNF></ide>" +
                                                      ComItens(Item(1, "<prod><cProd>A</cProd></prod>")));
    TLeitura t;
    // The cut leaves three characters of the item's closing mark, so the closings of det, infNFe
    // and NFe are all missing. The alerts come from the outside in, with the unread items last.
    Ler(t, inteiro.substr(0, inteiro.find("</det>") + 3));
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.alertas, (std::vector<std::string>{"Documento incompleto: falta </NFe>",
                                                   "Documento incompleto: falta </infNFe>",
                                                   "Itens não lidos: grupo <det> sem o fechamento </det>"}));

    // A stray end tag: every item is read, and the text is reported as not
    // well-formed, naming where.
    TLeitura d;
    // The extra closing mark follows that of item 1 directly. Both items must still be found, so
    // the fault costs an alert and not an item.
    const std::string texto = Documento("4.00", ComItens(Item(1, "<prod/>") + "</det><det nItem=\"2\"><prod/></det>"));
    Ler(d, texto);
    EXPECT_EQ(d.nfe.Det.Count(), 2);
    const size_t coluna = texto.find("</det></det>") + 7;
    EXPECT_EQ(d.alertas, std::vector<std::string>{"Documento XML mal formado, linha 1, coluna " +
                                                  std::to_string(coluna) + ": </det> onde se esperava </infNFe>"});

    // Where is counted in the text given, line breaks inside tags included.
    TLeitura q;
    std::string quebrado = texto;
    const size_t det = quebrado.find("<det nItem=");
    ASSERT_NE(det, std::string::npos);
    quebrado.replace(det, 4, "<det\n   ");
    Ler(q, quebrado);
    // This time the value is the zero-based offset of the stray mark. Subtracting the offset of
    // the last line break before it gives the column counted from 1: a character right after the
    // break is at distance 1.
    const size_t fim = quebrado.find("</det></det>") + 6;
    EXPECT_EQ(q.alertas, std::vector<std::string>{"Documento XML mal formado, linha 2, coluna " +
                                                  std::to_string(fim - quebrado.rfind('\n', fim)) +
                                                  ": </det> onde se esperava </infNFe>"});
}

// LerXml answers false and leaves a list; SetXMLString turns that list into an exception, with a
// heading line and then the alerts. Callers of this method thus have no return value to check.
TEST(TNFeR_Alertas, SetXMLStringLevantaOQueNaoLeu) {
    TNFe nfe;
    nfe.SetXMLString(Documento("4.00", "<ide><nNF>9</nNF></ide>"));
    EXPECT_EQ(nfe.Ide.nNF, 9);
    try {
        nfe.SetXMLString(Documento("4.00", "<ide><tpNF>7</tpNF></ide>"));
        // Reached when nothing was thrown. Without it the test would pass in silence, since the
        // expectation sits in the handler.
        ADD_FAILURE() << "sem exceção";
    } catch (const core::Exception& e) {
        EXPECT_STREQ(e.what(), "XML da NF-e com problemas de leitura:\nTag <tpNF> com código desconhecido: 7");
    }
}

// ===========================================================================
// Bad input: never a crash.

TEST(TNFeR_Hostil, FalhaNoItemDevolveOTextoAoLeitor) {
    // The second item has month 13, so the reading stops in the middle of an item. Afterwards
    // Arquivo must hold the whole document again, not the piece being read, so that the reader can
    // be used or inspected after a failure.
    TNFe nfe;
    TNFeR r(nfe);
    const std::string xml = Documento("4.00", ComItens(Item(1, "<prod><cProd>A</cProd></prod>") +
                                                       Item(2, "<prod><DI><dDI>2017-13-01</dDI></DI></prod>")));
    r.Leitor.Arquivo = xml;
    EXPECT_THROW(r.LerXml(), core::EConvertError);
    EXPECT_EQ(r.Leitor.Arquivo, xml);
    // The failing item was already added when the date was refused, so the collection has 2
    // entries, the first complete and the second partly filled. A caller that catches the
    // exception is left with this model.
    EXPECT_EQ(nfe.Det.Count(), 2);
    EXPECT_EQ(nfe.Det[0].Prod.cProd, "A");
}

TEST(TNFeR_Hostil, TamanhoMaximo) {
    // The field alone has the maximum size, so the tags around it push the document over the
    // limit. The limit in the message, 2097152 bytes, is 2 MiB.
    const std::string grande = Documento("4.00", "<infAdic><infCpl>" + std::string(TNFeR::TamanhoMaximo, 'A') +
                                                     "</infCpl></infAdic>");
    EXPECT_EQ(MensagemDe(grande), "Documento XML maior que o tamanho máximo de 2097152 bytes");
}

TEST(TNFeR_Hostil, MuitasRepeticoesEAninhamentoLidosUmaVezCada) {
    // About 2 MB of repeated and nested groups: each repeated group is cut
    // once (the time it takes is measured by bench/nfe_bench).
    std::string vols;
    while (vols.size() < 700000) vols += "<vol><qVol>1</qVol></vol>";
    std::string aninhado;
    // Opens 20000 items that are never closed, each with the same number. A reader that looked for
    // the end again from every opening would go over the text thousands of times.
    for (int i = 0; i < 20000; ++i) aninhado += "<det nItem=\"1\">";
    std::string itens;
    // Stops at 990, the most that the layout allows; one more would be refused for the count, and
    // nothing of the repetition would be tested.
    for (int i = 1; i <= 990; ++i) itens += Item(i, "<prod><cProd>" + std::to_string(i) + "</cProd></prod>");
    const std::string xml = Documento("4.00", aninhado + ComItens(itens) + "<transp>" + vols +
                                                  "</transp><cobr>" + std::string(100000, '<') + "</cobr>");
    // Keeps the test honest: above the limit the reader would refuse the text at once, before any
    // group were read.
    ASSERT_LT(xml.size(), TNFeR::TamanhoMaximo);
    TLeitura l;
    Ler(l, xml);
    // A volume takes 25 characters and the filling loop stops at 700000, which makes exactly 28000
    // of them.
    EXPECT_EQ(l.nfe.Transp.Vol.Count(), 28000);
    // The nested openings make the first item swallow the others' text up to
    // its first closing mark.
    EXPECT_EQ(l.nfe.Det.Count(), 990);
}

// No result is checked here, since a broken text may be read or refused. What is checked is that
// each reading ends, either normally or with one of the library's own exceptions.
TEST(TNFeR_Hostil, EntradasQuebradasNaoDerrubam) {
    // Small, but with a date, an item with nested tax groups, lists inside lists, an attribute and
    // a CDATA section, so that cuts and changed bytes hit many parts of the reader.
    const std::string base = Documento(
        "4.00", "<ide><cUF>35</cUF><dhEmi>2017-11-19T10:20:30-02:00</dhEmi></ide><emit><CNPJ>1</CNPJ></emit>" +
                    ComItens(Item(1, "<prod><cProd>A</cProd><qCom>1.0000</qCom></prod><imposto><ICMS><ICMS00>"
                                     "<CST>00</CST></ICMS00></ICMS></imposto>")) +
                    "<transp><vol><lacres><nLacre>1</nLacre></lacres></vol></transp>"
                    "<cana><forDia dia=\"1\"><qtde>1</qtde></forDia></cana>",
        "<infNFeSupl><qrCode><![CDATA[x]]></qrCode></infNFeSupl>");
    // Hand-picked endings: in a tag, in an attribute value, in an item's number and in a CDATA
    // section. The one that starts with a zero byte is given its length of 10, as a std::string
    // built from the bare literal would end at that byte and be empty.
    std::vector<std::string> entradas = {
        "", "<", ">", "<NFe", "<infNFe Id=\"NFe1\" versao=\"4.00\">", "<infNFe Id=\"NFe1\" versao=\"4.00\"><det nItem=\"",
        "<infNFe Id=\"NFe1\" versao=\"4.00\"><det nItem='1><total", std::string("\0\xff\xfe<infNFe", 10),
        "<infNFe Id=\"NFe1\" versao=\"4.00\"><infNFeSupl><qrCode><![CDATA[", base};
    // Every cut of the document, and random bytes changed in it.
    for (size_t n = 0; n < base.size(); n += 7) entradas.push_back(base.substr(0, n));
    // The seed is fixed so that the same texts are tried on every run and a failure can be
    // repeated.
    std::mt19937 aleatorio(20171119);
    for (int i = 0; i < 400; ++i) {
        std::string s = base;
        // Changes up to four bytes, to any value from 0 to 255, so zero bytes and broken UTF-8
        // occur as well as damaged marks.
        for (int k = 0; k < 4; ++k) s[aleatorio() % s.size()] = static_cast<char>(aleatorio() % 256);
        entradas.push_back(s);
    }
    for (const std::string& e : entradas) {
        TNFe nfe;
        TNFeR r(nfe);
        r.Leitor.Arquivo = e;
        try {
            // Just the library's exception is caught below. A different one leaves the test body
            // and counts as a failure in GoogleTest.
            r.LerXml();
        } catch (const core::Exception&) {
            // A clear failure is fine; anything else is not.
        }
    }
}

// A field of 2 MiB of "&" (or "&#", or in an attribute) reads back whole:
// every ampersand that starts no reference stays as text.
TEST(TNFeR_Hostil, CampoDeEComercialLidoInteiro) {
    // The 1000 bytes held back leave room for the frame around the field, so the document stays
    // within the maximum size.
    const size_t n = 2u * 1024u * 1024u - 1000u;
    const std::string soE(n, '&');
    // Grows by two characters at a time up to n, which is even, so this field ends with the same
    // length as the other.
    std::string cerquilhas;
    while (cerquilhas.size() < n) cerquilhas += "&#";
    struct Caso {
        const char* nome;
        std::string xml;
        std::function<std::string(const TNFe&)> lido;
        std::string esperado;
    } casos[] = {
        {"xNome de &", Documento("4.00", "<emit><xNome>" + soE + "</xNome></emit>"),
         [](const TNFe& f) { return f.Emit.xNome; }, soE},
        {"xNome de &#", Documento("4.00", "<emit><xNome>" + cerquilhas + "</xNome></emit>"),
         [](const TNFe& f) { return f.Emit.xNome; }, cerquilhas},
        {"atributo Id",
         "<NFe><infNFe versao=\"4.00\" Id=\"NFe" + kChave + soE + "\"><emit><xNome>A</xNome></emit></infNFe></NFe>",
         [](const TNFe& f) { return f.infNFe.ID; }, "NFe" + kChave + soE},
    };
    // The size is asserted first, since a document over the limit would be refused and the field
    // not tried.
    for (const Caso& c : casos) {
        ASSERT_LE(c.xml.size(), TNFeR::TamanhoMaximo) << c.nome;
        TLeitura l;
        Ler(l, c.xml);
        const std::string lido = c.lido(l.nfe);
        // Comparing the lengths gives a short message when text was lost. The contents are
        // compared through EXPECT_TRUE because EXPECT_EQ would print both values, some 2 MB each,
        // on failure.
        EXPECT_EQ(lido.size(), c.esperado.size()) << c.nome;
        EXPECT_TRUE(lido == c.esperado) << c.nome;
    }
}

// Repeated groups closed by a malformed "</tag:" mark are each found once,
// in order, with their own values.
TEST(TNFeR_Hostil, GrupoFechadoComDoisPontosLidoUmaVez) {
    const int n = 5000;
    std::string refs, dups, auts;
    // Each group holds its own index, so the loop below can tell a group that is missing, repeated
    // or out of order, which the count alone would not show. None of the closing marks made here
    // is well formed.
    for (int i = 0; i < n; ++i) {
        const std::string s = std::to_string(i);
        refs += "<NFref><refNFe>" + s + "</refNFe></NFref:x>";
        dups += "<dup><nDup>" + s + "</nDup></dup:x>";
        auts += "<autXML><CNPJ>" + s + "</CNPJ></autXML:x>";
    }
    // The count and the value are fetched through functions because the three collections have
    // different item types.
    struct Caso {
        const char* tag;
        std::string corpo;
        std::function<int(const TNFe&)> contagem;
        std::function<std::string(const TNFe&, int)> valor;
    } casos[] = {
        {"NFref", "<ide><mod>55</mod>" + refs + "</ide>", [](const TNFe& f) { return f.Ide.NFref.Count(); },
         [](const TNFe& f, int i) { return f.Ide.NFref[i].refNFe; }},
        {"dup", "<cobr>" + dups + "</cobr>", [](const TNFe& f) { return f.Cobr.Dup.Count(); },
         [](const TNFe& f, int i) { return f.Cobr.Dup[i].nDup; }},
        {"autXML", auts, [](const TNFe& f) { return f.autXML.Count(); },
         [](const TNFe& f, int i) { return f.autXML[i].CNPJCPF; }},
    };
    for (const Caso& c : casos) {
        TLeitura l;
        Ler(l, Documento("4.00", c.corpo));
        // Must stop the test on a wrong count, because the loop after it reads up to index n - 1.
        // The loop asserts too, so one shift gives one failure and not thousands.
        ASSERT_EQ(c.contagem(l.nfe), n) << c.tag;
        for (int i = 0; i < n; ++i) ASSERT_EQ(c.valor(l.nfe, i), std::to_string(i)) << c.tag << " " << i;
    }
    // Mixed marks: the first group runs to the first well-formed mark, the
    // next one starts after it.
    TLeitura misto;
    // Traced: the first group starts at 1, passes the mark with the colon and ends at the proper
    // one after 2, and the first refNFe in it is 1. The group holding 3 comes next, so the three
    // openings give two entries, 1 and 3.
    Ler(misto, Documento("4.00", "<ide><NFref><refNFe>1</refNFe></NFref:><NFref><refNFe>2</refNFe></NFref>"
                                 "<NFref><refNFe>3</refNFe></NFref:></ide>"));
    ASSERT_EQ(misto.nfe.Ide.NFref.Count(), 2);
    EXPECT_EQ(misto.nfe.Ide.NFref[0].refNFe, "1");
    EXPECT_EQ(misto.nfe.Ide.NFref[1].refNFe, "3");
}

// The layout allows 990 items: a document with more is refused before any
// item is read, however small the items.
TEST(TNFeR_Hostil, MaisItensQueOLeiautePermite) {
    const std::string mensagem = "Documento com mais de 990 itens (det): o leiaute permite no máximo 990";
    // Items with nothing inside, numbered from 1: the limit has to hold by count, whatever the
    // size of the text.
    auto vazios = [](int n) {
        std::string r;
        for (int i = 1; i <= n; ++i) r += "<det nItem=\"" + std::to_string(i) + "\"></det>";
        return r;
    };
    TLeitura l;
    // The limit itself is allowed: 990 items are read, and the refusal starts at 991.
    Ler(l, Documento("4.00", ComItens(vazios(990))));
    EXPECT_EQ(l.nfe.Det.Count(), 990);

    // One text is a single item over the limit; the other fills almost the maximum size with close
    // to 100000 items that all carry nItem 1, so the count cannot rest on the numbers written.
    std::string muitos = vazios(991);
    std::string enorme;
    while (enorme.size() < TNFeR::TamanhoMaximo - 2000) enorme += "<det nItem=\"1\"></det>";
    for (const std::string& itens : {muitos, enorme}) {
        TNFe nfe;
        TNFeR r(nfe);
        const std::string xml = Documento("4.00", "<ide><mod>55</mod></ide>" + ComItens(itens));
        // Guards against the other refusal: a text above the maximum size would fail with a
        // different message.
        ASSERT_LE(xml.size(), TNFeR::TamanhoMaximo);
        r.Leitor.Arquivo = xml;
        try {
            r.LerXml();
            ADD_FAILURE() << "aceitou " << itens.size() << " bytes de itens";
        } catch (const core::Exception& e) {
            EXPECT_EQ(std::string(e.what()), mensagem);
        }
        // Zero, and not 990: the count is checked before the first item is added, so a refused
        // document leaves no items in the model. The text in the reader must be whole as well.
        EXPECT_EQ(nfe.Det.Count(), 0);
        EXPECT_EQ(r.Leitor.Arquivo, xml);
    }
}

// Items are found by their tags whatever the order of their attributes and
// however they are quoted: 21 items, some declaring the namespace before
// nItem, give 21 items, each with its own product.
TEST(TNFeR_Itens, AchadosPelasMarcasEmQualquerOrdemDosAtributos) {
    std::string itens;
    for (int n = 1; n <= 21; ++n) {
        const std::string numero = std::to_string(n);
        const std::string prod = "<prod><cProd>P" + numero + "</cProd></prod>";
        // Items 5, 10, 15 and 20 declare the namespace ahead of nItem. Items 7, 14 and 21 have a
        // line break in the tag, single quotes and a space before the end of both marks. The other
        // 14 are plain, so each odd form has ordinary neighbours that it could disturb.
        if (n % 5 == 0)
            itens += "<det xmlns=\"http://www.portalfiscal.inf.br/nfe\" nItem=\"" + numero + "\">" + prod + "</det>";
        else if (n % 7 == 0)
            itens += "<det\n  nItem='" + numero + "' >" + prod + "</det >";
        else
            itens += Item(n, prod);
    }
    TLeitura l;
    Ler(l, Documento("4.00", ComItens(itens)));
    EXPECT_TRUE(l.ok) << l.Alertas();
    ASSERT_EQ(l.nfe.Det.Count(), 21);
    // Checks the products by position, so an item skipped, merged or read twice shows up even if
    // the count came out right.
    for (int i = 0; i < 21; ++i) EXPECT_EQ(l.nfe.Det[i].Prod.cProd, "P" + std::to_string(i + 1));
}
