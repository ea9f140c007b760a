// The control model of the Win32 stand-in, headless: dialogs from templates
// at their dialog-unit positions, the control rules the driver's dialogs rely
// on, user input, modal runs, and the calls the print-status window makes.
#include <windows.h>
#include <zr_windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::u16string test_module_path() {
    const char* b = std::getenv("ZR_BINARY_DIR");
    return ZR_FromUtf8(std::string(b ? b : ".") + "/bin/zrtestmod.dll");
}

// What a dialog procedure received.
struct Received {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    int check_then;  // BM_GETCHECK of the sender at a BN_CLICKED
};
std::vector<Received> g_log;
std::function<void(HWND)> g_on_init;

INT_PTR CALLBACK logging_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        if (g_on_init) g_on_init(dialog);
        return TRUE;
    }
    if (message == WM_COMMAND || message == WM_HSCROLL || message == WM_HELP) {
        int check = -1;
        if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED && lparam)
            check = int(SendMessageW(reinterpret_cast<HWND>(lparam), BM_GETCHECK, 0, 0));
        g_log.push_back({message, wparam, lparam, check});
        if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL))
            EndDialog(dialog, LOWORD(wparam));
        return TRUE;
    }
    return FALSE;
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadLibraryW(test_module_path().c_str());
        ASSERT_NE(module, nullptr);
        g_log.clear();
        g_on_init = nullptr;
    }
    void TearDown() override {
        ZR_SetHeadlessUser(nullptr);
        for (HWND w : ZR_TopLevelWindows()) DestroyWindow(w);
        FreeLibrary(module);
    }
    // The controls dialog, modeless, shown.
    HWND controls() {
        HWND d = CreateDialogParamW(module, MAKEINTRESOURCEW(200), nullptr, logging_procedure, 0);
        EXPECT_NE(d, nullptr);
        ShowWindow(d, SW_SHOW);
        g_log.clear();
        return d;
    }
    HMODULE module = nullptr;
};

// Plays a step on each modal dialog that runs.
struct StepUser : ZR_HeadlessUser {
    std::vector<std::function<void(HWND)>> steps;
    size_t next = 0;
    void run(HWND dialog) override {
        if (next < steps.size()) steps[next++](dialog);
    }
};

TEST_F(Windows, ControlsSitAtTheirTemplatePositionsInPixels) {
    HWND d = controls();
    ZR_WindowState s;
    ASSERT_TRUE(ZR_GetWindowState(d, s));
    EXPECT_EQ(s.base_x, 6);
    EXPECT_EQ(s.base_y, 13);
    EXPECT_EQ(s.rect.right - s.rect.left, 270);   // 180 units * 6 / 4
    EXPECT_EQ(s.rect.bottom - s.rect.top, 179);   // 110 * 13 / 8 = 178.75
    struct Case {
        int id;
        RECT pixels;
    } cases[] = {
        // 10 units: 15 and 16.25; a closed list is 12 units (19.5) high.
        {10, {15, 16, 165, 36}},
        {11, {15, 49, 135, 65}},      // y 30 * 13 / 8 = 48.75, height 16.25
        {13, {15, 98, 165, 131}},     // y 97.5, height 32.5: halves round away from zero
        {1, {15, 146, 90, 169}},      // y 146.25, height 22.75
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ZR_GetWindowState(GetDlgItem(d, c.id), s)) << c.id;
        EXPECT_EQ(s.rect.left, c.pixels.left) << c.id;
        EXPECT_EQ(s.rect.top, c.pixels.top) << c.id;
        EXPECT_EQ(s.rect.right, c.pixels.right) << c.id;
        EXPECT_EQ(s.rect.bottom, c.pixels.bottom) << c.id;
    }
    ASSERT_TRUE(ZR_GetWindowState(GetDlgItem(d, 10), s));
    EXPECT_EQ(s.dropped_height, 98);  // 60 * 13 / 8 = 97.5
    RECT r{10, 10, 110, 70};
    ASSERT_TRUE(MapDialogRect(d, &r));
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 16);
    EXPECT_EQ(r.right, 165);
    EXPECT_EQ(r.bottom, 114);  // 113.75
}

