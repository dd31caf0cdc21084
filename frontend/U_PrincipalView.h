/*
 * Declares a modal Qt dialog that mirrors a TForm_Principal it does not own.
 */
#pragma once
// Qt view of the main window.
#include <QDialog>
#include <map>
#include <string>

#include "frontend/U_Principal.h"

class QLabel;
class QLineEdit;
class QMenuBar;
class QAction;

namespace frontend {

class TForm_PrincipalView : public QDialog {
public:
    explicit TForm_PrincipalView(TForm_Principal& form, QWidget* parent = nullptr);

    // Nothing notifies the dialog of changes in the form, so call this after altering the form's
    // values.
    void Sync();
    // Gives nullptr for an unknown name.
    QAction* ActionOf(const std::string& windowName) const;
    QLabel* StatusLine() const { return status_; }

private:
    TForm_Principal& form_;
    QLineEdit* user_ = nullptr;
    QLineEdit* store_ = nullptr;
    QLabel* mode_ = nullptr;
    QLabel* family_ = nullptr;
    QLabel* status_ = nullptr;
    std::map<std::string, QAction*> actions_;
};

} // namespace frontend
