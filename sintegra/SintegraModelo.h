#pragma once
// Records of the Sintegra declaration and their typed lists. A caller fills
// them through the lists' `New` and the properties; the setters never refuse
// a value, a few of them only normalise it (digits only, letters and digits
// only, upper case). Every content check runs when the file is written.
//
// Properties without behaviour are public members named after the property;
// properties whose setter normalises are reached through GetX/SetX. Each
// record class is used through its interface type, a shared pointer named
// like the class with I in place of the leading T (INF for TNF), and keeps
// the fixed GUID of that interface as its identity.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sintegra/SintegraObjeto.h"

namespace sintegra {

// ---------------------------------------------------------------------------
// Company (registers 10 and 11)

class TEmpresa : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{E085C101-C691-4E6F-A85C-DA09FB5E8405}";

    std::string RazaoSocial;
    std::string Municipio;
    std::string Fax;
    std::string Responsavel;
    std::string Endereco;
    std::string Complemento;
    int32_t Numero = 0;              // 0 means none
    std::string Bairro;
    std::string CEP;
    bool ContribuinteIPI = false;
    bool SubstitutoTributario = false;

    const std::string& GetCNPJ() const { return FCNPJ; }
    void SetCNPJ(std::string_view valor) { FCNPJ = ApenasDigitos(valor); }
    const std::string& GetInscEstadual() const { return FInscEstadual; }
    void SetInscEstadual(std::string_view valor) { FInscEstadual = SomenteAlfaNumericos(valor); }
    const std::string& GetUF() const { return FUF; }
    void SetUF(std::string_view valor) { FUF = MaiusculasAscii(valor); }
    const std::string& GetFone() const { return FFone; }
    void SetFone(std::string_view valor) { FFone = ApenasDigitos(valor); }

private:
    std::string FCNPJ;
    std::string FInscEstadual;
    std::string FUF;
    std::string FFone;
};
using IEmpresa = std::shared_ptr<TEmpresa>;

// ---------------------------------------------------------------------------
// Lines of a document (registers 50, 51, 53, 54)

class TNFICMS : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{F8C8D13E-9F30-4316-A2CE-BB738CF863B1}";
    Currency Aliquota;
    int16_t CFOP = 0;
    Currency ValorTotal;
    Currency BaseICMS;
    Currency ValorICMS;
    Currency IsentasNTribut;
    Currency Outras;
};
using INFICMS = std::shared_ptr<TNFICMS>;

class TNFItem : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{81F347A8-5398-46E0-8125-9FE5E3044538}";
    int16_t CFOP = 0;
    std::string CST;
    int16_t NumItem = 0;
    std::string CodProduto;
    double Quantidade = 0.0;
    Currency ValorProduto;
    Currency Desconto;
    Currency BaseICMS;
    Currency BaseICMSST;
    Currency IPI;
    Currency Aliquota;
};
using INFItem = std::shared_ptr<TNFItem>;

class TNFIPI : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{99C19606-A345-49E7-8935-B0A6203305ED}";
    int16_t CFOP = 0;
    Currency Valor;
    Currency ValorIPI;
    Currency IsentaNTrib;
    Currency Outras;
};
using INFIPI = std::shared_ptr<TNFIPI>;

class TNFST : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{012F65C2-EE5A-4335-B53E-285722A3D346}";
    int16_t CFOP = 0;
    Currency BaseCalcICMSST;
    Currency ICMSRetido;
    Currency DespAcessoria;
};
using INFST = std::shared_ptr<TNFST>;

class TNFICMSLista : public TSintegraLista<TNFICMS> {
public:
    static constexpr std::string_view GUID = "{719351AC-591D-44DC-9A74-FA15A6041F68}";
};
using INFICMSLista = std::shared_ptr<TNFICMSLista>;

class TNFItemLista : public TSintegraLista<TNFItem> {
public:
    static constexpr std::string_view GUID = "{0D6C76B8-7979-460B-A247-0E31523A8954}";
};
using INFItemLista = std::shared_ptr<TNFItemLista>;

class TNFIPILista : public TSintegraLista<TNFIPI> {
public:
    static constexpr std::string_view GUID = "{94A15C05-7DE0-45F8-9EFF-BC86B04E19DE}";
};
using INFIPILista = std::shared_ptr<TNFIPILista>;

class TNFSTLista : public TSintegraLista<TNFST> {
public:
    static constexpr std::string_view GUID = "{6A4380F2-EC19-4C44-9A03-FD03862764F9}";
};
using INFSTLista = std::shared_ptr<TNFSTLista>;

// ---------------------------------------------------------------------------
// Document: an invoice (registers 50 to 54) or a transport document (70, 71)

