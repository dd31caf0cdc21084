#pragma once
// Replies of the services made with any number of items, and what each
// reply reader takes of them: the tests check that every item is read
// once and in order, the benchmark times the readers as the items grow.
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "nfe/services/dfeAdmCSCNFCe.h"
#include "nfe/services/dfeConsCad.h"
#include "nfe/services/dfeConsNFeDest.h"
#include "nfe/services/dfeDistDFeInt.h"
#include "nfe/services/dfeDownloadNFe.h"
#include "nfe/services/dfeRetConsReciNFe.h"
#include "nfe/services/dfeRetConsSitNFe.h"
#include "nfe/services/dfeRetEnvEventoNFe.h"

namespace nfe::teste {

// A 44-digit key that differs per item.
inline std::string ChaveDoItem(int i) {
    std::string n = std::to_string(i);
    return "3524061234567800019555001" + std::string(19 - n.size(), '0') + n;
}

// The text with every element written with the prefix n (bound to the
// NF-e namespace on its first element).
inline std::string ComPrefixo(const std::string& x) {
    std::string r;
    bool primeiro = true;
    for (size_t i = 0; i < x.size(); ++i) {
        r += x[i];
        if (x[i] != '<' || i + 1 >= x.size()) continue;
        const bool fecha = x[i + 1] == '/';
        if (!fecha && !std::isalpha(static_cast<unsigned char>(x[i + 1]))) continue;
        if (fecha) r += x[++i];
        r += "n:";
        if (fecha || !primeiro) continue;
        primeiro = false;
        size_t fimNome = i + 1;
        while (fimNome < x.size() && std::isalnum(static_cast<unsigned char>(x[fimNome]))) ++fimNome;
        r += x.substr(i + 1, fimNome - i - 1) + " xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"";
        i = fimNome - 1;
    }
    return r;
}

// The text with the NF-e namespace declared again on every element that
// does not declare it already.
inline std::string XmlnsRepetido(const std::string& x) {
    std::string r;
    for (size_t i = 0; i < x.size(); ++i) {
        r += x[i];
        if (x[i] != '<' || i + 1 >= x.size() || !std::isalpha(static_cast<unsigned char>(x[i + 1]))) continue;
        size_t fimNome = i + 1;
        while (fimNome < x.size() && std::isalnum(static_cast<unsigned char>(x[fimNome]))) ++fimNome;
        const size_t fimTag = x.find('>', fimNome);
        r += x.substr(i + 1, fimNome - i - 1);
        if (x.substr(fimNome, fimTag - fimNome).find("xmlns=") == std::string::npos)
            r += " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
        i = fimNome - 1;
    }
    return r;
}

// A whole reply document in the shapes XML allows for its fields, as a
// client gets it. Legivel: its status is read as in the plain document;
// when not, the reply must be refused (status 0) and nothing saved from it.
struct TFormaDaResposta {
    const char* nome;
    std::string documento;
    bool legivel;
};

// Raiz: the document's root element, written without a prefix.
inline std::vector<TFormaDaResposta> FormasDaResposta(const std::string& documento, const std::string& raiz) {
    auto trocarCStat = [&](const std::string& prefixo, const std::string& declaracao) {
        std::string r = documento;
        const size_t a = r.find("<cStat>");
        r.replace(a, 7, "<" + prefixo + ":cStat" + declaracao + ">");
        const size_t f = r.find("</cStat>", a);
        return r.replace(f, 8, "</" + prefixo + ":cStat>");
    };
    // Fields of another reply in an element of another namespace, before
    // the reply's own.
    std::string extensao = documento;
    extensao.insert(extensao.find('>', extensao.find("<" + raiz)) + 1,
                    "<ext:extensao xmlns:ext=\"urn:exemplo:extensao\"><cStat>999</cStat><xMotivo>da extensao</xMotivo>"
                    "<chNFe>" + ChaveDoItem(999) + "</chNFe><ultNSU>000000000000999</ultNSU></ext:extensao>");
    return {
        {"como escrita", documento, true},
        {"todos os elementos com prefixo", ComPrefixo(documento), true},
        {"xmlns repetido em cada elemento", XmlnsRepetido(documento), true},
        {"campos de outra resposta numa extensao", extensao, true},
        {"cStat com prefixo sem declaracao", trocarCStat("x", ""), false},
        {"cStat de outro namespace", trocarCStat("x", " xmlns:x=\"urn:exemplo:outro\""), false},
    };
}

// A distribution reply (status 138) around the given docZip items.
inline std::string RetDistDFeIntCom(const std::string& docZips) {
    return "<retDistDFeInt xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><tpAmb>1</tpAmb>"
           "<verAplic>AN_1.7.0</verAplic><cStat>138</cStat><xMotivo>Documento(s) localizado(s)</xMotivo>"
           "<dhResp>2024-06-12T10:00:00-03:00</dhResp><ultNSU>000000000000050</ultNSU>"
           "<maxNSU>000000000000050</maxNSU><loteDistDFeInt>" + docZips + "</loteDistDFeInt></retDistDFeInt>";
}

// One item of a note written out in full as issuers write them: product,
// taxes (ICMS, IPI, PIS, COFINS) and additional text, 45 elements.
inline std::string ItemCompleto(int n) {
    const std::string i = std::to_string(n);
    return "<det nItem=\"" + i + "\"><prod><cProd>" + i + "</cProd><cEAN>SEM GTIN</cEAN><xProd>PRODUTO DE TESTE " + i +
           "</xProd><NCM>22030000</NCM><CEST>0302100</CEST><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
           "<vUnCom>10.0000000000</vUnCom><vProd>10.00</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
           "<qTrib>1.0000</qTrib><vUnTrib>10.0000000000</vUnTrib><indTot>1</indTot></prod><imposto>"
           "<vTotTrib>1.00</vTotTrib><ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>10.00</vBC>"
           "<pICMS>18.00</pICMS><vICMS>1.80</vICMS></ICMS00></ICMS><IPI><cEnq>999</cEnq><IPITrib><CST>50</CST>"
           "<vBC>10.00</vBC><pIPI>0.00</pIPI><vIPI>0.00</vIPI></IPITrib></IPI><PIS><PISAliq><CST>01</CST>"
           "<vBC>10.00</vBC><pPIS>1.65</pPIS><vPIS>0.17</vPIS></PISAliq></PIS><COFINS><COFINSAliq><CST>01</CST>"
           "<vBC>10.00</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>0.76</vCOFINS></COFINSAliq></COFINS></imposto>"
           "<infAdProd>ITEM " + i + "</infAdProd></det>";
}

// An authorised note of the given key (nfeProc: the note and its
// protocol) with as many items written out in full.
inline std::string NotaCompleta(const std::string& chave, int itens) {
    static const std::string ns = "http://www.portalfiscal.inf.br/nfe";
    std::string r = "<nfeProc xmlns=\"" + ns + "\" versao=\"4.00\"><NFe xmlns=\"" + ns + "\"><infNFe Id=\"NFe" +
                    chave + "\" versao=\"4.00\"><ide><cUF>35</cUF><natOp>VENDA</natOp><mod>55</mod><serie>1</serie>"
                    "<nNF>1</nNF><dhEmi>2024-06-10T10:00:00-03:00</dhEmi><tpNF>1</tpNF></ide><emit>"
                    "<CNPJ>" + chave.substr(6, 14) + "</CNPJ><xNome>EMITENTE DE TESTE</xNome><IE>111111111111</IE></emit>";
    r.reserve(static_cast<std::size_t>(itens) * 1100 + 1024);
    for (int i = 1; i <= itens; ++i) r += ItemCompleto(i);
    r += "<total><ICMSTot><vProd>" + std::to_string(10 * itens) + ".00</vProd><vNF>" + std::to_string(10 * itens) +
         ".00</vNF></ICMSTot></total></infNFe></NFe><protNFe versao=\"4.00\"><infProt><tpAmb>1</tpAmb><chNFe>" +
         chave + "</chNFe><dhRecbto>2024-06-10T10:00:05-03:00</dhRecbto><nProt>135240000000001</nProt>"
                 "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
    return r;
}

// An authorised note of the given key in the shape of the project's real
// 4.00 note (tests/nfe/document/data/nfeProc_v400_externa.xml: indented
// with tabs, signed, its protocol signed by Id), its items copies of the
// real note's first item (about 157 nodes each: 52 elements, their texts
// and the indentation between them) renumbered. The key is put wherever
// the real note names its own (Id, signature reference, protocol), so the
// signature no longer verifies; the download checks only that they agree.
// The issuer's CNPJ is the key's.
inline std::string NotaNaFormaReal(const std::string& chave, int itens) {
    static const std::string real = [] {
        std::ifstream f(std::string(PDV_SOURCE_DIR) + "/tests/nfe/document/data/nfeProc_v400_externa.xml",
                        std::ios::binary);
        std::ostringstream r;
        r << f.rdbuf();
        return r.str();
    }();
    static const std::string chaveReal = "41190806157250000116550010000033001812345672";
    const std::size_t raiz = real.find("<nfeProc");
    // From the start of the first item's line to the end of the last
    // item's.
    const std::size_t inicio = real.rfind('\n', real.find("<det ")) + 1;
    const std::size_t fimPrimeiro = real.find('\n', real.find("</det>", inicio)) + 1;
    const std::size_t fim = real.find('\n', real.rfind("</det>")) + 1;
    const std::string item = real.substr(inicio, fimPrimeiro - inicio);
    const std::size_t numero = item.find("nItem=\"1\"") + 7;
    std::string r;
    r.reserve(static_cast<std::size_t>(itens) * (item.size() + 8) + real.size());
    r.append(real, raiz, inicio - raiz);
    for (int i = 1; i <= itens; ++i) r.append(item, 0, numero).append(std::to_string(i)).append(item, numero + 1);
    r.append(real, fim);
    while (!r.empty() && (r.back() == '\n' || r.back() == '\r')) r.pop_back();
    for (std::size_t p = r.find(chaveReal); p != std::string::npos; p = r.find(chaveReal, p + chave.size()))
        r.replace(p, chaveReal.size(), chave);
    const std::string emitente = "<CNPJ>06157250000116</CNPJ>";
    r.replace(r.find(emitente), emitente.size(), "<CNPJ>" + chave.substr(6, 14) + "</CNPJ>");
    return r;
}

struct TRespostaComItens {
    const char* nome;
    // The reply around the given items.
    std::function<std::string(const std::string& itens)> resposta;
    // Item i as the reply carries it.
    std::function<std::string(int i)> item;
    // What the reader took of each item (the text that names it); one text
    // "LerXml falhou" when the reader refused the reply.
    std::function<std::vector<std::string>(const std::string& resposta)> ler;
    // The name item i must be read with.
    std::function<std::string(int i)> nomeDoItem;
};

// The readers of the replies with items. docZipBase64: the zipped resEvento
// every docZip of the distribution carries.
inline std::vector<TRespostaComItens> RespostasComItens(const std::string& docZipBase64) {
    static const std::string ns = "http://www.portalfiscal.inf.br/nfe";
    const std::string falhou = "LerXml falhou";
    auto numero = [](int i) { return std::to_string(100000000 + i); };
    return {
        {"distribuicao (docZip)", RetDistDFeIntCom,
         [=](int i) {
             return "<docZip NSU=\"" + numero(i) + "\" schema=\"resEvento_v1.01.xsd\">" + docZipBase64 + "</docZip>";
         },
         [=](const std::string& x) {
             TRetDistDFeInt r;
             r.Leitor.Arquivo = x;
             std::vector<std::string> v;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             for (const TdocZipCollectionItem& d : r.docZip) v.push_back(d.Erro.empty() ? d.NSU : d.Erro);
             return v;
         },
         numero},
        {"eventos (retEvento)",
         [](const std::string& itens) {
             return "<retEnvEvento versao=\"1.00\" xmlns=\"" + ns + "\"><idLote>1</idLote><tpAmb>2</tpAmb>"
                    "<verAplic>SP_1</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote processado</xMotivo>" +
                    itens + "</retEnvEvento>";
         },
         [=](int i) {
             return "<retEvento versao=\"1.00\"><infEvento Id=\"ID" + numero(i) + "\"><tpAmb>2</tpAmb>"
                    "<verAplic>SP-NFe-1</verAplic><cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado e "
                    "vinculado a NF-e</xMotivo><chNFe>" + ChaveDoItem(i) + "</chNFe><tpEvento>110110</tpEvento>"
                    "<xEvento>Carta de Correcao registrada</xEvento><nSeqEvento>1</nSeqEvento>"
                    "<dhRegEvento>2024-06-11T09:00:02-03:00</dhRegEvento><nProt>" + numero(i) +
                    "</nProt></infEvento></retEvento>";
         },
         [=](const std::string& x) {
             TRetEventoNFe r;
             r.Leitor.Arquivo = x;
             std::vector<std::string> v;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             for (size_t i = 0; i < r.retEvento.Count(); ++i) v.push_back(r.retEvento.Items(i).RetInfEvento.nProt);
             return v;
         },
         numero},
        {"recibo (protNFe)",
         [](const std::string& itens) {
             return "<retConsReciNFe versao=\"4.00\" xmlns=\"" + ns + "\"><tpAmb>2</tpAmb><verAplic>SP_1</verAplic>"
                    "<nRec>351000000000001</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>35</cUF>"
                    "<dhRecbto>2024-06-11T09:00:02-03:00</dhRecbto>" + itens + "</retConsReciNFe>";
         },
         [=](int i) {
             return "<protNFe versao=\"4.00\"><infProt Id=\"ID" + numero(i) + "\"><tpAmb>2</tpAmb>"
                    "<verAplic>SP-1</verAplic><chNFe>" + ChaveDoItem(i) + "</chNFe>"
                    "<dhRecbto>2024-06-11T09:00:02-03:00</dhRecbto><nProt>" + numero(i) +
                    "</nProt><digVal>ZGlnZXN0byBkYSBub3Rh</digVal><cStat>100</cStat>"
                    "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
         },
         [=](const std::string& x) {
             TRetConsReciNFe r;
             r.Leitor.Arquivo = x;
             std::vector<std::string> v;
             if (!r.LerXML()) return std::vector<std::string>{falhou};
             for (const TProtNFeCollectionItem& p : r.ProtNFe) v.push_back(p.nProt);
             return v;
         },
         numero},
        {"situacao (procEventoNFe)",
         [](const std::string& itens) {
             return "<retConsSitNFe versao=\"4.00\" xmlns=\"" + ns + "\"><tpAmb>2</tpAmb><verAplic>SP_1</verAplic>"
                    "<cStat>100</cStat><xMotivo>Autorizado</xMotivo><cUF>35</cUF><chNFe>" + ChaveDoItem(0) +
                    "</chNFe>" + itens + "</retConsSitNFe>";
         },
         [=](int i) {
             return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110110" +
                    ChaveDoItem(0) + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>12345678000195</CNPJ><chNFe>" +
                    ChaveDoItem(0) + "</chNFe><dhEvento>2024-06-11T09:00:00-03:00</dhEvento><tpEvento>110110"
                    "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
                    "<descEvento>Carta de Correcao</descEvento><xCorrecao>Texto</xCorrecao></detEvento></infEvento>"
                    "</evento><retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>SP-1</verAplic>"
                    "<cOrgao>35</cOrgao><cStat>135</cStat><xMotivo>Evento registrado</xMotivo><chNFe>" +
                    ChaveDoItem(0) + "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento>"
                    "<dhRegEvento>2024-06-11T09:00:02-03:00</dhRegEvento><nProt>" + numero(i) +
                    "</nProt></infEvento></retEvento></procEventoNFe>";
         },
         [=](const std::string& x) {
             TRetConsSitNFe r;
             r.Leitor.Arquivo = x;
             std::vector<std::string> v;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             for (const TProcEventoConsSitNFe& e : r.procEventoNFe) v.push_back(e.nProt);
             return v;
         },
         numero},
        {"cadastro (infCad)",
         [](const std::string& itens) {
             return "<retConsCad versao=\"2.00\" xmlns=\"" + ns + "\"><infCons><verAplic>SP_1</verAplic>"
                    "<cStat>111</cStat><xMotivo>Consulta cadastro com uma ocorrencia</xMotivo><UF>SP</UF>"
                    "<CNPJ>12345678000195</CNPJ><dhCons>2024-06-12T10:00:00-03:00</dhCons><cUF>35</cUF>" +
                    itens + "</infCons></retConsCad>";
         },
         [=](int i) {
             return "<infCad><IE>" + numero(i) + "</IE><CNPJ>12345678000195</CNPJ><UF>SP</UF><cSit>1</cSit>"
                    "<indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe><xNome>Empresa Exemplo Ltda</xNome>"
                    "<xRegApur>NORMAL</xRegApur><CNAE>4711302</CNAE><dIniAtiv>2001-01-01</dIniAtiv>"
                    "<ender><xLgr>Rua Exemplo</xLgr><nro>100</nro><xBairro>Centro</xBairro><cMun>3550308</cMun>"
                    "<xMun>Sao Paulo</xMun><CEP>01001000</CEP></ender></infCad>";
         },
         [=](const std::string& x) {
             TRetConsCad r;
             r.Leitor.Arquivo = x;
             std::vector<std::string> v;
             if (!r.LerXML()) return std::vector<std::string>{falhou};
             for (const TInfCadCollectionItem& c : r.InfCad) v.push_back(c.IE);
             return v;
         },
         numero},
        {"download (retNFe)",
         [](const std::string& itens) {
             return "<retDownloadNFe versao=\"1.00\" xmlns=\"" + ns + "\"><tpAmb>1</tpAmb><verAplic>AN_1</verAplic>"
                    "<cStat>139</cStat><xMotivo>Pedido de Download processado</xMotivo>"
                    "<dhResp>2024-06-12T10:00:00-03:00</dhResp>" + itens + "</retDownloadNFe>";
         },
         [](int i) {
             return "<retNFe><chNFe>" + ChaveDoItem(i) + "</chNFe><cStat>632</cStat>"
                    "<xMotivo>Solicitacao fora de prazo, a NF-e nao esta mais disponivel para download</xMotivo>"
                    "</retNFe>";
         },
         [=](const std::string& x) {
             TRetDownloadNFe r;
             r.Leitor.Arquivo = x;
             std::vector<std::string> v;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             for (const TRetNFeCollectionItem& n : r.retNFe) v.push_back(n.chNFe);
             return v;
         },
         ChaveDoItem},
        {"CSC (dadosCsc)",
         [](const std::string& itens) {
             return "<retAdmCscNFCe versao=\"1.00\" xmlns=\"" + ns + "\"><tpAmb>2</tpAmb><indOp>1</indOp>"
                    "<cStat>150</cStat><xMotivo>Consulta realizada</xMotivo>" + itens + "</retAdmCscNFCe>";
         },
         [=](int i) {
             return "<dadosCsc><idCsc>" + numero(i) + "</idCsc><codigoCsc>0123456789ABCDEF</codigoCsc></dadosCsc>";
         },
         [=](const std::string& x) {
             TRetAdmCSCNFCe r;
             r.Leitor.Arquivo = x;
             std::vector<std::string> v;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             for (const TRetdadosCscCollectionItem& c : r.dadosCsc) v.push_back(std::to_string(c.idCsc));
             return v;
         },
         numero},
        {"destinadas (ret)",
         [](const std::string& itens) {
             return "<retConsNFeDest versao=\"1.01\" xmlns=\"" + ns + "\"><tpAmb>1</tpAmb><verAplic>AN_1</verAplic>"
                    "<cStat>138</cStat><xMotivo>Documento localizado</xMotivo>"
                    "<dhResp>2024-06-12T10:00:00-03:00</dhResp><indCont>0</indCont><ultNSU>1</ultNSU>" +
                    itens + "</retConsNFeDest>";
         },
         [](int i) {
             return "<ret><resNFe NSU=\"" + std::to_string(i) + "\"><chNFe>" + ChaveDoItem(i) +
                    "</chNFe><CNPJ>12345678000195</CNPJ><xNome>Fornecedor</xNome><cSitNFe>1</cSitNFe></resNFe></ret>";
         },
         [=](const std::string& x) {
             TRetConsNFeDest r;
             r.Leitor.Arquivo = x;
             std::vector<std::string> v;
             if (!r.LerXml()) return std::vector<std::string>{falhou};
             for (const TRetCollectionItem& n : r.ret) v.push_back(n.resNFe.chNFe);
             return v;
         },
         ChaveDoItem},
    };
}

} // namespace nfe::teste
