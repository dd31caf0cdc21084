/*
 * Builds a Qt dialog for a form object from a table of its controls and keeps the two in step.
 * MakeCadastroView picks the table by the form's dynamic type, and the constructor turns it into
 * widgets whose signals call the form's handlers through Run. Run calls the handler and then Sync,
 * which copies captions, texts, states, grid rows and focus requests from the form to the widgets,
 * so a handler need only change the form. While Sync copies, syncing_ is true, which lets slots
 * tell the copy's own signals from the user's. Keys and focus changes come in through eventFilter,
 * and the registrations at the end tie window names to modal opening.
 */
#include "frontend/CadastroView.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "frontend/BEMA_AdAliquotaTrib.h"
#include "frontend/BEMA_HorarioVerao.h"
#include "frontend/U_CFOPS.h"
#include "frontend/U_Help.h"
#include "frontend/U_Mensagem.h"
#include "frontend/U_NotaD.h"
#include "frontend/U_Transportadores.h"
#include "frontend/U_Usuariopdv.h"
#include "platform/ui/QtDialogs.h"

namespace frontend {

namespace {

// Form strings hold UTF-8. S gives UTF-8 back, so valid text survives the round trip unchanged,
// and Sync relies on this when it compares a widget's text with the form's.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string S(const QString& s) {
    return s.toStdString();
}

} // namespace

