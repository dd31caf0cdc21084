// A consumer invoice (NFC-e) from start to end with the pdv libraries, built
// against the installed package (find_package(pdv)): configure the invoice
// component, fill one NFC-e, sign and validate it, send it (synchronously),
// query its status, print its receipt, cancel it and print the
// cancellation's receipt. The receipts go to a file port, in the Epson
// printer language.
//
//   exemplo_nfce --servicos INI --certificado PFX --senha SENHA --ac CA --cnpj CNPJ
//                [--numero N] [--schemas FOLDER] [--saida FOLDER]
//
// --servicos, --ac and --cnpj are what the test authority (autoridade_teste)
// prints; in production the built-in services INI and the system's CA bundle
// serve, and the CNPJ is the shop's, the one of its certificate. Every call
// is checked: the program stops at the first failure with exit status 1.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "core/Currency.h"
#include "core/DateTime.h"
#include "nfe/document/FscDFeException.h"
#include "nfe/document/dfeNFe.h"
#include "nfe/services/FscNFe.h"
#include "nfe/services/FscNFeConsulta.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/FscNFeWebServices.h"
#include "nfe/services/dfeEnvEventoNFe.h"
#include "receipt/FscNFeDANFeESCPOS.h"
#include "receipt/FscPosPrinter.h"

#ifndef PASTA_SCHEMAS
#define PASTA_SCHEMAS "Schemas"
#endif

using namespace nfe;
using core::Currency;

