#pragma once
// The MPV manifest element library: the element kinds with their names and
// namespaces, the namespace table the root declares, the file-system names
// of last-URL entries, and one plain structure per element. Absent strings
// and subtrees are empty optionals and are not written.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/win/types.h"

namespace grenvik {

// Element kinds by number; the writer looks names up by number.
enum EElementKind : int {
  kElementUnknown = 0,
  kElementManifest = 3,
  kElementAssetList = 4,
  kElementLastURL = 5,
  kElementAudio = 13,
  kElementDocument = 14,
  kElementManifestLink = 15,
  kElementPrint = 16,
  kElementStill = 17,
  kElementText = 18,
  kElementVideo = 19,
  kElementPar = 20,
  kElementSeq = 21,
  kElementStillMultishotSequence = 22,
  kElementStillPanoramaSequence = 23,
  kElementStillWithAudio = 24,
  kElementAudioRef = 27,
  kElementStillRef = 28,
  kElementStillMultishotSequenceRef = 29,
  kElementStillPanoramaSequenceRef = 30,
  kElementStillWithAudioRef = 31,
  kElementParRef = 32,
  kElementSeqRef = 33,
  kElementPrintRef = 34,
  kElementTextRef = 35,
  kElementVideoRef = 36,
  kElementDocumentRef = 37,
  kElementManifestLinkRef = 38,
  kElementAlbumRef = 45,
  kElementKindCount = 52,
};

// Namespaces in the order the root declares them.
enum ENamespace : int {
  kNsManifest,
  kNsMpv,
  kNsMpvBasic,
  kNsMpvPresentation,
  kNsMpvControl,
  kNsMpvTransition,
  kNsNmf,
  kNsDc,
  kNsDcTerms,
  kNsWbis,
  kNamespaceCount,
  kNsNone = -1,
};

struct SNamespace {
  const char* prefix;
  const char* uri;
};
const SNamespace& NamespaceAt(int index);
// The table index of `uri`, or kNsNone.
int NamespaceOfUri(const std::string& uri);

// "ILLEGAL element code" outside 0 to 51; "" for the numbers without a name.
const char* ElementName(int kind);
// The namespace of an element kind, kNsNone when it has none.
int ElementNamespace(int kind);
// "URI" ... "FAT32" for 0 to 9; null for every other code (no attribute).
const char* FileSystemName(LONG code);

struct SXmlAttribute {
  std::string name;
  std::string value;
  std::string namespaceUri;
};

// A generic XML node: without a local name only its children are written.
struct SXmlNode {
  std::optional<std::string> name;
  std::string namespaceUri;
  std::optional<std::string> text;
  std::vector<SXmlAttribute> attributes;
  std::vector<SXmlNode> children;
};

// The header every asset, album, mark list, marked assets and the asset
// list carry.
struct SHeader {
  std::optional<std::string> id;
  std::optional<std::string> instanceId;
  std::vector<std::string> contentIds;
  std::optional<std::string> documentId;
  std::optional<SXmlNode> first;
  std::optional<SXmlNode> second;
};

struct SReference {
  int kind = kElementUnknown;  // 27 to 38 or 45; 0 writes "UNKNOWN"
  std::optional<std::string> id, idRef, listIDRef, manifestLinkIDRef;
  std::optional<SXmlNode> first, second;
};

struct SLastURL {
  std::string url;
  std::optional<std::string> hint, filesystem, leaseExpiresDate, leaseDur, leaseID;
};

struct SRendition {
  std::optional<std::string> usage;
  std::optional<SXmlNode> first, second;
  SReference reference;
};

struct SRelated {
  std::optional<std::string> relationship;
  std::vector<SReference> references;
  std::optional<SXmlNode> first, second;
};

struct SSimpleElement {
  int kind = kElementStill;  // 13 to 19
  SHeader header;
  std::vector<SRelated> related;
  std::vector<SRendition> renditions;
  std::vector<SLastURL> lastURLs;
};

struct SStillWithAudioElement {
  SHeader header;
  std::vector<SRelated> related;
  std::vector<SRendition> renditions;
  std::optional<SReference> still;
  std::vector<SReference> audio;
  std::optional<std::string> captureDur;
};

// Still multishot (capture rate) or panorama (capture path) sequence.
struct SStillSequenceElement {
  int kind = kElementStillMultishotSequence;
  SHeader header;
  std::vector<SRelated> related;
  std::vector<SRendition> renditions;
  std::vector<SReference> references;
  std::optional<std::string> captureText;
};

struct SParSeqElement {
  int kind = kElementPar;
  SHeader header;
  std::vector<SRelated> related;
  std::vector<SRendition> renditions;
  std::vector<SReference> references;
  std::optional<std::string> hint;
};

using SAssetSlot = std::variant<std::monostate, SSimpleElement, SStillWithAudioElement, SStillSequenceElement,
                                SParSeqElement>;

struct SMarkList {
  SHeader header;
  std::optional<std::string> markType;
  std::vector<SReference> references;
};

struct SAlbumElement {
  SHeader header;
  SMarkList foreground;
  SMarkList background;
  std::vector<SMarkList> markLists;
  std::vector<SRelated> related;
  std::vector<SRendition> renditions;
};

struct SMarkedAssets {
  SHeader header;
  std::vector<SMarkList> markLists;
  std::vector<SRelated> related;
  std::vector<SRendition> renditions;
};

struct SRootAttribute {
  std::string name;
  std::string value;
  std::string namespaceUri;
};

struct SManifest {
  SHeader assetListHeader;
  std::vector<SAssetSlot> slots;
  std::vector<SAlbumElement> albums;
  SMarkedAssets markedAssets;
  std::optional<SXmlNode> metadata;
  std::optional<std::string> wbisUploadCompleteURL;
  std::optional<std::string> wbisCoreAccessPoint;
  std::vector<SRootAttribute> rootAttributes;
  SXmlNode moreXml;
};

}  // namespace grenvik
