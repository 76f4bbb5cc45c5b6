#pragma once
// What the collection asks of the subsystems its lists mirror: the
// storyboard project of the DVD video task (its main track of clips and its
// settings), and the HighMAT and MPV documents of the current disc project.
// The storyboard editor and the burning side implement them; until they
// exist the manager keeps an empty in-memory main track
// (CMemoryStoryProject) and no disc document.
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

// The main track kept in memory until the storyboard editor provides the
// project: elements with their kind, path and library id.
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
  // No video can be read without the storyboard editor's media engine.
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
