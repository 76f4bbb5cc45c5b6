/*
 * Turns a teletext page into the bytes of a built-in format or of a plug-in library's format, for
 * a file or for the clipboard. EnumFilters loads the plug-ins one after another and records their
 * names, extensions and type; FindFilter later maps a format number back to a record. SavePage
 * works out the path, gets the bytes from ExportBytes or ConvertWithFilter, writes them, and then
 * drops the library and all records. The plug-ins must therefore be enumerated again before each
 * plug-in export. The Copy methods share the built-in conversions but append to a list of forms
 * and leave the plug-in state alone.
 */
#include "libs/teletext/pages/page_export.h"

#include <dirent.h>
#include <dlfcn.h>
#include <limits.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "libs/teletext/core/ttx_settings.h"
#include "libs/teletext/pages/page_writers.h"

namespace {

using QueryFormatNamesFn = const char* (*)(WORD language);
using QueryFormatTypeFn = WORD (*)(int index);
using ConvertTextFn = BOOL (*)(const BYTE* cells, int length, BYTE* output, int* size, const char* title, int format);

// Plug-ins are asked for their names in this language whatever the caller passes, since
// EnumFilters and GetFilterString ignore their WORD argument.
constexpr WORD kPluginLanguage = 1031;
// The one plug-in type that ConvertWithFilter accepts; a filter reporting another type is listed
// but not run.
constexpr WORD kTextType = 32;
constexpr std::size_t kTitleBytes = 63;

// Indexed directly by the format number, so the order must match the kExport constants. Entry 0
// only fills the place below the first format, and both rich text formats share "rtf".
constexpr const char* kBuiltInExtensions[] = {"", "bmp", "txt", "rtf", "rtf", "ttx", "html"};

// The "|"-separated entries of a names text.
std::vector<std::string> SplitNames(const std::string& names) {
  // A closing bar adds no empty entry, because the loop ends when start reaches the size:
  // "A|*.a|B|*.b|" gives four entries.
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < names.size()) {
    const std::size_t bar = names.find('|', start);
    if (bar == std::string::npos) {
      entries.push_back(names.substr(start));
      break;
    }
    entries.push_back(names.substr(start, bar - start));
    start = bar + 1;
  }
  return entries;
}

// Takes what follows the last dot, so "*.txt" gives "txt"; a pattern without a dot gives an empty
// extension.
std::string ExtensionOfPattern(const std::string& pattern) {
  const std::size_t dot = pattern.rfind('.');
  return dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
}

// At most `bytes` bytes of UTF-8 text, never ending inside a character.
std::string CutUtf8(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte left out. If it is a continuation byte, the cut falls inside a
  // character and moves back to its lead byte: with a limit of 63 and a two-byte character at 62
  // and 63, end becomes 62.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The result of fclose counts as well, because buffered bytes may reach the disk only then and a
// full disk can first show there. Empty input succeeds and leaves an empty file.
bool WriteFileWhole(const std::string& path, const std::vector<BYTE>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  // Only a plain file's partial copy goes; a device written through its
  // name (a full disk's /dev/full) is never unlinked.
  std::error_code error;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) std::remove(path.c_str());
  return false;
}

// The converted cells of rows 0-23 of a page.
std::vector<BYTE> ConvertedCells(const tTextpage& page) {
  std::vector<BYTE> cells(kExportCells);
  ToLatin1(page.data, cells.data(), kExportCells);
  return cells;
}

// Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough for the upper
// half: 0xE4 becomes C3 A4.
std::string Latin1ToUtf8(const BYTE* text, std::size_t length) {
  std::string out;
  out.reserve(length + 64);
  for (std::size_t i = 0; i < length; ++i) {
    const BYTE c = text[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The page painted as the bitmap export shows it: screen colours, no flash.
STtxCanvas PaintForExport(const tTextpage& page) {
  // The painter marks rows under double height in the cells: paint a copy.
  std::vector<BYTE> cells(page.data, page.data + kTextpageDataBytes);
  // Copying the struct copies only the data pointer, so it is pointed at the local cells before
  // painting. Otherwise the painter's marks would land in the caller's page.
  tTextpage copy = page;
  copy.data = cells.data();
  STtxCanvas canvas;
  PaintTextpage(&canvas, &copy, kPaintAllRows, true, false, STtxPaintState{});
  return canvas;
}

// Only the pointer is atomic and nothing here owns the object, so an installed desktop must
// outlive every use made of it.
std::atomic<ITtxDesktop*> g_desktop{nullptr};

}  // namespace

void SetTtxDesktop(ITtxDesktop* desktop) { g_desktop.store(desktop); }
ITtxDesktop* GetTtxDesktop() { return g_desktop.load(); }

// The function pointers lead into the library and are good only while handle is open, so they live
// and die together with it. The destructor also closes a library that LoadFilter rejects halfway.
struct CVTDisplayDLL::SLoaded {
  void* handle = nullptr;
  QueryFormatNamesFn names = nullptr;
  QueryFormatTypeFn type = nullptr;
  ConvertTextFn convert = nullptr;
  ~SLoaded() {
    if (handle) dlclose(handle);
  }
};

CVTDisplayDLL::CVTDisplayDLL() = default;

CVTDisplayDLL::~CVTDisplayDLL() { Done(); }

// ---- plug-ins ---------------------------------------------------------------------------------------

bool CVTDisplayDLL::LoadFilter(const std::string& path) {
  // The previous plug-in goes first, so after a failure none is loaded. m_loadedIndex stays -1
  // even on success; the caller sets it once it knows which record the library belongs to.
  UnloadFilter();
  TtxTrace("\nVTExport::LoadFilter %s", path.c_str());
  // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
  // conversion. RTLD_LOCAL keeps its symbols, which have the same names in each plug-in, out of
  // the lookups of other libraries.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  auto loaded = std::make_unique<SLoaded>();
  loaded->handle = handle;
  loaded->names = reinterpret_cast<QueryFormatNamesFn>(dlsym(handle, "Flt_QueryFormatNames"));
  loaded->type = reinterpret_cast<QueryFormatTypeFn>(dlsym(handle, "Flt_QueryFormatType"));
  loaded->convert = reinterpret_cast<ConvertTextFn>(dlsym(handle, "Flt_ConvertText"));
  if (!loaded->names || !loaded->type || !loaded->convert) return false;  // closed with `loaded`
  m_loaded = std::move(loaded);
  return true;
}

// The index is reset together with the library. FindFilter never yields -1, so ConvertWithFilter
// cannot take an unloaded plug-in for the one it needs.
void CVTDisplayDLL::UnloadFilter() {
  m_loaded.reset();
  m_loadedIndex = -1;
}

void CVTDisplayDLL::FreeFilterRecords() {
  m_filters.clear();
  m_names.clear();
  m_enumerated = false;
}

// Runs from the destructor and at the end of every SavePage, and may be repeated, since clearing
// empty state does nothing.
void CVTDisplayDLL::Done() {
  std::lock_guard lock(m_mutex);
  UnloadFilter();
  FreeFilterRecords();
}

void CVTDisplayDLL::EnumFilters(const std::string& folder, WORD) {
  std::lock_guard lock(m_mutex);
  UnloadFilter();
  FreeFilterRecords();
  m_enumerated = true;
  m_folder = folder;
  if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
  std::vector<std::string> files;
  if (DIR* dir = opendir(m_folder.empty() ? "." : m_folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // More than eight characters means at least one between "Ttx_" and ".flt"; the bare
      // "Ttx_.flt" is passed over.
      if (name.size() > 8 && name.compare(0, 4, "Ttx_") == 0 && name.compare(name.size() - 4, 4, ".flt") == 0) {
        files.push_back(name);
      }
    }
    closedir(dir);
  }
  // The file system lists in no particular order: by name.
  std::sort(files.begin(), files.end());
  // This order decides the format numbers, as FindFilter counts through m_filters. A file that
  // does not load or offers no names gets no record and uses up no number.
  for (const std::string& file : files) {
    if (static_cast<int>(m_filters.size()) >= kMaxFilters) break;
    if (!LoadFilter(m_folder + file)) continue;
    const char* names = m_loaded->names(kPluginLanguage);
    // The text is copied at once, as the pointer comes from the plug-in, which is unloaded when
    // the next file's turn comes.
    std::string text = names ? names : "";
    if (text.empty()) continue;
    // The closing bar keeps the last pattern apart from the next plug-in's first description once
    // the texts are joined in m_names.
    if (text.back() != '|') text += '|';
    SFilter filter;
    filter.fileName = file;
    const std::vector<std::string> entries = SplitNames(text);
    // Entries alternate between description and pattern, so four entries are two formats. Rounding
    // up also counts a last description without a pattern, which then has no extension;
    // ExtensionOf checks for that.
    filter.formats = static_cast<int>((entries.size() + 1) / 2);
    for (std::size_t i = 1; i < entries.size(); i += 2) filter.extensions.push_back(ExtensionOfPattern(entries[i]));
    filter.type = m_loaded->type(static_cast<int>(m_filters.size()));
    if (m_names.size() + text.size() < kNamesBytes) m_names += text;
    m_filters.push_back(std::move(filter));
    // The library stays loaded under its record's index, so a conversion with the last plug-in
    // accepted can use it without loading it again.
    m_loadedIndex = static_cast<int>(m_filters.size()) - 1;
  }
}

// Takes no lock itself. The pointer returned leads into m_filters and is valid only until the
// records are cleared, so callers should hold m_mutex while they use it.
const CVTDisplayDLL::SFilter* CVTDisplayDLL::FindFilter(int formatNumber, int* numberInFilter, int* index) const {
  if (formatNumber < 1) return nullptr;
  int first = 1;
  for (std::size_t i = 0; i < m_filters.size(); ++i) {
    const SFilter& filter = m_filters[i];
    // With filters of 2 and 3 formats, number 4 is not below 1 + 2, so first becomes 3; 4 is below
    // 3 + 3, which gives the second filter (index 1) and its format 4 - 3 + 1 = 2.
    if (formatNumber < first + filter.formats) {
      if (numberInFilter) *numberInFilter = formatNumber - first + 1;
      if (index) *index = static_cast<int>(i);
      return &filter;
    }
    first += filter.formats;
  }
  return nullptr;
}

// Takes the number among the plug-in formats, from 1, not the overall format number. The answer is
// 0 both before enumeration and for a number that no filter covers.
WORD CVTDisplayDLL::GetFormatType(int formatNumber) {
  std::lock_guard lock(m_mutex);
  if (!m_enumerated) return 0;
  const SFilter* filter = FindFilter(formatNumber, nullptr, nullptr);
  return filter ? filter->type : 0;
}

// Needs m_mutex held by the caller, as SavePage does, because it may replace the loaded library.
// The record found stays valid through that, since LoadFilter does not touch m_filters.
HRESULT CVTDisplayDLL::ConvertWithFilter(const BYTE* cells, int length, std::vector<BYTE>& output,
                                         const std::string& title, int formatNumber) {
  int number = 0;
  int index = -1;
  const SFilter* filter = FindFilter(formatNumber, &number, &index);
  if (!filter || filter->type != kTextType) return kExportNothing;
  // A plug-in other than the last one loaded is loaded again by its path.
  if (index != m_loadedIndex || !m_loaded) {
    if (!LoadFilter(m_folder + filter->fileName)) return kExportNothing;
    m_loadedIndex = index;
  }
  // The plug-in is called twice: with a null output it reports the size it needs, then it fills a
  // buffer of that size.
  int size = 0;
  if (!m_loaded->convert(cells, length, nullptr, &size, title.c_str(), number) || size <= 0) return kExportNothing;
  output.assign(static_cast<std::size_t>(size), 0);
  // A separate variable goes into the second call because the plug-in may overwrite it; size must
  // keep the true buffer length for the check below.
  int given = size;
  if (!m_loaded->convert(cells, length, output.data(), &given, title.c_str(), number)) return kExportNothing;
  // The result must lie within the buffer it was given.
  if (given < 0 || given > size) return kExportNothing;
  output.resize(static_cast<std::size_t>(given));
  return S_OK;
}

// ---- files ----------------------------------------------------------------------------------------

std::string CVTDisplayDLL::GetFilterString(const std::string& folder, WORD) {
  // EnumFilters takes and releases the mutex itself, so the lock here covers only the reading of
  // m_names. The plug-in entries follow the built-in ones.
  EnumFilters(folder, kPluginLanguage);
  std::lock_guard lock(m_mutex);
  return std::string(kExportFilterString) + m_names;
}

bool CVTDisplayDLL::MakeOutputPath(const std::string& path, const std::string& extension, std::string& output,
                                   std::string& title) {
  // The chosen format's extension replaces the typed one: "/tmp/p100.txt" with "html" gives the
  // title "p100" and the output "/tmp/p100.html". In "/a.b/page" the dot lies before nameStart, so
  // the extension is appended instead: "/a.b/page.html".
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string name = CutUtf8(path.substr(nameStart), kTitleBytes);
  const std::size_t titleDot = name.rfind('.');
  title = titleDot == std::string::npos ? std::string() : name.substr(0, titleDot);
  // Only a dot of the last name starts the extension.
  const std::size_t dot = path.rfind('.');
  output = dot != std::string::npos && dot >= nameStart ? path.substr(0, dot + 1) : path + ".";
  output += extension;
  // PATH_MAX includes the terminating NUL, so the path itself must be shorter.
  return output.size() < PATH_MAX;
}

// Covers only the built-in formats. A page without data or any other format number gives an empty
// vector, not an error, so callers check both beforehand.
std::vector<BYTE> CVTDisplayDLL::ExportBytes(const tTextpage& page, int format, const std::string& title) {
  if (!page.data) return {};
  switch (format) {
    case kExportBitmap:
      return BitmapFileOf(PaintForExport(page));
    case kExportText: {
      const std::vector<BYTE> cells = ConvertedCells(page);
      std::vector<BYTE> text(kTextExportBytes);
      // ToText returns the length it produced, and the buffer is cut down to that.
      text.resize(static_cast<std::size_t>(ToText(cells.data(), text.data(), kTextExportBytes)));
      return text;
    }
    case kExportRichText:
    case kExportRichTextScreen: {
      const std::vector<BYTE> cells = ConvertedCells(page);
      const std::string rtf = RtfOfCells(cells.data(), kExportCells, format == kExportRichTextScreen);
      return std::vector<BYTE>(rtf.begin(), rtf.end());
    }
    case kExportRaw: {
      // The raw form skips the Latin-1 conversion and only clears the top bit of each cell, so
      // 0xC1 is written as 0x41.
      std::vector<BYTE> raw(page.data, page.data + kExportCells);
      for (BYTE& cell : raw) cell &= 0x7F;
      return raw;
    }
    case kExportHtml: {
      const std::vector<BYTE> cells = ConvertedCells(page);
      const std::string html = HtmlOfCells(cells.data(), kExportCells, title, false);
      return std::vector<BYTE>(html.begin(), html.end());
    }
    default:
      return {};
  }
}

std::string CVTDisplayDLL::ExtensionOf(int format) const {
  if (format >= kExportBitmap && format <= kExportHtml) return kBuiltInExtensions[format];
  int number = 0;
  // Plug-in formats are numbered on from the six built-in ones, so 7 is the first plug-in format.
  // A number below 1 finds no filter and gives an empty extension.
  const SFilter* filter = FindFilter(format - 6, &number, nullptr);
  if (!filter || number < 1 || number > static_cast<int>(filter->extensions.size())) return std::string();
  return filter->extensions[static_cast<std::size_t>(number - 1)];
}

HRESULT CVTDisplayDLL::SavePage(const char* path, const tTextpage* page, int format, HWND) {
  std::lock_guard lock(m_mutex);
  // Cleans up on every way out, early errors included. It is declared after the lock, so it runs
  // while m_mutex is still held and Done locks the mutex a second time on the same thread; the
  // mutex must allow that.
  struct SDone {
    CVTDisplayDLL& self;
    ~SDone() { self.Done(); }
  } done{*this};
  if (!path || !*path) {
    TtxTrace("CVTDisplayDLL::SavePage(): No filename!");
    return kExportNothing;
  }
  if (!page || !page->data || format < kExportBitmap) return kExportNothing;
  std::string output;
  std::string title;
  // The extension comes from the filter records, so it has to be looked up before Done clears
  // them.
  if (!MakeOutputPath(path, ExtensionOf(format), output, title)) return kExportBadPath;
  std::vector<BYTE> bytes;
  if (format < kExportFirstPlugin) {
    // The bytes are complete before the file is opened, so a failed plug-in conversion leaves an
    // existing file as it was.
    bytes = ExportBytes(*page, format, title);
  } else {
    const std::vector<BYTE> cells = ConvertedCells(*page);
    if (ConvertWithFilter(cells.data(), kExportCells, bytes, title, format - 6) != S_OK) return kExportNothing;
  }
  return WriteFileWhole(output, bytes) ? S_OK : kExportCannotWrite;
}

// Goes through SavePage, so the path gets the extension "bmp" and the plug-in records are dropped
// here too.
HRESULT CVTDisplayDLL::SaveAsBitmap(const tTextpage* page, const char* path, HWND window) {
  return SavePage(path, page, kExportBitmap, window);
}

// ---- clipboard ------------------------------------------------------------------------------------

HRESULT CVTDisplayDLL::CopyText(const tTextpage* page, std::vector<STtxClip>& forms) {
  if (!page || !page->data) return kExportNothing;
  const std::vector<BYTE> latin1 = ExportBytes(*page, kExportText, std::string());
  const std::string text = Latin1ToUtf8(latin1.data(), latin1.size());
  std::vector<BYTE> bytes(text.begin(), text.end());
  // The clipboard's text form ends with a NUL, which the exported file does not have.
  bytes.push_back(0);
  forms.push_back({ETtxClipFormat::kText, std::move(bytes)});
  return S_OK;
}

HRESULT CVTDisplayDLL::CopyBitmap(const tTextpage* page, std::vector<STtxClip>& forms) {
  if (!page || !page->data) return kExportNothing;
  // The picture must include its 14-byte file header, because the copy below starts right after
  // it.
  std::vector<BYTE> file = BitmapFileOf(PaintForExport(*page));
  // The clipboard's bitmap is the picture without the file header.
  forms.push_back({ETtxClipFormat::kBitmap, std::vector<BYTE>(file.begin() + 14, file.end())});
  return S_OK;
}

HRESULT CVTDisplayDLL::CopyRtf(const tTextpage* page, std::vector<STtxClip>& forms) {
  if (!page || !page->data) return kExportNothing;
  // Uses the plain rich text format, not the screen variant that a file export can also choose.
  forms.push_back({ETtxClipFormat::kRichText, ExportBytes(*page, kExportRichText, std::string())});
  return S_OK;
}

HRESULT CVTDisplayDLL::CopyHtml(const tTextpage* page, std::vector<STtxClip>& forms) {
  if (!page || !page->data) return kExportNothing;
  // The same HTML as in the file export, but with an empty title, as there is no file name to take
  // one from.
  forms.push_back({ETtxClipFormat::kHtml, ExportBytes(*page, kExportHtml, std::string())});
  return S_OK;
}
