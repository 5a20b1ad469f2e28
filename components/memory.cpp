/*
 * Keeps the new value before forwarding it, so receivers reading back find it.
 */
#include "components/memory.h"

namespace pixvue {

void TZEMemory::Store(TData& value) {
  value_ = ReadData(value, Input, nullptr);
  ForwardTo(value, Stored, value_);
}

void TZEMemory::StoredValue(TData& record) {
  record = value_;
}

}  // namespace pixvue
