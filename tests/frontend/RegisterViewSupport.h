#pragma once
// Driving the register windows' Qt views with QTest: a view shown and
// active, its buttons clicked, its fields typed in key by key, a picture
// of it saved in the build folder (tests/screenshots/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "frontend/CadastroView.h"
#include "platform/ui/QtDialogs.h"

namespace pdvtest {

inline std::string S(const QString& s) {
    return s.toStdString();
}

// A window shown as the program shows it; modeless when several windows
// (two tills) are driven side by side.
inline std::unique_ptr<frontend::TFormCadastroView> ShowView(frontend::TFormCadastro& form, bool modal = true) {
    auto view = frontend::MakeCadastroView(form);
    if (!modal)
        view->setWindowModality(Qt::NonModal);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    return view;
}

inline void Click(frontend::TFormCadastroView& view, const std::string& button) {
    QToolButton* b = view.ButtonOf(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
}

// Types the text into the field key by key, over what it held, checking
// after every key that the box shows exactly what was typed so far.
inline void TypeKeys(QLineEdit* field, const std::string& text) {
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    const QString typed = QString::fromStdString(text);
    for (int i = 0; i < typed.size(); ++i) {
        QTest::keyClicks(field, typed.mid(i, 1));
        ASSERT_EQ(S(field->text()), S(typed.left(i + 1))) << "after typing " << S(typed.left(i + 1));
    }
}

inline void SavePicture(QWidget& w, const std::string& name) {
    const std::string file = ScreenshotFolder() + "/" + name;
    std::filesystem::remove(file);
    EXPECT_TRUE(platform::SaveWidgetPicture(w, file)) << file;
}

} // namespace pdvtest
