// A test-only DLL that the end-to-end driver loads into the running pixvue.exe, so that a
// drop of files can be made where the system expects it: an HDROP is memory of the
// receiving process, built there as the shell builds it (a DROPFILES header followed by
// a list of UTF-16 paths that ends with an empty one) and posted as WM_DROPFILES. The
// program then handles it through its real message handling and DragQueryFileA.
//
// The driver writes a DropRequest into the app's memory and starts a thread of the app
// at PostDropRequest with its address. Nothing of this goes into pixvue.exe.
#include <windows.h>

#include <shlobj.h>

#include <cstddef>
#include <cstring>

#include "tests/e2e/workflow_drop_request.h"

extern "C" __declspec(dllexport) DWORD WINAPI PostDropRequest(void* parameter) {
  const auto* request = static_cast<const pixvue::e2e::DropRequest*>(parameter);
  if (request == nullptr || request->PathBytes < 2 * sizeof(wchar_t)) {
    return pixvue::e2e::kDropBadRequest;
  }
  const SIZE_T total = sizeof(DROPFILES) + request->PathBytes;
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, total);
  if (memory == nullptr) return pixvue::e2e::kDropNoMemory;
  auto* files = static_cast<DROPFILES*>(::GlobalLock(memory));
  if (files == nullptr) {
    ::GlobalFree(memory);
    return pixvue::e2e::kDropNoMemory;
  }
  files->pFiles = sizeof(DROPFILES);
  files->pt.x = request->ClientX;
  files->pt.y = request->ClientY;
  files->fNC = FALSE;
  files->fWide = TRUE;
  std::memcpy(reinterpret_cast<unsigned char*>(files) + sizeof(DROPFILES), request->Paths,
              request->PathBytes);
  ::GlobalUnlock(memory);
  // From here on the receiver owns the memory and frees it with DragFinish.
  if (!::PostMessageW(reinterpret_cast<HWND>(request->Window), WM_DROPFILES,
                      reinterpret_cast<WPARAM>(memory), 0)) {
    ::GlobalFree(memory);
    return pixvue::e2e::kDropNotPosted;
  }
  return pixvue::e2e::kDropPosted;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
