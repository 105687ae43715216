"""Reads and drives the main window over AT-SPI as a screen reader does; run by
accessibility_atspi.sh inside a private D-Bus session and X server."""
import os
import subprocess
import sys
import time
import wave

import pyatspi
from gi.repository import GLib

TIMEOUT = 60  # seconds; generous for a loaded machine


def pump(seconds=0.0):
    """Runs the main loop that delivers events, for at least `seconds`."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(what, probe):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        pump()
        try:
            result = probe()
        except Exception:  # the tree may be half built while the program starts
            result = None
        if result:
            return result
        time.sleep(0.1)
    sys.exit(f"FAIL: timed out waiting for {what}")


def expect(what, got, want):
    if got != want:
        sys.exit(f"FAIL: {what}: got {got!r}, want {want!r}")
    print(f"ok: {what} = {got!r}")


def find(root, role, name):
    def match(node):
        return node is not None and node.getRoleName() == role and node.name == name
    return pyatspi.findDescendant(root, match)


def action(node, wanted):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == wanted:
            return actions.doAction(i)
    sys.exit(f"FAIL: {node.getRoleName()} {node.name!r} has no action {wanted}")


def write_clip(path):
    with wave.open(path, "wb") as clip:
        clip.setnchannels(1)
        clip.setsampwidth(2)
        clip.setframerate(8000)
        clip.writeframes(b"\0\0" * 8000)


def main():
    program = sys.argv[1]
    heard = []
    # Listening before the program starts: it asks the registry at start which events to send.
    pyatspi.Registry.registerEventListener(
        lambda e: heard.append((e.type, e.source)),
        "object:children-changed:add", "object:state-changed:checked", "focus:")
    clip = os.path.join(os.getcwd(), "clip.wav")
    write_clip(clip)
    proc = subprocess.Popen([program])
    try:
        app = wait_for("the program on the accessibility bus", lambda: next(
            (a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "Tollmere"),
            None))
        frame = wait_for("the main window", lambda: find(app, "frame", "Tollmere"))
        hour = wait_for("the hour spin button", lambda: find(frame, "spin button", "時"))
        minute = find(frame, "spin button", "分")
        path = find(frame, "text", "ファイルのパス")
        add = find(frame, "push button", "追加")
        table = find(frame, "table", "プレイリスト")
        for what, node in (("minute", minute), ("path", path), ("add", add), ("list", table)):
            if node is None:
                sys.exit(f"FAIL: no {what} in the tree")
        expect("password field role", find(frame, "password text", "パスワード:") is not None, True)
        expect("column headers", [table.queryTable().getColumnDescription(c) for c in range(4)],
               ["放送時刻", "クリップ名", "アーティスト", "時間"])

        hour_value, minute_value = hour.queryValue(), minute.queryValue()
        expect("hour bounds", (hour_value.minimumValue, hour_value.maximumValue), (0.0, 23.0))
        hour_value.currentValue = 99
        expect("hour set beyond the bound", wait_for("the clamped hour",
               lambda: hour.queryValue().currentValue == 23 and 23), 23)
        hour_value.currentValue = 7
        minute_value.currentValue = 5
        expect("hour", hour.queryValue().currentValue, 7.0)
        expect("minute", minute.queryValue().currentValue, 5.0)
        bar = find(frame, "slider", "放送時刻")
        expect("bar follows the spin buttons", bar.queryValue().currentValue, 425.0)

        # The edit inside the spin edit takes the focus; the spin button is what is announced.
        # No window manager runs here: the test gives the window the X input focus itself.
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Tollmere$", "windowfocus"],
                       check=True, timeout=TIMEOUT)
        wait_for("the main window active", lambda: frame.getState().contains(pyatspi.STATE_ACTIVE))
        heard.clear()
        action(hour, "SetFocus")
        wait_for("the hour spin button focused", lambda: hour.getState().contains(
            pyatspi.STATE_FOCUSED))
        wait_for("the focus announced on the hour spin button", lambda: [
            source for kind, source in heard if kind.startswith("focus")][-1:] == [hour])

        path.queryEditableText().setTextContents(clip)
        expect("typed path", path.queryText().getText(0, -1), clip)
        heard.clear()
        action(add, "Press")

        wait_for("a row added, heard on the bus", lambda: any(
            kind.startswith("object:children-changed:add") and source == table
            for kind, source in heard))
        rows = table.queryTable()
        wait_for("the new row's caption", lambda: rows.getAccessibleAt(0, 0).name == "07:05")
        caption = rows.getAccessibleAt(0, 0)
        expect("rows", rows.nRows, 1)
        expect("armed", caption.getState().contains(pyatspi.STATE_CHECKED), True)
        print("row:", [rows.getAccessibleAt(0, c).name for c in range(4)])
        expect("duration read by the probe", rows.getAccessibleAt(0, 3).name, "00:01")

        heard.clear()
        action(caption, "Toggle")
        wait_for("the check change, heard on the bus", lambda: any(
            kind.startswith("object:state-changed:checked") for kind, _ in heard))
        expect("disarmed", rows.getAccessibleAt(0, 0).getState().contains(pyatspi.STATE_CHECKED),
               False)
        print("PASS")
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


if __name__ == "__main__":
    main()
