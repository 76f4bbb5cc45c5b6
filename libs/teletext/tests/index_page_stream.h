#pragma once
// A plain-text page 100 (rows 1-23, closed by page 101) as libzvbi-made
// VBI lines, libzvbi's own text of that page, and the rows of a page the
// library exported as text: what the library's replay tests compare.

#include <libzvbi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "testing/teletext/raw_vbi.h"
#include "testing/teletext/teletext_stream.h"

namespace velthar_test {

inline std::string IndexRowText(int row) {
  std::ostringstream text;
  text << "Row " << (row < 10 ? "0" : "") << row << " of the index page, plain text";
  return text.str().substr(0, 40);
}

// Both fields of every frame carry teletext; some quiet frames follow.
inline std::vector<SlicedFrame> IndexPageStream() {
  std::vector<TtxPacket> packets;
  SHeaderFields header;
  header.magazine = 1;
  header.page = 0x00;
  header.text = "Corvala  100 Mon 14 Dec  12:00:00";
  packets.push_back(MakeHeader(header));
  for (int row = 1; row <= 23; ++row) packets.push_back(MakeRow(1, row, IndexRowText(row)));
  SHeaderFields closing = header;
  closing.page = 0x01;
  packets.push_back(MakeHeader(closing));
  std::vector<SlicedFrame> frames;
  SlicedFrame frame;
  unsigned index = 0;
  for (const TtxPacket& packet : packets) {
    frame.push_back(TeletextLine(packet, FrameLineNumber(index)));
    if (++index == 32) {
      frames.push_back(frame);
      frame.clear();
      index = 0;
    }
  }
  if (!frame.empty()) frames.push_back(frame);
  for (int i = 0; i < 3; ++i) frames.push_back(SlicedFrame{});
  return frames;
}

// libzvbi's text of page 100 after the same lines: 25 rows, trailing
// spaces cut.
inline std::vector<std::string> ZvbiPageRows(const std::vector<SlicedFrame>& frames) {
  CZvbiReference reference;
  for (const SlicedFrame& frame : frames) reference.Decode(frame);
  vbi_page page;
  std::vector<std::string> rows;
  if (!vbi_fetch_vt_page(reference.Decoder(), &page, 0x100, VBI_ANY_SUBNO, VBI_WST_LEVEL_1, 25, TRUE)) return rows;
  std::vector<char> text(64 * 1024);
  const int length = vbi_print_page(&page, text.data(), static_cast<int>(text.size()), "UTF-8", TRUE, FALSE);
  vbi_unref_page(&page);
  std::istringstream lines(std::string(text.data(), static_cast<std::size_t>(std::max(0, length))));
  std::string line;
  while (std::getline(lines, line)) {
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

// The rows of a text export (CR LF after each).
inline std::vector<std::string> ExportedRows(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> rows;
  std::size_t at = 0;
  for (std::size_t end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2) {
    rows.push_back(all.substr(at, end - at));
  }
  return rows;
}

}  // namespace velthar_test