// The spec is moved into spec_ before any widget exists because slots and the edits_, fields_ and
// grids_ lists keep pointers to its elements. Its vectors must not grow or be replaced afterwards.
// The form is held by reference and must outlive the view.
TFormCadastroView::TFormCadastroView(TFormCadastro& form, TViewSpec spec, QWidget* parent)
    : QDialog(parent), form_(form), spec_(std::move(spec)) {
    setObjectName(Q(form.Name));
    setWindowTitle(Q(form.Caption));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // A QDialog has no menu bar of its own, so the layout is given one, which it places above the
    // rest of the content.
    if (!spec_.Actions.empty()) {
        auto* menuBar = new QMenuBar(this);
        layout->setMenuBar(menuBar);
        QMenu* menu = menuBar->addMenu(Q(spec_.Menu));
        for (auto& a : spec_.Actions) {
            QAction* action = menu->addAction(Q(a.Item->Caption));
            action->setObjectName(Q(a.Item->Name));
            // The handler is copied into the slot, which then needs nothing from the spec row it
            // came from.
            const auto click = a.Click;
            connect(action, &QAction::triggered, this, [this, click] { Run(click); });
        }
    }
    auto* title = new QLabel(Q(form.Caption), this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);

    // Shared by the page rows and the bottom row. Each button is entered twice: in buttons_ so
    // that Sync can refresh its state, and in widgets_ so that a focus request can find it by
    // name.
    auto makeButton = [this](QWidget* parentWidget, TViewSpec::TButton& b) {
        auto* w = new QToolButton(parentWidget);
        w->setObjectName(Q(b.Button->Name));
        w->setText(Q(b.Button->Caption));
        w->setToolButtonStyle(Qt::ToolButtonTextOnly);
        w->setMinimumWidth(84);
        const auto click = b.Click;
        connect(w, &QToolButton::clicked, this, [this, click] { Run(click); });
        buttons_.emplace_back(b.Button, w);
        // Names must be unique within a window: a second control with the same name would replace
        // the first here, and focus requests would reach only the later one.
        widgets_[b.Button->Name] = w;
        return w;
    };

    // A single page goes straight into the dialog's own layout with no tab bar. With two or more,
    // each page gets a host widget and a layout inside the tabs.
    if (spec_.Pages.size() > 1) {
        tabs_ = new QTabWidget(this);
        layout->addWidget(tabs_, 1);
    }
    for (auto& page : spec_.Pages) {
        QWidget* host = this;
        QVBoxLayout* pageLayout = layout;
        if (tabs_) {
            host = new QWidget(tabs_);
            pageLayout = new QVBoxLayout(host);
            tabs_->addTab(host, Q(page.Title));
        }
        if (!page.Edits.empty()) {
            auto* grid = new QGridLayout();
            int row = 0;
            for (auto& e : page.Edits) {
                auto* w = new QLineEdit(host);
                w->setObjectName(Q(e.Edit->Name));
                if (!e.Mask.empty())
                    w->setInputMask(Q(e.Mask));
                if (e.Password)
                    w->setEchoMode(QLineEdit::Password);
                w->installEventFilter(this);
                // Points into spec_, not at the loop variable's copy, so it stays valid for the
                // life of the view.
                TViewSpec::TEditRow* rowSpec = &e;
                // textEdited comes only from the user's typing, not from setText, so Sync's writes
                // do not return here. The form's text is updated before Changed runs, so that
                // handler already sees the new value.
                connect(w, &QLineEdit::textEdited, this, [this, rowSpec](const QString& t) {
                    rowSpec->Edit->Text = S(t);
                    if (rowSpec->Changed)
                        Run(rowSpec->Changed);
                });
                edits_.emplace_back(&e, w);
                widgets_[e.Edit->Name] = w;
                grid->addWidget(new QLabel(Q(e.Label), host), row, 0);
                grid->addWidget(w, row, 1);
                ++row;
            }
            pageLayout->addLayout(grid);
        }
        if (!page.Radios.empty()) {
            auto* box = new QGroupBox(host);
            auto* boxLayout = new QHBoxLayout(box);
            // The group is exclusive: checking one button unchecks the previous one, and both emit
            // toggled, so both Checked flags in the form are updated.
            auto* group = new QButtonGroup(box);
            for (TRadioButton* r : page.Radios) {
                auto* w = new QRadioButton(Q(r->Caption), box);
                w->setObjectName(Q(r->Name));
                group->addButton(w);
                boxLayout->addWidget(w);
                // Unlike textEdited, toggled also fires for setChecked from Sync. The guard keeps
                // that copy one-way, from form to widget.
                connect(w, &QRadioButton::toggled, this, [this, r](bool on) {
                    if (!syncing_)
                        r->Checked = on;
                });
                radios_.emplace_back(r, w);
                widgets_[r->Name] = w;
            }
            pageLayout->addWidget(box);
        }
        if (!page.Fields.empty()) {
            auto* grid = new QGridLayout();
            int i = 0;
            for (auto& f : page.Fields) {
                auto* w = new QLineEdit(host);
                w->setObjectName(Q(f.Edit->Name));
                w->installEventFilter(this);
                TViewSpec::TFieldRow* rowSpec = &f;
                // The box keeps what is typed; the field takes it when the
                // box is left (focus out, Enter) or the record saved.
                connect(w, &QLineEdit::textEdited, this, [this, rowSpec](const QString& t) {
                    // The typed text goes to Edit->Type, and the Sync that follows reads
                    // Edit->Text() back into the box. What the user sees is therefore what the
                    // form object holds.
                    Run([rowSpec, t] { rowSpec->Edit->Type(S(t)); });
                });
                fields_.emplace_back(&f, w);
                widgets_[f.Edit->Name] = w;
                // Each field takes two grid columns, label then box, and the rows fill from left
                // to right. With Columns = 3, field i = 4 gets r = 1 and c = 2, so its label is in
                // grid column 2 and its box in column 3. Columns must not be zero.
                const int r = i / page.Columns, c = (i % page.Columns) * 2;
                grid->addWidget(new QLabel(Q(f.Label), host), r, c);
                grid->addWidget(w, r, c + 1);
                ++i;
            }
            pageLayout->addLayout(grid);
        }
        for (TLabel* l : page.Labels) {
            auto* w = new QLabel(host);
            w->setObjectName(Q(l->Name));
            w->setWordWrap(true);
            // The Maximum vertical policy stops a wrapped label from growing beyond its size hint
            // and taking height from the grid. The text itself is filled in by Sync.
            w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
            labels_.emplace_back(l, w);
            widgets_[l->Name] = w;
            pageLayout->addWidget(w);
        }
        for (auto& g : page.Grids) {
            auto* table = new QTableWidget(host);
            table->setObjectName(Q(g.Grid->Name));
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setSelectionMode(QAbstractItemView::SingleSelection);
            // Cells are for display and row choice only; the next SyncGrid would overwrite text
            // changed in the table.
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->verticalHeader()->setVisible(false);
            table->horizontalHeader()->setStretchLastSection(true);
            table->installEventFilter(this);
            TViewSpec::TGrid* gridSpec = &g;
            // The row is -1 when the table loses its current cell, for example when it is emptied,
            // and there is then nothing to select. The syncing_ test ignores the selection that
            // SyncGrid sets itself; otherwise each Sync would start another Run.
            connect(table, &QTableWidget::currentCellChanged, this, [this, gridSpec](int row, int, int, int) {
                if (syncing_ || row < 0)
                    return;
                // Qt counts rows from 0 and the form from 1, so table row 4 becomes record 5.
                // Without a Select handler the dataset is moved directly, but only in dsBrowse. In
                // another state the record stays put, and the Sync after the handler moves the
                // highlight back to it.
                Run([gridSpec, row] {
                    if (gridSpec->Select)
                        gridSpec->Select(row + 1);
                    else if (gridSpec->Grid->DataSet &&
                             gridSpec->Grid->DataSet->State() == platform::TDataSetState::dsBrowse)
                        gridSpec->Grid->DataSet->SetRecNo(row + 1);
                });
            });
            connect(table, &QTableWidget::cellDoubleClicked, this, [this, gridSpec](int, int) {
                if (gridSpec->DblClick)
                    Run(gridSpec->DblClick);
            });
            grids_.emplace_back(&g, table);
            widgets_[g.Grid->Name] = table;
            pageLayout->addWidget(table, 1);
        }
        // A grid takes up the spare height by itself. Without one, this stretch does so, keeping
        // the controls at the top and the page's buttons at the bottom.
        if (page.Grids.empty())
            pageLayout->addStretch(1);
        if (!page.Buttons.empty()) {
            auto* row = new QHBoxLayout();
            for (auto& b : page.Buttons)
                row->addWidget(makeButton(host, b));
            row->addStretch(1);
            pageLayout->addLayout(row);
        }
    }
    if (!spec_.Buttons.empty()) {
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        for (auto& b : spec_.Buttons)
            row->addWidget(makeButton(this, b));
        layout->addLayout(row);
    }
    // The dialog filters its own events too, so a key that the focused child leaves unhandled and
    // passes up still reaches HandleKey.
    installEventFilter(this);
    if (spec_.FormKeyPress || spec_.FormKeyDown)
        platform::HandlesEnterItself(*this);
    // The close is queued, so a request made inside a handler waits for the event loop instead of
    // starting the close query in the middle of that handler. The queued call is dropped if the
    // view is destroyed first.
    form_.OnCloseRequest = [this] {
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    };
    resize(spec_.Width, spec_.Height);
    // The boxes, labels and grids are still empty at this point. This first copy fills them before
    // the window is shown and before OnShow runs.
    Sync();
}

// The hook captures this view, while the form lives on after it. Leaving it set would let a later
// close request call into a destroyed dialog.
TFormCadastroView::~TFormCadastroView() {
    form_.OnCloseRequest = nullptr;
}

