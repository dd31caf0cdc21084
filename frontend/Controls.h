#pragma once
// Toolkit-free controls of the front end's forms: what a handler reads and
// writes (texts, enabled and visible flags, the control to focus). A thin
// Qt view per form binds its widgets to these objects.
#include <functional>
#include <string>
#include <vector>

namespace frontend {

// Key codes the forms test in their key-press handlers.
constexpr char KeyEnter = 13;
constexpr char KeyEscape = 27;
constexpr char KeyBackspace = 8;

struct TControl {
    explicit TControl(std::string name) : Name(std::move(name)) {}
    std::string Name;
    bool Enabled = true;
    bool Visible = true;
};

struct TEdit : TControl {
    using TControl::TControl;
    std::string Text;
};

// A combo box whose text may also be typed; Items are the offered entries.
struct TComboBox : TControl {
    using TControl::TControl;
    std::string Text;
    std::vector<std::string> Items;
};

struct TSpeedButton : TControl {
    TSpeedButton(std::string name, std::string caption) : TControl(std::move(name)), Caption(std::move(caption)) {}
    std::string Caption;
};

struct TMenuItem : TControl {
    TMenuItem(std::string name, std::string caption) : TControl(std::move(name)), Caption(std::move(caption)) {}
    std::string Caption;
};

struct TPanel : TControl {
    using TControl::TControl;
};

struct TImage : TControl {
    using TControl::TControl;
};

// A timer the views may drive; the logic only switches it.
struct TTimer {
    std::string Name;
    bool Enabled = false;
    int Interval = 1000;
};

// What every form shares: its caption, the control to focus and the
// request to close, which the view carries out.
class TFormBase {
public:
    explicit TFormBase(std::string name, std::string caption = {})
        : Name(std::move(name)), Caption(std::move(caption)) {}
    virtual ~TFormBase() = default;
    TFormBase(const TFormBase&) = delete;
    TFormBase& operator=(const TFormBase&) = delete;

    std::string Name;
    std::string Caption;
    // Name of the control that should have the focus.
    std::string FocusedControl;
    bool CloseRequested = false;
    // The view's hook to carry out a close request at once.
    std::function<void()> OnCloseRequest;

    void SetFocus(const TControl& control) { FocusedControl = control.Name; }
    void Close() {
        CloseRequested = true;
        if (OnCloseRequest)
            OnCloseRequest();
    }
};

} // namespace frontend
