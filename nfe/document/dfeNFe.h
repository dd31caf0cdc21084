#pragma once
// The NF-e (model 55) / NFC-e (model 65) document held in memory: a tree of
// groups named after the groups and tags of the invoice layout. It holds the
// union of the fields of layouts 2.00 to 4.00; which fields a version writes,
// their order and sizes belong to the XML writer.
//
// Conventions of every class here:
//  - plain properties are public members named exactly as the layout's tags
//    (letter case included: vBc of TII and TPISST, pPis, nDi);
//  - a new object has every text empty, every number and date 0 and every
//    enumeration at its first declared value, unless a member says otherwise;
//  - a whole number is held in a type that takes every value its tag may
//    carry in any layout: int up to nine digits, int64_t beyond (qSelo,
//    qVol);
//  - sub-groups and collections are held by value: they live as long as their
//    holder and are never replaced. Copying a holder (Assign, copy
//    construction or assignment) copies everything deeply and shares nothing;
//    assigning a collection member copies the given collection's items into
//    the owned one;
//  - collections own their items; references returned by Add and Items stay
//    valid while the collection grows. Items with an index outside
//    0..Count()-1 raises core::EListError.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "core/OwnedCollection.h"
#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeConversaoNFe.h"
#include "nfe/document/dfeProcNFe.h"
#include "nfe/document/dfeSignature.h"

namespace nfe {

// Copy of a whole group into another of the same class: every property,
// sub-groups and collections deeply.
template <class T>
class TGrupoNFe {
public:
    void Assign(const T& Source) { static_cast<T&>(*this) = Source; }
};

// Collection of a repeated group: Add, Items/GetItem (0-based), Count, Clear,
// Delete and Assign (clears, then copies every item of the source).
template <class T>
class TColecaoNFe : public core::TOwnedCollection<T> {
public:
    T& GetItem(int Index) { return this->Items(Index); }
    const T& GetItem(int Index) const { return this->Items(Index); }
};

// ===========================================================================
// Frame and header groups.

// One thing a document read holds that generating its model again would not
// give back as it was read (see dfeNFeNaoGuardados.h).
struct TNaoGuardado {
    enum class TTipo : std::uint8_t {
        // An element or attribute read that the generation leaves out: the
        // model has no place for it, or the writer writes the value it holds
        // in another form (Gerado says which).
        DeixadoDeFora,
        // A value read that the generation writes otherwise.
        ValorMudado,
    };
    TTipo Tipo = TTipo::DeixadoDeFora;
    // Below infNFe ("det/imposto/IBSCBS"); an attribute after "@"
    // ("det/@nItem"), infNFe's own as "infNFe/@Id".
    std::string Caminho;
    // The value read, as the schema reads it (entities decoded, blanks at
    // the ends dropped); empty for a group.
    std::string Lido;
    // ValorMudado: the value generated. DeixadoDeFora: what the generation
    // writes in its place, its path and value ("dest/CNPJ 00123456789012"),
    // or nothing.
    std::string Gerado;

    bool operator==(const TNaoGuardado&) const = default;
};

// Access key and layout version.
class TInfNFe {
public:
    TInfNFe() = default;
    // A copy stores the source's read version, so an unset version arrives
    // as 2.
    TInfNFe(const TInfNFe& Source) { Assign(Source); }
    TInfNFe& operator=(const TInfNFe& Source) {
        Assign(Source);
        return *this;
    }
    void Assign(const TInfNFe& Source);

    // "NFe" followed by the 44-digit access key; set by the XML writer.
    std::string ID;
    // The Id as read from a document (empty for a model not read): the
    // writer reports a key rebuilt from the fields that differs from it.
    std::string IDLido;
    // What the document read holds that generating the model again would
    // leave out or write otherwise (see dfeNFeNaoGuardados.h), in the order
    // of the text read: the writer names each in its alerts and the invoice
    // component signs none of these invoices. Empty for a model not read.
    std::vector<TNaoGuardado> NaoGuardados;

