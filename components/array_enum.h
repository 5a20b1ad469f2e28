// TZEArrayEnum: walks an array and visits every element.
#pragma once

#include "runtime/link.h"

namespace pixvue {

class TZEArrayEnum final {
 public:
  bool Backward = false;  // off: from the first element forward; on: from the last back

  ComponentLink Items;        // the array input
  ComponentLink ItemVisited;  // each element, in walking order
  ComponentLink Ended;        // Null, when the walk ran past the last element
  ComponentLink Broken;       // Null, when Stop ended the walk early

  // Action: clears the stop flag, reads the array from Items (nothing happens without
  // one) and fires ItemVisited for each element until the array has none at the next
  // index. Forward the count is not read ahead: the walk ends at the first index
  // without an element.
  void Enumerate(TData& value);
  // Action: sets the stop flag; a running walk ends after the current element.
  void Stop(TData& value);

 private:
  bool stop_ = false;
};

}  // namespace pixvue
