#pragma once
// CFaceIndex: the library's face index. When a picture is added, Analyze
// looks for faces in it with the face detector, stores the face rectangles
// (and, for a single face, a picture of the face) as a face record in a
// thumbnail cache of its own (library folder + "Face"), and, when it finds
// no face, asks the scene classifier what the picture shows.
//
// Scene classes (the values of the Auto Categorize field): -1 none, 0 one
// face, 1 several faces, 2 room, 3 sky, 4 beach, 5 lawn, 6 flower.
//
// The cache is shared: it waits at most 1000 ms for the named mutex
// "ThumbnailThread" like the library's thumbnail caches. Analyses run on the
// thread that calls them.

#include <functional>
#include <memory>
#include <string>

#include "platform/win/types.h"

class CBaseImage;
class CSceneClassifier;
class CThumbnailCache;
class CYuvImage;

// Analysis flags. Bits 2 to 6 are the scenes wanted from the classifier
// when no face is found (kSceneBit* of scene_classifier.h: 4 sky, 8 lawn,
// 16 beach, 32 flower, 64 room).
inline constexpr int kFaceAnalysisPicture = 1;  // keep a picture of a single face
inline constexpr int kFaceAnalysisGroup = 2;    // report several faces as a group

// Scene classes.
enum FaceSceneClass : int {
  kSceneClassNone = -1,
  kSceneClassSingle = 0,
  kSceneClassGroup = 1,
  kSceneClassRoom = 2,
  kSceneClassSky = 3,
  kSceneClassBeach = 4,
  kSceneClassLawn = 5,
  kSceneClassFlower = 6,
};

// Results of Analyze besides a face id (0 or more).
inline constexpr int kFaceIdStoreFailed = -1;
inline constexpr int kFaceIdNothingStored = -2;

// Rectangles the detector may hand back for one picture.
inline constexpr int kMaxFacesPerPicture = 100;
// Pictures are analysed decoded to fit this box.
inline constexpr int kFaceAnalysisBox = 512;
// Face pictures are cut at least this wide; scene classification takes
// pictures of at least this size, reduced to fit it.
inline constexpr int kFacePictureMinSide = 80;
// Slot bits of the face cache's files (512 records a file).
inline constexpr int kFaceCacheSlotBits = 9;
// The folder of the face cache under the library folder.
inline constexpr char kFaceFolderName[] = "Face";

// The face detector: finds faces in a planar YUV picture, writes at most
// `capacity` rectangles (left, top, right, bottom in the picture's pixels)
// and returns how many it wrote.
using FaceSearchFunction = std::function<int(CYuvImage& picture, RECT* faces, int capacity)>;
// Makes the scene classifier (null when none can be made).
using SceneClassifierFactory = std::function<std::unique_ptr<CSceneClassifier>()>;

// What Analyze found besides the face id.
struct FaceAnalysis {
  // The decoded analysis picture (a planar YUV picture fitting 512 x 512,
  // upright as the picture is shown), handed to the caller; null when the
  // file was not analysed.
  std::unique_ptr<CBaseImage> picture;
  // The file's picture size as shown (width and height exchanged for a
  // picture whose Exif Orientation turns it a quarter); -1 when the file was
  // not analysed.
  int width = -1;
  int height = -1;
  // FaceSceneClass; -1 when nothing was found.
  int sceneClass = kSceneClassNone;
  // Faces found; -1 when the file was not analysed.
  int faceCount = -1;
};

class CFaceIndex {
 public:
  // The index over `libraryFolder` + "/Face" (the folder is created when
  // missing), with the platform's face detector and scene classifier.
  explicit CFaceIndex(const std::string& libraryFolder);
  // The same with another face detector and classifier maker (tests); an
  // empty function stands for the platform's.
  CFaceIndex(const std::string& libraryFolder, FaceSearchFunction search,
             SceneClassifierFactory makeClassifier);
  // Closes the classifier and the cache.
  ~CFaceIndex();
  CFaceIndex(const CFaceIndex&) = delete;
  CFaceIndex& operator=(const CFaceIndex&) = delete;

  // Analyses a JPEG file (flags: kFaceAnalysisPicture, kFaceAnalysisGroup
  // and the wanted scene bits) upright, as its Exif Orientation shows it:
  // the face rectangles are stored in the pixels of the upright picture.
  // Faces are searched only with one of the first two flags. Returns the id of the stored face record, kFaceIdNothingStored (-2) when
  // nothing was stored (no face, or a file that is not a JPEG, cannot be
  // opened or does not decode to YUV), kFaceIdStoreFailed (-1) when the
  // record could not be stored. `result` is filled as far as the analysis
  // went.
  int Analyze(int flags, const std::string& path, FaceAnalysis& result);

  // The picture of the first face of the record `faceId`, or null.
  std::unique_ptr<CBaseImage> GetFirstFacePicture(int faceId);
  // Whether the record `faceId` reads and holds at least one face.
  bool HasFace(int faceId);

  // The cache of face records (for deleting, clearing and flushing them).
  CThumbnailCache& GetCache() { return *m_cache; }
  const std::string& GetFolder() const { return m_folder; }

 private:
  // The picture of a single face (`face` in analysis-picture pixels).
  std::unique_ptr<CBaseImage> CutFacePicture(const std::string& path, CYuvImage& analysis, const RECT& face,
                                             LONG fileWidth, LONG fileHeight);
  // The scene class of a picture without faces.
  int ClassifyScene(CYuvImage& analysis, int flags);

  std::string m_folder;
  std::unique_ptr<CThumbnailCache> m_cache;
  FaceSearchFunction m_search;
  SceneClassifierFactory m_makeClassifier;
  std::unique_ptr<CSceneClassifier> m_classifier;
};