class TNF : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{9E5AD819-C09B-4BC7-A917-B6C175215FCF}";

    // Creates the four empty line lists.
    TNF();
    bool PossuiListas() const override { return true; }

    TDateTime Data;
    int16_t Modelo = 0;
    int32_t Numero = 0;
    TTipoEmitente TipoEmitente = TTipoEmitente::tpeProprio;
    Currency Seguro;
    Currency Frete;
    Currency DespAcessoria;
    TSituacao Situacao = TSituacao::nfNormal;
    TModalidadeFrete ModFrete = TModalidadeFrete::mdfCIF;
    TDateTime CargaNFData;
    int16_t CargaNFModelo = 0;
    int32_t CargaNFNumero = 0;
    Currency CargaNFVlrTotal;

    const std::string& GetCNPJ() const { return fCNPJ; }
    void SetCNPJ(std::string_view valor) { fCNPJ = ApenasDigitos(valor); }
    const std::string& GetInscEstadual() const { return fInscEstadual; }
    void SetInscEstadual(std::string_view valor) { fInscEstadual = SomenteAlfaNumericos(valor); }
    const std::string& GetUF() const { return fUF; }
    void SetUF(std::string_view valor) { fUF = MaiusculasAscii(valor); }
    const std::string& GetSerie() const { return fSerie; }
    void SetSerie(std::string_view valor) { fSerie = MaiusculasAscii(valor); }
    const std::string& GetSubSerie() const { return fSubSerie; }
    void SetSubSerie(std::string_view valor) { fSubSerie = MaiusculasAscii(valor); }
    const std::string& GetCargaNFUF() const { return FCargaNFUF; }
    void SetCargaNFUF(std::string_view valor) { FCargaNFUF = MaiusculasAscii(valor); }
    const std::string& GetCargaNFCNPJ() const { return FCargaNFCNPJ; }
    void SetCargaNFCNPJ(std::string_view valor) { FCargaNFCNPJ = ApenasDigitos(valor); }
    const std::string& GetCargaNFInscEstadual() const { return FCargaNFInscEstadual; }
    void SetCargaNFInscEstadual(std::string_view valor) { FCargaNFInscEstadual = SomenteAlfaNumericos(valor); }
    const std::string& GetCargaNFSerie() const { return FCargaNFSerie; }
    void SetCargaNFSerie(std::string_view valor) { FCargaNFSerie = MaiusculasAscii(valor); }

    // The line lists. A setter shares the given list with its other
    // holders; given no list, it puts an empty one in place, so a document
    // always has its four lists.
    const INFICMSLista& GetNFICMS() const { return fNFICMS; }
    void SetNFICMS(INFICMSLista lista);
    const INFItemLista& GetNFItem() const { return fNFItem; }
    void SetNFItem(INFItemLista lista);
    const INFIPILista& GetNFIPI() const { return fNFIPI; }
    void SetNFIPI(INFIPILista lista);
    const INFSTLista& GetNFST() const { return fNFST; }
    void SetNFST(INFSTLista lista);

private:
    std::string fCNPJ;
    std::string fInscEstadual;
    std::string fUF;
    std::string fSerie;
    std::string fSubSerie;
    INFICMSLista fNFICMS;
    INFItemLista fNFItem;
    INFIPILista fNFIPI;
    INFSTLista fNFST;
    std::string FCargaNFUF;
    std::string FCargaNFCNPJ;
    std::string FCargaNFInscEstadual;
    std::string FCargaNFSerie;
};
using INF = std::shared_ptr<TNF>;

class TNFLista : public TSintegraLista<TNF> {
public:
    static constexpr std::string_view GUID = "{93242FA7-79B6-4584-8AE2-DE6585D680A9}";
    // Numbers of ICMS lines (not of documents) whose CFOP begins with 1, 2
    // or 3 (entries) and with 5, 6 or 7 (exits).
    int32_t GetTotalEntradas() const;
    int32_t GetTotalSaidas() const;
};
using INFLista = std::shared_ptr<TNFLista>;

// ---------------------------------------------------------------------------
// Fiscal-printer records (registers 60M, 60A, 60D, 60I, 60R)

class TCFICMS : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{EDEFBBD5-CFD3-45E4-BB64-9FCB0A500330}";
    std::string SitTributaria;
    Currency ValorAcumulado;
};
using ICFICMS = std::shared_ptr<TCFICMS>;

class TCFResumoDia : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{CDC656A0-5B10-4D40-B806-277473AB2F19}";
    std::string CodProduto;
    double QuantAcumulada = 0.0;
    Currency ValorAcumulado;
    Currency BaseCalcICMS;
    std::string SitTributaria = "0";
    // BaseCalcICMS × the rate read from SitTributaria / 100, computed on
    // every read.
    Currency GetValorICMS() const;
};
using ICFResumoDia = std::shared_ptr<TCFResumoDia>;

