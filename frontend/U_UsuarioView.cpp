/*
 * Builds the Qt login dialog around a TForm_Usuario, which holds the state and the logic. Typed
 * text is copied into the form's edits as it changes; clicks, menu choices and Enter call the
 * form's handlers, after which Sync brings the panel, the mode text and the focus back to the
 * widgets. When the form wants to close, it asks through OnCloseRequest and the dialog closes from
 * the event loop. The form must outlive the dialog.
 */
#include "frontend/U_UsuarioView.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "frontend/U_PrincipalView.h"
#include "platform/ui/QtDialogs.h"

namespace frontend {

namespace {

// Form texts are UTF-8. The edit connections convert back with toStdString, which also gives
// UTF-8, so accented letters survive both ways.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The login picture: a click on it logs in.
class TClickLabel : public QLabel {
public:
    explicit TClickLabel(QWidget* parent) : QLabel(parent) {}
    std::function<void()> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // Tested because calling an empty std::function throws std::bad_function_call.
        if (OnClick)
            OnClick();
    }
};

// The rectangle starts at 4 and measures 132 by 102, which leaves 4 transparent pixels on each
// side of the 140 by 110 pixmap (4 + 132 + 4 and 4 + 102 + 4).
QPixmap LoginPicture() {
    QPixmap pix(140, 110);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x5f, 0x9f));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 132, 102), 14, 14);
    // Text is drawn with the pen, so one must be set again after NoPen removed the rectangle's
    // outline.
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(22);
    p.setFont(f);
    p.drawText(QRectF(4, 8, 132, 56), Qt::AlignCenter, "PDV");
    f.setPointSize(12);
    p.setFont(f);
    p.drawText(QRectF(4, 60, 132, 40), Qt::AlignCenter, "Entrar");
    return pix;
}

} // namespace

TForm_UsuarioView::TForm_UsuarioView(TForm_Usuario& form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName("TForm_Usuario");
    setWindowTitle(Q(form.Caption));

    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    QMenu* conexao = menuBar->addMenu("Conexão");
    QAction* n1 = conexao->addAction(Q(form.N1.Caption));
    n1->setObjectName("N1");
    QAction* n2 = conexao->addAction(Q(form.N2.Caption));
    n2->setObjectName("N2");
    conexao->addSeparator();
    QAction* n3 = conexao->addAction(Q(form.N3.Caption));
    n3->setObjectName("N3");
    QAction* sair1 = menuBar->addAction(Q(form.Sair1.Caption));
    sair1->setObjectName("Sair1");

    auto* header = new QLabel("Acesso ao sistema - Frente de Caixa", this);
    header->setObjectName("HeaderControl1");
    QFont hf = header->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 3);
    header->setFont(hf);
    layout->addWidget(header);

    panel1_ = new QFrame(this);
    panel1_->setObjectName("Panel1");
    panel1_->setFrameShape(QFrame::StyledPanel);
    auto* panelLayout = new QHBoxLayout(panel1_);
    panelLayout->addWidget(new QLabel("Modo de conexão:", panel1_));
    spON_ = new QToolButton(panel1_);
    spON_->setObjectName("SpON");
    spON_->setText(Q(form.SpON.Caption));
    spOFF_ = new QToolButton(panel1_);
    spOFF_->setObjectName("SpOFF");
    spOFF_->setText(Q(form.SpOFF.Caption));
    panelLayout->addWidget(spON_);
    panelLayout->addWidget(spOFF_);
    panelLayout->addStretch(1);
    layout->addWidget(panel1_);

    auto* body = new QHBoxLayout();
    auto* picture = new TClickLabel(this);
    picture->setObjectName("Image1");
    picture->setPixmap(LoginPicture());
    picture->setCursor(Qt::PointingHandCursor);
    picture->setToolTip("Entrar");
    // The member is a plain QLabel pointer; the local one keeps the derived type that OnClick
    // needs below.
    image1_ = picture;
    body->addWidget(picture);

    auto* fields = new QFormLayout();
    edit1_ = new QLineEdit(this);
    edit1_->setObjectName("Edit1");
    edit2_ = new QLineEdit(this);
    edit2_->setObjectName("Edit2");
    edit2_->setEchoMode(QLineEdit::Password);
    fields->addRow("Usuário:", edit1_);
    fields->addRow("Senha:", edit2_);
    mode_ = new QLabel(this);
    mode_->setObjectName("Modo");
    fields->addRow("Modo:", mode_);
    body->addLayout(fields, 1);
    layout->addLayout(body);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    spSair_ = new QToolButton(this);
    spSair_->setObjectName("SpSair");
    spSair_->setText(Q(form.SpSair.Caption));
    buttons->addWidget(spSair_);
    layout->addLayout(buttons);

    connect(edit1_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.Edit1.Text = t.toStdString(); });
    connect(edit2_, &QLineEdit::textChanged, this, [this](const QString& t) { form_.Edit2.Text = t.toStdString(); });
    connect(edit1_, &QLineEdit::returnPressed, this, [this] {
        // The form's handlers take the key by reference and may change it, so they get a local
        // variable whose final value is dropped.
        char key = KeyEnter;
        form_.Edit1KeyPress(key);
        Sync();
    });
    connect(edit2_, &QLineEdit::returnPressed, this, [this] {
        char key = KeyEnter;
        form_.Edit2KeyPress(key);
        Sync();
    });
    picture->OnClick = [this] {
        form_.Image1Click();
        Sync();
    };
    // Wraps a form call so that Sync follows it. The inner lambda copies h because the parameter
    // is gone when the signal fires.
    auto handler = [this](std::function<void()> h) {
        return [this, h] {
            h();
            Sync();
        };
    };
    connect(spON_, &QToolButton::clicked, this, handler([this] { form_.SpONClick(); }));
    connect(spOFF_, &QToolButton::clicked, this, handler([this] { form_.SpOFFClick(); }));
    connect(spSair_, &QToolButton::clicked, this, handler([this] { form_.SpSairClick(); }));
    connect(n1, &QAction::triggered, this, handler([this] { form_.N1Click(); }));
    connect(n2, &QAction::triggered, this, handler([this] { form_.N2Click(); }));
    connect(n3, &QAction::triggered, this, handler([this] { form_.N3Click(); }));
    connect(sair1, &QAction::triggered, this, handler([this] { form_.Sair1Click(); }));

    // The form may ask to close from inside one of its own handlers. The queued call waits for the
    // event loop, so that handler and the Sync after it finish before close() runs; Qt drops the
    // call if the dialog is destroyed first.
    form_.OnCloseRequest = [this] { QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection); };
    resize(520, 300);
    edit1_->setText(Q(form_.Edit1.Text));
    edit2_->setText(Q(form_.Edit2.Text));
    Sync();
}

