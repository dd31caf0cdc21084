// A cash operation, or the login's finishing of a pending one, in a process
// of its own, for the tests that stop the program at a chosen point: there
// the process kills itself (SIGKILL), leaving the files, the printer and
// the database as a power cut or a killed program would.
//
//   cash_stop_child raiz=PASTA familia=1|2|3 operacao=SUPRIMENTO|SANGRIA|ABERTURA
//                   valor=V pagamento=P banco=CONEXAO modo=ON|OFF nome=BANCO
//                   parar=PONTO [entrada=1]
//
// PONTO is registro, comando, contadores, movimento, movimento-anotado or
// paf (TPontoCaixa); entrada=1 runs the login's finishing instead of a
// confirmation. The database password is the test server's
// (PDV_TEST_FB_PASSWORD). Exit
// status: killed by SIGKILL at the point; 0 when the point was not reached
// (the texts of the dialogs go to the standard output); 1 on a failure;
// 2 on bad arguments.
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "core/DateTime.h"
#include "core/Paths.h"
#include "frontend/BEMA_AberturadoDia.h"
#include "frontend/BEMA_Suprimento.h"
#include "frontend/U_DM.h"
#include "frontend/U_OperacaoCaixa.h"
#include "frontend/U_Principal.h"
#include "frontend/ufrmopfiscal.h"
#include "platform/ecf/Ecf.h"
#include "platform/ui/Dialogs.h"

using frontend::TPontoCaixa;

int main(int argc, char** argv) {
    std::map<std::string, std::string> a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "argumento inválido: %s\n", argv[i]);
            return 2;
        }
        a[arg.substr(0, eq)] = arg.substr(eq + 1);
    }
    const std::map<std::string, TPontoCaixa> pontos = {
        {"registro", TPontoCaixa::pcRegistroGravado},
        {"comando", TPontoCaixa::pcComandoRespondido},
        {"contadores", TPontoCaixa::pcContadoresAnotados},
        {"movimento", TPontoCaixa::pcMovimentoConfirmado},
        {"movimento-anotado", TPontoCaixa::pcMovimentoAnotado},
        {"paf", TPontoCaixa::pcRegistrosPAFConfirmados},
    };
    const auto ponto = pontos.find(a["parar"]);
    if (a["raiz"].empty() || ponto == pontos.end()) {
        std::fprintf(stderr, "faltam raiz= ou parar=\n");
        return 2;
    }

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    core::SetRootFolder(a["raiz"]);
    // The clock of the tests' cash harness.
    core::SetClock([] { return core::EncodeDateTime(2024, 5, 17, 14, 5, 9); });
    const TPontoCaixa parar = ponto->second;
    frontend::ObservarPontosCaixa([parar](TPontoCaixa p) {
        if (p == parar) {
            std::fflush(nullptr);
            std::raise(SIGKILL);
        }
    });

    try {
        platform::TDialogScript script;
        frontend::TDM dm;
        dm.SQLC.Params = {"DriverName=Interbase", "Database=" + a["banco"], "User_Name=sysdba", "Password=",
                          "RoleName=RoleName"};
        const char* senha = std::getenv("PDV_TEST_FB_PASSWORD");
        const std::string password = senha ? senha : "";
        dm.SQLC.PasswordProvider = [password] { return password; };
        dm.SQLC.Open();
        platform::TFiscalPrinters printers(a["raiz"] + "/ecf");
        const frontend::TBancoCaixa banco{a["modo"], a["nome"]};

        if (a["entrada"] == "1") {
            frontend::ConcluirOperacaoCaixaPendente(dm, script, &printers, banco);
        } else {
            frontend::TForm_Principal main(&script);
            main.PrinterFamily = a["familia"];
            main.ConnectionMode = a["modo"];
            main.ConnectionStatus = a["modo"] == "ON" ? "ON" : "OF";
            main.DatabaseName = a["nome"];
            main.CriptText = "CRIPT-TESTE";
            main.UserEdit.Text = "CAIXA";
            main.StoreEdit.Text = "001";
            const frontend::TOperacaoCaixaServices services{&script, &dm, &printers, &main};
            std::unique_ptr<frontend::TFormOperacaoCaixa> form;
            if (a["operacao"] == "SANGRIA")
                form = std::make_unique<frontend::TForm_Sangria>(services);
            else if (a["operacao"] == "SUPRIMENTO")
                form = std::make_unique<frontend::TForm_Suprimento>(services);
            else
                form = std::make_unique<frontend::TForm_Aberturadodia>(services);
            form->FormCreate();
            form->FormShow();
            script.Answer(platform::mrYes);
            form->txtValor.Text = a["valor"];
            form->CB_Pagamento.Text = a["pagamento"];
            form->SpConfirmaClick();
        }
        for (const std::string& t : script.Texts())
            std::printf("%s\n", t.c_str());
        dm.SQLC.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cash_stop_child: %s\n", e.what());
        return 1;
    }
    return 0;
}
