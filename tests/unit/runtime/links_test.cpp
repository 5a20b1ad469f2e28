/*
 * Exercises event delivery, data reads, forwarding, array access and the startup list on small
 * components wired by hand. A link joins a handler to a target and an index; firing hands the
 * handler a record, and the handler names the next hop by marking that record through ForwardTo.
 * Reads use the same links the other way round: the handler fills the record with its answer. When
 * the link is unwired or the answer is NoData, the reader takes its default, and failing that the
 * incoming value, which it consumes. All of this needs an active dispatcher, which the fixture
 * switches on before the tests run.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/link.h"

namespace pixvue {
namespace {

// Activation is static state of the Dispatcher, so once for the suite is enough. Without it a
// bound link would deliver nothing when fired and would read as Null.
class LinksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Dispatcher::Activate(); }
};

// A data point that answers a fixed value.
struct Source {
  TData answer;
  int reads = 0;
  void Answer(TData& record) {
    ++reads;
    // Replaces the whole record, tag and chain included, so an answer tagged NoData makes a wired
    // point behave as if it had nothing to say.
    record = answer;
  }
};

// An action that records what it was handed.
struct Sink {
  std::vector<std::string> texts;
  std::vector<std::uint16_t> indexes;
  void Take(TData& value, std::uint16_t index) {
    texts.push_back(ToString(value));
    indexes.push_back(index);
  }
};

// A component that passes every value on through its own event.
struct Relay {
  ComponentLink Out;
  int calls = 0;
  std::uintptr_t deepest_frame = 0;
  void Pass(TData& value) {
    ++calls;
    int marker = 0;
    // The address of a local stands in for the stack depth: calls that run at the same depth from
    // the same caller put it at the same place.
    deepest_frame = reinterpret_cast<std::uintptr_t>(&marker);
    // The value is both the record to mark and the payload, so ForwardTo has to cope with being
    // given the same object twice. Out's handler does not run inside this call; it runs after Pass
    // has returned.
    ForwardTo(value, Out, value);
  }
};

TEST_F(LinksTest, AnUnboundLinkIsNotWiredAndABoundOneIs) {
  ComponentLink link;
  EXPECT_FALSE(link.IsWired());
  Sink sink;
  link.Bind<&Sink::Take>(sink, 7);
  EXPECT_TRUE(link.IsWired());
  // Wiredness is the handler's alone: a handler without a target still counts.
  ComponentLink bare;
  bare.Bind([](void*, TData&, std::uint16_t) {}, nullptr, 0);
  EXPECT_TRUE(bare.IsWired());
}

TEST_F(LinksTest, FiringDeliversTheValueAndTheIndex) {
  Sink sink;
  ComponentLink link;
  link.Bind<&Sink::Take>(sink, 7);
  FireString(link, "a");
  FireInteger(link, -3);
  FireNull(link);
  TData copy = StringValue("c");
  FireCopy(link, copy);
  EXPECT_EQ(sink.texts, (std::vector<std::string>{"a", "-3", "", "c"}));
  EXPECT_EQ(sink.indexes, (std::vector<std::uint16_t>{7, 7, 7, 7}));
  FireString(ComponentLink{}, "nowhere");  // an unwired event delivers nothing
  EXPECT_EQ(sink.texts.size(), 4u);
}

// One FireString passes through 10,000 relays and ends in the sink. If each forward were a nested
// call, the stack would grow with the chain and the recorded frame addresses would differ from
// relay to relay.
TEST_F(LinksTest, AChainOfTenThousandForwardsRunsFlat) {
  constexpr int kCount = 10000;
  std::vector<std::unique_ptr<Relay>> relays;
  for (int i = 0; i < kCount; ++i) relays.push_back(std::make_unique<Relay>());
  Sink end;
  // Stops one short because the last relay has no successor; its Out goes to the sink instead.
  for (int i = 0; i + 1 < kCount; ++i) relays[i]->Out.Bind<&Relay::Pass>(*relays[i + 1], 0);
  relays.back()->Out.Bind<&Sink::Take>(end, 3);
  ComponentLink start;
  start.Bind<&Relay::Pass>(*relays.front(), 0);

  FireString(start, "payload");

  EXPECT_EQ(end.texts, std::vector<std::string>{"payload"});
  // Every relay ran at the same depth: no frame is deeper than the first one's.
  for (const auto& r : relays) {
    ASSERT_EQ(r->calls, 1);
    EXPECT_EQ(r->deepest_frame, relays.front()->deepest_frame);
  }
}

TEST_F(LinksTest, AForwardToAnUnwiredLinkEndsTheDeliveryAndKeepsTheValue) {
  Relay relay;  // its Out stays unwired
  ComponentLink start;
  start.Bind<&Relay::Pass>(relay, 0);
  TData value = StringValue("kept");
  FireEvent(start, value);
  EXPECT_EQ(relay.calls, 1);
  EXPECT_TRUE(value.Is(DataTag::String));  // the request bit is gone, the value stays
  EXPECT_EQ(value.Text, "kept");
  // Forward keeps its pointer after the delivery, so a pending request shows in the tag bit and
  // not in a non-null Forward.
  EXPECT_EQ(value.Forward, &relay.Out);
}

// Calls ForwardTo outside any delivery, so nothing takes up the request and its bit can be seen in
// the raw tag. The payload is a text, a stored record or, when left out, Null.
TEST_F(LinksTest, ForwardToItsThreeForms) {
  ComponentLink out;
  TData next = IntegerValue(2);
  TData value = StringValue("old");
  value.Next = &next;

  ForwardTo(value, out, "new");
  EXPECT_EQ(value.Tag, static_cast<std::uint8_t>(DataTag::String) | kForwardRequest);
  EXPECT_EQ(value.Text, "new");
  EXPECT_EQ(value.Next, nullptr);
  EXPECT_EQ(value.Forward, &out);

  TData stored = IntegerValue(9);
  stored.Next = &next;
  ForwardTo(value, out, stored);
  EXPECT_EQ(value.Tag, static_cast<std::uint8_t>(DataTag::Integer) | kForwardRequest);
  EXPECT_EQ(value.Integer, 9);
  EXPECT_EQ(value.Next, &next);  // the stored record's chain comes along

  ForwardTo(value, out);
  EXPECT_EQ(value.Tag, static_cast<std::uint8_t>(DataTag::Null) | kForwardRequest);
  EXPECT_EQ(value.Forward, &out);
}

// FireString delivers before it returns, so "inner" is logged between the two lines of Run. The
// forward is delivered last, after "outer-done".
TEST_F(LinksTest, HandlersMayFireFromInsideAndNest) {
  struct Outer {
    ComponentLink Inner;
    ComponentLink After;
    std::vector<std::string>* log;
    void Run(TData& value) {
      log->push_back("outer:" + ToString(value));
      FireString(Inner, "inner");
      log->push_back("outer-done");
      ForwardTo(value, After, "after");
    }
  };
  std::vector<std::string> log;
  Outer outer{{}, {}, &log};
  struct Logger {
    std::vector<std::string>* log;
    void Take(TData& v) { log->push_back(ToString(v)); }
  } logger{&log};
  outer.Inner.Bind<&Logger::Take>(logger, 0);
  outer.After.Bind<&Logger::Take>(logger, 0);
  ComponentLink start;
  start.Bind<&Outer::Run>(outer, 0);
  FireString(start, "x");
  EXPECT_EQ(log, (std::vector<std::string>{"outer:x", "inner", "outer-done", "after"}));
}

TEST_F(LinksTest, ReadsOfAWiredPointReturnItsAnswer) {
  Source source;
  source.answer = StringValue("answer");
  ComponentLink link;
  link.Bind<&Source::Answer>(source, 0);
  TData incoming = StringValue("incoming");

  EXPECT_EQ(ReadString(incoming, link, "default"), "answer");
  EXPECT_EQ(ReadString(link), "answer");
  EXPECT_EQ(ReadData(incoming, link).Text, "answer");
  EXPECT_EQ(incoming.Text, "incoming");  // a wired answer leaves incoming alone
  source.answer = IntegerValue(41);
  // An answer beats both the default and the incoming value, and it is converted to the type asked
  // for: the integer 41 is read as the text "41" below.
  EXPECT_EQ(ReadInteger(incoming, link, 5), 41);
  EXPECT_EQ(ReadInteger(link), 41);
  EXPECT_EQ(ReadString(incoming, link, ""), "41");
}

TEST_F(LinksTest, NoDataAndUnwiredLinksFallBackAlike) {
  Source nodata;
  nodata.answer.Tag = static_cast<std::uint8_t>(DataTag::NoData);
  ComponentLink wired;
  wired.Bind<&Source::Answer>(nodata, 0);
  const ComponentLink unwired;

  // The same expectations run for both links, so a caller cannot tell a point that answers NoData
  // from one that is not wired.
  for (const ComponentLink* link : {static_cast<const ComponentLink*>(&wired), &unwired}) {
    // A non-empty default wins over the incoming value.
    TData incoming = StringValue("incoming");
    EXPECT_EQ(ReadString(incoming, *link, "default"), "default");
    EXPECT_EQ(incoming.Text, "incoming");
    // With an empty default the incoming value is taken and consumed.
    EXPECT_EQ(ReadString(incoming, *link, ""), "incoming");
    EXPECT_TRUE(incoming.Is(DataTag::Null));
    // Null incoming and empty default: the empty text.
    EXPECT_EQ(ReadString(incoming, *link, ""), "");

    TData number = StringValue("12");
    // For integers 0 plays the part of the empty default. The default 3 wins and leaves number
    // untouched; with 0 the text "12" is parsed and consumed.
    EXPECT_EQ(ReadInteger(number, *link, 3), 3);
    EXPECT_EQ(ReadInteger(number, *link, 0), 12);
    EXPECT_TRUE(number.Is(DataTag::Null));

    TData fallback = IntegerValue(8);
    TData in = StringValue("in");
    EXPECT_EQ(ReadData(in, *link, &fallback).Integer, 8);
    const TData null_fallback;
    // The incoming text is still there because the read before was met by the default 8, which
    // consumes nothing.
    EXPECT_EQ(ReadData(in, *link, &null_fallback).Text, "in");  // a Null default does not count
    EXPECT_TRUE(in.Is(DataTag::Null));
  }
  // Three ReadString, two ReadInteger and two ReadData calls make seven; the pass over the unwired
  // link adds none.
  EXPECT_EQ(nodata.reads, 7);  // each read asked the wired point once
}

// Taking a value moves the next record's contents, its Next included, into incoming. The chain is
// made of plain pointers to locals, so the chained records must outlive the reads.
TEST_F(LinksTest, AValueListIsConsumedOneValueAtATime) {
  TData third = IntegerValue(3);
  TData second = StringValue("second");
  second.Next = &third;
  TData incoming = StringValue("first");
  incoming.Next = &second;
  const ComponentLink unwired;

  EXPECT_EQ(ReadString(incoming, unwired, ""), "first");
  EXPECT_EQ(incoming.Text, "second");
  EXPECT_EQ(ReadString(incoming, unwired, ""), "second");
  EXPECT_EQ(ReadInteger(incoming, unwired, 0), 3);
  EXPECT_TRUE(incoming.Is(DataTag::Null));
  EXPECT_EQ(ReadString(incoming, unwired, "default"), "default");

  // ReadData hands out the first value without its chain.
  incoming = StringValue("a");
  // Linking second again works because the earlier reads changed only incoming: second still holds
  // its text and its pointer to third.
  incoming.Next = &second;
  const TData got = ReadData(incoming, unwired);
  EXPECT_EQ(got.Text, "a");
  EXPECT_EQ(got.Next, nullptr);
  EXPECT_EQ(incoming.Text, "second");
  EXPECT_EQ(incoming.Next, &third);
}

// The reader does not look past a Null for a later value: "hidden" is never handed out, and the
// chain is cut so that a later read cannot find it.
TEST_F(LinksTest, ANullIncomingValueDropsItsChain) {
  TData chained = StringValue("hidden");
  TData incoming;  // Null, with something chained behind it
  incoming.Next = &chained;
  const ComponentLink unwired;
  const TData got = ReadData(incoming, unwired);
  EXPECT_TRUE(got.Is(DataTag::Null));
  EXPECT_TRUE(incoming.Is(DataTag::Null));
  EXPECT_EQ(incoming.Next, nullptr);
}

TEST_F(LinksTest, RawReadFillsWithoutResettingOrMarksNoData) {
  struct Partial {
    void Answer(TData& record) { record.Integer = 77; }  // fills one field only
  } partial;
  ComponentLink wired;
  wired.Bind<&Partial::Answer>(partial, 0);
  TData record = StringValue("prepared");
  // The record goes to the handler as it stands. Partial sets Integer alone, so the tag still says
  // String and the prepared text survives beside the 77.
  ReadRaw(wired, record);
  EXPECT_TRUE(record.Is(DataTag::String));
  EXPECT_EQ(record.Text, "prepared");
  EXPECT_EQ(record.Integer, 77);

  ReadRaw(ComponentLink{}, record);
  EXPECT_TRUE(record.Is(DataTag::NoData));
}

// A list of texts offered through ArrayAccess. Get converts its index with ToIndex, so a text
// index works as well: "1" finds the second item, while "ab" becomes -1 and is refused like an
// index past the end.
struct Items {
  std::vector<std::string> items;
  bool Get(const TData& index, TData& item) {
    const std::int32_t i = ToIndex(index);
    if (i < 0 || i >= static_cast<std::int32_t>(items.size())) return false;
    MakeString(item, items[static_cast<std::size_t>(i)]);
    return true;
  }
  std::int32_t Count() { return static_cast<std::int32_t>(items.size()); }
  void Add(const TData& item) { items.push_back(ToString(item)); }
  // Bound to this very object, so a copied Items would carry an access that still works on the
  // original. The nullptr takes the place of the Set handler.
  ArrayAccess access = ArrayAccess::For<&Items::Get, &Items::Count, nullptr, &Items::Add>(*this);
  void Answer(TData& record) { MakeArray(record, access); }
};

TEST_F(LinksTest, ArraysComeThroughReadArrayWithDoNothingGaps) {
  Items list;
  list.items = {"a", "b"};
  ComponentLink link;
  link.Bind<&Items::Answer>(list, 2);
  const ArrayAccess* array = ReadArray(link);
  ASSERT_NE(array, nullptr);
  // The reader gets the list's own access object and not a copy, so Add below changes list.items
  // directly, and the pointer is good only as long as list lives.
  EXPECT_EQ(array, &list.access);
  EXPECT_EQ(array->Count(), 2);
  TData item;
  EXPECT_TRUE(array->Get(IntegerValue(1), item));
  EXPECT_EQ(item.Text, "b");
  EXPECT_FALSE(array->Get(IntegerValue(2), item));
  array->Add(StringValue("c"));
  array->Set(IntegerValue(0), StringValue("z"));  // no Set: nothing happens
  EXPECT_EQ(list.items, (std::vector<std::string>{"a", "b", "c"}));

  EXPECT_EQ(ReadArray(ComponentLink{}), nullptr);
  Source not_array;
  not_array.answer = StringValue("a");
  ComponentLink other;
  other.Bind<&Source::Answer>(not_array, 0);
  // A wired point that answers with another kind gives null just as an unwired link does, so
  // callers need only the one check.
  EXPECT_EQ(ReadArray(other), nullptr);
}

TEST_F(LinksTest, TheStartupListRunsInOrderOnceAndSeesLateEntries) {
  struct Step {
    std::vector<std::string>* log;
    std::string name;
    StartupList* list;
    Step* late;
    void Run() {
      log->push_back(name);
      // Adds an entry while the list is running, so Run has to pick up entries that arrive during
      // its walk. Here a registers late behind b, which gives the order a, b, late.
      if (late != nullptr) list->Register<&Step::Run>(*late);
    }
  };
  StartupList list;
  std::vector<std::string> log;
  Step late{&log, "late", &list, nullptr};
  Step a{&log, "a", &list, &late};
  Step b{&log, "b", &list, nullptr};
  list.Register<&Step::Run>(a);
  list.Register<&Step::Run>(b);
  list.Run();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "late"}));
  EXPECT_EQ(list.Size(), 0u);
  // The first run has emptied the list, so running it again calls nothing and the log stays at
  // three entries.
  list.Run();
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(LinksTest, AnUnregisteredObjectIsNotCalled) {
  struct Step {
    std::vector<std::string>* log;
    std::string name;
    StartupList* list;
    const void* drop;  // an object this step unregisters when it runs
    void Run() {
      log->push_back(name);
      if (drop != nullptr) list->Unregister(drop);
    }
  };
  StartupList list;
  std::vector<std::string> log;
  Step c{&log, "c", &list, nullptr};
  Step b{&log, "b", &list, nullptr};
  Step a{&log, "a", &list, &c};  // drops c while the list runs
  list.Register<&Step::Run>(a);
  list.Register<&Step::Run>(b);
  list.Register<&Step::Run>(c);
  list.Register<&Step::Run>(b);
  // Entries are matched by the object's address, so one call removes both of b's and leaves a and
  // c. When a then runs it drops c, which has not had its turn, and only "a" is logged.
  list.Unregister(&b);  // before the run: both of b's entries go
  list.Run();
  EXPECT_EQ(log, std::vector<std::string>{"a"});
  EXPECT_EQ(list.Size(), 0u);
}

}  // namespace
}  // namespace pixvue
