/*
 * Runs the X side of the end-to-end tests: it brings up or joins an X server, looks up windows,
 * reads pixels back and injects mouse and key events. Start launches Xvfb, reads the display
 * number it reports and passes on to Open, while Connect goes to Open with a given name. Open
 * fills x_, the connection that the window, capture and input methods work through, so none of
 * them may run before it has succeeded. For the keyboard, Key and Type turn names or characters
 * into key symbols, StrokeFor finds or assigns a key for each, and Stroke sends the events.
 * SharedDisplay keeps one instance for the whole test program.
 */
#include "tests/gtk_e2e/virtual_display.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "icon/png_encoder.h"

namespace pixvue::gtk_e2e {

// --- Shots ------------------------------------------------------------------------------

std::string Hex(Rgb colour) {
  // Nine bytes are needed with the terminator. A pure red pixel, held as 255 in the lowest byte,
  // prints as 0xFF0000.
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X%02X%02X", RedOf(colour), GreenOf(colour),
                BlueOf(colour));
  return text;
}

std::string Difference(const Shot& got, const Shot& want) {
  // Sizes are compared first because At computes its index from each shot's own width; the loops
  // below rely on both shots having the same layout.
  if (got.Width != want.Width || got.Height != want.Height) {
    return "the shot is " + std::to_string(got.Width) + " x " + std::to_string(got.Height) +
           ", want " + std::to_string(want.Width) + " x " + std::to_string(want.Height);
  }
  std::string first;
  std::size_t wrong = 0;
  for (std::int32_t y = 0; y < got.Height; ++y) {
    for (std::int32_t x = 0; x < got.Width; ++x) {
      if (got.At(x, y) == want.At(x, y)) continue;
      // Every differing pixel is counted but only the first four are described, so a wholly wrong
      // picture still gives a short message.
      if (++wrong <= 4) {
        first += (wrong > 1 ? "; (" : "(") + std::to_string(x) + ", " + std::to_string(y) +
                 ") shows " + Hex(got.At(x, y)) + ", want " + Hex(want.At(x, y));
      }
    }
  }
  if (wrong == 0) return {};
  return std::to_string(wrong) + " of " + std::to_string(got.Pixels.size()) +
         " pixels differ: " + first;
}

bool SavePng(const Shot& shot, const fs::path& path) {
  if (shot.Empty()) return false;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(shot.Pixels.size() * 4);
  // Each pixel becomes four bytes with full opacity, so a 2 x 1 shot gives 8 bytes.
  for (Rgb p : shot.Pixels)
    rgba.insert(rgba.end(), {RedOf(p), GreenOf(p), BlueOf(p), 255});
  const std::vector<std::uint8_t> png = EncodePng({shot.Width, shot.Height, rgba}, PngEffort::Fast);
  if (png.empty()) return false;
  // A failure to create the directory is not reported here; it shows up when fopen cannot open the
  // file.
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const bool whole = std::fwrite(png.data(), 1, png.size(), out) == png.size();
  // fclose comes first in the expression so that the file is closed even after a short write. It
  // also flushes the buffered bytes, so its failure counts as a failed save.
  return std::fclose(out) == 0 && whole;
}

// --- The connection ---------------------------------------------------------------------

namespace {

// Windows come and go while a test looks at them: a request about one that has just
// gone is no fault of the test's.
int IgnoreXError(Display*, XErrorEvent*) {
  // Xlib's default handler would end the process. With this one installed, callers learn of a
  // failed request from the return value of the call, which they must check.
  return 0;
}

}  // namespace

// Owns the Xlib connection and closes it on destruction, also when Open gives up halfway. A spare
// key code moves from FreeCodes to Spare once and never goes back.
struct VirtualDisplay::Connection {
  Display* Dpy = nullptr;
  XWindow Root = 0;
  Atom NetWmName = 0, Utf8String = 0, NetWmPid = 0, WmProtocols = 0, WmDeleteWindow = 0;
  // Key symbols that no key gave, and the spare key each was given.
  std::map<unsigned long, unsigned> Spare;
  std::vector<unsigned> FreeCodes;
  ~Connection() {
    if (Dpy != nullptr) XCloseDisplay(Dpy);
  }
};

