// Authorised invoices as they come back from the authorities, one per shape
// that went wrong before: NF-e and NFC-e of layouts 3.10 and 4.00 from
// several states, each written by the issuer's model, signed, wrapped in
// nfeProc with the authority's protocol and loaded by the invoice
// component. Each one must:
//  - load and pass its layout's schema;
//  - break exactly the local rules of its row, checked at its own reception
//    time (the protocol's dhRecbto, seen from a station at -03:00), both on
//    the issuer's model and on the model read back;
//  - be rewritten with the authority's protocol as received and the
//    payments it carries, both signatures still verifying;
//  - fill a used memory stream with exactly its XML.
// Then the payment forms 15 to 22 read, written and printed, and a form
// outside the table refused on load with its value.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Currency.h"
#include "nfe/document/FscFuncoesGerais.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeNFeW.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/FscNFeRegrasNegocios.h"
#include "receipt/FscNFeDANFeESCPOS.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/nfe/services/ServicosTeste.h"
#include "tests/receipt/ReceiptTeste.h"

namespace nfe::teste {
namespace {

using core::Currency;

Currency Valor(double v) { return Currency::FromDouble(v); }

// An issuer's state as its invoices carry it.
struct TEstado {
    int cUF;
    const char* UF;
    int cMun;
    const char* xMun;
    const char* IE;
    int CEP;
};
const TEstado kSP{35, "SP", 3550308, "SAO PAULO", "110042490114", 1001000};
const TEstado kAM{13, "AM", 1302603, "MANAUS", "041458710", 69005010};
const TEstado kRS{43, "RS", 4314902, "PORTO ALEGRE", "2243658792", 90010000};
const TEstado kMT{51, "MT", 5103403, "CUIABA", "00130000019", 78005000};
const TEstado kPE{26, "PE", 2611606, "RECIFE", "032141840", 50010000};

// The station that checks the rules keeps Brasília's time.
constexpr const char* kFusoEstacao = "-03:00";

// One invoice of the table.
struct TNotaReal {
    const char* nome;
    int modelo;
    double versao;
    TEstado estado;
    // dhEmi as the issuer stamped it, and the authority's dhRecbto.
    const char* dhEmi;
    const char* dhRecbto;
    // What the issuer's system filled beyond the common invoice.
    std::function<void(TNFe&)> preencher;
    // The rule codes the invoice breaks at its reception time, in the order
    // of the check: any other code is a fault.
    std::vector<std::string> codigos;
    // The protocol carries Id="ID<nProt>" and the authority's signature.
    bool protocoloAssinado = false;
    // A change of the authorised text as it was stored (none: the text the
    // issuer's model wrote).
    std::function<std::string(std::string)> alterarTexto = nullptr;
};

void PrintTo(const TNotaReal& n, std::ostream* os) { *os << n.nome; }

// "2024-03-12T10:03:00-03:00" into the time and its offset.
void LerDataHora(const std::string& texto, core::TDateTime& data, std::string& fuso) {
    data = core::EncodeDateTime(std::stoi(texto.substr(0, 4)), std::stoi(texto.substr(5, 2)),
                                std::stoi(texto.substr(8, 2)), std::stoi(texto.substr(11, 2)),
                                std::stoi(texto.substr(14, 2)), std::stoi(texto.substr(17, 2)));
    fuso = texto.substr(19);
}

// The common invoice of the state: one item, ICMS 18 %, paid at once.
void PreencherNota(TNFe& n, const TNotaReal& c) {
    nfe_teste::Preencher(n, {c.modelo, c.versao, TdfeCRT::crtRegimeNormal});
    TIde& ide = n.Ide;
    ide.cUF = c.estado.cUF;
    ide.cMunFG = c.estado.cMun;
    ide.tpAmb = TdfeTipoAmbiente::taProducao;
    ide.cNF = 40213377;
    LerDataHora(c.dhEmi, ide.dEmi, ide.dEmiFuso);
    if (c.modelo == 55) {
        ide.dSaiEnt = ide.dEmi;
        ide.dSaiEntFuso = ide.dEmiFuso;
    }
    TenderEmit& e = n.Emit.EnderEmit;
    e.cMun = c.estado.cMun;
    e.xMun = c.estado.xMun;
    e.UF = c.estado.UF;
    e.CEP = c.estado.CEP;
    n.Emit.IE = c.estado.IE;
    if (c.modelo == 55) {
        TenderDest& d = n.Dest.EnderDest;
        d.cMun = c.estado.cMun;
        d.xMun = c.estado.xMun;
        d.UF = c.estado.UF;
        d.CEP = c.estado.CEP;
    }
    if (c.preencher) c.preencher(n);
}

// The authority's protocol of the key.
std::string Protocolo(const TNFe& n, const TNotaReal& c) {
    const std::string nProt = std::to_string(c.estado.cUF) + "1240000012345";
    const std::string id = c.protocoloAssinado ? " Id=\"ID" + nProt + "\"" : "";
    return "<protNFe versao=\"" + std::string(c.versao >= 4 ? "4.00" : "3.10") + "\"><infProt" + id +
           "><tpAmb>1</tpAmb><verAplic>" + c.estado.UF + "-NFE-2.4.1</verAplic><chNFe>" +
           SomenteDigitos(n.infNFe.ID) + "</chNFe><dhRecbto>" + c.dhRecbto + "</dhRecbto><nProt>" + nProt +
           "</nProt><digVal>" + n.signature.DigestValue +
           "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
}

// Every "<tag>value</tag>" value of the text, in order.
std::vector<std::string> Valores(const std::string& xml, const std::string& tag) {
    std::vector<std::string> r;
    const std::string abre = "<" + tag + ">", fecha = "</" + tag + ">";
    for (size_t p = xml.find(abre); p != std::string::npos; p = xml.find(abre, p + 1)) {
        const size_t f = xml.find(fecha, p);
        r.push_back(xml.substr(p + abre.size(), f - p - abre.size()));
    }
    return r;
}

// The settings of the authority that received it, at its reception time as
// the station's clock showed it.
TParametrosRegrasNegocios NoRecebimento(const TNFe& n) {
    TParametrosRegrasNegocios p;
    p.UFCodigo = n.Ide.cUF;
    p.Ambiente = n.Ide.tpAmb;
    p.FormaEmissao = TdfeTipoEmissao::teNormal;
    const int minutos = MinutosDoFuso(kFusoEstacao) - MinutosDoFuso(n.procNFe.dhRecbtoFuso);
    p.Agora = core::TDateTime(n.procNFe.dhRecbto.Value + minutos / 1440.0);
    p.AgoraFuso = kFusoEstacao;
    return p;
}

void ItemComST(TNFe& n) {
    TDetCollectionItem& d = n.Det.GetItem(0);
    d.Prod.CFOP = "5403";
    TICMS& i = d.Imposto.ICMS;
    i.CST = TdfeCSTIcms::cst10;
    i.modBCST = TdfeDeterminacaoBaseIcmsST::dbisMargemValorAgregado;
    i.pMVAST = Valor(40);
    i.vBCST = Valor(29.4);
    i.pICMSST = Valor(18);
    i.vICMSST = Valor(1.51);
    i.vBCFCPST = Valor(29.4);
    i.pFCPST = Valor(2);
    i.vFCPST = Valor(0.59);
    TICMSTot& t = n.Total.ICMSTot;
    t.vBCST = Valor(29.4);
    t.vST = Valor(1.51);
    t.vFCPST = Valor(0.59);
    t.vNF = Valor(23.1);
    n.pag.GetItem(0).vPag = Valor(23.1);
}

void Devolucao(TNFe& n) {
    n.Ide.natOp = "DEVOLUCAO DE COMPRA";
    n.Ide.finNFe = TdfeFinalidadeNFe::fnDevolucao;
    // The supplier's invoice being returned.
    std::string chave;
    GerarChaveNFe(chave, 35, 40213377, 55, 1, 4567, 1, core::EncodeDate(2022, 8, 30), nfe_teste::kCNPJDestinatario);
    n.Ide.NFref.Add().refNFe = SomenteDigitos(chave);
    TDetCollectionItem& d = n.Det.GetItem(0);
    d.Prod.CFOP = "5202";
    d.pDevol = Valor(100);
    d.vIPIDevol = Valor(2.1);
    TICMSTot& t = n.Total.ICMSTot;
    t.vIPIDevol = Valor(2.1);
    t.vNF = Valor(23.1);
    n.pag.GetItem(0).tPag = TdfeFormaPagamento::fpSemPagamento;
    n.pag.GetItem(0).vPag = Currency();
}

void Pagamento(TNFe& n, TdfeFormaPagamento forma) { n.pag.GetItem(0).tPag = forma; }

// The text with the NFe tag written bare, its namespace inherited from nfeProc.
std::string NFeSemAtributos(std::string xml) {
    const std::string tag = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">";
    const size_t p = xml.find(tag);
    return p == std::string::npos ? xml : xml.replace(p, tag.size(), "<NFe>");
}

std::string OutroCDV(std::string xml) {
    const size_t p = xml.find("<cDV>") + 5;
    xml[p] = xml[p] == '9' ? '0' : static_cast<char>(xml[p] + 1);
    return xml;
}

std::vector<TNotaReal> Notas() {
    using enum TdfeFormaPagamento;
    return {
        // From 4.00 every NF-e carries its payments (768 is for 3.10).
        {"nfe_400_sp_boleto", 55, 4.0, kSP, "2023-05-10T14:20:00-03:00", "2023-05-10T14:21:30-03:00",
         [](TNFe& n) { Pagamento(n, fpBoletoBancario); }, {}},
        // vNF of 4.00 adds the FCP retained by substitution and the IPI
        // returned.
        {"nfe_400_sp_icms_st_com_fcp", 55, 4.0, kSP, "2023-08-01T08:00:00-03:00", "2023-08-01T08:00:40-03:00",
         ItemComST, {}},
        {"nfe_400_mt_devolucao_com_ipi", 55, 4.0, kMT, "2022-09-14T16:40:00-04:00", "2022-09-14T16:41:05-04:00",
         Devolucao, {}},
        // An NFC-e of Manaus (-04:00) received three real minutes later,
        // seen from a station at -03:00.
        {"nfce_400_am_pix", 65, 4.0, kAM, "2024-02-06T09:15:00-04:00", "2024-02-06T10:18:00-03:00",
         [](TNFe& n) { Pagamento(n, fpPagamentoInstantaneo); }, {}},
        // An NFC-e of São Paulo's last summer time (-02:00).
        {"nfce_400_sp_horario_de_verao", 65, 4.0, kSP, "2019-01-15T10:15:00-02:00", "2019-01-15T10:18:00-02:00",
         nullptr, {}},
        // A 3.10 NF-e of Porto Alegre's summer time, leaving the next day.
        {"nfe_310_rs_horario_de_verao", 55, 3.1, kRS, "2018-01-10T23:30:00-02:00", "2018-01-10T23:31:00-02:00",
         [](TNFe& n) {
             n.pag.Clear();
             n.Ide.dSaiEnt = core::EncodeDateTime(2018, 1, 11, 7, 0, 0);
         },
         {}},
        {"nfe_400_sp_nfe_sem_atributos", 55, 4.0, kSP, "2023-05-10T14:20:00-03:00", "2023-05-10T14:21:30-03:00",
         nullptr, {}, false, NFeSemAtributos},
        // A rural producer issues with the CPF.
        {"nfe_400_mt_produtor_rural_cpf", 55, 4.0, kMT, "2023-03-02T11:00:00-04:00", "2023-03-02T11:00:20-04:00",
         [](TNFe& n) {
             n.Emit.CNPJCPF = nfe_teste::kCPFConsumidor;
             n.Emit.xNome = "JOAO DA SILVA";
             n.Emit.xFant.clear();
         },
         {}},
        // A stored text whose cDV no longer repeats the key's digit.
        {"nfe_400_sp_cdv_alterado", 55, 4.0, kSP, "2023-05-10T14:20:00-03:00", "2023-05-10T14:21:30-03:00",
         nullptr, {"253"}, false, OutroCDV},
        // Pernambuco signs its protocol, which carries an Id.
        {"nfe_400_pe_protocolo_assinado", 55, 4.0, kPE, "2024-04-22T09:00:00-03:00", "2024-04-22T09:00:02-03:00",
         [](TNFe& n) { Pagamento(n, fpPagamentoInstantaneoEstatico); }, {}, true},
    };
}

class NotasAutorizadas : public ::testing::TestWithParam<TNotaReal> {
protected:
    void SetUp() override {
        // The issuers' clocks are in their texts: the setting plays no part.
        nfe_teste::FixarFusoHorario();
        const double v = GetParam().versao;
        comp.Configuracoes().Arquivos().SetPathSchemas(std::string(PDV_SCHEMAS_DIR) +
                                                       (v >= 4 ? "/PL_009_V4/" : "/PL_008i2/"));
        comp.Configuracoes().Geral().SetVersaoDF(v >= 4 ? TdfeVersaoDF::ve400 : TdfeVersaoDF::ve310);
        comp.Configuracoes().WebServices().SetAmbiente(TdfeTipoAmbiente::taProducao);
    }
    void TearDown() override { ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema); }

