// Round trip of the invoice XML: written, read back into a fresh model and
// written again. Our own documents must come back byte for byte (signature
// and protocol included); documents written by other software must come
// back without a missing or changed field, compared as XML trees.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "NFeTestBuilder.h"
#include "core/Files.h"
#include "core/Numbers.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeNFeR.h"
#include "nfe/document/dfeProcNFe.h"

using namespace nfe_teste;
using core::Currency;

namespace {

// Shorthand for monetary literals. Products such as C(0.5 * k) are computed as double first and
// turned into Currency only once, at the end.
Currency C(double v) { return Currency::FromDouble(v); }

// Loads a fixture by its bare file name from the directory given by PDV_TEST_DATA_DIR, which has
// to be defined by the build as a string.
std::string Dados(const std::string& nome) {
    return core::ReadFileBytes(std::string(PDV_TEST_DATA_DIR) + "/" + nome);
}

// What one run of the writer leaves behind. The flag, the text and the alerts are kept together so
// that a test can compare two runs and still print the alerts when one of them goes wrong.
struct TEscrita {
    bool ok = false;
    std::string xml;
    std::vector<std::string> alertas;
};

// Writes with the options a rewrite of a foreign document needs: nothing
// the document holds is normalised away.
TEscrita EscreverComo(TNFe& nfe, bool identar, bool fiel) {
    // With fiel false the writer keeps its default options, as for our own documents. With fiel
    // true the tag-number adjustment and the accent removal are switched off, so a foreign text is
    // not altered by them on its way back.
    TNFeW w(nfe);
    w.Gerador.Opcoes.IdentarXML = identar;
    if (fiel) {
        w.Opcoes.AjustarTagNro = false;
        w.Gerador.Opcoes.RetirarAcentos = false;
    }
    TEscrita r;
    // A failed write is only recorded here, not asserted. The tests that depend on it check ok
    // themselves; the others compare the text and the alerts.
    r.ok = w.GerarXml();
    r.xml = w.Gerador.ArquivoFormatoXML;
    r.alertas = w.Gerador.ListaDeAlertas;
    return r;
}

// Reads into a fresh model; the reader must accept its own writer's text.
void LerEm(TNFe& nfe, const std::string& xml) {
    // The model is filled in place, and callers hand in a newly declared one, so a value found in
    // it afterwards can only have come from the text.
    TNFeR r(nfe);
    r.Leitor.Arquivo = xml;
    // The result is held back until the alerts are joined, so that a failure prints the reader's
    // own reasons. EXPECT lets the calling test go on and show its comparison as well.
    const bool ok = r.LerXml();
    std::string alertas;
    for (const auto& a : r.ListaDeAlertas) alertas += a + "\n";
    EXPECT_TRUE(ok) << alertas;
}

} // namespace

// ---------------------------------------------------------------------------
// A document with every group the layout of its version has (the TXT form's
// tests use it too).