// Messages set a list's contents and selection without a notification; bad
// indexes answer CB_ERR; the user's pick notifies once, when it changes.
TEST_F(Windows, ComboBoxRules) {
    HWND d = controls();
    HWND list = GetDlgItem(d, 10);
    for (const char16_t* t : {u"zero", u"one", u"two"}) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(t));
    EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(list, CB_SETITEMDATA, 1, -5), CB_OKAY);
    EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, 1, 0), -5);
    EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, 0, 0), 0);

    struct Case {
        WPARAM index;
        LRESULT answer, selection;
    } cases[] = {{1, 1, 1}, {5, CB_ERR, CB_ERR}, {2, 2, 2}, {WPARAM(-1), CB_ERR, CB_ERR}, {3, CB_ERR, CB_ERR}};
    for (const auto& c : cases) {
        EXPECT_EQ(SendMessageW(list, CB_SETCURSEL, c.index, 0), c.answer) << int(c.index);
        EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), c.selection) << int(c.index);
    }
    for (WPARAM bad : {WPARAM(3), WPARAM(-1), WPARAM(100)}) {
        EXPECT_EQ(SendMessageW(list, CB_GETITEMDATA, bad, 0), CB_ERR);
        EXPECT_EQ(SendMessageW(list, CB_SETITEMDATA, bad, 7), CB_ERR);
        EXPECT_EQ(SendMessageW(list, CB_GETLBTEXTLEN, bad, 0), CB_ERR);
    }
    EXPECT_TRUE(g_log.empty()) << "messages notify nobody";

    EXPECT_TRUE(ZR_UserSelect(list, 2));
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].wparam, MAKEWPARAM(10, CBN_SELCHANGE));
    EXPECT_EQ(g_log[0].lparam, LPARAM(list));
    EXPECT_TRUE(ZR_UserSelect(list, 2));
    EXPECT_EQ(g_log.size(), 1u) << "the same entry again: no change, no notification";
    EXPECT_FALSE(ZR_UserSelect(list, 3));
    WCHAR text[16];
    EXPECT_EQ(GetWindowTextW(list, text, 16), 3);
    EXPECT_EQ(std::u16string(text), u"two");
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(GetWindowTextLengthW(list), 0);
}

// An automatic check box has changed when its click arrives; a plain one
// leaves its check to the dialog.
TEST_F(Windows, CheckBoxesAndTheirClicks) {
    HWND d = controls();
    HWND automatic = GetDlgItem(d, 11), plain = GetDlgItem(d, 12);
    EXPECT_TRUE(ZR_UserClick(automatic));
    EXPECT_TRUE(ZR_UserClick(plain));
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].wparam, MAKEWPARAM(11, BN_CLICKED));
    EXPECT_EQ(g_log[0].check_then, BST_CHECKED);
    EXPECT_EQ(g_log[1].wparam, MAKEWPARAM(12, BN_CLICKED));
    EXPECT_EQ(g_log[1].check_then, BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageW(plain, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(g_log.size(), 2u) << "setting a check notifies nobody";
    EXPECT_TRUE(ZR_UserClick(automatic));
    EXPECT_EQ(g_log.back().check_then, BST_UNCHECKED);
}

TEST_F(Windows, TrackbarClampsToItsRange) {
    HWND d = controls();
    HWND bar = GetDlgItem(d, 13);
    SendMessageW(bar, TBM_SETPOS, TRUE, 50);
    SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, 4));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 4) << "a narrower range takes the position along";
    SendMessageW(bar, TBM_SETPOS, TRUE, -3);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 0);
    SendMessageW(bar, TBM_SETPOS, TRUE, 9);
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 4);
    EXPECT_EQ(SendMessageW(bar, TBM_SETLINESIZE, 0, 2), 1);
    EXPECT_EQ(SendMessageW(bar, TBM_GETLINESIZE, 0, 0), 2);
    EXPECT_TRUE(g_log.empty());

    EXPECT_TRUE(ZR_UserSlide(bar, 7));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 4);
    ASSERT_EQ(g_log.size(), 3u);
    const WPARAM expected[3] = {MAKEWPARAM(TB_THUMBTRACK, 4), MAKEWPARAM(TB_THUMBPOSITION, 4), TB_ENDTRACK};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_log[size_t(i)].message, WM_HSCROLL);
        EXPECT_EQ(g_log[size_t(i)].wparam, expected[i]);
        EXPECT_EQ(g_log[size_t(i)].lparam, LPARAM(bar));
    }
    // The keyboard moves a focused trackbar by its line size.
    g_log.clear();
    EXPECT_TRUE(ZR_UserKey(d, VK_LEFT));
    EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 2);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].wparam, WPARAM(TB_LINEUP));
}

