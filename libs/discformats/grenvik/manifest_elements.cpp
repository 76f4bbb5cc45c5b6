/*
 * Holds the constant tables that turn element, namespace and file-system numbers into the words of
 * the manifest, with lookups over them. The tables are indexed by position, so their row order
 * must follow the matching enum or code in the header. They are local to this file, and other code
 * reaches them through the lookup functions. Nothing here changes at run time, and the returned
 * pointers and references stay valid for the whole run.
 */
#include "libs/discformats/grenvik/manifest_elements.h"

namespace grenvik {

namespace {

// Hosts and paths as the publishing bodies give them.
constexpr SNamespace kNamespaces[kNamespaceCount] = {
    {"file", "http://ns.osta.org/manifest/1.0/"},
    {"mpv", "http://ns.osta.org/mpv/1.0/"},
    {"mpvb", "http://ns.osta.org/mpv/basic/1.0/"},
    {"mpvp", "http://ns.osta.org/mpv/presentation/1.0/"},
    {"mpvpCtrl", "http://ns.osta.org/mpv/presentation/1.0/Control/"},
    {"mpvpTrans", "http://ns.osta.org/mpv/presentation/1.0/TransitionFilter/"},
    {"nmf", "http://ns.osta.org/nmf/1.0/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"dcterms", "http://purl.org/dc/terms/"},
    {"wbis", "http://ns.i3a.org/cpxe/wbis/1.0/"},
};

struct SElementInfo {
  const char* name;
  int ns;
};

// The row number is the EElementKind value: row 28 is "StillRef", matching kElementStillRef. Rows
// with an empty name hold their numbers open; removing one would shift each later name.
constexpr SElementInfo kElements[kElementKindCount] = {
    {"UNKNOWN", kNsNone},
    {"", kNsNone},
    {"", kNsNone},
    {"Manifest", kNsManifest},
    {"AssetList", kNsMpv},
    {"LastURL", kNsMpv},
    {"ContentID", kNsMpv},
    {"DocumentID", kNsMpv},
    {"InstanceID", kNsMpv},
    {"Related", kNsMpv},
    {"Rendition", kNsMpv},
    {"MarkList", kNsMpv},
    {"ListRef", kNsMpv},
    {"Audio", kNsMpv},
    {"Document", kNsMpv},
    {"ManifestLink", kNsMpv},
    {"Print", kNsMpv},
    {"Still", kNsMpv},
    {"Text", kNsMpv},
    {"Video", kNsMpv},
    {"Par", kNsMpv},
    {"Seq", kNsMpv},
    {"StillMultishotSequence", kNsMpv},
    {"StillPanoramaSequence", kNsMpv},
    {"StillWithAudio", kNsMpv},
    {"CaptureDur", kNsMpv},
    {"CapturePath", kNsMpv},
    {"AudioRef", kNsMpv},
    {"StillRef", kNsMpv},
    {"StillMultishotSequenceRef", kNsMpv},
    {"StillPanoramaSequenceRef", kNsMpv},
    {"StillWithAudioRef", kNsMpv},
    {"ParRef", kNsMpv},
    {"SeqRef", kNsMpv},
    {"PrintRef", kNsMpv},
    {"TextRef", kNsMpv},
    {"VideoRef", kNsMpv},
    {"DocumentRef", kNsMpv},
    {"ManifestLinkRef", kNsMpv},
    {"Metadata", kNsNmf},
    {"Metadata", kNsMpv},
    {"MarkedAssets", kNsMpvBasic},
    {"Album", kNsMpvPresentation},
    {"Foreground", kNsMpvPresentation},
    {"Background", kNsMpvPresentation},
    {"AlbumRef", kNsMpvPresentation},
    {"", kNsNone},
    {"", kNsNone},
    {"Context", kNsWbis},
    {"UploadCompleteURL", kNsWbis},
    {"CoreAccessPoint", kNsWbis},
    {"CaptureRate", kNsMpv},
};

constexpr const char* kFileSystems[] = {"URI", "ISO9660-1", "ISO9660-2", "ISO9660-3", "HFS",
                                        "Joliet", "UDF", "RockRidge", "FAT16", "FAT32"};

}  // namespace

// Has no range check: the index must be 0 to kNamespaceCount - 1, so a result of NamespaceOfUri
// has to be tested against kNsNone first.
const SNamespace& NamespaceAt(int index) { return kNamespaces[index]; }

// The match is exact, down to letter case and the closing slash.
int NamespaceOfUri(const std::string& uri) {
  for (int i = 0; i < kNamespaceCount; ++i) {
    if (uri == kNamespaces[i].uri) return i;
  }
  return kNsNone;
}

const char* ElementName(int kind) {
  if (kind < 0 || kind >= kElementKindCount) return "ILLEGAL element code";
  return kElements[kind].name;
}

int ElementNamespace(int kind) {
  if (kind < 0 || kind >= kElementKindCount) return kNsNone;
  return kElements[kind].ns;
}

const char* FileSystemName(LONG code) {
  // The table size is cast to LONG so that both sides of the comparison are signed; 9 is the last
  // valid code.
  if (code < 0 || code >= static_cast<LONG>(std::size(kFileSystems))) return nullptr;
  return kFileSystems[code];
}

}  // namespace grenvik
