/*
 * Hands a collection of pictures to an external messenger program through an XML list on disk.
 * Share does the work in a fixed order: it creates the folder, finds the program in the registry,
 * lists the pictures, saves the list and starts the program with the list's path. The folder
 * outlives Share because the messenger may still be reading from it; the destructor clears it
 * away.
 */
#include "export/sharing/photo_share.h"

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "imaging/settings/path_helpers.h"
#include "platform/registry/registry.h"
#include "platform/shell/file_operations.h"
#include "platform/shell/shell_launcher.h"
#include "platform/win/temp_file.h"

namespace {

// GetTempPath's result is joined to this without a separator, so it has to end in one.
constexpr const char* kShareSubFolder = "Corvala/Zuzoz";
constexpr const char* kListName = "images.xml";

bool HasHighByte(const std::string& path) {
  for (const char c : path) {
    // Plain char may be signed, and then a byte such as 0xC3 would read as -61 and never pass the
    // test; the cast makes it 195.
    if (static_cast<unsigned char>(c) > 127) return true;
  }
  return false;
}

}  // namespace

CPhotoShare::~CPhotoShare() {
  // Share sets the path before it creates the folder, so a path alone does not prove that a folder
  // exists.
  if (!m_shareFolder.empty() && PathExists(m_shareFolder)) DeleteToRecycleBin(m_shareFolder);
}

// True does not promise a usable program path: ReadExePath can still fail on the value itself.
bool CPhotoShare::HasMessenger() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPhotoShareKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool CPhotoShare::ReadExePath() {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPhotoShareKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  char buffer[MAX_PATH] = {};
  // Goes in as the room in the buffer and comes back as the number of bytes read, which bounds the
  // search for the end below.
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  const LONG read =
      RegQueryValueEx(key, kPhotoShareExeValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return false;
  // The value holds at most the buffer; its end is the first NUL within it.
  std::size_t length = 0;
  while (length < size && length < sizeof(buffer) && buffer[length] != '\0') ++length;
  m_messengerPath.assign(buffer, length);
  return !m_messengerPath.empty();
}

void CPhotoShare::AddPictures(const std::vector<std::string>& paths) {
  m_pictures.insert(m_pictures.end(), paths.begin(), paths.end());
}

std::string CPhotoShare::GetListPath() const {
  return m_shareFolder.empty() ? std::string() : m_shareFolder + "/" + kListName;
}

PhotoShareOutcome CPhotoShare::Share() {
  // Each run starts a new list, while m_pictures stays, so a second Share offers the same pictures
  // again.
  m_listed.clear();
  m_shareFolder = GetTempPath() + kShareSubFolder;
  if (!CreateFolderTree(m_shareFolder)) return PhotoShareOutcome::kListNotWritten;
  if (!ReadExePath()) return PhotoShareOutcome::kNoMessenger;

  pugi::xml_document document;
  pugi::xml_node root = document.append_child("images");
  for (const std::string& picture : m_pictures) {
    if (m_listed.size() >= static_cast<std::size_t>(kPhotoShareMaxPictures)) break;
    if (picture.empty()) continue;
    std::string listed = picture;
    if (HasHighByte(picture)) {
      // The messenger reads plain paths only: the picture goes in as a copy.
      char name[32];
      // The number counts listed pictures, not the position in the collection: with one picture
      // already listed the copy is "/Image1.jpg". If copying fails the number is not used up, and
      // the next copy takes it. At most 999 is reached, so the name fits.
      std::snprintf(name, sizeof(name), "/Image%d.jpg", static_cast<int>(m_listed.size()));
      listed = m_shareFolder + name;
      std::error_code code;
      std::filesystem::copy_file(picture, listed, std::filesystem::copy_options::overwrite_existing, code);
      if (code) continue;  // a picture that cannot be copied is left out
    }
    // pugixml keeps its own copy of the text, so the string can be moved into m_listed afterwards.
    root.append_child("image").append_attribute("filename").set_value(listed.c_str());
    m_listed.push_back(std::move(listed));
  }
  const std::string list = GetListPath();
  if (!document.save_file(list.c_str(), "", pugi::format_raw | pugi::format_no_declaration)) {
    return PhotoShareOutcome::kListNotWritten;
  }
  // Started and left running: the messenger stays open for the user.
  if (RunProgram(m_messengerPath, {"-share", list}, std::string(), std::chrono::milliseconds(0)) != 0) {
    return PhotoShareOutcome::kNoMessenger;
  }
  return PhotoShareOutcome::kStarted;
}

UINT CPhotoShare::MessageId(PhotoShareOutcome outcome) {
  switch (outcome) {
    case PhotoShareOutcome::kStarted: return 0;
    case PhotoShareOutcome::kNoMessenger: return IDS_PHOTO_SHARE_NO_MESSENGER;
    case PhotoShareOutcome::kListNotWritten: return IDS_PHOTO_SHARE_LIST_FAILED;
  }
  // Reached only by a value outside the three enumerators.
  return 0;
}

bool CPhotoShare::DeleteToRecycleBin(const std::string& path) {
  if (path.empty()) return false;
  return MoveToTrash({path}, nullptr);
}
