// The components that have no window: value memory, event splitter, array enumerator;
// and the plain helpers of the windowed ones.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/link.h"
#include "components/array_enum.h"
#include "components/controls.h"
#include "components/hub.h"
#include "components/memory.h"
#include "components/zewin.h"

namespace pixvue {
namespace {

// Drives the windowless components through their links. A test binds recorders or fakes to a
// component's output links, fires a ComponentLink bound to its input method, and then compares
// what the recorders saw, in order. Records pass by reference, so a fake can answer a request by
// filling in the record it is handed. The dispatcher is activated once before each fixture suite;
// the closing tests for font heights and line splitting call plain functions and need no fixture.
class PlainComponentsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Dispatcher::Activate(); }
};

// An action that records every value it is handed (its text, or "<null>").
struct Recorder {
  std::vector<std::string> seen;
  void Take(TData& value) { seen.push_back(value.Is(DataTag::Null) ? "<null>" : ToString(value)); }
  // Takes the value and consumes it, as a reader falling back to it would.
  void Consume(TData& value) {
    // The text is copied out before the record is cleared; in the other order the value would be
    // lost.
    seen.push_back(ToString(value));
    MakeNull(value);
  }
};

// A fixed array; counts how often Count was asked.
struct FakeArray {
  std::vector<std::string> items;
  int count_calls = 0;
  ArrayAccess access;
  FakeArray() { access = ArrayAccess::For<&FakeArray::Get, &FakeArray::Count>(*this); }
  bool Get(const TData& index, TData& item) {
    // An index outside the items returns false and leaves the item untouched. With three items,
    // index 3 is the first refusal, which is how a forward walk can find the end without asking
    // for Count.
    const std::int32_t i = ToIndex(index);
    if (i < 0 || i >= static_cast<std::int32_t>(items.size())) return false;
    MakeString(item, items[static_cast<std::size_t>(i)]);
    return true;
  }
  std::int32_t Count() {
    ++count_calls;
    return static_cast<std::int32_t>(items.size());
  }
  void Answer(TData& record) { MakeArray(record, access); }
};

TEST_F(PlainComponentsTest, MemoryKeepsTheFirstValueAndForwardsACopy) {
  TZEMemory memory;
  Recorder stored;
  memory.Stored.Bind<&Recorder::Take>(stored, 0);
  // The probe starts with a text, so a Null afterwards proves that StoredValue wrote to it.
  TData probe = StringValue("old");
  memory.StoredValue(probe);
  EXPECT_TRUE(probe.Is(DataTag::Null)) << "Null before the first Store";

  // A chained value: Store keeps only the first one.
  TData second = IntegerValue(7);
  TData value = StringValue("C:\\a.png");
  value.Next = &second;
  ComponentLink store;
  store.Bind<&TZEMemory::Store>(memory, 0);
  FireEvent(store, value);
  EXPECT_EQ(stored.seen, std::vector<std::string>{"C:\\a.png"});
  ASSERT_TRUE(memory.Value().Is(DataTag::String));
  EXPECT_EQ(memory.Value().Text, "C:\\a.png");
  // A link kept in the memory would point at this test's local second value and dangle once that
  // is gone.
  EXPECT_EQ(memory.Value().Next, nullptr);

  TData read;
  memory.StoredValue(read);
  EXPECT_EQ(read.Text, "C:\\a.png");
  read.Text = "changed";  // a copy: the kept value stays
  EXPECT_EQ(memory.Value().Text, "C:\\a.png");

  FireString(store, "D:\\b.png");
  EXPECT_EQ(memory.Value().Text, "D:\\b.png");
  EXPECT_EQ(stored.seen.size(), 2u);
}

TEST_F(PlainComponentsTest, MemoryStoresEvenWhenStoredIsUnwired) {
  TZEMemory memory;
  ComponentLink store;
  store.Bind<&TZEMemory::Store>(memory, 0);
  FireInteger(store, 42);
  EXPECT_EQ(ToInteger(memory.Value()), 42);
}

TEST_F(PlainComponentsTest, HubFiresFirstThenSecondWithTheSameRecord) {
  TZEHub hub;
  Recorder first, second;
  // Consume nulls the record in place. The second output then seeing "<null>" shows that both
  // outputs share one record and that the first runs before the second.
  hub.FirstOut.Bind<&Recorder::Consume>(first, 0);
  hub.SecondOut.Bind<&Recorder::Take>(second, 0);
  ComponentLink relay;
  relay.Bind<&TZEHub::Relay>(hub, 0);
  FireString(relay, "x.png");
  EXPECT_EQ(first.seen, std::vector<std::string>{"x.png"});
  // The first chain used the value up; the second gets the record as it was left.
  EXPECT_EQ(second.seen, std::vector<std::string>{"<null>"});
}

TEST_F(PlainComponentsTest, HubWithOneOutputWiredStillFiresIt) {
  TZEHub hub;
  Recorder second;
  hub.SecondOut.Bind<&Recorder::Take>(second, 0);
  ComponentLink relay;
  relay.Bind<&TZEHub::Relay>(hub, 0);
  FireString(relay, "y");
  EXPECT_EQ(second.seen, std::vector<std::string>{"y"});
}

