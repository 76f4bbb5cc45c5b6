// Render of a large MPV album: 10,000 simple stills, each reachable under
// UDF, ISO 9660 and Joliet, and 500 still-with-audio composites of a still
// and a sound, written by the writer object (build, serialise, one write)
// against pugixml building the same element tree (same names, attributes,
// texts and asset comments) and saving it indented, in the same run.
// Prints the median of 7 runs each as ours / theirs.

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "idl/grenvik.h"
#include "libs/discformats/grenvik/grenvik_impl.h"
#include "libs/discformats/grenvik/manifest_builder.h"
#include "libs/discformats/grenvik/manifest_elements.h"
#include "libs/discformats/grenvik/mpv_album.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

// Builds one album twice, through the writer's COM interface and directly in a CMpvAlbum, then
// times how long each side takes to turn it into a file. Filling happens once, before the clock
// starts. Each timed run then covers Render on one side, and BuildManifest followed by
// SaveWithPugixml on the other. The two outputs stay comparable only while the calls in Fill match
// the ones main makes on the album, so a change to either must be made in both.
constexpr int kStills = 10000;
constexpr int kComposites = 500;

// Starting at 10000 keeps the number at five digits for the whole range, from IMG_10000 for 0 to
// IMG_19999 for 9999, so every still name has the same length.
std::string StillName(int i) { return "DCIM/100MEDIA/IMG_" + std::to_string(10000 + i) + ".JPG"; }

// Stops at the first call that does not return S_OK, since ok is part of both loop conditions, and
// returns false for the whole fill.
bool Fill(IGrenvikImpl* writer) {
  bool ok = writer->Init() == S_OK && writer->NewAlbum() == S_OK;
  for (int i = 0; i < kStills && ok; ++i) {
    const CComBSTR name(StillName(i));
    // SetLastURL is given no asset, so the two extra locations have to follow directly after the
    // AddSimpleAsset they belong to.
    ok = writer->AddSimpleAsset(Asset_Still, MPVFS_UDF, name) == S_OK &&
         writer->SetLastURL(MPVFS_ISO9660_1, name) == S_OK && writer->SetLastURL(MPVFS_Joliet, name) == S_OK;
  }
  // The still and the sound become parts of one composite because they are added between the
  // prepare and end calls.
  for (int i = 0; i < kComposites && ok; ++i) {
    ok = writer->PrepareCompositeAsset(Asset_StillWithAudio) == S_OK &&
         writer->AddSimpleAsset(Asset_Still, MPVFS_UDF, CComBSTR("SWA/S" + std::to_string(i) + ".JPG")) == S_OK &&
         writer->AddSimpleAsset(Asset_Audio, MPVFS_UDF, CComBSTR("SWA/S" + std::to_string(i) + ".MP3")) == S_OK &&
         writer->EndCompositeAssset() == S_OK;
  }
  return ok;
}

// A reference without an idRef still gets its element, just without the attribute.
void AddReferences(pugi::xml_node parent, const std::vector<grenvik::SReference>& references) {
  for (const grenvik::SReference& reference : references) {
    pugi::xml_node node = parent.append_child((std::string("mpv:") + grenvik::ElementName(reference.kind)).c_str());
    if (reference.idRef) node.append_attribute("mpv:idRef") = reference.idRef->c_str();
  }
}

