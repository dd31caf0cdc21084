// Two invoice components on two threads, each with its own time zone: every
// signed NFC-e carries its own component's offset in dhEmi and in the QR
// code, while the other thread signs invoices and calls the authority at the
// same time. The process-wide time-zone setting is left alone.
#ifdef PDV_COM_PEERS
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/Text.h"
#include "nfe/document/FscDFeFuncoes.h"
#include "nfe/document/dfeAuxiliar.h"
#include "nfe/services/FscNFeNotasFiscais.h"
#include "nfe/services/FscNFeStatusServico.h"
#include "nfe/services/FscNFeWebServices.h"
#include "tests/nfe/document/NFeTestBuilder.h"
#include "tests/nfe/services/LoopbackNFe.h"

namespace nfe::teste {
namespace {

constexpr int kNotasPorThread = 400;
// Every this many invoices the thread also calls the status service.
constexpr int kStatusACada = 20;

// The text of a hexadecimal string (either case).
std::string DeHex(const std::string& hex) {
    std::string r;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) r.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return r;
}

class FusoHorarioThreads : public LoopbackNFe {
protected:
    void SetUp() override {
        LoopbackNFe::SetUp();
        // The NFC-e section takes the status address of the NF-e one.
        std::string ini = IniServicos(*servidor);
        ini.insert(ini.find("[NFCe_SP_H]\n") + 12, "Usar=NFe_SP_H\n");
        EscreverArquivo(pasta / "servicos.ini", ini);
        servidor->RotaStatusServico(kCaminhoStatus4, ExigenciasStatus4());
        Preparar(comp, "-03:00");
        outro.Configuracoes().Assign(comp.Configuracoes());
        Preparar(outro, "-04:00");
        ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
        ObterTimeZoneConf().SetTimeZoneStr("+05:00");
    }
    void TearDown() override {
        LoopbackNFe::TearDown();
        ObterTimeZoneConf().SetModoDeteccao(TTimeZoneModoDeteccao::tzSistema);
    }

    static void Preparar(TFscNFe& c, const std::string& fuso) {
        TConfiguracoesNFe& conf = c.Configuracoes();
        conf.Geral().SetModeloDF(TdfeModeloDF::moNFCe);
        conf.Geral().SetIdCSC("1");
        conf.Geral().SetCSC("A1B2C3D4E5F6G7H8I9J0K1L2M3N4O5P6");
        conf.Arquivos().SetSalvar(false);
        TTimeZoneConf& tz = conf.WebServices().GetTimeZoneConf();
        tz.SetModoDeteccao(TTimeZoneModoDeteccao::tzManual);
        tz.SetTimeZoneStr(fuso);
    }

    // Signs kNotasPorThread NFC-e on the component; each one whose dhEmi or
    // QR-code date lacks the offset becomes a line of the result.
    static std::vector<std::string> Emitir(TFscNFe& c, const std::string& fuso, int primeiroNumero) {
        std::vector<std::string> erros;
        for (int i = 0; i < kNotasPorThread; ++i) {
            try {
                c.NotasFiscais().Clear();
                NotaFiscal& n = c.NotasFiscais().Add();
                nfe_teste::Preencher(n.NFe(), {65, 4.0, TdfeCRT::crtRegimeNormal});
                n.NFe().Emit.CNPJCPF = peers::TestPki::CNPJCliente;
                n.NFe().Ide.nNF = primeiroNumero + i;
                n.Assinar();
                const std::string dhEmi = TextoEntre(n.XMLAssinado(), "<dhEmi>", "</dhEmi>");
                const std::string dhQR = DeHex(Parametro(n.NFe().infNFeSupl.qrCode, "dhEmi"));
                if (!core::EndsText(fuso, dhEmi) || !core::EndsText(fuso, dhQR))
                    erros.push_back(std::to_string(n.NFe().Ide.nNF) + ": dhEmi " + dhEmi + ", QR " + dhQR);
                if (i % kStatusACada == 0 && !c.WebServices().StatusServico().Executar())
                    erros.push_back("status: " + c.WebServices().StatusServico().Msg());
            } catch (const std::exception& e) {
                erros.push_back(std::to_string(primeiroNumero + i) + ": " + e.what());
            }
        }
        return erros;
    }

    TFscNFe outro;
};

TEST_F(FusoHorarioThreads, CadaComponenteUsaOSeuFuso) {
    std::vector<std::string> errosA, errosB;
    std::thread a([&] { errosA = Emitir(comp, "-03:00", 1000); });
    std::thread b([&] { errosB = Emitir(outro, "-04:00", 5000); });
    a.join();
    b.join();
    EXPECT_TRUE(errosA.empty()) << errosA.size() << " notas; a primeira: " << errosA.front();
    EXPECT_TRUE(errosB.empty()) << errosB.size() << " notas; a primeira: " << errosB.front();
    // The process-wide setting was not touched by either component.
    EXPECT_EQ(ObterTimeZoneConf().GetTimeZoneStr(), "+05:00");
}

} // namespace
} // namespace nfe::teste
#endif
