#pragma once
// Parts of the program built as loadable modules (lib<name>.so), loaded the
// first time they are used: the libraries behind them (media probing, PDF
// pages) and everything those pull in are then loaded only by a run that
// needs them, and a start that needs none of them stays small.
//
//   std::string error;
//   const Backend* b = base::modules::entry<Backend>("orvane_media_probe", "orvane_media_probe_backend", error);
//   if (!b) fail(error);
//
// A module is looked for only where the program itself comes from: below
// the installation prefix (<prefix>/lib/orvane), else in the build folder
// the program was built in; never on a path from outside. A module that
// cannot be loaded stays unloaded; every use answers the same error.
//
// Any thread.

#include <string>

namespace base::modules {

// The address of `symbol` in module `name`, loading it on first use;
// nullptr (and why, in `error` when given) when the module or the symbol is
// not there.
void* symbol(const std::string& name, const char* symbol, std::string* error = nullptr);

// What the entry point `symbol` of module `name` answers: an extern "C"
// function taking nothing and answering a const T* (the module's table of
// functions). nullptr, and why in `error`, when it is not there.
template <typename T>
const T* entry(const std::string& name, const char* symbol, std::string& error) {
  using Entry = const T* (*)();
  auto answer = reinterpret_cast<Entry>(modules::symbol(name, symbol, &error));
  return answer ? answer() : nullptr;
}

// The file module `name` is loaded from: the installed one when there is
// one, else the build folder's.
std::string pathOf(const std::string& name);

}  // namespace base::modules
