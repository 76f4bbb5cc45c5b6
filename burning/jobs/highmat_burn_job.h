#pragma once
// CHighMatBurnJob: a HighMAT disc (kind 257): a data disc of the document's
// items and the "HIGHMAT" structure it generates in the work folder (every
// file of its first level, below it the ".HMT" files).

#include <functional>
#include <string>

#include "burning/jobs/data_burn_job.h"

class IHighMatJobDocument;

class CHighMatBurnJob : public CDataBurnJob {
 public:
  using CDataBurnJob::CDataBurnJob;
  HRESULT End() override;
  HRESULT Prepare() override;
  HRESULT AddContent() override;

  // The generated structure's folder: the work folder + "HIGHMAT", one
  // separator whether the work folder ends in one or not; empty for an
  // empty work folder.
  static std::string StructureFolder(const std::string& workFolder);

 private:
  IHighMatJobDocument* Document() const;
  // Every generated file: (disc path, full path).
  void ForEachGeneratedFile(const std::function<void(const std::string&, const std::string&)>& visit) const;
};