// Returns null for an unknown name. The typed lookups below also return null when the name belongs
// to another kind of widget, so their callers must test the result.
QWidget* TFormCadastroView::WidgetOf(const std::string& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

QLineEdit* TFormCadastroView::EditOf(const std::string& name) const {
    return qobject_cast<QLineEdit*>(WidgetOf(name));
}

QToolButton* TFormCadastroView::ButtonOf(const std::string& name) const {
    return qobject_cast<QToolButton*>(WidgetOf(name));
}

QTableWidget* TFormCadastroView::GridOf(const std::string& name) const {
    return qobject_cast<QTableWidget*>(WidgetOf(name));
}

// Handlers called from a slot or an event go through here, because an exception must not escape
// into Qt's event loop. It is shown as a message instead. Sync runs after a failure as well, since
// the handler may have changed part of the form before it threw.
void TFormCadastroView::Run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        platform::Dialogs().ShowException(e.what());
    }
    Sync();
}

// Call this only while syncing_ is true: it changes the current cell, and the resulting signal
// would otherwise be taken for a choice by the user.
void TFormCadastroView::SyncGrid(const TViewSpec::TGrid& g, QTableWidget* table) {
    platform::TClientDataSet* ds = g.Grid->DataSet;
    if (!ds || !ds->Active()) {
        table->setRowCount(0);
        return;
    }
    // The columns set on the grid win. When none are set, the copy is filled with the dataset's
    // fields in order, each titled with its field name.
    std::vector<std::pair<std::string, std::string>> cols = g.Grid->Columns;
    if (cols.empty())
        for (int i = 0; i < ds->FieldCount(); ++i)
            cols.emplace_back(ds->Fields(i).FieldName, ds->Fields(i).FieldName);
    table->setColumnCount(static_cast<int>(cols.size()));
    QStringList titles;
    std::vector<int> index;
    for (const auto& [field, title] : cols) {
        titles << Q(title);
        const platform::TField* f = ds->FindField(field);
        // Positions are looked up once per column instead of once per cell. A column whose field
        // is absent from the dataset gets -1 and shows blank cells.
        index.push_back(f ? f->Index() : -1);
    }
    table->setHorizontalHeaderLabels(titles);
    const int rows = ds->DisplayRowCount();
    table->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (size_t c = 0; c < index.size(); ++c) {
            const auto format = g.Grid->Formats.find(cols[c].first);
            const std::string text =
                index[c] < 0 ? std::string()
                             : DisplayText(ds->ValueAt(r, index[c]), ds->Fields(index[c]).DataType,
                                           format == g.Grid->Formats.end() ? std::string() : format->second);
            // Existing items are reused and written only when their text differs, because this
            // runs after every handler, even for a single keystroke. The table owns the items
            // given to setItem.
            auto* item = table->item(r, static_cast<int>(c));
            if (!item)
                table->setItem(r, static_cast<int>(c), new QTableWidgetItem(Q(text)));
            else if (S(item->text()) != text)
                item->setText(Q(text));
        }
    if (rows > 0) {
        // RecNo counts from 1, so record 3 is table row 2. A position outside the rows shown, such
        // as RecNo 0, leaves the current cell as it was.
        const int current = ds->RecNo() - 1;
        if (current >= 0 && current < rows)
            table->setCurrentCell(current, 0);
    }
}

// Copies the form's state to the widgets. The order matters at the end: enabled and visible states
// are set before the focus request is applied, because Qt ignores setFocus on a disabled widget.
void TFormCadastroView::Sync() {
    syncing_ = true;
    // Equal text is not written again, because setText moves the cursor to the end and would
    // disturb someone typing in the middle of a box.
    auto setText = [](QLineEdit* w, const std::string& text) {
        if (S(w->text()) != text)
            w->setText(Q(text));
    };
    for (auto& [row, w] : edits_) {
        setText(w, row->Edit->Text);
        w->setEnabled(row->Edit->Enabled);
        w->setVisible(row->Edit->Visible);
    }
    for (auto& [row, w] : fields_) {
        setText(w, row->Edit->Text());
        // Fields the user cannot type in (a code, a row only browsed) are
        // greyed and left out of the Tab order, as in the cash windows.
        const bool readOnly = row->Edit->ReadOnly || !row->Edit->Editing();
        // The look is changed only when the box differs from the wanted state, so a sync that
        // alters nothing here leaves the box alone.
        if (w->isReadOnly() != readOnly || w->focusPolicy() != (readOnly ? Qt::NoFocus : Qt::StrongFocus))
            platform::SetReadOnlyLook(*w, readOnly);
        w->setEnabled(row->Edit->Enabled);
    }
    for (auto& [g, table] : grids_)
        SyncGrid(*g, table);
    for (auto& [l, w] : labels_) {
        w->setText(Q(l->Caption));
        w->setVisible(l->Visible);
    }
    // Qt refuses to uncheck the checked button of an exclusive group directly. The old button goes
    // off when the loop sets the new one; if no flag is set in the form, the button already
    // checked stays checked.
    for (auto& [r, w] : radios_)
        w->setChecked(r->Checked);
    for (auto& [b, w] : buttons_) {
        w->setEnabled(b->Enabled);
        w->setVisible(b->Visible);
    }
    // A page asked by a handler is shown once; after that the page stays
    // where the user puts it.
    if (tabs_ && spec_.ActivePage && *spec_.ActivePage >= 1 && *spec_.ActivePage <= tabs_->count())
        tabs_->setCurrentIndex(*spec_.ActivePage - 1);
    // Pages count from 1 and 0 means no request: a value of 2 shows tab index 1. A number out of
    // range is also cleared, so it cannot take effect later.
    if (spec_.ActivePage)
        *spec_.ActivePage = 0;
    // A handler's focus request is applied once: every keystroke in a field
    // syncs the window, and re-applying an old request would pull the focus
    // out of the field being typed in.
    if (QWidget* focus = WidgetOf(form_.FocusedControl)) {
        // The control may be on a page that is not showing, where it could not take the focus yet.
        // Its page is brought forward first, which also overrides a page requested through
        // ActivePage.
        if (tabs_)
            for (int i = 0; i < tabs_->count(); ++i)
                if (tabs_->widget(i)->isAncestorOf(focus))
                    tabs_->setCurrentIndex(i);
        // This can send a FocusOut to the box being left while syncing_ is still true, a case that
        // eventFilter handles separately. focusApplied_ then tells HandleKey that Enter must not
        // move the focus again.
        focus->setFocus();
        focusApplied_ = true;
    }
    form_.FocusedControl.clear();
    syncing_ = false;
}