TForm_UsuarioView::~TForm_UsuarioView() {
    // The callback captures this dialog, so the form must not keep it.
    form_.OnCloseRequest = nullptr;
}

// Looks up by name because FocusedControl holds a control's name. Any name but these three, SpSair
// for example, gives nullptr, and Sync then leaves the focus where it is.
QWidget* TForm_UsuarioView::WidgetOf(const std::string& controlName) const {
    if (controlName == form_.Edit1.Name)
        return edit1_;
    if (controlName == form_.Edit2.Name)
        return edit2_;
    if (controlName == form_.Image1.Name)
        return image1_;
    return nullptr;
}

void TForm_UsuarioView::Sync() {
    panel1_->setVisible(form_.Panel1.Visible);
    mode_->setText(UsuarioState().OnLineMode ? "ON LINE (servidor)" : "OFF LINE (stand-alone)");
    if (QWidget* w = WidgetOf(form_.FocusedControl))
        w->setFocus();
}

void TForm_UsuarioView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog can be shown again after being hidden; shown_ keeps FormShow to the first time.
    // Edit1 gets the focus after FormShow, so it wins over a focus set there.
    if (!shown_) {
        shown_ = true;
        form_.FormShow();
        form_.SetFocus(form_.Edit1);
        Sync();
    }
}

void TForm_UsuarioView::closeEvent(QCloseEvent* event) {
    // FormClose runs once, even if a further close event arrives.
    if (!closed_) {
        closed_ = true;
        form_.FormClose();
    }
    QDialog::closeEvent(event);
}

void TForm_UsuarioView::keyPressEvent(QKeyEvent* event) {
    // Esc does not close the login window; Enter is handled by the edits.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting the event ends it here. QDialog's own handling would reject the dialog on Esc
        // and press a default button on Enter.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ShowMainWindowModal(TForm_Principal& form, QWidget* parent) {
    TForm_PrincipalView view(form, parent);
    platform::ShowModalWindow(view, form.Name);
    // The view is destroyed on return while the form belongs to the caller, so no callback into
    // the view may stay behind.
    form.OnCloseRequest = nullptr;
}

} // namespace frontend
