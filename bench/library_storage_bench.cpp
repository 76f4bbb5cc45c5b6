// Library files at scale: load and save of a 100,000-record Media.hmd and a
// Tag.tab of 100,000 tag values, and 10,000 random reads from a small
// thumbnail cache.
//
// The reference is the plain file I/O of the same bytes in the same run:
// for a load, reading the file into memory; for a save, writing the same
// bytes to a new file, flushing it to disk and renaming it over the old one
// (what a safe save must do at least); for thumbnail reads, pread of the
// same slots in the same order. "ours / reference" is then the cost of
// parsing, building and checking on top of the I/O floor. Medians of 5 runs
// (the thumbnail reads: of 3 runs of 10,000).

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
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

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double TimeMs(const std::function<void()>& run, int runs) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return Median(times);
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  LoadWholeFile(path, bytes);
  return bytes;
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

void Report(const char* what, double ours, double reference) {
  std::printf("  %-34s ours %9.2f ms   reference %8.2f ms   ours / reference %6.2f\n", what, ours, reference,
              reference > 0 ? ours / reference : 0.0);
}

}  // namespace

int main() {
  corvala::bench::PrintMachineLoad("start");
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/library-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path folder = pattern;

  // ---- Media.hmd: 100,000 records over the 22 default columns ----
  const std::string mediaPath = (folder / "Media.hmd").string();
  {
    CMediaTable table(mediaPath, nullptr);
    for (int f = 0; f < 22; ++f) table.AddColumn(f);
    std::mt19937 random(17);
    for (int i = 0; i < 100000; ++i) {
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
    table.Save();
  }
  const auto mediaBytes = ReadAll(mediaPath);
  std::printf("Media.hmd: 100,000 records, %zu bytes\n", mediaBytes.size());
  const double mediaLoad = TimeMs(
      [&] {
        CMediaTable table(mediaPath, nullptr);
        table.Load();
      },
      5);
  const double mediaLoadRef = TimeMs([&] { ReadAll(mediaPath); }, 5);
  CMediaTable loaded(mediaPath, nullptr);
  loaded.Load();
  const double mediaSave = TimeMs([&] { loaded.Save(); }, 5);
  const double mediaSaveRef = TimeMs([&] { WriteSafely(mediaPath, mediaBytes); }, 5);
  Report("load (parse, index paths)", mediaLoad, mediaLoadRef);
  Report("save (write, flush, rename)", mediaSave, mediaSaveRef);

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
    tags.Save();
  }
  const auto tagBytes = ReadAll(tagPath);
  std::printf("Tag.tab: 100,000 values (+ the default fields), %zu bytes\n", tagBytes.size());
  const double tagLoad = TimeMs(
      [&] {
        CTagTable tags(tagPath);
        tags.Load();
      },
      5);
  const double tagLoadRef = TimeMs([&] { ReadAll(tagPath); }, 5);
  CTagTable tags(tagPath);
  tags.Load();
  const double tagSave = TimeMs([&] { tags.Save(); }, 5);
  const double tagSaveRef = TimeMs([&] { WriteSafely(tagPath, tagBytes); }, 5);
  Report("load (parse, check links)", tagLoad, tagLoadRef);
  Report("save (write, flush, rename)", tagSave, tagSaveRef);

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
  CThumbnailCache cache(thumbFolder, true, true, 9, true);
  int failures = 0;
  const double thumbRead = TimeMs(
      [&] {
        for (int id : ids) {
          CSmallThumbnailPayload payload;
          if (cache.Get(id, payload) != 1) ++failures;
        }
      },
      3);
  // Reference: the same slots read with pread from the files, one
  // descriptor per file kept open.
  std::vector<std::vector<std::uint8_t>> indexes;
  std::vector<int> fds;
  for (int file = 0; file * 512 < kThumbs; ++file) {
    const std::string name = CThumbnailFile::MakeName(thumbFolder, file, true);
    fds.push_back(::open(name.c_str(), O_RDONLY));
    std::vector<std::uint8_t> index(512 * 12);
    if (::pread(fds.back(), index.data(), index.size(), 260) != static_cast<ssize_t>(index.size())) ++failures;
    indexes.push_back(std::move(index));
  }
  std::vector<std::uint8_t> buffer;
  const double thumbReadRef = TimeMs(
      [&] {
        for (int id : ids) {
          const auto& index = indexes[static_cast<std::size_t>(id >> 9)];
          const std::size_t at = static_cast<std::size_t>(id & 511) * 12;
          std::int32_t offset = 0, size = 0;
          std::memcpy(&offset, &index[at], 4);
          std::memcpy(&size, &index[at + 4], 4);
          buffer.resize(static_cast<std::size_t>(size));
          if (::pread(fds[static_cast<std::size_t>(id >> 9)], buffer.data(), buffer.size(), offset) != size) ++failures;
        }
      },
      3);
  for (int fd : fds) ::close(fd);
  std::printf("Small thumbnail cache: %d thumbnails of 96 x 72 with features, 10,000 random reads\n", kThumbs);
  Report("random reads (decode records)", thumbRead, thumbReadRef);
  if (failures != 0) std::printf("  %d reads failed\n", failures);

  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return failures == 0 ? 0 : 1;
}