void nfe_teste::PreencherCompleta(TNFe& nfe, const TCombinacao& c) {
    // Builds on the document that Preencher makes, so this call has to come first: later steps use
    // Det[0] and look at whether a payment already exists. From here on versao, modelo and crt
    // decide which groups are added, because a group foreign to the layout would make the schema
    // checks fail.
    Preencher(nfe, c);
    const double V = c.versao;
    TIde& ide = nfe.Ide;
    ide.tpAmb = TdfeTipoAmbiente::taProducao;
    ide.idDest = TdfeDestinoOperacao::doInterestadual;
    ide.hSaiEnt = core::EncodeTime(11, 30, 0);
    {
        // Four references, each filling a different group of the item: an access key, an invoice,
        // a producer's invoice and a receipt printer. Each one therefore exercises a branch of its
        // own in the writer and the reader.
        TNFrefCollectionItem& r = ide.NFref.Add();
        r.refNFe = "35171106157250000116550010000001001123456785";
        TNFrefCollectionItem& nf = ide.NFref.Add();
        nf.RefNF.cUF = 35;
        nf.RefNF.AAMM = "1710";
        nf.RefNF.CNPJ = "11222333000181";
        nf.RefNF.modelo = 1;
        nf.RefNF.serie = 1;
        nf.RefNF.nNF = 500;
        TNFrefCollectionItem& p = ide.NFref.Add();
        p.RefNFP.cUF = 35;
        p.RefNFP.AAMM = "1710";
        p.RefNFP.CNPJCPF = kCPFConsumidor;
        p.RefNFP.IE = "ISENTO";
        p.RefNFP.modelo = "4";
        p.RefNFP.serie = 0;
        p.RefNFP.nNF = 77;
        TNFrefCollectionItem& e = ide.NFref.Add();
        e.RefECF.modelo = TdfeECFModRef::ECFModRef2D;
        e.RefECF.nECF = "001";
        e.RefECF.nCOO = "000123";
    }
    nfe.Emit.IEST = "";
    nfe.Emit.IM = "12345";
    nfe.Emit.CNAE = "4781400";
    nfe.Emit.EnderEmit.xCpl = "SALA 1";

    if (c.modelo == 65) {
        // An identified consumer.
        nfe.Dest.CNPJCPF = kCPFConsumidor;
        nfe.Dest.xNome = "CONSUMIDOR IDENTIFICADO";
        nfe.Dest.indIEDest = TdfeindIEDest::inNaoContribuinte;
    } else {
        // The recipient moves to RJ to agree with the interstate idDest set above. Pickup and
        // delivery addresses are added in this branch only, so a model 65 document has neither
        // from here.
        nfe.Dest.EnderDest.UF = "RJ";
        nfe.Dest.EnderDest.cMun = 3304557;
        nfe.Dest.EnderDest.xMun = "RIO DE JANEIRO";
        nfe.Dest.EnderDest.fone = "2133334444";
        nfe.Dest.ISUF = "";
        if (V >= 3) nfe.Dest.IM = "999";
        TRetirada& r = nfe.Retirada;
        r.CNPJCPF = kCNPJDestinatario;
        r.xLgr = "RUA DA RETIRADA";
        r.nro = "100";
        r.xBairro = "CENTRO";
        r.cMun = kSaoPaulo;
        r.xMun = "SAO PAULO";
        r.UF = "SP";
        TEntrega& en = nfe.Entrega;
        en.CNPJCPF = kCPFConsumidor;
        en.xLgr = "RUA DA ENTREGA";
        en.nro = "200";
        en.xCpl = "FUNDOS";
        en.xBairro = "COPACABANA";
        en.cMun = 3304557;
        en.xMun = "RIO DE JANEIRO";
        en.UF = "RJ";
    }
    // Comparing doubles with >= works because the versions are plain literals: 3.1 here and 3.1 in
    // a combination are the same double. A version obtained by arithmetic could land just below it
    // and skip the group.
    if (V >= 3.1) {
        nfe.autXML.Add().CNPJCPF = kCNPJDestinatario;
        nfe.autXML.Add().CNPJCPF = kCPFConsumidor;
    }

    // The first item (from Preencher) gets the import and export groups.
    {
        // This item is the template that novoItem copies, so all its values have to be set before
        // the first call to it. The braces also end the references d and p before the list grows.
        TDetCollectionItem& d = nfe.Det[0];
        TProd& p = d.Prod;
        p.cEAN = "7891234567895";
        p.cEANTrib = "7891234567895";
        p.EXTIPI = "01";
        p.vFrete = C(1.5);
        p.vSeg = C(0.25);
        p.vDesc = C(0.75);
        p.vOutro = C(0.1);
        p.xPed = "PEDIDO-1";
        p.nItemPed = "12";
        p.nFCI = "B01F70AF-10BF-4B1F-848C-65FF57F616FE";
        if (V >= 3.1) {
            p.NVE.Add().NVE = "AA0001";
            p.CEST = "0100100";
        }
        // Each block adds the fields its layout brought in. The conditions build on each other, so
        // a 4.00 document also receives the 3.10 fields.
        if (V >= 4) {
            p.indEscala = TdfeIndEscala::ieRelevante;
            p.CNPJFab = kCNPJDestinatario;
            p.cBenef = "SP123456";
        }
        TDICollectionItem& di = p.DI.Add();
        di.nDi = "1712345678";
        di.dDi = core::EncodeDate(2017, 10, 1);
        di.xLocDesemb = "SANTOS";
        di.UFDesemb = "SP";
        di.dDesemb = core::EncodeDate(2017, 10, 2);
        di.tpViaTransp = TdfeTipoViaTransp::tvMaritima;
        di.vAFRMM = C(12.34);
        di.tpIntermedio = TdfeTipoIntermedio::tiContaOrdem;
        di.CNPJ = kCNPJDestinatario;
        di.UFTerceiro = "RJ";
        di.cExportador = "EXP-01";
        // Two additions under one declaration, with sequence 1 and 2 and discounts 0.50 and 1.00.
        // As all their values but nAdicao and nDraw differ, a swapped or doubled child shows up in
        // the text.
        for (int k = 1; k <= 2; ++k) {
            TAdiCollectionItem& a = di.adi.Add();
            a.nAdicao = 1;
            a.nSeqAdi = k;
            a.cFabricante = "FABRICANTE " + std::to_string(k);
            a.vDescDI = C(0.5 * k);
            if (V >= 3.1) a.nDraw = "20170000001";
        }
        if (V >= 3.1) {
            TdetExportCollectionItem& e = p.detExport.Add();
            e.nDraw = "20170000002";
            e.nRE = "123456789012";
            e.chNFe = "35171106157250000116550010000001001123456785";
            e.qExport = C(2);
        }
        if (V >= 4) {
            TrastroCollectionItem& r = p.rastro.Add();
            r.nLote = "LOTE1";
            r.qLote = C(1.5);
            r.dFab = core::EncodeDate(2017, 1, 1);
            r.dVal = core::EncodeDate(2019, 1, 1);
            r.cAgreg = "AGREG";
        }
        d.infAdProd = "ITEM COM DI";
        d.Imposto.II.vBc = C(21);
        d.Imposto.II.vDespAdu = C(1);
        d.Imposto.II.vII = C(2);
        d.Imposto.II.vIOF = C(0.5);
        // IPI of 5% on 21.00 gives 1.05, the amount also put in the totals further down. A filled
        // cEnq marks an item as having IPI, and the test of the largest quantities relies on that
        // to choose its items.
        d.Imposto.IPI.cEnq = "999";
        d.Imposto.IPI.CST = TdfeCstIpi::ipi50;
        d.Imposto.IPI.vBC = C(21);
        d.Imposto.IPI.pIPI = C(5);
        d.Imposto.IPI.vIPI = C(1.05);
    }

    // More items, each with one tax situation or special group.
    auto novoItem = [&](const std::string& codigo) -> TDetCollectionItem& {
        TDetCollectionItem& d = nfe.Det.Add();
        // Each new item starts as a full copy of the first, then drops the groups that only the
        // first should carry: import, export, batch tracking, NVE, II, IPI and the additional
        // text. What is not reset, such as freight, discount, barcode and the ICMS, PIS and COFINS
        // values, stays as in item 1.
        d.Assign(nfe.Det[0]);
        TProd& p = d.Prod;
        // Has to follow Assign, which brings in the number of item 1. The count already includes
        // the new item, so the first call gives 2.
        p.nItem = nfe.Det.Count();
        p.cProd = codigo;
        p.xProd = "PRODUTO " + codigo;
        p.DI.Clear();
        p.detExport.Clear();
        p.rastro.Clear();
        p.NVE.Clear();
        // Assigning a newly built object clears all the fields of the group at once, including
        // ones added to the type later.
        d.Imposto.II = TII();
        d.Imposto.IPI = TIPI();
        d.infAdProd.clear();
        return d;
    };
    // The tax regime decides which code identifies the ICMS group: CST for the normal regime,
    // CSOSN for Simples Nacional. A document gets items of one kind only.
    const bool sn = c.crt == TdfeCRT::crtSimplesNacional;
    if (!sn) {
        struct Situacao {
            TdfeCSTIcms cst;
            const char* codigo;
        };
        for (const Situacao& s : {Situacao{TdfeCSTIcms::cst10, "I10"}, Situacao{TdfeCSTIcms::cst20, "I20"},
                                  Situacao{TdfeCSTIcms::cst40, "I40"}, Situacao{TdfeCSTIcms::cst51, "I51"},
                                  Situacao{TdfeCSTIcms::cst60, "I60"}, Situacao{TdfeCSTIcms::cst70, "I70"},
                                  Situacao{TdfeCSTIcms::cst90, "I90"}}) {
            // All the situations get the same set of values, whether or not their group has a tag
            // for each of them. That does no harm to the round trip, which compares the two texts
            // and not the two models: a value the writer leaves out is absent from both.
            TDetCollectionItem& d = novoItem(s.codigo);
            TICMS& i = d.Imposto.ICMS;
            i.CST = s.cst;
            i.orig = TdfeOrigemMercadoria::oeEstrangeiraAdquiridaBrasil;
            i.pRedBC = C(10);
            i.modBCST = TdfeDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
            i.pMVAST = C(40);
            i.pRedBCST = C(5);
            i.vBCST = C(30);
            i.pICMSST = C(18);
            // The tax by substitution is 18% of 30.00, which is 5.40, less the 3.78 of the
            // operation itself (18% of 21.00), leaving 1.62.
            i.vICMSST = C(1.62);
            if (s.cst == TdfeCSTIcms::cst60) {
                i.vBCSTRet = C(20);
                i.vICMSSTRet = C(3.6);
            }
            if (s.cst == TdfeCSTIcms::cst40 && V >= 3.1) {
                i.vICMSDeson = C(3.78);
                i.motDesICMS = TdfeMotivoDesoneracaoICMS::mdiSuframa;
            }
            // Partial deferral: the full tax of 3.78 at a deferral of 50% gives 1.89 deferred. The
            // three fields are set from layout 3.10 on.
            if (s.cst == TdfeCSTIcms::cst51 && V >= 3.1) {
                i.vICMSOp = C(3.78);
                i.pDif = C(50);
                i.vICMSDif = C(1.89);
            }
        }
        // Sharing between states.
        TDetCollectionItem& part = novoItem("PART");
        // Uses CST 10 just as item I10 does. What sets it apart is UFST and pBCOp, which no other
        // item here receives, so both forms of the same CST are written and read in one document.
        part.Imposto.ICMS.CST = TdfeCSTIcms::cst10;
        part.Imposto.ICMS.UFST = "RJ";
        part.Imposto.ICMS.pBCOp = C(50);
        part.Imposto.ICMS.vBCST = C(10);
        part.Imposto.ICMS.pICMSST = C(12);
        part.Imposto.ICMS.vICMSST = C(1.2);
    } else {
        for (TdfeCSOSNIcms csosn : {TdfeCSOSNIcms::csosn101, TdfeCSOSNIcms::csosn201, TdfeCSOSNIcms::csosn500,
                                    TdfeCSOSNIcms::csosn900}) {
            // One item per code, all with the same values. The credit is 1.25% of 21.00, which is
            // 0.2625 and is entered as 0.26.
            TDetCollectionItem& d = novoItem("SN" + TdfeCSOSNIcmsToStr(csosn));
            TICMS& i = d.Imposto.ICMS;
            i.CSOSN = csosn;
            i.pCredSN = C(1.25);
            i.vCredICMSSN = C(0.26);
            i.modBCST = TdfeDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
            i.vBCST = C(30);
            i.pICMSST = C(18);
            i.vICMSST = C(1.62);
            i.vBCSTRet = C(20);
            i.vICMSSTRet = C(3.6);
            i.vBC = C(21);
            i.pICMS = C(18);
            i.vICMS = C(3.78);
        }
    }
    {
        // PIS and COFINS by quantity, and the ST groups.
        TDetCollectionItem& d = novoItem("QTDE");
        // The copied PIS group holds the first item's values, so it is replaced whole before the
        // quantity form is filled; COFINS is treated the same way. Quantity 2 at 0.15 gives 0.30
        // of PIS, and at 0.70 gives 1.40 of COFINS.
        d.Imposto.PIS = TPIS();
        d.Imposto.PIS.CST = TdfeCstPis::pis03;
        d.Imposto.PIS.qBCProd = C(2);
        d.Imposto.PIS.vAliqProd = C(0.15);
        d.Imposto.PIS.vPIS = C(0.3);
        d.Imposto.COFINS = TCOFINS();
        d.Imposto.COFINS.CST = TdfeCstCofins::cof03;
        d.Imposto.COFINS.qBCProd = C(2);
        d.Imposto.COFINS.vAliqProd = C(0.7);
        d.Imposto.COFINS.vCOFINS = C(1.4);
        // The substitution groups are percentages of 21.00: 1.65% is 0.3465, entered as 0.35, and
        // 7.6% is 1.596, entered as 1.60.
        d.Imposto.PISST.vBc = C(21);
        d.Imposto.PISST.pPis = C(1.65);
        d.Imposto.PISST.vPIS = C(0.35);
        d.Imposto.COFINSST.vBC = C(21);
        d.Imposto.COFINSST.pCOFINS = C(7.6);
        d.Imposto.COFINSST.vCOFINS = C(1.6);
        // An IPI group with a code and no amounts, beside the taxed one of the first item, so that
        // both forms are covered.
        d.Imposto.IPI.cEnq = "999";
        d.Imposto.IPI.CST = TdfeCstIpi::ipi53;
    }
    {
        TDetCollectionItem& d = novoItem("ARMA");
        // Weapon, medicine, vehicle and fuel each get an item to themselves, so no item holds two
        // of these special product groups.
        TarmaCollectionItem& a = d.Prod.arma.Add();
        a.tpArma = TdfeTipoArma::taUsoPermitido;
        a.nSerie = "S123";
        a.nCano = "C456";
        a.descr = "PISTOLA CALIBRE .380";
    }
    {
        TDetCollectionItem& d = novoItem("MED");
        TmedCollectionItem& m = d.Prod.med.Add();
        // In layout 4.00 the medicine is identified by its ANVISA code, and batch data goes in the
        // rastro group, filled on the first item. Before that the batch, its quantity and its
        // dates belong to the medicine group itself.
        if (V >= 4) {
            m.cProdANVISA = "1234567890123";
        } else {
            m.nLote = "L2017";
            m.qLote = C(10);
            m.dFab = core::EncodeDate(2017, 1, 1);
            m.dVal = core::EncodeDate(2019, 1, 1);
        }
        m.vPMC = C(19.9);
    }
    {
        TDetCollectionItem& d = novoItem("VEIC");
        TveicProd& v = d.Prod.veicProd;
        // Many vehicle fields are text even where they look numeric. That keeps the leading zeros
        // of 0001 and the four decimals of 1500.0000 as they were typed, which a number type could
        // not promise.
        v.tpOP = TdfeTipoOperacao::toVendaConcessionaria;
        v.chassi = "9BWZZZ377VT004251";
        v.cCor = "0001";
        v.xCor = "BRANCO";
        v.pot = "100";
        v.Cilin = "1000";
        v.pesoL = "900";
        v.pesoB = "1000";
        v.nSerie = "123";
        v.tpComb = "16";
        v.nMotor = "MOTOR123";
        v.CMT = "1500.0000";
        v.dist = "2500";
        v.anoMod = 2018;
        v.anoFab = 2017;
        v.tpPint = "S";
        v.tpVeic = 6;
        v.espVeic = 1;
        v.VIN = "N";
        v.condVeic = TdfeCondicaoVeiculo::cvAcabado;
        v.cMod = "123456";
        v.cCorDENATRAN = "16";
        v.lota = 5;
        v.tpRest = 0;
    }
    {
        TDetCollectionItem& d = novoItem("COMB");
        d.Prod.NCM = "27101259";
        TComb& cb = d.Prod.comb;
        cb.cProdANP = 320102001;
        if (V >= 4) cb.descANP = "GASOLINA C COMUM";
        cb.CODIF = "123";
        cb.qTemp = C(10.1234);
        cb.UFcons = "SP";
        cb.ICMSCons.UFcons = "SP";
        // CIDE on a quantity of 10 at 0.10 gives 1.00. The pump readings below come in from layout
        // 3.10 on.
        cb.CIDE.qBCProd = C(10);
        cb.CIDE.vAliqProd = C(0.1);
        cb.CIDE.vCIDE = C(1);
        if (V >= 3.1) {
            cb.encerrante.nBico = 1;
            cb.encerrante.nBomba = 2;
            cb.encerrante.nTanque = 3;
            cb.encerrante.vEncIni = C(1000);
            cb.encerrante.vEncFin = C(1010.123);
        }
    }
    if (V >= 3.1) {
        TDetCollectionItem& d = novoItem("DIFAL");
        TICMSUFDest& u = d.Imposto.ICMSUFDest;
        // The amounts follow from the base of 21.00: the fund at 2% is 0.42, and the difference
        // between 18% and 12% is 6%, or 1.26. The share of 100% gives all of that to the
        // destination state and leaves zero for the sender's.
        u.vBCUFDest = C(21);
        if (V >= 4) u.vBCFCPUFDest = C(21);
        u.pFCPUFDest = C(2);
        u.pICMSUFDest = C(18);
        u.pICMSInter = C(12);
        u.pICMSInterPart = C(100);
        u.vFCPUFDest = C(0.42);
        u.vICMSUFDest = C(1.26);
        u.vICMSUFRemet = C(0);
    }
    {
        TDetCollectionItem& d = novoItem("DEVOL");
        d.pDevol = C(50);
        d.vIPIDevol = C(0.52);
    }

    TTotal& t = nfe.Total;
    // These totals are typed in and not added up from the items: the copied items carry a freight
    // of 1.50 as well, while the total remains 1.50. The tests compare texts, signatures and the
    // schema, none of which involves sums.
    t.ICMSTot.vFrete = C(1.5);
    t.ICMSTot.vII = C(2);
    t.ICMSTot.vIPI = C(1.05);
    t.retTrib.vRetPIS = C(0.1);
    t.retTrib.vRetCOFINS = C(0.2);
    t.retTrib.vRetCSLL = C(0.3);
    t.retTrib.vBCIRRF = C(21);
    // Withholdings on 21.00: 1.5% is 0.315, entered as 0.32, and 11% is 2.31.
    t.retTrib.vIRRF = C(0.32);
    t.retTrib.vBCRetPrev = C(21);
    t.retTrib.vRetPrev = C(2.31);

    TTransp& tr = nfe.Transp;
    tr.modFrete = TdfeModalidadeFrete::mfContaDestinatario;
    tr.Transporta.CNPJCPF = kCNPJDestinatario;
    tr.Transporta.xNome = "TRANSPORTADORA TESTE";
    tr.Transporta.IE = kIESP;
    tr.Transporta.xEnder = "RUA DO PORTO 1";
    tr.Transporta.xMun = "SANTOS";
    tr.Transporta.UF = "SP";
    tr.retTransp.vServ = C(100);
    tr.retTransp.vBCRet = C(100);
    tr.retTransp.pICMSRet = C(12);
    tr.retTransp.vICMSRet = C(12);
    tr.retTransp.CFOP = "5353";
    tr.retTransp.cMunFG = kSaoPaulo;
    tr.veicTransp.placa = "ABC1234";
    tr.veicTransp.UF = "SP";
    tr.veicTransp.RNTC = "12345678";
    for (const char* placa : {"DEF5678", "GHI9012"}) {
        TreboqueCollectionItem& r = tr.Reboque.Add();
        r.placa = placa;
        r.UF = "SP";
    }
    for (int k = 1; k <= 2; ++k) {
        TVolCollectionItem& v = tr.Vol.Add();
        v.qVol = k;
        v.esp = "CAIXA";
        v.marca = "MARCA";
        v.nVol = std::to_string(k);
        v.pesoL = C(1.5 * k);
        v.pesoB = C(2 * k);
        // The first volume gets the seal LACRE11, the second gets LACRE21 and LACRE22. With
        // different counts and names, a seal attached to the wrong volume changes the text.
        for (int j = 1; j <= k; ++j) v.Lacres.Add().nLacre = "LACRE" + std::to_string(k) + std::to_string(j);
    }

    // Billing goes into model 55 only. The figures agree with each other: 21.00 less 1.00 is
    // 20.00, split into two instalments of 10.00 due on 20 and 21 December.
    if (c.modelo == 55) {
        nfe.Cobr.Fat.nFat = "FAT-1";
        nfe.Cobr.Fat.vOrig = C(21);
        nfe.Cobr.Fat.vDesc = C(1);
        nfe.Cobr.Fat.vLiq = C(20);
        for (int k = 1; k <= 2; ++k) {
            TDupCollectionItem& d = nfe.Cobr.Dup.Add();
            d.nDup = "00" + std::to_string(k);
            d.dVenc = core::EncodeDate(2017, 12, 19 + k);
            d.vDup = C(10);
        }
    }
    // A card payment is added only where Preencher has already created a payment. In layout 4.00
    // its 5.00 is balanced by a change of the same amount.
    if (nfe.pag.Count() > 0) {
        TpagCollectionItem& pg = nfe.pag.Add();
        pg.tPag = TdfeFormaPagamento::fpCartaoCredito;
        pg.vPag = C(5);
        pg.tpIntegra = TtpIntegra::tiPagNaoIntegrado;
        pg.CNPJ = kCNPJDestinatario;
        pg.tBand = TdfeBandeiraCartao::bcMasterCard;
        pg.cAut = "AUT123";
        if (V >= 4) nfe.pag.vTroco = C(5);
    }

    TInfAdic& ia = nfe.InfAdic;
    ia.infAdFisco = "INFORMACOES AO FISCO";
    ia.infCpl = "OBRIGADO PELA PREFERENCIA";
    TobsContCollectionItem& oc = ia.obsCont.Add();
    oc.xCampo = "Pedido";
    oc.xTexto = "12345";
    TobsFiscoCollectionItem& of = ia.obsFisco.Add();
    of.xCampo = "Regime";
    of.xTexto = "Especial";
    TprocRefCollectionItem& pr = ia.procRef.Add();
    pr.nProc = "PROC-1";
    pr.indProc = TdfeIndicadorProcesso::ipJusticaFederal;

    // The export group changed its tag names between layouts, and the model keeps a separate field
    // for each name. Only the fields of the layout in use are filled.
    if (V >= 3.1) {
        nfe.exporta.UFSaidaPais = "SP";
        nfe.exporta.xLocExporta = "PORTO DE SANTOS";
        nfe.exporta.xLocDespacho = "SANTOS";
    } else {
        nfe.exporta.UFembarq = "SP";
        nfe.exporta.xLocEmbarq = "PORTO DE SANTOS";
    }
    nfe.compra.xNEmp = "EMPENHO-1";
    nfe.compra.xPed = "PEDIDO-1";
    nfe.compra.xCont = "CONTRATO-1";

    TCana& cana = nfe.cana;
    cana.safra = "2017/2018";
    cana.ref = "11/2017";
    // The supply of two days is 10.5 and 21, which makes 31.5 for the month. With 100 brought
    // forward the total is 131.5, and a value of 100.00 less 1.00 of deductions leaves 99.00.
    for (int dia = 1; dia <= 2; ++dia) {
        TForDiaCollectionItem& f = cana.fordia.Add();
        f.dia = dia;
        f.qtde = C(10.5 * dia);
    }
    cana.qTotMes = 31.5;
    cana.qTotAnt = 100;
    cana.qTotGer = 131.5;
    TDeducCollectionItem& de = cana.deduc.Add();
    de.xDed = "TAXA";
    de.vDed = C(1);
    cana.vFor = C(100);
    cana.vTotDed = C(1);
    cana.vLiqFor = C(99);
}