class TCFItem : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{3959B461-1EE9-4758-BC07-AFA2D8CFAF60}";
    int32_t COOCupom = 0;
    int32_t NumItem = 0;
    std::string CodProduto;
    double Quantidade = 0.0;
    Currency ValorUnitario;          // register 60I writes Quantidade × ValorUnitario
    Currency BaseICMS;
    std::string SitTributaria;
    // BaseICMS × the rate read from SitTributaria / 100, computed on every
    // read.
    Currency GetValorICMS() const;
};
using ICFItem = std::shared_ptr<TCFItem>;

class TCFICMSLista : public TSintegraLista<TCFICMS> {
public:
    static constexpr std::string_view GUID = "{C6B68871-908B-4CD7-BF4C-1AA16BA2CD71}";
    // Exact sum of the ValorAcumulado of the elements.
    Currency GetTotalValorAcumulado() const;
};
using ICFICMSLista = std::shared_ptr<TCFICMSLista>;

class TCFResumoDiaLista : public TSintegraLista<TCFResumoDia> {
public:
    static constexpr std::string_view GUID = "{82479ECB-009C-4DCA-A8EA-46168A9B42A4}";
    // Exact sum of the ValorAcumulado of the elements.
    Currency GetTotalAcumulado() const;
};
using ICFResumoDiaLista = std::shared_ptr<TCFResumoDiaLista>;

class TCFItemLista : public TSintegraLista<TCFItem> {
public:
    static constexpr std::string_view GUID = "{32BED6DE-668F-4EE9-984F-5F7DD2D91B56}";
};
using ICFItemLista = std::shared_ptr<TCFItemLista>;

class TCFReducao : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{1EA59280-823F-4149-81DA-5992AD482562}";

    // Creates the three empty lists.
    TCFReducao();
    bool PossuiListas() const override { return true; }

    TDateTime DataEmissao;
    std::string NumSerieEquip;
    int32_t NumSequencial = 0;
    TModDocumento ModDocFiscal = TModDocumento::modMaqRegistradora;
    int32_t COOInicial = 0;
    int32_t COOFinal = 0;
    int32_t ContReducaoZ = 0;
    int32_t ContReinicioOper = 0;
    Currency VendaBruta;
    Currency GTFinal;

    // As the line lists of TNF: shared when set, an empty one when given none.
    const ICFICMSLista& GetCFICMS() const { return fCFICMS; }
    void SetCFICMS(ICFICMSLista lista);
    const ICFResumoDiaLista& GetCFResumoDia() const { return fResumoDia; }
    void SetCFResumoDia(ICFResumoDiaLista lista);
    const ICFItemLista& GetCFItem() const { return fCFItem; }
    void SetCFItem(ICFItemLista lista);

private:
    ICFICMSLista fCFICMS;
    ICFResumoDiaLista fResumoDia;
    ICFItemLista fCFItem;
};
using ICFReducao = std::shared_ptr<TCFReducao>;

class TCFReducaoLista : public TSintegraLista<TCFReducao> {
public:
    static constexpr std::string_view GUID = "{5497071C-DC2B-4E69-90FB-354C041EB46F}";
};
using ICFReducaoLista = std::shared_ptr<TCFReducaoLista>;

class TCFResumoMes : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{A846B50C-E2A0-4B4A-887C-E30CD6DE0B46}";
    int16_t Mes = 0;
    int16_t ANo = 0;
    std::string CodProduto;
    double Quantidade = 0.0;
    Currency ValorAcumProduto;
    Currency ValorAcumICMS;          // the month's ICMS base (register 60R)
    std::string SitTributaria;
};
using ICFResumoMes = std::shared_ptr<TCFResumoMes>;

class TCFResumoMesLista : public TSintegraLista<TCFResumoMes> {
public:
    static constexpr std::string_view GUID = "{4AF3F1E1-F645-45EF-8A23-5F0437E93C58}";
};
using ICFResumoMesLista = std::shared_ptr<TCFResumoMesLista>;

// ---------------------------------------------------------------------------
// Model-02 invoices (registers 61 and 61R)

class TNFC : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{55AA430D-AC39-4FFC-B9EB-6F0E5E5989D2}";
    TDateTime DataEmissao;
    int32_t ModeloDoc = 0;
    int32_t NumInicial = 0;
    int32_t NumFinal = 0;
    Currency ValorTotal;
    Currency BaseICMS;
    Currency IsentasNTrib;
    Currency Outras;
    Currency Aliquota;

    const std::string& GetSerie() const { return fSerie; }
    void SetSerie(std::string_view valor) { fSerie = MaiusculasAscii(valor); }
    const std::string& GetSubSerie() const { return fSubSerie; }
    void SetSubSerie(std::string_view valor) { fSubSerie = MaiusculasAscii(valor); }
    // BaseICMS × Aliquota / 100, computed on every read.
    Currency GetValorICMS() const;

