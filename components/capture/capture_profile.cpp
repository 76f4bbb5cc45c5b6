/*
 * Turns the text of profile files into checked records and keeps the good ones as shared
 * CCaptureProfile objects. LoadProfiles lists a folder, sorts the paths, reads each file and hands
 * its text to ParseCaptureProfile; a file that fails gets a trace line and is passed over.
 * GetProfiles then picks from the kept profiles by kind, so it finds nothing until a load has
 * succeeded. The parser fills a local record and moves it out as its last step, so a failed parse
 * leaves the caller's record untouched.
 */
#include "components/capture/capture_profile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/win/trace_file.h"

namespace {

std::string_view TrimProfileSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A plain decimal number within [low, high]; no sign, no other characters.
bool ParseProfileNumber(std::string_view s, unsigned long long low, unsigned long long high,
                        unsigned long long* out) {
  // Twelve digits are far below the 64-bit limit, and the largest bound passed in, 4000000000, has
  // ten. Leading zeros count toward the twelve.
  if (s.empty() || s.size() > 12) return false;
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars stops at the first character that is no digit, so `end` has to be checked too:
  // "25fps" yields 25 with `end` at the 'f' and is refused.
  if (ec != std::errc() || end != s.data() + s.size() || value < low || value > high) return false;
  *out = value;
  return true;
}

}  // namespace

bool ParseCaptureProfile(std::string_view text, CaptureProfileData* out, std::string* error) {
  auto fail = [error](int line, const std::string& why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return false;
  };
  if (text.size() > kMaxCaptureProfileFileBytes) return fail(0, "file too large");
  // A UTF-8 byte order mark would otherwise become part of the first key, and "Name" would be
  // refused as unknown.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  CaptureProfileData data;
  std::set<std::string, std::less<>> seen;
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    std::size_t eol = text.find('\n');
    // With no newline left, `eol` is npos and substr takes the rest, so the last line needs no
    // line end. Trimming also drops the '\r' of CRLF files.
    std::string_view line = TrimProfileSpaces(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line.front() == '#') continue;
    // The first '=' splits the line, so a value may hold more of them: "Name=A=B" gives the name
    // "A=B".
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail(lineNumber, "no '='");
    std::string_view key = TrimProfileSpaces(line.substr(0, eq));
    std::string_view value = TrimProfileSpaces(line.substr(eq + 1));
    if (!seen.insert(std::string(key)).second) return fail(lineNumber, "key given twice: " + std::string(key));
    unsigned long long number = 0;
    if (key == "Name") {
      if (value.empty() || value.size() > 259) return fail(lineNumber, "bad name");
      data.name = value;
    } else if (key == "Kind") {
      // The range is exactly kProfileKindMpeg to kProfileKindAvi. Since 0 cannot be stored, a kind
      // of 0 after the loop means that the line was absent; Rate and Name work the same way.
      if (!ParseProfileNumber(value, 2, 3, &number)) return fail(lineNumber, "bad kind");
      data.kind = static_cast<int>(number);
    } else if (key == "Rate") {
      // The upper bound fits a 32-bit UINT (at most 4294967295), so the cast loses nothing.
      if (!ParseProfileNumber(value, 1, 4000000000ull, &number)) return fail(lineNumber, "bad rate");
      data.rate = static_cast<UINT>(number);
    } else if (key == "Codec") {
      if (value != "mjpeg" && value != "dvvideo" && value != "mpeg1video" && value != "mpeg2video") {
        return fail(lineNumber, "unknown codec");
      }
      data.codec = value;
    } else if (key == "Width" || key == "Height") {
      if (!ParseProfileNumber(value, 16, 4096, &number)) return fail(lineNumber, "bad size");
      (key == "Width" ? data.width : data.height) = static_cast<int>(number);
    } else if (key == "Audio") {
      if (value == "pcm") data.audio = ProfileAudio::kPcm;
      else if (value == "mpeg") data.audio = ProfileAudio::kMpeg;
      else if (value == "lpcm") data.audio = ProfileAudio::kLpcm;
      else if (value == "ac3") data.audio = ProfileAudio::kAc3;
      else return fail(lineNumber, "unknown audio");
    } else if (key == "TVSystems") {
      std::string_view rest = value;
      if (rest.empty()) return fail(lineNumber, "no TV system");
      while (true) {
        std::size_t comma = rest.find(',');
        // Items are trimmed, so "NTSC, PAL" sets both flags. A trailing comma leaves an empty
        // item, which is refused as an unknown system.
        std::string_view item = TrimProfileSpaces(rest.substr(0, comma));
        if (item == "NTSC") data.ntsc = true;
        else if (item == "PAL") data.pal = true;
        else return fail(lineNumber, "unknown TV system");
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
      }
    } else {
      return fail(lineNumber, "unknown key " + std::string(key));
    }
  }
  if (data.name.empty()) return fail(lineNumber, "no Name");
  if (data.kind == 0) return fail(lineNumber, "no Kind");
  if (data.rate == 0) return fail(lineNumber, "no Rate");
  // Both absent is accepted, as is a missing Codec, so users of a profile must cope with a zero
  // size and an empty codec.
  if ((data.width == 0) != (data.height == 0)) return fail(lineNumber, "Width without Height");
  *out = std::move(data);
  return true;
}

