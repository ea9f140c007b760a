// A script of what a user does in the driver's dialogs, played by the
// headless back end: one action a line, each on the dialog that is open at
// that moment (an action that opens another dialog hands the following lines
// to it until it closes).
//
//   show                  print every control of the open dialog
//   select ID ENTRY       pick a list entry: its number from 0, or its text
//   click ID              click a button or a check box
//   slide ID POSITION     move a trackbar
//   key NAME              press F1, ENTER, ESCAPE, TAB, LEFT or RIGHT
//   close                 the dialog's close box
//   ok, cancel            click OK (1) or Cancel (2)
//   expect ID TEXT        stop unless the control shows TEXT (a list: its selected entry)
//   expect ID checked     stop unless the check box is checked ("unchecked": is not)
//   expect ID POSITION    stop unless the trackbar stands at POSITION
//
// Blank lines and lines starting with "#" are skipped. A control that takes no
// input (disabled or hidden), a control or entry that does not exist, or an
// expectation that fails stops the script: every open dialog is then closed
// as if cancelled.
#pragma once
#include <windows.h>
#include <zr_windows.h>

#include <cstdio>
#include <string>
#include <vector>

struct DialogAction {
    int line = 0;
    std::string verb;
    int id = 0;
    std::string argument;
};

// The actions of a script's text; false with the line's error.
bool parse_dialog_script(const std::string& text, std::vector<DialogAction>& actions, std::string& error);

class ScriptedDialogUser : public ZR_HeadlessUser {
public:
    ScriptedDialogUser(std::vector<DialogAction> actions, FILE* out) : actions_(std::move(actions)), out_(out) {}
    void run(HWND dialog) override;

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // Actions not played (the dialogs closed before the script ended).
    size_t unplayed() const { return actions_.size() - next_; }
    // Whether a dialog was handed to the user: it opened.
    bool handed_a_dialog() const { return handed_a_dialog_; }

private:
    bool perform(HWND dialog, const DialogAction& action);
    bool fail(const DialogAction& action, const std::string& why);
    void show(HWND dialog);

    std::vector<DialogAction> actions_;
    size_t next_ = 0;
    FILE* out_;
    std::string error_;
    bool handed_a_dialog_ = false;
};
