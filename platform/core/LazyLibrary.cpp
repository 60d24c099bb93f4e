// The resolver behind the libraries loaded on first use (cmake/LazyLibrary.cmake): printing's
// and fetching's libraries are needed only when a download is printed or fetched, and loading
// them with the program would cost every start-up their loading and initialisation.
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// The layout the generated table uses.
struct TLazyLibrary {
  const char* Soname;
  const char* const* Names;
  std::atomic<void*>* Slots;
  std::size_t Count;
  void* Handle;
};

[[noreturn]] void CannotLoad(const char* what, const char* name) {
  // A library the program was built against is gone: nothing can be done for the call that
  // needed it, and no caller expects one of its functions to come back empty.
  const char* error = dlerror();
  std::fprintf(stderr, "PelloryDadev: cannot load %s %s: %s\n", what, name, error ? error : "not found");
  std::abort();
}

std::mutex ResolveLock;

}  // namespace

// Called by a generated entry, with the caller's arguments saved, on the first call of function
// `index` of `library`: loads the library (once) and returns the function's address, which it
// also stores so that the next calls go there directly.
extern "C" void* pd_lazy_library_resolve(TLazyLibrary* library, std::size_t index) {
  std::lock_guard<std::mutex> guard(ResolveLock);  // first calls may come from any thread
  if (!library->Handle) {
    library->Handle = dlopen(library->Soname, RTLD_NOW | RTLD_LOCAL);
    if (!library->Handle) CannotLoad("library", library->Soname);
  }
  void* function = dlsym(library->Handle, library->Names[index]);
  if (!function) CannotLoad("function", library->Names[index]);
  library->Slots[index].store(function, std::memory_order_release);
  return function;
}
