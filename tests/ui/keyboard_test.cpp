// The keyboard in the Custom Properties and Media Detailed Settings dialogs,
// as the system's dialog handling takes it: Enter presses the focused push
// button (the default one only when no push button has the focus), Space
// presses a button or toggles the check box, the arrow keys, Home and End
// change a list or move the slider, F4 and Alt+Down open a list, Tab and
// Shift+Tab walk the tab stops, Alt with a marked letter goes to its control.
#include "dialog_fixture.h"

namespace ui_test {
namespace {

// The tab stops of Custom Properties on a colour LX2210, in template order.
const std::vector<int> kTabOrder = {MEDIA, SETTINGS, PRIORITY, QUALITY, MODE,     MATCHING,
                                    SLIDER, PALE,    IDOK,     IDCANCEL, DEFAULTS, HELP};

int focused_id(Dialog& d) {
    for (int id : kTabOrder)
        if (d.focused(id)) return id;
    return 0;
}

// Tabs until the control has the focus.
void tab_to(Dialog& d, int id) {
    for (size_t i = 0; i <= kTabOrder.size() && !d.focused(id); ++i) EXPECT_TRUE(d.key(VK_TAB));
    ASSERT_TRUE(d.focused(id)) << "no tab stop " << id;
}

bool key(Dialog& d, UINT k, UINT modifiers = 0) { return ZR_UserKey(d.window(), k, modifiers); }

using Keyboard = DialogTest;

TEST_F(Keyboard, TabAndShiftTabWalkTheTabStopsBothWays) {
    configure([](Dialog& d) {
        EXPECT_EQ(focused_id(d), MEDIA) << "the first tab stop has the focus";
        std::vector<int> forward, backward;
        for (size_t i = 0; i < kTabOrder.size(); ++i) {
            EXPECT_TRUE(d.key(VK_TAB));
            forward.push_back(focused_id(d));
        }
        for (size_t i = 0; i < kTabOrder.size(); ++i) {
            EXPECT_TRUE(key(d, VK_TAB, ZR_KEY_SHIFT));
            backward.push_back(focused_id(d));
        }
        // Colour matching is disabled for Color (CAD): Tab passes it by.
        EXPECT_FALSE(d.enabled(MATCHING));
        EXPECT_EQ(forward, (std::vector<int>{SETTINGS, PRIORITY, QUALITY, MODE, SLIDER, PALE, IDOK, IDCANCEL,
                                             DEFAULTS, HELP, MEDIA, SETTINGS}));
        EXPECT_EQ(backward, (std::vector<int>{MEDIA, HELP, DEFAULTS, IDCANCEL, IDOK, PALE, SLIDER, MODE, QUALITY,
                                              PRIORITY, SETTINGS, MEDIA}));
        d.cancel();
    });
}

// Enter with the pale-colour check toggled: the focused push button takes it,
// else the default one (OK).
TEST_F(Keyboard, EnterPressesTheFocusedPushButtonElseTheDefaultOne) {
    struct Case {
        int focus;
        bool saved;     // the dialog ended with OK
        bool helped;    // the help topic opened (the dialog stays open)
    };
    const Case cases[] = {
        {MEDIA, true, false}, {PALE, true, false},    {SLIDER, true, false},
        {IDOK, true, false},  {IDCANCEL, false, false}, {HELP, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("focus on " + std::to_string(c.focus));
        make_definition();
        helps.clear();
        bool still_open = false;
        bool ok = configure([&](Dialog& d) {
            EXPECT_TRUE(d.click(PALE));
            tab_to(d, c.focus);
            EXPECT_TRUE(d.key(VK_RETURN));
            ZR_WindowState s;
            still_open = ZR_GetWindowState(d.window(), s) && !s.ended;
        });
        EXPECT_EQ(ok, c.saved);
        EXPECT_EQ(item(u"StrongCAD"), c.saved ? 1 : 0) << "OK writes the check, Cancel keeps it";
        EXPECT_EQ(helps.size(), c.helped ? 1u : 0u);
        EXPECT_EQ(still_open, c.helped);
    }
}

TEST_F(Keyboard, SpacePressesTheFocusedButtonOrTogglesTheCheckBox) {
    ASSERT_TRUE(configure([](Dialog& d) {
        EXPECT_FALSE(d.key(VK_SPACE)) << "a list takes no Space";
        tab_to(d, PALE);
        const int before = d.check(PALE);
        EXPECT_TRUE(d.key(VK_SPACE));
        EXPECT_NE(d.check(PALE), before);
        EXPECT_TRUE(d.key(VK_SPACE));
        EXPECT_EQ(d.check(PALE), before);
        EXPECT_TRUE(d.key(VK_SPACE));
        tab_to(d, IDOK);
        EXPECT_TRUE(d.key(VK_SPACE));
    }));
    EXPECT_EQ(item(u"StrongCAD"), 1);
}

// Up, Down, Left, Right, Home and End on the closed media list; each change
// notifies the dialog (which rebuilds the lists below and stores the media on OK).
TEST_F(Keyboard, ArrowKeysHomeAndEndChangeTheFocusedList) {
    ASSERT_TRUE(configure([](Dialog& d) {
        ASSERT_TRUE(d.focused(MEDIA));
        const int last = int(d.items(MEDIA).size()) - 1;
        ASSERT_GT(last, 3);
        struct Step {
            UINT key;
            int selection;
        };
        const Step steps[] = {{VK_DOWN, 1}, {VK_DOWN, 2}, {VK_UP, 1},        {VK_RIGHT, 2}, {VK_LEFT, 1},
                              {VK_END, last}, {VK_DOWN, last}, {VK_HOME, 0}, {VK_UP, 0},   {VK_DOWN, 1},
                              {VK_DOWN, 2}, {VK_DOWN, 3}};
        for (const Step& s : steps) {
            EXPECT_TRUE(d.key(s.key));
            EXPECT_EQ(d.selection(MEDIA), s.selection) << "key " << s.key;
        }
        EXPECT_FALSE(d.state(MEDIA).dropped);
        d.ok();
    }));
    EXPECT_EQ(item(u"VrixID"), 0x111) << "the fourth media: Coated Paper";
}

// A change made from the keyboard reaches the dialog's handler as a click does:
// a new priority puts the colour mode back to its first entry.
TEST_F(Keyboard, ListChangeFromTheKeyboardNotifiesTheDialog) {
    configure([](Dialog& d) {
        ASSERT_TRUE(d.select(MODE, 1));
        tab_to(d, PRIORITY);
        const int before = d.selection(PRIORITY);
        EXPECT_TRUE(d.key(before == 0 ? VK_DOWN : VK_UP));
        EXPECT_NE(d.selection(PRIORITY), before);
        EXPECT_EQ(d.selection(MODE), 0);
        d.cancel();
    });
}

TEST_F(Keyboard, F4AndAltDownOpenTheListEnterKeepsEscapeTakesBack) {
    EXPECT_FALSE(configure([](Dialog& d) {
        EXPECT_TRUE(d.key(VK_F4));
        EXPECT_TRUE(d.state(MEDIA).dropped);
        EXPECT_TRUE(d.key(VK_DOWN));
        EXPECT_EQ(d.selection(MEDIA), 1);
        EXPECT_TRUE(d.key(VK_ESCAPE)) << "closes the list, not the dialog";
        EXPECT_FALSE(d.state(MEDIA).dropped);
        EXPECT_EQ(d.selection(MEDIA), 0);

        EXPECT_TRUE(key(d, VK_DOWN, ZR_KEY_ALT));
        EXPECT_TRUE(d.state(MEDIA).dropped);
        EXPECT_TRUE(d.key(VK_DOWN));
        EXPECT_TRUE(d.key(VK_DOWN));
        EXPECT_TRUE(d.key(VK_RETURN)) << "closes the list, not the dialog";
        EXPECT_FALSE(d.state(MEDIA).dropped);
        EXPECT_EQ(d.selection(MEDIA), 2);

        EXPECT_TRUE(d.key(VK_F4));
        EXPECT_TRUE(d.key(VK_F4));
        EXPECT_FALSE(d.state(MEDIA).dropped);
        EXPECT_TRUE(d.key(VK_F4));
        EXPECT_TRUE(d.key(VK_TAB)) << "another key closes it and goes on";
        EXPECT_FALSE(d.state(MEDIA).dropped);
        EXPECT_TRUE(d.focused(SETTINGS));
        EXPECT_TRUE(d.cancel());
    }));
}

// Left, Right, Up, Down, Home and End move the focused slider by its line
// size or to its ends (0 .. 4); the dialog takes each position.
TEST_F(Keyboard, SliderKeys) {
    ASSERT_TRUE(configure([](Dialog& d) {
        tab_to(d, SLIDER);
        struct Step {
            UINT key;
            int position;
        };
        const Step steps[] = {{VK_HOME, 0}, {VK_LEFT, 0}, {VK_RIGHT, 1}, {VK_DOWN, 2}, {VK_UP, 1},
                              {VK_END, 4},  {VK_RIGHT, 4}, {VK_LEFT, 3}};
        for (const Step& s : steps) {
            EXPECT_TRUE(d.key(s.key));
            EXPECT_EQ(d.position(SLIDER), s.position) << "key " << s.key;
        }
        d.ok();
    }));
    EXPECT_EQ(item(u"BrightCAD"), 3);
}

// Alt with a marked letter: a label gives the focus to the control after it,
// a button is pressed, the check box toggles; in the detail dialog too.
TEST_F(Keyboard, AltWithAMarkedLetterGoesToItsControl) {
    std::vector<Step> steps;
    steps.push_back([](Dialog& d) {
        EXPECT_TRUE(key(d, 'M', ZR_KEY_ALT));  // "Color &Mode :"
        EXPECT_TRUE(d.focused(MODE));
        EXPECT_TRUE(key(d, 'B', ZR_KEY_ALT));  // "&Brightness :": the slider after it
        EXPECT_TRUE(d.focused(SLIDER));
        EXPECT_TRUE(key(d, 'R', ZR_KEY_ALT));  // "P&rint Quality :"
        EXPECT_TRUE(d.focused(QUALITY));
        const int pale = d.check(PALE);
        EXPECT_TRUE(key(d, 'A', ZR_KEY_ALT));  // "&Adj. Pale Color Recognizable"
        EXPECT_NE(d.check(PALE), pale);
        EXPECT_TRUE(d.focused(PALE));
        EXPECT_FALSE(key(d, 'Z', ZR_KEY_ALT)) << "no control marks Z";
        EXPECT_TRUE(key(d, 'S', ZR_KEY_ALT));  // "&Settings...": the detail dialog runs now
        EXPECT_TRUE(key(d, 'F', ZR_KEY_ALT));  // "De&faults": the check goes back
        EXPECT_EQ(d.check(PALE), pale);
        EXPECT_TRUE(key(d, 'H', ZR_KEY_ALT));  // "&Help"
        d.cancel();
    });
    steps.push_back([](Dialog& d) {
        EXPECT_EQ(d.template_id(), 152);
        EXPECT_TRUE(key(d, 'C', ZR_KEY_ALT));  // "&Cut Speed :"
        EXPECT_TRUE(d.focused(CUT_SPEED));
        EXPECT_TRUE(key(d, 'S', ZR_KEY_ALT));  // "Between &Scans :"
        EXPECT_TRUE(d.focused(DRY_SCAN));
        EXPECT_TRUE(key(d, VK_F4, ZR_KEY_ALT)) << "closes the dialog";
    });
    EXPECT_FALSE(configure(std::move(steps)));
    EXPECT_EQ(helps.size(), 1u);
}

}  // namespace
}  // namespace ui_test
