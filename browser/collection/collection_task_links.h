#pragma once
// What the collection asks of the subsystems its lists mirror: the
// storyboard project of the DVD video task (its main track of clips and its
// settings), and the HighMAT and MPV documents of the current disc project.
// The storyboard model and the burning side implement them; the program
// hands the storyboard's project to the manager, and there is no disc
// document yet. CMemoryStoryProject is a main track kept in memory: the
// tests' stand-in, and the manager's when it is given no project.
//
// UI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

// Kinds of the elements of the storyboard's main track.
inline constexpr int kStoryElementVideo = 1;
inline constexpr int kStoryElementPicture = 2;
inline constexpr int kStoryElementText = 4;

// What the storyboard knows of a video before it makes a clip of it.
struct StoryVideoInfo {
  // The media's duration and the clip's, in milliseconds.
  std::int64_t durationMs = 0;
  // Frames per second; 0 or below: the media gave none.
  double frameRate = 0;
};

// What the clip information dialogs read of a storyboard element.
struct StoryElementTiming {
  std::uint32_t startMs = 0;
  std::uint32_t durationMs = 0;
};

// A video clip's trim: in point, trimmed length and full source length (0
// when unknown).
struct StoryClipTrim {
  std::uint32_t inPointMs = 0;
  std::uint32_t lengthMs = 0;
  std::uint32_t sourceLengthMs = 0;
};

struct StoryPictureClipInfo {
  std::string path;
  std::int64_t sizeBytes = 0;
  // 0 BMP, 1 JPEG, 4 TGA, 5 PCX, 16 GIF, 17 PNG, 18 TIFF.
  int imageType = -1;
  int width = 0;
  int height = 0;
};

struct StoryVideoClipInfo {
  std::string path;
  std::int64_t sizeBytes = 0;
  std::uint32_t sourceLengthMs = 0;
  // 256 MPEG, 257 AVI, 258 WMV, 259 ASF, 289 QuickTime.
  int typeCode = 0;
  int width = 0;
  int height = 0;
  double frameRate = 0;
  // 1 AC3, 2 MPEG, 3 PCM.
  int audioFormat = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  int channels = 0;
  // MPEG streams: 1 MPEG-2, 2 MPEG-1.
  int mpegVariant = 0;
  // The clip's media id is a video scene.
  bool isScene = false;
};

class IStoryProject {
 public:
  virtual ~IStoryProject() = default;
  // Elements of the main track (every kind).
  virtual int GetClipCount() const = 0;
  // The kind of the main track's element at the index; -1 past the end.
  virtual int GetElementKind(int index) const = 0;
  // One output frame interval in milliseconds.
  virtual std::int64_t GetFrameInterval() const = 0;
  // A picture clip of the given duration at the index of the main track
  // (an index at or past the count appends).
  virtual void InsertPictureClip(int index, const std::string& path, std::int32_t libraryId,
                                 std::int64_t durationMs) = 0;
  // Opens the video for a clip; false when it cannot be read.
  virtual bool ProbeVideo(const std::string& path, std::int32_t libraryId, StoryVideoInfo* info) = 0;
  virtual void InsertVideoClip(int index, const std::string& path, std::int32_t libraryId,
                               std::int64_t durationMs) = 0;
  virtual void DeleteClip(int index) = 0;
  // Moves the clips at the indices (ascending) before the target element.
  virtual void MoveClips(const std::vector<int>& indices, int target) = 0;
  virtual void Clear() = 0;
  // Drops the clips whose files are missing; the library ids of the clips
  // left, in order.
  virtual std::vector<std::int32_t> RemoveMissingClips() = 0;

  // ---- for the storyboard clip information dialogs (defaults: nothing there) ----
  // Start on the timeline and duration of the main track's element (ms);
  // false past the end.
  virtual bool GetElementTiming(int /*index*/, StoryElementTiming* /*timing*/) const { return false; }
  // The clip's name ("Title Clip" for a text clip) and frame rate.
  virtual std::string GetClipName(int /*index*/) const { return {}; }
  virtual double GetClipFrameRate(int /*index*/) const { return 25.0; }
  // The shortest the clip may become: the transitions into and out of it,
  // at least twice the engine's shortest transition.
  virtual std::uint32_t GetMinClipDuration(int /*index*/) const { return 0; }
  virtual std::uint32_t GetMinTransitionLength() const { return 0; }
  // The index on the transition track of the transition leading into or
  // out of the clip; -1 when there is none.
  virtual int GetInTransition(int /*index*/) const { return -1; }
  virtual int GetOutTransition(int /*index*/) const { return -1; }
  // The transition's type (0-58) and timing; false when there is none.
  virtual bool GetTransitionInfo(int /*transition*/, int* /*type*/, StoryElementTiming* /*timing*/) const {
    return false;
  }
  // The shortest and longest the transition may be between its two clips;
  // false when they cannot be had.
  virtual bool GetTransitionLimits(int /*transition*/, std::uint32_t* /*minimum*/, std::uint32_t* /*maximum*/) const {
    return false;
  }
  virtual void SetTransitionDuration(int /*transition*/, std::uint32_t /*durationMs*/) {}
  // Trims the clip to in..out (ms of its source); false when refused.
  virtual bool TrimClip(int /*index*/, std::uint32_t /*inPoint*/, std::uint32_t /*outPoint*/) { return false; }
  virtual bool GetClipTrim(int /*index*/, StoryClipTrim* /*trim*/) const { return false; }
  // The title's style (0-36) and the effect's type (0-22) of the element;
  // -1 when it has none.
  virtual int GetElementTitleStyle(int /*index*/) const { return -1; }
  virtual int GetElementEffect(int /*index*/) const { return -1; }
  virtual bool GetPictureClipInfo(int /*index*/, StoryPictureClipInfo* /*info*/) const { return false; }
  virtual bool GetVideoClipInfo(int /*index*/, StoryVideoClipInfo* /*info*/) const { return false; }
  // The project's change flag.
  virtual void SetModified(bool /*modified*/) {}
};

