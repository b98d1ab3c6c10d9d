// SPDX-License-Identifier: MIT
#pragma once
// The bytes last exchanged with the X server, overwritten.
//
// The X connection library copies each small request into an output buffer of its own before sending it, and
// reads what the server sends into an input buffer first. Both are allocated once for the connection and keep
// what they held until later traffic happens to overwrite it: a copy that another program pasted went out that
// way, and a text pasted in from another program came in that way. Under another display platform this does
// nothing.
void OverwriteDisplayConnectionBuffers();
