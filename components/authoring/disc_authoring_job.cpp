/*
 * Takes a disc from arriving stream data to a finished image. Begin resets the job and opens a
 * write; AddVideo and AddAudio feed one remultiplexer at a time, EndPart turns it into an entry of
 * m_parts, and EndTitle groups the parts since the last title. FinalWrite closes what is still
 * open, then either plans and writes a DVD-Video image or runs vcdimager. Failures go through
 * Fail, which keeps the reason for LastError and returns false.
 */
#include "components/authoring/disc_authoring_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
#include <utility>

#include "components/authoring/dvd_image_writer.h"
#include "components/authoring/dvd_part_scan.h"
#include "components/authoring/dvd_title_set.h"
#include "components/authoring/elementary_remux.h"
#include "idl/dvd_author.h"
#include "imaging/settings/special_folders.h"

namespace fs = std::filesystem;

namespace {

// A volume label as ISO 9660 and Video CD take it: up to 32 characters,
// upper-case letters, digits and underscores.
std::string DiscLabel(const std::string& label) {
  std::string out;
  for (char c : label) {
    if (out.size() >= 32) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Works on bytes, not characters: "Trip é" in UTF-8 becomes "TRIP___", one underscore for the
    // space and two for the letter's two bytes.
    out += (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
  }
  return out.empty() ? "DISC" : out;
}

}  // namespace

int CDiscAuthoringJob::PresetOfKind(int kind) {
  switch (kind) {
    case kDVDKindPlusVR: return kDVDMuxPresetDVD;
    case kDVDKindMinusVR: return kDVDMuxPresetDVDVR;
    case kDVDKindVideo: return kDVDMuxPresetDVD;
    case kDVDKindSVCD: return kDVDMuxPresetSVCD;
    case kDVDKindVCD: return kDVDMuxPresetVCD;
    // SetKind uses this negative result as its test for an unknown kind.
    default: return -1;
  }
}

bool CDiscAuthoringJob::SetKind(int kind) {
  if (PresetOfKind(kind) < 0) return false;
  m_kind = kind;
  // Zero means no override, so MuxPreset goes back to the preset of the new kind.
  m_muxPreset = 0;
  return true;
}

bool CDiscAuthoringJob::SetMuxPreset(int preset) {
  if (preset != 1 && preset != 3 && preset != 4 && preset != 8) return false;
  m_muxPreset = preset;
  return true;
}

bool CDiscAuthoringJob::Fail(const std::string& text) {
  m_error = text;
  return false;
}

void CDiscAuthoringJob::Status(int code) {
  if (m_status) m_status(code);
}

void CDiscAuthoringJob::Progress(int percent) {
  if (m_progress) m_progress(percent);
}

std::string CDiscAuthoringJob::Trace() const { return m_error + "\n" + m_writerLog + m_tools.Output(); }

CDiscAuthoringJob::CDiscAuthoringJob() = default;

CDiscAuthoringJob::~CDiscAuthoringJob() = default;

void CDiscAuthoringJob::Reset() {
  // Declared before the lock so that it is destroyed after it: the given-up remultiplexer is torn
  // down once m_dataLock is free again.
  std::unique_ptr<CPartRemuxer> remuxer;
  std::lock_guard<std::mutex> lock(m_dataLock);
  // A part still being received is given up.
  remuxer = std::move(m_remuxer);
  m_orphanData = false;
  m_nextChapters.clear();
  m_parts.clear();
  m_titles.clear();
  m_partsInTitles = 0;
  m_begun = false;
  m_imagePath.clear();
}

bool CDiscAuthoringJob::Begin(const std::string& workFolder, const std::string& menuTheme, StatusSink status,
                              ProgressSink progress) {
  // Reset also clears m_begun, so each failure below leaves the job without an open write, and
  // data arriving then is dropped and marked as orphaned.
  Reset();
  m_tools.Reset();
  m_stop = false;
  m_error.clear();
  m_writerLog.clear();
  // No tool of this system writes the DVD-VR format.
  if (m_kind == kDVDKindMinusVR) return Fail("DVD-VR discs are not written");
  if (workFolder.empty()) return Fail("no working folder");
  std::error_code ec;
  fs::create_directories(workFolder, ec);
  if (!fs::is_directory(workFolder)) return Fail("cannot make " + workFolder);
  m_workFolder = workFolder;
  // An empty theme is what makes WriteDvd leave the menu out.
  m_menuTheme = (m_kind == kDVDKindVideo || m_kind == kDVDKindPlusVR) ? menuTheme : std::string();
  m_status = std::move(status);
  m_progress = std::move(progress);
  m_begun = true;
  Status(kDVDStatusInitDisc);
  Progress(100);
  return true;
}

void CDiscAuthoringJob::SetChapterFrames(std::vector<std::int64_t> frames) {
  std::lock_guard<std::mutex> lock(m_dataLock);
  // Kept until a part with video ends; a second call before that replaces the first list.
  m_nextChapters = std::move(frames);
}

void CDiscAuthoringJob::AddVideo(const std::uint8_t* bytes, std::size_t size) {
  std::lock_guard<std::mutex> lock(m_dataLock);
  if (CPartRemuxer* remuxer = PartRemuxer()) remuxer->AddVideo(bytes, size);
}

void CDiscAuthoringJob::AddAudio(const std::uint8_t* bytes, std::size_t size) {
  std::lock_guard<std::mutex> lock(m_dataLock);
  if (CPartRemuxer* remuxer = PartRemuxer()) remuxer->AddAudio(bytes, size);
}

CPartRemuxer* CDiscAuthoringJob::PartRemuxer() {
  if (m_remuxer) return m_remuxer.get();
  if (!m_begun) {
    // The bytes are dropped, but the flag lets the next EndPart fail instead of reporting success
    // for a part that was lost.
    m_orphanData = true;
    return nullptr;
  }
  char name[32];
  // Numbered by the parts already stored: with two in m_parts the file is part_03.mpg. EndPart
  // builds the same name before it adds the part, so both formats must stay alike.
  std::snprintf(name, sizeof name, "part_%02zu.mpg", m_parts.size() + 1);
  m_remuxer =
      std::make_unique<CPartRemuxer>(RemuxLayoutOfPreset(MuxPreset()), (fs::path(m_workFolder) / name).string());
  return m_remuxer.get();
}

bool CDiscAuthoringJob::EndPart() {
  std::unique_ptr<CPartRemuxer> remuxer;
  {
    std::lock_guard<std::mutex> lock(m_dataLock);
    // Only the handover needs the lock; Finish below runs without it, as it may take as long as
    // the file needs.
    remuxer = std::move(m_remuxer);
    // The exchange clears the flag, so orphaned data is reported once and a later call with
    // nothing open succeeds.
    if (!remuxer && std::exchange(m_orphanData, false)) {
      m_nextChapters.clear();
      return Fail("no write begun");
    }
  }
  // With nothing open this is a success, which lets EndTitle and FinalWrite call EndPart without
  // asking first.
  if (!remuxer) return true;
  std::string error;
  const CPartRemuxer::EResult result = remuxer->Finish(&error);
  // Returns before the chapters are taken, so the marks stay for the next part that does have
  // video.
  if (result == CPartRemuxer::EResult::kNoVideo) return true;
  std::lock_guard<std::mutex> lock(m_dataLock);
  std::vector<std::int64_t> chapters;
  chapters.swap(m_nextChapters);
  if (result == CPartRemuxer::EResult::kFailed) {
    return Fail("part " + std::to_string(m_parts.size() + 1) + ": " + error);
  }
  SAuthoringPart part;
  char name[32];
  std::snprintf(name, sizeof name, "part_%02zu.mpg", m_parts.size() + 1);
  part.path = (fs::path(m_workFolder) / name).string();
  const SVideoSequenceInfo& info = remuxer->Info();
  part.frameRate = info.frameRate;
  part.width = info.width;
  part.height = info.height;
  part.aspectCode = info.aspectCode;
  part.frames = static_cast<std::int64_t>(remuxer->Pictures());
  // Chapter starts inside the part, ascending, the first at 0.
  std::vector<std::int64_t> starts = {0};
  for (std::int64_t f : chapters) {
    // Marks that are not past the last kept one, or not inside the part, are dropped. With 500
    // frames, the marks 0, 120, 90, 300, 500 give the starts 0, 120, 300.
    if (f > starts.back() && f < part.frames) starts.push_back(f);
  }
  part.chapterFrames = starts;
  m_parts.push_back(std::move(part));
  return true;
}

bool CDiscAuthoringJob::EndTitle(const std::string& name, std::vector<std::string> chapterNames) {
  if (!m_begun) return Fail("no write begun");
  if (!EndPart()) return false;
  // m_partsInTitles is the index of the first part that belongs to no title yet. Titles are
  // therefore unbroken runs of m_parts, and no part is in two of them.
  if (m_partsInTitles >= m_parts.size()) return Fail("a title without a part");
  SAuthoringTitle title;
  title.name = name;
  for (std::size_t i = m_partsInTitles; i < m_parts.size(); ++i) title.parts.push_back(static_cast<int>(i));
  title.chapterNames = std::move(chapterNames);
  m_partsInTitles = m_parts.size();
  m_titles.push_back(std::move(title));
  return true;
}

void CDiscAuthoringJob::Stop() {
  // Two ways of stopping are needed: the flag is handed to the part scan and the image writer,
  // while m_tools ends a running tool. The flag stays set until the next Begin.
  m_stop = true;
  m_tools.Stop();
}

std::string CDiscAuthoringJob::FreeImagePath(const std::string& label, const std::string& extension) const {
  const fs::path folder = m_imageFolder.empty() ? fs::path(GetDefaultOutputFolder()) : fs::path(m_imageFolder);
  std::string base = label.empty() ? std::string("Disc") : label;
  for (char& c : base) {
    // A slash would otherwise make the label name a subfolder.
    if (c == '/') c = '_';
  }
  fs::path path = folder / (base + extension);
  // The first name tried has no number; if "Trip.iso" exists, "Trip (2).iso" is next, then "Trip
  // (3).iso".
  for (int n = 2; fs::exists(path); ++n) path = folder / (base + " (" + std::to_string(n) + ")" + extension);
  return path.string();
}

bool CDiscAuthoringJob::FinalWrite(const std::string& volumeLabel, const std::string& discTitle) {
  if (!m_begun) return Fail("no write begun");
  m_discTitle = discTitle;
  // A part still open becomes a title of its own.
  if (!EndPart()) return false;
  if (m_partsInTitles < m_parts.size()) {
    SAuthoringTitle title;
    // The number follows the titles already ended: after two of them the loose parts become "Title
    // 3".
    title.name = "Title " + std::to_string(m_titles.size() + 1);
    for (std::size_t i = m_partsInTitles; i < m_parts.size(); ++i) title.parts.push_back(static_cast<int>(i));
    m_partsInTitles = m_parts.size();
    m_titles.push_back(std::move(title));
  }
  if (m_parts.empty()) return Fail("no parts to write");
  std::error_code ec;
  const fs::path imageFolder = m_imageFolder.empty() ? fs::path(GetDefaultOutputFolder()) : fs::path(m_imageFolder);
  fs::create_directories(imageFolder, ec);
  const bool ok = (m_kind == kDVDKindSVCD || m_kind == kDVDKindVCD) ? WriteVcd(volumeLabel) : WriteDvd(volumeLabel);
  if (ok) {
    Status(kDVDStatusClosing);
    Progress(100);
  }
  return ok;
}

// Trims chapters, scans the parts, plans the title set and the menu pages, and hands both plans to
// the image writer. The trimming comes first because it edits m_parts itself, which is what the
// menu builder is given and the plan is filled from.
bool CDiscAuthoringJob::WriteDvd(const std::string& label) {
  // A disc holds at most 99 titles and a title at most 99 chapters, each
  // of its parts opening one: chapter marks past a title's 99th are left
  // out (their pictures play on in the 99th chapter); more titles, or a
  // title of more parts, are refused.
  constexpr std::size_t kMostTitles = 99, kMostChapters = 99;
  if (m_titles.size() > kMostTitles) return Fail("more than 99 titles");
  for (const SAuthoringTitle& title : m_titles) {
    if (title.parts.size() > kMostChapters) return Fail("a title of more than 99 parts");
    // What is left for marks once each part has its own opening chapter. Two parts leave 97: if
    // they hold 61 and 51 starts, the first keeps 60 marks beyond its opening one, the second 37
    // of its 50, and the title has 61 + 38 = 99 chapters.
    std::size_t marks = kMostChapters - title.parts.size();
    for (int index : title.parts) {
      std::vector<std::int64_t>& frames = m_parts[static_cast<std::size_t>(index)].chapterFrames;
      // Subtracting one cannot wrap, since EndPart puts 0 at the front of each list.
      const std::size_t kept = std::min(frames.size() - 1, marks);
      frames.resize(kept + 1);
      marks -= kept;
    }
  }
  const SAuthoringPart& lead = m_parts[0];
  // The first part decides for the whole disc: 25 frames a second gives false, 29.97 gives true.
  const bool ntsc = lead.frameRate > 26;
  // The parts are walked for their VOBUs: with a menu on a thread of
  // their own while the pages are made (the walk ends at a stop, and with
  // the parts' reading), else here, for the first fifth of the percents.
  std::vector<SScannedPart> scanned(m_parts.size());
  // With a menu this is written on the scanning thread, so it may be read only after the join.
  std::string scanError;
  const auto scanParts = [this, &scanned, &scanError](const ProgressSink& progress) {
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
      std::string error;
      if (!ScanDvdPart(m_parts[i].path, m_parts[i].frameRate, &m_stop, &scanned[i], &error)) {
        scanError = "part " + std::to_string(i + 1) + ": " + error;
        return;
      }
      // Runs up to 20, where the copy's percents take over: four parts report 5, 10, 15 and 20.
      if (progress) progress(static_cast<int>((i + 1) * 20 / m_parts.size()));
    }
  };
  SMenu menu;
  const bool withMenu = !m_menuTheme.empty();
  if (withMenu) {
    if (!m_menuBuilder) return Fail("no menu renderer");
    std::thread scanner(scanParts, ProgressSink());
    // Joins on the early returns below as well. Destroying a thread that is still joinable would
    // end the program, and the scan writes to locals of this function that must outlive it.
    struct SJoin {
      std::thread& thread;
      ~SJoin() {
        if (thread.joinable()) thread.join();
      }
    } join{scanner};
    Status(kDVDStatusEncodingMenu);
    Progress(0);
    std::string error;
    if (!m_menuBuilder(*this, m_workFolder, [this](int percent) { Progress(percent); }, &menu, &error)) {
      return Fail("menu: " + error);
    }
    if (menu.pages.empty()) return Fail("menu: no page");
    Progress(100);
    Status(kDVDStatusWriting);
    Progress(0);
    // From here on scanned and scanError belong to this thread alone; the guard then finds nothing
    // left to join.
    scanner.join();
  } else {
    Status(kDVDStatusWriting);
    Progress(0);
    scanParts([this](int percent) { Progress(percent); });
  }
  // A stop also ends the scan with an error, so the flag decides which reason is given.
  if (!scanError.empty()) return Fail(m_stop ? "stopped" : scanError);
  std::string error;
  SDvdTitleSetInput input;
  input.ntsc = ntsc;
  input.width = lead.width;
  input.height = lead.height;
  input.aspectCode = lead.aspectCode;
  input.withMenu = withMenu;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < m_parts.size(); ++i) {
    // Parts, chapter frames, frame rates and paths are parallel lists: index i means the same part
    // in each, and the titles' part indexes refer to that order.
    input.parts.push_back(std::move(scanned[i]));
    input.chapterFrames.push_back(m_parts[i].chapterFrames);
    input.frameRates.push_back(m_parts[i].frameRate);
    paths.push_back(m_parts[i].path);
  }
  for (const SAuthoringTitle& title : m_titles) input.titleParts.push_back(title.parts);
  CDvdTitleSet titleSet;
  if (!titleSet.Plan(std::move(input), &error)) return Fail(error);

  // The menu's pages: a chain each in the manager's menu domain.
  CDvdTitleSet pages;
  SDvdManagerMenu managerMenu;
  std::vector<std::string> pagePaths;
  if (withMenu) {
    SDvdTitleSetInput pageInput;
    pageInput.ntsc = ntsc;
    pageInput.width = 720;
    pageInput.height = ntsc ? 480 : 576;
    for (std::size_t i = 0; i < menu.pages.size(); ++i) {
      SScannedPart page;
      if (!ScanDvdPart(menu.pages[i].path, ntsc ? 30000.0 / 1001 : 25.0, &m_stop, &page, &error)) {
        return Fail(m_stop ? "stopped" : "menu page " + std::to_string(i + 1) + ": " + error);
      }
      pageInput.parts.push_back(std::move(page));
      // Each page is planned as a title of its own with one part and one chapter, which keeps page
      // i at chain i of the plan.
      pageInput.chapterFrames.push_back({0});
      pageInput.frameRates.push_back(ntsc ? 30000.0 / 1001 : 25.0);
      pageInput.titleParts.push_back({static_cast<int>(i)});
      pageInput.highlights.push_back(menu.pages[i].highlight);
      pagePaths.push_back(menu.pages[i].path);
    }
    if (!pages.Plan(std::move(pageInput), &error)) return Fail("menu: " + error);
    managerMenu.pages = &pages;
    managerMenu.commandChains = menu.commandChains;
    std::copy(std::begin(menu.palette), std::end(menu.palette), std::begin(managerMenu.palette));
  }

  m_imagePath = FreeImagePath(label, ".iso");
  CDvdImageWriter writer;
  // The image holds plain pointers to the title set and, below, the manager menu; both are locals
  // that outlive the Write call.
  SDvdImageInput image{m_imagePath, DiscLabel(label), paths, &titleSet, nullptr, {}};
  if (withMenu) {
    image.menu = &managerMenu;
    image.menuPaths = pagePaths;
  }
  int lastPercent = 20;
  const auto copyProgress = [&](int percent) {
    // Maps the writer's 0 to 100 onto 20 to 99: 50 gives 20 + 39 = 59. Only a rise is passed on,
    // and the closing 100 comes from the callback below.
    const int scaled = 20 + percent * 79 / 100;
    if (scaled > lastPercent) Progress(lastPercent = scaled);
  };
  // Called once the VOBs are copied: it closes the writing step at 100 and opens the finalizing
  // step at 0.
  const bool written = writer.Write(image, &m_stop, copyProgress, [this] {
    Progress(100);
    Status(kDVDStatusFinalizing);
    Progress(0);
  }, &error);
  if (!written) {
    // The path was set before writing; clearing it keeps ImagePath from naming an image that was
    // not made.
    m_imagePath.clear();
    return Fail(m_stop ? "stopped" : error);
  }
  m_writerLog = "$ DVD-Video image " + image.imagePath + " (" + image.label + ")\n";
  for (const auto& file : writer.Files()) {
    m_writerLog += "VIDEO_TS/" + file.name + " at sector " + std::to_string(file.firstSector) + ", " +
                   std::to_string(file.bytes) + " bytes\n";
  }
  Progress(100);
  return true;
}

bool CDiscAuthoringJob::WriteVcd(const std::string& label) {
  Status(kDVDStatusWriting);
  Progress(0);
  const std::string cue = FreeImagePath(label, ".cue");
  // Cuts the four characters of ".cue", so both files share one base name, number included: "Trip
  // (2).cue" goes with "Trip (2).bin".
  const std::string bin = cue.substr(0, cue.size() - 4) + ".bin";
  std::vector<std::string> args = {"vcdimager", "-t", m_kind == kDVDKindSVCD ? "svcd" : "vcd2",
                                   "-l", DiscLabel(label), "-c", cue, "-b", bin};
  for (const auto& part : m_parts) args.push_back(part.path);
  if (m_tools.Run(args, m_workFolder) != 0) {
    // The tool may have left either file half written or not made it at all, so removal errors are
    // ignored.
    std::error_code ec;
    fs::remove(cue, ec);
    fs::remove(bin, ec);
    return Fail(m_tools.Stopped() ? "stopped" : "vcdimager failed");
  }
  m_imagePath = cue;
  Status(kDVDStatusFinalizing);
  Progress(100);
  return true;
}
