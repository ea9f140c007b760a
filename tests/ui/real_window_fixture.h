// Fixtures of the real-window tests: the dialog fixture with the real-window
// back end on the test program's own X server, the steps a test takes each
// time a modal dialog has been shown, and pictures of windows kept in the
// build's test-artefacts/ui folder.
#pragma once
#include <zr_real_windows.h>

#include "dialog_fixture.h"
#include "screen_picture.h"

namespace ui_test {

inline fs::path artefact(const std::string& name) {
    fs::path dir = binary_dir() / "test-artefacts" / "ui";
    fs::create_directories(dir);
    return dir / name;
}

class RealWindowTest : public DialogTest {
protected:
    static void SetUpTestSuite() { shared_x_display(server_error()); }
    void SetUp() override {
        ASSERT_TRUE(server_error().empty()) << server_error();
        DialogTest::SetUp();
        ASSERT_TRUE(ZR_UseRealWindows());
    }
    void TearDown() override {
        ZR_SetShownObserver(nullptr, nullptr);
        ZR_StopRealWindows();
        DialogTest::TearDown();
    }
    static std::string& server_error() {
        static std::string error;
        return error;
    }
};

// One step per modal dialog shown, in order.
struct Shots {
    std::vector<std::function<void(HWND)>> steps;
    size_t next = 0;
    static void observe(void* context, HWND dialog) {
        auto shots = static_cast<Shots*>(context);
        if (shots->next < shots->steps.size()) shots->steps[shots->next++](dialog);
    }
};

// The window's client area as the screen shows it, saved as a PNG.
inline Picture photograph_window(HWND window, const std::string& file) {
    RECT area;
    if (!ZR_RealWindowArea(window, &area)) {
        ADD_FAILURE() << "the window is not on the screen";
        return {};
    }
    Picture p = photograph(area);
    EXPECT_TRUE(save_png(p, artefact(file))) << file;
    return p;
}

}  // namespace ui_test
