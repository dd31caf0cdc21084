/*
 * Shows a cash form as a Qt dialog and keeps the two in step. Typed text goes into the form's
 * controls at every change; clicks and menu actions call the form's handlers through Run, which
 * then calls Sync to bring texts and focus back to the widgets. The form reaches the view through
 * two callbacks, one asking for a close and one for a refresh. The functions at the end build form
 * and view for a window name, run the dialog modally and register the windows. The view holds a
 * reference to the form, so the form has to outlive it.
 */
#include "frontend/U_OperacaoCaixaView.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/IniFile.h"
#include "core/Text.h"
#include "frontend/BEMA_AberturadoDia.h"
#include "frontend/BEMA_Suprimento.h"
#include "frontend/Settings.h"
#include "frontend/ufrmopfiscal.h"
#include "platform/ui/QtDialogs.h"

namespace frontend {

namespace {

// The length is passed along, so a zero byte inside the text does not cut it short.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Gives UTF-8 back, the inverse of Q, so widget texts and control texts can be compared byte by
// byte.
std::string S(const QString& s) {
    return s.toStdString();
}

// The control's name becomes the object name, which is what EditOf searches by. The parent owns
// the box.
QLineEdit* MakeEdit(QWidget* parent, const TEdit& control, bool readOnly) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(Q(control.Name));
    if (readOnly)
        platform::ShowAsReadOnly(*e);
    return e;
}

// Named after its control in the same way, for ButtonOf.
QToolButton* MakeButton(QWidget* parent, const TSpeedButton& control) {
    auto* b = new QToolButton(parent);
    b->setObjectName(Q(control.Name));
    b->setText(Q(control.Caption));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(96);
    return b;
}

} // namespace

// Reads captions, items and texts from the form, so FormCreate has to come first. FormShow is not
// called here but at the first showEvent.
TFormOperacaoCaixaView::TFormOperacaoCaixaView(TFormOperacaoCaixa& form, std::vector<TCloseButton> closeButtons,
                                               QWidget* parent)
    : QDialog(parent), form_(form) {
    setObjectName(Q(form.Name));
    setWindowTitle(Q(form.Caption));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    QMenu* menu = menuBar->addMenu("Operação");
    n1_ = menu->addAction(Q(form.N1.Caption));
    n1_->setObjectName("N1");
    n2_ = menu->addAction(Q(form.N2.Caption));
    n2_->setObjectName("N2");

    auto* title = new QLabel(Q(form.Caption), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 5);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);

    auto* fields = new QFormLayout();
    eData_ = MakeEdit(this, form.E_Data, true);
    eUsuario_ = MakeEdit(this, form.E_Usuario, false);
    eLoja_ = MakeEdit(this, form.E_Loja, true);
    eCaixa_ = MakeEdit(this, form.E_Caixa, true);
    eECF_ = MakeEdit(this, form.E_ECF, true);
    cbPagamento_ = new QComboBox(this);
    cbPagamento_->setObjectName(Q(form.CB_Pagamento.Name));
    cbPagamento_->setEditable(true);
    for (const std::string& item : form.CB_Pagamento.Items)
        cbPagamento_->addItem(Q(item));
    // Adding the first item to an empty combo box selects it. The selection is undone and the
    // form's own text put in, all before the signals are connected, so the form's text is not
    // overwritten by the first item.
    cbPagamento_->setCurrentIndex(-1);
    cbPagamento_->setEditText(Q(form.CB_Pagamento.Text));
    txtValor_ = MakeEdit(this, form.txtValor, false);
    txtValor_->setAlignment(Qt::AlignRight);
    QFont valueFont = txtValor_->font();
    valueFont.setPointSize(valueFont.pointSize() + 4);
    valueFont.setBold(true);
    txtValor_->setFont(valueFont);
    fields->addRow("Data:", eData_);
    fields->addRow("Usuário:", eUsuario_);
    fields->addRow("Loja:", eLoja_);
    fields->addRow("Caixa:", eCaixa_);
    fields->addRow("ECF:", eECF_);
    fields->addRow(form.Operacao() == TOperacaoCaixa::ocSangria ? "Forma de retirada:" : "Forma de pagamento:",
                   cbPagamento_);
    fields->addRow("Valor (R$):", txtValor_);
    layout->addLayout(fields);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    spConfirma_ = MakeButton(this, form.SpConfirma);
    buttons->addWidget(spConfirma_);
    for (const TCloseButton& cb : closeButtons) {
        QToolButton* b = MakeButton(this, *cb.Button);
        closeButtons_.push_back(b);
        buttons->addWidget(b);
        // The handler is copied because closeButtons ends with the constructor, while the
        // connection lives as long as the button.
        const auto click = cb.Click;
        connect(b, &QToolButton::clicked, this, [this, click] { Run(click); });
    }
    layout->addLayout(buttons);

    // Just the three editable controls report back; the read-only boxes change from the form's
    // side, through Sync.
    connect(eUsuario_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.E_Usuario.Text = S(t); });
    connect(txtValor_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.txtValor.Text = S(t); });
    connect(cbPagamento_, &QComboBox::editTextChanged, this,
            [this](const QString& t) { form_.CB_Pagamento.Text = S(t); });
    connect(spConfirma_, &QToolButton::clicked, this, [this] { Run([this] { form_.SpConfirmaClick(); }); });
    connect(n1_, &QAction::triggered, this, [this] { Run([this] { form_.N1Click(); }); });
    connect(n2_, &QAction::triggered, this, [this] { Run([this] { form_.N2Click(); }); });

    // Enter in an edit box moves the focus on; the value box filters keys.
    for (QWidget* w : {static_cast<QWidget*>(eUsuario_), static_cast<QWidget*>(cbPagamento_),
                       static_cast<QWidget*>(txtValor_)})
        w->installEventFilter(this);

    // Queued, so the close happens back in the event loop, after the handler that asked for it has
    // returned and Run has done its Sync. A direct call would run FormClose in the middle of that
    // handler.
    form_.OnCloseRequest = [this] {
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    };
    // Refreshes at once, so a handler's changes can show while it is still running.
    form_.OnControlsChanged = [this] { Sync(); };
    resize(460, 360);
    Sync();
}

