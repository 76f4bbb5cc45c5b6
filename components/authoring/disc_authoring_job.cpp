#include "components/authoring/disc_authoring_job.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "components/authoring/elementary_remux.h"
#include "idl/dvd_author.h"
#include "imaging/settings/special_folders.h"

namespace fs = std::filesystem;

namespace {

std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A volume label as ISO 9660 and Video CD take it: up to 32 characters,
// upper-case letters, digits and underscores.
std::string DiscLabel(const std::string& label) {
  std::string out;
  for (char c : label) {
    if (out.size() >= 32) break;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
  }
  return out.empty() ? "DISC" : out;
}

}  // namespace

std::string DvdauthorTime(std::int64_t frame, double frameRate) {
  const double seconds = frameRate > 0 ? static_cast<double>(frame) / frameRate : 0;
  const auto millis = static_cast<std::int64_t>(std::llround(seconds * 1000));
  char text[40];
  std::snprintf(text, sizeof text, "%d:%02d:%02d.%03d", static_cast<int>(millis / 3600000),
                static_cast<int>(millis / 60000 % 60), static_cast<int>(millis / 1000 % 60),
                static_cast<int>(millis % 1000));
  return text;
}

int CDiscAuthoringJob::PresetOfKind(int kind) {
  switch (kind) {
    case kDVDKindPlusVR: return kDVDMuxPresetDVD;
    case kDVDKindMinusVR: return kDVDMuxPresetDVDVR;
    case kDVDKindVideo: return kDVDMuxPresetDVD;
    case kDVDKindSVCD: return kDVDMuxPresetSVCD;
    case kDVDKindVCD: return kDVDMuxPresetVCD;
    default: return -1;
  }
}

bool CDiscAuthoringJob::SetKind(int kind) {
  if (PresetOfKind(kind) < 0) return false;
  m_kind = kind;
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

std::string CDiscAuthoringJob::Trace() const { return m_error + "\n" + m_tools.Output(); }

CDiscAuthoringJob::CDiscAuthoringJob() = default;

CDiscAuthoringJob::~CDiscAuthoringJob() = default;

void CDiscAuthoringJob::Reset() {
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
  Reset();
  m_tools.Reset();
  m_error.clear();
  // No tool of this system writes the DVD-VR format.
  if (m_kind == kDVDKindMinusVR) return Fail("DVD-VR discs are not written");
  if (workFolder.empty()) return Fail("no working folder");
  std::error_code ec;
  fs::create_directories(workFolder, ec);
  if (!fs::is_directory(workFolder)) return Fail("cannot make " + workFolder);
  m_workFolder = workFolder;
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
    m_orphanData = true;
    return nullptr;
  }
  char name[32];
  std::snprintf(name, sizeof name, "part_%02zu.mpg", m_parts.size() + 1);
  m_remuxer =
      std::make_unique<CPartRemuxer>(RemuxLayoutOfPreset(MuxPreset()), (fs::path(m_workFolder) / name).string());
  return m_remuxer.get();
}

bool CDiscAuthoringJob::EndPart() {
  std::unique_ptr<CPartRemuxer> remuxer;
  {
    std::lock_guard<std::mutex> lock(m_dataLock);
    remuxer = std::move(m_remuxer);
    if (!remuxer && std::exchange(m_orphanData, false)) {
      m_nextChapters.clear();
      return Fail("no write begun");
    }
  }
  if (!remuxer) return true;
  std::string error;
  const CPartRemuxer::EResult result = remuxer->Finish(&error);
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
  part.frames = static_cast<std::int64_t>(remuxer->Pictures());
  // Chapter starts inside the part, ascending, the first at 0.
  std::vector<std::int64_t> starts = {0};
  for (std::int64_t f : chapters) {
    if (f > starts.back() && f < part.frames) starts.push_back(f);
  }
  part.chapterFrames = starts;
  m_parts.push_back(std::move(part));
  return true;
}

bool CDiscAuthoringJob::EndTitle(const std::string& name, std::vector<std::string> chapterNames) {
  if (!m_begun) return Fail("no write begun");
  if (!EndPart()) return false;
  if (m_partsInTitles >= m_parts.size()) return Fail("a title without a part");
  SAuthoringTitle title;
  title.name = name;
  for (std::size_t i = m_partsInTitles; i < m_parts.size(); ++i) title.parts.push_back(static_cast<int>(i));
  title.chapterNames = std::move(chapterNames);
  m_partsInTitles = m_parts.size();
  m_titles.push_back(std::move(title));
  return true;
}

void CDiscAuthoringJob::Stop() { m_tools.Stop(); }

