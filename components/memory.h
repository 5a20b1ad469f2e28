// TZEMemory: holds one value; storing passes it on.
#pragma once

#include "runtime/link.h"

namespace pixvue {

class TZEMemory final {
 public:
  ComponentLink Stored;  // the value just stored, forwarded by Store
  ComponentLink Input;   // the value input of Store

  // Action: keeps ReadData(value, Input) (the incoming value, consumed, when Input is
  // not connected) in place of the value kept before, and forwards a copy of it to
  // Stored.
  void Store(TData& value);
  // Data point: a copy of the kept value (Null before the first Store).
  void StoredValue(TData& record);

  const TData& Value() const { return value_; }

 private:
  TData value_;
};

}  // namespace pixvue
