#pragma once
// The functions of a library opened with dlopen, for the audio outputs, which open theirs at the
// first play so that start-up does not load them.
//
// An output writes its list of functions once, as an X-macro, and makes a struct of it:
//
//   #define THUMPALOO_PULSE_FUNCTIONS(X) X(pa_threaded_mainloop_new) X(pa_stream_write) ...
//   struct PulseApi {
//     THUMPALOO_DL_FUNCTIONS(THUMPALOO_PULSE_FUNCTIONS)
//   };
//   const PulseApi* pa = LoadLibraryFunctions<PulseApi>("libpulse.so.0");  // null: no sound
//   pa->pa_stream_write(...);
//
// Each member is a pointer of the function's own type under the function's own name, so a call
// reads as the library's documentation writes it. The library's headers give the types only; the
// target links none of the library. A name in the list must be a function the header declares
// (not a macro or an inline function), or its type cannot be taken.

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace thump {

/// Sets `function` to `name` in `library`; false, said once on stderr, when the library lacks it.
template <typename F>
bool ResolveSymbol(void* library, const char* name, F& function, bool quiet) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  if (function != nullptr) return true;
  const char* why = ::dlerror();
  if (!quiet) std::fprintf(stderr, "thumpaloo: no sound: %s\n", why != nullptr ? why : name);
  return false;
}

/// Opens `library` once per process and resolves every function of `Api` (a struct made with
/// THUMPALOO_DL_FUNCTIONS) in it. Null, said once on stderr, when the library or one of the
/// functions is missing; the answer is kept, so a missing library is not looked for again. The
/// library stays loaded, as the audio libraries' threads and settings outlive any one player.
/// `quiet`: nothing is said, for a library whose absence another output makes up for.
/// Safe from any thread.
template <typename Api>
const Api* LoadLibraryFunctions(const std::string& library, bool quiet = false) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const Api>> loaded;  // null: tried and failed
  std::lock_guard lock(mutex);
  if (const auto found = loaded.find(library); found != loaded.end()) return found->second.get();
  std::unique_ptr<Api> api;
  if (void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    api = std::make_unique<Api>();
    if (!api->Resolve(handle, quiet)) api.reset();  // the handle is kept: closing a half-used library buys nothing
  } else {
    const char* why = ::dlerror();
    if (!quiet) std::fprintf(stderr, "thumpaloo: no sound: %s\n", why != nullptr ? why : library.c_str());
  }
  return loaded.emplace(library, std::move(api)).first->second.get();
}

}  // namespace thump

/// Inside a struct: one member per function of `LIST` (an X-macro taking `X(function_name)`), a
/// pointer of the function's type under its name, and `bool Resolve(void* library, bool quiet)`, which
/// looks them up in list order and stops at the first one missing.
#define THUMPALOO_DL_FUNCTIONS(LIST)                                                    \
  LIST(THUMPALOO_DL_MEMBER_)                                                            \
  bool Resolve(void* library, bool quiet) { return true LIST(THUMPALOO_DL_RESOLVE_); }

#define THUMPALOO_DL_MEMBER_(name) decltype(&::name) name = nullptr;
#define THUMPALOO_DL_RESOLVE_(name) &&::thump::ResolveSymbol(library, #name, name, quiet)
