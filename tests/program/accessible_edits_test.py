#!/usr/bin/python3
# SPDX-License-Identifier: MIT
# The password box as assistive technology (an on-screen keyboard, a dictation tool, a screen reader) sees and
# edits it through AT-SPI, beside a stock password box (the toolkit's own line edit in password mode), and
# edits the plaintext box, whose line limit holds and whose copies are marked and taken back, and tries calls
# with the wildest offsets on all three boxes:
#   accessible_edits_test.py PROGRAM STOCK-BOX READ-MESSAGE SELECTION-OWNER SELECTION-READER FOLDER
# Run on an X display with a window manager and a session bus (accessible_edits_test.sh provides them). For
# each edit, both boxes start from the same password and get the same EditableText call; the stock box
# reports its text, and the program's password is read the only way it can be from outside: Encrypt is
# pressed and the armour (read from the ciphertext box) must open with the password the stock box holds. A
# cut or copy must leave the password off the clipboard. Every check is reported; the status is 1 when any
# failed.

import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

program, stock_box, read_message, selection_owner, selection_reader, folder = sys.argv[1:]

# The window's sample plaintext, as Encrypt takes it: the lines widgets/sample_text.h states, one quoted line
# there a line of the sample.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../widgets/sample_text.h")) as header:
    SAMPLE = "\r\n".join(re.findall(r'^ *u"(.*?)(?:\\r\\n)?";?$', header.read(), re.M)).encode("cp1252")
CLIPBOARD_BEFORE = "ZZZ"  # what another program put on the clipboard before the edit
LONGEST = 65536  # the longest password either box takes
LINE_LIMIT = 100000  # the longest line of the plaintext and ciphertext boxes
HINT = "x-kde-passwordManagerHint"  # the mark of a copy of the plaintext

passes = failures = 0


def report(ok, what):
    global passes, failures
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if ok:
        passes += 1
    else:
        failures += 1


def units(text):
    return text.encode("utf-16-le", "surrogatepass")


def wait_for(find, seconds=20):
    for _ in range(int(seconds * 10)):
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    return None


def application(pid):
    def find():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        return None
    return wait_for(find)


def descendant(root, role, name=None):
    return pyatspi.findDescendant(root, lambda a: a.getRole() == role and (name is None or a.name == name))


def label_texts(accessible):
    """The texts of the labels under an accessible object."""
    texts = []
    try:
        for i in range(accessible.childCount):
            child = accessible.getChildAtIndex(i)
            # A window being closed answers None, or "no such object", for the parts it has already let go.
            if child is None:
                continue
            if child.getRole() == pyatspi.ROLE_LABEL:
                texts.append(child.name)
            texts += label_texts(child)
    except GLib.GError:
        pass
    return texts


def dialog_texts(app):
    """The texts of the labels in every window of the program but the main one."""
    texts = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None or window.name == "Hushfold Demonstration":
            continue
        texts += label_texts(window)
    return texts


def press(button):
    button.queryAction().doAction(0)


class Clipboard:
    """Another program's text on CLIPBOARD, and what the clipboard holds afterwards as a third one reads it."""

    def __init__(self, text):
        self.owner = subprocess.Popen([selection_owner, "CLIPBOARD"], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)
        self.owner.stdin.write(text)
        self.owner.stdin.close()
        self.owner.stdout.readline()  # "ready"

    def read(self):
        result = subprocess.run([selection_reader, "CLIPBOARD", "UTF8_STRING"], capture_output=True, timeout=20)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""

    def close(self):
        self.owner.kill()
        self.owner.wait()


class Box:
    """A running program with a password box that holds `password` at start."""

    def __init__(self, kind, password, code_page):
        self.kind = kind
        if kind == "program":
            config = os.path.join(folder, "config", "Hushfold")
            os.makedirs(config, exist_ok=True)
            with open(os.path.join(config, "Hushfold.conf"), "w", encoding="utf-8", errors="surrogatepass") as f:
                f.write(f"DemoPassword={password}\nCodePage={code_page}\n")
            self.process = subprocess.Popen([program])
        else:
            self.process = subprocess.Popen([stock_box, "password", password], stdout=subprocess.PIPE, text=True)
        self.app = application(self.process.pid)
        if self.app is None:
            raise RuntimeError(f"the {kind}'s window did not appear on the accessibility bus")
        self.box = wait_for(lambda: descendant(self.app, pyatspi.ROLE_PASSWORD_TEXT, "Password"))
        if self.box is None:
            raise RuntimeError(f"the {kind} shows no password text named Password")

    def stock_text(self):
        """The stock box's text after the edit: the last line it wrote."""
        self.process.terminate()
        lines = self.process.stdout.read().split()
        self.process.wait()
        return bytes.fromhex(lines[-1]).decode("utf-16-be", "surrogatepass") if lines else None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


