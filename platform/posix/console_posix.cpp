// Terminals here take UTF-8 as it is: the streams stay as they are.
#include "platform/console.h"

namespace pixvue {

struct ConsoleText::Native {};

ConsoleText::ConsoleText() = default;
ConsoleText::~ConsoleText() = default;

}  // namespace pixvue