// The display number arrives through a pipe whose write end Xvfb inherits. On any failure the
// unique_ptr destroys the half-built object, and its destructor stops a server that was already
// launched.
std::unique_ptr<VirtualDisplay> VirtualDisplay::Start(Size screen, std::string* why) {
  std::unique_ptr<VirtualDisplay> display(new VirtualDisplay);
  // Xvfb picks a free display number and writes it to the descriptor once it takes
  // connections: no guessing at numbers another server may hold.
  int ready[2];
  if (::pipe(ready) != 0) {
    *why = std::string("pipe: ") + std::strerror(errno);
    return nullptr;
  }
  ::fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  ChildProcess::Options options;
  // The last part is the colour depth: 1280 by 1024 gives "1280x1024x24".
  const std::string size =
      std::to_string(screen.Width) + "x" + std::to_string(screen.Height) + "x24";
  // The write end must stay inheritable, since Xvfb is told its descriptor number. -noreset keeps
  // the server from resetting when its last client disconnects, as happens between runs of the
  // program.
  options.Arguments = {PIXVUE_XVFB, "-displayfd", std::to_string(ready[1]),
                       "-screen",   "0",          size,
                       "-br",       "-nolisten",  "tcp",
                       "-noreset",  "-dpi",       "96"};
  options.Environment = InheritedEnvironment();
  // The parent's copy of the write end is closed right after the launch; while it stayed open, the
  // read end could not report end of file if Xvfb died.
  display->server_ = ChildProcess(options);
  ::close(ready[1]);
  if (!display->server_.Started()) {
    *why = display->server_.Why();
    ::close(ready[0]);
    return nullptr;
  }
  std::string number;
  const auto deadline = Clock::now() + Millis(30000);
  while (Clock::now() < deadline) {
    pollfd p{ready[0], POLLIN, 0};
    // Polling in slices of 100 ms lets the loop notice a dead server early instead of waiting out
    // the 30 seconds.
    if (::poll(&p, 1, 100) <= 0) {
      if (!display->server_.Running()) break;
      continue;
    }
    char c = 0;
    const ssize_t got = ::read(ready[0], &c, 1);
    // The newline ends the number, so "99" and a newline give the name ":99". End of file or a
    // read error ends the loop too.
    if (got <= 0 || c == '\n') break;
    number.push_back(c);
  }
  ::close(ready[0]);
  if (number.empty()) {
    *why =
        "Xvfb did not start (" +
        (display->server_.End() ? display->server_.End()->Describe() : std::string("no answer")) +
        ")";
    return nullptr;
  }
  display->name_ = ":" + number;
  if (!display->Open(why)) return nullptr;
  return display;
}

std::unique_ptr<VirtualDisplay> VirtualDisplay::Connect(const std::string& name, std::string* why) {
  std::unique_ptr<VirtualDisplay> display(new VirtualDisplay);
  display->name_ = name;
  if (!display->Open(why)) return nullptr;
  return display;
}

