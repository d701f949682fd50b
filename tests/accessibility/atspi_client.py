"""The client as a screen reader meets it, read from the AT-SPI bus (python3-pyatspi).

    atspi_client.py <client pid> <main window's X id> [--dump]

Checks a table of the main window's controls (name, role, states, actions), presses buttons and tabs
through their accessibility actions and sees the window react, drives Tab, Shift+Tab, Enter, Esc and the
tab keys with xdotool and follows the focus in the tree, opens the main menu, the quit dialog and the About
window from the keyboard, finds the page's text under the page area and the notification pop-up as an
alert. Exits 1 at the first check that fails, saying what it saw.
"""
import os
import subprocess
import sys
import time

import pyatspi

from atspi_tree import (check_control, dump, fail, find, key, name, press, role, states, step, text_of,
                        top_windows, wait_for, walk, window_named)
from atspi_tree import fresh_app as fresh_app_of

PID = int(sys.argv[1])
MAIN_XID = sys.argv[2]
PAGE_AREA = "门户页面"
FRAME = ["菜单", "最小化", "最大化", "关闭", "会员首页", "企业名录"]


def fresh_app():
    return fresh_app_of(PID)


def main_window(app):
    return window_named(app, "Orrinda")


def inside(node, ancestor_name):
    """Whether node lies below a node named ancestor_name."""
    try:
        parent = node.parent
        for _ in range(60):
            if parent is None:
                return False
            if name(parent) == ancestor_name:
                return True
            parent = parent.parent
    except Exception:
        return False
    return False


def focus_label():
    """The focused control of the main window: its name, or the page area for anything inside the page.

    The engine's tree may still mark its document focused a moment after the focus left the page, while
    the frame's controls report their focus as it stands: a focused frame control comes first."""
    app = fresh_app()
    window = main_window(app) if app else None
    if window is None:
        return None
    in_page = False
    for node in walk(window):
        if "focused" not in states(node):
            continue
        if inside(node, PAGE_AREA):
            in_page = True
        elif name(node) in FRAME or name(node) == "还原":
            return name(node)
    return PAGE_AREA if in_page else None


def activate_main():
    subprocess.run(["xdotool", "windowactivate", "--sync", MAIN_XID], check=False)
    subprocess.run(["xdotool", "windowfocus", "--sync", MAIN_XID], check=False)


app = wait_for("the client never appeared on the accessibility bus", fresh_app, 60)
wait_for("no accessible main window named Orrinda", lambda: main_window(fresh_app()), 30)
if "--dump" in sys.argv:
    time.sleep(10)
    dump(fresh_app())
    sys.exit(0)


def selected_tab():
    window = main_window(fresh_app())
    for tab in ("会员首页", "企业名录"):
        node = find(window, tab, "page tab")
        if node is not None and "selected" in states(node):
            return tab
    return None


def wait_focus(expected, what, seconds=15):
    seen = []

    def reached():
        label = focus_label()
        if not seen or seen[-1] != label:
            seen.append(label)
        return label == expected

    deadline = time.monotonic() + seconds
    while not reached():
        if time.monotonic() > deadline:
            fail("%s: focus went %s, not to %s" % (what, seen, expected))
        time.sleep(0.2)


step("the main window's controls: name, role, states, actions")
window = main_window(fresh_app())
SHOWN = ("showing", "visible", "focusable", "enabled")
for button in ("菜单", "最小化", "最大化", "关闭"):
    check_control(window, button, "push button", SHOWN, (), ("press",))
check_control(window, "还原", "push button", ("focusable",), ("showing",), ("press",))
check_control(window, "会员首页", "page tab", SHOWN + ("selectable", "selected"), (), ("press",))
check_control(window, "企业名录", "page tab", SHOWN + ("selectable",), ("selected",), ("press",))
check_control(window, PAGE_AREA, "panel", ("showing",))
wait_for("the page area does not hold the page's document",
         lambda: any(role(n) == "document web" for n in walk(find(main_window(fresh_app()), PAGE_AREA, "panel"))))

step("the page's text is in the tree under the page area")


def page_text_found():
    area = find(main_window(fresh_app()), PAGE_AREA, "panel")
    return any("企业动态" in (name(n) + text_of(n)) for n in walk(area))


wait_for("the page's heading 企业动态 never appeared under the page area", page_text_found, 60)

step("the focus starts in the page")
activate_main()
wait_focus(PAGE_AREA, "at the start")

step("press through the accessibility action: the other tab, then maximize and restore")
press(find(main_window(fresh_app()), "企业名录", "page tab"))
wait_for("pressing 企业名录 did not select it (selected: %s)" % selected_tab(), lambda: selected_tab() == "企业名录")
press(find(main_window(fresh_app()), "最大化", "push button"))
wait_for("pressing 最大化 did not show 还原",
         lambda: "showing" in states(find(main_window(fresh_app()), "还原", "push button")))
if "showing" in states(find(main_window(fresh_app()), "最大化", "push button")):
    fail("最大化 still shows once the window is maximized")
press(find(main_window(fresh_app()), "还原", "push button"))
wait_for("pressing 还原 did not show 最大化 again",
         lambda: "showing" in states(find(main_window(fresh_app()), "最大化", "push button")))

step("Ctrl+1 and Ctrl+Tab switch the tabs from the page")
activate_main()
key("ctrl+1")
wait_for("Ctrl+1 did not select 会员首页", lambda: selected_tab() == "会员首页")
key("ctrl+Tab")
wait_for("Ctrl+Tab did not select 企业名录", lambda: selected_tab() == "企业名录")
key("ctrl+shift+Tab")
wait_for("Ctrl+Shift+Tab did not select 会员首页", lambda: selected_tab() == "会员首页")

