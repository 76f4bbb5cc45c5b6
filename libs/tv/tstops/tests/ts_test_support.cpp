/*
 * Builds test input and collects output for the parser: MakePes makes one PES, Packetize cuts it
 * into 188-byte transport packets, and a collecting parser copies each delivered buffer into
 * samples, which Join puts end to end. The remaining helpers move whole files to and from memory
 * and run an external program, which MakeFfmpegTs uses to obtain a real multiplexed stream.
 */
#include "libs/tv/tstops/tests/ts_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "libs/tv/tstops/pes_handler.h"

namespace strimbel_test {

bool CCollectingParser::GetOutputBuffer(std::uint8_t** data, std::size_t* size) {
  if (m_held || refuseBuffers) return false;
  // The buffer counts as taken until Deliver or DropOutputBuffer clears the flag, so a second
  // request in between is refused.
  m_held = true;
  *data = m_buffer.data();
  *size = m_buffer.size();
  return true;
}

HRESULT CCollectingParser::Deliver(std::size_t bytes) {
  if (!m_held) return E_FAIL;
  // Copies the bytes, since the same buffer is handed out again for the next request; bytes must
  // not exceed the buffer's 131,072.
  samples.emplace_back(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(bytes));
  m_held = false;
  return S_OK;
}

Bytes MakePes(std::uint8_t id, const Bytes& payload, std::int64_t pts, std::int64_t dts) {
  Bytes pes = {0x00, 0x00, 0x01, id, 0, 0, 0x80, 0x00, 0x00};
  if (pts >= 0) {
    pes[7] = dts >= 0 ? 0xC0 : 0x80;
    pes.resize(pes.size() + 5);
    CPesHandler::WriteStamp(pes.data() + 9, dts >= 0 ? 3 : 2, pts);
  }
  if (dts >= 0) {
    pes.resize(pes.size() + 5);
    CPesHandler::WriteStamp(pes.data() + 14, 1, dts);
  }
  // Must run before the payload is appended, so that it counts just the stamp bytes after the 9
  // fixed ones: 0 without stamps, 5 with a PTS, 10 with both.
  pes[8] = static_cast<std::uint8_t>(pes.size() - 9);
  pes.insert(pes.end(), payload.begin(), payload.end());
  // The length counts what follows the 6 leading bytes: a PTS and 100 payload bytes give 114 - 6 =
  // 108.
  const std::size_t length = pes.size() - 6;
  if (length <= 0xFFFF) {
    pes[4] = static_cast<std::uint8_t>(length >> 8);
    pes[5] = static_cast<std::uint8_t>(length);
  }
  return pes;
}

Bytes Packetize(std::uint16_t pid, const Bytes& pes, unsigned* counter) {
  Bytes ts;
  std::size_t at = 0;
  bool first = true;
  while (at < pes.size()) {
    const std::size_t left = pes.size() - at;
    std::uint8_t packet[188];
    packet[0] = 0x47;
    packet[1] = static_cast<std::uint8_t>((first ? 0x40 : 0) | ((pid >> 8) & 0x1F));
    packet[2] = static_cast<std::uint8_t>(pid);
    // The caller's counter runs on past 15 and is masked here, so a further call with it continues
    // the sequence.
    const unsigned cc = (*counter)++ & 0x0F;
    if (left >= 184) {
      packet[3] = static_cast<std::uint8_t>(0x10 | cc);
      std::memcpy(packet + 4, pes.data() + at, 184);
      at += 184;
    } else {
      packet[3] = static_cast<std::uint8_t>(0x30 | cc);
      // The length byte at offset 4 takes one of the 184 bytes. With 16 bytes left, adaptation is
      // 167 and the payload fills offsets 172 to 187; with 183 left it is 0, and neither flags nor
      // stuffing are written.
      const std::size_t adaptation = 183 - left;
      packet[4] = static_cast<std::uint8_t>(adaptation);
      if (adaptation > 0) {
        packet[5] = 0x00;
        std::memset(packet + 6, 0xFF, adaptation - 1);
      }
      std::memcpy(packet + 5 + adaptation, pes.data() + at, left);
      at += left;
    }
    ts.insert(ts.end(), packet, packet + 188);
    first = false;
  }
  return ts;
}

Bytes Join(const std::vector<Bytes>& samples) {
  Bytes all;
  for (const Bytes& s : samples) all.insert(all.end(), s.begin(), s.end());
  return all;
}

Bytes ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int RunTool(const std::string& program, const std::vector<std::string>& args) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (std::FILE* null = std::fopen("/dev/null", "w")) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    execvp(program.c_str(), argv.data());
    // Reached only when execvp fails; _exit ends the child without running the exit handlers or
    // flushing the stdio buffers it inherited from the parent.
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) < 0) return -1;
  // A signal death is mapped above 128, for example 137 for signal 9; -1 means that fork or
  // waitpid failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool MakeFfmpegTs(const std::filesystem::path& path, int seconds) {
  return RunTool("ffmpeg", {"-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000", "-f", "lavfi", "-i",
                        "sine=frequency=660:sample_rate=48000", "-t", std::to_string(seconds), "-map", "0:v", "-map",
                        "1:a", "-map", "2:a", "-c:v", "mpeg2video", "-bf", "2", "-b:v", "1500k", "-c:a:0", "mp2",
                        "-c:a:1", "ac3", "-ac", "2", "-streamid", "0:0x100", "-streamid", "1:0x101", "-streamid",
                        "2:0x102", "-f", "mpegts", path.string()}) == 0;
}

}  // namespace strimbel_test