namespace {

// Writes, reads into an empty model and writes again, both times with the default options.
// Whatever the writer normalises on the first pass must therefore be stable on the second. Alerts
// are compared too, so a value that raises one has to raise the same one after the trip.
void ConfirmarIdaEVolta(TNFe& original, bool identar, const std::string& nome) {
    TEscrita primeira = EscreverComo(original, identar, false);
    TNFe lido;
    LerEm(lido, primeira.xml);
    TEscrita segunda = EscreverComo(lido, identar, false);
    EXPECT_EQ(segunda.xml, primeira.xml) << nome;
    EXPECT_EQ(segunda.alertas, primeira.alertas) << nome;
}

} // namespace

// ===========================================================================
// Our own documents: byte for byte.

class IdaEVolta : public ::testing::TestWithParam<TCombinacao> {
protected:
    // Runs before any model is filled, because the documents carry times with a UTC offset such as
    // -03:00 and the texts are compared character by character.
    void SetUp() override { FixarFusoHorario(); }
};

// Runs each combination in both text forms. The indented one also shows that the reader does not
// take the line breaks and spaces between tags for content.
TEST_P(IdaEVolta, TabelaDoEscritor) {
    for (bool identar : {false, true}) {
        TNFe nfe;
        Preencher(nfe, GetParam());
        ConfirmarIdaEVolta(nfe, identar, NomeCombinacao(GetParam()) + (identar ? " identado" : ""));
    }
}

