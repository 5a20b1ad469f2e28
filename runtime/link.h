// Links between components and the runtime that delivers events and answers reads.
//
// A component has actions and data points (handlers others call) and event outputs
// and data inputs (links it calls through). Every handler has one form: it gets its
// target, the value record and the link's index. Binding a link to a member function
// checks the target's type at compile time:
//
//   button.Clicked.Bind<&TZEODialog::ShowDialog>(dialog, 0);
//
// A member handler may take (TData&) or (TData&, std::uint16_t index).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "runtime/tdata.h"

namespace pixvue {

using LinkHandler = void (*)(void* target, TData& value, std::uint16_t index);

namespace detail {

template <auto Member>
struct MemberTraits;

template <class T, class R, class... A, R (T::*M)(A...)>
struct MemberTraits<M> {
  using Class = T;
};

template <auto Member>
using MemberClass = typename MemberTraits<Member>::Class;

template <auto Member>
void CallHandler(void* target, TData& value, std::uint16_t index) {
  auto* self = static_cast<MemberClass<Member>*>(target);
  if constexpr (std::is_invocable_v<decltype(Member), MemberClass<Member>*, TData&,
                                    std::uint16_t>) {
    (self->*Member)(value, index);
  } else {
    static_assert(std::is_invocable_v<decltype(Member), MemberClass<Member>*, TData&>,
                  "a link handler takes (TData&) or (TData&, std::uint16_t)");
    (void)index;
    (self->*Member)(value);
  }
}

}  // namespace detail

// One wired event output or data input: {handler, target, index}. It is wired when
// its handler is set, whatever the target.
struct ComponentLink {
  LinkHandler Handler = nullptr;
  void* Target = nullptr;
  std::uint16_t Index = 0;

  bool IsWired() const { return Handler != nullptr; }

  template <auto Member>
  void Bind(detail::MemberClass<Member>& target, std::uint16_t index) {
    Handler = &detail::CallHandler<Member>;
    Target = &target;
    Index = index;
  }

  // A handler that is not a member function (tests, adapters).
  void Bind(LinkHandler handler, void* target, std::uint16_t index) {
    Handler = handler;
    Target = target;
    Index = index;
  }

  void Unbind() { *this = ComponentLink{}; }
};

// What a list hands out as an Array value: Set, Get, Count and Add, each bound to the
// object that serves it. A source without Set or Add gets a do-nothing operation.
struct ArrayAccess {
  using SetFn = void (*)(void* source, const TData& index, const TData& item);
  using GetFn = bool (*)(void* source, const TData& index, TData& item);
  using CountFn = std::int32_t (*)(void* source);
  using AddFn = void (*)(void* source, const TData& item);

  void* Source = nullptr;
  SetFn SetOp = [](void*, const TData&, const TData&) {};
  GetFn GetOp = [](void*, const TData&, TData&) { return false; };
  CountFn CountOp = [](void*) { return std::int32_t{0}; };
  AddFn AddOp = [](void*, const TData&) {};

  void Set(const TData& index, const TData& item) const { SetOp(Source, index, item); }
  bool Get(const TData& index, TData& item) const { return GetOp(Source, index, item); }
  std::int32_t Count() const { return CountOp(Source); }
  void Add(const TData& item) const { AddOp(Source, item); }

  // Binds the operations to members of source. Set and Add may be nullptr.
  //   bool T::Get(const TData& index, TData& item); std::int32_t T::Count();
  //   void T::Set(const TData& index, const TData& item); void T::Add(const TData& item);
  template <auto Get, auto Count, auto Set = nullptr, auto Add = nullptr, class T>
  static ArrayAccess For(T& source) {
    ArrayAccess a;
    a.Source = &source;
    a.GetOp = [](void* s, const TData& i, TData& item) { return (static_cast<T*>(s)->*Get)(i, item); };
    a.CountOp = [](void* s) { return static_cast<std::int32_t>((static_cast<T*>(s)->*Count)()); };
    if constexpr (!std::is_null_pointer_v<decltype(Set)>) {
      a.SetOp = [](void* s, const TData& i, const TData& item) { (static_cast<T*>(s)->*Set)(i, item); };
    }
    if constexpr (!std::is_null_pointer_v<decltype(Add)>) {
      a.AddOp = [](void* s, const TData& item) { (static_cast<T*>(s)->*Add)(item); };
    }
    return a;
  }
};

// The process-wide delivery and read entries. Inactive from process start: events go
// nowhere and reads leave the reader's record as it was. Activate() installs the real
// entries; there is no way back.
class Dispatcher {
 public:
  static void Activate();
  static bool IsActive();

  // The two entries, as the runtime's operations below use them.
  static void Deliver(const ComponentLink& link, TData& value);
  static void Read(const ComponentLink& link, TData& record);
};

// --- Events ---------------------------------------------------------------------

// Delivers the caller's record; a handler that sets the forward request (ForwardTo)
// has the same record delivered on to the named link, in a flat loop.
void FireEvent(const ComponentLink& link, TData& value);
void FireNull(const ComponentLink& link);
void FireInteger(const ComponentLink& link, std::int32_t integer);
void FireString(const ComponentLink& link, std::string_view text);
// Copies value (its Next reference included) into a fresh record and delivers that.
void FireCopy(const ComponentLink& link, const TData& value);

// --- Data reads -----------------------------------------------------------------
// incoming is the value the calling action received; a read that falls back to it
// consumes it: its chained Next value (if any) takes its place, else it becomes Null.

TData ReadData(TData& incoming, const ComponentLink& link, const TData* fallback = nullptr);
std::string ReadString(TData& incoming, const ComponentLink& link, std::string_view fallback);
std::int32_t ReadInteger(TData& incoming, const ComponentLink& link, std::int32_t fallback);
std::string ReadString(const ComponentLink& link);
std::int32_t ReadInteger(const ComponentLink& link);
const ArrayAccess* ReadArray(const ComponentLink& link);
// Fills record from the link without resetting it first, or marks it NoData when the
// link is not wired.
void ReadRaw(const ComponentLink& link, TData& record);

// --- Forwarding, at the end of an action ------------------------------------------

void ForwardTo(TData& value, const ComponentLink& link);                        // Null
void ForwardTo(TData& value, const ComponentLink& link, const TData& stored);   // a copy
void ForwardTo(TData& value, const ComponentLink& link, std::string_view text); // a text

// --- Start-up work ---------------------------------------------------------------

// Work that components register while the scheme is built, run once in the main
// window's start step.
class StartupList {
 public:
  using Entry = void (*)(void* object);

  static StartupList& Global();

  void Register(Entry entry, void* object);
  template <auto Member>
  void Register(detail::MemberClass<Member>& object) {
    Register([](void* o) { (static_cast<detail::MemberClass<Member>*>(o)->*Member)(); }, &object);
  }

  // Forgets every entry of object, so that an object freed before the list runs leaves
  // nothing behind that points at it. Safe while the list runs.
  void Unregister(const void* object);

  // Calls the entries in registration order (entries added meanwhile run too), then
  // empties the list.
  void Run();
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Item {
    Entry entry;
    void* object;
  };
  std::vector<Item> entries_;
};

}  // namespace pixvue
