/*
 * Turns a JPEG into either a stored face record or a scene class. Analyze decodes the file to a
 * small upright YUV picture, runs the face search over it, scales the widened rectangles to file
 * pixels and puts them in the cache as one record, whose number becomes the face id. A picture in
 * which no face was kept goes to the scene classifier instead, which is made by the first analysis
 * that gets that far and then reused. The lookups at the end read a record back by its id.
 */
#include "library/recognition/face_index.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "imaging/codecs/image_files.h"
#include "imaging/codecs/jpeg_codec.h"
#include "imaging/codecs/picture_orientation.h"
#include "imaging/core/cpu_info.h"
#include "imaging/model/image_copy.h"
#include "imaging/model/image_geometry.h"
#include "imaging/model/yuv_image.h"
#include "imaging/pixels/yuv_resample.h"
#include "library/recognition/face_payload.h"
#include "library/recognition/scene_classifier.h"
#include "library/storage/thumbnail_cache.h"
#include "components/detect/face_search.h"
#include "platform/win/module_path.h"

namespace {

// A rectangle inside (0, 0, width, height).
RECT ClipRect(RECT r, LONG width, LONG height) {
  // Each edge is clamped on its own, so a rectangle wholly outside collapses: left 600 and right
  // 650 both become 512 in a width of 512, and the caller's IsEmpty test drops it.
  r.left = std::clamp<LONG>(r.left, 0, width);
  r.right = std::clamp<LONG>(r.right, 0, width);
  r.top = std::clamp<LONG>(r.top, 0, height);
  r.bottom = std::clamp<LONG>(r.bottom, 0, height);
  return r;
}

// value * to / from in 64 bits.
LONG Scale(LONG value, LONG to, LONG from) {
  // The division drops the fraction: 500 * 6000 / 512 gives 5859. `from` must not be 0.
  return static_cast<LONG>(static_cast<std::int64_t>(value) * to / from);
}

// The record's fields are 16 bits wide; a value such as 70000 is held at 65535 instead of wrapping
// to 4464.
std::uint16_t ToU16(LONG value) { return static_cast<std::uint16_t>(std::clamp<LONG>(value, 0, 0xFFFF)); }

int SceneClassOfBit(int bit) {
  switch (bit) {
    case kSceneBitSky:
      return kSceneClassSky;
    case kSceneBitLawn:
      return kSceneClassLawn;
    case kSceneBitBeach:
      return kSceneClassBeach;
    case kSceneBitFlower:
      return kSceneClassFlower;
    case kSceneBitRoom:
      return kSceneClassRoom;
    default:
      return kSceneClassNone;
  }
}

}  // namespace

CFaceIndex::CFaceIndex(const std::string& libraryFolder) : CFaceIndex(libraryFolder, nullptr, nullptr) {}

CFaceIndex::CFaceIndex(const std::string& libraryFolder, FaceSearchFunction search,
                       SceneClassifierFactory makeClassifier)
    : m_folder(PathJoin(libraryFolder, kFaceFolderName)),
      m_search(std::move(search)),
      m_makeClassifier(std::move(makeClassifier)) {
  if (!m_search) {
    m_search = [](CYuvImage& picture, RECT* faces, int capacity) { return SearchFace(&picture, faces, capacity); };
  }
  if (!m_makeClassifier) {
    // The maker is only kept here; it runs in Analyze, so opening the index loads no models.
    m_makeClassifier = [] { return std::make_unique<CSceneClassifier>(); };
  }
  // Without its folder the cache cannot store; Put then fails and Analyze
  // reports it.
  std::error_code ignored;
  std::filesystem::create_directories(m_folder, ignored);
  m_cache = std::make_unique<CThumbnailCache>(m_folder, false, true, kFaceCacheSlotBits, false);
}

CFaceIndex::~CFaceIndex() {
  // The classifier is null when no analysis got as far as making it; the constructor always makes
  // the cache.
  if (m_classifier) m_classifier->Close();
  m_cache->Close();
}

