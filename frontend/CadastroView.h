#pragma once
// Qt view of the register, set-up, message and help windows: one view
// class that a description of the window (TViewSpec) lays out, binding
// each widget to its toolkit-free control and forwarding the events to the
// window's handlers. Keys as in the cash windows: Enter in a field moves
// the focus on (along the window's chain when it has one), Tab moves it,
// Esc closes the window (message windows ignore it; the help window hands
// it to its handler). A window with its own Enter handling (help,
// messages) gets Enter before the focused button does. A data field keeps
// what is typed and hands it to its field when left (Tab, a click
// elsewhere, Enter); fields that cannot be typed in are greyed and out of
// the Tab order. A masked box with nothing typed takes the keys from its
// first position, however it is entered. Every way of closing asks the window first
// (FormCloseQuery). A page asked by a handler is shown once.
#include <QDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/Cadastro.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace frontend {

struct TRadioButton;

struct TViewSpec {
    struct TButton {
        TSpeedButton* Button{};
        std::function<void()> Click{};
    };
    struct TAction {
        TMenuItem* Item{};
        std::function<void()> Click{};
    };
    // A plain edit box: its label, a key-press handler (Enter by default
    // moves on), an optional input mask and a handler of text changes.
    struct TEditRow {
        std::string Label{};
        TEdit* Edit{};
        std::function<void(char&)> KeyPress{};
        std::string Mask{};
        bool Password = false;
        std::function<void()> Changed{};
    };
    struct TFieldRow {
        std::string Label{};
        TDBEdit* Edit{};
        std::function<void(char&)> KeyPress{};   // default: the window's Enter chain
    };
    struct TGrid {
        TDBGrid* Grid{};
        std::function<void(int recNo)> Select{};   // default: move the dataset
        std::function<void()> DblClick{};
        std::function<void(char&)> KeyPress{};
    };
    struct TPage {
        std::string Title{};
        std::vector<TEditRow> Edits{};
        std::vector<TFieldRow> Fields{};
        std::vector<TGrid> Grids{};
        std::vector<TLabel*> Labels{};
        std::vector<TRadioButton*> Radios{};
        std::vector<TButton> Buttons{};
        int Columns = 2;   // of the data fields
    };

    std::string Menu = "Operação";
    std::vector<TAction> Actions{};
    std::vector<TPage> Pages{};
    std::vector<TButton> Buttons{};   // the bottom row
    int* ActivePage = nullptr;      // 1-based, when the window switches pages
    // Key preview: the window sees keys before its controls.
    std::function<void(char&)> FormKeyPress{};
    std::function<void(int)> FormKeyDown{};
    bool EscCloses = true;
    std::function<void()> OnShow{};
    int Width = 640, Height = 420;
};

class TFormCadastroView : public QDialog {
public:
    TFormCadastroView(TFormCadastro& form, TViewSpec spec, QWidget* parent = nullptr);
    ~TFormCadastroView() override;

    // Pushes the controls' state to the widgets.
    void Sync();
    TFormCadastro& Form() { return form_; }
    // The widget of a control by its name (nullptr when none).
    QWidget* WidgetOf(const std::string& name) const;
    QLineEdit* EditOf(const std::string& name) const;
    QToolButton* ButtonOf(const std::string& name) const;
    QTableWidget* GridOf(const std::string& name) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Run(const std::function<void()>& handler);
    void SyncGrid(const TViewSpec::TGrid& g, QTableWidget* table);
    bool HandleKey(QObject* watched, int qtKey, const QString& text);
    // A masked box entered with nothing typed in it (focus, click): its
    // cursor goes to the first position, so that the digits typed fill the
    // mask from its start.
    void MaskedCursorToStart(QObject* watched);

    TFormCadastro& form_;
    TViewSpec spec_;
    std::map<std::string, QWidget*> widgets_;
    std::vector<std::pair<TViewSpec::TEditRow*, QLineEdit*>> edits_;
    std::vector<std::pair<TViewSpec::TFieldRow*, QLineEdit*>> fields_;
    std::vector<std::pair<TViewSpec::TGrid*, QTableWidget*>> grids_;
    std::vector<std::pair<TLabel*, QLabel*>> labels_;
    std::vector<std::pair<TRadioButton*, QRadioButton*>> radios_;
    std::vector<std::pair<TSpeedButton*, QToolButton*>> buttons_;
    QTabWidget* tabs_ = nullptr;
    bool syncing_ = false;
    // Set when a sync applied a handler's focus request.
    bool focusApplied_ = false;
    bool shown_ = false;
    bool closed_ = false;
};

// The view of a window of this family, laid out for its class.
std::unique_ptr<TFormCadastroView> MakeCadastroView(TFormCadastro& form, QWidget* parent = nullptr);

// Shows a window of this family modally over the active window, and runs
// its close handler when it is gone.
void ShowCadastroWindow(TFormCadastro& form);

// Puts the set-up, register, manager-access, help and message windows on
// the main window's menu and lets the windows show their children.
void RegisterCadastroWindows();

} // namespace frontend
