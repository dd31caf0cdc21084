/*
 * Builds the text template of the invoice's TXT form for one layout version. A single constant
 * table holds the records of three versions side by side, and a bit mask on each row tells which
 * of them use it. The loader turns the version text into one bit, walks the table from top to
 * bottom, and has each matching row expanded from its compact comma list into the written form
 * with bars and markers. It then upper-cases the row and ends it with a line break. Nothing is
 * cached or changed between calls, so the result depends on the version alone, and row order in
 * the table is row order in the output.
 */
#include "nfe/document/dfeLayoutTXT.h"

#include <cstdint>
#include <string_view>

#include "core/Text.h"

namespace nfe {

namespace {

// Versions a row belongs to.
enum : std::uint8_t { V110 = 1, V200 = 2, V310 = 4 };

// One table row. Rows are filled by position and the first three members share a type, so swapping
// two of them in a new row still compiles and only shows up as a wrong template. The views point
// at string literals, which live as long as the program, so no row owns or copies text.
struct TLinhaLayout {
    // Written between angle brackets at the start of the row. It is not unique: T01, for example,
    // carries the records T, T02 and T04, so a lookup by this key alone can find several rows
    // within one version.
    std::string_view Chave;
    // The record name as it appears in the output, which often differs from the key: the row with
    // key B12a writes record B13 in 1.10 and 2.00, and BA02 in 3.10.
    std::string_view Registro;
    // Fields separated by commas: a tag name, "=" + a fixed value, or "^ID^".
    std::string_view Campos;
    // Mask of the version bits. Where a key and record pair is repeated because its fields
    // changed, the masks must not overlap, or one version would get the record twice. Record F
    // shows this: its 1.10 row starts with CNPJ, while the row for 2.00 and 3.10 leaves it out and
    // has F02 carry it. A new version needs a free bit here, that bit set on each row it uses, and
    // a branch in CarregarLayoutTXT.
    std::uint8_t Versoes;
};

// The table, in the order the rows are emitted: record names and fields as
// the layouts hold them, each keyed by the ID of the group the invoice
// writer opens for the record's values, so that every record reaches its
// group (a key no group opens would drop the record's values). Where the
// layouts key a record otherwise, by its own name or by a field's ID, the
// key here is the writer's group: the referenced documents of 2.00 and 3.10
// (B13, B20d, B20e and B20i of 2.00; BA02 to BA20 of 3.10) under NFref
// (B12a), refNF (B14), refNFP (B20a) and refECF (B20j); the CST 90 row
// (record N10) under N12, the ICMS90 group; the authorised parties (GA02,
// GA03) under autXML (G50); the weapon rows under arma (L01); and the 3.10
// rows of NVE, CEST and RECOPI (prod, I01), fuel and CIDE (L01, L105), the
// partition of the ICMS (NA01), the returned tax (U50), the totals of that
// partition (W02), the seals (lacres, X33), payment (YA01), export (ZA01),
// purchase (ZB01) and sugar cane (ZC01). A value no record takes is named
// by the field writer's alert (TGerador::AlertarForaDoTXT).
constexpr TLinhaLayout kLayout[] = {
    {"B01", "NOTA FISCAL", "=1", V110 | V200},
    {"B01", "A", "=2.00,^ID^", V200},
    {"B01", "B", "cUF,cNF,NatOp,indPag,mod,serie,nNF,dEmi,dSaiEnt,hSaiEnt,tpNF,cMunFG,TpImp,TpEmis,CDV,TpAmb,"
                 "FinNFe,ProcEmi,VerProc,dhCont,xJust", V200},
    {"B01", "A", "=1.10,^ID^", V110},
    {"B01", "B", "cUF,cNF,NatOp,indPag,mod,serie,nNF,dEmi,dSaiEnt,tpNF,cMunFG,TpImp,TpEmis,CDV,TpAmb,FinNFe,"
                 "ProcEmi,VerProc", V110},
    {"B12a", "B13", "refNFe", V110 | V200},
    {"B14", "B14", "cUF,AAMM,CNPJ,Mod,serie,nNF", V110 | V200},
    {"B20a", "B20a", "cUF,AAMM,IE,Mod,serie,nNF", V200},
    {"B20a", "B20d", "CNPJ", V200},
    {"B20a", "B20e", "CPF", V200},
    {"B12a", "B20i", "refCTe", V200},
    {"B20j", "B20j", "mod,nECF,nCOO", V200},
    {"B", "NOTA FISCAL", "=1", V310},
    {"B01", "A", "=3.10,^ID^", V310},
    {"B01", "B", "cUF,cNF,NatOp,indPag,mod,serie,nNF,dhEmi,dhSaiEnt,tpNF,idDest,cMunFG,tpImp,tpEmis,CDV,tpAmb,"
                 "finNFe,indFinal,indPres,procEmi,verProc,dhCont,xJust", V310},
    {"B12a", "BA02", "refNFe", V310},
    {"B14", "BA03", "cUF,AAMM,CNPJ,Mod,serie,nNF", V310},
    {"B20a", "BA10", "cUF,AAMM,IE,Mod,serie,nNF,refCTe", V310},
    {"B20a", "BA13", "CNPJ", V310},
    {"B20a", "BA14", "CPF", V310},
    {"B20j", "BA20", "mod,nECF,nCOO", V310},
    {"C01", "C", "XNome,XFant,IE,IEST,IM,CNAE,CRT", V200 | V310},
    {"C01", "C", "XNome,XFant,IE,IEST,IM,CNAE", V110},
    {"C01", "C02", "CNPJ", V110 | V200 | V310},
    {"C01", "C02a", "CPF", V110 | V200 | V310},
    {"C05", "C05", "XLgr,Nro,xCpl,xBairro,CMun,XMun,UF,CEP,CPais,XPais,Fone", V110 | V200 | V310},
    {"D01", "D", "CNPJ,XOrgao,Matr,XAgente,Fone,UF,NDAR,DEmi,VDAR,RepEmi,DPag", V110 | V200 | V310},
    {"E01", "E", "XNome,IE,ISUF,EMAIL", V200},
    {"E01", "E", "XNome,IE,ISUF", V110},
    {"E01", "E", "XNome,indIEDest,IE,ISUF,IM,EMAIL", V310},
    {"E01", "E02", "CNPJ", V110 | V200 | V310},
    {"E01", "E03", "CPF", V110 | V200 | V310},
    {"E01", "E03a", "idEstrangeiro", V310},
    {"E05", "E05", "XLgr,Nro,XCpl,XBairro,CMun,XMun,UF,CEP,CPais,XPais,Fone", V110 | V200 | V310},
    {"F01", "F", "XLgr,Nro,XCpl,XBairro,CMun,XMun,UF", V200 | V310},
    {"F01", "F02", "CNPJ", V200 | V310},
    {"F01", "F02a", "CPF", V200 | V310},
    {"G01", "G", "XLgr,Nro,XCpl,XBairro,CMun,XMun,UF", V200 | V310},
    {"G01", "G02", "CNPJ", V200 | V310},
    {"G01", "G02a", "CPF", V200 | V310},
    {"F01", "F", "CNPJ,XLgr,Nro,XCpl,XBairro,CMun,XMun,UF", V110},
    {"G01", "G", "CNPJ,XLgr,Nro,XCpl,XBairro,CMun,XMun,UF", V110},
    {"G50", "GA02", "CNPJ", V310},
    {"G50", "GA03", "CPF", V310},
    {"H01", "H", "NItem,InfAdProd", V110 | V200 | V310},
    {"I01", "I", "CProd,CEAN,XProd,NCM,EXTIPI,CFOP,UCom,QCom,VUnCom,VProd,CEANTrib,UTrib,QTrib,VUnTrib,VFrete,"
                 "VSeg,VDesc,VOutro,indTot,xPed,nItemPed,nFCI", V200 | V310},
    {"I01", "I", "CProd,CEAN,XProd,NCM,EXTIPI,Genero,CFOP,UCom,QCom,VUnCom,VProd,CEANTrib,UTrib,QTrib,VUnTrib,"
                 "VFrete,VSeg,VDesc", V110},
    {"I18", "I18", "NDI,DDI,XLocDesemb,UFDesemb,DDesemb,CExportador", V110 | V200},
    {"I25", "I25", "NAdicao,NSeqAdic,CFabricante,VDescDI", V110 | V200},
    {"J01", "J", "tpOp,chassi,cCor,xCor,pot,Cilin,pesoL,pesoB,NSerie,TpComb,NMotor,CMT,Dist,AnoMod,AnoFab,TpPint,"
                 "TpVeic,EspVeic,VIN,CondVeic,CMod,cCorDENATRAN,lota,tpRest", V200},
    {"J01", "J", "TpOp,Chassi,CCor,XCor,Pot,CM3,PesoL,PesoB,NSerie,TpComb,NMotor,CMKG,Dist,RENAVAM,AnoMod,AnoFab,"
                 "TpPint,TpVeic,EspVeic,VIN,CondVeic,CMod", V110},
    {"I01", "I05a", "NVE", V310},
    {"I01", "I05c", "CEST", V310},
    {"I18", "I18", "NDI,DDI,XLocDesemb,UFDesemb,DDesemb,tpViaTransp,vAFRMM,tpIntermedio,CNPJ,UFTerceiro,"
                   "CExportador", V310},
    {"I25", "I25", "NAdicao,NSeqAdic,CFabricante,VDescDI,nDraw", V310},
    {"I50", "I50", "nDraw", V310},
    {"I52", "I52", "nRE,chNFe,qExport", V310},
    {"J01", "JA", "tpOp,chassi,cCor,xCor,pot,Cilin,pesoL,pesoB,NSerie,TpComb,NMotor,CMT,Dist,AnoMod,AnoFab,TpPint,"
                  "TpVeic,EspVeic,VIN,CondVeic,CMod,cCorDENATRAN,lota,tpRest", V310},
    {"K01", "K", "NLote,QLote,DFab,DVal,VPMC", V110 | V200 | V310},
    {"L01", "L", "TpArma,NSerie,NCano,Descr", V110 | V200},
    {"L01", "L01", "CProdANP,CODIF,QTemp,UFCons", V200},
    {"L01", "L01", "CProdANP,CODIF,QTemp", V110},
    {"L105", "L105", "QBCProd,VAliqProd,VCIDE", V110 | V200},
    {"L109", "L109", "VBCICMS,VICMS,VBCICMSST,VICMSST", V110 | V200},
    {"L114", "L114", "VBCICMSSTDest,VICMSSTDest", V110 | V200},
    {"L117", "L117", "VBCICMSSTCons,VICMSSTCons,UFCons", V110 | V200},
    {"L01", "L", "TpArma,NSerie,NCano,Descr", V310},
    {"L01", "LA", "CProdANP,PpMixGN,CODIF,QTemp,UFCons", V310},
    {"L105", "LA07", "QBCProd,VAliqProd,VCIDE", V310},
    {"I01", "LB", "nRECOPI", V310},
    {"M01", "M", "VTotTrib", V110 | V200 | V310},
    {"N01", "N", "", V110 | V200 | V310},
    {"N02", "N02", "Orig,CST,ModBC,VBC,PICMS,VICMS", V110 | V200 | V310},
    {"N03", "N03", "Orig,CST,ModBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST",
     V110 | V200 | V310},
    {"N04", "N04", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS", V110 | V200},
    {"N05", "N05", "Orig,CST,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST", V110 | V200},
    {"N06", "N06", "Orig,CST", V110 | V200},
    {"N07", "N07", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS", V110 | V200},
    {"N04", "N04", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,VICMSDeson,MotDesICMS", V310},
    {"N05", "N05", "Orig,CST,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,VICMSDeson,MotDesICMS", V310},
    {"N06", "N06", "Orig,CST,vICMSDeson,MotDesICMS", V310},
    {"N07", "N07", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMSOp,PDif,VICMSDif,VICMS", V310},
    {"N08", "N08", "Orig,CST,VBCSTRet,VICMSSTRet", V200 | V310},
    {"N08", "N08", "Orig,CST,VBCST,VICMSST", V110},
    {"N09", "N09", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST",
     V110 | V200},
    {"N12", "N10", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST", V200},
    {"N10a", "N10a", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,pBCOp,"
                     "UFST", V200},
    {"N09", "N09", "Orig,CST,ModBC,PRedBC,VBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,"
                   "VICMSDeson,MotDesICMS", V310},
    {"N12", "N10", "Orig,CST,ModBC,VBC,PRedBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,"
                   "VICMSDeson,MotDesICMS", V310},
    {"N10a", "N10a", "Orig,CST,ModBC,VBC,PRedBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST,pBCOp,"
                     "UFST", V310},
    {"N10b", "N10b", "Orig,CST,vBCSTRet,vICMSSTRet,vBCSTDest,vICMSSTDest", V200 | V310},
    {"N10c", "N10c", "Orig,CSOSN,pCredSN,vCredICMSSN", V200 | V310},
    {"N10d", "N10d", "Orig,CSOSN", V200 | V310},
    {"N10e", "N10e", "Orig,CSOSN,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST,pCredSN,vCredICMSSN", V200 | V310},
    {"N10f", "N10f", "Orig,CSOSN,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST", V200 | V310},
    {"N10g", "N10g", "Orig,CSOSN,modBCST,vBCSTRet,vICMSSTRet", V200},
    {"N10g", "N10g", "Orig,CSOSN,vBCSTRet,vICMSSTRet", V310},
    {"N10h", "N10h", "Orig,CSOSN,modBC,vBC,pRedBC,pICMS,vICMS,modBCST,pMVAST,pRedBCST,vBCST,pICMSST,vICMSST,"
                     "pCredSN,vCredICMSSN", V200 | V310},
    {"N12", "N10", "Orig,CST,ModBC,VBC,PRedBC,PICMS,VICMS,ModBCST,PMVAST,PRedBCST,VBCST,PICMSST,VICMSST", V110},
    {"NA01", "NA", "vBCUFDest,pFCPUFDest,pICMSUFDest,pICMSInter,pICMSInterPart,vFCPUFDest,vICMSUFDest,vICMSUFRemet",
     V310},
    {"O01", "O", "ClEnq,CNPJProd,CSelo,QSelo,CEnq", V110 | V200 | V310},
    {"O07", "O07", "CST,VIPI", V110 | V200 | V310},
    {"O07", "O10", "VBC,PIPI", V110 | V200},
    {"O07", "O11", "QUnid,VUnid", V110 | V200},
    {"O07", "O10", "VBC,PIPI,VIPI", V310},
    {"O07", "O11", "QUnid,VUnid,VIPI", V310},
    {"O08", "O08", "CST", V110 | V200 | V310},
    {"P01", "P", "VBC,VDespAdu,VII,VIOF", V110 | V200 | V310},
    {"Q01", "Q", "", V110 | V200 | V310},
    {"Q02", "Q02", "CST,VBC,PPIS,VPIS", V110 | V200 | V310},
    {"Q03", "Q03", "CST,QBCProd,VAliqProd,VPIS", V110 | V200 | V310},
    {"Q04", "Q04", "CST", V110 | V200 | V310},
    {"Q05", "Q05", "CST,VPIS", V110 | V200 | V310},
    {"Q05", "Q07", "VBC,PPIS", V110 | V200},
    {"Q05", "Q07", "VBC,PPIS,VPIS", V310},
    {"Q05", "Q10", "QBCProd,VAliqProd", V110 | V200 | V310},
    {"R01", "R", "VPIS", V110 | V200 | V310},
    {"R01", "R02", "VBC,PPIS", V110 | V200 | V310},
    {"R01", "R04", "QBCProd,VAliqProd", V110 | V200 | V310},
    {"S01", "S", "", V110 | V200 | V310},
    {"S02", "S02", "CST,VBC,PCOFINS,VCOFINS", V110 | V200 | V310},
    {"S03", "S03", "CST,QBCProd,VAliqProd,VCOFINS", V110 | V200 | V310},
    {"S04", "S04", "CST", V110 | V200 | V310},
    {"S05", "S05", "CST,VCOFINS", V110 | V200 | V310},
    {"S05", "S07", "VBC,PCOFINS", V110 | V200 | V310},
    {"S05", "S09", "QBCProd,VAliqProd", V110 | V200 | V310},
    {"T01", "T", "VCOFINS", V110 | V200 | V310},
    {"T01", "T02", "VBC,PCOFINS", V110 | V200 | V310},
    {"T01", "T04", "QBCProd,VAliqProd", V110 | V200 | V310},
    {"U01", "U", "VBC,VAliq,VISSQN,CMunFG,CListServ,CSitTrib", V200},
    {"U01", "U", "VBC,VAliq,VISSQN,CMunFG,CListServ", V110},
    {"U01", "U", "VBC,VAliq,VISSQN,CMunFG,CListServ,VDeducao,VOutro,VDescIncond,VDescCond,VISSRet,IndISS,"
                 "CServico,CMun,CPais,NProcesso,IndIncentivo", V310},
    {"U50", "UA", "ImpostoDevol,PDevol,IPI,VIPIDevol", V310},
    {"W01", "W", "", V110 | V200 | V310},
    {"W02", "W02", "VBC,VICMS,VBCST,VST,VProd,VFrete,VSeg,VDesc,VII,VIPI,VPIS,VCOFINS,VOutro,VNF,VTotTrib",
     V110 | V200},
    {"W17", "W17", "VServ,VBC,VISS,VPIS,VCOFINS", V110 | V200},
    {"W02", "W02", "vBC,vICMS,vICMSDeson,vBCST,vST,vProd,vFrete,vSeg,vDesc,vII,vIPI,vPIS,vCOFINS,vOutro,vNF,"
                   "vTotTrib", V310},
    {"W02", "W04c", "vFCPUFDest", V310},
    {"W02", "W04e", "vICMSUFDest", V310},
    {"W02", "W04g", "vICMSUFRemet", V310},
    {"W17", "W17", "VServ,VBC,VISS,VPIS,VCOFINS,dCompet,vDeducao,vOutro,vDescIncond,vDescCond,vISSRet,cRegTrib",
     V310},
    {"W23", "W23", "VRetPIS,VRetCOFINS,VRetCSLL,VBCIRRF,VIRRF,VBCRetPrev,VRetPrev", V110 | V200 | V310},
    {"X01", "X", "ModFrete", V110 | V200 | V310},
    {"X03", "X03", "XNome,IE,XEnder,UF,XMun", V110 | V200},
    {"X03", "X03", "XNome,IE,XEnder,XMun,UF", V310},
    {"X03", "X04", "CNPJ", V110 | V200 | V310},
    {"X03", "X05", "CPF", V110 | V200 | V310},
    {"X11", "X11", "VServ,VBCRet,PICMSRet,VICMSRet,CFOP,CMunFG", V110 | V200 | V310},
    {"X18", "X18", "Placa,UF,RNTC", V110 | V200 | V310},
    {"X22", "X22", "Placa,UF,RNTC", V110 | V200},
    {"X22", "X22", "Placa,UF,RNTC,Vagao,Balsa", V310},
    {"X26", "X26", "QVol,Esp,Marca,NVol,PesoL,PesoB", V110 | V200 | V310},
    {"X33", "X33", "NLacre", V110 | V200},
    {"X33", "X33", "NLacre", V310},
    {"Y01", "Y", "", V110 | V200 | V310},
    {"Y02", "Y02", "NFat,VOrig,VDesc,VLiq", V110 | V200 | V310},
    {"Y07", "Y07", "NDup,DVenc,VDup", V110 | V200 | V310},
    {"YA01", "YA", "TPag,VPag,Card,CNPJ,TBand,CAut", V310},
    {"Z01", "Z", "InfAdFisco,InfCpl", V110 | V200 | V310},
    {"Z04", "Z04", "XCampo,XTexto", V110 | V200 | V310},
    {"Z07", "Z07", "XCampo,XTexto", V200 | V310},
    {"Z10", "Z10", "NProc,IndProc", V110 | V200 | V310},
    {"ZA01", "ZA", "UFEmbarq,XLocEmbarq", V110 | V200},
    {"ZB01", "ZB", "XNEmp,XPed,XCont", V110 | V200},
    {"ZA01", "ZA", "UFSaidaPais,XLocExporta,XLocDespacho", V310},
    {"ZB01", "ZB", "XNEmp,XPed,XCont", V310},
    {"ZC01", "ZB", "Safra,Ref,QTotMes,QTotAnt,QTotGer,VFor,VTotDed,VLiqFor", V310},
    {"ZC04", "ZC04", "Dia,Qtde", V310},
    {"ZC10", "ZC10", "XDed,VDed", V310},
};

// The field marker: the diaeresis (U+00A8).
constexpr std::string_view kMarcaCampo = "\xC2\xA8";

// Expands one row by cutting the field list at its commas and choosing a form for each piece. The
// row B12a, B13, "refNFe" becomes "<B12a>  B13|refNFe¨", and B01, A, "=2.00,^ID^" becomes "<B01>
// A|2.00|^ID^". Letter case is still as typed in the table, and there is no line break yet; the
// caller adds both finishing steps.
std::string MontarLinha(const TLinhaLayout& l) {
    // The two blanks after the bracket are part of the row's format. The views are turned into
    // strings first because joining a std::string and a string_view with + is not available before
    // C++26.
    std::string linha = "<" + std::string(l.Chave) + ">  " + std::string(l.Registro);
    // A local view that shrinks from the front as fields are consumed; the constant row it was
    // taken from stays as it is.
    std::string_view campos = l.Campos;
    // A row with an empty list skips the loop and ends at its record name with no bar, as "<N01>
    // N" does.
    while (!campos.empty()) {
        // An offset within what is left of the list, not within the whole list. It is npos once a
        // single field remains.
        const size_t virgula = campos.find(',');
        // With npos as the length, substr takes everything up to the end, so the last field needs
        // no comma after it.
        const std::string_view campo = campos.substr(0, virgula);
        // The emptiness test has to come first, since front() on an empty view is undefined. The
        // three forms differ in the marker: a fixed value loses its "=" and gets none, "^ID^" is
        // copied whole without one, and any other piece is taken as a tag name and gets the marker
        // after it. A mistyped "^ID^" would therefore pass as an ordinary tag name.
        if (!campo.empty() && campo.front() == '=')
            linha += "|" + std::string(campo.substr(1));
        else if (campo == "^ID^")
            linha += "|^ID^";
        else
            linha += "|" + std::string(campo) + std::string(kMarcaCampo);
        // This exit must stay ahead of the next statement. With npos, adding 1 wraps round to 0,
        // nothing would be removed, and the loop would append the last field forever.
        if (virgula == std::string_view::npos) break;
        // Drops the field together with its comma. For "=2.00,^ID^" the comma is at 5, so 6
        // characters go and "^ID^" is left for the next pass.
        campos.remove_prefix(virgula + 1);
    }
    return linha;
}

} // namespace

// Maps the version to its bit, then filters and expands the table. The version is compared as
// exact text, so "3.1" or "3.10 " with a trailing blank counts as unknown and gives the empty
// text, not an exception; callers have to check for that. The whole text is built again on each
// call.
std::string CarregarLayoutTXT(const std::string& Versao) {
    std::uint8_t versao = 0;
    // Exactly one bit is set past this chain, because an unknown version has already returned. The
    // filter below relies on that: two bits together would mix the rows of two layouts.
    if (Versao == "1.10") versao = V110;
    else if (Versao == "2.00") versao = V200;
    else if (Versao == "3.10") versao = V310;
    else return {};

    std::string texto;
    // Keep this a plain front-to-back walk, since the order of the records in the template comes
    // from nowhere else.
    for (const TLinhaLayout& l : kLayout) {
        // Example for 3.10, whose bit is 4: a row marked for 1.10 and 2.00 has mask 1 + 2 = 3, and
        // 3 & 4 is 0, so it is skipped. A row for all three has mask 7, and 7 & 4 is 4, so it is
        // kept.
        if ((l.Versoes & versao) == 0) continue;
        // ASCII-only upper-casing: the marker's two bytes stay as they are.
        texto += core::UpperCase(MontarLinha(l));
        // Line feed comes first and carriage return second, the reverse of the usual Windows pair,
        // so code that splits the template on CR LF would not find the row ends. The last row gets
        // the pair too.
        texto += "\n\r";
    }
    // Not empty for a known version, because each of the three has rows in the table; an empty
    // result therefore always means an unknown version.
    return texto;
}

} // namespace nfe
