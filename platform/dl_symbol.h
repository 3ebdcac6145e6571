#pragma once
// Looking up a function in a library opened with dlopen, for the audio outputs, which open theirs at
// the first play so that start-up does not load them.

#include <dlfcn.h>

#include <cstdio>

namespace thump {

/// Sets `function` to `name` in `library`; false, said once on stderr, when the library lacks it.
template <typename F>
bool ResolveSymbol(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  if (function != nullptr) return true;
  const char* why = ::dlerror();
  std::fprintf(stderr, "thumpaloo: no sound: %s\n", why != nullptr ? why : name);
  return false;
}

}  // namespace thump