namespace {

// Stops the program with the step that failed.
void Exigir(bool ok, const std::string& passo) {
    if (!ok) throw std::runtime_error("falhou: " + passo);
}

// One NFC-e of one item paid in cash, as a São Paulo shop on the normal tax
// regime issues it. The fields below are those an NFC-e 4.00 needs; the
// access key, the QR code and the consultation address are made by the
// component when it signs.
void PreencherNFCe(TNFe& n, const std::string& cnpj, int numero, int codigo) {
    TIde& ide = n.Ide;
    ide.cUF = 35;                                  // São Paulo
    ide.cNF = codigo;                              // the key's random code (8 digits)
    ide.natOp = "VENDA AO CONSUMIDOR";
    ide.modelo = 65;
    ide.serie = 1;
    ide.nNF = numero;
    ide.dEmi = core::Now();
    ide.tpNF = TdfeTipoNFe::tnSaida;
    ide.idDest = TdfeDestinoOperacao::doInterna;
    ide.cMunFG = 3550308;                          // IBGE code of São Paulo city
    ide.tpImp = TdfeTipoImpressao::tiNFCe;
    ide.tpEmis = TdfeTipoEmissao::teNormal;
    ide.tpAmb = TdfeTipoAmbiente::taHomologacao;
    ide.finNFe = TdfeFinalidadeNFe::fnNormal;
    ide.indFinal = TdfeConsumidorFinal::cfConsumidorFinal;
    ide.indPres = TdfePresencaComprador::pcPresencial;
    ide.procEmi = TdfeProcessoEmissao::peAplicativoContribuinte;
    ide.verProc = "EXEMPLO 1.0";

    TEmit& e = n.Emit;
    e.CNPJCPF = cnpj;                              // must be the certificate's company
    e.xNome = "EMPRESA DE TESTE LTDA";
    e.xFant = "LOJA DE TESTE";
    e.EnderEmit.xLgr = "RUA DAS FLORES";
    e.EnderEmit.nro = "10";
    e.EnderEmit.xBairro = "CENTRO";
    e.EnderEmit.cMun = 3550308;
    e.EnderEmit.xMun = "SAO PAULO";
    e.EnderEmit.UF = "SP";
    e.EnderEmit.CEP = 1001000;
    e.IE = "110042490114";
    e.CRT = TdfeCRT::crtRegimeNormal;

    // Homologation: the first item's description is fixed by the rules.
    TDetCollectionItem& det = n.Det.Add();
    TProd& p = det.Prod;
    p.nItem = 1;
    p.cProd = "0001";
    p.cEAN = "SEM GTIN";
    p.cEANTrib = "SEM GTIN";
    p.xProd = "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
    p.NCM = "61091000";
    p.CFOP = "5102";
    p.uCom = "UN";
    p.qCom = Currency::FromInt(2);
    p.vUnCom = 10.5;
    p.vProd = Currency::FromInt(21);
    p.uTrib = "UN";
    p.qTrib = Currency::FromInt(2);
    p.vUnTrib = 10.5;
    p.IndTot = TdfeIndicadorTotal::itSomaTotalNFe;

    TImposto& imp = det.Imposto;
    imp.vTotTrib = Currency::FromDouble(6.3);
    imp.ICMS.CST = TdfeCSTIcms::cst00;
    imp.ICMS.modBC = TdfeDeterminacaoBaseIcms::dbiValorOperacao;
    imp.ICMS.vBC = Currency::FromInt(21);
    imp.ICMS.pICMS = Currency::FromInt(18);
    imp.ICMS.vICMS = Currency::FromDouble(3.78);
    imp.PIS.CST = TdfeCstPis::pis01;
    imp.PIS.vBC = Currency::FromInt(21);
    imp.PIS.pPIS = Currency::FromDouble(1.65);
    imp.PIS.vPIS = Currency::FromDouble(0.35);
    imp.COFINS.CST = TdfeCstCofins::cof01;
    imp.COFINS.vBC = Currency::FromInt(21);
    imp.COFINS.pCOFINS = Currency::FromDouble(7.6);
    imp.COFINS.vCOFINS = Currency::FromDouble(1.6);

    TICMSTot& t = n.Total.ICMSTot;
    t.vBC = Currency::FromInt(21);
    t.vICMS = Currency::FromDouble(3.78);
    t.vProd = Currency::FromInt(21);
    t.vPIS = Currency::FromDouble(0.35);
    t.vCOFINS = Currency::FromDouble(1.6);
    t.vNF = Currency::FromInt(21);
    t.vTotTrib = Currency::FromDouble(6.3);

    n.Transp.modFrete = TdfeModalidadeFrete::mfSemFrete;

    TpagCollectionItem& pg = n.pag.Add();
    pg.tPag = TdfeFormaPagamento::fpDinheiro;
    pg.vPag = Currency::FromInt(50);
    n.pag.vTroco = Currency::FromInt(29);
}

std::map<std::string, std::string> LerArgumentos(int argc, char** argv) {
    std::map<std::string, std::string> a = {
        {"--schemas", PASTA_SCHEMAS}, {"--saida", "saida-exemplo"}, {"--numero", "1"}};
    for (int i = 1; i + 1 < argc; i += 2) a[argv[i]] = argv[i + 1];
    for (const char* k : {"--servicos", "--certificado", "--senha", "--ac", "--cnpj"})
        if (a[k].empty()) throw std::runtime_error(std::string("falta o argumento ") + k);
    return a;
}

} // namespace