def encrypt(box):
    """Presses Encrypt; the armour in the ciphertext box, or the texts of the message that came instead."""
    cipher = descendant(box.app, pyatspi.ROLE_TEXT, "Hushfold Ciphertext")
    text = cipher.queryText()
    before = text.getText(0, -1)
    press(descendant(box.app, pyatspi.ROLE_PUSH_BUTTON, "Encrypt"))

    def outcome():
        messages = dialog_texts(box.app)
        if messages:
            return ("message", messages)
        now = text.getText(0, -1)
        if now != before and now.startswith("-----BEGIN HUSHFOLD-----"):
            return ("armour", now)
        return None
    return wait_for(outcome) or ("nothing", None)


def opened_text(armour, password, code_page):
    """The plaintext the tests' own reader opens from the armour, or None."""
    result = subprocess.run([read_message, password.encode(code_page)], input=armour.encode("ascii"),
                            capture_output=True, timeout=60)
    return result.stdout if result.returncode == 0 else None


def opens_with(armour, password, code_page):
    result = subprocess.run([read_message, password.encode(code_page)], input=armour.encode("ascii"),
                            capture_output=True, timeout=60)
    return result.returncode == 0 and result.stdout == SAMPLE, result.stderr.decode().strip()


def targets(selection="CLIPBOARD"):
    """The formats another X client is offered on the selection, or None while nobody owns it."""
    result = subprocess.run([selection_reader, selection, "TARGETS"], capture_output=True, timeout=20)
    return result.stdout.decode().split() if result.returncode == 0 else None