std::string CDiscAuthoringJob::FreeImagePath(const std::string& label, const std::string& extension) const {
  const fs::path folder = m_imageFolder.empty() ? fs::path(GetDefaultOutputFolder()) : fs::path(m_imageFolder);
  std::string base = label.empty() ? std::string("Disc") : label;
  for (char& c : base) {
    if (c == '/') c = '_';
  }
  fs::path path = folder / (base + extension);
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

bool CDiscAuthoringJob::WriteDvd(const std::string& label) {
  const fs::path root = fs::path(m_workFolder) / "DVD";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root, ec);
  const bool ntsc = !m_parts.empty() && m_parts[0].frameRate > 26;
  std::string menus;
  if (!m_menuTheme.empty()) {
    if (!m_menuBuilder) return Fail("no menu renderer");
    Status(kDVDStatusEncodingMenu);
    Progress(0);
    std::string error;
    menus = m_menuBuilder(*this, m_workFolder, [this](int percent) { Progress(percent); }, &error);
    if (menus.empty()) return Fail("menu: " + error);
    Progress(100);
  }
  std::string xml = "<dvdauthor dest=\"" + XmlEscape(root.string()) + "\" jumppad=\"0\">\n";
  xml += "<vmgm>\n";
  if (!menus.empty()) {
    xml += "<fpc>jump vmgm menu 1;</fpc>\n";
    xml += menus;
  } else {
    // Without a menu the disc starts the first title; the format still
    // has to be named for the manager's (empty) menu domain.
    xml += "<fpc>jump title 1;</fpc>\n";
    xml += std::string("<menus><video format=\"") + (ntsc ? "ntsc" : "pal") + "\"/></menus>\n";
  }
  xml += "</vmgm>\n<titleset>\n<titles>\n";
  xml += std::string("<video format=\"") + (ntsc ? "ntsc" : "pal") + "\" aspect=\"4:3\"/>\n";
  xml += "<audio lang=\"en\"/>\n";
  for (std::size_t t = 0; t < m_titles.size(); ++t) {
    xml += "<pgc>\n";
    if (!menus.empty()) {
      // A chapter chosen in the menu arrives as its number in g1.
      int chapters = 0;
      for (int index : m_titles[t].parts) {
        chapters += static_cast<int>(m_parts[static_cast<std::size_t>(index)].chapterFrames.size());
      }
      std::string pre;
      for (int k = 2; k <= chapters; ++k) {
        pre += "if (g1 == " + std::to_string(k) + ") jump chapter " + std::to_string(k) + "; ";
      }
      if (!pre.empty()) xml += "<pre>" + pre + "</pre>\n";
    }
    for (int index : m_titles[t].parts) {
      const SAuthoringPart& part = m_parts[static_cast<std::size_t>(index)];
      std::string chapters;
      for (std::int64_t f : part.chapterFrames) {
        if (!chapters.empty()) chapters += ",";
        chapters += DvdauthorTime(f, part.frameRate);
      }
      xml += "<vob file=\"" + XmlEscape(part.path) + "\" chapters=\"" + chapters + "\"/>\n";
    }
    if (!menus.empty()) {
      xml += "<post>call vmgm menu 1;</post>\n";
    } else if (t + 1 < m_titles.size()) {
      xml += "<post>jump title " + std::to_string(t + 2) + ";</post>\n";
    } else {
      xml += "<post>exit;</post>\n";
    }
    xml += "</pgc>\n";
  }
  xml += "</titles>\n</titleset>\n</dvdauthor>\n";
  const fs::path xmlPath = fs::path(m_workFolder) / "dvdauthor.xml";
  {
    std::ofstream out(xmlPath);
    out << xml;
    if (!out) return Fail("cannot write " + xmlPath.string());
  }
  Status(kDVDStatusWriting);
  Progress(0);
  // dvdauthor tells how many MB of the parts it has written ("STAT: VOBU
  // n at mMB, ..."): the percent of the parts' size.
  std::uintmax_t totalMb = 0;
  std::error_code sizeError;
  for (const auto& part : m_parts) totalMb += fs::file_size(part.path, sizeError) / (1024 * 1024);
  std::uintmax_t doneMb = 0;
  int lastPercent = 0;
  const auto dvdauthorLine = [&](const std::string& line) {
    const auto at = line.find(" at ");
    if (line.rfind("STAT: VOBU", 0) != 0 || at == std::string::npos || totalMb == 0) return;
    const std::uintmax_t mb = std::strtoull(line.c_str() + at + 4, nullptr, 10);
    doneMb = std::max(doneMb, mb);
    const int percent = static_cast<int>(std::min<std::uintmax_t>(99, doneMb * 100 / totalMb));
    if (percent > lastPercent) Progress(lastPercent = percent);
  };
  if (m_tools.Run({"dvdauthor", "-x", xmlPath.string()}, m_workFolder, dvdauthorLine) != 0) {
    return Fail(m_tools.Stopped() ? "stopped" : "dvdauthor failed");
  }
  Progress(100);
  Status(kDVDStatusFinalizing);
  Progress(0);
  m_imagePath = FreeImagePath(label, ".iso");
  // genisoimage tells "nn.nn% done" as it writes.
  const auto genisoimageLine = [this](const std::string& line) {
    const auto at = line.find("% done");
    if (at == std::string::npos) return;
    const int percent = std::atoi(line.c_str());
    if (percent > 0 && percent < 100) Progress(percent);
  };
  if (m_tools.Run({"genisoimage", "-dvd-video", "-V", DiscLabel(label), "-o", m_imagePath, root.string()}, {},
                  genisoimageLine) != 0) {
    fs::remove(m_imagePath, ec);
    m_imagePath.clear();
    return Fail(m_tools.Stopped() ? "stopped" : "genisoimage failed");
  }
  Progress(100);
  return true;
}

bool CDiscAuthoringJob::WriteVcd(const std::string& label) {
  Status(kDVDStatusWriting);
  Progress(0);
  const std::string cue = FreeImagePath(label, ".cue");
  const std::string bin = cue.substr(0, cue.size() - 4) + ".bin";
  std::vector<std::string> args = {"vcdimager", "-t", m_kind == kDVDKindSVCD ? "svcd" : "vcd2",
                                   "-l", DiscLabel(label), "-c", cue, "-b", bin};
  for (const auto& part : m_parts) args.push_back(part.path);
  if (m_tools.Run(args, m_workFolder) != 0) {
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