int CFaceIndex::Analyze(int flags, const std::string& path, FaceAnalysis& result) {
  // Resetting first means that every early return leaves the -1 defaults and no picture from an
  // earlier call.
  result = FaceAnalysis{};
  if (GetImageTypeFromName(path) != kImageTypeJpeg) return kFaceIdNothingStored;
  CJpegCodec codec;
  if (!codec.Open(path.c_str(), kCodecRead, nullptr)) return kFaceIdNothingStored;
  // Faces are looked for in the picture as it is shown (a camera held
  // turned says so in the Exif Orientation), and everything found is in
  // that picture's pixels, as the library records its size.
  const int orientation = ReadPictureOrientation(path);
  const bool swap = OrientationSwapsSides(orientation);
  // A file of 4000 x 3000 turned a quarter counts as 3000 x 4000, matching the upright analysis
  // picture that the scaling below starts from.
  const LONG fileWidth = swap ? codec.GetHeight() : codec.GetWidth();
  const LONG fileHeight = swap ? codec.GetWidth() : codec.GetHeight();
  std::unique_ptr<CBaseImage> decoded =
      codec.CreateOutputImage(kFaceAnalysisBox, kFaceAnalysisBox, 24, 1, true);
  // Grey files decode to RGB; only YUV pictures are analysed.
  if (!decoded || decoded->GetFormat() != kImageFormatYuvMemory) return kFaceIdNothingStored;
  decoded = OrientImage(std::move(decoded), orientation);
  // The format is tested again because the turned picture has replaced the decoded one, and the
  // cast below relies on it.
  if (!decoded || decoded->GetFormat() != kImageFormatYuvMemory) return kFaceIdNothingStored;
  CYuvImage& analysis = static_cast<CYuvImage&>(*decoded);
  const LONG width = analysis.GetWidth();
  const LONG height = analysis.GetHeight();
  // Sides of at least 1 also keep the Scale calls below from dividing by zero.
  if (width < 1 || height < 1 || analysis.GetBlock() == nullptr) return kFaceIdNothingStored;
  result.width = fileWidth;
  result.height = fileHeight;

  // When the maker gives null, the face search still runs and the next analysis tries the maker
  // again.
  if (!m_classifier) m_classifier = m_makeClassifier();

  std::array<RECT, kMaxFacesPerPicture> found{};
  int reported = 0;
  if ((flags & (kFaceAnalysisPicture | kFaceAnalysisGroup)) != 0) {
    // The clamp keeps the loop below inside `found` and treats a negative answer as no faces.
    reported = std::clamp(m_search(analysis, found.data(), kMaxFacesPerPicture), 0, kMaxFacesPerPicture);
  }

  // Each face widened by an eighth of its size on every side, inside the
  // analysis picture; rectangles that hold nothing there are not faces.
  CFacePayload record;
  std::array<RECT, kMaxFacesPerPicture> widened{};
  int count = 0;
  for (int i = 0; i < reported; ++i) {
    const RECT& face = found[static_cast<std::size_t>(i)];
    // A face from 100 to 180 is 80 wide, so it grows by 10 a side to 90 to 190; under 8 pixels the
    // division gives 0 and nothing is added.
    const LONG dx = (face.right - face.left) / 8;
    const LONG dy = (face.bottom - face.top) / 8;
    const RECT wide =
        ClipRect(RECT{face.left - dx, face.top - dy, face.right + dx, face.bottom + dy}, width, height);
    if (wide.IsEmpty()) continue;
    // `widened` is packed, so its index matches m_faces, not `found`, once a rectangle has been
    // skipped.
    widened[static_cast<std::size_t>(count++)] = wide;
    FaceEntry entry;
    entry.x = ToU16(Scale(wide.left, fileWidth, width));
    entry.y = ToU16(Scale(wide.top, fileHeight, height));
    // The width is the difference of the scaled edges, so x + width lands on the scaled right
    // edge. From 512 to 1000, edges 1 and 4 become 1 and 7, a width of 6, where scaling the width
    // 3 itself would give 5.
    entry.width = ToU16(Scale(wide.right, fileWidth, width) - Scale(wide.left, fileWidth, width));
    entry.height = ToU16(Scale(wide.bottom, fileHeight, height) - Scale(wide.top, fileHeight, height));
    record.m_faces.push_back(std::move(entry));
  }
  result.faceCount = count;

  int id = kFaceIdNothingStored;
  // The flags decide the class and the face picture, not the storing: two faces found with only
  // kFaceAnalysisPicture set are still put in the cache, with the class left at -1.
  if (count == 1 && (flags & kFaceAnalysisPicture) != 0) {
    record.m_faces[0].picture = CutFacePicture(path, analysis, widened[0], fileWidth, fileHeight);
    result.sceneClass = kSceneClassSingle;
  } else if (count > 1 && (flags & kFaceAnalysisGroup) != 0) {
    result.sceneClass = kSceneClassGroup;
  }
  if (count > 0) {
    const int stored = m_cache->Put(record);
    id = stored >= 0 ? stored : kFaceIdStoreFailed;
  } else if (width >= kFacePictureMinSide && height >= kFacePictureMinSide && m_classifier) {
    result.sceneClass = ClassifyScene(analysis, flags);
  }
  // The picture is handed over whatever the id is, even when the record could not be stored.
  result.picture = std::move(decoded);
  return id;
}