// Everything is built in a local Connection and moved to x_ only at the end, so a failed Open
// leaves x_ null and closes what it opened.
bool VirtualDisplay::Open(std::string* why) {
  // The handler applies to the whole process, not just to this connection.
  XSetErrorHandler(IgnoreXError);
  auto x = std::make_unique<Connection>();
  x->Dpy = XOpenDisplay(name_.c_str());
  if (x->Dpy == nullptr) {
    *why = "cannot connect to the display " + name_;
    return false;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(x->Dpy, &event, &error, &major, &minor)) {
    *why = "the display " + name_ + " has no XTest extension";
    return false;
  }
  x->Root = DefaultRootWindow(x->Dpy);
  // The size is asked of the server, because after Connect there is no requested size to go by.
  screen_ = {DisplayWidth(x->Dpy, DefaultScreen(x->Dpy)),
             DisplayHeight(x->Dpy, DefaultScreen(x->Dpy))};
  x->NetWmName = XInternAtom(x->Dpy, "_NET_WM_NAME", False);
  x->Utf8String = XInternAtom(x->Dpy, "UTF8_STRING", False);
  x->NetWmPid = XInternAtom(x->Dpy, "_NET_WM_PID", False);
  x->WmProtocols = XInternAtom(x->Dpy, "WM_PROTOCOLS", False);
  x->WmDeleteWindow = XInternAtom(x->Dpy, "WM_DELETE_WINDOW", False);
  // Keys with no symbol at all are the spare ones for characters the keyboard lacks.
  int min_code = 0, max_code = 0, per_code = 0;
  XDisplayKeycodes(x->Dpy, &min_code, &max_code);
  KeySym* map = XGetKeyboardMapping(x->Dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1,
                                    &per_code);
  // The map holds per_code symbols for each key code, starting at min_code: with min_code 8 and
  // per_code 7, code 10 has entries 14 to 20. Going downwards puts the lowest free code at the
  // back, where StrokeFor takes it first.
  for (int code = max_code; code >= min_code && map != nullptr; --code) {
    bool empty = true;
    for (int i = 0; i < per_code; ++i)
      empty = empty && map[(code - min_code) * per_code + i] == NoSymbol;
    if (empty) x->FreeCodes.push_back(static_cast<unsigned>(code));
  }
  if (map != nullptr) XFree(map);
  x_ = std::move(x);
  return true;
}

VirtualDisplay::~VirtualDisplay() {
  // The connection has to close before the server stops. Xlib treats a lost server as a fatal
  // error and would end the test process.
  x_.reset();
  server_.Stop();
}

// --- Windows ----------------------------------------------------------------------------

namespace {

// Reads a text property of 8-bit items, or gives an empty string when it is absent or of another
// type. The length 1024 counts 32-bit units, so at most 4096 bytes are read and a longer title is
// cut.
std::string TextProperty(Display* dpy, XWindow window, Atom property, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(dpy, window, property, 0, 1024, False, type, &actual, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    if (actual == type && format == 8) text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

}  // namespace

std::vector<TopWindow> VirtualDisplay::TopWindows() {
  std::vector<TopWindow> out;
  Display* dpy = x_->Dpy;
  XWindow root = 0, parent = 0;
  XWindow* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, x_->Root, &root, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    // A window may be destroyed after XQueryTree listed it; its attributes then cannot be read and
    // it is skipped like an unmapped one.
    if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
    TopWindow w;
    w.Id = children[i];
    w.Name = TextProperty(dpy, w.Id, x_->NetWmName, x_->Utf8String);
    if (w.Name.empty()) w.Name = TextProperty(dpy, w.Id, XA_WM_NAME, XA_STRING);
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w.Id, x_->NetWmPid, 0, 1, False, XA_CARDINAL, &actual, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
      // Xlib hands over 32-bit items as an array of long, even where long has 64 bits, hence the
      // cast to long.
      if (format == 32 && items == 1) w.Pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
      XFree(data);
    }
    // X gives the outer corner of the border but the size without it. With x 10 and a border of 2,
    // the content starts at 12.
    w.Bounds = {a.x + a.border_width, a.y + a.border_width, a.width, a.height};
    out.push_back(std::move(w));
  }
  if (children != nullptr) XFree(children);
  return out;
}

std::optional<TopWindow> VirtualDisplay::FindWindow(std::string_view title, pid_t pid) {
  // The list runs bottom first, so of several matching windows the lowest one is returned.
  for (TopWindow& w : TopWindows()) {
    if (w.Name == title && (pid == 0 || w.Pid == pid)) return std::move(w);
  }
  return std::nullopt;
}

