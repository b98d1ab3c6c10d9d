// SPDX-License-Identifier: MIT
#pragma once
// A copy on the clipboard too large for the toolkit to hand to a clipboard manager at exit, handed over by
// the program itself while its window closes.
//
// At exit the toolkit asks the clipboard manager (the owner of CLIPBOARD_MANAGER) to save the clipboard, but
// it then sends each value in a single request, which the X server refuses past its largest request size
// (16 MiB on every server today): the manager keeps nothing. While the event loop still runs, the toolkit
// sends such a value in pieces (INCR), so the program asks the manager then and waits for its answer. Under
// other display platforms nothing is needed.

enum class Handover {
    NotNeeded, // no copy of the program's own on the clipboard, or one that the toolkit can hand over itself
    Done,      // the clipboard manager has saved it
    Failed     // no clipboard manager, or one that refused the copy, stopped answering or took too long
};

// Asks the clipboard manager to save the program's copy on the clipboard where the toolkit could not, and
// waits for the answer: while the manager makes progress on the copy, 5 s at most after each step, and 10 s
// and 1 s for each MiB of the copy at most in all, whatever other clients do. User input waits meanwhile. For
// the window's close, before the toolkit's teardown.
Handover HandOverLargeClipboardCopy();
