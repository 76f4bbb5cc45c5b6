// The web media grabber on loopback: a 5 MB page of 50,000 elements served
// by lighttpd, harvested by ParsePage (fetch, parse, links) against curl
// fetching it to a file and one `xmllint --html --shell` run asking its
// three XPath queries (//a/@href, //embed/@src, //img/@src) one after
// another; a pyftpdlib site of 10,000 files in 100 folders walked by the
// FTP grab against `lftp -e 'find; quit'` on the same loopback server.
// The reference asks the three queries apart, as a careful user would:
// their union in one expression costs xmllint time quadratic in the nodes
// (minutes here).
// Three rounds, ours and theirs alternating with the order rotating and a
// sync before each side; medians of wall and CPU time (children included
// for the tools) printed as ours / theirs (lower is better), with the links
// found.
//
//   grab_bench [--ours]   (--ours: the grabber alone, for a profiler)

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/paired_rounds.h"
#include "internet/download/tests/loopback_servers.h"
#include "internet/grabber/media_grabber.h"
#include "internet/model/web_grabber.h"

namespace cb = corvala::bench;
namespace ct = corvala::testing;
namespace fs = std::filesystem;

namespace {

// 50,000 elements in about 5 MB: anchors, images and embeds among text,
// every tenth value a page or another scheme, every link once. Embeds are
// closed, so the reference's HTML 4 parser does not nest them past its
// depth limit and reads the whole page.
std::string MakePage() {
  std::string page = "<html><head><title>Big</title></head><body>\n";
  for (int i = 0; i < 50000; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0: page += "<p>Some words about the picture number " + n + " in the gallery, and more words.</p>"; break;
      case 1: page += "<a href=\"media/songs/track" + n + ".mp3\" class=\"song\">Track " + n + "</a>"; break;
      case 2: page += "<img src=\"/pictures/2024/photo" + n + ".jpg\" alt=\"Photo " + n + "\" width=\"640\">"; break;
      case 3: page += "<embed src=\"../clips/clip" + n + ".mpg\" type=\"video/mpeg\"></embed>"; break;
      default: page += i % 10 == 4 ? "<a href=\"next" + n + ".html\">next</a>" : "<a href=\"https://x/s" + n + ".jpg\">x</a>";
    }
    page += i % 8 == 7 ? "\n" : "";
    while (page.size() < static_cast<std::size_t>(i + 1) * 100) page += ' ';
  }
  return page + "</body></html>\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool oursOnly = argc > 1 && std::strcmp(argv[1], "--ours") == 0;
  const fs::path root = cb::BenchCacheFolder("grab_bench");
  std::error_code error;
  fs::remove_all(root / "web", error);
  fs::remove_all(root / "ftp", error);
  ct::CLighttpd web;
  ct::CFtpServer ftp;
  std::string why;
  if (!web.Start(root / "web", {}, &why) || !ftp.Start(root / "ftp", false, &why)) {
    std::fprintf(stderr, "grab_bench: %s\n", why.c_str());
    return 1;
  }
  const std::string page = MakePage();
  ct::WriteWholeFile(web.DocRoot() / "dir/big.html", page);
  for (int folder = 0; folder < 100; ++folder) {
    const fs::path dir = ftp.Home() / "site" / ("folder" + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < 100; ++file) ct::WriteWholeFile(dir / ("file" + std::to_string(file) + ".jpg"), "x");
  }
  const std::string pageUrl = web.Url("/dir/big.html");
  const std::string ftpUrl = "ftp://127.0.0.1:" + std::to_string(ftp.GetPort()) + "/site/";
  std::printf("page: %zu bytes, 50000 elements; site: 10000 files in 100 folders\n", page.size());
  cb::PrintMachineLoad("before");

  CWebGrabber model;
  model.Init();
  CMediaGrabber grabber(model);
  int pageLinks = 0;
  int ftpLinks = 0;
  // The reference's page harvest: the page fetched to a file, then one
  // xmllint parse answering the three queries in turn.
  const fs::path fetched = root / "fetched.html";
  const std::string xmllintQueries = "printf 'xpath //a/@href\\nxpath //embed/@src\\nxpath //img/@src\\n'"
                                     " | xmllint --html --shell '" + fetched.string() + "'";
  const std::string theirsPageCommand = "curl -s -o '" + fetched.string() + "' '" + pageUrl + "' && " +
                                        xmllintQueries + " >/dev/null 2>&1";
  const std::string theirsFtpCommand = "lftp -e 'find; quit' '" + ftpUrl + "' >/dev/null 2>&1";
  cb::STimeSeries oursPage, theirsPage, oursFtp, theirsFtp;
  std::vector<std::function<void()>> pageSides = {[&] {
    oursPage.Add(cb::TimeInProcess([&] {
      std::string address = pageUrl;
      if (grabber.ParsePage(address) == S_OK) pageLinks = model.GetLinkList()->GetCount();
    }));
  }};
  std::vector<std::function<void()>> ftpSides = {[&] {
    oursFtp.Add(cb::TimeInProcess([&] {
      if (grabber.Grab(ftpUrl, "", "", "") == E_FAIL) ftpLinks = model.GetLinkList()->GetCount();
    }));
  }};
  if (!oursOnly) {
    pageSides.push_back([&] { theirsPage.Add(cb::RunShell(theirsPageCommand)); });
    ftpSides.push_back([&] { theirsFtp.Add(cb::RunShell(theirsFtpCommand)); });
  }
  cb::RunPairedRounds(pageSides, 3);
  cb::RunPairedRounds(ftpSides, 3);
  std::printf("links: page %d, FTP site %d\n", pageLinks, ftpLinks);
  if (!oursOnly) {
    // What the references found, for comparison.
    const fs::path count = root / "theirs.count";
    cb::RunShell("curl -s -o '" + fetched.string() + "' '" + pageUrl + "' && " + xmllintQueries +
                 " 2>/dev/null | grep -c 'content=' > '" + count.string() + "'");
    cb::RunShell("lftp -e 'find; quit' '" + ftpUrl + "' 2>/dev/null | grep -c 'jpg$' >> '" + count.string() + "'");
    std::printf("values found by the references (page, FTP site):\n");
    std::fflush(stdout);
    std::system(("cat '" + count.string() + "'").c_str());
    fs::remove(fetched, error);
  }
  const auto report = [oursOnly](const char* what, const cb::STimeSeries& ours, const cb::STimeSeries& theirs) {
    const cb::STimes o = ours.Medians();
    if (oursOnly) {
      std::printf("%-28s wall %7.3f s   cpu %7.3f s\n", what, o.wall, o.cpu);
      return;
    }
    const cb::STimes t = theirs.Medians();
    if (!o.Ok() || !t.Ok()) {
      std::printf("%-28s failed (ours %s, theirs %s)\n", what, o.Ok() ? "ok" : "failed", t.Ok() ? "ok" : "failed");
      return;
    }
    std::printf("%-28s wall %7.3f s / %7.3f s = %.2f   cpu %7.3f s / %7.3f s = %.2f\n", what, o.wall, t.wall,
                o.wall / t.wall, o.cpu, t.cpu, o.cpu / t.cpu);
  };
  std::printf("medians of 3 rounds, ours / theirs (lower is better):\n");
  report("page harvest (ParsePage)", oursPage, theirsPage);
  report("FTP walk (10,000 files)", oursFtp, theirsFtp);
  cb::PrintMachineLoad("after");
  return 0;
}
