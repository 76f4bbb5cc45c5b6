#pragma once
// The work of the authoring filter, without the component layer: the disc
// kind, the parts as they arrive (elementary streams collected, then
// remultiplexed into a part file of the kind), their chapters and titles,
// and the final write: a DVD-Video image written here (the parts, the menu
// pages, the information files and the file system, `CDvdImageWriter`),
// or a Video CD / Super Video CD image (.cue/.bin) through vcdimager with a
// track per part.
//
// One write at a time. The pins' threads append data; the write calls come
// from the caller's write threads; Stop may come from any thread and ends a
// running tool or the image writer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/authoring/tool_process.h"

class CPartRemuxer;

struct SAuthoringTitle {
  std::string name;
  std::vector<int> parts;  // indexes into the parts
  std::vector<std::string> chapterNames;
};

struct SAuthoringPart {
  std::string path;                // the remultiplexed part file
  std::vector<std::int64_t> chapterFrames;
  std::int64_t frames = 0;
  double frameRate = 0;
  int width = 0, height = 0;
  int aspectCode = 2;  // the sequence header's: 2 4:3, 3 16:9
};

class CDiscAuthoringJob {
 public:
  CDiscAuthoringJob();
  ~CDiscAuthoringJob();
  CDiscAuthoringJob(const CDiscAuthoringJob&) = delete;
  CDiscAuthoringJob& operator=(const CDiscAuthoringJob&) = delete;

  using StatusSink = std::function<void(int code)>;
  using ProgressSink = std::function<void(int percent)>;

  // 1 DVD+VR, 2 DVD-VR, 3 DVD-Video, 4 SVCD, 5 VCD; false for others.
  bool SetKind(int kind);
  int Kind() const { return m_kind; }
  // The mux preset of the kind (4, 8, 4, 3, 1).
  static int PresetOfKind(int kind);
  // A preset that replaces the kind's for the parts (until the next
  // SetKind); 1, 3, 4 or 8, else false.
  bool SetMuxPreset(int preset);
  int MuxPreset() const { return m_muxPreset > 0 ? m_muxPreset : PresetOfKind(m_kind); }

  // Where the disc image goes (default: the documents folder).
  void SetImageFolder(std::string folder) { m_imageFolder = std::move(folder); }
  const std::string& ImageFolder() const { return m_imageFolder; }

  // Starts a write: forgets earlier parts, makes the working folder. False
  // with the reason in LastError() when the kind cannot be written here
  // (DVD-VR) or the folder cannot be made.
  bool Begin(const std::string& workFolder, const std::string& menuTheme, StatusSink status, ProgressSink progress);
  bool Begun() const { return m_begun; }

  // The chapter starts (frame numbers) of the next part.
  void SetChapterFrames(std::vector<std::int64_t> frames);
  // Elementary stream data of the current part (pins' threads): it is
  // remultiplexed into the next part file as it comes.
  void AddVideo(const std::uint8_t* bytes, std::size_t size);
  void AddAudio(const std::uint8_t* bytes, std::size_t size);
  // Ends the current part and waits for its file; nothing to do without
  // video. False on a failed remultiplex.
  bool EndPart();
  // Ends a title: the parts since the last title (ending a part still open).
  bool EndTitle(const std::string& name, std::vector<std::string> chapterNames);
  // Writes the disc image; `discTitle` names the disc for the menu. The
  // image's path is in ImagePath().
  bool FinalWrite(const std::string& volumeLabel, const std::string& discTitle);
  // Ends a running tool or the image writer (at its next block); the
  // write then fails. Any thread.
  void Stop();
  // Forgets everything (parts, titles); the part files are left.
  void Reset();

  const std::vector<SAuthoringPart>& Parts() const { return m_parts; }
  const std::vector<SAuthoringTitle>& Titles() const { return m_titles; }
  const std::string& ImagePath() const { return m_imagePath; }
  const std::string& LastError() const { return m_error; }
  // The last failure, what the image writer did (its files and their
  // places) and the tools' commands and output so far.
  std::string Trace() const;

  // The menu step: renders the menu pages for the titles into page VOBs in
  // `folder` (percents to `progress`) and fills `menu`; false with the
  // reason in `error`. Set by the filter (it owns the frame decoder and
  // renderer).
  struct SMenuPage {
    std::string path;                     // the page's VOB (still and subpicture)
    std::vector<std::uint8_t> highlight;  // its PCI highlight bytes
  };
  struct SMenu {
    std::vector<SMenuPage> pages;  // the manager's chains 1..n
    // The chains after the pages: commands alone (8 bytes each).
    std::vector<std::vector<std::uint8_t>> commandChains;
    std::uint32_t palette[16] = {};  // Y Cr Cb
  };
  using MenuBuilder = std::function<bool(const CDiscAuthoringJob& job, const std::string& folder,
                                         const ProgressSink& progress, SMenu* menu, std::string* error)>;
  void SetMenuBuilder(MenuBuilder builder) { m_menuBuilder = std::move(builder); }
  const std::string& MenuTheme() const { return m_menuTheme; }
  const std::string& WorkFolder() const { return m_workFolder; }
  const std::string& DiscTitle() const { return m_discTitle; }

 private:
  bool Fail(const std::string& text);
  // The current part's remultiplexer, made at its first bytes (under
  // m_dataLock); null while no write is begun.
  CPartRemuxer* PartRemuxer();
  bool WriteDvd(const std::string& label);
  bool WriteVcd(const std::string& label);
  std::string FreeImagePath(const std::string& label, const std::string& extension) const;
  void Status(int code);
  void Progress(int percent);

  int m_kind = 3;
  int m_muxPreset = 0;
  bool m_begun = false;
  std::string m_workFolder, m_menuTheme, m_imageFolder, m_imagePath, m_error, m_discTitle;
  StatusSink m_status;
  ProgressSink m_progress;
  MenuBuilder m_menuBuilder;
  // Guards the part being received and the list of parts.
  std::mutex m_dataLock;
  std::unique_ptr<CPartRemuxer> m_remuxer;
  // Data came while no write was begun: the part fails.
  bool m_orphanData = false;
  std::vector<std::int64_t> m_nextChapters;
  std::vector<SAuthoringPart> m_parts;
  std::vector<SAuthoringTitle> m_titles;
  std::size_t m_partsInTitles = 0;
  CToolProcess m_tools;
  std::atomic<bool> m_stop{false};
  // What the image writer did (its files and places), for the trace.
  std::string m_writerLog;
};