std::optional<TopWindow> VirtualDisplay::WaitForWindow(std::string_view title, pid_t pid,
                                                       Millis timeout) {
  std::optional<TopWindow> found;
  // The result of WaitFor is not needed: each try overwrites found, which stays empty if the last
  // one found nothing.
  WaitFor(
      [&] {
        found = FindWindow(title, pid);
        return found.has_value();
      },
      timeout, Millis(20));
  return found;
}

// False for an unmapped window and also for a destroyed one, whose attributes cannot be read;
// WaitGone relies on both.
bool VirtualDisplay::Shown(XWindow window) {
  XWindowAttributes a{};
  return XGetWindowAttributes(x_->Dpy, window, &a) && a.map_state == IsViewable;
}

bool VirtualDisplay::WaitGone(XWindow window, Millis timeout) {
  return WaitFor([&] { return !Shown(window); }, timeout, Millis(20));
}

std::optional<Rect> VirtualDisplay::Bounds(XWindow window) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x_->Dpy, window, &a)) return std::nullopt;
  int x = 0, y = 0;
  XWindow child = 0;
  // The window's own origin is translated to the root, since a.x and a.y are relative to its
  // parent.
  if (!XTranslateCoordinates(x_->Dpy, window, x_->Root, 0, 0, &x, &y, &child)) return std::nullopt;
  return Rect{x, y, a.width, a.height};
}

XWindow VirtualDisplay::FocusedWindow() {
  XWindow focus = 0;
  int revert = 0;
  XGetInputFocus(x_->Dpy, &focus, &revert);
  return focus;
}

bool VirtualDisplay::Focus(XWindow window) {
  // The request is repeated on each try because the server refuses focus to a window that is not
  // yet viewable, and IgnoreXError hides that refusal.
  return WaitFor(
      [&] {
        XSetInputFocus(x_->Dpy, window, RevertToPointerRoot, CurrentTime);
        XSync(x_->Dpy, False);
        return FocusedWindow() == window;
      },
      Millis(3000), Millis(50));
}

// True means only that the event was sent. The program decides whether to close, so use WaitGone
// to see the outcome.
bool VirtualDisplay::RequestClose(XWindow window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = x_->WmProtocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(x_->WmDeleteWindow);
  e.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(x_->Dpy, window, False, NoEventMask, &e);
  XSync(x_->Dpy, False);
  return sent != 0;
}

void VirtualDisplay::Resize(XWindow window, Size size) {
  XResizeWindow(x_->Dpy, window, static_cast<unsigned>(size.Width),
                static_cast<unsigned>(size.Height));
  // This waits for the server, not for the program to lay out and redraw at the new size.
  XSync(x_->Dpy, False);
}

// --- The screen -------------------------------------------------------------------------

