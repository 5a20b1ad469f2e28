// Dropped files' URIs to local paths, as the Linux desktop hands them over.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/file_uri.h"

namespace pixvue {
namespace {

struct UriCase {
  const char* Uri;
  std::optional<std::string> Path;
};

TEST(FileUri, LocalFilesDecodeToTheirBytes) {
  const UriCase cases[] = {
      {"file:///home/user/logo.png", "/home/user/logo.png"},
      {"FILE:///a.png", "/a.png"},
      {"file://localhost/a/b.png", "/a/b.png"},
      {"file://LocalHost/a/b.png", "/a/b.png"},
      {"file:/a/b.png", "/a/b.png"},
      // Spaces, "#", "%" and "&" as the desktop escapes them, and as some sources leave them.
      {"file:///tmp/my%20pics/a%23b%25c%26d.png", "/tmp/my pics/a#b%c&d.png"},
      {"file:///tmp/my pics/a&b.png", "/tmp/my pics/a&b.png"},
      // UTF-8 names, in upper and lower case hex.
      {"file:///tmp/%D1%84%D0%B0%D0%B9%D0%BB.png", "/tmp/\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.png"},
      {"file:///tmp/%e6%97%a5%e6%9c%ac.png", "/tmp/\xE6\x97\xA5\xE6\x9C\xAC.png"},
      // A name that is not UTF-8 keeps its bytes.
      {"file:///tmp/caf%E9.png", "/tmp/caf\xE9.png"},
      {"file:///", "/"},
  };
  for (const UriCase& c : cases) {
    EXPECT_EQ(FileUriToPath(c.Uri), c.Path) << c.Uri;
  }
}

TEST(FileUri, OtherUrisAreNoLocalPaths) {
  const char* cases[] = {
      "http://example.com/a.png",
      "trash:///a.png",
      "sftp://host/a.png",
      "file://otherhost/a.png",  // another machine's file
      "file:relative.png",
      "file://",
      "file:///a%2Fb.png",  // an escaped separator would name another path
      "file:///a%00b.png",
      "file:///a%2.png",  // a bad escape
      "file:///a%zz.png",
      "file:///a.png?x=1",
      "file:///a.png#frag",
      "",
      "/plain/path.png",
  };
  for (const char* uri : cases) {
    EXPECT_EQ(FileUriToPath(uri), std::nullopt) << uri;
  }
}

TEST(FileUri, TheMachinesOwnNameIsLocal) {
  EXPECT_EQ(FileUriToPath("file://myhost/x.png", "myhost"), "/x.png");
  EXPECT_EQ(FileUriToPath("file://MYHOST/x.png", "myhost"), "/x.png");
  EXPECT_EQ(FileUriToPath("file://other/x.png", "myhost"), std::nullopt);
}

TEST(FileUri, NoLengthCut) {
  std::string name(5000, 'a');
  const std::string path = "/tmp/" + name + ".png";
  EXPECT_EQ(FileUriToPath("file://" + path), path);
}

TEST(FileUri, ListsKeepTheirOrderAndLeaveOutTheRest) {
  const std::string list =
      "# a comment\r\n"
      "file:///b/second.png\r\n"
      "\r\n"
      "http://example.com/x.png\r\n"
      "  file:///a/first%20one.png  \r\n"
      "file:///c/third.png\n"
      "file:///d/last.png";  // no line end after the last
  EXPECT_EQ(SplitUriList(list),
            (std::vector<std::string>{"file:///b/second.png", "http://example.com/x.png",
                                      "file:///a/first%20one.png", "file:///c/third.png",
                                      "file:///d/last.png"}));
  EXPECT_EQ(LocalPathsOfUriList(list),
            (std::vector<std::string>{"/b/second.png", "/a/first one.png", "/c/third.png",
                                      "/d/last.png"}));
  EXPECT_TRUE(LocalPathsOfUriList("").empty());
  EXPECT_TRUE(LocalPathsOfUriList("\r\n# only a comment\r\n").empty());
}

}  // namespace
}  // namespace pixvue