def longest_line(text):
    return max(len(units(line)) // 2 for line in text.split("\n"))


def call(edit):
    """The answer to an EditableText call, or the error that came instead."""
    try:
        return edit()
    except GLib.GError as error:
        return error.message


def dismiss(box):
    """The texts of the program's message, once it was there and is closed again; none came: []."""
    warned = wait_for(lambda: dialog_texts(box.app) or None, seconds=5) or []
    if warned:
        press(descendant(box.app, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        wait_for(lambda: None if dialog_texts(box.app) else True)
    return warned


def check_reading(box, length, when):
    """What a screen reader learns of a password box: its role, its name, its length, no character."""
    text = box.box.queryText()
    shown = text.getText(0, -1)
    report(box.box.getRoleName() == "password text" and box.box.name == "Password" and
           text.characterCount == length and shown == "",
           f"{box.kind} {when}: role '{box.box.getRoleName()}', name '{box.box.name}', "
           f"{text.characterCount} characters (the password has {length}), text read {shown!r}")


# name, password at start, the EditableText call, the password a stock box then holds
EDITS = [
    ("deleteText(0,2)", "abcdef", lambda e: e.deleteText(0, 2), "cdef"),
    ("deleteText(2,4)", "abcdef", lambda e: e.deleteText(2, 4), "abef"),
    ("deleteText(4,99)", "abcdef", lambda e: e.deleteText(4, 99), "abcd"),
    ("cutText(0,2)", "abcdef", lambda e: e.cutText(0, 2), "cdef"),
    ("copyText(0,6)", "abcdef", lambda e: e.copyText(0, 6), "abcdef"),
    ("insertText(0,'XY')", "abcdef", lambda e: e.insertText(0, "XY", 2), "XYabcdef"),
    ("insertText(3,'\u00e9')", "abcdef", lambda e: e.insertText(3, "\u00e9", 1), "abc\u00e9def"),
    ("insertText(6,'XY')", "abcdef", lambda e: e.insertText(6, "XY", 2), "abcdefXY"),
    ("insertText(8,'Z')", "abcdef", lambda e: e.insertText(8, "Z", 1), "abcdef  Z"),
    ("pasteText(2) of 'PQ'", "abcdef", lambda e: e.pasteText(2), "abPQcdef"),
    ("setTextContents('viaATSPI')", "abcdef", lambda e: e.setTextContents("viaATSPI"), "viaATSPI"),
    ("deleteText(0,1) of 'a\u00e9b'", "a\u00e9b", lambda e: e.deleteText(0, 1), "\u00e9b"),
]

for name, start, edit, expected in EDITS:
    clipboard = Clipboard("PQ" if name.startswith("pasteText") else CLIPBOARD_BEFORE)
    for kind in ("stock", "program"):
        box = Box(kind, start, "windows-1252")
        try:
            check_reading(box, len(units(start)) // 2, "at start")
            try:
                answered = edit(box.box.queryEditableText())
            except GLib.GError as error:  # no answer: the program held the call up, or ended
                answered = error.message
            report(answered is True, f"{kind} {name} answered {answered}")
            held = clipboard.read()
            report(not any(c in held for c in start),
                   f"{kind} {name}: the clipboard holds {held!r}, no character of the password")
            if kind == "stock":
                got = box.stock_text()
                report(got == expected, f"stock {name}: {start!r} became {got!r} (expected {expected!r})")
                continue
            check_reading(box, len(units(expected)) // 2, f"after {name}")
            what, result = encrypt(box)
            if what == "armour":
                opened, why = opens_with(result, expected, "cp1252")
                report(opened, f"program {name}: the armour opens with {expected!r}" + (f" ({why})" if why else ""))
            else:
                report(False, f"program {name}: Encrypt gave {what} {result!r}, no armour")
        finally:
            box.close()
    clipboard.close()

# Too long: refused whole with the warning that typing gives, the box left empty, the call not held up by the
# message (an assistive tool waits for its answer).
box = Box("program", "abcdef", "windows-1252")
try:
    try:
        answered = box.box.queryEditableText().setTextContents("a" * (LONGEST + 1))
    except GLib.GError as error:
        answered = error.message
    warned = wait_for(lambda: dialog_texts(box.app) or None) or []
    report(answered is True and any("would be" in t and "characters long" in t for t in warned),
           f"program setTextContents of {LONGEST + 1} characters answered {answered}, then warned {warned!r}")
    check_reading(box, 0, "after the refusal")
    if warned:
        press(descendant(box.app, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        wait_for(lambda: None if dialog_texts(box.app) else True)
    what, result = encrypt(box)
    report(what == "message" and any("Password is not set" in t for t in result),
           f"program after the refusal: Encrypt gave {what} {result!r}")
finally:
    box.close()

# Half of a character pair left by a deletion, as in a stock box, is named as such when Encrypt refuses it.
box = Box("program", "a\U0001F600b", "UTF-8")
try:
    box.box.queryEditableText().deleteText(1, 2)
    what, result = encrypt(box)
    report(what == "message" and any("half of a character pair" in t for t in result) and
           not any("cannot represent" in t for t in result),
           f"program deleteText(1,2) of 'a\U0001F600b': Encrypt gave {what} {result!r}")
finally:
    box.close()

# The plaintext box, edited through AT-SPI. An edit that would leave a line past the limit is refused whole with
# the warning that typing gives, after the call's answer; the text stays as it was. (txtPlain holds the sample.)
x60 = "x" * 60000
REFUSED = [
    ("insertText of 150,000 characters", None, lambda e: e.insertText(5, "a" * 150000, 150000)),
    ("setTextContents of a 100,001-character line", None, lambda e: e.setTextContents("a" * (LINE_LIMIT + 1))),
    ("pasteText of a 100,001-character line", "b" * (LINE_LIMIT + 1), lambda e: e.pasteText(0)),
    ("deleteText joining two lines of 60,000", x60 + "\n" + x60, lambda e: e.deleteText(60000, 60001)),
]
for name, given, edit in REFUSED:
    clipboard = Clipboard(given if name.startswith("pasteText") else CLIPBOARD_BEFORE)
    box = Box("program", "abcdef", "windows-1252")
    try:
        plain = descendant(box.app, pyatspi.ROLE_TEXT, "Plaintext")
        if given and not name.startswith("pasteText"):
            plain.queryEditableText().setTextContents(given)
        before = plain.queryText().getText(0, -1)
        answered = call(lambda: edit(plain.queryEditableText()))
        warned = dismiss(box)
        after = plain.queryText().getText(0, -1)
        report(answered is True and any(t.startswith("Line too long!") for t in warned) and after == before,
               f"program {name}: answered {answered}, warned {warned!r}, longest line {longest_line(after)} "
               f"(before {longest_line(before)}), text {'unchanged' if after == before else 'changed'}")
    finally:
        box.close()
        clipboard.close()

# Edits within the limit change the text as a stock box's would (the cursor operations of the toolkit's
# interface, as the window tests compare them), read from the armour by the tests' own reader. A copy or a cut
# is a marked copy of the plaintext, as another X client sees it, and Clear All takes it back.
sample = SAMPLE.decode("cp1252").replace("\r\n", "\n")
WITHIN = [
    ("insertText(0,'XY\\n')", lambda e: e.insertText(0, "XY\n", 3), "XY\n" + sample),
    ("deleteText(0,4)", lambda e: e.deleteText(0, 4), sample[4:]),
    ("setTextContents with a no-break space", lambda e: e.setTextContents("a\u00a0b\nc"), "a\u00a0b\nc"),
    ("pasteText(1) of 'PQ'", lambda e: e.pasteText(1), sample[:1] + "PQ" + sample[1:]),
    ("insertText of a line at the limit", lambda e: e.insertText(0, "z" * LINE_LIMIT + "\n", LINE_LIMIT + 1),
     "z" * LINE_LIMIT + "\n" + sample),
]
for name, edit, expected in WITHIN:
    clipboard = Clipboard("PQ" if name.startswith("pasteText") else CLIPBOARD_BEFORE)
    box = Box("program", "abcdef", "windows-1252")
    try:
        plain = descendant(box.app, pyatspi.ROLE_TEXT, "Plaintext")
        answered = call(lambda: edit(plain.queryEditableText()))
        warned = dismiss(box)
        what, result = encrypt(box)
        got = opened_text(result, "abcdef", "cp1252") if what == "armour" else None
        want = expected.replace("\n", "\r\n").encode("cp1252")
        report(answered is True and not warned and got == want,
               f"program {name}: answered {answered}, warned {warned!r}, the armour opens to "
               f"{'the text a stock box holds' if got == want else repr(got[:80] if got else got)}, "
               f"longest line {longest_line(expected)}")
    finally:
        box.close()
        clipboard.close()

for name, edit, left in [("copyText(0,9)", lambda e: e.copyText(0, 9), sample),
                         ("cutText(0,9)", lambda e: e.cutText(0, 9), sample[9:])]:
    clipboard = Clipboard(CLIPBOARD_BEFORE)
    box = Box("program", "abcdef", "windows-1252")
    try:
        plain = descendant(box.app, pyatspi.ROLE_TEXT, "Plaintext")
        answered = call(lambda: edit(plain.queryEditableText()))
        offered = targets() or []
        held = clipboard.read()
        text = plain.queryText().getText(0, -1)
        report(answered is True and HINT in offered and held == sample[:9] and text == left,
               f"program {name} of the plaintext: answered {answered}, another client reads {held!r}, "
               f"{'marked' if HINT in offered else 'not marked'} (TARGETS {' '.join(offered)})")
        press(descendant(box.app, pyatspi.ROLE_PUSH_BUTTON, "Clear All"))
        owned = wait_for(lambda: True if targets() is None else None, seconds=5)
        report(owned is True, f"program {name}, then Clear All: the copy is "
               f"{'taken back (CLIPBOARD has no owner)' if owned else 'still offered: ' + ' '.join(targets() or [])}")
    finally:
        box.close()
        clipboard.close()

# Calls with the wildest offsets (the ends of int, reversed, negative, far past the text) on each of the three
# boxes, each call followed by a key and a paste typed into the box, beside a stock box that gets the same: the
# program still runs, the box holds what the stock box holds (its length, for the password box, and at the end
# the password itself, read from the armour). Where the toolkit's own line edit interface would overflow int
# (its own arithmetic, undefined), the stock password box is given the call as the program's box takes it:
# a selection's end held to the text, a far insertion refused whole as past the length (the box emptied).
INT_MIN, INT_MAX = -2 ** 31, 2 ** 31 - 1
FAR = 10 ** 6  # past the end of any text the calls leave
TYPED, PASTED = "k", "PQ"
LINE = pyatspi.TEXT_BOUNDARY_LINE_START
# name, the call (on the Text and EditableText of a box), the stock password box's call where it differs
HOSTILE = [
    ("setSelection(0,3,INT_MIN)", lambda t, e: t.setSelection(0, 3, INT_MIN), lambda t, e: t.setSelection(0, 3, 0)),
    ("setSelection(0,INT_MIN,3)", lambda t, e: t.setSelection(0, INT_MIN, 3), lambda t, e: t.setSelection(0, -1, 3)),
    ("setSelection(0,INT_MAX,INT_MIN)", lambda t, e: t.setSelection(0, INT_MAX, INT_MIN),
     lambda t, e: t.setSelection(0, FAR, 0)),
    ("setSelection(0,5,2), reversed", lambda t, e: t.setSelection(0, 5, 2), None),
    ("setSelection(0,-5,-2), negative", lambda t, e: t.setSelection(0, -5, -2), None),
    ("addSelection(INT_MIN,INT_MAX)", lambda t, e: t.addSelection(INT_MIN, INT_MAX),
     lambda t, e: t.addSelection(-1, FAR)),
    ("setCaretOffset(INT_MIN)", lambda t, e: t.setCaretOffset(INT_MIN), None),
    ("setCaretOffset(INT_MAX)", lambda t, e: t.setCaretOffset(INT_MAX), None),
    ("scrollSubstringTo(INT_MIN,INT_MAX)", lambda t, e: t.scrollSubstringTo(INT_MIN, INT_MAX, 0), None),
    ("getText(INT_MIN,INT_MAX)", lambda t, e: t.getText(INT_MIN, INT_MAX), None),
    ("getTextAtOffset(INT_MIN), lines", lambda t, e: t.getTextAtOffset(INT_MIN, LINE), None),
    ("getCharacterExtents(INT_MAX)", lambda t, e: t.getCharacterExtents(INT_MAX, pyatspi.DESKTOP_COORDS), None),
    ("getAttributeRun(INT_MAX)", lambda t, e: t.getAttributeRun(INT_MAX, False), None),
    ("deleteText(INT_MIN,INT_MAX)", lambda t, e: e.deleteText(INT_MIN, INT_MAX), lambda t, e: e.deleteText(FAR, FAR + 1)),
    ("deleteText(INT_MAX,INT_MIN)", lambda t, e: e.deleteText(INT_MAX, INT_MIN), lambda t, e: e.deleteText(FAR, FAR + 1)),
    ("deleteText(-3,2), negative", lambda t, e: e.deleteText(-3, 2), None),
    ("deleteText(5,2), reversed", lambda t, e: e.deleteText(5, 2), None),
    ("insertText(INT_MAX,'Z')", lambda t, e: e.insertText(INT_MAX, "Z", 1), lambda t, e: e.setTextContents("")),
    ("insertText(INT_MIN,'Z')", lambda t, e: e.insertText(INT_MIN, "Z", 1), None),
    ("insertText(1000,'Z'), far", lambda t, e: e.insertText(1000, "Z", 1), None),
    ("cutText(INT_MIN,INT_MAX)", lambda t, e: e.cutText(INT_MIN, INT_MAX), lambda t, e: e.cutText(FAR, FAR + 1)),
    ("cutText(INT_MAX,INT_MIN)", lambda t, e: e.cutText(INT_MAX, INT_MIN), lambda t, e: e.cutText(FAR, FAR + 1)),
    ("copyText(INT_MIN,INT_MAX)", lambda t, e: e.copyText(INT_MIN, INT_MAX), None),
    ("pasteText(INT_MAX)", lambda t, e: e.pasteText(INT_MAX), lambda t, e: e.setTextContents("")),
    ("pasteText(INT_MIN)", lambda t, e: e.pasteText(INT_MIN), None),
]


def window_of(process):
    """The X window of a process's visible window, once it is mapped."""
    def find():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(process.pid)],
                               capture_output=True, text=True, timeout=20)
        return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None
    return wait_for(find, seconds=10)


def key_and_paste(side):
    """A key and a paste (Ctrl+V of another program's text), typed into the box as a user types them; a
    program that ends meanwhile is seen by its caller."""
    clipboard = Clipboard(PASTED)
    try:
        side.activate()
        subprocess.run(["xdotool", "key", "--clearmodifiers", TYPED, "ctrl+v"], capture_output=True, timeout=20)
        # A text box shows the key and the paste once they are in; a password box shows no character to wait for.
        if side.box_name == "Password":
            time.sleep(0.5)
        else:
            wait_for(lambda: True if TYPED + PASTED in (contents(side.box) or TYPED + PASTED) else None, seconds=3)
    except GLib.GError:
        pass
    finally:
        clipboard.close()


def contents(box):
    """What a box tells of its text: the text itself, or for a password box as many stars as units."""
    try:
        text = box.queryText()
        shown = text.getText(0, -1)
        return shown if shown else "*" * text.characterCount
    except GLib.GError:
        return None


class Hostile:
    """A box of the program, or the stock box standing for it, started anew holding `start`."""

    def __init__(self, kind, box_name, start):
        self.kind, self.box_name, self.start = kind, box_name, start
        if kind == "stock":
            role = pyatspi.ROLE_PASSWORD_TEXT if box_name == "Password" else pyatspi.ROLE_TEXT
            self.process = subprocess.Popen([stock_box, "password" if box_name == "Password" else "plaintext",
                                             start], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.app = application(self.process.pid)
            self.box = wait_for(lambda: descendant(self.app, role, "Password" if box_name == "Password" else
                                                   "Plaintext"))
        else:
            self.runner = Box("program", start if box_name == "Password" else "abcdef", "windows-1252")
            self.process, self.app = self.runner.process, self.runner.app
            role = pyatspi.ROLE_PASSWORD_TEXT if box_name == "Password" else pyatspi.ROLE_TEXT
            self.box = wait_for(lambda: descendant(self.app, role, box_name))
            if box_name != "Password":
                self.box.queryEditableText().setTextContents(start)
        # The box holds the keyboard from the start, as where a user is typing: the calls that follow take
        # nothing from the focus moving to it.
        self.window = window_of(self.process)
        self.activate()

    def activate(self):
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True, timeout=20)
        self.box.queryComponent().grabFocus()
        wait_for(lambda: True if self.box.getState().contains(pyatspi.STATE_FOCUSED) else None, seconds=5)

    def running(self):
        return self.process.poll() is None and contents(self.box) is not None

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


HOSTILE_START = {"Password": "abcdef", "Plaintext": "one two\nthree", "Hushfold Ciphertext": "one two\nthree"}
tried = survived = 0
for box_name, start in HOSTILE_START.items():
    pair = {kind: Hostile(kind, box_name, start) for kind in ("stock", "program")}
    try:
        for name, hostile, stock_call in HOSTILE:
            clipboard = Clipboard(PASTED)  # what a paste among the calls pastes
            for kind, side in pair.items():
                edit = stock_call if kind == "stock" and box_name == "Password" and stock_call else hostile
                call(lambda: edit(side.box.queryText(), side.box.queryEditableText()))
                if kind == "program":
                    time.sleep(0.2)  # a refusal's warning follows the call's answer
                    if dialog_texts(side.app):
                        press(descendant(side.app, pyatspi.ROLE_PUSH_BUTTON, "OK"))
                        wait_for(lambda: None if dialog_texts(side.app) else True)
            clipboard.close()
            for side in pair.values():
                if side.running():
                    key_and_paste(side)
            tried += 1
            alive = pair["program"].running()
            survived += alive
            held, stock_held = contents(pair["program"].box), contents(pair["stock"].box)
            report(alive and held == stock_held,
                   f"program {box_name} box after {name}, a key and a paste: "
                   f"{'still running' if alive else 'ended with status %s' % pair['program'].process.poll()}, "
                   f"holds {held!r} (the stock box {stock_held!r})")
            if not alive:
                for side in pair.values():
                    side.close()
                pair = {kind: Hostile(kind, box_name, start) for kind in ("stock", "program")}
        if box_name == "Password":
            what, result = encrypt(pair["program"].runner)
            pair["stock"].process.terminate()
            lines = pair["stock"].process.stdout.read().split()
            pair["stock"].process.wait()
            expected = bytes.fromhex(lines[-1]).decode("utf-16-be", "surrogatepass") if lines else None
            opened = what == "armour" and expected is not None and opens_with(result, expected, "cp1252")[0]
            report(opened, f"program Password box after the calls: the armour opens with the stock box's "
                           f"{expected!r}" if opened else f"program Password box: Encrypt gave {what}, "
                           f"the stock box holds {expected!r}")
    finally:
        for side in pair.values():
            side.close()
print(f"hostile calls survived: {survived} of {tried}", flush=True)

print(f"{passes} passed, {failures} failed")
sys.exit(1 if failures else 0)