private:
    std::string fSerie;
    std::string fSubSerie;
};
using INFC = std::shared_ptr<TNFC>;

class TNFCLista : public TSintegraLista<TNFC> {
public:
    static constexpr std::string_view GUID = "{C235B185-A1EB-4AFB-AEE9-15AE857E1A85}";
};
using INFCLista = std::shared_ptr<TNFCLista>;

class TNFCResumoMes : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{DE7A9950-E87D-4755-9569-F5420E811649}";
    int16_t Mes = 0;
    int16_t Ano = 0;
    std::string CodProduto;
    double Quantidade = 0.0;
    Currency ValorBrutoProduto;
    Currency BaseCalcICMS;
    Currency Aliquota;
};
using INFCResumoMes = std::shared_ptr<TNFCResumoMes>;

class TNFCResumoMesLista : public TSintegraLista<TNFCResumoMes> {
public:
    static constexpr std::string_view GUID = "{9ED9097C-B06C-492E-BA79-D1618B5A2077}";
};
using INFCResumoMesLista = std::shared_ptr<TNFCResumoMesLista>;

// ---------------------------------------------------------------------------
// Products (75), inventory (74) and GNRE guides (55)

class TProduto : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{86306321-1EE9-442D-8585-D9B5B9187572}";
    TDateTime ValidadeInicial;
    TDateTime ValidadeFinal;
    std::string CodProduto;
    std::string CodNCM;
    std::string Descricao;
    std::string Unidade;
    Currency AliquotaIPI;
    Currency AliquotaICMS;
    Currency ReducaoBaseCalc;
    Currency BaseICMSST;
};
using IProduto = std::shared_ptr<TProduto>;

class TProdutoLista : public TSintegraLista<TProduto> {
public:
    static constexpr std::string_view GUID = "{7621A167-AB53-4CF2-8AB3-E538F4648E60}";
};
using IProdutoLista = std::shared_ptr<TProdutoLista>;

class TInventario : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{A9FD144C-BE79-4E13-A1E9-CB99D2626E4D}";
    TTipoPosse TipoPosse = TTipoPosse::tpo1;
    std::string UF;                  // stored as given, no upper-casing
    TDateTime DataInventario;
    std::string CodProduto;
    double Quantidade = 0.0;
    Currency ValorTotal;

    // "0" while TipoPosse is tpo1 (the informant's own goods in its own
    // possession have no other party); otherwise the digits of the CNPJ
    // last given. The digits are kept whatever TipoPosse is at the moment
    // of the call, so the order in which a caller sets the two never loses
    // the other party's CNPJ.
    std::string GetCNPJ() const;
    void SetCNPJ(std::string_view valor) { fCNPJ = ApenasDigitos(valor); }
    const std::string& GetInscEstadual() const { return fInscEstadual; }
    void SetInscEstadual(std::string_view valor) { fInscEstadual = SomenteAlfaNumericos(valor); }

private:
    std::string fCNPJ;
    std::string fInscEstadual;
};
using IInventario = std::shared_ptr<TInventario>;

class TInventarioLista : public TSintegraLista<TInventario> {
public:
    static constexpr std::string_view GUID = "{CD2F0EE7-C5BE-41E2-A9FB-E8839E9260CF}";
};
using IInventarioLista = std::shared_ptr<TInventarioLista>;

class TGNRE : public TSintegraObject {
public:
    static constexpr std::string_view GUID = "{4C944F8E-62A9-4DD6-AA39-BA7E6FBBA1A7}";
    int16_t MesRef = 0;
    int16_t AnoRef = 0;
    std::string NumConvenio;
    TDateTime Vencimento;
    TDateTime DataPagamento;
    int16_t Banco = 0;
    int16_t Agencia = 0;
    std::string NumeroGNRE;
    Currency Valor;

    const std::string& GetUFContribuinte() const { return fUFContribuinte; }
    void SetUFContribuinte(std::string_view valor) { fUFContribuinte = MaiusculasAscii(valor); }
    const std::string& GetUFFavorecido() const { return fUFFavorecido; }
    void SetUFFavorecido(std::string_view valor) { fUFFavorecido = MaiusculasAscii(valor); }

private:
    std::string fUFContribuinte;
    std::string fUFFavorecido;
};
using IGNRE = std::shared_ptr<TGNRE>;

class TGNRELista : public TSintegraLista<TGNRE> {
public:
    static constexpr std::string_view GUID = "{8DABFC2E-08BA-492C-9CD5-13C51C3D3F91}";
};
using IGNRELista = std::shared_ptr<TGNRELista>;

} // namespace sintegra
