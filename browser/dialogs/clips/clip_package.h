#pragma once
// The storyboard's picture packages "TransRes" (one picture per transition
// type 0-58) and "EffectRes" (one per effect type 0-22) in the program's
// "AlbumRes" folder: read-only thumbnail files of 2^10 slots with 4-byte
// offsets (the package form of the thumbnail file), slot = type. The build
// writes them with tools/album_res_packer. Plain C++ (the build tool uses it).

#include <memory>
#include <string>
#include <vector>

class CBaseImage;
class CThumbnailCache;

// The picture at the slot of a thumbnail package of the program's
// "AlbumRes" folder ("TransRes", "EffectRes"; 2^10 pictures a file); null
// when the package or the slot cannot be read. The folder can be set (tests
// use a fixture package); empty: the program folder's "AlbumRes".
std::unique_ptr<CBaseImage> LoadClipPackagePicture(const std::string& package, int slot);
void SetClipPackageFolder(std::string folder);

// One such package kept open for reading, for a list or a strip that reads
// many of its pictures (a private cache: no mutex, 2^10 slots a file).
class CClipPackageReader {
 public:
    explicit CClipPackageReader(const std::string& package);
    ~CClipPackageReader();
    CClipPackageReader(const CClipPackageReader&) = delete;
    CClipPackageReader& operator=(const CClipPackageReader&) = delete;

    // The picture at the slot; null when it cannot be read.
    std::unique_ptr<CBaseImage> Read(int slot);
    // Pictures asked for so far (failed reads included).
    int GetReads() const { return m_reads; }

 private:
    std::unique_ptr<CThumbnailCache> m_cache;
    int m_reads = 0;
};
// Writes such a package ("<basePath>.tlb": the thumbnail file header, the
// count, 2^10 four-byte offsets, then one image record per picture, slot =
// position); false when a picture cannot be written or the file cannot.
bool WriteClipPackage(const std::string& basePath, const std::vector<const CBaseImage*>& pictures);
