// The audio facility loads the sound servers' client libraries while the program runs, and must
// define none of their names: in a process that also links a library (a test, a benchmark, a
// library that SDL loads), the library's own references would bind to the program's definition
// instead of its own. This executable links libpipewire and libjack as such a process does, and
// names a file that does not exist as the facility's libraries, so that the facility has none.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <limits.h>
#include <pipewire/pipewire.h>
#include <stdlib.h>

#include <string>

#include "audio/output.h"

namespace {

std::string Executable() {
  char path[PATH_MAX];
  return realpath("/proc/self/exe", path) ? path : "";
}

// The file that defines the global name as the dynamic loader resolves it for everyone.
std::string DefinedIn(const char* name) {
  void* address = dlsym(RTLD_DEFAULT, name);
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  char path[PATH_MAX];
  return realpath(info.dli_fname, path) ? path : info.dli_fname;
}

class ClientLibraryNames : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("BTRX_PIPEWIRE_LIBRARY", "libpipewire-missing.so.0", 1);
    setenv("BTRX_JACK_LIBRARY", "libjack-missing.so.0", 1);
    ASSERT_FALSE(audio::PipeWireLibraryPresent());
    ASSERT_FALSE(audio::JackLibraryPresent());
  }
};

// Every function of the libraries that the outputs call is the library's own for the process.
TEST_F(ClientLibraryNames, AreTheLibrariesOwn) {
  const std::string self = Executable();
  ASSERT_FALSE(self.empty());
  for (const char* name :
       {"pw_init", "pw_log_set_level", "pw_properties_new", "pw_properties_new_dict",
        "pw_thread_loop_new", "pw_thread_loop_lock", "pw_thread_loop_timed_wait_full",
        "pw_context_new", "pw_context_connect", "pw_core_disconnect", "pw_proxy_destroy",
        "pw_stream_new", "pw_stream_connect", "pw_stream_dequeue_buffer", "pw_stream_destroy",
        "jack_client_open", "jack_client_close", "jack_activate", "jack_get_ports", "jack_free",
        "jack_on_shutdown", "jack_port_register", "jack_port_get_buffer",
        "jack_set_process_callback"}) {
    const std::string where = DefinedIn(name);
    EXPECT_FALSE(where.empty()) << name << " is defined nowhere";
    EXPECT_NE(where, self) << name << " is defined by the program";
  }
}

// The linked library works as its own, while the facility's is missing: its properties are made
// (and so are those it makes inside, as a context does).
TEST_F(ClientLibraryNames, LeaveALinkedLibraryWorking) {
  pw_init(nullptr, nullptr);
  pw_properties* properties = pw_properties_new("btrx.test", "yes", nullptr);
  ASSERT_NE(properties, nullptr);
  EXPECT_STREQ(pw_properties_get(properties, "btrx.test"), "yes");
  pw_properties_free(properties);
  pw_loop* loop = pw_loop_new(nullptr);
  ASSERT_NE(loop, nullptr);
  pw_context* context = pw_context_new(loop, nullptr, 0);
  EXPECT_NE(context, nullptr);
  if (context != nullptr) pw_context_destroy(context);
  pw_loop_destroy(loop);
  EXPECT_NE(jack_get_version_string(), nullptr);
}

}  // namespace