// A dialog can receive several show events, so shown_ limits OnShow and the raising of the window
// to the first one.
void TFormCadastroView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        if (spec_.OnShow)
            Run(spec_.OnShow);
        raise();
        activateWindow();
    }
}

// Asks the form before closing. canClose starts as true, so a query that leaves it alone lets the
// window close. closed_ keeps the query and FormClose from running again if another close event
// arrives.
void TFormCadastroView::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        bool canClose = true;
        Run([&] { form_.FormCloseQuery(canClose); });
        if (!canClose) {
            // The window stays open, so the pending request is withdrawn. Left set, it would stop
            // Enter from moving the focus in HandleKey.
            form_.CloseRequested = false;
            event->ignore();
            return;
        }
        closed_ = true;
        form_.FormClose();
    }
    QDialog::closeEvent(event);
}

// Returns true when the key is used up and the widget must not see it. The order of the tests
// gives the priority: Escape, then Enter for forms with their own key handlers, then grid keys,
// then Enter in an edit or field.
bool TFormCadastroView::HandleKey(QObject* watched, int qtKey, const QString& text) {
    const bool enter = qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
    // FormKeyDown takes precedence, and EscCloses counts only without it. The key is consumed even
    // when neither applies, so QDialog's own reject on Escape does not run.
    if (qtKey == Qt::Key_Escape) {
        if (spec_.FormKeyDown)
            Run([this] { spec_.FormKeyDown(KeyEscape); });
        else if (spec_.EscCloses)
            Run([this] { form_.Close(); });
        return true;
    }
    // The key passes through FormKeyPress by reference, and setting it to 0 there means it is used
    // up, so FormKeyDown is skipped. Since this returns early, the edit and field handlers below
    // are not reached by Enter in such forms.
    if (enter && (spec_.FormKeyPress || spec_.FormKeyDown)) {
        Run([this] {
            char k = KeyEnter;
            if (spec_.FormKeyPress)
                spec_.FormKeyPress(k);
            if (k != 0 && spec_.FormKeyDown)
                spec_.FormKeyDown(KeyEnter);
        });
        return true;
    }
    for (auto& [g, table] : grids_) {
        if (watched != table || text.isEmpty() || !g->KeyPress)
            continue;
        // Control characters and other unprintable keys are left to the table, which needs them
        // for its own navigation.
        if (!enter && !text.at(0).isPrint())
            return false;
        // The handler takes a single char, so only ASCII passes unchanged: 'A' (65) stays 'A',
        // while 'é' (233) arrives as '?'.
        const char16_t c = text.at(0).unicode();
        char k = enter ? KeyEnter : (c < 128 ? static_cast<char>(c) : '?');
        Run([&] { g->KeyPress(k); });
        return true;
    }
    if (!enter)
        return false;
    // Cleared before the handlers run. The Sync inside Run sets it again if a handler asked for a
    // focus, and the test at the end uses it to decide whether to move on.
    focusApplied_ = false;
    bool handled = false;
    for (auto& [row, w] : edits_)
        if (watched == w) {
            Run([&] {
                char k = KeyEnter;
                if (row->KeyPress)
                    row->KeyPress(k);
            });
            handled = true;
        }
    for (auto& [row, w] : fields_)
        if (watched == w) {
            // The typed text is committed first, so the key handler works with the field's new
            // value. If Commit throws, the key handler is skipped and Run shows the message. A
            // field without a KeyPress of its own falls back to the form's shared FieldKeyPress,
            // which gets the field's name.
            Run([&] {
                row->Edit->Commit();
                char k = KeyEnter;
                if (row->KeyPress)
                    row->KeyPress(k);
                else
                    form_.FieldKeyPress(row->Edit->Name, k);
            });
            handled = true;
        }
    // Enter on any other widget, such as a button, keeps its normal Qt behaviour.
    if (!handled)
        return false;
    // A handler that named no control to focus leaves the focus to move on.
    if (!focusApplied_ && !form_.CloseRequested)
        focusNextChild();
    return true;
}

// Puts the cursor at the first position of a masked box that is still blank, since typing from the
// end would miss the leading places. With a mask such as 99/99, a blank box reads "/", which has
// no letter or digit. Once one is typed, the cursor is left alone.
void TFormCadastroView::MaskedCursorToStart(QObject* watched) {
    for (auto& [row, w] : edits_) {
        if (watched != w || row->Mask.empty())
            continue;
        // Nothing typed yet: only the mask's separators are in the text.
        for (const QChar c : w->text())
            if (c.isLetterOrNumber())
                return;
        // After the box's own handling of the event, which puts the cursor
        // where the click was or at the end.
        QLineEdit* edit = w;
        QMetaObject::invokeMethod(
            edit, [edit] { edit->setCursorPosition(0); }, Qt::QueuedConnection);
    }
}

