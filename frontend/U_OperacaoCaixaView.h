#pragma once
// Qt view of the cash windows (cash-out, cash-in, opening of the day):
// binds the widgets to the window's controls and forwards the events to
// its handlers. RegisterCashWindows puts the three windows on the main
// window's menu.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "frontend/U_OperacaoCaixa.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class QAction;

namespace frontend {

class TFormOperacaoCaixaView : public QDialog {
public:
    // A close button of the window and its handler.
    struct TCloseButton {
        TSpeedButton* Button;
        std::function<void()> Click;
    };

    TFormOperacaoCaixaView(TFormOperacaoCaixa& form, std::vector<TCloseButton> closeButtons,
                           QWidget* parent = nullptr);
    ~TFormOperacaoCaixaView() override;

    // Pushes the window's control texts and focus to the widgets.
    void Sync();

    TFormOperacaoCaixa& Form() { return form_; }
    QLineEdit* TxtValor() const { return txtValor_; }
    QComboBox* CBPagamento() const { return cbPagamento_; }
    QLineEdit* EditOf(const std::string& controlName) const;
    QToolButton* SpConfirma() const { return spConfirma_; }
    QToolButton* ButtonOf(const std::string& controlName) const;
    QAction* N1() const { return n1_; }
    QAction* N2() const { return n2_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Run(const std::function<void()>& handler);

    TFormOperacaoCaixa& form_;
    QLineEdit* eData_ = nullptr;
    QLineEdit* eUsuario_ = nullptr;
    QComboBox* cbPagamento_ = nullptr;
    QLineEdit* txtValor_ = nullptr;
    QLineEdit* eCaixa_ = nullptr;
    QLineEdit* eLoja_ = nullptr;
    QLineEdit* eECF_ = nullptr;
    QToolButton* spConfirma_ = nullptr;
    std::vector<QToolButton*> closeButtons_;
    QAction* n1_ = nullptr;
    QAction* n2_ = nullptr;
    bool shown_ = false;
    bool closed_ = false;
};

// Opens the named cash window ("TForm_Sangria", "TForm_Suprimento",
// "TForm_Aberturadodia") modally over the main window; it is freed when it
// closes. A window that is already open is not opened again.
void OpenCashWindow(const std::string& name, TForm_Principal& main);

// Puts the three cash windows on the main window's menu (before the main
// window is created). The printer layer is the process's
// (platform::FiscalPrinters); its simulators keep their state in the folder
// of the setting EcfSimulador of pdv.ini, section [PDV] (default: the
// mapped C:\KROV\ECF_SIMULADOR).
void RegisterCashWindows();

} // namespace frontend