HRESULT CCaptureProfile::GetRate(UINT* rate) const {
  if (!rate) return E_POINTER;
  *rate = m_data.rate;
  return S_OK;
}

// An absent Audio line leaves the default kPcm, for which this and the next two queries all answer
// 0.
HRESULT CCaptureProfile::HasAC3Audio(int* yes) const {
  if (!yes) return E_POINTER;
  *yes = m_data.audio == ProfileAudio::kAc3;
  return S_OK;
}

HRESULT CCaptureProfile::HasLPCMAudio(int* yes) const {
  if (!yes) return E_POINTER;
  *yes = m_data.audio == ProfileAudio::kLpcm;
  return S_OK;
}

HRESULT CCaptureProfile::HasMpegAudio(int* yes) const {
  if (!yes) return E_POINTER;
  *yes = m_data.audio == ProfileAudio::kMpeg;
  return S_OK;
}

HRESULT CCaptureProfile::SupportsNTSC(int* yes) const {
  if (!yes) return E_POINTER;
  *yes = m_data.ntsc;
  return S_OK;
}

HRESULT CCaptureProfile::SupportsPAL(int* yes) const {
  if (!yes) return E_POINTER;
  *yes = m_data.pal;
  return S_OK;
}

HRESULT CProfileManager::LoadProfiles(const std::string& folder, int* count) {
  if (!count) return E_POINTER;
  *count = 0;
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".prf" && it->is_regular_file(ec)) files.push_back(it->path());
  }
  // Returning before the clear keeps the profiles of an earlier load when the folder cannot be
  // listed; the count is 0 all the same.
  if (ec) return E_FAIL;
  // Directory iteration has no defined order; sorting here fixes the order that GetProfiles later
  // hands out.
  std::sort(files.begin(), files.end());
  m_profiles.clear();
  for (const fs::path& file : files) {
    std::uintmax_t size = fs::file_size(file, ec);
    std::string why;
    CaptureProfileData data;
    if (ec || size > kMaxCaptureProfileFileBytes) {
      why = "cannot be read or too large";
    } else {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      if (!in.good() && !in.eof()) {
        why = "cannot be read";
      } else if (ParseCaptureProfile(text.str(), &data, &why)) {
        m_profiles.push_back(std::make_shared<CCaptureProfile>(std::move(data)));
        continue;
      }
    }
    WriteTrace(0, "capture profile %s skipped: %s\n", file.string().c_str(), why.c_str());
  }
  *count = static_cast<int>(m_profiles.size());
  return S_OK;
}

HRESULT CProfileManager::GetProfiles(int kind, std::vector<std::shared_ptr<CCaptureProfile>>* out) const {
  if (!out) return E_POINTER;
  if (kind != kProfileKindAvi && kind != kProfileKindMpeg) return E_INVALIDARG;
  // Cleared only once the arguments are accepted, so a refused kind leaves the caller's list
  // alone. The entries are shared, so they outlive a later LoadProfiles.
  out->clear();
  for (const auto& profile : m_profiles) {
    if (profile->Data().kind == kind) out->push_back(profile);
  }
  return S_OK;
}
