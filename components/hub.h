// TZEHub: splits one event into two, in order.
#pragma once

#include "runtime/link.h"

namespace pixvue {

class TZEHub final {
 public:
  ComponentLink FirstOut;
  ComponentLink SecondOut;

  // Action: fires FirstOut with the value and, once that whole delivery has returned,
  // SecondOut with the same record (as the first delivery left it).
  void Relay(TData& value);
};

}  // namespace pixvue
