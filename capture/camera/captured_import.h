#pragma once
// Importing captured pictures: each picture is copied (never moved) into
// the import folder and the copies are added to the library in one batch
// whose Film Roll is the film roll name.

#include <string>
#include <vector>

class CMediaLibrary;
class CProgressWindow;

struct CapturedImportResult {
  // The copies made, in the order of the pictures.
  std::vector<std::string> copied;
  // The pictures that could not be copied (not added).
  std::vector<std::string> failed;
};

// The copy's name in the folder: the file name, or, when a file of that
// name is there, the name with "_2", "_3" ... before its extension.
std::string UniqueImportCopyName(const std::string& folder, const std::string& fileName);

// Makes the folder when missing, copies each picture into it (a second
// picture of the same name gets "_2", "_3" ...) and adds each copy once to
// the library: BeginAddBatch(film roll), AddMedia per copy, EndAddBatch,
// Flush; the progress moves to i + 1 of the count after each picture. With
// no pictures the folder is made and an empty batch runs. A null library
// or progress is passed over.
CapturedImportResult ImportCapturedPictures(const std::vector<std::string>& pictures, const std::string& folder,
                                            const std::string& filmRoll, CMediaLibrary* library,
                                            CProgressWindow* progress);

// The message that lists the pictures that could not be copied.
std::string FormatCapturedImportFailure(const std::string& list);
