// The state of one shell process. A secondary shell (a program that starts
// COMMAND.COM) is this same code running as a new process, so module state
// belongs to a process: each module registers its state where it defines it,
// with what releases the state's own allocations, and a SessionSwap gives a
// secondary shell a fresh set and the caller its own set back afterwards.
// State that every shell shares is registered as SharedState, with the
// reason beside it; a test checks that no writable global of the shell is
// left out of the registry.
#pragma once
#include <cstddef>
#include <source_location>
#include <type_traits>
#include <vector>

// One registered state; the registry is a list in registration order.
class SessionSlot {
 public:
  SessionSlot(const SessionSlot&) = delete;
  SessionSlot& operator=(const SessionSlot&) = delete;

  const char* name() const { return name_; }
  const char* file() const { return file_; }  // the source file that registered it
  // The live bytes; null for shared state.
  void* data() const { return data_; }
  size_t size() const { return size_; }
  const SessionSlot* next() const { return next_; }
  static const SessionSlot* first();

  virtual void reset() {}    // the fresh state
  virtual void release() {}  // frees what the live state owns

 protected:
  friend class SessionSwap;
  SessionSlot(const char* name, void* data, size_t size, const std::source_location& where);
  ~SessionSlot() = default;

 private:
  const char* name_;
  const char* file_;
  void* data_;
  size_t size_;
  SessionSlot* next_ = nullptr;
};

// State swapped for every secondary shell. T is plain data, so it is set
// aside and put back byte for byte; fresh is T{}. The release frees what a
// secondary shell's T owns when that shell ends, before any caller's state
// is back, and takes nothing but host memory (the shell's DOS memory goes
// with its process).
template <class T>
class SessionState final : public SessionSlot {
  static_assert(std::is_trivially_copyable_v<T>, "session state is copied byte for byte");

 public:
  SessionState(const char* name, T& live, void (*release)(T&) = nullptr,
               const std::source_location& where = std::source_location::current())
      : SessionSlot(name, &live, sizeof(T), where), live_(live), release_(release) {}

  void reset() override { live_ = T{}; }
  void release() override {
    if (release_) release_(live_);
  }

 private:
  T& live_;
  void (*release_)(T&);
};

// State that all shells share, registered so that leaving it out of the
// swap is a decision rather than an oversight.
class SharedState final : public SessionSlot {
 public:
  explicit SharedState(const char* name,
                       const std::source_location& where = std::source_location::current())
      : SessionSlot(name, nullptr, 0, where) {}
};

// The registration beside a module's state, named after it (the registry
// check finds the state and its registration by these names):
//   SESSION_STATE(batch_state, release);   swapped; the release is optional
//   SHARED_STATE(nls);                     shared, with the reason above it
#define SESSION_STATE(state, ...) \
  static SessionState<decltype(state)> state##_session(#state, state __VA_OPT__(, ) __VA_ARGS__)
#define SHARED_STATE(state) static SharedState state##_shared(#state)

// While it lives, every swapped state is fresh; when it ends, the states'
// releases run and then the states set aside come back. Nested swaps each
// keep their own copies.
class SessionSwap {
 public:
  SessionSwap();
  ~SessionSwap();
  SessionSwap(const SessionSwap&) = delete;
  SessionSwap& operator=(const SessionSwap&) = delete;

 private:
  std::vector<unsigned char> saved_;
};
