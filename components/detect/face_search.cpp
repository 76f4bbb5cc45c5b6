/*
 * Runs OpenCV's cascade classifier over a picture's luminance plane and hands back sorted, clipped
 * rectangles. One process-wide Detector holds the classifier, the outcome of loading it and the
 * last error text, and each public function holds its mutex from start to end. SearchFace or
 * GetFaceCascadePath, whichever runs first, loads the cascade; GetFaceSearchError only reads the
 * text, so it says something only after one of them has run.
 */
#include "components/detect/face_search.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "imaging/model/yuv_image.h"

const char* const kFaceCascadeLocations[] = {
    "/usr/share/opencv4/haarcascades/haarcascade_frontalface_default.xml",
    "/usr/share/opencv/haarcascades/haarcascade_frontalface_default.xml",
    nullptr,
};

namespace {

// Detection parameters: the cascade's own 24 x 24 window as the smallest
// face, steps of 10 % between scales, and four overlapping hits needed for a
// face, which keeps stray single hits in textured areas out.
constexpr double kScaleStep = 1.1;
constexpr int kMinNeighbours = 4;
constexpr int kMinFaceSide = 24;

struct Detector {
  std::mutex mutex;
  bool tried = false;
  std::string path;
  std::string error;
  cv::CascadeClassifier cascade;
};

Detector& TheDetector() {
  static Detector detector;
  return detector;
}

// Loads the cascade once; the detector's mutex is held.
bool EnsureCascade(Detector& detector) {
  if (detector.tried) return !detector.path.empty();
  // Set before the loop so that a failed search of the locations is not repeated; later calls
  // answer from path, which stays empty unless a load succeeded.
  detector.tried = true;
  for (const char* const* location = kFaceCascadeLocations; *location != nullptr; ++location) {
    try {
      if (detector.cascade.load(*location)) {
        detector.path = *location;
        return true;
      }
    } catch (const cv::Exception& error) {
      detector.error = error.what();
    }
  }
  detector.error = "no frontal-face cascade could be loaded (package opencv-data)";
  return false;
}

}  // namespace

int SearchFace(CYuvImage* picture, RECT* faces, int capacity) {
  Detector& detector = TheDetector();
  std::lock_guard<std::mutex> lock(detector.mutex);
  if (!EnsureCascade(detector)) return 0;
  // Cleared only after the cascade check, so the message of a failed load survives later calls.
  detector.error.clear();
  if (picture == nullptr || faces == nullptr || capacity < 1) return 0;
  const int width = picture->GetWidth();
  const int height = picture->GetHeight();
  BYTE* luma = picture->GetYPlane();
  if (width < 1 || height < 1 || luma == nullptr) return 0;
  std::vector<cv::Rect> found;
  try {
    // The luminance plane is the grey picture the cascade works on.
    const cv::Mat grey(height, width, CV_8UC1, luma, static_cast<std::size_t>(picture->GetYPitch()));
    // A second matrix takes the equalised picture because grey only wraps the caller's plane,
    // which must stay unchanged.
    cv::Mat equalised;
    cv::equalizeHist(grey, equalised);
    detector.cascade.detectMultiScale(equalised, found, kScaleStep, kMinNeighbours, 0,
                                      cv::Size(kMinFaceSide, kMinFaceSide));
  } catch (const cv::Exception& error) {
    detector.error = error.what();
    return 0;
  } catch (const std::bad_alloc&) {
    detector.error = "out of memory";
    return 0;
  }
  // Sorting comes before the capacity cut, so a short array gets the topmost faces.
  std::sort(found.begin(), found.end(), [](const cv::Rect& a, const cv::Rect& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  int count = 0;
  for (const cv::Rect& face : found) {
    if (count >= capacity) break;
    // In a picture 100 wide, a face at x 90 with width 24 is cut to left 90, right 100; right and
    // bottom are exclusive.
    const cv::Rect inside = face & cv::Rect(0, 0, width, height);
    if (inside.empty()) continue;
    faces[count++] = RECT{inside.x, inside.y, inside.x + inside.width, inside.y + inside.height};
  }
  return count;
}

std::string GetFaceCascadePath() {
  Detector& detector = TheDetector();
  std::lock_guard<std::mutex> lock(detector.mutex);
  EnsureCascade(detector);
  return detector.path;
}

std::string GetFaceSearchError() {
  Detector& detector = TheDetector();
  std::lock_guard<std::mutex> lock(detector.mutex);
  return detector.error;
}
