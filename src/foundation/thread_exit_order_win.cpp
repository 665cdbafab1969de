// The order of a thread's end-of-thread steps, set before any thread-local
// object exists.
//
// This toolchain keeps thread-local objects in blocks of its own allocation
// (emulated TLS), freed by a thread-key destructor; their C++ destructors run
// from a second thread key. The thread library runs key destructors in the
// order the keys were made, and the blocks' key is made first, by the first
// thread-local access. So, left alone, an ending thread frees its thread-local
// objects and then runs their destructors on the freed memory: the error
// being handled, the held file bytes and the inflate buffers of every thread
// that ends (a scan's worker, a COM call's pool thread) corrupted the heap.
// Registering one destructor here, before any thread-local access, makes the
// destructors' key first.

extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso);

namespace {

void Nothing(void*) {}

// 101 is the first priority a program's own constructors may take: it runs
// before the library's static objects, which may use thread-local ones.
__attribute__((constructor(101))) void DestructorsKeyFirst() {
  __cxa_thread_atexit(Nothing, nullptr, nullptr);
}

}  // namespace

// Named by the library's link options so that every program takes this file.
extern "C" int korvanta_thread_exit_order = 1;