Shot VirtualDisplay::Capture(const Rect& area) {
  Shot shot;
  // The area is clipped because X refuses to read the root outside the screen. An area at left -10
  // and 50 wide gives a shot 40 wide, whose pixel (0, 0) is the screen's left edge.
  const std::int32_t left = std::max(area.Left, 0), top = std::max(area.Top, 0);
  const std::int32_t right = std::min(area.Right(), screen_.Width);
  const std::int32_t bottom = std::min(area.Bottom(), screen_.Height);
  if (right <= left || bottom <= top) return shot;
  XImage* image = XGetImage(x_->Dpy, x_->Root, left, top, static_cast<unsigned>(right - left),
                            static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (image == nullptr) return shot;
  shot.Width = right - left;
  shot.Height = bottom - top;
  shot.Pixels.resize(static_cast<std::size_t>(shot.Width) * static_cast<std::size_t>(shot.Height));
  // In this common layout the bytes can be read straight from the image, which saves an XGetPixel
  // call for each pixel.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                      image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                      image->blue_mask == 0xFF;
  for (std::int32_t y = 0; y < shot.Height; ++y) {
    for (std::int32_t x = 0; x < shot.Width; ++x) {
      unsigned long p = 0;
      if (direct) {
        // Bytes lie blue, green, red, unused: 30 20 10 in hex become 0x102030, from which red 0x10
        // is taken below. Rows are stepped by bytes_per_line, as they may be padded.
        const auto* at = reinterpret_cast<const std::uint8_t*>(image->data) +
                         static_cast<std::ptrdiff_t>(y) * image->bytes_per_line + x * 4;
        p = static_cast<unsigned long>(at[0]) | (static_cast<unsigned long>(at[1]) << 8) |
            (static_cast<unsigned long>(at[2]) << 16);
      } else {
        p = XGetPixel(image, x, y);
      }
      shot.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.Width) +
                  static_cast<std::size_t>(x)] =
          MakeRgb(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                  static_cast<std::uint8_t>(p));
    }
  }
  XDestroyImage(image);
  return shot;
}

// --- Input ------------------------------------------------------------------------------

void VirtualDisplay::Sync() {
  // Returns once the server has processed the requests; the program under test may still have the
  // resulting events waiting. False keeps events queued on this connection.
  XSync(x_->Dpy, False);
}

void VirtualDisplay::MoveTo(Point screen) {
  XTestFakeMotionEvent(x_->Dpy, DefaultScreen(x_->Dpy), screen.X, screen.Y, CurrentTime);
  Sync();
}

void VirtualDisplay::ButtonDown(int button) {
  XTestFakeButtonEvent(x_->Dpy, static_cast<unsigned>(button), True, CurrentTime);
  Sync();
}

void VirtualDisplay::ButtonUp(int button) {
  XTestFakeButtonEvent(x_->Dpy, static_cast<unsigned>(button), False, CurrentTime);
  Sync();
}

void VirtualDisplay::Click(Point screen, int button) {
  // The pointer must be in place first, because the server delivers a button event to the window
  // under it.
  MoveTo(screen);
  ButtonDown(button);
  ButtonUp(button);
}

std::optional<VirtualDisplay::KeyStroke> VirtualDisplay::StrokeFor(unsigned long keysym) {
  Display* dpy = x_->Dpy;
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  if (code != 0) {
    // Only the plain and the shifted level of the first group are accepted, as Stroke can press
    // nothing but Shift to reach a level. On a US layout "a" and "A" share a code and differ in
    // Shift. A symbol found elsewhere on the key falls through to a spare key.
    if (XkbKeycodeToKeysym(dpy, code, 0, 0) == keysym) return KeyStroke{code, false};
    if (XkbKeycodeToKeysym(dpy, code, 0, 1) == keysym) return KeyStroke{code, true};
  }
  const auto spare = x_->Spare.find(keysym);
  // A symbol given a key earlier reuses it, so repeated characters do not use up the free codes.
  if (spare != x_->Spare.end()) return KeyStroke{spare->second, false};
  if (x_->FreeCodes.empty()) return std::nullopt;
  // A spare key gives the symbol at both levels, and keeps it for the rest of the run (a
  // program still handling an earlier key press would read a changed map otherwise).
  const unsigned free_code = x_->FreeCodes.back();
  x_->FreeCodes.pop_back();
  KeySym both[2] = {keysym, keysym};
  XChangeKeyboardMapping(dpy, static_cast<int>(free_code), 2, both, 1);
  XSync(dpy, False);
  x_->Spare[keysym] = free_code;
  return KeyStroke{free_code, false};
}

