/*
 * Checks, without any network traffic, how HTTP addresses, reply headers and dates are parsed, how
 * request text is built and how local file names are chosen. Most tests walk a table of inputs and
 * expected results, labelling failures with the input or a case name. An HttpTarget is filled by
 * ParseUrl and then either updated by ParseReplyHeader on a redirect or handed to CHttpExchange to
 * build a request. Only the claims test touches the disk, and its calls depend on the files left
 * by earlier ones.
 */
#include "internet/download/http_reply.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internet/download/download_names.h"
#include "internet/download/http_exchange.h"
#include "testing/test_support.h"

namespace {

// Accepted addresses lose surrounding blanks and match the scheme in either case, but the host
// keeps its case. The port defaults to 80, and an address without a path is refused. In the last
// row the host ends at the colon of "https:", and the empty port after it reads as 0.
TEST(HttpReply, ParseUrl) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* path;
    int port;
  };
  const Case cases[] = {
      {"http://example.org/a/b.zip", true, "example.org", "/a/b.zip", 80},
      {"  HTTP://Example.org:8080/x  ", true, "Example.org", "/x", 8080},
      {"http://example.org", false, "", "", 0},
      {"ftp://example.org/a", false, "", "", 0},
      {"example.org/a", false, "", "", 0},
      {"http://https://x/p", true, "https", "//x/p", 0},  // what "http://" before an https address gives
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpTarget target;
    ASSERT_EQ(ParseUrl(c.url, &target), c.ok);
    // A refused address has no promised target contents, so only the return value is checked.
    if (!c.ok) continue;
    EXPECT_EQ(target.host, c.host);
    EXPECT_EQ(target.path, c.path);
    EXPECT_EQ(target.port, c.port);
  }
}

