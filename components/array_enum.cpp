/*
 * Walks an array by index until Get refuses one, looking at the stop flag after each delivery.
 */
#include "components/array_enum.h"

namespace pixvue {

void TZEArrayEnum::Enumerate(TData&) {
  stop_ = false;
  const ArrayAccess* array = ReadArray(Items);
  if (array == nullptr) return;
  // Three items walked backward are visited as 2, 1, 0.
  std::int32_t index = Backward ? array->Count() - 1 : 0;
  const std::int32_t step = Backward ? -1 : 1;
  while (true) {
    TData item;
    if (!array->Get(IntegerValue(index), item)) break;
    FireEvent(ItemVisited, item);
    if (stop_) {
      FireNull(Broken);
      return;
    }
    index += step;
  }
  FireNull(Ended);
}

void TZEArrayEnum::Stop(TData&) {
  stop_ = true;
}

}  // namespace pixvue
