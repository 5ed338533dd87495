#pragma once

// The layer shell's generated header names an argument "namespace", a C++
// keyword: the word is renamed for this one include. The argument's name is
// not part of the wire format.
#include <wayland-client.h>

#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