// The same tree as the writer's, made and saved by pugixml.
bool SaveWithPugixml(const grenvik::SManifest& manifest, const std::string& path) {
  using namespace grenvik;
  pugi::xml_document document;
  pugi::xml_node declaration = document.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  pugi::xml_node root = document.append_child("file:Manifest");
  for (int i = 0; i < kNamespaceCount; ++i) {
    root.append_attribute((std::string("xmlns:") + NamespaceAt(i).prefix).c_str()) = NamespaceAt(i).uri;
  }
  pugi::xml_node metadata = root.append_child("nmf:Metadata");
  pugi::xml_node properties = metadata.append_child("ManifestProperties");
  // ManifestProperties, ProfileBag and Profile carry no prefix, so this default namespace is what
  // places them in the manifest namespace.
  properties.append_attribute("xmlns") = NamespaceAt(kNsManifest).uri;
  pugi::xml_node bag = properties.append_child("ProfileBag");
  bag.append_child("Profile").text() = NamespaceAt(kNsMpvPresentation).uri;
  bag.append_child("Profile").text() = NamespaceAt(kNsMpvBasic).uri;
  for (const SAlbumElement& album : manifest.albums) {
    pugi::xml_node node = root.append_child("mpvp:Album");
    AddReferences(node.append_child("mpvp:Foreground"), album.foreground.references);
    AddReferences(node.append_child("mpvp:Background"), album.background.references);
  }
  pugi::xml_node list = root.append_child("mpv:AssetList");
  // One count runs over simple assets and composites alike and is raised before use, so the
  // comments go from 1 to 10500 for this album.
  std::size_t number = 0;
  for (const SAssetSlot& slot : manifest.slots) {
    list.append_child(pugi::node_comment).set_value((" asset " + std::to_string(++number) + " ").c_str());
    if (const auto* simple = std::get_if<SSimpleElement>(&slot)) {
      pugi::xml_node node = list.append_child((std::string("mpv:") + ElementName(simple->kind)).c_str());
      node.append_attribute("mpv:id") = simple->header.id->c_str();
      for (const SLastURL& url : simple->lastURLs) {
        pugi::xml_node entry = node.append_child("mpv:LastURL");
        // The attribute is left out, not written empty, when a location names no file system.
        if (url.filesystem) entry.append_attribute("mpv:filesystem") = url.filesystem->c_str();
        entry.text() = url.url.c_str();
      }
    } else if (const auto* still = std::get_if<SStillWithAudioElement>(&slot)) {
      pugi::xml_node node = list.append_child("mpv:StillWithAudio");
      node.append_attribute("mpv:id") = still->header.id->c_str();
      // The single optional still is wrapped in a one-element list to reuse AddReferences, and is
      // written before the sounds.
      if (still->still) AddReferences(node, {*still->still});
      AddReferences(node, still->audio);
    }
  }
  root.append_child("mpvb:MarkedAssets");
  // The result of the save is what main's timed lambda returns, so a failed write marks the
  // pugixml side as failed.
  return document.save_file(path.c_str(), "    ", pugi::format_indent, pugi::encoding_utf8);
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvala-mpv-manifest-bench";
  std::filesystem::create_directories(dir);
  const std::string oursPath = (dir / "ours.pvm").string();
  const std::string theirsPath = (dir / "theirs.pvm").string();

  CComPtr<IGrenvikImpl> writer;
  // The chain short-circuits: Fill runs only on a created writer, and the target is set only after
  // a complete fill.
  if (grenvik::CGrenvikImpl::Create(nullptr, IID_IGrenvikImpl, reinterpret_cast<void**>(&writer)) != S_OK ||
      !Fill(writer) || writer->SetTargetFile(CComBSTR(oursPath)) != S_OK) {
    std::printf("could not build the album\n");
    return 1;
  }
  // pugixml gets the tree our builder makes from an album built the same way.
  grenvik::CMpvAlbum album;
  // Mirrors Fill call for call, with plain strings in place of BSTRs.
  for (int i = 0; i < kStills; ++i) {
    album.AddSimpleAsset(Asset_Still, MPVFS_UDF, StillName(i));
    album.SetLastURL(MPVFS_ISO9660_1, StillName(i));
    album.SetLastURL(MPVFS_Joliet, StillName(i));
  }
  for (int i = 0; i < kComposites; ++i) {
    album.PrepareCompositeAsset(Asset_StillWithAudio);
    album.AddSimpleAsset(Asset_Still, MPVFS_UDF, "SWA/S" + std::to_string(i) + ".JPG");
    album.AddSimpleAsset(Asset_Audio, MPVFS_UDF, "SWA/S" + std::to_string(i) + ".MP3");
    album.EndCompositeAsset();
  }

  std::vector<double> ours, theirs;
  bool oursOk = true, theirsOk = true;
  // Both sides run once in each pass, so a change in machine load tends to touch both. With seven
  // runs the median is the fourth fastest, which a single slow run barely moves.
  for (int run = 0; run < 7; ++run) {
    bool ok = false;
    ours.push_back(corvala::bench::Seconds([&] { return writer->Render() == S_OK; }, &ok));
    // Failure sticks: one bad run marks the side as failed even if later runs succeed.
    oursOk = oursOk && ok;
    // BuildManifest sits inside the timed lambda so that this side also pays for making the
    // element tree in every run.
    theirs.push_back(corvala::bench::Seconds(
        [&] { return SaveWithPugixml(grenvik::BuildManifest(album), theirsPath); }, &ok));
    theirsOk = theirsOk && ok;
  }
  // The sizes are read from disk, so this has to come before the directory is removed. The casts
  // match the type that %ju expects.
  std::printf("MPV manifest, %d stills x 3 locations + %d composites (%ju / %ju bytes)\n", kStills, kComposites,
              static_cast<std::uintmax_t>(std::filesystem::file_size(oursPath)),
              static_cast<std::uintmax_t>(std::filesystem::file_size(theirsPath)));
  std::printf("Render %.1f ms / pugixml %.1f ms\n", corvala::bench::Median(ours) * 1000,
              corvala::bench::Median(theirs) * 1000);
  corvala::bench::ReportPair("Render / pugixml tree + indented save", 40, corvala::bench::Median(ours), oursOk,
                             corvala::bench::Median(theirs), theirsOk);
  std::filesystem::remove_all(dir);
  // The exit code reflects whether all runs succeeded, not which side was faster.
  return oursOk && theirsOk ? 0 : 1;
}