class ArrayEnumTest : public PlainComponentsTest {
 protected:
  void Wire() {
    // Items is a request: the walker passes a record and the array puts its access into it.
    walker.Items.Bind<&FakeArray::Answer>(array, 0);
    walker.ItemVisited.Bind<&Recorder::Take>(visited, 0);
    walker.Ended.Bind<&Recorder::Take>(ended, 0);
    walker.Broken.Bind<&Recorder::Take>(broken, 0);
    enumerate.Bind<&TZEArrayEnum::Enumerate>(walker, 0);
  }
  TZEArrayEnum walker;
  FakeArray array;
  Recorder visited, ended, broken;
  ComponentLink enumerate;
};

TEST_F(ArrayEnumTest, WalksForwardWithoutReadingTheCount) {
  array.items = {"a", "b", "c"};
  Wire();
  FireNull(enumerate);
  EXPECT_EQ(visited.seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(array.count_calls, 0);
  EXPECT_EQ(ended.seen.size(), 1u);
  EXPECT_TRUE(broken.seen.empty());
}

TEST_F(ArrayEnumTest, WalksBackwardFromTheLast) {
  array.items = {"a", "b", "c"};
  walker.Backward = true;
  Wire();
  FireNull(enumerate);
  EXPECT_EQ(visited.seen, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(ArrayEnumTest, EmptyArrayVisitsNothing) {
  Wire();
  FireNull(enumerate);
  EXPECT_TRUE(visited.seen.empty());
  // An empty array still reports its end once, unlike the missing array in the next test, which
  // reports nothing.
  EXPECT_EQ(ended.seen.size(), 1u);
}

TEST_F(ArrayEnumTest, NoArrayDoesNothingAtAll) {
  walker.ItemVisited.Bind<&Recorder::Take>(visited, 0);
  walker.Ended.Bind<&Recorder::Take>(ended, 0);
  enumerate.Bind<&TZEArrayEnum::Enumerate>(walker, 0);
  FireNull(enumerate);  // Items unwired
  struct Texts {
    void Answer(TData& record) { MakeString(record, "not an array"); }
  } texts;
  // Items is now wired but answers with a string, so the walker must check what kind of value came
  // back.
  walker.Items.Bind<&Texts::Answer>(texts, 0);
  FireNull(enumerate);
  EXPECT_TRUE(visited.seen.empty());
  EXPECT_TRUE(ended.seen.empty());
}

// A visitor that asks the walker to stop at the second element.
struct Stopper {
  TZEArrayEnum* walker = nullptr;
  std::vector<std::string> seen;
  void Take(TData& value) {
    seen.push_back(ToString(value));
    // The test for exactly two makes one Stop call, issued from inside the walker's own
    // ItemVisited event.
    if (seen.size() == 2) {
      TData nothing;
      walker->Stop(nothing);
    }
  }
};

TEST_F(ArrayEnumTest, StopEndsTheWalkAfterTheCurrentElementAndTheNextRunStartsAfresh) {
  array.items = {"a", "b", "c", "d"};
  Wire();
  Stopper stopper{&walker, {}};
  // Binding again replaces the recorder set by Wire, so the visited list stays empty during the
  // stopped run.
  walker.ItemVisited.Bind<&Stopper::Take>(stopper, 0);
  FireNull(enumerate);
  EXPECT_EQ(stopper.seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(broken.seen.size(), 1u);
  EXPECT_TRUE(ended.seen.empty());
  stopper.seen.clear();
  stopper.walker = nullptr;  // this time nobody stops
  walker.ItemVisited.Bind<&Recorder::Take>(visited, 0);
  FireNull(enumerate);
  // Four entries come from the second run alone; a stop request left over from the first would cut
  // it short.
  EXPECT_EQ(visited.seen.size(), 4u);
}

TEST(FontHeightTest, TruncatesTowardZero) {
  // The height is the negated points * ppi / 72 as a whole number: 8 at 96 is 10.67 and gives -11,
  // while 10 at 96 is 13.33 and gives -13.
  struct Case {
    std::uint8_t points;
    std::int32_t ppi;
    std::int32_t height;
  } cases[] = {{8, 96, -11}, {8, 120, -13}, {8, 144, -16}, {10, 96, -13},
               {9, 96, -12}, {8, 72, -8},   {0, 96, 0},    {255, 96, -340}};
  for (const Case& c : cases) {
    EXPECT_EQ(FontHeight(c.points, c.ppi), c.height) << int(c.points) << " pt at " << c.ppi;
  }
}

TEST(SplitLinesTest, SplitsOnEveryKindOfLineBreak) {
  using V = std::vector<std::string>;
  EXPECT_EQ(TZEListBox::SplitLines("Center\r\nStretch\r\nScaleMin\r\nMosaic\r\nNone\r\nScaleMax"),
            (V{"Center", "Stretch", "ScaleMin", "Mosaic", "None", "ScaleMax"}));
  EXPECT_EQ(TZEListBox::SplitLines(""), V{});
  EXPECT_EQ(TZEListBox::SplitLines("a\r\n"), V{"a"});
  // Two breaks in a row enclose an empty line, and a lone carriage return also separates. A break
  // at the very end closes the last line without opening another, so "a\r\n" gives one line.
  EXPECT_EQ(TZEListBox::SplitLines("a\n\nb\rc"), (V{"a", "", "b", "c"}));
  EXPECT_EQ(TZEListBox::SplitLines("\r\n"), V{""});
}

}  // namespace
}  // namespace pixvue
