#pragma once
// The MPV manifest writer server "grenvik": class, interface, event and
// library ids, the enumerations and the metadata record of its dual
// interface IGrenvikImpl, and its result codes.
//
// Calling order for a client: create (class GrenvikImpl, interface
// IGrenvikImpl) -> Init -> for each manifest: CloseAlbum, NewAlbum, the
// assets (AddSimpleAsset + SetLastURL per further location; a composite
// between PrepareCompositeAsset and EndCompositeAssset; the background
// between SetBackground and FinishSetBackground) -> SetTargetFile -> Render.
// File names are UTF-16 and are written into the manifest as UTF-8.

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/types.h"

constexpr CLSID CLSID_GrenvikImpl = MakeGuid("{2841CDFE-7B0A-4E78-A769-0D94DF02CB0C}");
constexpr IID DIID__IGrenvikImplEvents = MakeGuid("{FED2EF0A-494D-4F20-9E6B-3489E7F16830}");
constexpr GUID LIBID_GRENVIKLib = MakeGuid("{96B09398-05E9-4E66-9FE8-75776E46B4B7}");
constexpr char kGrenvikClassName[] = "GrenvikImpl Class";
constexpr char kGrenvikProgId[] = "Grenvik.GrenvikImpl.1";
constexpr char kGrenvikVersionIndependentProgId[] = "Grenvik.GrenvikImpl";
constexpr char kGrenvikLibraryHelp[] = "Grenvik 1.0 Type Library";

// Results beyond S_OK and E_FAIL.
constexpr HRESULT GRENVIK_E_INVALID_ARG = static_cast<HRESULT>(0x80042329u);  // bad FSType or member kind
constexpr HRESULT GRENVIK_E_NO_ALBUM = static_cast<HRESULT>(0x8004232Cu);     // NewAlbum not called

enum Simple_AssetType : LONG {
  Asset_Still = 0,
  Asset_Audio = 1,
  Asset_Video = 2,
  Asset_Text = 3,
  Asset_Print = 4,
  Asset_Document = 5,
  Asset_ManifestList = 6,
  Asset_Unknown = 128,
};

enum Composite_AssetType : LONG {
  Asset_StillWithAudio = 8,
  Asset_StillMultishotSequence = 9,
  Asset_StillPanoramaSequence = 10,
  Asset_Par = 11,
  Asset_Seq = 12,
};

// The file system under which a name is resolved on the disc.
enum FSType : LONG {
  MPVFS_NONE = 128,
  MPVFS_URI = 0,
  MPVFS_ISO9660_1 = 1,
  MPVFS_ISO9660_2 = 2,
  MPVFS_ISO9660_3 = 3,
  MPVFS_HFS = 4,
  MPVFS_Joliet = 5,
  MPVFS_UDF = 6,
  MPVFS_RockRidge = 7,
  MPVFS_FAT16 = 8,
  MPVFS_FAT32 = 9,
  MPVFS_NTFS = 10,
  MPVFS_Windows = 11,
  MPVFS_Unix = 12,
};

// Passed by value; the writer keeps no reference to the strings.
struct MetaData {
  BSTR bstrCreator;
  BSTR bstrDescription;
  BSTR bstrTitle;
  BSTR bstrFormat;
  BSTR bstrCreatedTime;
  BSTR bstrModifiedTime;
};

// Dual interface: slot order after IDispatch, and the DISPIDs 1 to 13 in
// the same order, are part of the contract.
struct IGrenvikImpl : IDispatch {
  virtual HRESULT Init() = 0;
  virtual HRESULT NewAlbum() = 0;
  virtual HRESULT AddSimpleAsset(Simple_AssetType simpleAssetType, FSType FSType, BSTR bstrFileName) = 0;
  virtual HRESULT PrepareCompositeAsset(Composite_AssetType compositeAssetType) = 0;
  virtual HRESULT EndCompositeAssset() = 0;
  virtual HRESULT SetBackground(Simple_AssetType simpleAssetType, FSType FSType, BSTR bstrFileName) = 0;
  virtual HRESULT SetLastURL(FSType FSType, BSTR bstrFileName) = 0;
  virtual HRESULT SetThumbnail(FSType FSType, BSTR bstrFileName) = 0;
  virtual HRESULT SetMetaData(MetaData MetaData) = 0;
  virtual HRESULT FinishSetBackground() = 0;
  virtual HRESULT CloseAlbum() = 0;
  virtual HRESULT Render() = 0;
  virtual HRESULT SetTargetFile(BSTR bstrFileName) = 0;
};
constexpr IID IID_IGrenvikImpl = MakeGuid("{BA5F4328-48E0-4ADC-A8DB-B8EB7B67A3F4}");
CORVALA_DECLARE_IID(IGrenvikImpl, IID_IGrenvikImpl);