TEST(HttpReply, HeadersAndRedirects) {
  struct Case {
    const char* name;
    std::string header;
    // As the rows show, 0 is a 200 or 206 with a readable length, 1 a 503, 2 a redirect to follow,
    // and 3 a reply that cannot be used.
    int result;
    // A redirect to a root path changes path but leaves url at base, while absolute and relative
    // ones rewrite both. For "../x.zip" the folder /d/e/ loses one level, giving /d/x.zip on the
    // same host and port.
    std::string url;   // after the reply
    std::string host;
    std::string path;
    int port;
    // Needs 64 bits: the 5000000000 row is beyond the 32-bit maximum of 4294967295.
    std::uint64_t length;
  };
  const std::string base = "http://h.example:81/d/e/f.zip";
  const Case cases[] = {
      {"ok", "HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n", 0, base, "h.example", "/d/e/f.zip", 81, 1234},
      {"ok lower-case names", "HTTP/1.1 206 Partial\r\ncontent-length:  5000000000 \r\n", 0, base, "h.example",
       "/d/e/f.zip", 81, 5000000000ull},
      {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 5\r\n", 3, base, "h.example", "/d/e/f.zip", 81, 0},
      {"no length", "HTTP/1.1 200 OK\r\n", 3, base, "h.example", "/d/e/f.zip", 81, 0},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: x\r\n", 3, base, "h.example", "/d/e/f.zip", 81, 0},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n", 3, base, "h.example", "/d/e/f.zip", 81, 0},
      {"500", "HTTP/1.1 503 Busy\r\n", 1, base, "h.example", "/d/e/f.zip", 81, 0},
      {"no status line end", "HTTP/1.1 200 OK", 3, base, "h.example", "/d/e/f.zip", 81, 0},
      {"absolute, case kept", "HTTP/1.1 302 Found\r\nLocation: http://Other.example/Up/X.ZIP\r\n", 2,
       "http://Other.example/Up/X.ZIP", "Other.example", "/Up/X.ZIP", 80, 0},
      {"root path keeps host and port", "HTTP/1.1 301 Moved\r\nLocation: /a/B.zip\r\n", 2, base, "h.example",
       "/a/B.zip", 81, 0},
      {"backslashes", "HTTP/1.1 301 Moved\r\nLocation: \\a\\b.zip\r\n", 2, base, "h.example", "/a/b.zip", 81, 0},
      {"one level up", "HTTP/1.1 302 Found\r\nLocation: ../x.zip\r\n", 2, "http://h.example:81/d/x.zip", "h.example",
       "/d/x.zip", 81, 0},
      {"same folder", "HTTP/1.1 302 Found\r\nLocation: x.zip\r\n", 2, "http://h.example:81/d/e/x.zip", "h.example",
       "/d/e/x.zip", 81, 0},
      {"no location", "HTTP/1.1 302 Found\r\n", 3, base, "h.example", "/d/e/f.zip", 81, 0},
      {"bad absolute", "HTTP/1.1 302 Found\r\nLocation: http://nopath\r\n", 3, base, "h.example", "/d/e/f.zip", 81, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made afresh for each row, because a redirect rewrites the target in place.
    HttpTarget target;
    target.url = base;
    ASSERT_TRUE(ParseUrl(base, &target));
    std::string referer;
    HttpReplyInfo info;
    // None of the headers carries Last-Modified, so the fallback time 77 must come back in
    // info.time.
    EXPECT_EQ(ParseReplyHeader(c.header, &target, &referer, &info, 77), c.result);
    EXPECT_EQ(target.url, c.url);
    EXPECT_EQ(target.host, c.host);
    EXPECT_EQ(target.path, c.path);
    EXPECT_EQ(target.port, c.port);
    if (c.result == 0) {
      EXPECT_EQ(info.length, c.length);
      EXPECT_EQ(info.time, 77);
    }
    if (c.result == 2) {
      // After a redirect the referer is the address that was left, not the new one.
      EXPECT_EQ(referer, base);
    }
  }
}

TEST(HttpReply, HttpDatesAreUtc) {
  // The fallback -1 marks a rejected date. The first value leaves 37230 seconds past midnight,
  // which is 10:20:30 with no local time zone shift.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"Tue, 15 Jun 2004 10:20:30 GMT", 1087294830},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", 757846177},  // unknown month: January
      {"Thu, 01 Jan 1970 00:00:10 GMT", -1},         // 1970: the fallback
      {"15 Jun 2004 10:20:30 GMT", -1},              // no comma
      {"Tue, 45 Jun 2004 10:20:30 GMT", -1},         // no such day
      {"Tue, 15 Jun 2004 99:20:30 GMT", -1},
      {"Tue,", -1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseHttpDate(text, -1), expected) << text;
  HttpTarget target;
  std::string referer;
  HttpReplyInfo info;
  // Here the header has a date, so it must win over the fallback 5.
  ASSERT_EQ(ParseReplyHeader("HTTP/1.1 200 OK\r\nLast-Modified: Tue, 15 Jun 2004 10:20:30 GMT\r\nContent-Length: 1\r\n",
                             &target, &referer, &info, 5),
            0);
  EXPECT_EQ(info.time, 1087294830);
}

TEST(HttpReply, RequestLinesInOrder) {
  HttpSettings settings;
  std::atomic<bool> stopped{false};
  HttpTarget target;
  target.url = "http://host.example:8080/a/b.bin";
  ASSERT_TRUE(ParseUrl(target.url, &target));
  CHttpExchange plain(settings, target, "", stopped);
  // The whole text is compared, so adding or reordering a header line breaks this test. The empty
  // referer yields no Referer line.
  EXPECT_EQ(plain.BuildRequest(true, 0, 0, false),
            "HEAD /a/b.bin HTTP/1.1\r\nHost: host.example\r\nAccept: */*\r\nPragma: no-cache\r\n"
            "Cache-Control: no-cache\r\nUser-Agent: HttpDownload/2.0\r\nConnection: close\r\n\r\n");
  settings.proxyType = kProxyHttp;
  settings.proxyAuthorisation = true;
  settings.proxyUser = "user";
  settings.proxyPassword = "pass";
  settings.authorisation = true;
  settings.user = "a";
  settings.password = "b";
  CHttpExchange proxied(settings, target, "http://r/", stopped);
  // Through the proxy the request line carries the full address instead of the path. Both
  // authorisation lines hold base64 of user:password, so "a:b" becomes YTpi. HTTP ranges include
  // both ends, so 10-19 asks for 10 bytes.
  EXPECT_EQ(proxied.BuildRequest(false, 10, 19, true),
            "GET http://host.example:8080/a/b.bin HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n"
            "Authorization: Basic YTpi\r\nHost: host.example\r\nAccept: */*\r\nPragma: no-cache\r\n"
            "Cache-Control: no-cache\r\nUser-Agent: HttpDownload/2.0\r\nReferer: http://r/\r\n"
            "Range: bytes=10-19\r\nConnection: close\r\n\r\n");
}

TEST(DownloadNames, RemoteNamesStayInsideTheFolder) {
  // Each control byte becomes one underscore, while a slash discards the whole name. The literal
  // is split before "b" because \x would otherwise take it as another hex digit.
  const std::pair<const char*, const char*> cases[] = {
      {"clip.mpg", "clip.mpg"}, {"", "download"},      {".", "download"},
      {"..", "download"},       {"a\x01\x1f" "b", "a__b"}, {"x/y", "download"},
  };
  for (const auto& [remote, local] : cases) EXPECT_EQ(SafeDownloadName(remote), local) << remote;
}

TEST(DownloadNames, AddressPathsGiveDecodedSafeNames) {
  // Repeats whole strings, since the std::string fill constructor repeats only a single char and
  // "é" takes two bytes in UTF-8.
  const auto Repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string longStem(300, 'n');
  // Long names are cut to at most 255 bytes with the extension kept: 250 + 5 for ".jpeg". With
  // ".bin" 251 bytes remain for the stem, and a 26th "é" would need 252, so the name stops at 254.
  const std::pair<std::string, std::string> cases[] = {
      {"/x/caf%C3%A9%20%C3%A9t%C3%A9.jpg", "café été.jpg"},
      {"/p/a.jpg?size=2#top", "a.jpg"},
      {"/a%2Fb.jpg", "download"},         // a separator from the decoding
      {"/%2E%2E", "download"},
      {"/a%5Cb.jpg", "a_b.jpg"},
      {"/%00x%0A.jpg", "_x_.jpg"},
      {"/%C3.jpg", "_.jpg"},              // not UTF-8
      {"/%E2%82%AC%zz%4", "€%zz%4"},      // '%' without two hex digits stays
      {"/" + longStem + ".jpeg", std::string(250, 'n') + ".jpeg"},
      // Cut between characters: 200 + 2 * 25 + 4 bytes, not 200 + 2 * 28 + 4.
      {"/" + std::string(200, 'a') + Repeat("%C3%A9", 28) + ".bin", std::string(200, 'a') + Repeat("é", 25) + ".bin"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(UrlFileName(path), name) << path;
}

TEST(DownloadNames, ClaimsTakeTheNextFreeName) {
  const std::filesystem::path folder = corvala::testing::MakeTempDir("claims");
  const std::string base = folder.string() + "/";
  // The order of these calls matters: each claim leaves a file behind, which pushes the next claim
  // of that name to _1, then _2. The number goes before the extension, but a leading dot does not
  // start one, so .hidden gets it at the end.
  EXPECT_EQ(ClaimDownloadTarget(base, "image.jpg"), base + "image.jpg");
  EXPECT_EQ(ClaimDownloadTarget(base, "image.jpg"), base + "image_1.jpg");
  EXPECT_EQ(ClaimDownloadTarget(base, "image.jpg"), base + "image_2.jpg");
  EXPECT_EQ(ClaimDownloadTarget(base, "README"), base + "README");
  EXPECT_EQ(ClaimDownloadTarget(base, "README"), base + "README_1");
  EXPECT_EQ(ClaimDownloadTarget(base, ".hidden"), base + ".hidden");
  EXPECT_EQ(ClaimDownloadTarget(base, ".hidden"), base + ".hidden_1");
  // file_size throws if the file is absent, so this also proves that the claim created it, empty.
  EXPECT_EQ(std::filesystem::file_size(base + "image_2.jpg"), 0u);
  // A claim that cannot create its file, here because the folder does not exist, returns an empty
  // string.
  EXPECT_EQ(ClaimDownloadTarget(base + "missing/", "a.jpg"), "");
}

}  // namespace
