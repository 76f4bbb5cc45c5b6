#pragma once
// Source folders the audio CD copy tests make: WAV tone tracks (the tone
// of test_cd_image.h, so that any stretch is found in one place only;
// long tracks sparse, since planning reads headers only), MP3 files made
// by ffmpeg with an ID3v2 tag, WMA files by wmav2; the job made in this
// process with its notices gathered; ffprobe and the other tools' output.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "components/optical/tests/test_cd_image.h"
#include "idl/merrat.h"
#include "libs/copyengine/control/copy_notifier.h"

namespace audio_copy_test {

constexpr std::uint32_t kCdBytesPerSecond = 176400;

inline void PutLe32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}
inline void PutLe16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

// The sample bytes of track `tone` from frame `first` on, `bytes` long.
inline std::string ToneBytes(int tone, long first, std::size_t bytes) {
  std::string data(bytes, '\0');
  for (std::size_t at = 0; at + 4 <= bytes; at += 4) {
    const std::int16_t left = cd_test::ToneSample(tone, first + static_cast<long>(at / 4));
    const auto right = static_cast<std::int16_t>(-left / 2);
    data[at] = static_cast<char>(left);
    data[at + 1] = static_cast<char>(static_cast<std::uint16_t>(left) >> 8);
    data[at + 2] = static_cast<char>(right);
    data[at + 3] = static_cast<char>(static_cast<std::uint16_t>(right) >> 8);
  }
  return data;
}

struct WavSpec {
  double seconds = 1;
  int tone = 1;
  bool sparse = false;       // only the header written, the rest a hole
  bool listChunk = false;    // a LIST chunk between "fmt " and "data"
};

// A 44.1 kHz 16-bit stereo WAV file; the audio's byte count.
inline std::uint32_t WriteWav(const std::filesystem::path& path, const WavSpec& spec) {
  const auto dataSize = static_cast<std::uint32_t>(static_cast<std::uint64_t>(spec.seconds * 44100) * 4);
  std::string head = "RIFF";
  std::string list;
  if (spec.listChunk) {
    list = "LIST";
    PutLe32(list, 14);
    list += "INFOISFT";
    PutLe32(list, 2);
    list += "hi";
  }
  PutLe32(head, 36 + static_cast<std::uint32_t>(list.size()) + dataSize);
  head += "WAVEfmt ";
  PutLe32(head, 16);
  PutLe16(head, 1);
  PutLe16(head, 2);
  PutLe32(head, 44100);
  PutLe32(head, kCdBytesPerSecond);
  PutLe16(head, 4);
  PutLe16(head, 16);
  head += list;
  head += "data";
  PutLe32(head, dataSize);
  std::ofstream out(path, std::ios::binary);
  out << head;
  if (!spec.sparse) out << ToneBytes(spec.tone, 0, dataSize);
  out.close();
  if (spec.sparse) std::filesystem::resize_file(path, head.size() + dataSize);
  return dataSize;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Capture(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// An MP3 tone of `seconds` at `kbps` by ffmpeg and libmp3lame, which puts
// an ID3v2 tag in front.
inline bool MakeMp3(const std::filesystem::path& path, double seconds, int kbps) {
  const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=330:sample_rate=44100 -ac 2 -t " +
                              std::to_string(seconds) + " -c:a libmp3lame -b:a " + std::to_string(kbps) +
                              "k -metadata title=Tone " + Quoted(path);
  return std::system(command.c_str()) == 0;
}

inline bool MakeWma(const std::filesystem::path& path, double seconds) {
  const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=330:sample_rate=44100 -ac 2 -t " +
                              std::to_string(seconds) + " -c:a wmav2 -b:a 128k " + Quoted(path);
  return std::system(command.c_str()) == 0;
}

inline double ProbeSeconds(const std::filesystem::path& path) {
  return std::atof(
      Capture("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + Quoted(path)).c_str());
}

// The audio frames ffprobe reads from an MP3 file.
inline long Mp3Frames(const std::filesystem::path& path) {
  return std::atol(Capture("ffprobe -v error -select_streams a -count_packets -show_entries stream=nb_read_packets "
                           "-of default=nw=1:nk=1 " + Quoted(path)).c_str());
}

// The notices posted to windows, in order, through Poster().
struct Notice {
  std::uintptr_t window;
  std::uint32_t code;
  std::uint32_t value;
  bool operator==(const Notice&) const = default;
};

class NoticeLog {
 public:
  static NoticeLog& Get() {
    static NoticeLog log;
    return log;
  }
  void Add(const Notice& notice) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_notices.push_back(notice);
    }
    m_changed.notify_all();
  }
  // The codes posted to `window` so far.
  std::vector<std::uint32_t> Codes(std::uintptr_t window) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::uint32_t> codes;
    for (const Notice& n : m_notices) {
      if (n.window == window) codes.push_back(n.code);
    }
    return codes;
  }
  std::vector<Notice> Of(std::uintptr_t window) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Notice> found;
    for (const Notice& n : m_notices) {
      if (n.window == window) found.push_back(n);
    }
    return found;
  }
  // A poster for the job that adds to this log.
  static CopyNotifyPoster Poster() {
    return [](HWND window, UINT, WPARAM code, LPARAM value) {
      Get().Add({reinterpret_cast<std::uintptr_t>(window), static_cast<std::uint32_t>(code),
                 static_cast<std::uint32_t>(value)});
      return TRUE;
    };
  }
  // The first final code (3, 19, 20) posted to `window`; 0 when none
  // came within `bound`.
  std::uint32_t WaitFinal(std::uintptr_t window, std::chrono::seconds bound = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::uint32_t final = 0;
    m_changed.wait_for(lock, bound, [&] {
      for (const Notice& n : m_notices) {
        if (n.window == window && IsFinalCopyNotify(n.code)) {
          final = n.code;
          return true;
        }
      }
      return false;
    });
    return final;
  }
  // Waits until `window` has been posted `code`; false after `bound`.
  bool WaitFor(std::uintptr_t window, std::uint32_t code, std::chrono::seconds bound = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] {
      for (const Notice& n : m_notices) {
        if (n.window == window && n.code == code) return true;
      }
      return false;
    });
  }
  // Waits until `window` has been posted `code` `count` times; false when
  // a final code came first or after `bound`.
  bool WaitForNth(std::uintptr_t window, std::uint32_t code, std::size_t count,
                  std::chrono::seconds bound = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    bool reached = false;
    m_changed.wait_for(lock, bound, [&] {
      std::size_t seen = 0;
      for (const Notice& n : m_notices) {
        if (n.window != window) continue;
        if (n.code == code && ++seen == count) {
          reached = true;
          return true;
        }
        if (IsFinalCopyNotify(n.code)) return true;
      }
      return false;
    });
    return reached;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Notice> m_notices;
};

}  // namespace audio_copy_test
