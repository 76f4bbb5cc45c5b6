/*
 * Tells which wanted scene a picture shows by asking one trained model per scene, through a
 * replaceable detector. The models are loaded on construction and their handles kept, with 0
 * standing for a model that is not available. Classify prepares the picture once, tries the models
 * in a fixed order and stops at the first match. Close gives the handles back.
 */
#include "library/recognition/scene_classifier.h"

#include "components/detect/object_detector.h"
#include "platform/win/module_path.h"

namespace {

struct ModelArguments {
  const char* file;
  int mode;
  int levels;
  int style;
  int threshold;
  int option;
};

// In the order of CSceneClassifier::Model.
constexpr ModelArguments kModels[CSceneClassifier::kModelCount] = {
    {"flower.dat", 1, 2, 0, 70, 1}, {"sky.dat", 1, 3, 1, 90, 1},    {"room.dat", 1, 3, 0, 30, 1},
    {"lawn.dat", 1, 3, 0, 60, 1},   {"beach.dat", 1, 3, 0, 100, 1},
};

struct SceneTest {
  CSceneClassifier::Model model;
  int bit;
};

// The order settles ties: a picture that both the lawn and the sky model would accept is reported
// as lawn when both are wanted.
constexpr SceneTest kTestOrder[] = {
    {CSceneClassifier::kModelLawn, kSceneBitLawn},   {CSceneClassifier::kModelFlower, kSceneBitFlower},
    {CSceneClassifier::kModelBeach, kSceneBitBeach}, {CSceneClassifier::kModelSky, kSceneBitSky},
    {CSceneClassifier::kModelRoom, kSceneBitRoom},
};

// Forwards each call to the platform's Object functions, so the classifier itself depends only on
// the interface.
class CPlatformObjectDetector : public IObjectDetector {
 public:
  std::uint32_t Init(const std::string& modelPath, int mode, int levels, int style, int threshold,
                     int option) override {
    return ObjectInit(modelPath.c_str(), mode, levels, style, threshold, option);
  }
  void CheckInit(std::uint32_t handle, CYuvImage& picture) override { ObjectCheck2Init(handle, &picture); }
  int Check(std::uint32_t handle, int mode) override { return ObjectCheck2(handle, mode); }
  void CheckEnd() override { ObjectCheck2End(); }
  void End(std::uint32_t handle) override { ObjectEnd(handle); }
};

}  // namespace

std::unique_ptr<IObjectDetector> MakePlatformObjectDetector() {
  return std::make_unique<CPlatformObjectDetector>();
}

CSceneClassifier::CSceneClassifier()
    : CSceneClassifier(MakePlatformObjectDetector(), PathJoin(GetProgramFolder(), kSceneModelFolderName)) {}

CSceneClassifier::CSceneClassifier(std::unique_ptr<IObjectDetector> detector, const std::string& modelFolder)
    : m_detector(std::move(detector)), m_modelFolder(modelFolder) {
  LoadModels();
}

CSceneClassifier::~CSceneClassifier() { Close(); }

void CSceneClassifier::LoadModels() {
  if (!m_detector) return;
  for (int model = 0; model < kModelCount; ++model) {
    const ModelArguments& args = kModels[model];
    m_handles[static_cast<std::size_t>(model)] = m_detector->Init(
        PathJoin(m_modelFolder, args.file), args.mode, args.levels, args.style, args.threshold, args.option);
  }
}

int CSceneClassifier::Classify(CYuvImage& picture, int wanted) {
  if (!m_detector) return kSceneNoMatch;
  // The picture is prepared with the lawn handle, or the first one loaded.
  std::uint32_t prepare = m_handles[kModelLawn];
  // The loop stops at the first handle that is not 0, and does not run at all when lawn is loaded.
  for (int model = 0; prepare == 0 && model < kModelCount; ++model) prepare = m_handles[static_cast<std::size_t>(model)];
  if (prepare == 0) return kSceneNoMatch;
  m_detector->CheckInit(prepare, picture);
  int result = kSceneNoMatch;
  for (const SceneTest& test : kTestOrder) {
    const std::uint32_t handle = m_handles[test.model];
    if ((wanted & test.bit) == 0 || handle == 0) continue;
    if (m_detector->Check(handle, 1) != 0) {
      result = test.bit;
      // Leaving the loop instead of returning lets CheckEnd close what CheckInit began on a match
      // too.
      break;
    }
  }
  m_detector->CheckEnd();
  return result;
}

void CSceneClassifier::Close() {
  for (std::uint32_t& handle : m_handles) {
    if (handle != 0 && m_detector) m_detector->End(handle);
    // Zeroing the handle makes a second Close harmless, as when the owner closes the classifier
    // and the destructor then does so again.
    handle = 0;
  }
}