// Both callbacks capture this view; clearing them keeps the form, which lives longer, from calling
// a destroyed object.
TFormOperacaoCaixaView::~TFormOperacaoCaixaView() {
    form_.OnCloseRequest = nullptr;
    form_.OnControlsChanged = nullptr;
}

// Knows the line edits alone: the name of the combo box, or an unknown one, gives null.
QLineEdit* TFormOperacaoCaixaView::EditOf(const std::string& controlName) const {
    for (QLineEdit* e : {eData_, eUsuario_, txtValor_, eCaixa_, eLoja_, eECF_})
        if (S(e->objectName()) == controlName)
            return e;
    return nullptr;
}

QToolButton* TFormOperacaoCaixaView::ButtonOf(const std::string& controlName) const {
    if (S(spConfirma_->objectName()) == controlName)
        return spConfirma_;
    for (QToolButton* b : closeButtons_)
        if (S(b->objectName()) == controlName)
            return b;
    return nullptr;
}

// Stops a std::exception here, so it does not travel up into Qt's event loop, and shows its
// message. Sync follows in both cases, so what the handler changed before failing is displayed
// too.
void TFormOperacaoCaixaView::Run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        platform::Dialogs().ShowException(e.what());
    }
    Sync();
}

void TFormOperacaoCaixaView::Sync() {
    auto set = [](QLineEdit* e, const std::string& text) {
        // An equal text is left alone, since setText would move the cursor to the end and drop the
        // undo history while the user is typing.
        if (S(e->text()) != text)
            e->setText(Q(text));
    };
    set(eData_, form_.E_Data.Text);
    set(eUsuario_, form_.E_Usuario.Text);
    set(txtValor_, form_.txtValor.Text);
    set(eCaixa_, form_.E_Caixa.Text);
    set(eLoja_, form_.E_Loja.Text);
    set(eECF_, form_.E_ECF.Text);
    if (S(cbPagamento_->currentText()) != form_.CB_Pagamento.Text)
        cbPagamento_->setEditText(Q(form_.CB_Pagamento.Text));
    // The combo box is tested apart because EditOf does not cover it. A name that matches no
    // widget leaves the focus where it is.
    QWidget* focus = nullptr;
    if (form_.FocusedControl == form_.CB_Pagamento.Name)
        focus = cbPagamento_;
    else
        focus = EditOf(form_.FocusedControl);
    if (focus)
        focus->setFocus();
}