// The same trip as ConfirmarIdaEVolta, spelled out because the item counts are checked on the way.
TEST_P(IdaEVolta, DocumentoCompleto) {
    TNFe nfe;
    PreencherCompleta(nfe, GetParam());
    TEscrita primeira = EscreverComo(nfe, false, false);
    ASSERT_GT(nfe.Det.Count(), 5);
    TNFe lido;
    LerEm(lido, primeira.xml);
    // The text comparison alone would not notice an item that the writer leaves out, since both
    // texts would lack it in the same way. Comparing the read model with the one filled by hand
    // does.
    EXPECT_EQ(lido.Det.Count(), nfe.Det.Count());
    TEscrita segunda = EscreverComo(lido, false, false);
    EXPECT_EQ(segunda.xml, primeira.xml);
    EXPECT_EQ(segunda.alertas, primeira.alertas);
}

// The generated name becomes part of the test's name, so googletest needs it to be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Combinacoes, IdaEVolta, ::testing::ValuesIn(TodasAsCombinacoes()),
                         [](const auto& info) { return NomeCombinacao(info.param); });

TEST(IdaEVoltaAssinada, AssinaturaContinuaValida) {
    FixarFusoHorario();
    for (const TCombinacao& c : {TCombinacao{55, 4.0, TdfeCRT::crtRegimeNormal},
                                 TCombinacao{65, 3.1, TdfeCRT::crtSimplesNacional},
                                 TCombinacao{55, 2.0, TdfeCRT::crtRegimeNormal}}) {
        TNFe nfe;
        PreencherCompleta(nfe, c);
        // Has to be set before signing, since signing works on the finished text. The supplement
        // is a sibling of infNFe, so the signature does not cover it and only the byte comparison
        // below would notice a change there.
        if (c.modelo == 65) nfe.infNFeSupl.qrCode = QRCodeDeTeste("NFe" + std::string(44, '1'));
        const std::string assinado = Assinar(EscreverComo(nfe, false, false).xml);
        std::string erro;
        // The starting text must verify first. Otherwise a failure after the rewrite would say
        // nothing about the reader or the writer.
        ASSERT_TRUE(Assinador()->VerificarAssinatura(assinado, erro, "infNFe")) << erro;

        TNFe lido;
        LerEm(lido, assinado);
        EXPECT_FALSE(lido.signature.SignatureValue.empty());
        EXPECT_EQ(lido.signature.URI, "#" + lido.infNFe.ID);
        // The rewrite is not signed again: the signature read into the model is written back as it
        // was. It still verifies only if infNFe comes out with the same canonical content, so one
        // altered field breaks the digest.
        const std::string reescrito = EscreverComo(lido, false, false).xml;
        EXPECT_TRUE(Assinador()->VerificarAssinatura(reescrito, erro, "infNFe")) << NomeCombinacao(c) << ": " << erro;
        EXPECT_EQ(reescrito, assinado) << NomeCombinacao(c);
        EXPECT_TRUE(Assinador()->Validar(reescrito, SchemaDoLayout(c.versao), erro)) << NomeCombinacao(c) << erro;
    }
}

