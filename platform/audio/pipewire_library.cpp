// The PipeWire client library, loaded at run time (run_time_library.h) instead of linked: the
// program starts where libpipewire is missing, and where it is there uses the system's own copy,
// whose plugin and module folders are those of the system's daemon. Every PipeWire function the
// PipeWire output calls is defined here and forwards to the library's own; without the library
// each one fails as the library itself fails (no loop, no context, a negative error), and the
// output reports "no library" before calling any. The inline helpers of PipeWire's and SPA's
// headers (listeners, registry calls, format building) need no library.
#include <pipewire/pipewire.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <tuple>

#include "audio/output.h"
#include "audio/run_time_library.h"

namespace audio {
namespace {

// The library's functions, all found as it is loaded: the realtime data thread never looks a
// name up (the loader takes a lock for that).
struct PipeWire {
  decltype(&pw_init) init = nullptr;
  decltype(&pw_log_set_level) logSetLevel = nullptr;
  decltype(&pw_properties_new_dict) propertiesNewDict = nullptr;
  decltype(&pw_properties_set) propertiesSet = nullptr;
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

PipeWire Load() {
  const RunTimeLibrary library("libpipewire-0.3.so.0", "BTRX_PIPEWIRE_LIBRARY");
  PipeWire p;
  const bool complete =
      library.Find("pw_init", &p.init) && library.Find("pw_log_set_level", &p.logSetLevel) &&
      library.Find("pw_properties_new_dict", &p.propertiesNewDict) &&
      library.Find("pw_properties_set", &p.propertiesSet) &&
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
  return complete ? p : PipeWire{};
}

// The type of parameter I of the function type F, as the installed header declares it: where
// PipeWire's versions differ (a const added to a parameter), a definition below follows the
// header it is built with.
template <typename F, std::size_t I>
struct ParameterOf;
template <typename R, typename... A, std::size_t I>
struct ParameterOf<R(A...), I> {
  using Type = std::tuple_element_t<I, std::tuple<A...>>;
};

const PipeWire& Library() {
  static const PipeWire pipewire = Load();
  return pipewire;
}

}  // namespace

bool PipeWireLibraryPresent() { return Library().init != nullptr; }

}  // namespace audio

using audio::Library;
using audio::ParameterOf;

// With C linkage, as the header declares them: a definition that does not match its declaration
// is refused by the compiler.
extern "C" {

void pw_init(int* argc, char** argv[]) {
  if (Library().init) Library().init(argc, argv);
}

void pw_log_set_level(enum spa_log_level level) {
  if (Library().logSetLevel) Library().logSetLevel(level);
}

// Pairs of key and value up to a null key, as the library's own takes them; a null value or an
// empty key is left out. (The library's own cannot be handed the pairs: they are made into an
// empty set of properties, then added one by one.)
pw_properties* pw_properties_new(const char* key, ...) {
  if (Library().propertiesNewDict == nullptr) return nullptr;
  const spa_dict none = SPA_DICT_INIT(nullptr, 0);
  pw_properties* properties = Library().propertiesNewDict(&none);
  if (properties == nullptr) return nullptr;
  va_list pairs;
  va_start(pairs, key);
  while (key != nullptr) {
    const char* value = va_arg(pairs, const char*);
    if (value != nullptr && key[0] != '\0') Library().propertiesSet(properties, key, value);
    key = va_arg(pairs, const char*);
  }
  va_end(pairs);
  return properties;
}

pw_thread_loop* pw_thread_loop_new(const char* name, const spa_dict* props) {
  return Library().loopNew ? Library().loopNew(name, props) : nullptr;
}

void pw_thread_loop_destroy(pw_thread_loop* loop) {
  if (Library().loopDestroy) Library().loopDestroy(loop);
}

pw_loop* pw_thread_loop_get_loop(pw_thread_loop* loop) {
  return Library().loopGetLoop ? Library().loopGetLoop(loop) : nullptr;
}

int pw_thread_loop_get_time(pw_thread_loop* loop, timespec* abstime, int64_t timeout) {
  return Library().loopGetTime ? Library().loopGetTime(loop, abstime, timeout) : -ENOSYS;
}

void pw_thread_loop_lock(pw_thread_loop* loop) {
  if (Library().loopLock) Library().loopLock(loop);
}

void pw_thread_loop_unlock(pw_thread_loop* loop) {
  if (Library().loopUnlock) Library().loopUnlock(loop);
}

void pw_thread_loop_signal(pw_thread_loop* loop, bool waitForAccept) {
  if (Library().loopSignal) Library().loopSignal(loop, waitForAccept);
}

int pw_thread_loop_start(pw_thread_loop* loop) {
  return Library().loopStart ? Library().loopStart(loop) : -ENOSYS;
}

void pw_thread_loop_stop(pw_thread_loop* loop) {
  if (Library().loopStop) Library().loopStop(loop);
}

int pw_thread_loop_timed_wait_full(
    pw_thread_loop* loop, ParameterOf<decltype(pw_thread_loop_timed_wait_full), 1>::Type abstime) {
  return Library().loopTimedWaitFull ? Library().loopTimedWaitFull(loop, abstime) : -ETIMEDOUT;
}

pw_context* pw_context_new(pw_loop* mainLoop, pw_properties* props, size_t userDataSize) {
  return Library().contextNew ? Library().contextNew(mainLoop, props, userDataSize) : nullptr;
}

pw_core* pw_context_connect(pw_context* context, pw_properties* properties,
                            size_t userDataSize) {
  return Library().contextConnect ? Library().contextConnect(context, properties, userDataSize)
                                  : nullptr;
}

void pw_context_destroy(pw_context* context) {
  if (Library().contextDestroy) Library().contextDestroy(context);
}

int pw_core_disconnect(pw_core* core) {
  return Library().coreDisconnect ? Library().coreDisconnect(core) : -ENOSYS;
}

void pw_proxy_destroy(pw_proxy* proxy) {
  if (Library().proxyDestroy) Library().proxyDestroy(proxy);
}

pw_stream* pw_stream_new(pw_core* core, const char* name, pw_properties* props) {
  return Library().streamNew ? Library().streamNew(core, name, props) : nullptr;
}

void pw_stream_add_listener(pw_stream* stream, spa_hook* listener, const pw_stream_events* events,
                            void* data) {
  if (Library().streamAddListener) Library().streamAddListener(stream, listener, events, data);
}

int pw_stream_connect(pw_stream* stream, enum pw_direction direction, uint32_t targetId,
                      enum pw_stream_flags flags, const spa_pod** params, uint32_t nParams) {
  return Library().streamConnect
             ? Library().streamConnect(stream, direction, targetId, flags, params, nParams)
             : -ENOSYS;
}

pw_buffer* pw_stream_dequeue_buffer(pw_stream* stream) {
  return Library().streamDequeueBuffer ? Library().streamDequeueBuffer(stream) : nullptr;
}

int pw_stream_queue_buffer(pw_stream* stream, pw_buffer* buffer) {
  return Library().streamQueueBuffer ? Library().streamQueueBuffer(stream, buffer) : -ENOSYS;
}

void pw_stream_destroy(pw_stream* stream) {
  if (Library().streamDestroy) Library().streamDestroy(stream);
}

}  // extern "C"
