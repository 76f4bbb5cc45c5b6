// Library files at scale: the open of a 100,000-record Media.hmd, its save,
// the load and save of a Tag.tab of 100,000 tag values, and 10,000 random
// reads from the small thumbnail cache.
//
// References, in the same run and on the same data:
// - the open of Media.hmd: SQLite reading the same fields of the same
//   100,000 records into structs (open the database, read every row; the
//   table has a UNIQUE index on the path, as a library keeps one). It is
//   timed twice: in a fresh process each time, as a program opens its
//   library (CPU time and peak memory of the whole process), and again and
//   again in one process (the memory of the runs before is reused). The
//   plain read(2) of the file's bytes is printed as the I/O floor;
// - a save: writing the same bytes to a new file, flushing it to disk and
//   renaming it over the old one (what a safe save must do at least);
// - the Tag.tab load: read(2) of its bytes into memory, again and again in
//   one process and in a fresh process each time;
// - thumbnail reads: pread of the same byte ranges in the same order, one
//   descriptor per file kept open; and again keeping one file open at a
//   time, as the cache does (a change of file opens the next and reads its
//   index).
// Ours and the reference run in turn, the one that goes first changing
// from run to run, the disks synced before each; each figure is the median
// of several runs, wall time with CPU time (user + system) beside it, and
// the ratio is ours / reference. Every file is in the page cache (written just before).

#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/model/image_buffer.h"
#include "library/storage/default_fields.h"
#include "library/storage/media_table.h"
#include "library/storage/storage_io.h"
#include "library/storage/tag_table.h"
#include "library/storage/thumbnail_cache.h"
#include "library/storage/thumbnail_file.h"
#include "library/storage/thumbnail_payloads.h"

namespace {

using corvala::bench::STimes;
using corvala::bench::STimeSeries;
using corvala::bench::TimeInProcess;

constexpr int kRecords = 100000;

// A whole file read with read(2) into a buffer that is not zero-filled
// first (the floor of a reader); the bytes read.
std::size_t ReadBytesRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info {};
  std::size_t done = 0;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    const auto size = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
    while (done < size) {
      const ssize_t got = ::read(fd, buffer.get() + done, size - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  return done;
}

void WriteSafely(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::string temp = path + ".ref";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  ::rename(temp.c_str(), path.c_str());
}

// Runs ours and the reference in turn, `runs` times each, the one that
// goes first changing from run to run, the disks synced before each side;
// the medians.
struct SPair {
  STimes ours;
  STimes reference;
};
SPair TimeInTurn(const std::function<void()>& ours, const std::function<void()>& reference, int runs) {
  STimeSeries a, b;
  for (int i = 0; i < runs; ++i) {
    for (int side = 0; side < 2; ++side) {
      ::sync();
      if ((side == 0) == (i % 2 == 0)) {
        a.Add(TimeInProcess(ours));
      } else {
        b.Add(TimeInProcess(reference));
      }
    }
  }
  return {a.Medians(), b.Medians()};
}

void Report(const char* what, const SPair& pair, const char* reference) {
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("  %-30s ours %8.1f ms (cpu %8.1f)   %-10s %8.1f ms (cpu %8.1f)   ours / %s %5.2f (cpu %5.2f)\n",
              what, pair.ours.wall * 1e3, pair.ours.cpu * 1e3, reference, pair.reference.wall * 1e3,
              pair.reference.cpu * 1e3, reference, ratio(pair.ours.wall, pair.reference.wall),
              ratio(pair.ours.cpu, pair.reference.cpu));
  std::fflush(stdout);
}

// ---- peak memory: the kernel's high-water mark of the resident set ----

long ReadStatusKb(const char* key) {
  long value = -1;
  if (std::FILE* file = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const std::size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, file) != nullptr) {
      if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
        value = std::strtol(line + length + 1, nullptr, 10);
        break;
      }
    }
    std::fclose(file);
  }
  return value;
}