std::unique_ptr<CBaseImage> CFaceIndex::CutFacePicture(const std::string& path, CYuvImage& analysis,
                                                       const RECT& face, LONG fileWidth, LONG fileHeight) {
  const LONG width = analysis.GetWidth();
  const LONG height = analysis.GetHeight();
  const LONG faceWidth = face.Width();
  const LONG faceHeight = face.Height();
  // Only the width decides whether a second decode is worth it. A face 30 wide gives 80 / 30 = 2,
  // so an analysis picture of 512 x 384 asks for 1024 x 768, capped at the file's size.
  if (faceWidth < kFacePictureMinSide) {
    // A small face is cut from a larger decode of the file, with as much
    // again around it, so that its picture is not a blow-up of a few pixels.
    const LONG scaleX = std::max<LONG>(1, kFacePictureMinSide / faceWidth);
    const LONG scaleY = std::max<LONG>(1, kFacePictureMinSide / faceHeight);
    const int decodeWidth = static_cast<int>(std::min<std::int64_t>(std::int64_t{width} * scaleX, fileWidth));
    const int decodeHeight = static_cast<int>(std::min<std::int64_t>(std::int64_t{height} * scaleY, fileHeight));
    std::unique_ptr<CBaseImage> large = LoadUprightImageFile(path.c_str(), decodeWidth, decodeHeight, 32, false);
    if (large && large->GetWidth() > 0 && large->GetHeight() > 0) {
      const LONG largeWidth = large->GetWidth();
      const LONG largeHeight = large->GetHeight();
      // The face is mapped by the size the decode really has, which need not be the size asked
      // for.
      const RECT mapped{Scale(face.left, largeWidth, width), Scale(face.top, largeHeight, height),
                        Scale(face.right, largeWidth, width), Scale(face.bottom, largeHeight, height)};
      // Half the face is added on each side: 30 pixels mapped to 60 become 120, unless the
      // picture's edge cuts them.
      const LONG growX = mapped.Width() / 2;
      const LONG growY = mapped.Height() / 2;
      const RECT grown = ClipRect(RECT{mapped.left - growX, mapped.top - growY, mapped.right + growX,
                                       mapped.bottom + growY},
                                  largeWidth, largeHeight);
      if (!grown.IsEmpty()) {
        return CropImage(*large, grown.left, grown.top, grown.Width(), grown.Height());
      }
    }
    // The second decode failed: the face is cut from the analysis picture.
  }
  return CropImage(analysis, face.left, face.top, faceWidth, faceHeight);
}

int CFaceIndex::ClassifyScene(CYuvImage& analysis, int flags) {
  // Reduced to fit 80 x 80, the height a multiple of 8 rows.
  RECT fitted{};
  FitSizeCentered(analysis.GetWidth(), analysis.GetHeight(), kFacePictureMinSide, kFacePictureMinSide, &fitted);
  const int width = fitted.Width();
  // Clearing the low three bits rounds down to a multiple of 8, so 60 rows become 56; fewer than 8
  // become 0 and are turned away below.
  const int height = fitted.Height() & ~7;
  if (width < 1 || height < 1) return kSceneClassNone;
  CYuvImage small(width, height, analysis.GetSubType());
  if (small.GetBlock() == nullptr || !SelectRoutine(ResizeYuvImageTable)(small, analysis)) return kSceneClassNone;
  // Analyze has already checked that m_classifier is not null.
  return SceneClassOfBit(m_classifier->Classify(small, flags));
}

std::unique_ptr<CBaseImage> CFaceIndex::GetFirstFacePicture(int faceId) {
  CFacePayload record;
  // Negative ids, which Analyze returns for its failures, are refused before the cache is asked.
  if (faceId < 0 || m_cache->Get(faceId, record) != 1 || record.m_faces.empty()) return nullptr;
  // The record is local, so its picture can be moved out; it is null for a face stored without
  // one.
  return std::move(record.m_faces[0].picture);
}

bool CFaceIndex::HasFace(int faceId) {
  CFacePayload record;
  return faceId >= 0 && m_cache->Get(faceId, record) == 1 && !record.m_faces.empty();
}
