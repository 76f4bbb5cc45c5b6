/*
 * Keeps a process-wide table of models and one prepared picture per thread, and answers whether
 * that picture reaches a model's threshold. ObjectInit gives the handle, ObjectCheck2Init computes
 * the features, and ObjectCheck2 scores them with the model's kind and style. The features do not
 * depend on the model, so one preparation serves checks with different handles.
 */
#include "components/detect/object_detector.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "imaging/model/yuv_image.h"
#include "components/detect/scene_rules.h"

namespace {

struct Model {
  ESceneModel kind = ESceneModel::kFlower;
  int style = kSceneStyleWhole;
  int threshold = 0;
};

// Loaded models; handle h is slot h - 1, an empty slot a released handle.
struct ModelTable {
  std::mutex mutex;
  std::vector<std::optional<Model>> slots;
};

ModelTable& Models() {
  static ModelTable table;
  return table;
}

// Returns a copy, so callers use the model after the lock is gone, even if another thread releases
// the handle.
std::optional<Model> FindModel(ObjectHandle handle) {
  if (handle == 0) return std::nullopt;
  ModelTable& table = Models();
  std::lock_guard<std::mutex> lock(table.mutex);
  const std::size_t slot = handle - 1;
  if (slot >= table.slots.size()) return std::nullopt;
  return table.slots[slot];
}

// The picture prepared on this thread.
thread_local std::unique_ptr<SceneFeatures> t_prepared;

}  // namespace

ObjectHandle ObjectInit(const char* modelPath, int /*mode*/, int /*levels*/, int style, int threshold,
                        int /*option*/) {
  if (modelPath == nullptr || threshold < 0) return 0;
  const std::optional<ESceneModel> kind = SceneModelFromPath(modelPath);
  if (!kind) return 0;
  ModelTable& table = Models();
  std::lock_guard<std::mutex> lock(table.mutex);
  Model model{*kind, style == kSceneStyleTop ? kSceneStyleTop : kSceneStyleWhole, threshold};
  // The lowest free slot is reused: with handles 1, 2 and 3 given out and 2 released, the next
  // model gets 2. A released handle must therefore not be used again.
  for (std::size_t slot = 0; slot < table.slots.size(); ++slot) {
    if (!table.slots[slot]) {
      table.slots[slot] = model;
      return static_cast<ObjectHandle>(slot + 1);
    }
  }
  table.slots.emplace_back(model);
  return static_cast<ObjectHandle>(table.slots.size());
}

void ObjectCheck2Init(ObjectHandle handle, CYuvImage* picture) {
  // Dropped first, so a failed preparation cannot leave the previous picture to be checked.
  t_prepared.reset();
  if (picture == nullptr || !FindModel(handle)) return;
  auto features = std::make_unique<SceneFeatures>();
  if (ComputeSceneFeatures(*picture, *features)) t_prepared = std::move(features);
}

int ObjectCheck2(ObjectHandle handle, int /*mode*/) {
  if (!t_prepared) return 0;
  const std::optional<Model> model = FindModel(handle);
  if (!model) return 0;
  const SceneFeatureTable& table = model->style == kSceneStyleTop ? t_prepared->top : t_prepared->whole;
  // The threshold itself counts as reached: a score of 60 matches threshold 60.
  return ScoreSceneModel(model->kind, table) >= model->threshold ? 1 : 0;
}

void ObjectCheck2End() { t_prepared.reset(); }

void ObjectEnd(ObjectHandle handle) {
  if (handle == 0) return;
  ModelTable& table = Models();
  std::lock_guard<std::mutex> lock(table.mutex);
  const std::size_t slot = handle - 1;
  // The slot is emptied, not erased, because erasing would shift the handles behind it.
  if (slot < table.slots.size()) table.slots[slot].reset();
}
