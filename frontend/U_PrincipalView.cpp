/*
 * Builds the Qt dialog for a TForm_Principal: a menu made from the form's window table, read-only
 * fields and a status line. Commands run from a Qt action to the form, and Sync then copies the
 * form's values back into the widgets. Closing runs the other way, from the form's OnCloseRequest
 * to accept(). The form is held by reference and must outlive the dialog.
 */
#include "frontend/U_PrincipalView.h"

#include <QAction>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QVBoxLayout>

#include "platform/ui/QtDialogs.h"

namespace frontend {

namespace {
// The bytes are taken as UTF-8, which the accented captions need, and the explicit size avoids a
// search for a terminator.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
} // namespace

TForm_PrincipalView::TForm_PrincipalView(TForm_Principal& form, QWidget* parent) : QDialog(parent), form_(form) {
    setObjectName("TForm_Principal");
    setWindowTitle(Q(form.Caption));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);

    std::map<std::string, QMenu*> menus;
    for (const auto& w : form_.Windows) {
        // The reference is to the map's own slot, null on first use, so the first window of a menu
        // creates it and later ones share it. Menus therefore stand in the bar in order of first
        // appearance, not in the map's alphabetical order.
        QMenu*& menu = menus[w.Menu];
        if (!menu)
            menu = menuBar->addMenu(Q(w.Menu));
        QAction* action = menu->addAction(Q(w.Caption));
        action->setObjectName(Q(w.Name));
        action->setEnabled(static_cast<bool>(w.Open));
        if (!w.Open)
            action->setToolTip("Não disponível nesta versão");
        // The lambda outlives this loop, so it captures its own copy of the name.
        const std::string name = w.Name;
        connect(action, &QAction::triggered, this, [this, name] {
            form_.OpenWindow(name);
            Sync();
        });
        actions_[w.Name] = action;
    }
    QAction* sair = menuBar->addAction(Q(form_.Sair1.Caption));
    sair->setObjectName("Sair1");
    connect(sair, &QAction::triggered, this, [this] { form_.Sair1Click(); });

    auto* title = new QLabel("Frente de Caixa", this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);

    auto* fields = new QFormLayout();
    user_ = new QLineEdit(this);
    user_->setObjectName("UserEdit");
    platform::ShowAsReadOnly(*user_);
    store_ = new QLineEdit(this);
    store_->setObjectName("StoreEdit");
    platform::ShowAsReadOnly(*store_);
    mode_ = new QLabel(this);
    family_ = new QLabel(this);
    fields->addRow("Usuário:", user_);
    fields->addRow("Loja:", store_);
    fields->addRow("Conexão:", mode_);
    fields->addRow("Impressora fiscal:", family_);
    layout->addLayout(fields);
    layout->addStretch(1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    status_ = new QLabel(this);
    status_->setObjectName("StatusLine");
    layout->addWidget(status_);

    // Queuing lets the call that asked to close return first; accept() runs later from the event
    // loop.
    form_.OnCloseRequest = [this] {
        QMetaObject::invokeMethod(this, [this] { accept(); }, Qt::QueuedConnection);
    };
    resize(560, 320);
    // Must come after all the widgets exist, because Sync dereferences each of them.
    Sync();
}

QAction* TForm_PrincipalView::ActionOf(const std::string& windowName) const {
    auto it = actions_.find(windowName);
    return it == actions_.end() ? nullptr : it->second;
}

void TForm_PrincipalView::Sync() {
    user_->setText(Q(form_.UserEdit.Text));
    store_->setText(Q(form_.StoreEdit.Text));
    const std::string mode = form_.ConnectionMode == "ON" ? "ON LINE (servidor)" : "OFF LINE (stand-alone)";
    mode_->setText(Q(mode + " - " + form_.ConnectionStatus));
    const std::string& f = form_.PrinterFamily;
    // Family "1" is shown as is, while "0" becomes "0 (não configurada)".
    family_->setText(Q(f == "1" || f == "2" || f == "3" ? f : f + " (não configurada)"));
    status_->setText(Q(form_.StatusText()));
}

} // namespace frontend