    // Layout version as a number (2, 3, 3.1, 4); 2 whenever the stored
    // value is not above 0.
    double GetVersao() const;
    void SetVersao(double Value) { FVersao = Value; }
    // The attribute text: versao="2.00", the version with two decimals and
    // '.' whatever the locale.
    std::string GetVersaoStr() const;

private:
    double FVersao = 0.0;
};

// NFC-e supplementary data, filled after signing.
class TinfNFeSupl : public TGrupoNFe<TinfNFeSupl> {
public:
    std::string qrCode;
    std::string urlChave;
};

// Referenced model-1 invoice.
class TRefNF : public TGrupoNFe<TRefNF> {
public:
    int cUF = 0;
    std::string AAMM;
    std::string CNPJ;
    int modelo = 0;
    int serie = 0;
    int nNF = 0;
};

// Referenced rural producer's invoice.
class TRefNFP : public TGrupoNFe<TRefNFP> {
public:
    int cUF = 0;
    std::string AAMM;
    std::string CNPJCPF;
    std::string IE;
    std::string modelo;
    int serie = 0;
    int nNF = 0;
};

// Referenced fiscal-printer coupon.
class TRefECF : public TGrupoNFe<TRefECF> {
public:
    TdfeECFModRef modelo{};
    std::string nECF;
    std::string nCOO;
};

class TNFrefCollectionItem : public TGrupoNFe<TNFrefCollectionItem> {
public:
    std::string refNFe;
    std::string refCTe;
    TRefNF RefNF;
    TRefNFP RefNFP;
    TRefECF RefECF;
};
class TNFrefCollection : public TColecaoNFe<TNFrefCollectionItem> {};

// Identification.
class TIde : public TGrupoNFe<TIde> {
public:
    int cUF = 0;
    // Numeric code of the access key; before the key is built 0 asks for a
    // random code, -1 for one derived from nNF, -2 for zero.
    int cNF = 0;
    std::string natOp;
    TdfeIndicadorPagamento indPag{};
    int modelo = 0;
    int serie = 0;
    int nNF = 0;
    core::TDateTime dEmi;
    core::TDateTime dSaiEnt;
    core::TDateTime hSaiEnt;
    // UTC offsets read with dhEmi, dhSaiEnt and dhCont ("-03:00"). The
    // writer writes a time with its own offset when there is one, so a read
    // document keeps its instants whatever the time-zone setting; an empty
    // offset takes the setting's (see FusoHorarioUF). Whoever sets a new
    // time on a read model sets or empties its offset too.
    std::string dEmiFuso;
    std::string dSaiEntFuso;
    TdfeTipoNFe tpNF{};
    TdfeDestinoOperacao idDest{};
    int cMunFG = 0;
    TNFrefCollection NFref;
    TdfeTipoImpressao tpImp{};
    TdfeTipoEmissao tpEmis{};
    int cDV = 0;
    TdfeTipoAmbiente tpAmb{};
    TdfeFinalidadeNFe finNFe{};
    TdfeConsumidorFinal indFinal{};
    TdfePresencaComprador indPres{};
    TdfeProcessoEmissao procEmi{};
    std::string verProc;
    core::TDateTime dhCont;
    std::string dhContFuso;
    std::string xJust;
};

// Issuer's address. A new TNFe sets cPais 1058 and xPais "BRASIL"; an
// address created alone has 0 and "".
class TenderEmit : public TGrupoNFe<TenderEmit> {
public:
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    int cMun = 0;
    std::string xMun;
    std::string UF;
    int CEP = 0;
    int cPais = 0;
    std::string xPais;
    std::string fone;
};

// Recipient's address; the same properties as the issuer's.
class TenderDest : public TGrupoNFe<TenderDest> {
public:
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    int cMun = 0;
    std::string xMun;
    std::string UF;
    int CEP = 0;
    int cPais = 0;
    std::string xPais;
    std::string fone;
};

// Issuer.
class TEmit : public TGrupoNFe<TEmit> {
public:
    std::string CNPJCPF;
    std::string xNome;
    std::string xFant;
    TenderEmit EnderEmit;
    std::string IE;
    std::string IEST;
    std::string IM;
    std::string CNAE;
    TdfeCRT CRT = TdfeCRT::crtRegimeNormal;
};

// Issue by the tax office.
class TAvulsa : public TGrupoNFe<TAvulsa> {
public:
    std::string CNPJ;
    std::string xOrgao;
    std::string matr;
    std::string xAgente;
    std::string fone;
    std::string UF;
    std::string nDAR;
    core::TDateTime dEmi;
    core::Currency vDAR;
    std::string repEmi;
    core::TDateTime dPag;
};

// Recipient.
class TDest : public TGrupoNFe<TDest> {
public:
    std::string CNPJCPF;
    std::string idEstrangeiro;
    std::string xNome;
    TenderDest EnderDest;
    TdfeindIEDest indIEDest{};
    std::string IE;
    std::string ISUF;
    std::string IM;
    std::string Email;
};

// Pick-up place.
class TRetirada : public TGrupoNFe<TRetirada> {
public:
    std::string CNPJCPF;
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    int cMun = 0;
    std::string xMun;
    std::string UF;
};

// Delivery place; the same properties as the pick-up place.
class TEntrega : public TGrupoNFe<TEntrega> {
public:
    std::string CNPJCPF;
    std::string xLgr;
    std::string nro;
    std::string xCpl;
    std::string xBairro;
    int cMun = 0;
    std::string xMun;
    std::string UF;
};

// A party authorised to download the XML.
class TautXMLCollectionItem : public TGrupoNFe<TautXMLCollectionItem> {
public:
    std::string CNPJCPF;
};
class TautXMLCollection : public TColecaoNFe<TautXMLCollectionItem> {};

// ===========================================================================
// Items: product data and special product groups.

class TNVECollectionItem : public TGrupoNFe<TNVECollectionItem> {
public:
    std::string NVE;
};
class TNVECollection : public TColecaoNFe<TNVECollectionItem> {};

// Addition of an import declaration.
class TAdiCollectionItem : public TGrupoNFe<TAdiCollectionItem> {
public:
    int nAdicao = 0;
    int nSeqAdi = 0;
    std::string cFabricante;
    core::Currency vDescDI;
    std::string nDraw;
};
class TAdiCollection : public TColecaoNFe<TAdiCollectionItem> {};

// Import declaration.
class TDICollectionItem : public TGrupoNFe<TDICollectionItem> {
public:
    std::string nDi;
    core::TDateTime dDi;
    std::string xLocDesemb;
    std::string UFDesemb;
    core::TDateTime dDesemb;
    TdfeTipoViaTransp tpViaTransp{};
    core::Currency vAFRMM;
    TdfeTipoIntermedio tpIntermedio{};
    std::string CNPJ;
    std::string UFTerceiro;
    std::string cExportador;
    TAdiCollection adi;
};
class TDICollection : public TColecaoNFe<TDICollectionItem> {};

// Export details.
class TdetExportCollectionItem : public TGrupoNFe<TdetExportCollectionItem> {
public:
    std::string nDraw;
    std::string nRE;
    std::string chNFe;
    core::Currency qExport;
};
class TdetExportCollection : public TColecaoNFe<TdetExportCollectionItem> {};

// Batch tracking.
class TrastroCollectionItem : public TGrupoNFe<TrastroCollectionItem> {
public:
    std::string nLote;
    core::Currency qLote;
    core::TDateTime dFab;
    core::TDateTime dVal;
    std::string cAgreg;
};
class TrastroCollection : public TColecaoNFe<TrastroCollectionItem> {};

// Medicine.
class TmedCollectionItem : public TGrupoNFe<TmedCollectionItem> {
public:
    std::string cProdANVISA;
    std::string nLote;
    core::Currency qLote;
    core::TDateTime dFab;
    core::TDateTime dVal;
    core::Currency vPMC;
};
class TmedCollection : public TColecaoNFe<TmedCollectionItem> {};

// Weapon.
class TarmaCollectionItem : public TGrupoNFe<TarmaCollectionItem> {
public:
    TdfeTipoArma tpArma{};
    std::string nSerie;
    std::string nCano;
    std::string descr;
};
class TarmaCollection : public TColecaoNFe<TarmaCollectionItem> {};

// New vehicle.
class TveicProd : public TGrupoNFe<TveicProd> {
public:
    TdfeTipoOperacao tpOP{};
    std::string chassi;
    std::string cCor;
    std::string xCor;
    std::string pot;
    std::string Cilin;
    std::string pesoL;
    std::string pesoB;
    std::string nSerie;
    std::string tpComb;
    std::string nMotor;
    std::string CMT;
    std::string dist;
    int anoMod = 0;
    int anoFab = 0;
    std::string tpPint;
    int tpVeic = 0;
    int espVeic = 0;
    std::string VIN;
    TdfeCondicaoVeiculo condVeic{};
    std::string cMod;
    std::string cCorDENATRAN;
    int lota = 0;
    int tpRest = 0;

