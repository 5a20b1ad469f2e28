/*
 * Delivers one record through two links without copying it between them.
 */
#include "components/hub.h"

namespace pixvue {

void TZEHub::Relay(TData& value) {
  FireEvent(FirstOut, value);
  FireEvent(SecondOut, value);
}

}  // namespace pixvue
