#pragma once
// CPhotoShare: hands pictures to the photo-sharing messenger, a program of
// another company that registers its program file under
// HKEY_LOCAL_MACHINE\Software\Zuzoz\PhotoShare, value "ExePath".
//
// Share writes the list "images.xml" into the share folder
// ($TMPDIR/Corvala/Zuzoz): the root element "images" with one empty
// element "image filename=PATH" per picture, in order, at most 1000, and
// nothing else (no declaration, no whitespace). A picture whose path holds
// a byte above 127 is copied into the share folder as "Image<n>.jpg" (n the
// number of pictures listed before it) and the copy is listed; a picture
// whose copy fails is left out. Then the messenger is started detached, no
// shell, with the arguments "-share" and the list's path.
//
// The object keeps the share folder for the messenger while it lives; its
// destruction moves the folder (list and copies) to the trash.
//
// UI thread.

#include <string>
#include <vector>

#include "platform/win/types.h"

inline constexpr const char* kPhotoShareKey = "Software\\Zuzoz\\PhotoShare";
inline constexpr const char* kPhotoShareExeValue = "ExePath";
inline constexpr int kPhotoShareMaxPictures = 1000;
// "The photo-sharing messenger is not installed. ..."
inline constexpr UINT IDS_PHOTO_SHARE_NO_MESSENGER = 17005;
// "The list of pictures for the photo-sharing messenger could not be written."
inline constexpr UINT IDS_PHOTO_SHARE_LIST_FAILED = 24520;

enum class PhotoShareOutcome {
  kStarted,         // the list is written and the messenger started
  kNoMessenger,     // no messenger registered, or it could not be started
  kListNotWritten,  // the share folder or its list could not be written
};

class CPhotoShare {
 public:
  CPhotoShare() = default;
  // Moves the share folder to the trash (nothing when no share ran).
  ~CPhotoShare();
  CPhotoShare(const CPhotoShare&) = delete;
  CPhotoShare& operator=(const CPhotoShare&) = delete;

  // Whether the messenger's key opens with full access rights.
  static bool HasMessenger();
  // Reads "ExePath" into the messenger path; true when it could be read.
  bool ReadExePath();

  // A picture of the collection, in order (empty paths are skipped).
  void AddPicture(const std::string& path) { m_pictures.push_back(path); }
  void AddPictures(const std::vector<std::string>& paths);
  // Writes the list and starts the messenger (see above).
  PhotoShareOutcome Share();
  // The string id to show for an outcome; 0 when nothing is to be shown.
  static UINT MessageId(PhotoShareOutcome outcome);

  // The share folder ("" until a share ran) and the list written there.
  const std::string& GetShareFolder() const { return m_shareFolder; }
  std::string GetListPath() const;
  // The paths listed by the last share, in order.
  const std::vector<std::string>& GetListed() const { return m_listed; }
  const std::string& GetMessengerPath() const { return m_messengerPath; }

  // Moves one path to the trash; false when it could not be moved. An
  // empty path moves nothing: false.
  static bool DeleteToRecycleBin(const std::string& path);

 private:
  std::string m_messengerPath;
  std::string m_shareFolder;
  std::vector<std::string> m_pictures;
  std::vector<std::string> m_listed;
};