    // Description of tpComb ("02 - GASOLINA"); tpComb itself, unchanged, for
    // a code outside 1..18 or a text that is not a whole number.
    std::string GetCombDescricao() const;
};

// CIDE of a fuel.
class TCIDE : public TGrupoNFe<TCIDE> {
public:
    core::Currency qBCProd;
    core::Currency vAliqProd;
    core::Currency vCIDE;
};

// ICMS of a fuel.
class TICMSComb : public TGrupoNFe<TICMSComb> {
public:
    core::Currency vBCICMS;
    core::Currency vICMS;
    core::Currency vBCICMSST;
    core::Currency vICMSST;
};

// Interstate ICMS of a fuel.
class TICMSInter : public TGrupoNFe<TICMSInter> {
public:
    core::Currency vBCICMSSTDest;
    core::Currency vICMSSTDest;
};

// ICMS of a fuel consumed in another state.
class TICMSCons : public TGrupoNFe<TICMSCons> {
public:
    core::Currency vBCICMSSTCons;
    core::Currency vICMSSTCons;
    std::string UFcons;
};

// Pump readings of a fuel sale.
class Tencerrante : public TGrupoNFe<Tencerrante> {
public:
    int nBico = 0;
    int nBomba = 0;
    int nTanque = 0;
    core::Currency vEncIni;
    core::Currency vEncFin;
};

// Fuel.
class TComb : public TGrupoNFe<TComb> {
public:
    int cProdANP = 0;
    core::Currency pMixGN;
    std::string descANP;
    core::Currency pGLP;
    core::Currency pGNn;
    core::Currency pGNi;
    core::Currency vPart;
    std::string CODIF;
    core::Currency qTemp;
    std::string UFcons;
    TCIDE CIDE;
    TICMSComb ICMS;
    TICMSInter ICMSInter;
    TICMSCons ICMSCons;
    Tencerrante encerrante;
};

// Product data of an item.
class TProd : public TGrupoNFe<TProd> {
public:
    std::string cProd;
    int nItem = 0;
    std::string cEAN;
    std::string xProd;
    std::string NCM;
    TNVECollection NVE;
    std::string EXTIPI;
    std::string CFOP;
    std::string uCom;
    core::Currency qCom;
    double vUnCom = 0.0;
    core::Currency vProd;
    std::string cEANTrib;
    std::string uTrib;
    core::Currency qTrib;
    double vUnTrib = 0.0;
    core::Currency vFrete;
    core::Currency vSeg;
    core::Currency vDesc;
    core::Currency vOutro;
    TdfeIndicadorTotal IndTot{};
    TDICollection DI;
    std::string xPed;
    std::string nItemPed;
    TdetExportCollection detExport;
    TrastroCollection rastro;
    TveicProd veicProd;
    TmedCollection med;
    TarmaCollection arma;
    TComb comb;
    std::string nRECOPI;
    std::string nFCI;
    std::string CEST;
    TdfeIndEscala indEscala{};
    std::string CNPJFab;
    std::string cBenef;
};

// ===========================================================================
// Taxes of an item.

// ICMS: one class for every situation; the writer picks the fields by CST or
// CSOSN.
class TICMS : public TGrupoNFe<TICMS> {
public:
    TdfeOrigemMercadoria orig{};
    TdfeCSTIcms CST{};
    TdfeCSOSNIcms CSOSN{};
    TdfeDeterminacaoBaseIcms modBC{};
    core::Currency pRedBC;
    core::Currency vBC;
    core::Currency pICMS;
    core::Currency vICMS;
    TdfeDeterminacaoBaseIcmsST modBCST{};
    core::Currency pMVAST;
    core::Currency pRedBCST;
    core::Currency vBCST;
    core::Currency pICMSST;
    core::Currency vICMSST;
    std::string UFST;
    core::Currency pBCOp;
    core::Currency vBCSTRet;
    core::Currency vICMSSTRet;
    TdfeMotivoDesoneracaoICMS motDesICMS{};
    core::Currency pCredSN;
    core::Currency vCredICMSSN;
    core::Currency vBCSTDest;
    core::Currency vICMSSTDest;
    core::Currency vICMSDeson;
    core::Currency vICMSOp;
    core::Currency pDif;
    core::Currency vICMSDif;
    core::Currency vBCFCP;
    core::Currency pFCP;
    core::Currency vFCP;
    core::Currency vBCFCPST;
    core::Currency pFCPST;
    core::Currency vFCPST;
    core::Currency vBCFCPSTRet;
    core::Currency pFCPSTRet;
    core::Currency vFCPSTRet;
    core::Currency pST;
    // Whether a document read carried the relief pair (vICMSDeson and
    // motDesICMS). A group a program fills writes the pair when the relief
    // is above zero; a group read writes it exactly when the document held
    // it, so a reason read with a relief of zero is never dropped.
    bool DesoneracaoLida = false;
    // Whether a document read carried the blocks ICMS90 and ICMSSN900 hold
    // only optionally: the own operation's (modBC to vICMS) and the ST one
    // (modBCST to vICMSST). A group a program fills writes each block when
    // it holds an amount; a group read writes it also when the document held
    // it with amounts of zero, so the codes and rates read in it are never
    // dropped.
    bool BlocoProprioLido = false;
    bool BlocoSTLido = false;
};

class TIPI : public TGrupoNFe<TIPI> {
public:
    std::string clEnq;
    std::string CNPJProd;
    std::string cSelo;
    // Up to 12 digits.
    int64_t qSelo = 0;
    std::string cEnq;
    TdfeCstIpi CST{};
    core::Currency vBC;
    core::Currency qUnid;
    core::Currency vUnid;
    core::Currency pIPI;
    core::Currency vIPI;
};

class TII : public TGrupoNFe<TII> {
public:
    core::Currency vBc;
    core::Currency vDespAdu;
    core::Currency vII;
    core::Currency vIOF;
};

class TPIS : public TGrupoNFe<TPIS> {
public:
    TdfeCstPis CST{};
    core::Currency vBC;
    core::Currency pPIS;
    core::Currency vPIS;
    core::Currency qBCProd;
    core::Currency vAliqProd;
};

class TPISST : public TGrupoNFe<TPISST> {
public:
    core::Currency vBc;
    core::Currency pPis;
    core::Currency qBCProd;
    core::Currency vAliqProd;
    core::Currency vPIS;
};

class TCOFINS : public TGrupoNFe<TCOFINS> {
public:
    TdfeCstCofins CST{};
    core::Currency vBC;
    core::Currency pCOFINS;
    core::Currency vCOFINS;
    core::Currency vBCProd;
    core::Currency vAliqProd;
    core::Currency qBCProd;
};

class TCOFINSST : public TGrupoNFe<TCOFINSST> {
public:
    core::Currency vBC;
    core::Currency pCOFINS;
    core::Currency qBCProd;
    core::Currency vAliqProd;
    core::Currency vCOFINS;
};

class TISSQN : public TGrupoNFe<TISSQN> {
public:
    core::Currency vBC;
    core::Currency vAliq;
    core::Currency vISSQN;
    int cMunFG = 0;
    std::string cListServ;
    TdfeISSQNcSitTrib cSitTrib{};
    core::Currency vDeducao;
    core::Currency vOutro;
    core::Currency vDescIncond;
    core::Currency vDescCond;
    TdfeindISSRet indISSRet{};
    core::Currency vISSRet;
    TdfeindISS indISS{};
    std::string cServico;
    int cMun = 0;
    int cPais = 0;
    std::string nProcesso;
    TdfeindIncentivo indIncentivo{};
};

// ICMS of an interstate sale to a final consumer.
class TICMSUFDest : public TGrupoNFe<TICMSUFDest> {
public:
    core::Currency vBCUFDest;
    core::Currency vBCFCPUFDest;
    core::Currency pFCPUFDest;
    core::Currency pICMSUFDest;
    core::Currency pICMSInter;
    core::Currency pICMSInterPart;
    core::Currency vFCPUFDest;
    core::Currency vICMSUFDest;
    core::Currency vICMSUFRemet;
};

class TImposto : public TGrupoNFe<TImposto> {
public:
    // Approximate total of the item's taxes.
    core::Currency vTotTrib;
    TICMS ICMS;
    TIPI IPI;
    TII II;
    TPIS PIS;
    TPISST PISST;
    TCOFINS COFINS;
    TCOFINSST COFINSST;
    TISSQN ISSQN;
    TICMSUFDest ICMSUFDest;
};

// One item of the invoice.
class TDetCollectionItem : public TGrupoNFe<TDetCollectionItem> {
public:
    TProd Prod;
    TImposto Imposto;
    core::Currency pDevol;
    core::Currency vIPIDevol;
    std::string infAdProd;
};
class TDetCollection : public TColecaoNFe<TDetCollectionItem> {};

// ===========================================================================
// Totals, transport, billing, payment and information.

class TICMSTot : public TGrupoNFe<TICMSTot> {
public:
    core::Currency vBC;
    core::Currency vICMS;
    core::Currency vICMSDeson;
    core::Currency vFCPUFDest;
    core::Currency vICMSUFDest;
    core::Currency vICMSUFRemet;
    core::Currency vFCP;
    core::Currency vBCST;
    core::Currency vST;
    core::Currency vFCPST;
    core::Currency vFCPSTRet;
    core::Currency vProd;
    core::Currency vFrete;
    core::Currency vSeg;
    core::Currency vDesc;
    core::Currency vII;
    core::Currency vIPI;
    core::Currency vIPIDevol;
    core::Currency vPIS;
    core::Currency vCOFINS;
    core::Currency vOutro;
    core::Currency vNF;
    core::Currency vTotTrib;
};

class TISSQNtot : public TGrupoNFe<TISSQNtot> {
public:
    core::Currency vServ;
    core::Currency vBC;
    core::Currency vISS;
    core::Currency vPIS;
    core::Currency vCOFINS;
    core::TDateTime dCompet;
    core::Currency vDeducao;
    core::Currency vOutro;
    core::Currency vDescIncond;
    core::Currency vDescCond;
    core::Currency vISSRet;
    TdfeRegTribISSQN cRegTrib{};
};

class TretTrib : public TGrupoNFe<TretTrib> {
public:
    core::Currency vRetPIS;
    core::Currency vRetCOFINS;
    core::Currency vRetCSLL;
    core::Currency vBCIRRF;
    core::Currency vIRRF;
    core::Currency vBCRetPrev;
    core::Currency vRetPrev;
};

class TTotal : public TGrupoNFe<TTotal> {
public:
    TICMSTot ICMSTot;
    TISSQNtot ISSQNtot;
    TretTrib retTrib;
};

// Carrier.
class TTransporta : public TGrupoNFe<TTransporta> {
public:
    std::string CNPJCPF;
    std::string xNome;
    std::string IE;
    std::string xEnder;
    std::string xMun;
    std::string UF;
};

// ICMS retained on transport.
class TretTransp : public TGrupoNFe<TretTransp> {
public:
    core::Currency vServ;
    core::Currency vBCRet;
    core::Currency pICMSRet;
    core::Currency vICMSRet;
    std::string CFOP;
    int cMunFG = 0;
};

// Transport vehicle.
class TveicTransp : public TGrupoNFe<TveicTransp> {
public:
    std::string placa;
    std::string UF;
    std::string RNTC;
};

// Trailer.
class TreboqueCollectionItem : public TGrupoNFe<TreboqueCollectionItem> {
public:
    std::string placa;
    std::string UF;
    std::string RNTC;
};
class TreboqueCollection : public TColecaoNFe<TreboqueCollectionItem> {};

// Seal of a volume.
class TLacresCollectionItem : public TGrupoNFe<TLacresCollectionItem> {
public:
    std::string nLacre;
};
class TLacresCollection : public TColecaoNFe<TLacresCollectionItem> {};

// Volume.
class TVolCollectionItem : public TGrupoNFe<TVolCollectionItem> {
public:
    // Up to 15 digits.
    int64_t qVol = 0;
    std::string esp;
    std::string marca;
    std::string nVol;
    core::Currency pesoL;
    core::Currency pesoB;
    TLacresCollection Lacres;
};
class TVolCollection : public TColecaoNFe<TVolCollectionItem> {};

class TTransp : public TGrupoNFe<TTransp> {
public:
    TdfeModalidadeFrete modFrete{};
    TTransporta Transporta;
    TretTransp retTransp;
    TveicTransp veicTransp;
    TVolCollection Vol;
    TreboqueCollection Reboque;
    // Wagon and ferry identification.
    std::string vagao;
    std::string balsa;
};

// Invoice of the billing group.
class TFat : public TGrupoNFe<TFat> {
public:
    std::string nFat;
    core::Currency vOrig;
    core::Currency vDesc;
    core::Currency vLiq;
};

// Instalment.
class TDupCollectionItem : public TGrupoNFe<TDupCollectionItem> {
public:
    std::string nDup;
    core::TDateTime dVenc;
    core::Currency vDup;
};
class TDupCollection : public TColecaoNFe<TDupCollectionItem> {};

class TCobr : public TGrupoNFe<TCobr> {
public:
    TFat Fat;
    TDupCollection Dup;
};

// One payment.
class TpagCollectionItem : public TGrupoNFe<TpagCollectionItem> {
public:
    TdfeFormaPagamento tPag{};
    core::Currency vPag;
    TtpIntegra tpIntegra{};
    // CNPJ of the card acquirer.
    std::string CNPJ;
    TdfeBandeiraCartao tBand{};
    // Whether a document read carried the brand. A payment a program fills
    // leaves it unset and its brand goes with the card's CNPJ; a payment
    // read from layout 4.00 on writes the brand exactly when the document
    // held one, so a card without it never gains the first brand (Visa).
    enum class TLeituraBandeira : std::uint8_t { lbNaoLida, lbPresente, lbAusente };
    TLeituraBandeira tBandLida{};
    // Authorisation code.
    std::string cAut;
};

// Payments, with the change given back. Copying copies the items and vTroco.
class TpagCollection : public TColecaoNFe<TpagCollectionItem> {
public:
    core::Currency vTroco;

