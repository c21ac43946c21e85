#pragma once
// A shared library of the system that the program loads while it runs instead of linking to it:
// the program then starts on a system without it, and where it is there the system's own copy is
// used, the one that matches the system's sound server. The library is opened once, by its
// soname through the dynamic loader's usual search, and stays loaded until the process ends
// (threads of the library may outlive any use of ours). An environment variable may name another
// file to load in its place: a copy of the library elsewhere, or, for tests, none that exists.
namespace audio {

class RunTimeLibrary {
 public:
  // Opens `soname`, or the file named by the environment variable `variable` where it is set
  // and not empty. Missing or unloadable, the library is simply absent.
  RunTimeLibrary(const char* soname, const char* variable);

  bool Loaded() const { return handle_ != nullptr; }

  // The library's own function `name` into `*to` (null when absent); true when it was found.
  template <typename F>
  bool Find(const char* name, F* to) const {
    *to = reinterpret_cast<F>(Symbol(name));
    return *to != nullptr;
  }

 private:
  void* Symbol(const char* name) const;
  void* handle_ = nullptr;
};

}  // namespace audio
