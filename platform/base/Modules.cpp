/*
 * symbol loads each module name once, under one mutex, and keeps either its handle or the reason
 * it failed. Later calls reuse whichever was stored, so a module that failed once is never tried
 * again. pathOf prefers the installed file and falls back to the build folder's.
 */
#include "platform/base/Modules.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/base/Files.h"

namespace base::modules {

namespace {

struct Loaded {
  void* handle = nullptr;
  std::string error;  // why it could not be loaded
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}

// Modules stay loaded for the life of the process: code and objects of
// theirs may be in use anywhere.
std::map<std::string, Loaded>& loaded() {
  // Allocated with new and never freed, so the map is not destroyed at exit while module code may
  // still run.
  static auto* modules = new std::map<std::string, Loaded>();
  return *modules;
}

}  // namespace

std::string pathOf(const std::string& name) {
  const std::string file = "lib" + name + ".so";
  const std::string installed = files::installedPath(files::join(ORVANE_INSTALL_MODULES, file));
  return installed.empty() ? files::join(ORVANE_MODULE_DIR, file) : installed;
}

void* symbol(const std::string& name, const char* symbol, std::string* error) {
  std::lock_guard<std::mutex> guard(lock());
  // `made` is true only on the first call for a name. Every later call, even after a failed load,
  // skips dlopen.
  auto [it, made] = loaded().try_emplace(name);
  Loaded& module = it->second;
  if (made) {
    const std::string path = pathOf(name);
    module.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.handle) {
      const char* why = ::dlerror();
      module.error = "cannot load " + path + ": " + (why ? why : "unknown error");
    }
  }
  if (!module.handle) {
    if (error) *error = module.error;
    return nullptr;
  }
  ::dlerror();
  void* address = ::dlsym(module.handle, symbol);
  // A null address is reported as a missing symbol, naming the file that pathOf gives.
  if (!address && error) *error = "no " + std::string(symbol) + " in " + pathOf(name);
  return address;
}

}  // namespace base::modules
