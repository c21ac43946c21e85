/*
 * Resolves the PipeWire client functions by name from a library opened at run time and hands them
 * out as one table of pointers. The first call of PipeWire runs Load and later calls return the
 * same table, so a caller may keep the reference. The presence test reads that table too, so
 * asking it can trigger the load.
 */
#include "audio/pipewire_library.h"

#include "audio/output.h"
#include "audio/run_time_library.h"

namespace audio {
namespace {

PipeWireFunctions Load() {
  // Leaving this scope does not unload the library, as RunTimeLibrary never closes its handle; the
  // pointers copied out stay valid.
  const RunTimeLibrary library("libpipewire-0.3.so.0", "BTRX_PIPEWIRE_LIBRARY");
  PipeWireFunctions p;
  const bool complete =
      library.Find("pw_init", &p.init) && library.Find("pw_log_set_level", &p.logSetLevel) &&
      library.Find("pw_properties_new_dict", &p.propertiesNewDict) &&
      library.Find("pw_thread_loop_new", &p.loopNew) &&
      library.Find("pw_thread_loop_destroy", &p.loopDestroy) &&
      library.Find("pw_thread_loop_get_loop", &p.loopGetLoop) &&
      library.Find("pw_thread_loop_get_time", &p.loopGetTime) &&
      library.Find("pw_thread_loop_lock", &p.loopLock) &&
      library.Find("pw_thread_loop_unlock", &p.loopUnlock) &&
      library.Find("pw_thread_loop_signal", &p.loopSignal) &&
      library.Find("pw_thread_loop_start", &p.loopStart) &&
      library.Find("pw_thread_loop_stop", &p.loopStop) &&
      library.Find("pw_thread_loop_timed_wait_full", &p.loopTimedWaitFull) &&
      library.Find("pw_context_new", &p.contextNew) &&
      library.Find("pw_context_connect", &p.contextConnect) &&
      library.Find("pw_context_destroy", &p.contextDestroy) &&
      library.Find("pw_core_disconnect", &p.coreDisconnect) &&
      library.Find("pw_proxy_destroy", &p.proxyDestroy) &&
      library.Find("pw_stream_new", &p.streamNew) &&
      library.Find("pw_stream_add_listener", &p.streamAddListener) &&
      library.Find("pw_stream_connect", &p.streamConnect) &&
      library.Find("pw_stream_dequeue_buffer", &p.streamDequeueBuffer) &&
      library.Find("pw_stream_queue_buffer", &p.streamQueueBuffer) &&
      library.Find("pw_stream_destroy", &p.streamDestroy);
  // The chain above stops at the first missing name, so a partly filled p is dropped here; this
  // lets init alone stand for the whole table.
  return complete ? p : PipeWireFunctions{};
}

}  // namespace

const PipeWireFunctions& PipeWire() {
  // Initialised once even when threads race here; a failed load is kept too and not retried.
  static const PipeWireFunctions functions = Load();
  return functions;
}

bool PipeWireLibraryPresent() { return PipeWire().init != nullptr; }

}  // namespace audio
