#pragma once
// CSceneClassifier: asks the object detector whether a picture shows a
// lawn, flowers, a beach, the sky or a room.
//
// Five models are loaded from the folder "DAT" beside the program, in this
// order, with these arguments after the path:
//
// | model  | file       | arguments                        | result bit |
// |--------|------------|----------------------------------|------------|
// | flower | flower.dat | 1, 2, style 0, threshold 70, 1   | 32         |
// | sky    | sky.dat    | 1, 3, style 1, threshold 90, 1   | 4          |
// | room   | room.dat   | 1, 3, style 0, threshold 30, 1   | 64         |
// | lawn   | lawn.dat   | 1, 3, style 0, threshold 60, 1   | 8          |
// | beach  | beach.dat  | 1, 3, style 0, threshold 100, 1  | 16         |
//
// A model that fails to load keeps the handle 0 and is never tested; the
// detector is never handed a handle of 0.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CYuvImage;

// Result bits of the scenes, also the wanted bits of Classify.
inline constexpr int kSceneBitSky = 4;
inline constexpr int kSceneBitLawn = 8;
inline constexpr int kSceneBitBeach = 16;
inline constexpr int kSceneBitFlower = 32;
inline constexpr int kSceneBitRoom = 64;
inline constexpr int kSceneBitsAll =
    kSceneBitSky | kSceneBitLawn | kSceneBitBeach | kSceneBitFlower | kSceneBitRoom;
// Classify's answer when no wanted scene matches.
inline constexpr int kSceneNoMatch = 255;
// The folder of the model files beside the program.
inline constexpr char kSceneModelFolderName[] = "DAT";

// The object detector's five calls.
class IObjectDetector {
 public:
  virtual ~IObjectDetector() = default;
  // A handle, 0 when the model cannot be loaded.
  virtual std::uint32_t Init(const std::string& modelPath, int mode, int levels, int style, int threshold,
                             int option) = 0;
  virtual void CheckInit(std::uint32_t handle, CYuvImage& picture) = 0;
  // Nonzero when the prepared picture matches the model.
  virtual int Check(std::uint32_t handle, int mode) = 0;
  virtual void CheckEnd() = 0;
  virtual void End(std::uint32_t handle) = 0;
};

// The platform's object detector (components/detect).
std::unique_ptr<IObjectDetector> MakePlatformObjectDetector();

class CSceneClassifier {
 public:
  enum Model : int { kModelFlower, kModelSky, kModelRoom, kModelLawn, kModelBeach, kModelCount };

  // The platform's detector with the models of the program's "DAT" folder.
  CSceneClassifier();
  // Another detector and model folder (tests).
  CSceneClassifier(std::unique_ptr<IObjectDetector> detector, const std::string& modelFolder);
  // Closes.
  ~CSceneClassifier();
  CSceneClassifier(const CSceneClassifier&) = delete;
  CSceneClassifier& operator=(const CSceneClassifier&) = delete;

  // The bit of the first matching scene among the wanted bits, tested in
  // the order lawn, flower, beach, sky, room; kSceneNoMatch (255) when none
  // matches. The picture is prepared once (with the lawn handle, or the
  // first loaded one when the lawn model is missing) and let go after the
  // tests; with no model loaded the detector is not called.
  int Classify(CYuvImage& picture, int wanted);

  // Releases every loaded model; later Classify calls match nothing.
  void Close();

  std::uint32_t GetHandle(Model model) const { return m_handles[model]; }
  const std::string& GetModelFolder() const { return m_modelFolder; }

 private:
  void LoadModels();

  std::unique_ptr<IObjectDetector> m_detector;
  std::string m_modelFolder;
  std::array<std::uint32_t, kModelCount> m_handles{};
};
