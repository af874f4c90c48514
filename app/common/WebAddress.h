#pragma once

// Which addresses from the service may be handed to the system: web addresses only ("http" or "https", in
// any case). Service replies travel over plain HTTP, so an address in them must not reach the dialler, the
// package manager or any other application's scheme.

#include <string_view>

bool isWebAddress(std::string_view address);
