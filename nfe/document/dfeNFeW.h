#pragma once
// XML writer of one NF-e (model 55) or NFC-e (model 65): walks the document
// model TNFe and writes every group of the invoice layout (versions 2.00,
// 3.00, 3.10 and 4.00, with the older branches below 2.00) through its own
// field writer TGerador.
//
// Writing never raises for the document's content: each problem (a field
// missing or too long, a code the checks refuse, a key that cannot be built)
// becomes one alert line in Gerador.ListaDeAlertas, the XML is always
// completed, and GerarXml answers false when at least one alert was raised.
//
// Writing changes the model in a few places, on purpose: the access key goes
// into infNFe.ID, its check digit into Ide.cDV and the numeric code used into
// Ide.cNF; below layout 3.10 Dest.indIEDest becomes inContribuinte; the ICMS
// writer stores the transfer and sharing CSTs it writes and the IPI writer
// stores "999" into an empty IPI.cEnq. A model read from a document keeps
// that document's Id (infNFe.IDLido): a key rebuilt from the fields that
// differs from it is an alert, since it changes a signed Id. Date-times are
// written with the UTC offset read with them, when there is one. What the
// document read holds that the generation leaves out or writes otherwise
// (infNFe.NaoGuardados) is one more alert line each, naming its path and
// what differs; and so is each value read that the writer's documented
// transformations change in this generation (the text options
// RetirarAcentos and RetirarEspacos, AjustarTagNro, NormatizarMunicipios,
// the recipient's name in the homologation environment, the address abroad:
// see Gerador.ValoresAjustados).
//
// The group writers are split over several files:
//   dfeNFeW.cpp            frame, access key, ide and NFref, parties and places
//   dfeNFeW_Itens.cpp      det, prod and the special product groups
//   dfeNFeW_Impostos.cpp   imposto, ICMS and the other tax groups
//   dfeNFeW_Fechamento.cpp totals, billing, payment, transport, closing groups
#include <string>
#include <string_view>

#include "nfe/document/dfeConversao.h"
#include "nfe/document/dfeGerador.h"
#include "nfe/document/dfeNFe.h"

namespace nfe {

namespace dfeNFeW {

// Options of the invoice writer (the field writer has options of its own,
// nfe::TGeradorOpcoes, reached through TNFeW::Gerador.Opcoes).
class TGeradorOpcoes {
public:
    // Address numbers of one or two digits are left-padded with zeros to 3.
    bool AjustarTagNro = true;
    // The IPI group is written also for items not taxed by IPI.
    bool GerarTagIPIparaNaoTributado = true;
    // GerarXml also fills the TXT form of the invoice.
    bool GerarTXTSimultaneamente = false;
    // Municipality names come from the files "MunIBGE-UF<code>.txt".
    bool NormatizarMunicipios = false;
    // When the Signature element is written.
    TdfeTagAssinatura GerarTagAssinatura = TdfeTagAssinatura::taSomenteSeAssinada;
    // Folder of the municipality files, put in front of the file name as it
    // is (so it ends with a path separator).
    std::string PathArquivoMunicipios;
    // State and SUFRAMA registrations are checked.
    bool ValidarInscricoes = false;
    // The service-list item of the ISSQN group is checked.
    bool ValidarListaServicos = false;
};

} // namespace dfeNFeW

class TNFeW {
public:
    // Namespace of the NF-e layout, written on NFe and nfeProc.
    static constexpr const char* NameSpaceNFe = "http://www.portalfiscal.inf.br/nfe";
    // The rules that write a value read otherwise, as Gerador.ValoresAjustados
    // names them (the options go by their own names).
    static constexpr const char* MotivoHomologacao = "ambiente de homologação";
    static constexpr const char* MotivoExterior = "endereço no exterior";

    // Keeps the document (not owned; it must outlive the writer).
    explicit TNFeW(TNFe& AOwner);
    virtual ~TNFeW() = default;
    TNFeW(const TNFeW&) = delete;
    TNFeW& operator=(const TNFeW&) = delete;

    // The field writer: XML and TXT buffers, alert list and its options.
    TGerador Gerador;
    // The document written.
    TNFe& NFe;
    dfeNFeW::TGeradorOpcoes Opcoes;
    // Set by GerarXml: true from layout 3.10 on; some rates and quantities
    // then use four decimals.
    bool Usar_tcDe4 = false;
    // Set by GerarXml: the layout version as written ("4.00").
    std::string Versao;

    // Writes the whole invoice into Gerador.ArquivoFormatoXML (and the TXT
    // form when asked). True when no alert was raised.
    bool GerarXml();
    // A rate field: four decimals and up to 7 characters from layout 3.10
    // (every rate the layout lets carry four), two decimals and up to 5
    // before it.
    void wTaxa(std::string_view ID, std::string_view TAG, int ocorrencias, core::Currency valor,
               std::string_view Descricao);
    // The digits of NFe.infNFe.ID followed by "-nfe.xml".
    std::string ObterNomeArquivo() const;

