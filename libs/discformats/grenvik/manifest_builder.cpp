/*
 * Reads a CMpvAlbum and copies its data into a SManifest tree that the writer can turn into text.
 * Elements are tied together by id alone: mark lists and composites hold references with an idRef,
 * and the slots carry the matching header ids. BuildManifest drives the work, using small helpers
 * that map an Asset_ kind to an element kind and then build the slot. A kind without an element
 * becomes a std::monostate slot instead of being dropped, so later assets keep their numbers in
 * the written comments.
 */
#include "libs/discformats/grenvik/manifest_builder.h"

#include "idl/grenvik.h"

namespace grenvik {

namespace {

// Sets just the kind and idRef; the other ids and the subtrees stay empty optionals, so the writer
// makes one self-closing tag of it.
SReference MakeReference(int kind, const std::string& idRef) {
  SReference reference;
  reference.kind = kind;
  reference.idRef = idRef;
  return reference;
}

// Covers composite kinds as well as simple ones. A mark of an unlisted kind is still written, as
// mpv:UNKNOWN with its idRef.
int ForegroundReferenceKind(LONG markKind) {
  switch (markKind) {
    case Asset_Still: return kElementStillRef;
    case Asset_Audio: return kElementAudioRef;
    case Asset_Video: return kElementVideoRef;
    case Asset_Text: return kElementTextRef;
    case Asset_Document: return kElementDocumentRef;
    case Asset_ManifestList: return kElementManifestLinkRef;
    case Asset_StillWithAudio: return kElementStillWithAudioRef;
    case Asset_StillMultishotSequence: return kElementStillMultishotSequenceRef;
    case Asset_StillPanoramaSequence: return kElementStillPanoramaSequenceRef;
    default: return kElementUnknown;
  }
}

int TopLevelElementKind(LONG kind) {
  switch (kind) {
    case Asset_Still: return kElementStill;
    case Asset_Audio: return kElementAudio;
    case Asset_Video: return kElementVideo;
    case Asset_Text: return kElementText;
    case Asset_Document: return kElementDocument;
    case Asset_ManifestList: return kElementManifestLink;
    default: return kElementUnknown;
  }
}

// Background assets and composite members: stills and sounds only.
int StillOrAudioElementKind(LONG kind) {
  if (kind == Asset_Still) return kElementStill;
  if (kind == Asset_Audio) return kElementAudio;
  return kElementUnknown;
}

std::vector<SLastURL> LastURLs(const std::vector<SLocation>& locations) {
  std::vector<SLastURL> entries;
  entries.reserve(locations.size());
  for (const SLocation& location : locations) {
    SLastURL entry;
    entry.url = location.fileName;
    // A code outside the name table gives null; the optional then stays empty and the writer
    // leaves the attribute out. Code 5 gives "Joliet".
    if (const char* name = FileSystemName(location.fileSystem)) entry.filesystem = name;
    entries.push_back(std::move(entry));
  }
  return entries;
}

SAssetSlot SimpleSlot(int elementKind, const SSimpleAsset& asset) {
  if (elementKind == kElementUnknown) return std::monostate{};
  SSimpleElement element;
  element.kind = elementKind;
  element.header.id = asset.id;
  element.lastURLs = LastURLs(asset.locations);
  return element;
}

SXmlNode TextNode(const char* name, const char* text) {
  SXmlNode node;
  node.name = name;
  node.text = text;
  return node;
}

SXmlNode MetadataBlock() {
  SXmlNode bag;
  bag.name = "ProfileBag";
  bag.children.push_back(TextNode("Profile", NamespaceAt(kNsMpvPresentation).uri));
  bag.children.push_back(TextNode("Profile", NamespaceAt(kNsMpvBasic).uri));
  SXmlNode properties;
  properties.name = "ManifestProperties";
  // ManifestProperties and the nodes below it have no namespaceUri, so the writer gives them no
  // prefix; this attribute is what puts them in the manifest namespace. Setting namespaceUri to
  // the same URI would bring out the file: prefix instead, since that URI is in the namespace
  // table.
  properties.attributes.push_back({"xmlns", NamespaceAt(kNsManifest).uri, ""});
  properties.children.push_back(std::move(bag));
  SXmlNode metadata;
  metadata.name = "Metadata";
  metadata.namespaceUri = NamespaceAt(kNsNmf).uri;
  metadata.children.push_back(std::move(properties));
  return metadata;
}

// Appends the slot of a background asset or member, and its thumbnail's.
void AddWithThumbnail(std::vector<SAssetSlot>& slots, const SSimpleAsset& asset) {
  SAssetSlot slot = SimpleSlot(StillOrAudioElementKind(asset.kind), asset);
  const bool hasThumbnail = !asset.thumbnail.id.empty();
  if (hasThumbnail) {
    // An asset of another kind has an empty slot and no element to hold the rendition, but its
    // thumbnail still gets a slot below.
    if (auto* element = std::get_if<SSimpleElement>(&slot)) {
      SRendition rendition;
      rendition.usage = "thumbnail";
      rendition.reference = MakeReference(kElementStillRef, asset.thumbnail.id);
      element->renditions.push_back(std::move(rendition));
    }
  }
  slots.push_back(std::move(slot));
  if (hasThumbnail) {
    SSimpleElement thumbnail;
    thumbnail.kind = kElementStill;
    thumbnail.header.id = asset.thumbnail.id;
    thumbnail.lastURLs = LastURLs(asset.thumbnail.locations);
    slots.push_back(std::move(thumbnail));
  }
}

SAssetSlot CompositeSlot(const SCompositeAsset& composite) {
  switch (composite.kind) {
    case Asset_StillWithAudio: {
      SStillWithAudioElement element;
      element.header.id = composite.id;
      for (std::size_t i = 0; i < composite.members.size(); ++i) {
        // Position decides the role, not the member's own kind: three members give one still
        // reference and two audio references. With no members `still` stays empty and the writer
        // skips it.
        if (i == 0) {
          element.still = MakeReference(kElementStillRef, composite.members[i].id);
        } else {
          element.audio.push_back(MakeReference(kElementAudioRef, composite.members[i].id));
        }
      }
      return element;
    }
    case Asset_StillMultishotSequence:
    case Asset_StillPanoramaSequence: {
      SStillSequenceElement element;
      element.kind = composite.kind == Asset_StillMultishotSequence ? kElementStillMultishotSequence
                                                                      : kElementStillPanoramaSequence;
      element.header.id = composite.id;
      for (const SSimpleAsset& member : composite.members) {
        element.references.push_back(MakeReference(kElementStillRef, member.id));
      }
      return element;
    }
    default:
      return std::monostate{};
  }
}

}  // namespace

SManifest BuildManifest(const CMpvAlbum& album) {
  SManifest manifest;
  manifest.metadata = MetadataBlock();

  SAlbumElement& element = manifest.albums.emplace_back();
  for (const SSimpleAsset& asset : album.Background()) {
    // For other kinds this default goes into the list as it is, keeping one entry per background
    // asset; the writer shows it as mpv:UNKNOWN without an idRef.
    SReference reference;
    if (asset.kind == Asset_Still || asset.kind == Asset_Audio) {
      reference = MakeReference(asset.kind == Asset_Still ? kElementStillRef : kElementAudioRef, asset.id);
    }
    element.background.references.push_back(std::move(reference));
  }
  element.foreground.references.reserve(album.Marks().size());
  for (const SMark& mark : album.Marks()) {
    element.foreground.references.push_back(MakeReference(ForegroundReferenceKind(mark.kind), mark.id));
  }

  std::vector<SAssetSlot>& slots = manifest.slots;
  // A count of zero or less reserves nothing; cast to size_t, a negative one would turn into a
  // huge size.
  slots.reserve(static_cast<std::size_t>(album.AssetSlots() > 0 ? album.AssetSlots() : 0));
  for (const SCompositeAsset& composite : album.Composites()) slots.push_back(CompositeSlot(composite));
  for (const SSimpleAsset& asset : album.Background()) AddWithThumbnail(slots, asset);
  for (const SSimpleAsset& asset : album.TopLevel()) slots.push_back(SimpleSlot(TopLevelElementKind(asset.kind), asset));
  for (const SCompositeAsset& composite : album.Composites()) {
    for (const SSimpleAsset& member : composite.members) AddWithThumbnail(slots, member);
  }
  // Slots reserved by top-level thumbnails stay empty.
  if (album.AssetSlots() > 0 && slots.size() < static_cast<std::size_t>(album.AssetSlots())) {
    // Only grows the list, with std::monostate slots: 3 slots built for a count of 5 gain two,
    // which the writer shows as bare comments numbered 4 and 5.
    slots.resize(static_cast<std::size_t>(album.AssetSlots()));
  }
  return manifest;
}

}  // namespace grenvik
