#pragma once
// Qt view of the login window: binds its widgets to TForm_Usuario's
// controls and forwards the events to its handlers.
#include <QDialog>

#include "frontend/U_Usuario.h"

class QLabel;
class QLineEdit;
class QFrame;
class QMenuBar;
class QToolButton;
class QAction;

namespace frontend {

class TForm_UsuarioView : public QDialog {
public:
    explicit TForm_UsuarioView(TForm_Usuario& form, QWidget* parent = nullptr);
    ~TForm_UsuarioView() override;

    // Pushes the form's state (panel, focus, mode) to the widgets.
    void Sync();

    QLineEdit* Edit1() const { return edit1_; }
    QLineEdit* Edit2() const { return edit2_; }
    QLabel* Image1() const { return image1_; }
    QToolButton* SpON() const { return spON_; }
    QToolButton* SpOFF() const { return spOFF_; }
    QFrame* Panel1() const { return panel1_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* WidgetOf(const std::string& controlName) const;

    TForm_Usuario& form_;
    QLineEdit* edit1_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QLabel* image1_ = nullptr;
    QLabel* mode_ = nullptr;
    QFrame* panel1_ = nullptr;
    QToolButton* spON_ = nullptr;
    QToolButton* spOFF_ = nullptr;
    QToolButton* spSair_ = nullptr;
    bool shown_ = false;
    bool closed_ = false;
};

// Shows the main window modally over the given parent (the login view).
void ShowMainWindowModal(TForm_Principal& form, QWidget* parent);

} // namespace frontend