// No input reaches a disabled or hidden control, a static, or a window whose
// modal dialog runs.
TEST_F(Windows, InputIsRefusedWhereAUserCouldNotGiveIt) {
    HWND d = controls();
    HWND off = GetDlgItem(d, 14), hidden = GetDlgItem(d, 15), label = GetDlgItem(d, 16), list = GetDlgItem(d, 10);
    SendMessageW(list, CB_ADDSTRING, 0, LPARAM(u"entry"));
    EXPECT_FALSE(ZR_UserClick(off));
    EXPECT_FALSE(ZR_UserClick(hidden));
    EXPECT_FALSE(ZR_UserClick(label));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EnableWindow(list, FALSE);
    EXPECT_FALSE(ZR_UserSelect(list, 0));
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(EnableWindow(list, TRUE)) << "answers that it was disabled";
    EnableWindow(off, TRUE);
    ShowWindow(hidden, SW_SHOW);
    EXPECT_TRUE(ZR_UserClick(off));
    EXPECT_TRUE(ZR_UserClick(hidden));
    EXPECT_EQ(SendMessageW(hidden, BM_GETCHECK, 0, 0), BST_CHECKED);

    // A modal dialog owned by it: the owner takes nothing until it ends.
    StepUser user;
    bool refused = false;
    user.steps.push_back([&](HWND modal) {
        refused = !ZR_UserClick(GetDlgItem(d, 11)) && !IsWindowEnabled(d);
        ZR_UserKey(modal, VK_RETURN);  // the default button: OK
    });
    ZR_SetHeadlessUser(&user);
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(200), d, logging_procedure, 0), IDOK);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(IsWindowEnabled(d));
    EXPECT_EQ(GetActiveWindow(), d);
}

TEST_F(Windows, ModalRuns) {
    StepUser user;
    ZR_SetHeadlessUser(&user);
    // Ended while it initialises: never shown, the user never sees it.
    g_on_init = [](HWND dialog) { EndDialog(dialog, 42); };
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(200), nullptr, logging_procedure, 0), 42);
    g_on_init = nullptr;
    // Left open by the user: closed with the close box, which is Cancel.
    user.steps.push_back([](HWND) {});
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(200), nullptr, logging_procedure, 0), IDCANCEL);
    // Escape cancels; F1 asks the dialog for help about the focused control.
    user.steps.push_back([](HWND dialog) {
        ZR_UserKey(dialog, VK_F1);
        ZR_UserKey(dialog, VK_ESCAPE);
    });
    g_log.clear();
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(200), nullptr, logging_procedure, 0), IDCANCEL);
    ASSERT_GE(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].message, WM_HELP);
    // A template the module lacks.
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(299), nullptr, logging_procedure, 0), -1);
    EXPECT_TRUE(ZR_TopLevelWindows().empty());
}

