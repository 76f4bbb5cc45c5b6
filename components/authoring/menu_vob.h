#pragma once
// A menu page's VOB without outside tools: the page's MPEG-2 still (a
// program stream with a NAV pack) with a subpicture unit of the buttons'
// outlines put in after the NAV pack, and the PCI highlight information
// (buttons, neighbours, commands, colours) the NAV packs carry.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A button of a page: its area in the disc's rows (inclusive corners), its
// neighbours (1-based) and its command.
struct SMenuVobButton {
  int left = 0, top = 0, right = 0, bottom = 0;
  int up = 0, down = 0, leftNeighbour = 0, rightNeighbour = 0;
  std::array<std::uint8_t, 8> command{};
};

// The PCI highlight bytes from PCI offset 141 (general information, the
// colours of one button group, 36 buttons: 694 bytes): palette entry 0
// outlines the selected button, entry 1 the activated one; the start time
// is the NAV pack filler's.
std::vector<std::uint8_t> MenuHighlight(const std::vector<SMenuVobButton>& buttons);

// Writes `outPath`: the still at `stillPath` with the subpicture of the
// buttons' outlines (`thickness` pixels, shown only as highlights) after
// its first NAV pack, the later packs' clocks moved on by the packs put
// in. False with `error` set.
bool WriteMenuPageVob(const std::string& stillPath, const std::string& outPath,
                      const std::vector<SMenuVobButton>& buttons, int height, bool ntsc, std::string* error);

// The command bytes of the menus' buttons and chains.
std::array<std::uint8_t, 8> DvdLinkPgc(int pgc);           // LinkPGCN pgc
std::array<std::uint8_t, 8> DvdSetG1(int value);           // g1 = value
std::array<std::uint8_t, 8> DvdJumpTitle(int title);       // JumpTT title
std::array<std::uint8_t, 8> DvdJumpManagerMenu(int pgc);   // JumpSS VMGM PGC pgc
