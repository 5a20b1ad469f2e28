// The first argument decides between the information message and the main window. The
// message box must read right whatever the system's code page is: its text is compared
// as UTF-16 with the Russian text.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app_process.h"
#include "screenshot.h"
#include "window_probe.h"

namespace pixvue::e2e {
namespace {

constexpr DWORD kTimeoutMs = 20000;
const std::wstring kInfoCaption = L"Zelto Info";
// "Сделано в Zelto." (made in Zelto)
const std::wstring kInfoText = L"\u0421\u0434\u0435\u043b\u0430\u043d\u043e \u0432 Zelto.";
const std::wstring kMainCaption = L"Pixvue v1.0 test";
// The message box's static text, as the system numbers it.
constexpr int kMessageTextId = 0xFFFF;

struct CommandLineCase {
  const char* Name;
  const char* Arguments;
  bool ShowsInfo;
};

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, FirstArgumentChoosesInfoOrWindow) {
  const CommandLineCase& c = GetParam();
  AppProcess app(PixvueExe(), c.Arguments);
  ASSERT_TRUE(app.Started()) << "error " << app.StartError();
  if (!c.ShowsInfo) {
    HWND window = WaitForTopWindow(app.Id(), kMainCaption, kTimeoutMs);
    ASSERT_NE(window, nullptr) << "no main window for: " << c.Arguments;
    EXPECT_EQ(FindTopWindow(app.Id(), kInfoCaption), nullptr);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(app.WaitForExit(10000), std::optional<DWORD>(0));
    return;
  }

  HWND box = WaitForTopWindow(app.Id(), kInfoCaption, kTimeoutMs, L"#32770");
  ASSERT_NE(box, nullptr) << "no message box for: " << c.Arguments;
  EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr) << "the box has an owner window";
  HWND text = ::GetDlgItem(box, kMessageTextId);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(TextOf(text), kInfoText) << "got \"" << Narrow(TextOf(text)) << "\"";
  // A single OK button, and no window besides the box.
  HWND ok = ::GetDlgItem(box, IDOK);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(::GetDlgItem(box, IDCANCEL), nullptr);
  EXPECT_EQ(FindTopWindow(app.Id(), kMainCaption), nullptr) << "the main window shows too";
  if (std::string(c.Name) == "Plain") {
    ::RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sync(box);
    ::Sleep(100);
    WritePng(OutputFolder() + "\\pixvue-info-box.png", CaptureScreen(ScreenRect(box)));
  }

  ::PostMessageW(ok, BM_CLICK, 0, 0);
  const std::optional<DWORD> status = app.WaitForExit(10000);
  ASSERT_TRUE(status.has_value()) << "still running 10 s after OK";
  EXPECT_EQ(*status, 0u);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine,
                         ::testing::Values(CommandLineCase{"Plain", "/iz", true},
                                           CommandLineCase{"Quoted", "\"/iz\"", true},
                                           CommandLineCase{"AfterEmptyQuotes", "\"\" /iz", true},
                                           CommandLineCase{"WithMoreArguments", "/iz more", true},
                                           CommandLineCase{"None", "", false},
                                           CommandLineCase{"UpperCase", "/IZ", false},
                                           CommandLineCase{"Longer", "/iz2", false},
                                           CommandLineCase{"Dash", "-iz", false},
                                           CommandLineCase{"SecondArgument", "x /iz", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace pixvue::e2e
