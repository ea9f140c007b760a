#include "dialog_script.h"

#include <cerrno>
#include <cstdlib>

namespace {

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The first word of the text; the rest goes to `rest`.
std::string word(const std::string& text, std::string& rest) {
    std::string t = trim(text);
    size_t end = t.find_first_of(" \t");
    rest = end == std::string::npos ? std::string() : trim(t.substr(end));
    return t.substr(0, end);
}

bool whole_number(const std::string& s, long& out) {
    if (s.empty() || s.size() > 9) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end || errno) return false;
    out = v;
    return true;
}

// A quoted text loses its quotes.
std::string unquoted(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

const char* kind_name(ZR_WindowKind kind) {
    switch (kind) {
        case ZR_WindowKind::Dialog: return "dialog";
        case ZR_WindowKind::Label: return "text";
        case ZR_WindowKind::Icon: return "icon";
        case ZR_WindowKind::Line: return "line";
        case ZR_WindowKind::GroupBox: return "group";
        case ZR_WindowKind::PushButton: return "button";
        case ZR_WindowKind::CheckBox: return "check box";
        case ZR_WindowKind::ComboBox: return "list";
        case ZR_WindowKind::Trackbar: return "trackbar";
        case ZR_WindowKind::ProgressBar: return "progress bar";
    }
    return "control";
}

bool open_dialog(HWND dialog) {
    ZR_WindowState s;
    return ZR_GetWindowState(dialog, s) && !s.ended;
}

}  // namespace

bool parse_dialog_script(const std::string& text, std::vector<DialogAction>& actions, std::string& error) {
    std::vector<DialogAction> parsed;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        ++number;
        if (line.empty() || line[0] == '#') continue;
        DialogAction a;
        a.line = number;
        std::string rest;
        a.verb = word(line, rest);
        auto bad = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (a.verb == "show" || a.verb == "close" || a.verb == "ok" || a.verb == "cancel") {
            if (!rest.empty()) return bad(a.verb + " takes nothing more");
        } else if (a.verb == "key") {
            if (rest != "F1" && rest != "ENTER" && rest != "ESCAPE" && rest != "TAB" && rest != "LEFT" &&
                rest != "RIGHT")
                return bad("key: F1, ENTER, ESCAPE, TAB, LEFT or RIGHT");
            a.argument = rest;
        } else if (a.verb == "select" || a.verb == "click" || a.verb == "slide" || a.verb == "expect") {
            std::string after;
            long id;
            if (!whole_number(word(rest, after), id)) return bad(a.verb + ": a control number first");
            a.id = int(id);
            a.argument = unquoted(after);
            long n;
            if (a.verb == "click" && !after.empty()) return bad("click takes a control number only");
            if (a.verb == "select" && a.argument.empty()) return bad("select: which entry");
            if (a.verb == "slide" && !whole_number(after, n)) return bad("slide: a position");
        } else {
            return bad("unknown action \"" + a.verb + "\"");
        }
        parsed.push_back(std::move(a));
    }
    actions = std::move(parsed);
    return true;
}

bool ScriptedDialogUser::fail(const DialogAction& action, const std::string& why) {
    error_ = "line " + std::to_string(action.line) + ": " + action.verb;
    if (action.id) error_.append(" ").append(std::to_string(action.id));
    error_.append(": ").append(why);
    return false;
}