TEST(IdaEVoltaAssinada, NotaAutorizadaComProtocolo) {
    FixarFusoHorario();
    for (double versao : {2.0, 3.1, 4.0}) {
        TNFe nfe;
        PreencherCompleta(nfe, {55, versao, TdfeCRT::crtRegimeNormal});
        const std::string assinado = Assinar(EscreverComo(nfe, false, false).xml);
        TNFe comAssinatura;
        // Signing produces text, not a model, so the signature gets into the model by way of the
        // reader. The protocol is then added to this model and not to the unsigned one.
        LerEm(comAssinatura, assinado);
        // The writer wraps the document in nfeProc when a protocol is there.
        TProcNFe& p = comAssinatura.procNFe;
        p.tpAmb = TdfeTipoAmbiente::taHomologacao;
        p.verAplic = "SP_NFE_PL_008i2";
        // The protocol names the invoice by the digits of its ID alone, and repeats the digest of
        // its signature. Both are taken from the model, so they agree with the document in each
        // version.
        p.chNFe = SomenteDigitosChave(comAssinatura.infNFe.ID);
        p.dhRecbto = core::EncodeDateTime(2017, 11, 19, 10, 16, 0);
        p.nProt = "135170000123456";
        p.digVal = comAssinatura.signature.DigestValue;
        p.cStat = 100;
        p.xMotivo = "Autorizado o uso da NF-e";
        const std::string proc = EscreverComo(comAssinatura, false, false).xml;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the text begins with the wrapper element. The rest of the test has no meaning
        // without it.
        ASSERT_EQ(proc.rfind("<nfeProc ", 0), 0u) << proc.substr(0, 100);

        TNFe lido;
        LerEm(lido, proc);
        EXPECT_EQ(lido.procNFe.nProt, "135170000123456");
        EXPECT_EQ(lido.procNFe.cStat, 100);
        EXPECT_EQ(lido.procNFe.chNFe, p.chNFe);
        EXPECT_EQ(lido.procNFe.dhRecbto, p.dhRecbto);
        EXPECT_EQ(lido.procNFe.digVal, p.digVal);
        EXPECT_EQ(lido.signature.DigestValue, comAssinatura.signature.DigestValue);
        const std::string reescrito = EscreverComo(lido, false, false).xml;
        EXPECT_EQ(reescrito, proc) << versao;
        std::string erro;
        EXPECT_TRUE(Assinador()->VerificarAssinatura(reescrito, erro, "infNFe")) << erro;
        // The second argument asks for the schema of the wrapped, authorised document instead of
        // the bare invoice.
        EXPECT_TRUE(Assinador()->Validar(reescrito, SchemaDoLayout(versao, true), erro)) << versao << erro;

        // The wrapper of the authorised-invoice writer reads the same way.
        TProcNFe wrapper;
        // The second way to the same kind of document: the signed text is joined to a protocol
        // written out as a string, with no invoice model involved.
        wrapper.XML_NFe = assinado;
        // The offset skips the eight characters of versao=" and the length takes the four of the
        // number, so a text of the form versao="4.00" yields 4.00. The wrapper's Versao below is
        // cut out in the same way.
        wrapper.XML_prot = "<protNFe versao=\"" + lido.infNFe.GetVersaoStr().substr(8, 4) +
                           "\"><infProt Id=\"ID135170000123456\"><tpAmb>2</tpAmb><verAplic>SP</verAplic><chNFe>" +
                           p.chNFe + "</chNFe><dhRecbto>2017-11-19T10:16:00-03:00</dhRecbto><nProt>135170000123456"
                           "</nProt><digVal>" + p.digVal + "</digVal><cStat>100</cStat><xMotivo>Autorizado</xMotivo>"
                           "</infProt></protNFe>";
        wrapper.Versao = lido.infNFe.GetVersaoStr().substr(8, 4);
        ASSERT_TRUE(wrapper.GerarXML()) << (wrapper.Gerador.ListaDeAlertas.empty() ? "" : wrapper.Gerador.ListaDeAlertas[0]);
        TNFe doWrapper;
        LerEm(doWrapper, wrapper.Gerador.ArquivoFormatoXML);
        EXPECT_EQ(doWrapper.procNFe.nProt, "135170000123456");
        EXPECT_EQ(doWrapper.signature.SignatureValue, comAssinatura.signature.SignatureValue);
        // Compares positions and not contents: equal positions mean that the text ahead of the
        // invoice has the same length from either writer.
        EXPECT_EQ(EscreverComo(doWrapper, false, false).xml.find("<NFe"), proc.find("<NFe"));
    }
}