    void Assign(const TpagCollection& Source) { *this = Source; }
};

class TobsContCollectionItem : public TGrupoNFe<TobsContCollectionItem> {
public:
    std::string xCampo;
    std::string xTexto;
};
class TobsContCollection : public TColecaoNFe<TobsContCollectionItem> {};

class TobsFiscoCollectionItem : public TGrupoNFe<TobsFiscoCollectionItem> {
public:
    std::string xCampo;
    std::string xTexto;
};
class TobsFiscoCollection : public TColecaoNFe<TobsFiscoCollectionItem> {};

// Referenced process.
class TprocRefCollectionItem : public TGrupoNFe<TprocRefCollectionItem> {
public:
    std::string nProc;
    TdfeIndicadorProcesso indProc{};
};
class TprocRefCollection : public TColecaoNFe<TprocRefCollectionItem> {};

// Additional information.
class TInfAdic : public TGrupoNFe<TInfAdic> {
public:
    // Information of interest to the tax office.
    std::string infAdFisco;
    // Complementary information for the taxpayer.
    std::string infCpl;
    TobsContCollection obsCont;
    TobsFiscoCollection obsFisco;
    TprocRefCollection procRef;
};

// Export.
class TExporta : public TGrupoNFe<TExporta> {
public:
    std::string UFembarq;
    std::string xLocEmbarq;
    std::string UFSaidaPais;
    std::string xLocExporta;
    std::string xLocDespacho;
};

// Purchase.
class TCompra : public TGrupoNFe<TCompra> {
public:
    std::string xNEmp;
    std::string xPed;
    std::string xCont;
};

// Daily sugar-cane supply.
class TForDiaCollectionItem : public TGrupoNFe<TForDiaCollectionItem> {
public:
    int dia = 0;
    core::Currency qtde;
};
class TForDiaCollection : public TColecaoNFe<TForDiaCollectionItem> {};

// Deduction from the sugar-cane supply.
class TDeducCollectionItem : public TGrupoNFe<TDeducCollectionItem> {
public:
    std::string xDed;
    core::Currency vDed;
};
class TDeducCollection : public TColecaoNFe<TDeducCollectionItem> {};

// Sugar-cane supply.
class TCana : public TGrupoNFe<TCana> {
public:
    // Harvest and reference month.
    std::string safra;
    std::string ref;
    TForDiaCollection fordia;
    double qTotMes = 0.0;
    double qTotAnt = 0.0;
    double qTotGer = 0.0;
    TDeducCollection deduc;
    core::Currency vFor;
    core::Currency vTotDed;
    core::Currency vLiqFor;
};

// ===========================================================================
// The document.

class TNFe {
public:
    // A new document: layout version unset (reads as 2), both addresses in
    // "BRASIL" (1058), every other value at its initial value.
    TNFe();
    TNFe(const TNFe& Source);
    TNFe& operator=(const TNFe& Source);

