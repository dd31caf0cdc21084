// autoridade_teste: the loopback test authority as a program of its own, for
// trying a program built on the libraries (the example in examples/nfce, or
// an integrator's own) without any real tax authority.
//
//   autoridade_teste [FOLDER]
//
// Serves, on an ephemeral port of 127.0.0.1, the São Paulo homologation
// services of NF-e and NFC-e 4.00 with the same checks as the tests: status,
// authorisation (synchronous and asynchronous) and its result, invoice status
// query, number-range voiding and events (cancellation and the others). It
// writes a services INI whose addresses lead to it into FOLDER (a new
// temporary folder when none is given), then prints, one a line:
//
//   porta=<port>
//   servicos=<the services INI>
//   certificado=<the client certificate, PKCS#12>
//   senha=<its password>
//   ac=<the CA that signed the server's and the client's certificates>
//   cnpj=<the client certificate's CNPJ: the issuer's CNPJ of the invoices>
//   pronto
//
// and serves until it gets SIGINT or SIGTERM. The certificates are the test
// PKI's, made in the build folder on first use. Loopback only.
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "tests/peers/AutorizacaoTestServer.h"
#include "tests/peers/EventoTestServer.h"
#include "tests/peers/SoapTestServer.h"
#include "tests/peers/TestPki.h"

namespace {

const std::string kPortal = "http://www.portalfiscal.inf.br/nfe/wsdl/";

struct Servico {
    const char* chave;     // key of the services INI
    const char* wsdl;      // after kPortal
    const char* operacao;  // SOAP action's operation
    const char* caminho;   // path on this server
};

const Servico kServicos[] = {
    {"NfeStatusServico_4.00", "NFeStatusServico4", "nfeStatusServicoNF", "/ws/NFeStatusServico4.asmx"},
    {"NfeAutorizacao_4.00", "NFeAutorizacao4", "nfeAutorizacaoLote", "/ws/NFeAutorizacao4.asmx"},
    {"NfeRetAutorizacao_4.00", "NFeRetAutorizacao4", "nfeRetAutorizacaoLote", "/ws/NFeRetAutorizacao4.asmx"},
    {"NfeConsultaProtocolo_4.00", "NFeConsultaProtocolo4", "nfeConsultaNF", "/ws/NFeConsultaProtocolo4.asmx"},
    {"NfeInutilizacao_4.00", "NFeInutilizacao4", "nfeInutilizacaoNF", "/ws/NFeInutilizacao4.asmx"},
    {"RecepcaoEvento_4.00", "NFeRecepcaoEvento4", "nfeRecepcaoEvento", "/ws/NFeRecepcaoEvento4.asmx"},
};

peers::ExigenciasSoap Exigencias(const Servico& s) {
    peers::ExigenciasSoap e;
    e.NamespaceServico = kPortal + s.wsdl;
    e.Acao = e.NamespaceServico + "/" + s.operacao;
    e.CNPJCliente = peers::TestPki::CNPJCliente;
    return e;
}

std::string IniServicos(const peers::TSoapTestServer& servidor) {
    std::string wsdl = "[WSDL_NFe]\n", acoes = "[SoapAction_NFe]\n", enderecos;
    for (const Servico& s : kServicos) {
        wsdl += std::string(s.chave) + "=" + kPortal + s.wsdl + "\n";
        acoes += std::string(s.chave) + "=" + kPortal + s.wsdl + "/" + s.operacao + "\n";
        enderecos += std::string(s.chave) + "=" + servidor.Url(s.caminho) + "\n";
    }
    // NFC-e addresses are only written into the invoice and its receipt:
    // nothing here serves them.
    return wsdl + "\n" + acoes + "\n" + "[NFe_SP_H]\nWSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\n" + enderecos +
           "\n[NFCe_SP_H]\nWSDL=WSDL_NFe\nSoapAction=SoapAction_NFe\n" + enderecos +
           "URL-QRCode_4.00=https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode\n"
           "URL-ConsultaNFCe_4.00=https://www.homologacao.nfce.fazenda.sp.gov.br/consulta\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "uso: autoridade_teste [PASTA]\n";
        return 2;
    }
    // The signals that end the program are taken by sigwait below; every
    // thread started from here on inherits the mask.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGINT);
    sigaddset(&sinais, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);

    try {
        std::string pasta;
        bool pastaPropria = false;
        if (argc == 2) {
            pasta = argv[1];
            std::filesystem::create_directories(pasta);
        } else {
            std::string modelo = (std::filesystem::temp_directory_path() / "autoridade-teste-XXXXXX").string();
            if (!mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp: " + modelo);
            pasta = modelo;
            pastaPropria = true;
        }
        pasta = std::filesystem::absolute(pasta).string();

        const peers::TestPki& pki = peers::TestPki::Obter();
        peers::TSoapTestServer servidor(pki.ServidorPem, pki.ServidorKey, pki.AcPem);
        servidor.RotaStatusServico(kServicos[0].caminho, Exigencias(kServicos[0]));
        peers::TAutorizacaoTeste autorizacao(servidor, kServicos[1].caminho, Exigencias(kServicos[1]),
                                             kServicos[2].caminho, Exigencias(kServicos[2]), pki.AcPem, "2");
        servidor.RotaConsultaProtocolo(kServicos[3].caminho, Exigencias(kServicos[3]));
        servidor.RotaInutilizacao(kServicos[4].caminho, Exigencias(kServicos[4]));
        auto roteiro = std::make_shared<peers::TRoteiroEventos>();
        roteiro->AcAssinatura = pki.AcPem;
        peers::RotaEventos(servidor, kServicos[5].caminho, Exigencias(kServicos[5]), roteiro);

        const std::string ini = pasta + "/servicos.ini";
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << IniServicos(servidor);

        std::cout << "porta=" << servidor.Porta() << "\n"
                  << "servicos=" << ini << "\n"
                  << "certificado=" << pki.ClientePfx << "\n"
                  << "senha=" << peers::TestPki::Senha << "\n"
                  << "ac=" << pki.AcPem << "\n"
                  << "cnpj=" << peers::TestPki::CNPJCliente << "\n"
                  << "pronto" << std::endl;

        int sinal = 0;
        sigwait(&sinais, &sinal);
        servidor.Parar();
        if (pastaPropria) std::filesystem::remove_all(pasta);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "autoridade_teste: " << e.what() << "\n";
        return 1;
    }
}
