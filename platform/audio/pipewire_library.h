#pragma once
// The PipeWire client library's functions that the PipeWire output calls, in a table of the
// program's own. The library is loaded while the program runs (run_time_library.h) instead of
// linked: the program starts where libpipewire is missing, and where it is there uses the
// system's own copy, whose plugin and module folders are those of the system's daemon. Nothing
// of the library's names is defined by the program, so in a process that links libpipewire as
// well (a test, a benchmark, a library of the system that loads it) the library's references to
// its own functions stay its own.
//
// The table is filled once, at its first use, with every function found as the library is
// loaded (the realtime data thread never looks a name up: the loader takes a lock for that); it
// is complete or all null. The inline helpers of PipeWire's and SPA's headers (listeners,
// registry calls, dictionaries, format building) need no library.
#include <pipewire/pipewire.h>

namespace audio {

struct PipeWireFunctions {
  decltype(&pw_init) init = nullptr;
  decltype(&pw_log_set_level) logSetLevel = nullptr;
  decltype(&pw_properties_new_dict) propertiesNewDict = nullptr;
  decltype(&pw_thread_loop_new) loopNew = nullptr;
  decltype(&pw_thread_loop_destroy) loopDestroy = nullptr;
  decltype(&pw_thread_loop_get_loop) loopGetLoop = nullptr;
  decltype(&pw_thread_loop_get_time) loopGetTime = nullptr;
  decltype(&pw_thread_loop_lock) loopLock = nullptr;
  decltype(&pw_thread_loop_unlock) loopUnlock = nullptr;
  decltype(&pw_thread_loop_signal) loopSignal = nullptr;
  decltype(&pw_thread_loop_start) loopStart = nullptr;
  decltype(&pw_thread_loop_stop) loopStop = nullptr;
  decltype(&pw_thread_loop_timed_wait_full) loopTimedWaitFull = nullptr;
  decltype(&pw_context_new) contextNew = nullptr;
  decltype(&pw_context_connect) contextConnect = nullptr;
  decltype(&pw_context_destroy) contextDestroy = nullptr;
  decltype(&pw_core_disconnect) coreDisconnect = nullptr;
  decltype(&pw_proxy_destroy) proxyDestroy = nullptr;
  decltype(&pw_stream_new) streamNew = nullptr;
  decltype(&pw_stream_add_listener) streamAddListener = nullptr;
  decltype(&pw_stream_connect) streamConnect = nullptr;
  decltype(&pw_stream_dequeue_buffer) streamDequeueBuffer = nullptr;
  decltype(&pw_stream_queue_buffer) streamQueueBuffer = nullptr;
  decltype(&pw_stream_destroy) streamDestroy = nullptr;
};

// The table, loaded at the first call; every entry null where the library or one of its
// functions is missing (PipeWireLibraryPresent, output.h, says which).
const PipeWireFunctions& PipeWire();

}  // namespace audio