void TFormOperacaoCaixaView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can receive several show events; the flag lets FormShow run at the first one alone.
    // The value box is focused after it, so this choice wins over a focus set in FormShow, and
    // Run's Sync applies it.
    if (!shown_) {
        shown_ = true;
        Run([this] {
            form_.FormShow();
            form_.SetFocus(form_.txtValor);
        });
    }
}

void TFormOperacaoCaixaView::closeEvent(QCloseEvent* event) {
    // FormClose runs once for this view, even if another close event arrives.
    if (!closed_) {
        closed_ = true;
        form_.FormClose();
    }
    QDialog::closeEvent(event);
}

bool TFormOperacaoCaixaView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true consumes the key, so Enter does not reach QDialog, which would press a
    // default button.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        focusNextChild();
        return true;
    }
    if (watched == txtValor_) {
        // Only typed characters meet the key filter: moves, Backspace,
        // Delete and the editing shortcuts (Ctrl+A, C, V, X, Z) stay the
        // box's own.
        const QString text = key->text();
        if (text.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const char16_t c = text.at(0).unicode();
        // Backspace arrives as character 8 and Delete as 127, both with a text, so the empty-text
        // test above does not let them through; this one does.
        if (c < 32 || c == 127)
            return false;
        // The form's filter takes the key by reference and refuses it by setting it to 0, and true
        // then swallows the key. For example "5" goes in as code 53 and reaches the box if k is
        // still not 0. A character beyond ASCII, such as "é" (233), goes in as 0 already.
        char k = c < 128 ? static_cast<char>(c) : 0;
        form_.txtValorKeyPress(k);
        return k == 0;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- opening

namespace {

// A template because closeButtons needs the concrete form type to reach its own buttons. A
// non-null global means the window exists already, and nothing is opened.
template <class TForm>
void OpenCash(TForm_Principal& main, TForm* global,
              std::function<std::vector<TFormOperacaoCaixaView::TCloseButton>(TForm&)> closeButtons) {
    if (global)
        return;
    TOperacaoCaixaServices services;
    services.Main = &main;
    // Declared before the view, hence destroyed after it: the view's destructor and the button
    // handlers still use the form.
    TForm form(services);
    form.FormCreate();
    TFormOperacaoCaixaView view(form, closeButtons(form));
    platform::ShowModalWindow(view, form.Name);
    // Covers a dialog that ended without a close event, so that FormClose is still called on the
    // form.
    if (!form.Freed())
        form.FormClose();
}

} // namespace

// Each window passes its own closing buttons, which appear after the confirm button in the order
// listed. An unknown name opens nothing.
void OpenCashWindow(const std::string& name, TForm_Principal& main) {
    if (name == "TForm_Sangria")
        OpenCash<TForm_Sangria>(main, Form_Sangria, [](TForm_Sangria& f) {
            return std::vector<TFormOperacaoCaixaView::TCloseButton>{{&f.SpSair, [&f] { f.SpSairClick(); }},
                                                                     {&f.SpeedButton1, [&f] { f.SpeedButton1Click(); }}};
        });
    else if (name == "TForm_Suprimento")
        OpenCash<TForm_Suprimento>(main, Form_Suprimento, [](TForm_Suprimento& f) {
            return std::vector<TFormOperacaoCaixaView::TCloseButton>{
                {&f.SpeedButton1, [&f] { f.SpeedButton1Click(); }}, {&f.SpeedButton4, [&f] { f.SpeedButton4Click(); }}};
        });
    else if (name == "TForm_Aberturadodia")
        OpenCash<TForm_Aberturadodia>(main, Form_Aberturadodia, [](TForm_Aberturadodia& f) {
            return std::vector<TFormOperacaoCaixaView::TCloseButton>{{&f.SpSair, [&f] { f.SpSairClick(); }}};
        });
}

void RegisterCashWindows() {
    const core::TIniFile ini(TPdvSettings::FileName());
    const std::string folder = core::Trim(ini.ReadString("PDV", "EcfSimulador", ""));
    // A missing or blank setting leaves the printer layer's default folder in place.
    if (!folder.empty())
        platform::SetFiscalPrinterFolder(folder);
    for (const char* name : {"TForm_Aberturadodia", "TForm_Suprimento", "TForm_Sangria"}) {
        // The callback keeps its own copy of the name, since it is called long after this loop has
        // ended.
        const std::string n = name;
        RegisterFrontendWindow(n, [n](TForm_Principal& main) { OpenCashWindow(n, main); });
    }
}

} // namespace frontend