// The storyboard strip view the clip dialogs work for: its project, its
// scroll position and the editor's preview panel.
class IStoryStripView {
 public:
  virtual ~IStoryStripView() = default;
  virtual IStoryProject* GetStoryProject() = 0;
  // Scrolls to the current position again.
  virtual void RefreshScroll() {}
  // The preview panel (when there is one) shows the position: its slider
  // updated, a seek, the slider redrawn.
  virtual void RefreshPreview(std::uint32_t /*positionMs*/) {}
};

// The storyboard's settings: ImgDuration of section ProjSetting.
class IStorySettings {
 public:
  virtual ~IStorySettings() = default;
  virtual std::int64_t GetImageDuration() const = 0;
};

// A disc project's HighMAT or MPV document.
class IDiscDocument {
 public:
  virtual ~IDiscDocument() = default;
  // Adds a file of the item type (HighMAT: 3 picture, 4 video; MPV list
  // kind: 0 photo, 2 video); its entry's id goes to *id. Negative: refused
  // (0x80042337 for a file already in the document).
  virtual HRESULT AddFile(int type, const std::string& path, std::uint32_t* id) = 0;
  virtual HRESULT RemoveItem(int type, std::uint32_t id) = 0;
  virtual HRESULT SetPictureSize(std::uint32_t id, int width, int height) = 0;
  virtual HRESULT SetVideoInfo(std::uint32_t id, int width, int height, int frameRate, int bitsPerSample) = 0;
};

// The HighMAT document's refusal of a file it holds already.
inline constexpr HRESULT kDiscDocumentDuplicate = static_cast<HRESULT>(0x80042337);

// The task the collection serves and the facts its lists need for the disc
// documents.
class ICollectionTaskContext {
 public:
  virtual ~ICollectionTaskContext() = default;
  virtual int GetProjectType() const = 0;
  // The current disc project's documents; null when none.
  virtual IDiscDocument* GetHighMatDocument() { return nullptr; }
  virtual IDiscDocument* GetMpvDocument() { return nullptr; }
  // The library's picture size of the media; false when unknown.
  virtual bool GetPictureSize(std::int32_t /*libraryId*/, int* /*width*/, int* /*height*/) { return false; }
  // The output format of a video file: size, whole frame rate, bits per
  // sample; false when it cannot be opened.
  virtual bool GetVideoFormat(const std::string& /*path*/, int* /*width*/, int* /*height*/, int* /*frameRate*/,
                              int* /*bitsPerSample*/) {
    return false;
  }
};

// A main track kept in memory: elements with their kind, path and library
// id (no video can be opened, so videos get no clip).
class CMemoryStoryProject : public IStoryProject {
 public:
  struct Element {
    int kind = kStoryElementPicture;
    std::string path;
    std::int32_t libraryId = -1;
    std::int64_t durationMs = 0;
  };

  int GetClipCount() const override { return static_cast<int>(m_elements.size()); }
  int GetElementKind(int index) const override;
  // 40 ms: the PAL frame.
  std::int64_t GetFrameInterval() const override { return 40; }
  void InsertPictureClip(int index, const std::string& path, std::int32_t libraryId,
                         std::int64_t durationMs) override;
  // This stand-in opens no video.
  bool ProbeVideo(const std::string&, std::int32_t, StoryVideoInfo*) override { return false; }
  void InsertVideoClip(int index, const std::string& path, std::int32_t libraryId,
                       std::int64_t durationMs) override;
  void DeleteClip(int index) override;
  void MoveClips(const std::vector<int>& indices, int target) override;
  void Clear() override { m_elements.clear(); }
  std::vector<std::int32_t> RemoveMissingClips() override;

  const std::vector<Element>& GetElements() const { return m_elements; }
  std::vector<Element>& Elements() { return m_elements; }

 private:
  void Insert(int index, Element element);
  std::vector<Element> m_elements;
};
