#pragma once
// What the burn jobs need of the MPV and HighMAT project documents: the
// structure they generate into the work folder and the files they put on
// the disc. The documents implement these next to IProjectDocument.

#include <string>
#include <vector>

#include "burning/project/burn_project.h"

// One file of a document on the disc: its name or path on the disc
// (without the leading "\") and its source.
struct JobDocumentFile {
  std::string discName;
  std::string sourcePath;
};

class IMpvJobDocument : public IProjectDocument {
 public:
  // The project's file-system flags, given again before every write.
  virtual HRESULT SetFileSystems(int flags) = 0;
  // Writes the manifest ("Index.pvm") into the work folder.
  virtual HRESULT GenerateManifest() = 0;
  virtual std::string GetIndexFilePath() = 0;
  virtual std::vector<JobDocumentFile> GetItems() = 0;
  // The members of every composite item, composite after composite.
  virtual std::vector<JobDocumentFile> GetCompositeMembers() = 0;
  virtual std::vector<JobDocumentFile> GetBackgroundItems() = 0;
  // The player page; an empty source path when there is none.
  virtual JobDocumentFile GetPlayerPage() = 0;
};

class IHighMatJobDocument : public IProjectDocument {
 public:
  // Writes the "HIGHMAT" structure into the work folder.
  virtual HRESULT Generate() = 0;
  // Disc paths relative to the disc root.
  virtual std::vector<JobDocumentFile> GetItems() = 0;
  // Deletes one file the generation wrote.
  virtual HRESULT DeleteGeneratedFile(const std::string& path) = 0;
};
