/*
 * Carries values between components: events go out through the Fire functions, and the Read
 * functions ask a link for an answer or fall back to something else. Both go through a
 * process-wide pair of function pointers that do nothing until Activate swaps them. A handler
 * passes an event on by marking its record with ForwardTo; the delivery loop sees the mark once
 * the handler has returned and calls the next link. StartupList separately holds calls to be made
 * later, in one run.
 */
#include "runtime/link.h"

namespace pixvue {

namespace {

void DeliverInactive(const ComponentLink&, TData&) {}
void ReadInactive(const ComponentLink&, TData&) {}

void DeliverActive(const ComponentLink& first, TData& value) {
  // Looping here instead of letting handlers call each other keeps the stack flat however long the
  // forwarding chain is. The chain ends at a handler that sets no request, or at an unwired link.
  const ComponentLink* link = &first;
  while (link != nullptr && link->IsWired()) {
    link->Handler(link->Target, value, link->Index);
    if (!value.HasForwardRequest()) return;
    // The request is cleared before the next call; otherwise a handler that leaves the tag alone
    // would seem to forward again and the loop would repeat.
    value.Tag = static_cast<std::uint8_t>(value.Tag & ~kForwardRequest);
    link = value.Forward;
  }
}

void ReadActive(const ComponentLink& link, TData& record) {
  if (link.IsWired()) link.Handler(link.Target, record, link.Index);
}

struct Entries {
  void (*deliver)(const ComponentLink&, TData&) = &DeliverInactive;
  void (*read)(const ComponentLink&, TData&) = &ReadInactive;
};

Entries& Current() {
  static Entries entries;
  return entries;
}

// ReadData's fallback to the incoming value: incoming moves on to its chained value.
void Consume(TData& incoming) {
  // A Null ends its chain, so anything behind it is dropped and the record stays Null.
  if (incoming.Is(DataTag::Null)) incoming.Next = nullptr;
  if (incoming.Next != nullptr) {
    incoming = *incoming.Next;
  } else {
    MakeNull(incoming);
  }
}

}  // namespace

void Dispatcher::Activate() {
  Current().deliver = &DeliverActive;
  Current().read = &ReadActive;
}

bool Dispatcher::IsActive() { return Current().deliver == &DeliverActive; }

void Dispatcher::Deliver(const ComponentLink& link, TData& value) { Current().deliver(link, value); }

void Dispatcher::Read(const ComponentLink& link, TData& record) { Current().read(link, record); }

void FireEvent(const ComponentLink& link, TData& value) { Dispatcher::Deliver(link, value); }

void FireNull(const ComponentLink& link) {
  // The record lives on this stack frame until the whole forwarding chain has run, so handlers may
  // change it but must not keep its address.
  TData v = NullValue();
  FireEvent(link, v);
}

void FireInteger(const ComponentLink& link, std::int32_t integer) {
  TData v = IntegerValue(integer);
  FireEvent(link, v);
}

void FireString(const ComponentLink& link, std::string_view text) {
  TData v = StringValue(text);
  FireEvent(link, v);
}

void FireCopy(const ComponentLink& link, const TData& value) {
  TData v = value;
  FireEvent(link, v);
}

TData ReadData(TData& incoming, const ComponentLink& link, const TData* fallback) {
  if (link.IsWired()) {
    TData result;
    Dispatcher::Read(link, result);
    // The chain belongs to whoever answered and is not owned, so the returned copy must not point
    // into it.
    result.Next = nullptr;
    if (!result.Is(DataTag::NoData)) return result;
  }
  // A Null fallback counts as none, and the incoming value is used instead.
  if (fallback != nullptr && !fallback->Is(DataTag::Null)) return *fallback;
  // The copy must come before Consume, which overwrites incoming with its chained value.
  TData result = incoming;
  result.Next = nullptr;
  Consume(incoming);
  return result;
}

std::string ReadString(TData& incoming, const ComponentLink& link, std::string_view fallback) {
  if (link.IsWired()) {
    TData answer;
    Dispatcher::Read(link, answer);
    if (!answer.Is(DataTag::NoData)) return ToString(answer);
  }
  // An empty fallback means none was given. Only then is incoming used up; a wired answer or a
  // real fallback leaves it for the next read.
  if (!fallback.empty()) return std::string(fallback);
  if (incoming.Is(DataTag::Null)) return std::string(fallback);
  std::string result = ToString(incoming);
  Consume(incoming);
  return result;
}

std::int32_t ReadInteger(TData& incoming, const ComponentLink& link, std::int32_t fallback) {
  if (link.IsWired()) {
    TData answer;
    Dispatcher::Read(link, answer);
    if (!answer.Is(DataTag::NoData)) return ToInteger(answer);
  }
  // Zero stands for no fallback. With fallback 0 and an incoming 7 chained to 9, this returns 7
  // and incoming becomes 9 for the next read.
  if (fallback != 0) return fallback;
  if (incoming.Is(DataTag::Null)) return fallback;
  const std::int32_t result = ToInteger(incoming);
  Consume(incoming);
  return result;
}

std::string ReadString(const ComponentLink& link) {
  // The record starts as Null, so an unwired link or a NoData answer gives an empty string.
  TData answer;
  Dispatcher::Read(link, answer);
  return ToString(answer);
}

std::int32_t ReadInteger(const ComponentLink& link) {
  TData answer;
  Dispatcher::Read(link, answer);
  return ToInteger(answer);
}

const ArrayAccess* ReadArray(const ComponentLink& link) {
  if (!link.IsWired()) return nullptr;
  TData answer;
  Dispatcher::Read(link, answer);
  // The pointer is the one the source put in its answer; the caller does not own it.
  return answer.Is(DataTag::Array) ? answer.Array : nullptr;
}

void ReadRaw(const ComponentLink& link, TData& record) {
  if (link.IsWired()) {
    Dispatcher::Read(link, record);
  } else {
    // Only the tag changes; payload and chain keep their old contents.
    record.Tag = static_cast<std::uint8_t>(DataTag::NoData);
  }
}

void ForwardTo(TData& value, const ComponentLink& link) {
  value.Tag = static_cast<std::uint8_t>(DataTag::Null) | kForwardRequest;
  // The link's address is kept and used after the handler returns, so the link must still exist
  // then.
  value.Forward = &link;
}

void ForwardTo(TData& value, const ComponentLink& link, const TData& stored) {
  // The copy comes first because it overwrites Tag and Forward, which the next two lines then set.
  // The stored value's Next comes along.
  value = stored;
  value.Tag = static_cast<std::uint8_t>(value.Tag | kForwardRequest);
  value.Forward = &link;
}

void ForwardTo(TData& value, const ComponentLink& link, std::string_view text) {
  value.Tag = static_cast<std::uint8_t>(DataTag::String) | kForwardRequest;
  value.Text.assign(text);
  value.Next = nullptr;
  value.Forward = &link;
}

StartupList& StartupList::Global() {
  static StartupList list;
  return list;
}

void StartupList::Register(Entry entry, void* object) { entries_.push_back(Item{entry, object}); }

void StartupList::Unregister(const void* object) {
  // Entries are blanked rather than erased, so that a run in progress keeps its place.
  for (Item& item : entries_) {
    if (item.object == object) item.entry = nullptr;
  }
}

void StartupList::Run() {
  // Indexing with a fresh size check each round picks up entries added during the run, where an
  // iterator could be invalidated.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Item item = entries_[i];  // the call may register more and move the vector
    if (item.entry != nullptr) item.entry(item.object);
  }
  entries_.clear();
}

}  // namespace pixvue