// The resident set's peak during `work` above what was resident before it,
// in MB; negative when the kernel does not let the peak be reset.
double PeakMemoryMb(const std::function<void()>& work) {
  malloc_trim(0);
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const bool reset = ::write(fd, "5", 1) == 1;
  ::close(fd);
  if (!reset) return -1;
  const long before = ReadStatusKb("VmRSS");
  work();
  const long peak = ReadStatusKb("VmHWM");
  if (before < 0 || peak < 0) return -1;
  return static_cast<double>(peak - before) / 1024.0;
}

// ---- the SQLite reference: the same fields of the same records ----

struct SRow {
  std::int32_t index = 0;
  std::int32_t kind = 0, smallId = -1, largeId = -1, faceId = -1, flags = 0;
  std::string path;
  std::int32_t size = 0;
  std::int64_t created = 0, modified = 0, time = 0;
  std::int32_t start = 0, duration = 0, length = 0, thumbOffset = 0, width = 0, height = 0;
  std::optional<std::string> caption, description, keyword;
  std::int32_t sampleRate = 0, channels = 0, bits = 0, audioFormat = 0, frameRate = 0;
  std::vector<std::uint16_t> values;
};

constexpr char kSchema[] =
    "CREATE TABLE media(id INTEGER PRIMARY KEY, kind INT, small INT, large INT, face INT, flags INT,"
    " path TEXT NOT NULL UNIQUE, size INT, created INT, modified INT, time INT, start INT, duration INT,"
    " length INT, thumb INT, width INT, height INT, caption TEXT, description TEXT, keyword TEXT,"
    " rate INT, channels INT, bits INT, format INT, framerate INT, vals BLOB)";
constexpr char kSelect[] =
    "SELECT id, kind, small, large, face, flags, path, size, created, modified, time, start, duration, length,"
    " thumb, width, height, caption, description, keyword, rate, channels, bits, format, framerate, vals"
    " FROM media ORDER BY id";

