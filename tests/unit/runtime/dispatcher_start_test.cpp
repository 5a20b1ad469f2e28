// Runs in a process of its own: nothing has activated the dispatcher before it.
#include <gtest/gtest.h>

#include "runtime/link.h"

namespace pixvue {
namespace {

struct Point {
  int calls = 0;
  void Handle(TData& value) {
    ++calls;
    MakeString(value, "answer");
  }
};

TEST(DispatcherStartTest, NothingIsDeliveredOrReadUntilActivated) {
  ASSERT_FALSE(Dispatcher::IsActive());
  Point point;
  ComponentLink link;
  link.Bind<&Point::Handle>(point, 0);

  FireString(link, "early");
  TData incoming = StringValue("incoming");
  EXPECT_EQ(ReadString(link), "");                      // reads as Null
  EXPECT_EQ(ReadString(incoming, link, "default"), "");  // the wired Null answer wins
  EXPECT_EQ(ReadArray(link), nullptr);
  TData raw = IntegerValue(5);
  ReadRaw(link, raw);
  EXPECT_TRUE(raw.Is(DataTag::Integer));  // left as the reader prepared it
  EXPECT_EQ(point.calls, 0);

  Dispatcher::Activate();
  EXPECT_TRUE(Dispatcher::IsActive());
  FireString(link, "late");
  EXPECT_EQ(ReadString(link), "answer");
  EXPECT_EQ(point.calls, 2);
}

}  // namespace
}  // namespace pixvue
