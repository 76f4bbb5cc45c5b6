/*
 * Lets the collection's windows run without a real library or dialogs: a test fills in media
 * facts, selections and prompt answers, then reads back what the windows asked or reported.
 * FakeHost owns the context, the manager built on it and the FakeMedia, and hands out references
 * to the last two. Prompts, notices and questions all go into one list, which keeps their order.
 */
#pragma once
// A recording host of the collection's windows over a fake library: media
// facts by id, missing media, thumbnails of one colour, prompt answers by
// text, the drag flags and the library selection set by the test.

#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include "browser/collection/collection_host.h"
#include "browser/collection/collection_item.h"
#include "browser/collection/collection_manager.h"
#include "browser/collection/tests/collection_fakes.h"
#include "imaging/model/image_buffer.h"
#include "imaging/model/image_fill.h"

namespace collection_test {

class FakeMedia : public ICollectionMedia {
 public:
  std::int32_t GetMediaKind(std::int32_t id) override {
    auto it = facts.find(id);
    // An unknown id gets 255, the kind a new CCollectionItem starts with.
    return it == facts.end() ? 255 : it->second.kind;
  }
  // An id in noItem fails here even if it has facts, while its kind and path can still be read.
  bool GetMediaFacts(std::int32_t id, CollectionMediaFacts* out) override {
    auto it = facts.find(id);
    if (it == facts.end() || noItem.count(id)) return false;
    *out = it->second;
    return true;
  }
  std::string GetMediaPath(std::int32_t id) override {
    auto it = facts.find(id);
    return it == facts.end() ? std::string() : it->second.path;
  }
  bool CheckMissing(std::int32_t id) override { return missing.count(id) != 0; }
  int GetViewSource() override { return viewSource; }
  // Ignores the requested size and returns a 60 x 50 image owned by the caller. The missing flag
  // is set before the early return, so it is valid even when no image comes back.
  std::unique_ptr<CBaseImage> GetItemThumbnail(const CCollectionItem& item, int, int, bool* isMissing) override {
    *isMissing = missing.count(item.libraryId) != 0;
    if (noThumbnail.count(item.libraryId)) return nullptr;
    auto image = std::make_unique<CImageBuffer>(60, 50, 32);
    FillImageRect(*image, 0, 0, 60, 50, thumbnailPixel);
    return image;
  }

  // Media: a picture (kind 0) or video (1) with its path.
  void Add(std::int32_t id, int kind, const std::string& path, std::uint32_t size = 1000, int type = 1, int w = 640,
           int h = 480, std::int64_t durationMs = 10000) {
    // Adding an id again replaces its earlier facts.
    facts[id] = CollectionMediaFacts{path, kind, size, type, w, h, durationMs};
  }

  std::map<std::int32_t, CollectionMediaFacts> facts;
  std::set<std::int32_t> missing;
  std::set<std::int32_t> noItem;
  std::set<std::int32_t> noThumbnail;
  int viewSource = 0;
  DWORD thumbnailPixel = 0x00336699;
};

class FakeHost : public ICollectionHost {
 public:
  // The null arguments give the manager its in-memory track and no settings. The context must stay
  // declared before the manager, which receives its address here.
  FakeHost() : manager(&context, nullptr, nullptr) {}

  int GetProjectType() const override { return context.type; }
  int GetCurrentModule() const override { return module; }
  CCollectionManager& GetCollectionManager() override { return manager; }
  ICollectionMedia& GetMedia() override { return media; }
  void ClearViewSelection() override { ++viewSelectionClears; }
  void UpdateToolbarForSelection(const std::vector<std::int32_t>& ids) override { toolbarUpdates.push_back(ids); }
  std::vector<std::int32_t> GetLibrarySelection() override { return librarySelection; }
  // The first entry of the selection is a count, as in {2, 30, 31}, so a lone entry means that
  // nothing is selected.
  bool HasLibrarySelection() override { return librarySelection.size() > 1; }
  void ReportMissingMedia(std::vector<std::int32_t> ids) override { missingReports.push_back(std::move(ids)); }
  bool IsDragFlagSet(BrowserDragKind kind) const override { return flags.count(kind) != 0; }
  // Looks for ".dat" anywhere in the path, so a folder name containing it is refused too.
  bool IsSupportedDropFile(const std::string& path) const override { return path.find(".dat") == std::string::npos; }
  int ShowPrompt(CWindow*, UINT textId, const std::string& path) override {
    prompts.push_back(std::to_string(textId) + (path.empty() ? "" : " " + path));
    // With no answers queued a prompt counts as confirmed, so tests queue one only where the reply
    // matters.
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowInformation(CWindow*, UINT textId) override { prompts.push_back("info " + std::to_string(textId)); }
  int AskQuestion(CWindow*, UINT textId) override {
    prompts.push_back("ask " + std::to_string(textId));
    return questionAnswer;
  }
  bool ChooseProjectFile(CWindow*, std::string* path) override {
    // An empty chosenFile plays the cancelled dialog and leaves *path alone.
    if (chosenFile.empty()) return false;
    *path = chosenFile;
    return true;
  }
  void Beep() override { ++beeps; }
  void EnableCollectionDelete(bool enable) override { deleteEnabled.push_back(enable); }
  int OpenCollectionFile(const std::string& path) override {
    opened.push_back(path);
    return 1;
  }

  FakeContext context;
  CCollectionManager manager;
  FakeMedia media;
  int module = 0;
  int viewSelectionClears = 0;
  std::vector<std::vector<std::int32_t>> toolbarUpdates;
  std::vector<std::int32_t> librarySelection;
  std::vector<std::vector<std::int32_t>> missingReports;
  std::set<BrowserDragKind> flags;
  std::vector<std::string> prompts;
  // Used up from the front, one for each ShowPrompt call; AskQuestion replies with questionAnswer
  // instead.
  std::deque<int> answers;
  int questionAnswer = IDYES;
  std::string chosenFile;
  int beeps = 0;
  std::vector<bool> deleteEnabled;
  std::vector<std::string> opened;
};

}  // namespace collection_test
