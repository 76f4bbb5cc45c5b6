#pragma once
// CDesktopSearchClient: asks the outside desktop-search program for the
// documents that hold a text, one query per document file type, and turns
// the answers into library media ids.
//
// The program is found through the registry value "search_url" under
// HKEY_CURRENT_USER "Software\Google\Google Desktop\API" and a running
// process named "GoogleDesktop.exe" (the executable's base name, else the
// first argument's, compared without regard to case). We install and start
// nothing: any local search service that answers the same GET queries can
// be plugged in by writing that value. The value's part from "/search&s="
// on is the query prefix; the part before it (scheme, host and port) is the
// endpoint.
//
// For each of doc, pdf, txt, ppt, mpp, vsd, xls, mdb, in that order, the
// client sends prefix + encoded text + "+filetype:" + type +
// "&format=xml&num=1", reads the "count" attribute of the answer's first
// "results" element, and when it is above 0 asks again with "&num=" +
// count and keeps the text of the first "url" child (name compared without
// regard to case) of each child of "results". Counts are checked (not a
// plain number, 0 or less: the type is skipped; above kMaxHitsPerType: cut
// to it), answers are read from memory into a growing buffer with a cap,
// and a failed request ends only itself. Nothing is written to disk.
//
// UI thread (blocking, up to 16 requests); one object per search or test.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/search/desktop_search_answer.h"

class CMediaLibrary;

inline constexpr const char* kDesktopSearchKey = "Software\\Google\\Google Desktop\\API";
inline constexpr const char* kDesktopSearchValue = "search_url";
inline constexpr const char* kDesktopSearchProcess = "GoogleDesktop.exe";
inline constexpr const char* kDesktopSearchMarker = "/search&s=";
// Bytes of answer allowed per hit asked for, and the least allowed.
inline constexpr std::size_t kAnswerBytesPerHit = 2048;
inline constexpr std::size_t kMinAnswerBytes = 65536;

// The file types asked for, in order.
inline constexpr const char* kDesktopSearchTypes[] = {"doc", "pdf", "txt", "ppt", "mpp", "vsd", "xls", "mdb"};

class CDesktopSearchClient {
 public:
  // `library` (may be null: every path gives -1) turns paths into ids.
  explicit CDesktopSearchClient(CMediaLibrary* library = nullptr);
  ~CDesktopSearchClient();

  // Whether the search URL is in the registry and the program runs.
  bool IsAvailable();
  // Runs every query; `ids` gets one id per hit in answer order (-1 for a
  // path the library does not hold). False (nothing found, ids empty) when
  // the search URL cannot be read or `ids` is null.
  bool Search(const std::string& text, std::vector<std::int32_t>* ids);

  // ---- the steps ---------------------------------------------------------------
  bool ReadSearchUrl();
  // Whether a process of that base name runs (compared without case).
  static bool IsProcessRunning(std::string_view baseName = kDesktopSearchProcess);
  // Fills the result list; false when the search URL cannot be read.
  bool QueryAllTypes(const std::string& text);
  // One GET of endpoint + script with room for `count` hits; the answer is
  // kept for the readers below. False when no answer came.
  bool RequestAnswer(const std::string& script, int count);
  // The checked "count" of the kept answer (0: none, not a number, 0 or
  // less; at most kMaxHitsPerType).
  int ReadResultCount() const;
  // Appends the kept answer's hit paths to the result list; false when it
  // does not parse.
  bool ReadResults();

  // The endpoint and the query prefix of a search URL.
  static std::string EndpointOf(std::string_view searchUrl);
  static std::string QueryPrefixOf(std::string_view searchUrl);

  // ---- the result list ---------------------------------------------------------
  void AppendEntry(std::string path) { m_results.push_back(std::move(path)); }
  // -1 for a negative position or one past the end; the index of the new
  // entry otherwise.
  int InsertEntry(int position, std::string path);
  // 0 when out of range, 1 when removed.
  int RemoveEntry(int position);
  const std::vector<std::string>& GetResults() const { return m_results; }

  const std::string& GetSearchUrl() const { return m_searchUrl; }
  // Time-outs of each request in milliseconds.
  void SetTimeouts(int connectMs, int readMs);

 private:
  CMediaLibrary* m_library;
  std::string m_searchUrl;
  std::string m_answer;
  std::vector<std::string> m_results;
  int m_connectTimeoutMs = 3000;
  int m_readTimeoutMs = 5000;
};