    TInfNFe infNFe;
    TIde Ide;
    TEmit Emit;
    TAvulsa Avulsa;
    TDest Dest;
    TRetirada Retirada;
    TEntrega Entrega;
    TautXMLCollection autXML;
    TDetCollection Det;
    TTotal Total;
    TTransp Transp;
    TCobr Cobr;
    TpagCollection pag;
    TInfAdic InfAdic;
    TExporta exporta;
    TCompra compra;
    TCana cana;
    TinfNFeSupl infNFeSupl;
    TSignature signature;
    TProcNFe procNFe;

    // Copies a whole document group by group; nothing is shared with Source.
    // The signature and the protocol keep their own field writers.
    void Assign(const TNFe& Source);

    // Fills this document from the invoice XML through the invoice reader
    // (defined with the reader, in dfeNFeR.cpp). The reader's exceptions
    // reach the caller; groups already filled keep their values.
    void SetXMLString(const std::string& AValue);
};

// An NFC-e sold to an unnamed consumer: no CNPJ or CPF, no foreign id and
// no address abroad. The writer leaves dest out for it and the reader, not
// finding dest, takes the consumer as a non-contributor; the local rules
// judge it the same way before anything is written.
bool NFCeSemDestinatario(const TNFe& NFe);

} // namespace nfe
