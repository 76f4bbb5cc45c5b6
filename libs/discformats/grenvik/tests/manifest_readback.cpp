/*
 * Parses manifest bytes with pugixml and flattens the tree into plain records, so a test can
 * compare the content value by value. ReadManifest returns early when the bytes do not parse or
 * the root has another name; after an undeclared prefix it still fills the records and only leaves
 * wellFormed false. The prefix check is done by hand because pugixml treats a qualified name as
 * plain text and resolves no namespaces, which is also why the lookups spell the prefixes out.
 */
#include "libs/discformats/grenvik/tests/manifest_readback.h"

#include <pugixml.hpp>

#include <set>

namespace grenvik::testing {

namespace {

std::string PrefixOf(const char* qualified) {
  const std::string name(qualified);
  const auto colon = name.find(':');
  return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

// The first prefix used in the tree (elements and attributes) that no
// xmlns:prefix on the root declares; empty when all are declared.
std::string UndeclaredPrefix(const pugi::xml_node& root) {
  // The xml prefix is bound by the namespace standard itself and needs no declaration.
  std::set<std::string> declared{"xml"};
  for (const pugi::xml_attribute& attribute : root.attributes()) {
    const std::string name = attribute.name();
    // rfind with position 0 matches only at the start: "xmlns:mpv" adds "mpv", while a plain
    // "xmlns" adds nothing.
    if (name.rfind("xmlns:", 0) == 0) declared.insert(name.substr(6));
  }
  std::string missing;
  struct SWalker : pugi::xml_tree_walker {
    std::set<std::string>* declared;
    std::string* missing;
    bool Check(const char* qualified) {
      const std::string prefix = PrefixOf(qualified);
      if (prefix.empty() || prefix == "xmlns" || declared->count(prefix)) return true;
      *missing = prefix;
      // False ends the traversal, so the first missing prefix is the one reported.
      return false;
    }
    bool for_each(pugi::xml_node& node) override {
      if (node.type() != pugi::node_element) return true;
      if (!Check(node.name())) return false;
      for (const pugi::xml_attribute& attribute : node.attributes()) {
        if (!Check(attribute.name())) return false;
      }
      return true;
    }
  } walker;
  walker.declared = &declared;
  walker.missing = &missing;
  // traverse visits only the nodes below its start, so the root's own name is checked separately.
  if (!walker.Check(root.name())) return missing;
  pugi::xml_node copy = root;
  copy.traverse(walker);
  return missing;
}

std::vector<SReadReference> ReferencesOf(const pugi::xml_node& list) {
  std::vector<SReadReference> references;
  for (const pugi::xml_node& child : list.children()) {
    if (child.type() != pugi::node_element) continue;
    references.push_back({child.name(), child.attribute("mpv:idRef").value()});
  }
  return references;
}

}  // namespace

SReadManifest ReadManifest(std::string_view bytes) {
  SReadManifest read;
  pugi::xml_document document;
  // parse_default drops comments; without parse_comments the assetComments count would stay at
  // zero.
  const pugi::xml_parse_result parsed =
      document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_comments);
  if (!parsed) {
    read.error = parsed.description();
    return read;
  }
  const pugi::xml_node root = document.child("file:Manifest");
  if (!root) {
    read.error = "no file:Manifest root";
    return read;
  }
  read.error = UndeclaredPrefix(root);
  read.wellFormed = read.error.empty();

  // A missing element gives a null node whose lookups are empty too, so an absent album leaves
  // both lists empty.
  const pugi::xml_node album = root.child("mpvp:Album");
  read.foreground = ReferencesOf(album.child("mpvp:Foreground"));
  read.background = ReferencesOf(album.child("mpvp:Background"));

  for (const pugi::xml_node& node : root.child("mpv:AssetList").children()) {
    if (node.type() == pugi::node_comment) {
      ++read.assetComments;
      continue;
    }
    if (node.type() != pugi::node_element) continue;
    SReadAsset asset;
    asset.element = node.name();
    asset.id = node.attribute("mpv:id").value();
    for (const pugi::xml_node& child : node.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string name = child.name();
      if (name == "mpv:LastURL") {
        asset.locations.push_back({child.attribute("mpv:filesystem").value(), child.text().get()});
      } else if (name == "mpv:Rendition") {
        // The rendition itself is not recorded; its child references join the asset's own list in
        // document order.
        for (const SReadReference& reference : ReferencesOf(child)) asset.references.push_back(reference);
      } else {
        asset.references.push_back({name, child.attribute("mpv:idRef").value()});
      }
    }
    read.assets.push_back(std::move(asset));
  }
  return read;
}

}  // namespace grenvik::testing