// Modifiers go down before the key, since the key event carries the modifier state, and come up in
// reverse order so that none stays held. Control with "A" sends Control down, Shift down, A down,
// A up, Shift up, Control up.
void VirtualDisplay::Stroke(const KeyStroke& stroke, const std::vector<unsigned>& held) {
  Display* dpy = x_->Dpy;
  std::vector<unsigned> down = held;
  if (stroke.Shift) down.push_back(XKeysymToKeycode(dpy, XK_Shift_L));
  for (unsigned code : down)
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, stroke.Code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, stroke.Code, False, CurrentTime);
  for (auto it = down.rbegin(); it != down.rend(); ++it)
    XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
  XSync(dpy, False);
}

bool VirtualDisplay::Key(std::string_view combination) {
  std::vector<unsigned> held;
  std::string rest(combination);
  // Each turn strips one modifier: "ctrl+shift+End" leaves "shift+End", then "End". A plus in last
  // place is not taken as a separator. Every failure returns before any event is sent.
  for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
    const std::string modifier = rest.substr(0, plus);
    rest.erase(0, plus + 1);
    const KeySym sym = modifier == "ctrl"    ? XK_Control_L
                       : modifier == "shift" ? XK_Shift_L
                       : modifier == "alt"   ? XK_Alt_L
                                             : NoSymbol;
    if (sym == NoSymbol) return false;
    held.push_back(XKeysymToKeycode(x_->Dpy, sym));
  }
  const KeySym sym = XStringToKeysym(rest.c_str());
  if (sym == NoSymbol) return false;
  const std::optional<KeyStroke> stroke = StrokeFor(sym);
  if (!stroke) return false;
  Stroke(*stroke, held);
  return true;
}

namespace {

// The next character of UTF-8 text; U+FFFD for a broken sequence.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  // The tests run from the highest lead byte down because each range includes the one before. A
  // continuation byte without a lead, 0x80 to 0xBF, gives -1.
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the payload of the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F, so c
  // goes 0x2, 0x82, 0x20AC.
  char32_t c = lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if (at >= text.size()) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
  }
  return c;
}

unsigned long KeysymOf(char32_t c) {
  if (c == '\n') return XK_Return;
  if (c == '\t') return XK_Tab;
  // Printable Latin-1 characters equal their key symbols. Others get an offset: U+20AC becomes
  // 0x010020AC.
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return c;
  return 0x01000000 + c;  // the key symbols of the rest of Unicode
}

}  // namespace

bool VirtualDisplay::Type(std::string_view text) {
  // Every spare key first, then the characters: the map changes before any key of the
  // text reaches the program.
  std::vector<KeyStroke> strokes;
  // If one character can get no key, nothing of the text is typed, though spare keys already
  // assigned stay assigned. Empty text succeeds without an event.
  for (std::size_t at = 0; at < text.size();) {
    const std::optional<KeyStroke> stroke = StrokeFor(KeysymOf(NextCodePoint(text, at)));
    if (!stroke) return false;
    strokes.push_back(*stroke);
  }
  for (const KeyStroke& s : strokes)
    Stroke(s, {});
  return true;
}

// --- The shared display -----------------------------------------------------------------

namespace {

// Owns the shared display; as a function-local static it is created on first use, whatever the
// order of other static objects.
std::unique_ptr<VirtualDisplay>& Shared() {
  static std::unique_ptr<VirtualDisplay> display;
  return display;
}

}  // namespace

VirtualDisplay* SharedDisplay(std::string* why) {
  static std::string failure;
  static bool tried = false;
  // The start is tried once. After a failure, later callers get null and the same reason at once
  // instead of another wait; after StopSharedDisplay they also get null, since tried stays set.
  if (!tried) {
    tried = true;
    Shared() = VirtualDisplay::Start({1280, 1024}, &failure);
  }
  if (why != nullptr) *why = failure;
  return Shared().get();
}

void StopSharedDisplay() {
  // Pointers obtained from SharedDisplay are dangling after this. Without a running display it
  // does nothing.
  Shared().reset();
}

}  // namespace pixvue::gtk_e2e