step("Tab leaves the page for the frame, goes round it in order and back into the page")
wait_focus(PAGE_AREA, "after switching tabs")
left = None
for _ in range(80):
    key("Tab")
    time.sleep(0.15)
    label = focus_label()
    if label not in (PAGE_AREA, None):
        left = label
        break
if left != FRAME[0]:
    fail("Tab out of the page reached %s, not %s" % (left, FRAME[0]))
for expected in FRAME[1:] + [PAGE_AREA]:
    key("Tab")
    wait_focus(expected, "Tab")
step("Shift+Tab goes back from the page to the last tab")
key("shift+Tab")
wait_focus(FRAME[-1], "Shift+Tab from the page's start")

step("Enter on the focused tab selects it")
key("shift+Tab")
wait_focus("会员首页", "Shift+Tab")
key("shift+Tab")
wait_focus("关闭", "Shift+Tab")
key("Tab")
key("Tab")
wait_focus("企业名录", "Tab")
key("Return")
wait_for("Enter on 企业名录 did not select it", lambda: selected_tab() == "企业名录")

step("Enter on the menu button opens the main menu, Esc closes it")
for _ in range(5):
    key("shift+Tab")
wait_focus("菜单", "Shift+Tab to the menu button")


def client_windows():
    """The X ids of the client's visible windows."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(PID)], capture_output=True, text=True)
    return set(found.stdout.split())


def window_at(xid):
    info = subprocess.run(["xwininfo", "-id", xid], capture_output=True, text=True).stdout
    values = {}
    for line in info.splitlines():
        line = line.strip()
        for label in ("Absolute upper-left X", "Absolute upper-left Y"):
            if line.startswith(label + ":"):
                values[label[-1]] = int(line.split(":")[1])
    return values.get("X"), values.get("Y")


# Qt leaves pop-up menus out of the application's tree (screen readers follow them by their events): the
# menu is seen as the client's new window, placed under the menu button.
before_menu = client_windows()
menu_button = find(main_window(fresh_app()), "菜单", "push button")
extents = menu_button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
under_button = (extents.x, extents.y + extents.height)


def menu_shown():
    for xid in client_windows() - before_menu:
        if window_at(xid) == under_button:
            return xid
    return None


def describe_menus():
    return "new windows at %s, not under the button at %s" % (
        [window_at(x) for x in client_windows() - before_menu], under_button)


key("Return")
wait_for(lambda: "Enter on 菜单 opened no menu: " + describe_menus(), menu_shown)
key("Escape")
wait_for("Esc left the main menu open", lambda: not menu_shown())
step("the menu key on the frame opens it too")
wait_focus("菜单", "after the menu")
key("shift+F10")
wait_for(lambda: "Shift+F10 opened no main menu: " + describe_menus(), menu_shown)

step("the About window from the menu: its controls, Esc closes it")
key("a")
about = wait_for("関于 window never appeared",
                 lambda: window_named(fresh_app(), "关于Orrinda*"), 30)
about = window_named(fresh_app(), "关于Orrinda*")
for link in ("查看用户协议",):
    check_control(about, link, "link", ("focusable", "showing"), (), ("press",))
check_control(about, "关闭", "push button", ("focusable", "showing"), (), ("press",))
ok = check_control(about, "确定", "push button", ("focusable", "showing", "focused"), (), ("press",))
key("Escape")
wait_for("Esc left the About window open", lambda: window_named(fresh_app(), "关于Orrinda*") is None)

step("Enter on the close button asks with the quit dialog; its controls; Esc cancels")
activate_main()
wait_focus("菜单", "back in the main window")
for _ in range(3):
    key("Tab")
wait_focus("关闭", "Tab to 关闭")
for path in os.environ.get("VQ_CONFIG_FILES", "").split(":"):
    if path and os.path.exists(path):
        os.remove(path)
key("space")
quit_dialog = wait_for("the quit dialog never appeared", lambda: window_named(fresh_app(), "您真的要退出吗？"), 30)
check_control(quit_dialog, "最小化到托盘区域", "radio button", ("focusable", "showing", "checked"))
check_control(quit_dialog, "退出程序", "radio button", ("focusable", "showing"), ("checked",))
check_control(quit_dialog, "下次不要询问", "check box", ("focusable", "showing"), ("checked",))
check_control(quit_dialog, "确定(O)", "push button", ("focusable", "showing"), (), ("press",))
check_control(quit_dialog, "取消(C)", "push button", ("focusable", "showing"), (), ("press",))
key("Escape")
wait_for("Esc left the quit dialog open", lambda: window_named(fresh_app(), "您真的要退出吗？") is None)
if "showing" not in states(main_window(fresh_app())):
    fail("cancelling the quit dialog hid the main window")

step("the notification pop-up appears as an alert, and its close button's press closes it")


def popup():
    for window in top_windows(fresh_app()):
        if name(window) == "热点导航" and "showing" in states(window):
            return window
    return None


shown = wait_for("no notification pop-up within 60 seconds", popup, 60)
if role(shown) != "alert":
    fail("the pop-up is a %s, not an alert" % role(shown))
press(check_control(shown, "关闭", "push button", ("focusable", "showing"), (), ("press",)))
wait_for("pressing the pop-up's 关闭 left it open", lambda: popup() is None)
print("all checks passed")