// The quantities every layout allows past what an int holds, at their
// largest (qSelo of 12 digits, qVol of 15, in 2.00, 3.10 and 4.00): written
// without an alert, read back as they were, written again the same, the
// signed document schema-valid, and the TXT form (2.00, 3.10) carrying them.
TEST(IdaEVoltaAssinada, QuantidadesNoMaiorValorDoLeiaute) {
    FixarFusoHorario();
    // Twelve and fifteen nines are both far beyond the 2147483647 of a 32-bit int, hence int64_t
    // here. Narrowing anywhere on the way through the model, the XML or the TXT would change the
    // digits.
    const int64_t qSelo = 999999999999, qVol = 999999999999999;
    for (double versao : {2.0, 3.1, 4.0}) {
        SCOPED_TRACE(versao);
        TNFe nfe;
        PreencherCompleta(nfe, {55, versao, TdfeCRT::crtRegimeNormal});
        // Only items with an IPI group get the seal quantity. In this document those are the first
        // item and QTDE, as novoItem empties the group on its copies.
        for (int i = 0; i < nfe.Det.Count(); ++i)
            if (!nfe.Det[i].Imposto.IPI.cEnq.empty()) nfe.Det[i].Imposto.IPI.qSelo = qSelo;
        for (int i = 0; i < nfe.Transp.Vol.Count(); ++i) nfe.Transp.Vol[i].qVol = qVol;

        const TEscrita primeira = EscreverComo(nfe, false, false);
        EXPECT_NE(primeira.xml.find("<qSelo>999999999999</qSelo>"), std::string::npos);
        EXPECT_NE(primeira.xml.find("<qVol>999999999999999</qVol>"), std::string::npos);
        // Other alerts are allowed in so large a document. Only those whose path names one of the
        // two fields count as a failure.
        for (const std::string& a : primeira.alertas) {
            EXPECT_EQ(a.find("/qSelo("), std::string::npos) << a;
            EXPECT_EQ(a.find("/qVol("), std::string::npos) << a;
        }
        TNFe lido;
        LerEm(lido, primeira.xml);
        EXPECT_EQ(lido.Det[0].Imposto.IPI.qSelo, qSelo);
        // The second volume is checked, as its quantity was 2 before the loop and a value left
        // behind would be seen.
        EXPECT_EQ(lido.Transp.Vol[1].qVol, qVol);
        EXPECT_EQ(EscreverComo(lido, false, false).xml, primeira.xml);
        std::string erro;
        EXPECT_TRUE(AssinarEValidar(primeira.xml, versao, erro)) << erro;

        if (versao < 4) {
            // Uses the writer directly because EscreverComo returns only the XML, and the TXT form
            // has to be requested before GerarXml runs.
            TNFeW w(nfe);
            w.Opcoes.GerarTXTSimultaneamente = true;
            w.GerarXml();
            const std::string& txt = w.Gerador.ArquivoFormatoTXT;
            // The bars on both sides make sure that the whole field matches, not a run of digits
            // within a longer one. The X26 prefix below ties the other quantity to the volume
            // record.
            EXPECT_NE(txt.find("|999999999999|"), std::string::npos) << txt;
            EXPECT_NE(txt.find("X26|999999999999999|"), std::string::npos) << txt;
        }
    }
}

// ===========================================================================
// Documents nobody here wrote: read, written again, compared as XML trees.