// Receives the events of the edits, fields, grids and the dialog itself. Only a key that HandleKey
// used up is stopped here; focus and mouse events go on, as the widgets need them to draw the
// cursor and place it.
bool TFormCadastroView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress)
        MaskedCursorToStart(watched);
    if (event->type() == QEvent::FocusOut) {
        // Leaving a field puts what was typed into it. Another window
        // taking the focus (a message box) does not leave the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            for (auto& [row, w] : fields_)
                if (watched == w && row->Edit->Typing()) {
                    TDBEdit* edit = row->Edit;
                    // Focus lost during Sync comes from its own setFocus. Committing at once would
                    // nest a second Sync, which would reset syncing_ before the outer one had
                    // finished, so the commit waits for the event loop.
                    if (syncing_)
                        QMetaObject::invokeMethod(this, [this, edit] { Run([edit] { edit->Commit(); }); },
                                                  Qt::QueuedConnection);
                    else
                        Run([edit] { edit->Commit(); });
                }
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (HandleKey(watched, key->key(), key->text()))
        return true;
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- the windows' layouts

namespace {

// As in the other spec builders below, the lambdas hold the form by reference and the rows hold
// addresses of its controls, so the form must stay in place for as long as the view exists.
TViewSpec AliquotaSpec(TForm_Aliquota& f) {
    TViewSpec s;
    s.Actions = {{&f.N1, [&f] { f.N1Click(); }}, {&f.N2, [&f] { f.N2Click(); }}};
    TViewSpec::TPage p;
    // Enter in the box asks for the focus on SpConfirma. Otherwise HandleKey would move to the
    // next widget in Tab order, which is the first radio button.
    p.Edits = {{"Alíquota (%):", &f.MaskEdit1, [&f](char& k) {
                    if (k == KeyEnter) {
                        k = 0;
                        f.SetFocus(f.SpConfirma);
                    }
                }, TForm_Aliquota::Mask}};
    p.Radios = {&f.RadioButton1, &f.RadioButton2};
    s.Pages = {p};
    s.Buttons = {{&f.SpConfirma, [&f] { f.SpConfirmaClick(); }}, {&f.SpeedButton4, [&f] { f.SpeedButton4Click(); }}};
    s.Width = 420;
    s.Height = 240;
    return s;
}

TViewSpec HorarioVeraoSpec(TForm_HorarioVerao& f) {
    TViewSpec s;
    s.Actions = {{&f.N1, [&f] { f.N1Click(); }}, {&f.N2, [&f] { f.N2Click(); }}};
    TViewSpec::TPage p;
    p.Labels = {&f.Memo1, &f.Memo2, &f.LEstado};
    s.Pages = {p};
    s.Buttons = {{&f.SpConfirma, [&f] { f.SpConfirmaClick(); }}, {&f.SpeedButton4, [&f] { f.SpeedButton4Click(); }}};
    s.OnShow = [&f] { f.FormShow(); };
    s.Width = 460;
    s.Height = 240;
    return s;
}

// Serves both TForm_Mensagem and TmsgTEF through their common base. The fixed labels belong to the
// derived classes, so the caller passes them in, and they appear below the four message lines.
TViewSpec MensagemSpec(TFormMensagemBase& f, std::vector<TLabel*> fixed) {
    TViewSpec s;
    TViewSpec::TPage p;
    p.Labels = {&f.LMSG, &f.LMSG1, &f.LMSG2, &f.LMSG3};
    p.Labels.insert(p.Labels.end(), fixed.begin(), fixed.end());
    s.Pages = {p};
    s.FormKeyPress = [&f](char& k) { f.FormKeyPress(k); };
    s.FormKeyDown = [&f](int k) { f.FormKeyDown(k); };
    // FormKeyDown is set, so Escape goes to that handler and it decides whether the window closes.
    s.EscCloses = false;
    s.Width = 460;
    s.Height = 260;
    return s;
}

TViewSpec HelpSpec(TForm_Help& f) {
    TViewSpec s;
    TViewSpec::TPage p;
    // The view keeps the address of each label, so TopicLabels must not be rebuilt while the
    // window is open.
    for (auto& l : f.TopicLabels)
        p.Labels.push_back(&l);
    s.Pages = {p};
    s.Buttons = {{&f.SpeedButton1, [&f] { f.SpeedButton1Click(); }},
                 {&f.SpeedButton2, [&f] { f.SpeedButton2Click(); }},
                 {&f.SpSair, [&f] { f.SpSairClick(); }}};
    s.FormKeyPress = [&f](char& k) { f.FormKeyPress(k); };
    s.FormKeyDown = [&f](int k) { f.FormKeyDown(k); };
    s.Width = 560;
    s.Height = 360;
    return s;
}

TViewSpec UsuariopdvSpec(TForm_Usuariopdv& f) {
    TViewSpec s;
    s.Actions = {{&f.N3, [&f] { f.N3Click(); }}};
    TViewSpec::TPage p;
    // The last two values of the second row mean no input mask and password echo, which hides the
    // characters typed.
    p.Edits = {{"Usuário:", &f.Edit1, [&f](char& k) { f.Edit1KeyPress(k); }},
               {"Senha:", &f.Edit2, [&f](char& k) { f.Edit2KeyPress(k); }, "", true}};
    s.Pages = {p};
    s.Buttons = {{&f.SpSair, [&f] { f.SpSairClick(); }}};
    s.Width = 400;
    s.Height = 200;
    return s;
}

TViewSpec GerencialSpec(TForm_Gerencial& f) {
    TViewSpec s;
    TViewSpec::TPage p;
    p.Labels = {&f.LUsuario, &f.LLoja, &f.LDireitos};
    s.Pages = {p};
    s.Buttons = {{&f.SpSair, [&f] { f.SpSairClick(); }}};
    s.Width = 420;
    s.Height = 220;
    return s;
}

TViewSpec TransportadoresSpec(TForm_Transportadores& f) {
    TViewSpec s;
    s.Menu = "Fiscal";
    s.Actions = {{&f.MenuFiscal1, [&f] { f.MenuFiscal1Click(); }}};
    TViewSpec::TPage dados{"Dados"};
    dados.Labels = {&f.Label1, &f.L_Reg};
    const std::pair<const char*, TDBEdit*> main[] = {
        {"Código:", &f.db_codigo},     {"Razão social:", &f.db_nome},  {"Fantasia:", &f.DBEdit14},
        {"Endereço:", &f.DBEdit1},     {"Número:", &f.DBEdit6},        {"Bairro:", &f.DBEdit15},
        {"Cidade:", &f.DBEdit2},       {"UF:", &f.DBComboBox1},        {"CEP:", &f.DBEdit3},
        {"Telefone 1:", &f.DBEdit16},  {"Telefone 2:", &f.DBEdit4},    {"Celular:", &f.DBEdit5},
        {"Fax:", &f.DBEdit7},          {"IE/RG:", &f.DBEdit12},        {"CPF/CNPJ:", &f.DBEdit10},
    };
    // The empty third value leaves the row without a key handler, so Enter in these fields commits
    // the text and then goes to the form's FieldKeyPress.
    for (const auto& [label, e] : main)
        dados.Fields.push_back({label, e, {}});
    // Index 14 is the last of the fifteen rows, the one for DBEdit10. The handler is attached by
    // position, so a row added or moved in the table above needs this number changed too.
    dados.Fields[14].KeyPress = [&f](char& k) { f.DBEdit10KeyPress(k); };
    TViewSpec::TPage outros{"Transporte"};
    const std::pair<const char*, TDBEdit*> more[] = {
        {"Código TRS:", &f.DBEdit18},  {"Cadastro:", &f.DBEdit11},      {"Placa:", &f.DBEdit24},
        {"Placa cavalo:", &f.DBEdit13}, {"Frete:", &f.DBEdit8},         {"E-mail:", &f.DBEdit9},
        {"Site:", &f.DBEdit21},        {"Tipo:", &f.DBEdit22},          {"1º transporte:", &f.DBEdit17},
        {"Insc. municipal:", &f.DBEdit19}, {"Caixa postal:", &f.DBEdit20}, {"Observação:", &f.DBMemo1},
    };
    for (const auto& [label, e] : more)
        outros.Fields.push_back({label, e, {}});
    TViewSpec::TPage lista{"Lista"};
    lista.Edits = {{"Pesquisar nome:", &f.Edit1, [&f](char& k) { f.Edit1KeyPress(k); }}};
    // With no Select handler, choosing a row moves the grid's dataset directly, provided it is in
    // browse state.
    lista.Grids = {{&f.DBGrid1, {}, {}, {}}};
    lista.Buttons = {{&f.SpeedButton2, [&f] { f.SpeedButton2Click(); }}};
    s.Pages = {dados, outros, lista};
    s.Buttons = {{&f.SpFirst, [&f] { f.SpFirstClick(); }},     {&f.SpPrior, [&f] { f.SpPriorClick(); }},
                 {&f.SpNest, [&f] { f.SpNestClick(); }},       {&f.SpLast, [&f] { f.SpLastClick(); }},
                 {&f.Spinserir, [&f] { f.SpinserirClick(); }}, {&f.Spalterar, [&f] { f.SpalterarClick(); }},
                 {&f.Spsalvar, [&f] { f.SpsalvarClick(); }},   {&f.SpSalvar2, [&f] { f.SpSalvar2Click(); }},
                 {&f.Spcancelar, [&f] { f.SpcancelarClick(); }}, {&f.Spexcluir, [&f] { f.SpexcluirClick(); }},
                 {&f.SpeedButton11, [&f] { f.SpeedButton11Click(); }}};
    s.OnShow = [&f] { f.FormShow(); };
    s.Width = 900;
    s.Height = 520;
    return s;
}

TViewSpec NotaDSpec(TForm_NotaD& f) {
    TViewSpec s;
    s.Actions = {{&f.N1, [&f] { f.N1Click(); }},
                 {&f.N2, [&f] { f.N2Click(); }},
                 {&f.N3, [&f] { f.N3Click(); }},
                 {&f.N4, [&f] { f.N4Click(); }},
                 {&f.MenuFiscal1, [&f] { f.MenuFiscal1Click(); }}};
    TViewSpec::TPage nota{"Nota"};
    // E_Pesq acts on Enter, while Edit1 has only a Changed handler and so calls Edit1Change after
    // each edit by the user.
    nota.Edits = {{"Pesquisar código:", &f.E_Pesq, [&f](char& k) { f.E_PesqKeyPress(k); }},
                  {"Filtro:", &f.Edit1, {}, "", false, [&f] { f.Edit1Change(); }}};
    const std::pair<const char*, TDBEdit*> header[] = {
        {"Código:", &f.DBE_COD},      {"Emissão:", &f.DBEdit1},     {"Modelo:", &f.DBEdit2},
        {"Série:", &f.DBEdit3},       {"Subsérie:", &f.DBEdit4},    {"Nº inicial:", &f.DBEdit5},
        {"Nº final:", &f.DBEdit6},    {"CPF/CNPJ:", &f.DBEdit26},   {"Valor total:", &f.DBEdit7},
        {"Base ICMS:", &f.DBEdit8},   {"Valor ICMS:", &f.DBEdit9},  {"Isenta:", &f.DBEdit10},
        {"Outras:", &f.DBEdit11},     {"Alíquota:", &f.DBEdit12},   {"CFOP:", &f.DBEdit21},
    };
    for (const auto& [label, e] : header)
        nota.Fields.push_back({label, e, {}});
    // The fifteen header fields fill five rows of three.
    nota.Columns = 3;
    // Having a Select handler replaces the direct move of the dataset: the form gets the chosen
    // row, counted from 1, and decides what to do with it.
    nota.Grids = {{&f.DBGrid1, [&f](int r) { f.SelectHeader(r); }, {}, {}}};
    nota.Buttons = {{&f.SpInserir2, [&f] { f.SpInserir2Click(); }}, {&f.SpAlterar2, [&f] { f.SpAlterar2Click(); }},
                    {&f.SpSalvar2, [&f] { f.SpSalvar2Click(); }},   {&f.SpCancelar2, [&f] { f.SpCancelar2Click(); }},
                    {&f.SpExcluir2, [&f] { f.SpExcluir2Click(); }},
                    {&f.SpPesq3, [&f] { f.SpPesq3Click(); }},       {&f.SpeedButton1, [&f] { f.SpeedButton1Click(); }}};
    TViewSpec::TPage itens{"Itens"};
    const std::pair<const char*, TDBEdit*> item[] = {
        {"Produto:", &f.DBEdit13},    {"Quantidade:", &f.DBEdit14}, {"Unitário:", &f.DBEdit18},
        {"Valor:", &f.DBEdit15},      {"Base ICMS:", &f.DBEdit16},  {"Alíquota:", &f.DBEdit17},
        {"CFOP:", &f.DBEdit22},       {"Unidade:", &f.DBEdit27},    {"CST:", &f.DBEdit23},
        {"Desconto:", &f.DBEdit24},   {"Valor ICMS:", &f.DBEdit25},
    };
    for (const auto& [label, e] : item)
        itens.Fields.push_back({label, e, {}});
    // These positions match the first two rows of the table above, DBEdit13 and DBEdit14, and must
    // follow them if the rows are reordered.
    itens.Fields[0].KeyPress = [&f](char& k) { f.DBEdit13KeyPress(k); };
    itens.Fields[1].KeyPress = [&f](char& k) { f.DBEdit14KeyPress(k); };
    itens.Columns = 3;
    itens.Labels = {&f.L_Totais};
    itens.Grids = {{&f.DBGrid2, [&f](int r) { f.SelectItem(r); }, {}, {}}};
    itens.Buttons = {{&f.Spinserir, [&f] { f.SpinserirClick(); }}, {&f.SpAlterar, [&f] { f.SpAlterarClick(); }},
                     {&f.SpSalvar, [&f] { f.SpSalvarClick(); }},   {&f.SpCancelar, [&f] { f.SpCancelarClick(); }},
                     {&f.SpExcluir, [&f] { f.SpExcluirClick(); }},
                     {&f.SpPesq1, [&f] { f.SpPesq1Click(); }},     {&f.SpPesq2, [&f] { f.SpPesq2Click(); }}};
    s.Pages = {nota, itens};
    // The form switches pages by writing here: 1 shows "Nota" and 2 shows "Itens". Sync reads the
    // number through this pointer and sets it back to 0.
    s.ActivePage = &f.ActivePage;
    s.Buttons = {{&f.SpeedButton11, [&f] { f.SpeedButton11Click(); }}};
    s.OnShow = [&f] { f.FormShow(); };
    s.Width = 960;
    s.Height = 620;
    return s;
}

TViewSpec CfopsSpec(TForm_CFOPS& f) {
    TViewSpec s;
    TViewSpec::TPage p;
    p.Edits = {{"Pesquisar:", &f.E_Pesq, [&f](char& k) { f.E_PesqKeyPress(k); }}};
    p.Fields = {{"CFOP:", &f.DBEdit1, [&f](char& k) { f.DBEdit1KeyPress(k); }},
                {"Descrição:", &f.dbedesc, [&f](char& k) { f.dbedescKeyPress(k); }}};
    p.Columns = 1;
    // The grid has its own KeyPress, so Enter and printable characters typed in it go to the form
    // instead of to the table's built-in search. Choosing a row still moves the dataset, as no
    // Select is given.
    p.Grids = {{&f.DBGrid1, {}, [&f] { f.DBGrid1DblClick(); }, [&f](char& k) { f.DBGrid1KeyPress(k); }}};
    s.Pages = {p};
    s.Buttons = {{&f.SpFirst, [&f] { f.SpFirstClick(); }},     {&f.SpPrior, [&f] { f.SpPriorClick(); }},
                 {&f.SpNest, [&f] { f.SpNestClick(); }},       {&f.SpLast, [&f] { f.SpLastClick(); }},
                 {&f.SpInserir, [&f] { f.SpInserirClick(); }}, {&f.SpAlterar, [&f] { f.SpAlterarClick(); }},
                 {&f.SpSalvar, [&f] { f.SpSalvarClick(); }},   {&f.SpCancelar, [&f] { f.SpCancelarClick(); }},
                 {&f.SpExcluir, [&f] { f.SpExcluirClick(); }}, {&f.SpSair, [&f] { f.SpSairClick(); }}};
    s.Width = 820;
    s.Height = 520;
    return s;
}

} // namespace

// The first matching type wins, so a class derived from another one listed here would have to be
// tested before its base. A form that matches none gets a default spec and a window with little
// more than its title. The caller owns the view and must keep the form alive longer.
std::unique_ptr<TFormCadastroView> MakeCadastroView(TFormCadastro& form, QWidget* parent) {
    TViewSpec spec;
    if (auto* f = dynamic_cast<TForm_Aliquota*>(&form))
        spec = AliquotaSpec(*f);
    else if (auto* f = dynamic_cast<TForm_HorarioVerao*>(&form))
        spec = HorarioVeraoSpec(*f);
    else if (auto* f = dynamic_cast<TForm_Mensagem*>(&form))
        spec = MensagemSpec(*f, {&f->Label2, &f->Label6});
    else if (auto* f = dynamic_cast<TmsgTEF*>(&form))
        spec = MensagemSpec(*f, {&f->Label1, &f->Label6});
    else if (auto* f = dynamic_cast<TForm_Help*>(&form))
        spec = HelpSpec(*f);
    else if (auto* f = dynamic_cast<TForm_Usuariopdv*>(&form))
        spec = UsuariopdvSpec(*f);
    else if (auto* f = dynamic_cast<TForm_Gerencial*>(&form))
        spec = GerencialSpec(*f);
    else if (auto* f = dynamic_cast<TForm_Transportadores*>(&form))
        spec = TransportadoresSpec(*f);
    else if (auto* f = dynamic_cast<TForm_NotaD*>(&form))
        spec = NotaDSpec(*f);
    else if (auto* f = dynamic_cast<TForm_CFOPS*>(&form))
        spec = CfopsSpec(*f);
    return std::make_unique<TFormCadastroView>(form, std::move(spec), parent);
}

// Returns when the modal window has ended. closeEvent may have called FormClose already, so
// Freed() is checked before calling it here. The view is destroyed on return, before the caller's
// form, as the view's reference to it requires.
void ShowCadastroWindow(TFormCadastro& form) {
    auto view = MakeCadastroView(form, QApplication::activeWindow());
    platform::ShowModalWindow(*view, form.Name);
    if (!form.Freed())
        form.FormClose();
}

namespace {

// A non-null global counts as a window that is already open, and the call then does nothing.
// Otherwise the form lives on the stack for exactly as long as the modal window runs. prepare
// comes before the view is built, so the captions and data it sets are there for the first Sync.
template <class TForm>
void OpenOnce(TForm* global, TForm_Principal& main, const std::function<void(TForm&)>& prepare = {}) {
    if (global)
        return;
    TCadastroServices services;
    services.Main = &main;
    TForm form(services);
    if (prepare)
        prepare(form);
    ShowCadastroWindow(form);
}

} // namespace

// Must run before any of these windows is requested by name. The shower receives a form its caller
// has already built, while the named entries create their own through OpenOnce.
void RegisterCadastroWindows() {
    SetModalWindowShower([](TFormCadastro& w) { ShowCadastroWindow(w); });
    RegisterFrontendWindow("TForm_Aliquota", [](TForm_Principal& m) { OpenOnce(Form_Aliquota, m); });
    RegisterFrontendWindow("TForm_HorarioVerao", [](TForm_Principal& m) { OpenOnce(Form_HorarioVerao, m); });
    RegisterFrontendWindow("TForm_Transportadores", [](TForm_Principal& m) {
        // The form type is spelled out because the compiler cannot deduce it from a lambda passed
        // as a std::function. Calls without a prepare step can leave it to be deduced from the
        // global pointer.
        OpenOnce<TForm_Transportadores>(Form_Transportadores, m, [](TForm_Transportadores& f) { f.FormCreate(); });
    });
    RegisterFrontendWindow("TForm_NotaD", [](TForm_Principal& m) { OpenOnce(Form_NotaD, m); });
    RegisterFrontendWindow("TForm_CFOPS", [](TForm_Principal& m) {
        OpenOnce<TForm_CFOPS>(Form_CFOPS, m, [](TForm_CFOPS& f) { f.FormCreate(); });
    });
    RegisterFrontendWindow("TForm_Usuariopdv", [](TForm_Principal& m) {
        OpenOnce<TForm_Usuariopdv>(Form_Usuariopdv, m, [](TForm_Usuariopdv& f) { f.FormCreate(); });
    });
    RegisterFrontendWindow("TForm_Help", [](TForm_Principal& m) { OpenOnce(Form_Help, m); });
    RegisterFrontendWindow("TForm_Mensagem", [](TForm_Principal& m) {
        // The captions are read from the main window at the moment of opening, so they show the
        // user, store and printer family current at that time and do not follow later changes.
        OpenOnce<TForm_Mensagem>(Form_Mensagem, m, [&m](TForm_Mensagem& f) {
            f.LMSG.Caption = "Usuário: " + m.UserEdit.Text;
            f.LMSG1.Caption = "Loja: " + m.StoreEdit.Text;
            f.LMSG2.Caption = "Impressora fiscal: família " + m.PrinterFamily;
        });
    });
    RegisterFrontendWindow("TmsgTEF", [](TForm_Principal& m) {
        OpenOnce<TmsgTEF>(msgTEF, m, [](TmsgTEF& f) {
            f.LMSG.Caption = "Nenhuma transação TEF em andamento.";
            f.LMSG1.Caption = "Pressione ENTER.";
        });
    });
}

} // namespace frontend
