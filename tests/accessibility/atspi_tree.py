"""What the accessibility tests share for reading a program's tree from the AT-SPI bus (python3-pyatspi)."""
import subprocess
import sys
import time

import pyatspi


def application(pid):
    """The accessible application of process pid, or None while it is not on the bus."""
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def fresh_app(pid):
    """The application with its cached tree dropped, so that what follows reads the tree as it stands."""
    app = application(pid)
    if app is None:
        return None
    try:
        app.clear_cache()
    except Exception:
        pass
    return app


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def step(message):
    print("-- " + message, flush=True)


def walk(node, depth=0, limit=40):
    """Every node below node (node included), depth first, skipping nodes that vanish meanwhile."""
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def states(node):
    try:
        state = node.getState()
    except Exception:
        return set()
    return {pyatspi.stateToString(s) for s in state.getStates()}


def role(node):
    try:
        return node.getRoleName()
    except Exception:
        return ""


def name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def top_windows(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)]


def window_named(app, wanted):
    for window in top_windows(app):
        if name(window) == wanted or (wanted.endswith("*") and name(window).startswith(wanted[:-1])):
            return window
    return None


def wait_for(what, test, seconds=30):
    deadline = time.monotonic() + seconds
    while True:
        result = test()
        if result:
            return result
        if time.monotonic() > deadline:
            fail(what() if callable(what) else what)
        time.sleep(0.2)


def find(root, wanted_name, wanted_role=None):
    for node in walk(root):
        if name(node) == wanted_name and (wanted_role is None or role(node) == wanted_role):
            return node
    return None


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, action_name in enumerate(names):
        if action_name.lower() == "press":
            action.doAction(i)
            return
    fail("%s has no press action (actions: %s)" % (name(node), names))


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return ""


def check_control(window, wanted_name, wanted_role, wanted_states, unwanted_states=(), actions=()):
    node = find(window, wanted_name, wanted_role)
    if node is None:
        fail("no %s named %s" % (wanted_role, wanted_name))
    have = states(node)
    missing = set(wanted_states) - have
    extra = set(unwanted_states) & have
    if missing or extra:
        fail("%s %s: states %s, missing %s, unexpected %s" % (wanted_role, wanted_name, sorted(have),
                                                               sorted(missing), sorted(extra)))
    if actions:
        action = node.queryAction()
        names = {action.getName(i).lower() for i in range(action.nActions)}
        if not set(actions) <= names:
            fail("%s %s: actions %s, not %s" % (wanted_role, wanted_name, sorted(names), list(actions)))
    return node


def dump(node, depth=0):
    for child_depth, child in [(depth, node)]:
        print("%s%s [%s] %s %r" % ("  " * child_depth, name(child), role(child), sorted(states(child)),
                                   text_of(child)[:40]))
    try:
        for i in range(node.childCount):
            dump(node.getChildAtIndex(i), depth + 1)
    except Exception:
        pass