void ScriptedDialogUser::show(HWND dialog) {
    ZR_WindowState top;
    ZR_GetWindowState(dialog, top);
    std::fprintf(out_, "dialog %u \"%s\"\n", unsigned(top.template_id), ZR_ToUtf8(top.text).c_str());
    for (HWND child : ZR_ChildWindows(dialog)) {
        ZR_WindowState s;
        if (!ZR_GetWindowState(child, s) || s.id == -1) continue;
        std::string line = "  " + std::to_string(s.id) + " " + kind_name(s.kind);
        if (s.kind != ZR_WindowKind::ComboBox && !s.text.empty()) line += " \"" + ZR_ToUtf8(s.text) + "\"";
        if (s.kind == ZR_WindowKind::CheckBox) line += s.check == BST_CHECKED ? " [checked]" : " [unchecked]";
        if (s.kind == ZR_WindowKind::Trackbar)
            line.append(" ").append(std::to_string(s.position)).append(" of ").append(std::to_string(s.range_min))
                .append("..").append(std::to_string(s.range_max));
        if (!s.enabled) line += " (disabled)";
        if (!s.visible) line += " (hidden)";
        std::fprintf(out_, "%s\n", line.c_str());
        if (s.kind == ZR_WindowKind::ComboBox)
            for (size_t i = 0; i < s.items.size(); ++i)
                std::fprintf(out_, "    %c %zu \"%s\"\n", int(i) == s.selection ? '*' : ' ', i,
                             ZR_ToUtf8(s.items[i]).c_str());
    }
}

bool ScriptedDialogUser::perform(HWND dialog, const DialogAction& a) {
    if (a.verb == "show") {
        show(dialog);
        return true;
    }
    if (a.verb == "close") return ZR_UserClose(dialog) || fail(a, "the dialog takes no input");
    if (a.verb == "key") {
        UINT key = a.argument == "F1" ? VK_F1 : a.argument == "ENTER" ? VK_RETURN : a.argument == "ESCAPE" ? VK_ESCAPE
                   : a.argument == "TAB" ? VK_TAB : a.argument == "LEFT" ? VK_LEFT : VK_RIGHT;
        return ZR_UserKey(dialog, key) || fail(a, "the key was not taken");
    }
    const int id = a.verb == "ok" ? IDOK : a.verb == "cancel" ? IDCANCEL : a.id;
    HWND control = GetDlgItem(dialog, id);
    ZR_WindowState s;
    if (!control || !ZR_GetWindowState(control, s)) return fail(a, "the dialog has no such control");
    if (a.verb == "expect") {
        // A check box's state and a trackbar's position are what "show"
        // prints for them; any other argument is compared with the text.
        if (s.kind == ZR_WindowKind::CheckBox && (a.argument == "checked" || a.argument == "unchecked")) {
            const std::string state = s.check == BST_CHECKED ? "checked" : "unchecked";
            if (state == a.argument) return true;
            return fail(a, "is " + state + ", not " + a.argument);
        }
        long position;
        if (s.kind == ZR_WindowKind::Trackbar && whole_number(a.argument, position)) {
            if (s.position == position) return true;
            return fail(a, "is at " + std::to_string(s.position) + ", not " + a.argument);
        }
        if (ZR_ToUtf8(s.text) == a.argument) return true;
        return fail(a, "shows \"" + ZR_ToUtf8(s.text) + "\", not \"" + a.argument + "\"");
    }
    bool taken = false;
    if (a.verb == "select") {
        if (s.kind != ZR_WindowKind::ComboBox) return fail(a, "not a list");
        long index = -1;
        if (!whole_number(a.argument, index))
            for (size_t i = 0; i < s.items.size(); ++i)
                if (ZR_ToUtf8(s.items[i]) == a.argument) index = long(i);
        if (index < 0 || size_t(index) >= s.items.size()) return fail(a, "the list has no entry \"" + a.argument + "\"");
        taken = ZR_UserSelect(control, int(index));
    } else if (a.verb == "slide") {
        if (s.kind != ZR_WindowKind::Trackbar) return fail(a, "not a trackbar");
        taken = ZR_UserSlide(control, std::atoi(a.argument.c_str()));
    } else {
        if (s.kind != ZR_WindowKind::PushButton && s.kind != ZR_WindowKind::CheckBox) return fail(a, "not a button");
        taken = ZR_UserClick(control);
    }
    return taken || fail(a, "the control takes no input (disabled or hidden)");
}

void ScriptedDialogUser::run(HWND dialog) {
    handed_a_dialog_ = true;
    while (!failed() && next_ < actions_.size() && open_dialog(dialog)) {
        const DialogAction& action = actions_[next_++];
        if (!perform(dialog, action)) return;
    }
}
