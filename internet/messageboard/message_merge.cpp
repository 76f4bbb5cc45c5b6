/*
 * Builds one HTML page out of several local message files. WriteMergedPage writes a fixed head,
 * turns each address into a path with MessageFilePath, reads the file, lets MergeMessageText cut
 * it down to what is shown, wraps that in the caller's cell tags and ends with the fixed foot. An
 * address that cannot be resolved or a file that cannot be read is skipped, so the other messages
 * still get their place.
 */
#include "internet/messageboard/message_merge.h"

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/win/drive_model.h"

const std::string& MergedPageHead() {
  static const std::string head =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\"http://www.w3.org/TR/html4/loose.dtd\">"
      "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
      "<title>News and add-ons for your gallery</title><style type=\"text/css\"><!--"
      "body,td,th {font-family: Verdana, Arial, Helvetica, sans-serif;}"
      "body {margin-left: 0px;margin-top: 0px;margin-right: 0px;margin-bottom: 0px;}"
      ".style6 {font-size: 10px}.style7 {font-size: 14px;font-weight: bold;}"
      "--></style></head><body><table width=\"150\" border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr>";
  return head;
}

std::string MessageFilePath(std::string_view address, const CDriveModel* drives) {
  constexpr std::string_view kScheme = "file:///";
  if (address.substr(0, kScheme.size()) != kScheme) return {};
  std::string_view rest = address.substr(kScheme.size());
  if (rest.empty()) return {};
  const std::size_t drive = rest.find(":\\");
  if (drive == std::string_view::npos) return "/" + std::string(rest);
  // The drive path from the letter before the first ":\".
  if (drive == 0 || rest.size() == drive + 2 || !std::isalpha(static_cast<unsigned char>(rest[drive - 1]))) return {};
  std::optional<CDriveModel> machine;
  // The machine's drives are read only once a drive path needs them; the optional keeps that model
  // alive until the return.
  if (!drives) drives = &machine.emplace();
  return drives->MapDrivePath(rest.substr(drive - 1));
}

std::string MergeMessageText(std::string_view text, std::string_view folder) {
  const std::size_t table = text.find("<table");
  std::string kept(table == std::string_view::npos ? text : text.substr(table));
  std::size_t img = kept.find("<img");
  while (img != std::string::npos && img > 0) {
    const std::size_t quote = kept.find('"', img);
    if (quote == std::string::npos) break;  // no source to rewrite: done
    kept.insert(quote + 1, folder);
    img = kept.find("<img", quote + 1 + folder.size());
  }
  // Cut only after the rewrite, so the size bound counts the inserted folders too. The 8 is the
  // length of the closing tag, which stays.
  const std::size_t end = kept.find("</table>");
  if (end != std::string::npos) {
    kept.erase(end + 8);
  } else if (kept.size() > kMergedTextMaxBytes) {
    kept.erase(kMergedTextMaxBytes);
  }
  return kept;
}

HRESULT WriteMergedPage(const std::string& path, const std::vector<std::string>& addresses, std::string_view cellOpen,
                        std::string_view cellClose, const CDriveModel* drives) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return E_FAIL;
  out << MergedPageHead();
  for (const std::string& address : addresses) {
    const std::string address8 = address.substr(0, 1023);
    const std::string file = MessageFilePath(address8, drives);
    if (file.empty()) continue;
    // The images' folder as the address names it: "C:\Msg\" or "/home/u/".
    const std::size_t drive = address8.find(":\\");
    const std::string local = drive != std::string::npos ? address8.substr(drive - 1) : file;
    const std::string folder = local.substr(0, local.find_last_of("\\/") + 1);
    std::ifstream in(file, std::ios::binary);
    if (!in) continue;
    std::string text(kMessageFileMaxBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.empty()) continue;
    out << cellOpen << MergeMessageText(text, folder) << cellClose;
  }
  out << kMergedPageFoot;
  // Closing flushes the buffer, so a late write error shows in the stream state. Without addresses
  // the file still gets head and foot, though the result is E_FAIL.
  out.close();
  if (!out) return E_FAIL;
  return addresses.empty() ? E_FAIL : S_OK;
}
