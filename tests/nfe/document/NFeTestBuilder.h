#pragma once
// Shared fixture of the invoice writer's tests: a complete, valid invoice
// model for a given model (55/65), layout version and tax regime, the
// writing of its XML, its signature with a test certificate through the
// signing layer and its validation against the official schema of the
// layout.
//
// Every document built by Preencher is accepted by the schema of its layout
// as it is; a test changes or adds the groups it is about and checks that the
// writer and the schema still agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/document/dfeNFeW.h"
#include "platform/dfessl/DFeSSL.h"

#include <openssl/crypto.h>

namespace nfe_teste {

using namespace nfe;

// The combinations of the tables: model, layout version and regime.
struct TCombinacao {
    int modelo;
    double versao;
    TdfeCRT crt;
};

inline std::string NomeCombinacao(const TCombinacao& c) {
    std::string v = c.versao >= 4 ? "400" : c.versao >= 3 ? "310" : "200";
    return "mod" + std::to_string(c.modelo) + "_v" + v + (c.crt == TdfeCRT::crtSimplesNacional ? "_SN" : "_Normal");
}

// Every combination the layouts allow: the NFC-e exists from 3.10.
inline std::vector<TCombinacao> TodasAsCombinacoes() {
    std::vector<TCombinacao> r;
    for (double v : {2.0, 3.1, 4.0})
        for (int m : {55, 65})
            for (TdfeCRT crt : {TdfeCRT::crtRegimeNormal, TdfeCRT::crtSimplesNacional})
                if (!(m == 65 && v < 3)) r.push_back({m, v, crt});
    return r;
}

// Fixes a time-zone setting (the process-wide one unless another is given,
// such as an invoice component's) at -03:00, so the documents do not depend
// on the machine.
inline void FixarFusoHorario(TTimeZoneConf& tz = ObterTimeZoneConf()) {
    tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
    tz.SetTimeZoneStr("-03:00");
}

// A fixed access-key numeric code keeps the keys reproducible.
constexpr int kCodigoNumerico = 12345678;
// Issuer: the company of the test certificate.
constexpr const char* kCNPJEmitente = "06157250000116";
constexpr const char* kIESP = "110042490114";
constexpr const char* kCNPJDestinatario = "11222333000181";
constexpr const char* kCPFConsumidor = "11144477735";
constexpr int kSaoPaulo = 3550308;

inline core::TDateTime DataEmissao() { return core::EncodeDateTime(2017, 11, 19, 10, 15, 0, 0); }

// The 44 digits of a key ("NFe" prefix dropped).
inline std::string SomenteDigitosChave(const std::string& chave) {
    std::string r;
    for (char c : chave)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

// A valid QR-code text (layout 1 of the consultation URL) for the key.
inline std::string QRCodeDeTeste(const std::string& chave) {
    return "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
           "ConsultaQRCode.aspx?chNFe=" +
           SomenteDigitosChave(chave) + "&nVersao=100&tpAmb=2&dhEmi=" + std::string(50, 'A') +
           "&vNF=21.00&vICMS=3.78&digVal=" + std::string(56, 'B') + "&cIdToken=000001&cHashQRCode=" +
           std::string(40, 'C');
}

// Fills the model with a complete invoice of one item.
inline void Preencher(TNFe& nfe, const TCombinacao& c) {
    nfe.infNFe.SetVersao(c.versao);
    TIde& ide = nfe.Ide;
    ide.cUF = 35;
    ide.cNF = kCodigoNumerico;
    ide.natOp = "VENDA DE MERCADORIA";
    ide.indPag = TdfeIndicadorPagamento::ipVista;
    ide.modelo = c.modelo;
    ide.serie = 1;
    ide.nNF = 123;
    ide.dEmi = DataEmissao();
    if (c.modelo == 55) ide.dSaiEnt = DataEmissao();
    ide.tpNF = TdfeTipoNFe::tnSaida;
    ide.idDest = TdfeDestinoOperacao::doInterna;
    ide.cMunFG = kSaoPaulo;
    ide.tpImp = c.modelo == 65 ? TdfeTipoImpressao::tiNFCe : TdfeTipoImpressao::tiRetrato;
    ide.tpEmis = TdfeTipoEmissao::teNormal;
    ide.tpAmb = TdfeTipoAmbiente::taHomologacao;
    ide.finNFe = TdfeFinalidadeNFe::fnNormal;
    ide.indFinal = c.modelo == 65 ? TdfeConsumidorFinal::cfConsumidorFinal : TdfeConsumidorFinal::cfNao;
    ide.indPres = TdfePresencaComprador::pcPresencial;
    ide.procEmi = TdfeProcessoEmissao::peAplicativoContribuinte;
    ide.verProc = "PDV 1.0";

    TEmit& e = nfe.Emit;
    e.CNPJCPF = kCNPJEmitente;
    e.xNome = "EMPRESA DE TESTE LTDA";
    e.xFant = "LOJA DE TESTE";
    e.EnderEmit.xLgr = "RUA DAS FLORES";
    e.EnderEmit.nro = "10";
    e.EnderEmit.xBairro = "CENTRO";
    e.EnderEmit.cMun = kSaoPaulo;
    e.EnderEmit.xMun = "SAO PAULO";
    e.EnderEmit.UF = "SP";
    e.EnderEmit.CEP = 1001000;
    e.EnderEmit.fone = "(11) 3333-4444";
    e.IE = kIESP;
    e.CRT = c.crt;

    if (c.modelo == 55) {
        TDest& d = nfe.Dest;
        d.CNPJCPF = kCNPJDestinatario;
        d.xNome = "CLIENTE DE TESTE SA";
        d.EnderDest.xLgr = "AVENIDA PAULISTA";
        d.EnderDest.nro = "1000";
        d.EnderDest.xBairro = "BELA VISTA";
        d.EnderDest.cMun = kSaoPaulo;
        d.EnderDest.xMun = "SAO PAULO";
        d.EnderDest.UF = "SP";
        d.EnderDest.CEP = 1310100;
        d.indIEDest = TdfeindIEDest::inNaoContribuinte;
        d.Email = "cliente@example.com";
    }

    TDetCollectionItem& det = nfe.Det.Add();
    TProd& p = det.Prod;
    p.nItem = 1;
    p.cProd = "0001";
    p.xProd = "CAMISETA DE ALGODAO";
    p.NCM = "61091000";
    p.CFOP = "5102";
    p.uCom = "UN";
    p.qCom = core::Currency::FromInt(2);
    p.vUnCom = 10.5;
    p.vProd = core::Currency::FromInt(21);
    p.uTrib = "UN";
    p.qTrib = core::Currency::FromInt(2);
    p.vUnTrib = 10.5;
    p.IndTot = TdfeIndicadorTotal::itSomaTotalNFe;

    TImposto& imp = det.Imposto;
    imp.vTotTrib = core::Currency::FromDouble(6.3);
    if (c.crt == TdfeCRT::crtSimplesNacional) {
        imp.ICMS.CSOSN = TdfeCSOSNIcms::csosn102;
    } else {
        imp.ICMS.CST = TdfeCSTIcms::cst00;
        imp.ICMS.modBC = TdfeDeterminacaoBaseIcms::dbiValorOperacao;
        imp.ICMS.vBC = core::Currency::FromInt(21);
        imp.ICMS.pICMS = core::Currency::FromInt(18);
        imp.ICMS.vICMS = core::Currency::FromDouble(3.78);
    }
    imp.PIS.CST = TdfeCstPis::pis01;
    imp.PIS.vBC = core::Currency::FromInt(21);
    imp.PIS.pPIS = core::Currency::FromDouble(1.65);
    imp.PIS.vPIS = core::Currency::FromDouble(0.35);
    imp.COFINS.CST = TdfeCstCofins::cof01;
    imp.COFINS.vBC = core::Currency::FromInt(21);
    imp.COFINS.pCOFINS = core::Currency::FromDouble(7.6);
    imp.COFINS.vCOFINS = core::Currency::FromDouble(1.6);

    TICMSTot& t = nfe.Total.ICMSTot;
    if (c.crt != TdfeCRT::crtSimplesNacional) {
        t.vBC = core::Currency::FromInt(21);
        t.vICMS = core::Currency::FromDouble(3.78);
    }
    t.vProd = core::Currency::FromInt(21);
    t.vPIS = core::Currency::FromDouble(0.35);
    t.vCOFINS = core::Currency::FromDouble(1.6);
    t.vNF = core::Currency::FromInt(21);
    t.vTotTrib = core::Currency::FromDouble(6.3);

    nfe.Transp.modFrete = TdfeModalidadeFrete::mfSemFrete;

    if (c.versao >= 4 || c.modelo == 65) {
        TpagCollectionItem& pg = nfe.pag.Add();
        pg.tPag = TdfeFormaPagamento::fpDinheiro;
        pg.vPag = core::Currency::FromInt(21);
    }
}

// Preencher, then every group the layout of the version has, each with
// values (defined with the round-trip tests).
void PreencherCompleta(TNFe& nfe, const TCombinacao& c);

// The writer's result and its XML, with the alert lines joined for messages.
struct TResultado {
    bool ok = false;
    std::string xml;
    std::vector<std::string> alertas;
    std::string Alertas() const {
        std::string r;
        for (const auto& a : alertas) r += a + "\n";
        return r;
    }
    bool TemAlerta(const std::string& trecho) const {
        return std::any_of(alertas.begin(), alertas.end(),
                           [&](const std::string& a) { return a.find(trecho) != std::string::npos; });
    }
};

inline TResultado Escrever(TNFe& nfe, bool identar = false) {
    TNFeW w(nfe);
    w.Gerador.Opcoes.IdentarXML = identar;
    TResultado r;
    r.ok = w.GerarXml();
    r.xml = w.Gerador.ArquivoFormatoXML;
    r.alertas = w.Gerador.ListaDeAlertas;
    return r;
}

inline std::string ObterNomeArquivoDe(TNFe& nfe) {
    TNFeW w(nfe);
    return w.ObterNomeArquivo();
}

// ---------------------------------------------------------------------------
// Signing and schema validation.

inline std::string CaminhoSchema(const std::string& relativo) { return std::string(PDV_SCHEMAS_DIR) + "/" + relativo; }
inline std::string CaminhoCertificado(const std::string& nome) { return std::string(PDV_CERTS_DIR) + "/" + nome; }

// OpenSSL is left loaded at exit: its clean-up unloads the legacy provider
// while the provider's own context is still allocated, which the leak
// checker of the sanitizer builds would report. Runs before the first use.
inline const bool kOpenSSLSemLimpezaNaSaida = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    return true;
}();

// The signing layer loaded with the test certificate of the issuer.
struct TAssinador {
    platform::TDFeSSL ssl;
    TAssinador() {
        ssl.SetArquivoPFX(CaminhoCertificado("novo_cert_cnpj_06157250000116_senha_minhasenha.pfx"));
        ssl.SetSenha("minhasenha");
        // The documents are dated in the past, some tests fix the clock there.
        ssl.VerificarValidade = false;
    }
    platform::TDFeSSL* operator->() { return &ssl; }
};
inline TAssinador Assinador() { return TAssinador(); }

// Signs the infNFe of the document (also inside nfeProc).
inline std::string Assinar(const std::string& xml) { return Assinador()->Assinar(xml, "NFe", "infNFe"); }

// The schema of the layout (nfe_v*.xsd, or procNFe_v*.xsd for the
// authorised wrapper).
inline std::string SchemaDoLayout(double versao, bool procNFe = false) {
    const std::string raiz = procNFe ? "procNFe" : "nfe";
    if (versao >= 4) return CaminhoSchema("PL_009_V4/" + raiz + "_v4.00.xsd");
    if (versao >= 3.1) return CaminhoSchema("PL_008i2/" + raiz + "_v3.10.xsd");
    return CaminhoSchema("PL_006u/" + raiz + "_v2.00.xsd");
}

// Signs and validates; true when the schema accepts the signed document.
inline bool AssinarEValidar(const std::string& xml, double versao, std::string& erros, bool procNFe = false) {
    std::string assinado;
    try {
        assinado = Assinar(xml);
    } catch (const std::exception& e) {
        erros = std::string("falha ao assinar: ") + e.what();
        return false;
    }
    return Assinador()->Validar(assinado, SchemaDoLayout(versao, procNFe), erros);
}

// The text between the first <tag...> and its </tag>, both included.
inline std::string Elemento(const std::string& xml, const std::string& tag) {
    size_t a = xml.find("<" + tag + ">");
    if (a == std::string::npos) a = xml.find("<" + tag + " ");
    if (a == std::string::npos) a = xml.find("<" + tag + "/>");
    if (a == std::string::npos) return {};
    if (xml.compare(a, tag.size() + 3, "<" + tag + "/>") == 0) return "<" + tag + "/>";
    const size_t b = xml.find("</" + tag + ">", a);
    return b == std::string::npos ? std::string() : xml.substr(a, b + tag.size() + 3 - a);
}

// The text with the first occurrence of `de` replaced (a failure when it has
// none).
inline std::string Trocar(std::string s, const std::string& de, const std::string& para) {
    const size_t p = s.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos) s.replace(p, de.size(), para);
    return s;
}

inline size_t Contar(const std::string& s, const std::string& parte) {
    size_t n = 0;
    for (size_t p = s.find(parte); p != std::string::npos; p = s.find(parte, p + parte.size())) ++n;
    return n;
}

} // namespace nfe_teste
