#include "platform/files.h"

namespace pixvue {

const char* FileErrorText(FileError error) {
  switch (error) {
    case FileError::None:
      return "no error";
    case FileError::NotFound:
      return "no such file";
    case FileError::IsFolder:
      return "is a folder";
    case FileError::AccessDenied:
      return "permission denied";
    case FileError::NoSpace:
      return "no space left on the device";
    case FileError::TooLarge:
      return "file too large";
    case FileError::OutOfMemory:
      return "out of memory";
    case FileError::Exists:
      return "file exists";
    case FileError::NotRegular:
      return "not a regular file";
    case FileError::Other:
      break;
  }
  return "input/output error";
}

}  // namespace pixvue