// A procedure that throws while the dialog runs: the owner is enabled again
// and no window is left behind.
TEST_F(Windows, AThrowingDialogLeavesNothingBehind) {
    HWND owner = controls();
    StepUser user;
    user.steps.push_back([](HWND dialog) { ZR_UserClick(GetDlgItem(dialog, 11)); });
    ZR_SetHeadlessUser(&user);
    auto throwing = [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_COMMAND) throw std::runtime_error("handler failed");
        return message == WM_INITDIALOG;
    };
    EXPECT_THROW(DialogBoxParamW(module, MAKEINTRESOURCEW(200), owner, throwing, 0), std::runtime_error);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(ZR_TopLevelWindows().size(), 1u);
}

// What the print-status window does: a visible modeless dialog, three
// progress bars made in pixels by its procedure, 16-bit ranges, steps,
// topmost, new texts, destroyed with its bars.
HWND g_status_window = nullptr;
INT_PTR CALLBACK status_procedure(HWND window, UINT message, WPARAM, LPARAM) {
    g_status_window = window;
    if (message != WM_INITDIALOG) return FALSE;
    for (int y : {20, 50, 80})
        CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, 15, y, 450, 15, window,
                        nullptr, nullptr, nullptr);
    return TRUE;
}

TEST_F(Windows, PrintStatusWindowCalls) {
    HWND before = controls();
    HWND owner = GetActiveWindow();
    EXPECT_EQ(owner, before);
    HWND status = CreateDialogParamW(module, MAKEINTRESOURCEW(201), owner, status_procedure, 0);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(g_status_window, status);
    EXPECT_TRUE(IsWindowVisible(status)) << "the template says visible";
    EXPECT_EQ(GetActiveWindow(), status);
    RECT area_before;
    GetWindowRect(status, &area_before);
    EXPECT_TRUE(SetWindowPos(status, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOSENDCHANGING));
    ZR_WindowState s;
    ASSERT_TRUE(ZR_GetWindowState(status, s));
    EXPECT_TRUE(s.topmost);
    EXPECT_EQ(s.rect.left, area_before.left);
    EXPECT_EQ(s.rect.right - s.rect.left, 480);  // 320 units of MS Sans Serif 9: 6 pixels for 4
    EXPECT_TRUE(SetWindowTextW(status, u"Print Status"));
    EXPECT_TRUE(SetDlgItemTextW(status, 1047, u"Pages"));
    WCHAR text[32];
    GetWindowTextW(status, text, 32);
    EXPECT_EQ(std::u16string(text), u"Print Status");
    GetWindowTextW(GetDlgItem(status, 1047), text, 32);
    EXPECT_EQ(std::u16string(text), u"Pages");

    std::vector<HWND> children = ZR_ChildWindows(status);
    ASSERT_EQ(children.size(), 6u);
    HWND bar = children[3];
    ASSERT_TRUE(ZR_GetWindowState(bar, s));
    EXPECT_EQ(s.kind, ZR_WindowKind::ProgressBar);
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(s.rect.left, 15);
    EXPECT_EQ(s.rect.top, 20);
    EXPECT_EQ(s.rect.right, 465);
    EXPECT_EQ(s.rect.bottom, 35);
    // A range above 65535 is taken modulo 65536 (70000 gives 4464).
    EXPECT_EQ(SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 70000)), MAKELONG(0, 100));
    PBRANGE range{};
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, LPARAM(&range)), 4464);
    EXPECT_EQ(range.iHigh, 4464);
    EXPECT_EQ(SendMessageW(bar, PBM_SETSTEP, 1, 0), 10);
    for (int i = 0; i < 100; ++i) SendMessageW(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 100);
    // Past its end a bar starts over.
    SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 3));
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessageW(bar, PBM_STEPIT, 0, 0), i);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 3);
    SendMessageW(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 1);
    EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 9, 0), 1);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 3);

    EXPECT_TRUE(DestroyWindow(g_status_window));
    for (HWND child : children) EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(status));
    EXPECT_EQ(GetActiveWindow(), before);
}

}  // namespace