    TFscNFe comp;
};

TEST_P(NotasAutorizadas, CarregaPassaNasRegrasEReescreveComoRecebida) {
    const TNotaReal& c = GetParam();

    // The issuer's model, written, signed and authorised.
    TNFe emitida;
    PreencherNota(emitida, c);
    if (c.modelo == 65) {
        TNFeW(emitida).GerarXml();
        emitida.infNFeSupl.qrCode = nfe_teste::QRCodeDeTeste(emitida.infNFe.ID);
        emitida.infNFeSupl.urlChave = "https://www.sefaz.am.gov.br/nfce/consulta";
    }
    const nfe_teste::TResultado escrita = nfe_teste::Escrever(emitida);
    ASSERT_TRUE(escrita.ok) << escrita.Alertas();
    const std::string assinado = RemoverDeclaracaoXML(nfe_teste::Assinar(escrita.xml));
    TNFe lida;
    lida.SetXMLString(assinado);
    emitida.signature.DigestValue = lida.signature.DigestValue;
    std::string autorizado = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"" +
                             std::string(c.versao >= 4 ? "4.00" : "3.10") +
                             "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + assinado + Protocolo(emitida, c) +
                             "</nfeProc>";
    if (c.protocoloAssinado) autorizado = nfe_teste::Assinador()->Assinar(autorizado, "protNFe", "infProt");
    if (c.alterarTexto) autorizado = c.alterarTexto(autorizado);
    const std::string protocolo = nfe_teste::Elemento(autorizado, "protNFe");

    // Loaded, and valid against its schema.
    ASSERT_TRUE(comp.NotasFiscais().LoadFromString(autorizado));
    NotaFiscal& nota = comp.NotasFiscais().Items(0);
    EXPECT_TRUE(nota.Confirmada());
    EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();

    // The rules at the reception time, on the model read and, where the
    // text is the one the issuer wrote, on the issuer's model.
    const TParametrosRegrasNegocios recebimento = NoRecebimento(nota.NFe());
    std::string erro;
    EXPECT_EQ(ValidarRegrasdeNegocios(nota.NFe(), recebimento, erro), c.codigos.empty());
    EXPECT_EQ(CodigosDasRegras(erro), c.codigos) << erro;
    if (!c.alterarTexto) {
        EXPECT_EQ(ValidarRegrasdeNegocios(emitida, recebimento, erro), c.codigos.empty());
        EXPECT_EQ(CodigosDasRegras(erro), c.codigos) << "modelo do emissor: " << erro;
    }

    // Rewritten from the model: the protocol as received, the payments as
    // they were, and both signatures still verify.
    const std::string reescrito = nota.GerarXML();
    EXPECT_EQ(nfe_teste::Elemento(reescrito, "protNFe"), protocolo);
    EXPECT_EQ(Valores(reescrito, "tPag"), Valores(autorizado, "tPag"));
    std::string msg;
    EXPECT_TRUE(nfe_teste::Assinador()->VerificarAssinatura(reescrito, msg, "infNFe")) << msg;
    if (c.protocoloAssinado) {
        EXPECT_TRUE(nfe_teste::Assinador()->VerificarAssinatura(reescrito, msg, "infProt")) << msg;
    }

    // A stream that held something else holds exactly the invoice.
    std::stringstream stream("<outro documento, mais longo que qualquer nota fiscal" + std::string(70000, '.') + ">");
    ASSERT_TRUE(nota.GravarStream(stream));
    EXPECT_EQ(stream.str(), nota.XMLOriginal());
    std::ostringstream saida;
    saida << "anterior";
    ASSERT_TRUE(nota.GravarStream(saida));
    EXPECT_EQ(saida.str(), nota.XMLOriginal());
}

INSTANTIATE_TEST_SUITE_P(Tabela, NotasAutorizadas, ::testing::ValuesIn(Notas()),
                         [](const auto& info) { return std::string(info.param.nome); });

// ---------------------------------------------------------------------------
// Payment forms of the later technical notes.

// An NFC-e of São Paulo paid in each of the forms 15 to 22.
void NFCeComAsFormasNovas(TNFe& n) {
    nfe_teste::Preencher(n, {65, 4.0, TdfeCRT::crtRegimeNormal});
    n.pag.Clear();
    for (TdfeFormaPagamento forma :
         {TdfeFormaPagamento::fpBoletoBancario, TdfeFormaPagamento::fpDepositoBancario,
          TdfeFormaPagamento::fpPagamentoInstantaneo, TdfeFormaPagamento::fpTransferenciaBancaria,
          TdfeFormaPagamento::fpProgramaFidelidade, TdfeFormaPagamento::fpPagamentoInstantaneoEstatico,
          TdfeFormaPagamento::fpCreditoEmLoja, TdfeFormaPagamento::fpPagamentoEletronicoNaoInformado}) {
        TpagCollectionItem& p = n.pag.Add();
        p.tPag = forma;
        p.vPag = Valor(2.5);
    }
    n.pag.GetItem(7).vPag = Valor(3.5);
    TNFeW(n).GerarXml();
    n.infNFeSupl.qrCode = nfe_teste::QRCodeDeTeste(n.infNFe.ID);
    n.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta";
}

TEST(FormasDePagamento, Codigos15a22LidosEscritosEImpressos) {
    nfe_teste::FixarFusoHorario();
    TNFe n;
    NFCeComAsFormasNovas(n);
    const nfe_teste::TResultado escrita = nfe_teste::Escrever(n);
    ASSERT_TRUE(escrita.ok) << escrita.Alertas();
    const std::vector<std::string> codigos = {"15", "16", "17", "18", "19", "20", "21", "22"};
    EXPECT_EQ(Valores(escrita.xml, "tPag"), codigos);
    std::string erros;
    EXPECT_TRUE(nfe_teste::AssinarEValidar(escrita.xml, 4.0, erros)) << erros;

    // Read by the component and written again: the same codes.
    TFscNFe comp;
    ASSERT_TRUE(comp.NotasFiscais().LoadFromString(nfe_teste::Assinar(escrita.xml)));
    NotaFiscal& nota = comp.NotasFiscais().Items(0);
    EXPECT_EQ(Valores(nota.GerarXML(), "tPag"), codigos);

    // Printed with their descriptions, each beside its amount (the QR code
    // and the consultation address as the invoice carries them).
    receipttest::ImpressoraGravada imp;
    receipt::TFscNFeDANFeESCPOS danfe;
    danfe.SetPosPrinter(&imp.Printer);
    danfe.MontarCupom(nota.NFe(), false);
    const std::vector<std::string> linhas = imp.Printer.Buffer().Linhas();
    std::string impresso;
    for (const std::string& l : linhas) impresso += l + "\n";
    const char* descricoes[] = {"Boleto Bancário",
                                "Depósito Bancário",
                                "PIX Dinâmico",
                                "Transferência/Carteira Digital",
                                "Fidelidade/Cashback/Créd. Virtual",
                                "PIX Estático",
                                "Crédito em Loja",
                                "Pag. Eletrônico não Informado"};
    for (size_t i = 0; i < std::size(descricoes); ++i) {
        const std::string valor = i == 7 ? "3,50" : "2,50";
        bool achada = false;
        for (const std::string& l : linhas)
            achada = achada || (l.find(descricoes[i]) != std::string::npos &&
                                l.size() >= valor.size() && l.compare(l.size() - valor.size(), valor.size(), valor) == 0);
        EXPECT_TRUE(achada) << descricoes[i] << "\n" << impresso;
    }
    EXPECT_EQ(impresso.find("Dinheiro"), std::string::npos) << impresso;

    // On a 58 mm roll (42 condensed columns) every amount stays on its line.
    imp.Printer.ColunasFonteNormal = 32;
    imp.Printer.Buffer().Clear();
    danfe.MontarCupom(nota.NFe(), false);
    int comValor = 0;
    for (const std::string& l : imp.Printer.Buffer().Linhas())
        for (const char* d : descricoes)
            if (l.find(d) != std::string::npos && l.find("2,50") != std::string::npos) ++comValor;
    EXPECT_EQ(comValor, 7);
}

TEST(FormasDePagamento, CodigoForaDaTabelaRecusadoNaCargaComSeuValor) {
    nfe_teste::FixarFusoHorario();
    TNFe n;
    nfe_teste::Preencher(n, {55, 4.0, TdfeCRT::crtRegimeNormal});
    const nfe_teste::TResultado escrita = nfe_teste::Escrever(n);
    ASSERT_TRUE(escrita.ok) << escrita.Alertas();
    const std::string boa = nfe_teste::Assinar(escrita.xml);
    std::string desconhecida = boa;
    desconhecida.replace(desconhecida.find("<tPag>01</tPag>"), 15, "<tPag>23</tPag>");

    TFscNFe comp;
    ASSERT_TRUE(comp.NotasFiscais().LoadFromString(boa));
    // Two invoices in one text, the second with the unknown form: the load
    // fails naming the tag and the value, and neither is added.
    try {
        comp.NotasFiscais().LoadFromString(boa + desconhecida);
        ADD_FAILURE() << "carregou tPag 23";
    } catch (const EFscNFeException& e) {
        EXPECT_NE(std::string(e.what()).find("Tag <tPag> com código desconhecido: 23"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(comp.NotasFiscais().Count(), 1);
    EXPECT_THROW(comp.NotasFiscais().Items(0).LerXML(desconhecida), EFscNFeException);
}

} // namespace
} // namespace nfe::teste