    // The group writers below are called by GerarXml in the order of the
    // layout. They are protected (not public) so that tests may reach single
    // groups through a derived class; item-level ones take the item's
    // zero-based position in NFe.Det.
protected:
    // ---- Frame and identification.
    void GerarGrupoInfNFe();
    void GerarGrupoIde();
    void GerarGrupoNFref();
    // One reference kind of NFref item i (zero-based in Ide.NFref).
    void GerarGrupoRefNFe(int i);
    void GerarGrupoRefNF(int i);
    void GerarGrupoRefNFP(int i);
    void GerarGrupoRefCTe(int i);
    void GerarGrupoRefECF(int i);
    void GerarGrupoInfNFeSupl();
    void GerarGrupoSignature();
    void GerarGrupoProtNFe();

    // ---- Issuer, recipient and places.
    void GerarGrupoEmit();
    void GerarGrupoEnderEmit();
    void GerarGrupoAvulsa();
    void GerarGrupoDest();
    // Writes enderDest and hands back the settled UF (for the IE check).
    void GerarGrupoEnderDest(std::string& UF);
    void GerarGrupoRetirada();
    void GerarGrupoEntrega();
    void GerarGrupoAutXML();
    // The UF, municipality name and municipality code to write for an
    // address: as given in Brazil (1058), "EX"/"EXTERIOR"/9999999 abroad;
    // the name normalised by BuscarNomeMunicipio.
    void NormatizarLocalidade(int cPais, const std::string& UF, const std::string& xMun, int cMun,
                              std::string& UFOut, std::string& xMunOut, int& cMunOut);
    // The official name of the municipality from the municipality file of
    // the UF, or xMun when the option is off, the file is missing or
    // unreadable, or the code is not found.
    std::string BuscarNomeMunicipio(const std::string& xMun, const std::string& UF, int cMun);
    // Notes (Gerador.RegistrarAjuste) what NormatizarLocalidade changed of
    // an address; called with the address's group open.
    void AnotarLocalidade(int cPais, const std::string& UF, const std::string& xMun, int cMun,
                          const std::string& UFOut, const std::string& xMunOut, int cMunOut);
    // The address number to write (AjustarNro under AjustarTagNro), the
    // padding noted; called with the address's group open.
    std::string Nro(const std::string& nro);

    // ---- Items.
    void GerarGrupoDet();
    void GerarGrupoProd(int i);
    void GerarGrupoNVE(int i);
    void GerarGrupoDI(int i);
    void GerarGrupoAdi(int i, int j);
    void GerarGrupoDetExport(int i);
    void GerarGrupoRastro(int i);

    // ---- Special product groups.
    void GerarGrupoVeicProd(int i);
    void GerarGrupoMed(int i);
    void GerarGrupoArma(int i);
    void GerarGrupoComb(int i);
    void GerarGrupoCIDE(int i);
    void GerarGrupoEncerrante(int i);
    void GerarGrupoICMSComb(int i);
    void GerarGrupoICMSInter(int i);
    void GerarGrupoICMSCons(int i);

    // ---- Taxes of an item.
    void GerarGrupoImposto(int i);
    void GerarGrupoICMS(int i);
    // Suffix of the normal-regime ICMS group name for the CST ("00", "10",
    // "Part", "ST" ...).
    std::string SufixoGrupoICMS(TdfeCSTIcms CST) const;
    void GerarGrupoIPI(int i);
    void GerarGrupoII(int i);
    void GerarGrupoISSQN(int i);
    void GerarGrupoPIS(int i);
    void GerarGrupoPISST(int i);
    void GerarGrupoCOFINS(int i);
    void GerarGrupoCOFINSST(int i);
    void GerarGrupoICMSUFDest(int i);
    void GerarGrupoImpostoDevol(int i);

    // ---- Totals, billing and payment.
    void GerarGrupoTotal();
    void GerarGrupoICMSTot();
    void GerarGrupoISSQNtot();
    void GerarGrupoRetTrib();
    void GerarGrupoCobr();
    void GerarGrupoFat();
    void GerarGrupoDup();
    void GerarGrupoPag();

    // ---- Transport.
    void GerarGrupoTransp();
    void GerarGrupoTransporta();
    void GerarGrupoRetTransp();
    void GerarGrupoVeicTransp();
    void GerarGrupoReboque();
    void GerarGrupoVol();
    // The seals of volume j (zero-based in Transp.Vol).
    void GerarGrupoLacres(int j);

    // ---- Additional information, export, purchase and sugar cane.
    void GerarGrupoInfAdic();
    void GerarGrupoObsCont();
    void GerarGrupoObsFisco();
    void GerarGrupoProcRef();
    void GerarGrupoExporta();
    void GerarGrupoCompra();
    void GerarGrupoCana();
    void GerarGrupoForDia();
    void GerarGrupoDeduc();

    // ---- Helpers shared by the group writers.
    // The layout version as a number (2 when unset).
    double VersaoDF() const { return NFe.infNFe.GetVersao(); }
    // The count alert "Número de ocorrências maior que o máximo permitido -
    // Máximo <maximo>" with the given ID, tag and description.
    void AlertaOcorrencias(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                           int maximo);
};

} // namespace nfe
