// SPDX-License-Identifier: MIT
#pragma once
// The bytes the program last sent to its X server, overwritten.
//
// The X connection library copies each small request into one buffer of its own before sending it, and the
// buffer, allocated once for the connection, keeps what it held until later requests happen to overwrite it.
// A copy that another program pasted went out that way: a plaintext of some kilobytes stays there in UTF-8.
// Under another display platform this does nothing.
void OverwriteDisplayConnectionBuffer();