namespace {

struct TDiferencas {
    std::vector<std::string> faltando;   // in the original, not in the rewrite
    std::vector<std::string> alterado;   // in both, with another value
    std::vector<std::string> sobrando;   // only in the rewrite
    // Optional values of zero written by one side and left out by the other:
    // the layout reads an absent optional value as zero, and the model has
    // no way to tell the two apart.
    std::vector<std::string> zeros;
    // One labelled line per difference, meant for failure messages. The zero differences are
    // printed too, even where a test does not assert on them.
    std::string Texto() const {
        std::string r;
        for (const auto& f : faltando) r += "faltando: " + f + "\n";
        for (const auto& a : alterado) r += "alterado: " + a + "\n";
        for (const auto& s : sobrando) r += "sobrando: " + s + "\n";
        for (const auto& z : zeros) r += "zero: " + z + "\n";
        return r;
    }
};

std::string Nome(xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

// libxml2 returns a newly allocated string, so it is copied and then released here. A null result
// becomes an empty text. For an element with children the content is the text of all its
// descendants joined together.
std::string Conteudo(xmlNode* n) {
    xmlChar* c = xmlNodeGetContent(n);
    std::string r = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return r;
}

// Only element children count. Comments and loose text between tags are left out, so they never
// appear as differences.
std::vector<xmlNode*> Filhos(xmlNode* n) {
    std::vector<xmlNode*> r;
    for (xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) r.push_back(c);
    return r;
}

bool Decimal(const std::string& s) {
    if (s.empty()) return false;
    size_t i = s[0] == '-' ? 1 : 0, pontos = 0, digitos = 0;
    for (; i < s.size(); ++i) {
        if (s[i] == '.') ++pontos;
        else if (s[i] >= '0' && s[i] <= '9') ++digitos;
        else return false;
    }
    return pontos == 1 && digitos > 0;
}

// Numbers with decimals are compared as numbers (other issuers write other
// numbers of decimals); base64 values without the line breaks XML-DSig
// allows in them; everything else exactly.
bool MesmoValor(const std::string& elemento, const std::string& a, const std::string& b) {
    // So 21.00 and 21.0000 are equal while 21.00 and 21.01 are not. The small tolerance absorbs
    // the rounding of the conversion to binary.
    if (Decimal(a) && Decimal(b)) return std::fabs(std::stod(a) - std::stod(b)) < 1e-9;
    if (elemento == "SignatureValue" || elemento == "X509Certificate" || elemento == "DigestValue") {
        auto semQuebras = [](std::string s) {
            std::erase_if(s, [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
            return s;
        };
        return semQuebras(a) == semQuebras(b);
    }
    return a == b;
}

// A leaf element holding a number equal to zero.
bool Zero(xmlNode* n) {
    // As Decimal asks for a point, 0.00 is a zero here but a plain 0 is not: an indicator of 0
    // that gets lost is reported as missing. A group is never a zero either, even if everything in
    // it is.
    if (!Filhos(n).empty()) return false;
    const std::string t = Conteudo(n);
    return Decimal(t) && std::stod(t) == 0.0;
}

// Walks both trees together, a being the original and b the rewrite, and adds each difference to d
// with its path. Attributes are compared by name in both directions, so their order does not
// matter; child elements are compared in order.
void Comparar(xmlNode* a, xmlNode* b, const std::string& caminho, TDiferencas& d) {
    for (xmlAttr* at = a->properties; at; at = at->next) {
        const std::string nome = reinterpret_cast<const char*>(at->name);
        xmlChar* va = xmlGetProp(a, at->name);
        // Presence is asked for first, so that a null vb means the attribute is absent. An
        // attribute present with an empty value is compared like any other.
        xmlChar* vb = xmlHasProp(b, at->name) ? xmlGetProp(b, at->name) : nullptr;
        if (!vb)
            d.faltando.push_back(caminho + "@" + nome);
        else if (std::string(reinterpret_cast<char*>(va)) != reinterpret_cast<char*>(vb))
            d.alterado.push_back(caminho + "@" + nome);
        xmlFree(va);
        xmlFree(vb);
    }
    for (xmlAttr* at = b->properties; at; at = at->next)
        if (!xmlHasProp(a, at->name)) d.sobrando.push_back(caminho + "@" + reinterpret_cast<const char*>(at->name));

    const auto fa = Filhos(a), fb = Filhos(b);
    // Values are compared only when both sides are leaves. If just one has children, the loops
    // below report those children as missing or surplus.
    if (fa.empty() && fb.empty()) {
        const std::string ta = Conteudo(a), tb = Conteudo(b);
        if (!MesmoValor(Nome(a), ta, tb)) d.alterado.push_back(caminho + ": [" + ta + "] -> [" + tb + "]");
        return;
    }
    // Children matched in the original's order.
    size_t j = 0;
    // Numbers siblings of the same name in the original, so the second item appears as det[2] in
    // the path.
    std::map<std::string, int> contagem;
    for (xmlNode* ca : fa) {
        const std::string nome = Nome(ca);
        const std::string sub = caminho + "/" + nome + "[" + std::to_string(++contagem[nome]) + "]";
        // Looks for the name from the first unused child of b onwards and leaves j alone if there
        // is none. With A B C against A C, B is missing and C still matches. With A B against B A,
        // matching A passes over B, which is listed as surplus, and then B is also listed as
        // missing: a changed order never goes unnoticed.
        size_t k = j;
        while (k < fb.size() && Nome(fb[k]) != nome) ++k;
        if (k == fb.size()) {
            (Zero(ca) ? d.zeros : d.faltando).push_back(sub);
            continue;
        }
        // Children of b that were passed over are surplus. Their paths carry no index at the end,
        // unlike those of the original's elements, and expected lists have to follow that. A whole
        // group counts as one entry, as its children are not visited.
        for (; j < k; ++j) (Zero(fb[j]) ? d.zeros : d.sobrando).push_back(caminho + "/" + Nome(fb[j]));
        Comparar(ca, fb[k], sub, d);
        j = k + 1;
    }
    for (; j < fb.size(); ++j) (Zero(fb[j]) ? d.zeros : d.sobrando).push_back(caminho + "/" + Nome(fb[j]));
}

// Blank text nodes are dropped on parsing, so indentation makes no difference, and no network
// access is allowed. Names are compared without their namespace, and namespace declarations are
// not among the attributes compared; the tests cover those through the schema validation.
TDiferencas CompararArvores(const std::string& original, const std::string& reescrito) {
    TDiferencas d;
    xmlDocPtr a = xmlReadMemory(original.data(), static_cast<int>(original.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    xmlDocPtr b = xmlReadMemory(reescrito.data(), static_cast<int>(reescrito.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    // A text that cannot be parsed is entered as a change, because empty lists would make the
    // tests pass.
    if (!a || !b) {
        d.alterado.push_back(!a ? "original ilegível" : "reescrito ilegível");
    } else {
        xmlNode* ra = xmlDocGetRootElement(a);
        xmlNode* rb = xmlDocGetRootElement(b);
        if (Nome(ra) != Nome(rb))
            d.alterado.push_back("raiz " + Nome(ra) + " -> " + Nome(rb));
        else
            Comparar(ra, rb, "/" + Nome(ra), d);
    }
    // The node pointers die with the documents. The result holds only strings, so it can outlive
    // both.
    if (a) xmlFreeDoc(a);
    if (b) xmlFreeDoc(b);
    return d;
}

struct TExterna {
    const char* arquivo;
    double versao;
    // Differences the design makes, each with its reason in the table below.
    std::vector<std::string> faltandoEsperado;
};

// googletest finds this overload by the type's namespace and prints the file name in its messages
// instead of the bytes of the struct.
void PrintTo(const TExterna& e, std::ostream* os) { *os << e.arquivo; }

} // namespace

class NotaExterna : public ::testing::TestWithParam<TExterna> {
protected:
    void SetUp() override { FixarFusoHorario(); }
};

TEST_P(NotaExterna, LidaEReescritaSemPerda) {
    const std::string original = Dados(GetParam().arquivo);
    const double versao = GetParam().versao;
    // The fixture is a valid, correctly signed authorised invoice.
    std::string erro;
    // Both checks stop the test. A fixture altered by an editor, for example in its line endings
    // or encoding, is then reported as such and not as a loss by the reader.
    ASSERT_TRUE(Assinador()->Validar(original, SchemaDoLayout(versao, true), erro)) << erro;
    ASSERT_TRUE(Assinador()->VerificarAssinatura(original, erro, "infNFe")) << erro;

    TNFe nfe;
    LerEm(nfe, original);
    EXPECT_DOUBLE_EQ(nfe.infNFe.GetVersao(), versao);
    EXPECT_EQ(nfe.procNFe.cStat, 100);
    EXPECT_FALSE(nfe.procNFe.nProt.empty());
    EXPECT_FALSE(nfe.signature.SignatureValue.empty());

    // Written with the faithful options. The signature is not verified again afterwards, since
    // another issuer's number of decimals may come out differently; the schema and the tree
    // comparison judge the result instead.
    const TEscrita reescrita = EscreverComo(nfe, false, true);
    std::string alertas;
    for (const auto& a : reescrita.alertas) alertas += a + "\n";
    EXPECT_TRUE(reescrita.ok) << alertas;
    EXPECT_TRUE(Assinador()->Validar(reescrita.xml, SchemaDoLayout(versao, true), erro)) << erro;

    TDiferencas d = CompararArvores(original, reescrita.xml);
    // Must equal the expected list exactly and in document order. An expected loss that no longer
    // happens fails the test as well, which keeps the table true.
    EXPECT_EQ(d.faltando, GetParam().faltandoEsperado) << d.Texto();
    EXPECT_TRUE(d.alterado.empty()) << d.Texto();
    EXPECT_TRUE(d.sobrando.empty()) << d.Texto();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NotaExterna,
                         ::testing::Values(
                             // The authority's protocol goes back as it was
                             // received, the Id of infProt included.
                             TExterna{"nfeProc_v200_externa.xml", 2.0, {}},
                             // An NFC-e's PIS and COFINS groups whose values
                             // are all zero are left out by the writer (they
                             // are optional in the NFC-e): their CST goes.
                             TExterna{"nfeProc_v310_nfce_externa.xml", 3.1,
                                      {"/nfeProc/NFe[1]/infNFe[1]/det[1]/imposto[1]/PIS[1]",
                                       "/nfeProc/NFe[1]/infNFe[1]/det[1]/imposto[1]/COFINS[1]",
                                       "/nfeProc/NFe[1]/infNFe[1]/det[2]/imposto[1]/PIS[1]",
                                       "/nfeProc/NFe[1]/infNFe[1]/det[2]/imposto[1]/COFINS[1]"}},
                             TExterna{"nfeProc_v400_externa.xml", 4.0, {}}),
                         [](const auto& info) {
                             // Skips the eight characters of nfeProc_ and takes the next four, so
                             // nfeProc_v200_externa.xml gives v200. A new fixture needs a file
                             // name of the same shape with another version mark, as test names may
                             // not repeat.
                             std::string n = info.param.arquivo;
                             return n.substr(8, 4);
                         });

// ---------------------------------------------------------------------------
// What a document generated again from the model may differ in: each row is
// a text the 4.00 schema accepts, read and written again, and the elements
// that the writer's own rules leave out or add.

namespace {

// One row of the table. The model can be adjusted before writing, the text is edited after it, and
// diferencas lists the paths that a further read and write is expected to lose or add.
struct TDiferencaDoEscritor {
    const char* nome;
    int modelo;
    std::function<void(TNFe&)> preencher;   // before the text is written
    std::function<std::string(const std::string&)> alterar;
    // Every element of the text read that the text written again lacks,
    // and every one it adds (the differences of CompararArvores).
    std::vector<std::string> diferencas;
};

void PrintTo(const TDiferencaDoEscritor& d, std::ostream* os) { *os << d.nome; }

const std::string kInfNFe = "/NFe/infNFe[1]";
// Built from the constant above, which works because constants of one source file are initialised
// in the order they are written. The two must not be swapped.
const std::string kDetPag = kInfNFe + "/pag[1]/detPag[1]";

std::vector<TDiferencaDoEscritor> DiferencasDoEscritor() {
    // Makes an edit that replaces the payment element with the given text. The inner lambda
    // captures that text by value, because it is stored in the table and runs long after this call
    // has returned.
    const auto pagamento = [](const std::string& detPag) {
        return [detPag](const std::string& xml) { return Trocar(xml, Elemento(xml, "detPag"), detPag); };
    };
    return {
        {"vTotTrib zero escrito",
         55,
         [](TNFe& n) {
             // The amounts are zeroed so that the writer leaves the tag out, and the edit then
             // inserts the only one in the totals. The reader turns 0.00 into the model's zero,
             // which the writer omits again.
             n.Total.ICMSTot.vTotTrib = Currency();
             n.Det[0].Imposto.vTotTrib = Currency();
         },
         [](const std::string& xml) { return Trocar(xml, "</vNF>", "</vNF><vTotTrib>0.00</vTotTrib>"); },
         {kInfNFe + "/total[1]/ICMSTot[1]/vTotTrib[1]"}},
        {"vDesc da fatura zero",
         55,
         [](TNFe& n) {
             // Original and net value are both 21.00, so the inserted discount of 0.00 agrees with
             // them, and it is the one element expected to go.
             n.Cobr.Fat.nFat = "001";
             n.Cobr.Fat.vOrig = C(21);
             n.Cobr.Fat.vLiq = C(21);
         },
         [](const std::string& xml) { return Trocar(xml, "</vOrig>", "</vOrig><vDesc>0.00</vDesc>"); },
         {kInfNFe + "/cobr[1]/fat[1]/vDesc[1]"}},
        {"vTroco zero", 65, nullptr,
         [](const std::string& xml) { return Trocar(xml, "</detPag></pag>", "</detPag><vTroco>0.00</vTroco></pag>"); },
         {kInfNFe + "/pag[1]/vTroco[1]"}},
        {"vFCPUFDest ausente", 55, nullptr,
         [](const std::string& xml) { return Trocar(xml, "<vFCPUFDest>0.00</vFCPUFDest>", ""); },
         {kInfNFe + "/total[1]/ICMSTot[1]/vFCPUFDest"}},
        {"PIS e COFINS de CST 99 zerados na NFC-e",
         65,
         [](TNFe& n) {
             // The totals are cleared to agree with the zeroed groups that the edit puts into the
             // item.
             n.Total.ICMSTot.vPIS = Currency();
             n.Total.ICMSTot.vCOFINS = Currency();
         },
         [](const std::string& xml) {
             // The second replacement looks for its element in r, the text already edited, so both
             // changes end up in the result. Each lost group is expected as a single path, since
             // the comparison does not go into a missing element.
             std::string r = Trocar(xml, Elemento(xml, "PIS"),
                                    "<PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS>"
                                    "<vPIS>0.00</vPIS></PISOutr></PIS>");
             return Trocar(r, Elemento(r, "COFINS"),
                           "<COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC><pCOFINS>0.0000</pCOFINS>"
                           "<vCOFINS>0.00</vCOFINS></COFINSOutr></COFINS>");
         },
         {kInfNFe + "/det[1]/imposto[1]/PIS[1]", kInfNFe + "/det[1]/imposto[1]/COFINS[1]"}},
        {"campos de detPag que o modelo não guarda", 55, nullptr,
         pagamento("<detPag><indPag>0</indPag><tPag>99</tPag><xPag>CREDIARIO</xPag><vPag>21.00</vPag>"
                   "<dPag>2017-11-19</dPag><CNPJPag>11222333000181</CNPJPag><UFPag>SP</UFPag></detPag>"),
         {kDetPag + "/indPag[1]", kDetPag + "/xPag[1]", kDetPag + "/dPag[1]", kDetPag + "/CNPJPag[1]",
          kDetPag + "/UFPag[1]"}},
        // The card group of any payment is kept, its brand where it stood:
        // a card without one never gains the first brand beside its CNPJ.
        {"card de um PIX", 65, nullptr,
         pagamento("<detPag><tPag>17</tPag><vPag>21.00</vPag><card><tpIntegra>1</tpIntegra>"
                   "<CNPJ>11222333000181</CNPJ><cAut>E12345</cAut></card></detPag>"),
         {}},
        {"bandeira sem o CNPJ do cartão", 65, nullptr,
         pagamento("<detPag><tPag>03</tPag><vPag>21.00</vPag><card><tpIntegra>2</tpIntegra>"
                   "<tBand>02</tBand><cAut>123456</cAut></card></detPag>"),
         {}},
        {"cartão com CNPJ e sem bandeira", 55, nullptr,
         pagamento("<detPag><tPag>03</tPag><vPag>21.00</vPag><card><tpIntegra>1</tpIntegra>"
                   "<CNPJ>11222333000181</CNPJ></card></detPag>"),
         {}},
        {"campos do cartão e do intermediador que o modelo não guarda", 55, nullptr,
         [](const std::string& xml) {
             // The payment element is looked up in the unedited text. That still matches after the
             // inner replacement, which only adds a tag next to indPres and leaves the payment as
             // it was.
             return Trocar(Trocar(xml, "</indPres>", "</indPres><indIntermed>0</indIntermed>"), Elemento(xml, "detPag"),
                           "<detPag><tPag>03</tPag><vPag>21.00</vPag><card><tpIntegra>2</tpIntegra>"
                           "<CNPJ>11222333000181</CNPJ><tBand>01</tBand><cAut>123456</cAut>"
                           "<CNPJReceb>06157250000116</CNPJReceb><idTermPag>TERM0001</idTermPag></card></detPag>");
         },
         {kInfNFe + "/ide[1]/indIntermed[1]", kDetPag + "/card[1]/CNPJReceb[1]", kDetPag + "/card[1]/idTermPag[1]"}},
    };
}

} // namespace

class DiferencaAoGerarDeNovo : public ::testing::TestWithParam<TDiferencaDoEscritor> {
protected:
    void SetUp() override { FixarFusoHorario(); }
};

// The edited text stands in for a foreign invoice: a model is written, its text changed, and the
// result read and written again. Only the second write is judged, against the edited text and not
// against the first one.
TEST_P(DiferencaAoGerarDeNovo, SoOQueAsRegrasDoEscritorMudam) {
    const TDiferencaDoEscritor& c = GetParam();
    TNFe emitida;
    Preencher(emitida, {c.modelo, 4.0, TdfeCRT::crtRegimeNormal});
    // Rows with nullptr have nothing to adjust, and calling an empty std::function would throw.
    if (c.preencher) c.preencher(emitida);
    const TEscrita escrita = EscreverComo(emitida, false, true);
    ASSERT_TRUE(escrita.ok);
    const std::string lido = c.alterar(escrita.xml);
    std::string erro;
    // The edit has to yield a document that the 4.00 schema accepts before its differences mean
    // anything. A replacement that spoils the structure stops the test here.
    ASSERT_TRUE(AssinarEValidar(lido, 4.0, erro)) << erro;

    TNFe nfe;
    LerEm(nfe, lido);
    const TEscrita reescrita = EscreverComo(nfe, false, true);
    const TDiferencas d = CompararArvores(lido, reescrita.xml);
    EXPECT_TRUE(d.alterado.empty()) << d.Texto();
    // Joined in a set order: missing, then surplus, then zeros. The paths of a row must be listed
    // in that order, and in document order within each group, because the vectors are compared
    // element by element.
    std::vector<std::string> todas = d.faltando;
    for (const auto* lista : {&d.sobrando, &d.zeros}) todas.insert(todas.end(), lista->begin(), lista->end());
    EXPECT_EQ(todas, c.diferencas) << d.Texto();
}

// The rows' own names contain spaces and accents, which googletest does not accept in test names,
// so the position is used. The readable name still appears through PrintTo. A row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Tabela, DiferencaAoGerarDeNovo, ::testing::ValuesIn(DiferencasDoEscritor()),
                         [](const auto& info) { return "caso" + std::to_string(info.index); });
