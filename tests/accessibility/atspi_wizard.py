"""The updater's wizard as a screen reader meets it, read from the AT-SPI bus (python3-pyatspi).

    atspi_wizard.py <updater pid>

Checks a table of the wizard's controls (name, role, states, actions), follows Tab between its buttons in
the tree, presses 下一步 through its accessibility action and reads the version check's answer from the
tree as it changes. Exits 1 at the first check that fails, saying what it saw.
"""
import subprocess
import sys

from atspi_tree import check_control, fail, find, key, name, press, role, states, step, wait_for, walk, window_named
from atspi_tree import fresh_app as fresh_app_of

PID = int(sys.argv[1])
TITLE = "Velquist 升级更新"
BUTTONS = ("下一步(N)", "关闭(C)")


def wizard():
    app = fresh_app_of(PID)
    return window_named(app, TITLE) if app is not None else None


def focused_button():
    for node in walk(wizard()):
        if "focused" in states(node) and name(node) in BUTTONS:
            return name(node)
    return None


wait_for("the updater never appeared on the accessibility bus", lambda: fresh_app_of(PID), 60)
window = wait_for("no accessible window named " + TITLE, wizard, 30)

step("the wizard's controls: name, role, states, actions")
if role(window) != "dialog":
    fail("the wizard is a %s, not a dialog" % role(window))
for button in BUTTONS:
    check_control(window, button, "push button", ("focusable", "showing", "enabled"), (), ("press",))
check_control(window, "欢迎使用Orrinda 在线自动升级程序！", "label", ("showing",))
check_control(window, "下载进度", "progress bar", (), ("showing",))

step("Tab goes between its buttons")
xid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % TITLE], capture_output=True,
                     text=True).stdout.split()
if not xid:
    fail("no X window named " + TITLE)
subprocess.run(["xdotool", "windowactivate", "--sync", xid[0]], check=False)
first = wait_for("no button of the wizard has the focus", focused_button, 15)
other = BUTTONS[1] if first == BUTTONS[0] else BUTTONS[0]
key("Tab")
wait_for(lambda: "Tab from %s left the focus on %s" % (first, focused_button()), lambda: focused_button() == other, 15)
key("shift+Tab")
wait_for(lambda: "Shift+Tab left the focus on %s" % focused_button(), lambda: focused_button() == first, 15)

step("下一步 pressed through its action: the check's answer reaches the tree")
press(find(wizard(), "下一步(N)", "push button"))
# The demo portal serves no version list: the check says the connection is poor.
wait_for("the check's answer never appeared in the tree",
         lambda: find(wizard(), "最新程序版本：网络连接不畅，请稍候", "label") is not None, 60)
check_control(wizard(), "最新程序版本：网络连接不畅，请稍候", "label", ("showing",))
if not any(name(n).startswith("当前程序版本：") and "showing" in states(n) for n in walk(wizard())):
    fail("no showing label with the installed version")
print("wizard: all checks passed")