std::int64_t Packed(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

void BindText(sqlite3_stmt* statement, int column, const std::optional<std::string>& text) {
  if (text) {
    sqlite3_bind_text(statement, column, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(statement, column);
  }
}

// Writes every record of the table into a new database; false on failure.
bool MakeDatabase(const std::string& path, const CMediaTable& table) {
  ::unlink(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO media VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                -1, &insert, nullptr) == SQLITE_OK;
  for (int i = 0; ok && i < table.GetRecordCount(); ++i) {
    const CMediaRecord* r = table.GetRecord(i);
    if (r == nullptr) continue;
    const CMediaFileInfo& f = r->m_info;
    int c = 1;
    sqlite3_bind_int(insert, c++, i);
    for (std::int32_t v : {r->m_kind, r->m_smallThumbId, r->m_largeThumbId, r->m_faceId, r->m_flags}) {
      sqlite3_bind_int(insert, c++, v);
    }
    sqlite3_bind_text(insert, c++, f.m_path.c_str(), static_cast<int>(f.m_path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, c++, f.m_size);
    for (const FILETIME* t : {&f.m_created, &f.m_modified, &f.m_time}) sqlite3_bind_int64(insert, c++, Packed(*t));
    for (std::int32_t v : {f.m_start, f.m_duration, f.m_length, f.m_thumbnailOffset, std::int32_t{f.m_width},
                           std::int32_t{f.m_height}}) {
      sqlite3_bind_int(insert, c++, v);
    }
    BindText(insert, c++, f.m_caption);
    BindText(insert, c++, f.m_description);
    BindText(insert, c++, f.m_keyword);
    for (std::int32_t v : {f.m_sampleRate, f.m_channels, f.m_bitsPerSample, std::int32_t{f.m_audioFormat},
                           f.m_frameRate}) {
      sqlite3_bind_int(insert, c++, v);
    }
    sqlite3_bind_blob(insert, c++, r->m_values.data(), static_cast<int>(r->m_values.size() * 2), SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

std::optional<std::string> ColumnText(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Opens the database and reads every row into structs; the rows read.
std::size_t ReadDatabase(const std::string& path, std::vector<SRow>& rows) {
  rows.clear();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr) == SQLITE_OK) {
    while (sqlite3_step(select) == SQLITE_ROW) {
      SRow& row = rows.emplace_back();
      int c = 0;
      row.index = sqlite3_column_int(select, c++);
      row.kind = sqlite3_column_int(select, c++);
      row.smallId = sqlite3_column_int(select, c++);
      row.largeId = sqlite3_column_int(select, c++);
      row.faceId = sqlite3_column_int(select, c++);
      row.flags = sqlite3_column_int(select, c++);
      row.path.assign(reinterpret_cast<const char*>(sqlite3_column_text(select, c)),
                      static_cast<std::size_t>(sqlite3_column_bytes(select, c)));
      ++c;
      row.size = sqlite3_column_int(select, c++);
      row.created = sqlite3_column_int64(select, c++);
      row.modified = sqlite3_column_int64(select, c++);
      row.time = sqlite3_column_int64(select, c++);
      row.start = sqlite3_column_int(select, c++);
      row.duration = sqlite3_column_int(select, c++);
      row.length = sqlite3_column_int(select, c++);
      row.thumbOffset = sqlite3_column_int(select, c++);
      row.width = sqlite3_column_int(select, c++);
      row.height = sqlite3_column_int(select, c++);
      row.caption = ColumnText(select, c++);
      row.description = ColumnText(select, c++);
      row.keyword = ColumnText(select, c++);
      row.sampleRate = sqlite3_column_int(select, c++);
      row.channels = sqlite3_column_int(select, c++);
      row.bits = sqlite3_column_int(select, c++);
      row.audioFormat = sqlite3_column_int(select, c++);
      row.frameRate = sqlite3_column_int(select, c++);
      const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, c));
      const int bytes = sqlite3_column_bytes(select, c);
      row.values.resize(static_cast<std::size_t>(bytes / 2));
      if (bytes > 0) std::memcpy(row.values.data(), blob, row.values.size() * 2);
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows.size();
}

// ---- the open in a fresh process, as a program opening its library ----

// Child mode: opens once and prints the records read, the open's wall
// time, the whole process's CPU time (its start included) and its peak
// resident memory. `which`: "ours" (Media.hmd), "sqlite" (the database),
// "tags" (Tag.tab, its values counted) or "read" (read(2) of the file, its
// bytes counted).
int RunOpenChild(const std::string& which, const std::string& path) {
  std::size_t records = 0;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<CMediaTable> table;
  std::unique_ptr<CTagTable> tags;
  std::vector<SRow> rows;
  if (which == "ours") {
    table = std::make_unique<CMediaTable>(path, nullptr);
    if (table->Load() == 1) records = static_cast<std::size_t>(table->GetCount());
  } else if (which == "tags") {
    tags = std::make_unique<CTagTable>(path);
    if (tags->Load() == 1) records = static_cast<std::size_t>(tags->GetValueCount());
  } else if (which == "read") {
    records = ReadBytesRaw(path);
  } else {
    records = ReadDatabase(path, rows);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%zu %.6f %.6f %ld\n", records, wall,
              corvala::bench::Seconds(usage.ru_utime) + corvala::bench::Seconds(usage.ru_stime),
              ReadStatusKb("VmHWM"));
  return 0;
}

struct SFreshOpen {
  STimes times;
  double peakMb = -1;
  std::size_t records = 0;
};

SFreshOpen OpenInChild(const std::string& self, const std::string& which, const std::string& path) {
  SFreshOpen result;
  const std::string command = "'" + self + "' --open-child " + which + " '" + path + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  double wall = -1, cpu = -1;
  long peakKb = -1;
  if (std::fscanf(pipe, "%zu %lf %lf %ld", &result.records, &wall, &cpu, &peakKb) == 4) {
    result.times = {wall, cpu};
    result.peakMb = static_cast<double>(peakKb) / 1024.0;
  }
  if (::pclose(pipe) != 0) result.times = {};
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--open-child") return RunOpenChild(argv[2], argv[3]);
  corvala::bench::PrintMachineLoad("start");
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/library-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  int failures = 0;

  // ---- Media.hmd: 100,000 records over the 22 default columns ----
  const std::string mediaPath = (folder / "Media.hmd").string();
  const std::string databasePath = (folder / "media.db").string();
  {
    CMediaTable table(mediaPath, nullptr);
    for (int f = 0; f < 22; ++f) table.AddColumn(f);
    std::mt19937 random(17);
    for (int i = 0; i < kRecords; ++i) {
      char path[128];
      std::snprintf(path, sizeof(path), "/home/user/Pictures/%04d/album%03d/img_%06d.jpg", 2000 + i % 7, i % 500,
                    i);
      CMediaFileInfo info(path);
      info.m_size = static_cast<std::int32_t>(random() % 5000000);
      info.m_width = 3000;
      info.m_height = 2000;
      if (i % 10 == 0) info.m_caption = "A caption of moderate length";
      const int index = table.AddRecord(0, info, nullptr);
      int fields[4] = {0, 2, 5, 7};
      std::uint16_t values[4] = {5, static_cast<std::uint16_t>(i % 4), static_cast<std::uint16_t>(i % 6),
                                 static_cast<std::uint16_t>(i % 500)};
      table.SetValues(index, 4, fields, values);
    }
    if (!table.Save()) ++failures;
    if (!MakeDatabase(databasePath, table)) {
      std::printf("the SQLite database could not be made\n");
      ++failures;
    }
  }
  const auto mediaBytes = corvala::bench::ReadAll(mediaPath);
  std::printf("Media.hmd: %d records, %zu bytes; the same rows in SQLite %s: %jd bytes\n", kRecords,
              mediaBytes.size(), sqlite3_libversion(),
              static_cast<std::intmax_t>(std::filesystem::file_size(databasePath)));
  {
    // A program opening its library: a fresh process each time, ours and
    // SQLite in turn. CPU time and peak memory are the whole process's.
    STimeSeries ours, theirs;
    std::vector<double> oursPeak, theirPeak;
    for (int run = 0; run < 5; ++run) {
      // The side that goes first changes from run to run.
      SFreshOpen a, b;
      for (int side = 0; side < 2; ++side) {
        ::sync();
        if ((side == 0) == (run % 2 == 0)) {
          a = OpenInChild(self, "ours", mediaPath);
        } else {
          b = OpenInChild(self, "sqlite", databasePath);
        }
      }
      if (!a.times.Ok() || !b.times.Ok() || a.records != static_cast<std::size_t>(kRecords) ||
          b.records != static_cast<std::size_t>(kRecords)) {
        std::printf("  open in a fresh process failed: ours %zu records, SQLite %zu\n", a.records, b.records);
        ++failures;
        break;
      }
      ours.Add(a.times);
      theirs.Add(b.times);
      oursPeak.push_back(a.peakMb);
      theirPeak.push_back(b.peakMb);
    }
    if (!ours.wall.empty()) {
      Report("open, fresh process", {ours.Medians(), theirs.Medians()}, "SQLite");
      const double a = corvala::bench::Median(oursPeak), b = corvala::bench::Median(theirPeak);
      std::printf("  %-30s ours %8.1f MB              SQLite     %8.1f MB              ours / SQLite %5.2f\n",
                  "open, fresh process: peak", a, b, b > 0 ? a / b : 0.0);
    }
  }
  {
    // Each run's table (or rows) is freed after its timing: the open is timed,
    // not the clean-up.
    std::unique_ptr<CMediaTable> table;
    std::vector<SRow> rows;
    int oursCount = 0;
    std::size_t theirCount = 0;
    const SPair open = TimeInTurn(
        [&] {
          table = std::make_unique<CMediaTable>(mediaPath, nullptr);
          if (table->Load() == 1) oursCount = table->GetCount();
        },
        [&] { theirCount = ReadDatabase(databasePath, rows); }, 7);
    table.reset();
    rows = {};
    if (oursCount != kRecords || theirCount != static_cast<std::size_t>(kRecords)) {
      std::printf("  records read: ours %d, SQLite %zu\n", oursCount, theirCount);
      ++failures;
    }
    Report("open, again in one process", open, "SQLite");
    const SPair floor = TimeInTurn(
        [&] {
          table = std::make_unique<CMediaTable>(mediaPath, nullptr);
          table->Load();
        },
        [&] { ReadBytesRaw(mediaPath); }, 5);
    table.reset();
    Report("open, again in one process", floor, "read(2)");
    const double oursPeak = PeakMemoryMb([&] {
      CMediaTable peakTable(mediaPath, nullptr);
      peakTable.Load();
    });
    const double theirPeak = PeakMemoryMb([&] {
      std::vector<SRow> peakRows;
      ReadDatabase(databasePath, peakRows);
    });
    if (oursPeak >= 0 && theirPeak >= 0) {
      std::printf("  %-30s ours %8.1f MB              SQLite     %8.1f MB              ours / SQLite %5.2f\n",
                  "open, again: peak added", oursPeak, theirPeak, theirPeak > 0 ? oursPeak / theirPeak : 0.0);
    } else {
      std::printf("  open: peak memory not measured (the peak cannot be reset here)\n");
    }
  }
  {
    CMediaTable loaded(mediaPath, nullptr);
    loaded.Load();
    const SPair save = TimeInTurn([&] { loaded.Save(); }, [&] { WriteSafely(mediaPath, mediaBytes); }, 5);
    Report("save (write, flush, rename)", save, "write");
  }

  // ---- Tag.tab: 100,000 values over two fields beside the defaults ----
  const std::string tagPath = (folder / "Tag.tab").string();
  {
    CTagTable tags(tagPath);
    CreateDefaultFields(tags);
    for (int f = 0; f < 2; ++f) {
      const int field = tags.AddField("Bench " + std::to_string(f), kUserFieldFlags);
      int parent = -1;
      for (int v = 0; v < 50000; ++v) {
        const int value = tags.AddTagValue(field, v % 10 == 0 ? -1 : parent, -1, "value " + std::to_string(v));
        if (v % 10 == 0) parent = value;
      }
    }
    if (!tags.Save()) ++failures;
  }
  const auto tagBytes = corvala::bench::ReadAll(tagPath);
  std::printf("Tag.tab: 100,000 values (+ the default fields), %zu bytes\n", tagBytes.size());
  {
    std::unique_ptr<CTagTable> tags;
    const SPair load = TimeInTurn(
        [&] {
          tags = std::make_unique<CTagTable>(tagPath);
          tags->Load();
        },
        [&] { ReadBytesRaw(tagPath); }, 7);
    if (!tags || tags->GetValueCount() < 100000) ++failures;
    tags.reset();
    Report("load (parse, check links)", load, "read(2)");
    // In a fresh process, as the program loads it: every page of memory
    // either side touches is new to the process.
    STimeSeries ours, theirs;
    for (int i = 0; i < 5; ++i) {
      SFreshOpen a, b;
      for (int side = 0; side < 2; ++side) {
        ::sync();
        if ((side == 0) == (i % 2 == 0)) {
          a = OpenInChild(self, "tags", tagPath);
        } else {
          b = OpenInChild(self, "read", tagPath);
        }
      }
      if (a.records < 100000 || b.records != tagBytes.size()) ++failures;
      if (a.times.wall < 0 || b.times.wall < 0) continue;
      ours.Add(a.times);
      theirs.Add(b.times);
    }
    if (!ours.wall.empty()) Report("load, fresh process", {ours.Medians(), theirs.Medians()}, "read(2)");
    CTagTable loaded(tagPath);
    loaded.Load();
    const SPair save = TimeInTurn([&] { loaded.Save(); }, [&] { WriteSafely(tagPath, tagBytes); }, 5);
    Report("save (write, flush, rename)", save, "write");
  }

  // ---- Thumbnail cache: 2,000 small thumbnails, 10,000 random reads ----
  const std::string thumbFolder = (folder / "Thumbnail").string();
  const int kThumbs = 2000;
  {
    CThumbnailCache cache(thumbFolder, true, true, 9, false);
    for (int i = 0; i < kThumbs; ++i) {
      CSmallThumbnailPayload payload;
      auto image = std::make_unique<CImageBuffer>(96, 72, 24);
      std::fill(image->GetBits(), image->GetBits() + image->GetImageSize(), static_cast<BYTE>(i));
      payload.m_image = std::move(image);
      payload.m_features = CSmallThumbnailPayload::Features{};
      cache.Put(payload);
    }
  }
  std::mt19937 random(5);
  std::vector<int> ids(10000);
  for (int& id : ids) id = static_cast<int>(random() % kThumbs);
  {
    CThumbnailCache cache(thumbFolder, true, true, 9, true);
    std::vector<std::vector<std::uint8_t>> indexes;
    std::vector<int> fds;
    for (int file = 0; file * 512 < kThumbs; ++file) {
      const std::string name = CThumbnailFile::MakeName(thumbFolder, file, true);
      fds.push_back(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
      std::vector<std::uint8_t> index(512 * 12);
      if (::pread(fds.back(), index.data(), index.size(), 260) != static_cast<ssize_t>(index.size())) ++failures;
      indexes.push_back(std::move(index));
    }
    std::vector<std::uint8_t> buffer;
    int readFailures = 0;
    const auto readThroughCache = [&] {
      for (int id : ids) {
        CSmallThumbnailPayload payload;
        if (cache.Get(id, payload) != 1) ++readFailures;
      }
    };
    const SPair reads = TimeInTurn(
        readThroughCache,
        [&] {
          for (int id : ids) {
            const auto& index = indexes[static_cast<std::size_t>(id >> 9)];
            const std::size_t at = static_cast<std::size_t>(id & 511) * 12;
            std::int32_t offset = 0, size = 0;
            std::memcpy(&offset, &index[at], 4);
            std::memcpy(&size, &index[at + 4], 4);
            buffer.resize(static_cast<std::size_t>(size));
            if (::pread(fds[static_cast<std::size_t>(id >> 9)], buffer.data(), buffer.size(), offset) != size) {
              ++readFailures;
            }
          }
        },
        5);
    // The same reads as the cache makes them, keeping one file open at a
    // time: a change of file closes the open one, opens the next and reads
    // its header and index before the slot's bytes.
    const SPair oneOpen = TimeInTurn(
        readThroughCache,
        [&] {
          int openNumber = -1, fd = -1;
          std::vector<std::uint8_t> index(260 + 512 * 12);
          for (int id : ids) {
            if (id >> 9 != openNumber) {
              if (fd >= 0) ::close(fd);
              openNumber = id >> 9;
              fd = ::open(CThumbnailFile::MakeName(thumbFolder, openNumber, true).c_str(), O_RDONLY | O_CLOEXEC);
              if (::pread(fd, index.data(), index.size(), 0) != static_cast<ssize_t>(index.size())) ++readFailures;
            }
            const std::size_t at = 260 + static_cast<std::size_t>(id & 511) * 12;
            std::int32_t offset = 0, size = 0;
            std::memcpy(&offset, &index[at], 4);
            std::memcpy(&size, &index[at + 4], 4);
            buffer.resize(static_cast<std::size_t>(size));
            if (::pread(fd, buffer.data(), buffer.size(), offset) != size) ++readFailures;
          }
          if (fd >= 0) ::close(fd);
        },
        5);
    for (int fd : fds) ::close(fd);
    std::printf("Small thumbnail cache: %d thumbnails of 96 x 72 with features in %zu files, 10,000 random reads\n",
                kThumbs, fds.size());
    Report("random reads (decode records)", reads, "pread");
    Report("  against one file open", oneOpen, "pread");
    if (readFailures != 0) std::printf("  %d reads failed\n", readFailures);
    failures += readFailures;
  }

  corvala::bench::PrintMachineLoad("end");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return failures == 0 ? 0 : 1;
}
