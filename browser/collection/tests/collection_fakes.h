/*
 * Lets a test drive a collection list and then compare the side effects as plain strings.
 * FakeStory logs deletes and moves before passing them on to the working in-memory track, so both
 * the log and the resulting clips can be checked. FakeContext selects the task through its type
 * field and lends out pointers to its two FakeDocument members, which are valid only as long as
 * the context itself.
 */
#pragma once
// Recording fakes of the storyboard, its settings, the disc documents and
// the task context, for the collection's tests.

#include <map>
#include <string>
#include <vector>

#include "browser/collection/collection_task_links.h"

namespace collection_test {

// The in-memory main track that also records its calls and answers video
// probes from a table by path.
class FakeStory : public CMemoryStoryProject {
 public:
  // Fails for a path without an entry in videos and leaves *info untouched; the second argument
  // plays no part.
  bool ProbeVideo(const std::string& path, std::int32_t, StoryVideoInfo* info) override {
    auto it = videos.find(path);
    if (it == videos.end()) return false;
    *info = it->second;
    return true;
  }
  void DeleteClip(int index) override {
    calls.push_back("delete " + std::to_string(index));
    CMemoryStoryProject::DeleteClip(index);
  }
  // Logs the indices in the order given: {1, 3} with target 3 becomes "move 1 3 to 3".
  void MoveClips(const std::vector<int>& indices, int target) override {
    std::string call = "move";
    for (int i : indices) call += " " + std::to_string(i);
    calls.push_back(call + " to " + std::to_string(target));
    CMemoryStoryProject::MoveClips(indices, target);
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const auto& e : GetElements()) paths.push_back(e.path);
    return paths;
  }
  std::map<std::string, StoryVideoInfo> videos;
  std::vector<std::string> calls;
};

class FakeSettings : public IStorySettings {
 public:
  std::int64_t GetImageDuration() const override { return duration; }
  std::int64_t duration = 5000;
};

class FakeDocument : public IDiscDocument {
 public:
  // The call is logged before the refusal check, so a refused file still shows in calls, but it
  // gets no id and does not advance lastId.
  HRESULT AddFile(int type, const std::string& path, std::uint32_t* id) override {
    calls.push_back("add " + std::to_string(type) + " " + path);
    if (refuse.count(path)) return kDiscDocumentDuplicate;
    *id = ++lastId;
    return S_OK;
  }
  HRESULT RemoveItem(int type, std::uint32_t id) override {
    calls.push_back("remove " + std::to_string(type) + " " + std::to_string(id));
    return S_OK;
  }
  HRESULT SetPictureSize(std::uint32_t id, int w, int h) override {
    calls.push_back("size " + std::to_string(id) + " " + std::to_string(w) + "x" + std::to_string(h));
    return S_OK;
  }
  HRESULT SetVideoInfo(std::uint32_t id, int w, int h, int rate, int bits) override {
    calls.push_back("video " + std::to_string(id) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                    std::to_string(rate) + " " + std::to_string(bits));
    return S_OK;
  }
  std::vector<std::string> calls;
  // Only the key counts: a path mapped to false is refused as well.
  std::map<std::string, bool> refuse;
  // Incremented before use, so the first accepted file gets id 1.
  std::uint32_t lastId = 0;
};

class FakeContext : public ICollectionTaskContext {
 public:
  int GetProjectType() const override { return type; }
  IDiscDocument* GetHighMatDocument() override { return &highMat; }
  IDiscDocument* GetMpvDocument() override { return &mpv; }
  bool GetPictureSize(std::int32_t, int* w, int* h) override {
    *w = 640;
    *h = 480;
    return true;
  }
  bool GetVideoFormat(const std::string&, int* w, int* h, int* rate, int* bits) override {
    *w = 720;
    *h = 576;
    *rate = 25;
    *bits = 24;
    return true;
  }
  int type = -1;
  FakeDocument highMat;
  FakeDocument mpv;
};

}  // namespace collection_test
