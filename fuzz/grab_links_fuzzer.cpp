// A page as the grabber reads it: the first line is the page's address
// (made an http one), the rest its text, parsed into a document and
// harvested; then every line is also tried as a single attribute value.
// Every link must be an http address with a path after its host and the
// safe name of its last part, each address listed once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "internet/download/download_names.h"
#include "internet/grabber/grab_address.h"
#include "internet/grabber/html_page.h"
#include "internet/grabber/media_grabber.h"
#include "internet/model/web_grabber.h"

namespace {

void Check(CWebGrabber& model) {
  std::set<std::string> seen;
  for (int i = 0; i < model.GetLinkList()->GetCount(); ++i) {
    const CGrabbedLink& link = model.GetLinkList()->GetAt(i);
    if (!StartsWithNoCase(link.Url, "http://")) std::abort();
    const std::size_t path = link.Url.find('/', 7);
    if (path == std::string::npos || path == 7) std::abort();
    // Listed by the name the file is saved under: the address's last part
    // decoded and made a safe file name.
    if (link.Name.empty() || link.Name != SafeDownloadName(DecodePercent(LastPathPart(link.Url)))) std::abort();
    if (!seen.insert(link.Url).second) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  std::string address = input.substr(0, end);
  const std::string text = end == std::string::npos ? std::string() : input.substr(end + 1);
  if (!StartsWithNoCase(address, "http://")) address = "http://" + address;

  CWebGrabber model;
  CMediaGrabber grabber(model);
  CComPtr<IHtmlDocument> page = CHtmlPage::Parse(text, address);
  if (!page) std::abort();
  grabber.HarvestDocument(*page, address);
  Check(model);
  model.GetLinkList()->RemoveAll();
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t next = text.find('\n', pos);
    grabber.ResolveAndAddLink(address, text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  Check(model);
  return 0;
}