int main(int argc, char** argv) {
    try {
        auto arg = LerArgumentos(argc, argv);
        const std::string saida = std::filesystem::absolute(arg["--saida"]).string();
        std::filesystem::create_directories(saida);

        // ---- The component's settings.
        TFscNFe nfe;
        TConfiguracoesNFe& conf = nfe.Configuracoes();
        conf.Geral().SetModeloDF(TdfeModeloDF::moNFCe);
        conf.Geral().SetVersaoDF(TdfeVersaoDF::ve400);   // the layout the authorities accept
        conf.Geral().SetIdCSC("000001");                 // the shop's NFC-e security code and its id
        conf.Geral().SetCSC("CSC-DE-HOMOLOGACAO-0123456789");
        conf.WebServices().SetUF("SP");
        conf.WebServices().SetAmbiente(TdfeTipoAmbiente::taHomologacao);
        conf.WebServices().SetTimeOut(15000);
        // Dates carry the machine's time zone (WebServices().GetTimeZoneConf()
        // sets another), so the till's clock must be the shop's.
        conf.WebServices().SetPathCABundle(arg["--ac"]);     // production: leave empty (system CAs)
        conf.Certificados().SetArquivoPFX(arg["--certificado"]);
        conf.Certificados().SetSenha(arg["--senha"]);
        conf.Arquivos().SetIniServicos(arg["--servicos"]);   // production: leave empty (built-in INI)
        conf.Arquivos().SetPathSchemas(arg["--schemas"]);
        conf.Arquivos().SetPathSalvar(saida + "/soap");      // requests and replies
        conf.Arquivos().SetPathNFe(saida + "/nfe");          // <key>-nfe.xml
        conf.Arquivos().SetPathEvento(saida + "/eventos");
        conf.Arquivos().SetSalvar(true);
        nfe.OnGerarLog = [](const std::string& linha, bool& tratado) {
            std::cerr << "log: " << linha << "\n";
            tratado = false;   // failures still raise
        };

        // ---- The receipt printer on a file port, and the receipt layout.
        receipt::TFscPosPrinter impressora;
        impressora.SetModelo(receipt::TFscPosPrinterModelo::ppEscPosEpson);
        impressora.SetPorta("file:" + saida + "/cupons.prn");
        receipt::TFscNFeDANFeESCPOS danfe;
        danfe.SetPosPrinter(&impressora);
        danfe.SetFscNFe(&nfe);   // the component's printer link, both ways
        danfe.Sistema = "Exemplo";

        // ---- Fill, sign and validate.
        NotaFiscal& nota = nfe.NotasFiscais().Add();
        std::random_device aleatorio;
        PreencherNFCe(nota.NFe(), arg["--cnpj"], std::stoi(arg["--numero"]),
                      static_cast<int>(10000000 + aleatorio() % 90000000));
        nfe.NotasFiscais().Assinar();
        nfe.NotasFiscais().Validar();
        Exigir(!nota.XMLAssinado().empty(), "assinatura");
        std::cout << "chave " << nota.NumID() << "\n";

        // ---- Send: synchronous batch of one NFC-e, no printing yet.
        Exigir(nfe.Enviar(1, /*Imprimir=*/false, /*Sincrono=*/true), "envio");
        Exigir(nota.Confirmada(), "autorização (cStat " + std::to_string(nota.NFe().procNFe.cStat) + " " +
                                      nota.NFe().procNFe.xMotivo + ")");
        std::cout << "autorizada: protocolo " << nota.NFe().procNFe.nProt << "\n";

        // ---- Query its status.
        Exigir(nfe.Consultar(), "consulta");
        Exigir(nfe.WebServices().Consulta().cStat() == 100, "consulta: autorizada");
        std::cout << "consulta: " << nfe.WebServices().Consulta().cStat() << "\n";

        // ---- Print its receipt.
        danfe.ImprimirDANFE(&nota.NFe());

        // ---- Cancel it: the status query gives the protocol, then the event.
        Exigir(nfe.Cancelamento("Cancelamento por erro de digitacao do operador", 2), "cancelamento");
        Exigir(nfe.EventoNFe().Evento.Count() == 1 && nfe.EventoNFe().Evento.Items(0).RetInfEvento.cStat == 135,
               "evento de cancelamento registrado");
        std::cout << "cancelada: protocolo " << nfe.EventoNFe().Evento.Items(0).RetInfEvento.nProt << "\n";
        danfe.ImprimirEVENTO(&nota.NFe());

        Exigir(nfe.Consultar(), "consulta depois do cancelamento");
        Exigir(nfe.WebServices().Consulta().cStat() == 101, "consulta: cancelada");
        std::cout << "consulta: " << nfe.WebServices().Consulta().cStat() << "\n";

        const auto bytes = std::filesystem::file_size(saida + "/cupons.prn");
        Exigir(bytes > 0, "impressão");
        std::cout << "cupons: " << bytes << " bytes em " << saida << "/cupons.prn\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "exemplo_nfce: " << e.what() << "\n";
        return 1;
    }
}
