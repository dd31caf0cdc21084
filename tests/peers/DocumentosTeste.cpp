/*
 * Builds the test XML by joining string literals, without a parser, a signature or a schema check.
 * The invoice repeats one fixed item and multiplies that item's amounts, kept in cents, to fill
 * the totals. The invoice and the cancellation event share the access key constant, so both speak
 * of the same document. The functions keep no state: equal arguments give equal text.
 */
#include "tests/peers/DocumentosTeste.h"

#include <cstdio>

namespace peers {

namespace {

// Turns cents into the decimal text the XML needs, in integer arithmetic so no rounding creeps in:
// 2100 gives "21.00" and 35 gives "0.35". Expects an amount of zero or more.
std::string Valor(long centavos) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld.%02ld", centavos / 100, centavos % 100);
    return buf;
}

} // namespace

std::string NFeDeTeste(int itens, bool comDeclaracao) {
    std::string det;
    for (int i = 1; i <= itens; ++i) {
        char codigo[16];
        // Pads the product code to six digits, so item 1 gets "000001", while nItem carries the
        // plain number.
        std::snprintf(codigo, sizeof codigo, "%06d", i);
        const std::string n = std::to_string(i);
        // The amounts agree with each other: 2 x 10.50 = 21.00, 18% of it is 3.78, 1.65% rounds to
        // 0.35 and 7.6% rounds to 1.60. A change here must be carried into the totals below.
        det += "<det nItem=\"" + n + "\"><prod><cProd>" + codigo +
               "</cProd><cEAN>SEM GTIN</cEAN><xProd>PRODUTO DE TESTE NUMERO " + n +
               " COM DESCRICAO LONGA</xProd><NCM>21069090</NCM><CFOP>5102</CFOP><uCom>UN</uCom>"
               "<qCom>2.0000</qCom><vUnCom>10.5000000000</vUnCom><vProd>21.00</vProd><cEANTrib>SEM GTIN</cEANTrib>"
               "<uTrib>UN</uTrib><qTrib>2.0000</qTrib><vUnTrib>10.5000000000</vUnTrib><indTot>1</indTot></prod>"
               "<imposto><vTotTrib>5.25</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC>"
               "<vBC>21.00</vBC><pICMS>18.0000</pICMS><vICMS>3.78</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>01</CST>"
               "<vBC>21.00</vBC><pPIS>1.6500</pPIS><vPIS>0.35</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST>"
               "<vBC>21.00</vBC><pCOFINS>7.6000</pCOFINS><vCOFINS>1.60</vCOFINS></COFINSAliq></COFINS></imposto></det>";
    }
    // Totals add up the rounded item amounts instead of applying the rates to the sum. With 3
    // items vPIS is 3 x 0.35 = 1.05, where 1.65% of 63.00 would give 1.04.
    const long total = 2100L * itens;
    std::string r = comDeclaracao ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" : "";
    // The fields of ide and emit repeat the parts of the access key: cUF 35, year and month 2406,
    // the CNPJ, mod 55, serie 1, nNF 1234, tpEmis 1, cNF 12345678 and cDV 2. Change them together
    // with the key.
    r += "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"NFe";
    r += kChaveNFeTeste;
    r += "\"><ide><cUF>35</cUF><cNF>12345678</cNF><natOp>VENDA DE MERCADORIA</natOp><mod>55</mod><serie>1</serie>"
         "<nNF>1234</nNF><dhEmi>2024-06-10T10:15:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest>"
         "<cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>2</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe>"
         "<indFinal>1</indFinal><indPres>1</indPres><procEmi>0</procEmi><verProc>PDV 1.0</verProc></ide>"
         "<emit><CNPJ>11222333000181</CNPJ><xNome>PADARIA PÃO &amp; CIA LTDA</xNome><enderEmit>"
         "<xLgr>RUA DAS FLORES</xLgr><nro>100</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun>"
         "<xMun>SAO PAULO</xMun><UF>SP</UF><CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderEmit>"
         "<IE>111111111119</IE><CRT>3</CRT></emit><dest><CPF>12345678909</CPF>"
         "<xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xNome><indIEDest>9</indIEDest></dest>";
    r += det;
    r += "<total><ICMSTot><vBC>" + Valor(total) + "</vBC><vICMS>" + Valor(378L * itens) +
         "</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST>"
         "<vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>" + Valor(total) +
         "</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>"
         "<vIPIDevol>0.00</vIPIDevol><vPIS>" + Valor(35L * itens) + "</vPIS><vCOFINS>" + Valor(160L * itens) +
         "</vCOFINS><vOutro>0.00</vOutro><vNF>" + Valor(total) + "</vNF><vTotTrib>" + Valor(525L * itens) +
         "</vTotTrib></ICMSTot></total><transp><modFrete>9</modFrete></transp><pag><detPag><tPag>01</tPag><vPag>" +
         Valor(total) + "</vPag></detPag></pag><infAdic><infCpl>DOCUMENTO DE TESTE</infCpl></infAdic></infNFe></NFe>";
    return r;
}

// The Id is "ID", the event type 110111, the access key and the sequence 01, so tpEvento, chNFe
// and nSeqEvento must keep matching it. The first literal is made a std::string because two char
// pointers cannot be added.
std::string EventoCancelamentoDeTeste() {
    return std::string("<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>1</idLote>"
                       "<evento versao=\"1.00\"><infEvento Id=\"") +
           kIdEventoTeste +
           "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + kChaveNFeTeste +
           "</chNFe><dhEvento>2024-06-10T11:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
           "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
           "<descEvento>Cancelamento</descEvento><nProt>135240000012345</nProt>"
           "<xJust>Cancelamento por erro de digitacao do valor</xJust></detEvento></infEvento></evento></envEvento>";
}

// Both arguments go into the markup unescaped, so they must be plain text such as "2" and "35".
std::string ConsStatServDeTeste(const std::string& tpAmb, const std::string& cUF) {
    return "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>" + tpAmb +
           "</tpAmb><cUF>" + cUF + "</cUF><xServ>STATUS</xServ></consStatServ>";
}

} // namespace peers
