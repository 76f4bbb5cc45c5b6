/*
 * Converts a program chain between its on-disc bytes and the fields of CPgc, and also emits chains
 * that no CPgc ever held. Parse copies the header, commands, program map and cell tables out of an
 * image; Write lays them out again in that order behind a 236-byte header, setting each table's
 * offset when the output reaches it. When a file is given, Write and the program totals ask it
 * which cells are dropped, and Write also has it translate the cell addresses. Build and
 * WriteJumpTitle are static and append straight to the output. Programs and cells are numbered
 * from 1 throughout.
 */
#include "dvdformat/ifo/pgc.h"

#include <algorithm>
#include <cstring>

#include "dvdformat/ifo/ifo_file.h"
#include "dvdformat/ifo/pgc_source.h"

namespace {

// Digits are not checked: 0x59 gives 59, but 0x0F gives 15.
int FromBcd(std::uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }
// Keeps the last two decimal digits only, so 123 becomes 0x23.
std::uint8_t ToBcd(std::uint64_t v) { return static_cast<std::uint8_t>((((v / 10) % 10) << 4) | (v % 10)); }

// Writes milliseconds as BCD hours, minutes, seconds and frames with the
// given rate bits (11 = 30 frames/s, else 25).
void PutBcdTime(std::uint8_t* t, std::uint64_t ms, std::uint8_t rateBits) {
  const int fps = rateBits == 3 ? 30 : 25;
  t[0] = ToBcd(ms / 3600000);
  t[1] = ToBcd((ms / 60000) % 60);
  t[2] = ToBcd((ms / 1000) % 60);
  // The frame number stays below 30, so its BCD form is at most 0x29 and leaves the top two bits
  // free for the rate.
  t[3] = static_cast<std::uint8_t>((rateBits << 6) | ToBcd((ms % 1000) * fps / 1000));
}

// A cleared command still takes up its 8 bytes, so the counts and the end address that Write has
// already stored stay correct.
void AppendCommands(IfoBytes& out, const std::vector<IfoCommand>& commands, bool clear) {
  for (const IfoCommand& c : commands) {
    if (clear) IfoGrow(out, 8);
    else IfoAppend(out, c.data(), 8);
  }
}

}  // namespace

// For example 00 01 02 D5 has rate bits 3 and frame 15: 62 seconds plus 15 * 1000 / 30 gives 62500
// ms.
std::uint64_t IfoBcdTimeToMs(const std::uint8_t* t) {
  const int fps = (t[3] >> 6) == 3 ? 30 : 25;
  const std::uint64_t seconds = (std::uint64_t{static_cast<unsigned>(FromBcd(t[0]))} * 60 + FromBcd(t[1])) * 60 + FromBcd(t[2]);
  return seconds * 1000 + static_cast<std::uint64_t>(FromBcd(t[3] & 0x3F)) * 1000 / fps;
}

// Also resets the dropped flags and the memory of a command table, not just the parsed tables.
void CPgc::Init() { *this = CPgc(); }

// Everything is read into a local chain that replaces this one only at the end, which is how a
// failure leaves the object as it was. A success therefore also clears the dropped flags set
// earlier.
bool CPgc::Parse(IfoSpan pgc) {
  if (!pgc.Has(0, kHeaderSize)) return false;
  CPgc parsed;
  std::memcpy(parsed.header_.data(), pgc.data, kHeaderSize);
  // The four offsets count from the start of the chain, and 0 stands for an absent table.
  const std::uint16_t commandOffset = IfoGet16(pgc.data + 0xE4);
  const std::uint16_t programOffset = IfoGet16(pgc.data + 0xE6);
  const std::uint16_t playbackOffset = IfoGet16(pgc.data + 0xE8);
  const std::uint16_t positionOffset = IfoGet16(pgc.data + 0xEA);
  if (commandOffset != 0) {
    if (!pgc.Has(commandOffset, 8)) return false;
    const std::uint8_t* t = pgc.data + commandOffset;
    const std::size_t counts[3] = {IfoGet16(t), IfoGet16(t + 2), IfoGet16(t + 4)};
    const std::size_t total = counts[0] + counts[1] + counts[2];
    // The size comes from the three counts alone; the end address stored at offset 6 is not
    // consulted. 128 commands need 8 + 1024 bytes.
    if (total > kMaxCommands || !pgc.Has(commandOffset, 8 + 8 * total)) return false;
    const std::uint8_t* c = t + 8;
    for (int list = 0; list < 3; ++list) {
      // The three lists lie back to back, so c runs on from one to the next without being reset.
      std::vector<IfoCommand>& to = list == 0 ? parsed.pre_ : list == 1 ? parsed.post_ : parsed.cell_;
      for (std::size_t i = 0; i < counts[list]; ++i, c += 8) {
        IfoCommand command;
        std::memcpy(command.data(), c, 8);
        to.push_back(command);
      }
    }
    // Remembered so that Write gives back a table even when all three counts were 0.
    parsed.hadCommandTable_ = true;
  }
  const std::size_t programs = pgc.data[2];
  const std::size_t cells = pgc.data[3];
  if (programs > 0) {
    if (programOffset == 0 || !pgc.Has(programOffset, programs)) return false;
    parsed.programMap_.assign(pgc.data + programOffset, pgc.data + programOffset + programs);
  }
  if (cells > 0) {
    // Both cell tables must be there, because the getters check a cell number against playback_
    // and then index position_ with it.
    if (playbackOffset == 0 || positionOffset == 0 || !pgc.Has(playbackOffset, 24 * cells) ||
        !pgc.Has(positionOffset, 4 * cells)) {
      return false;
    }
    parsed.playback_.resize(cells);
    parsed.position_.resize(cells);
    for (std::size_t i = 0; i < cells; ++i) {
      std::memcpy(parsed.playback_[i].data(), pgc.data + playbackOffset + 24 * i, 24);
      std::memcpy(parsed.position_[i].data(), pgc.data + positionOffset + 4 * i, 4);
    }
  }
  *this = std::move(parsed);
  return true;
}

std::size_t CPgc::Write(IfoBytes& out, CIfoFile* file, bool menu) const {
  const std::size_t start = IfoGrow(out, kHeaderSize);
  // The address is worked out afresh on each call, since growing the output can move its storage
  // and would leave a kept pointer dangling.
  auto at = [&](std::size_t offset) { return out.data() + start + offset; };
  std::memcpy(at(0), header_.data(), kHeaderSize);
  for (int s = 0; s < 8; ++s) {
    // Clears the top bit and the low three bits of the first control byte, so 0xC1 becomes 0x40;
    // the second byte stays.
    if (audioDropped_[s]) *at(12 + 2 * s) &= 0x78;
  }
  for (int s = 0; s < 32; ++s) {
    // The first byte loses its top bit and low five bits, the other three bytes only their low
    // five.
    if (!subpictureDropped_[s]) continue;
    *at(28 + 4 * s) &= 0x60;
    for (int k = 1; k < 4; ++k) *at(28 + 4 * s + k) &= 0xE0;
  }
  // Each of these two writes clears a pair of 16-bit offsets. A table that is not written below
  // then keeps offset 0, which Parse reads as absent.
  IfoPut32(at(0xE4), 0);
  IfoPut32(at(0xE8), 0);

  const int cells = GetCellCount();
  // Answers false for cell 0, so the loop below may ask about the cell before the first one.
  auto dropped = [&](int cell) {
    return file != nullptr && cell >= 1 && cell <= cells &&
           file->IsCellDropped(menu, GetCellVobId(cell), GetCellId(cell));
  };

  // Commands, with a link past leading dropped cells.
  std::vector<IfoCommand> pre = pre_;
  if (file != nullptr && cells > 0) {
    int leading = 0;
    while (leading < cells && dropped(leading + 1)) ++leading;
    // The link goes behind the chain's own pre-commands, which still run first. With every cell
    // dropped it is LinkTailPGC; with cells 1 and 2 of 5 dropped, leading is 2 and the LinkCN
    // command names cell 3.
    if (leading == cells) pre.push_back({0x20, 0x01, 0, 0, 0, 0, 0, 0x0D});
    else if (leading >= 1) pre.push_back({0x20, 0x07, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(leading + 1)});
  }
  const std::size_t total = pre.size() + post_.size() + cell_.size();
  if (total > 0 || hadCommandTable_) {
    const std::size_t offset = out.size() - start;
    IfoPut16(at(0xE4), static_cast<std::uint32_t>(offset));
    const std::size_t t = IfoGrow(out, 8);
    IfoPut16(out.data() + t, static_cast<std::uint32_t>(pre.size()));
    IfoPut16(out.data() + t + 2, static_cast<std::uint32_t>(post_.size()));
    IfoPut16(out.data() + t + 4, static_cast<std::uint32_t>(cell_.size()));
    // The end address is that of the table's last byte: 3 commands make 32 bytes, so 31 is stored.
    IfoPut16(out.data() + t + 6, static_cast<std::uint32_t>(8 * total + 7));
    const bool clear = file != nullptr && file->ClearsCommands();
    AppendCommands(out, pre, clear);
    AppendCommands(out, post_, clear);
    AppendCommands(out, cell_, clear);
  }
  if (!programMap_.empty()) {
    IfoPut16(at(0xE6), static_cast<std::uint32_t>(out.size() - start));
    IfoAppend(out, programMap_.data(), programMap_.size());
    // An odd program count gets one pad byte, which keeps the cell tables at even offsets.
    if (programMap_.size() & 1) IfoGrow(out, 1);
  }
  if (cells > 0) {
    IfoPut16(at(0xE8), static_cast<std::uint32_t>(out.size() - start));
    std::uint64_t sumMs = 0;
    for (int c = 1; c <= cells; ++c) {
      // A copy is changed, so the source entry survives and the chain can be written again.
      std::array<std::uint8_t, 24> e = playback_[c - 1];
      const bool d = dropped(c);
      const bool p = dropped(c - 1);
      if (d) {
        // With the next line this leaves only bit 1, the flag Build sets for an STC discontinuity.
        // As the block type is gone too, the placeholder always counts in the time sum below.
        e[0] &= 0x0F;
        e[0] &= static_cast<std::uint8_t>(~0x0D);  // seamless, interleaved, seamless angle
        e[1] = static_cast<std::uint8_t>((e[1] & 0x80) | 0x20);
        e[2] = 0;
        e[4] = e[5] = e[6] = 0;
        // One frame of playing time, with the rate bits of the source kept.
        e[7] = static_cast<std::uint8_t>((e[7] & 0xC0) | 0x01);
      } else if (p) {
        // The cell after a placeholder cannot join on seamlessly, as the material it followed in
        // the source is no longer there.
        e[0] &= static_cast<std::uint8_t>(~0x08);
      }
      if (file != nullptr) {
        const std::uint16_t vob = GetCellVobId(c);
        const std::uint8_t id = GetCellId(c);
        const std::uint32_t s[4] = {IfoGet32(e.data() + 8), IfoGet32(e.data() + 12), IfoGet32(e.data() + 16),
                                    IfoGet32(e.data() + 20)};
        // The lookups take the source VOB id, cell id and sector. The ids themselves are written
        // back unchanged in the position table.
        IfoPut32(e.data() + 8, file->MapCellFirstSector(menu, vob, id, s[0]));
        IfoPut32(e.data() + 12, file->MapCellFirstIlvuEnd(menu, vob, id, s[1]));
        IfoPut32(e.data() + 16, file->MapCellLastVobuStart(menu, vob, id, s[2]));
        IfoPut32(e.data() + 20, file->MapCellLastSector(menu, vob, id, s[3]));
      }
      const int blockMode = e[0] >> 6;
      const int blockType = (e[0] >> 4) & 3;
      // Of an angle block (type 1) only the first cell (mode 1) counts, because one angle plays at
      // a time: three angles of 10 s add 10 s.
      if (blockType != 1 || blockMode == 1) sumMs += IfoBcdTimeToMs(e.data() + 4);
      IfoAppend(out, e.data(), 24);
    }
    IfoPut16(at(0xEA), static_cast<std::uint32_t>(out.size() - start));
    for (const auto& position : position_) IfoAppend(out, position.data(), 4);
    // The header time can only be set now that the changed cells are summed. A chain without cells
    // keeps the time it was parsed with.
    PutBcdTime(at(4), sumMs, static_cast<std::uint8_t>(playback_[0][7] >> 6));
  }
  return out.size() - start;
}

// The 252 bytes are the 236-byte header, an 8-byte command table head at 0xEC and one command at
// 0xF4. The end address 0x000F is 8 * 1 + 7, and the title has to fit one byte.
std::size_t CPgc::WriteJumpTitle(IfoBytes& out, int title) {
  const std::size_t start = IfoGrow(out, 252);
  std::uint8_t* p = out.data() + start;
  p[7] = 0xC0;
  IfoPut16(p + 0xE4, 0x00EC);
  IfoPut16(p + 0xEC, 1);
  IfoPut16(p + 0xF2, 0x000F);
  const std::uint8_t jump[8] = {0x30, 0x02, 0, 0, 0, static_cast<std::uint8_t>(title), 0, 0};
  std::memcpy(p + 0xF4, jump, 8);
  return 252;
}

namespace {

// The time of a built chain or cell: 0xFFFFFFFF gives `frames12` x 12
// frames; else seconds, or 90 kHz ticks when the source says so.
void PutBuiltTime(std::uint8_t* t, std::uint32_t time, bool in90k, int tv, int twelveFrameUnits) {
  const int fps = tv == 0 ? 30 : 25;
  const std::uint8_t rate = tv == 0 ? 0xC0 : 0x40;
  std::uint64_t seconds = 0;
  std::uint64_t frames = 0;
  if (time == 0xFFFFFFFFu) {
    // Three units at 30 frames/s are 36 frames, stored as 1 second and 6 frames.
    seconds = 12ull * twelveFrameUnits / fps;
    frames = 12ull * twelveFrameUnits % fps;
  } else if (in90k) {
    seconds = time / 90000;
    // A frame lasts 3003 ticks at 29.97 frames/s and 3600 at 25. For example 135000 ticks at 25
    // frames/s give 1 second and 12 frames.
    frames = (time % 90000) / (tv == 0 ? 3003 : 3600);
  } else {
    seconds = time;
  }
  t[0] = ToBcd(seconds / 3600);
  t[1] = ToBcd((seconds / 60) % 60);
  t[2] = ToBcd(seconds % 60);
  t[3] = static_cast<std::uint8_t>(rate | ToBcd(frames));
}

}  // namespace

// Uses the same table order and offsets as Write, but takes every value from the source and holds
// nothing itself.
std::size_t CPgc::Build(IfoBytes& out, CPgcSource& source, bool menu, int b) {
  const std::size_t start = IfoGrow(out, kHeaderSize);
  // The header keeps each of these counts in one byte, hence the limit of 255.
  const int programs = std::clamp(source.GetProgramCount(b), 0, 255);
  const int cells = std::clamp(source.GetCellCount(b), 0, 255);
  const int tv = source.GetTvSystem();
  const bool in90k = source.TimesIn90kHz();
  {
    // This pointer lives only in this block, before the output grows again and may move.
    std::uint8_t* h = out.data() + start;
    h[2] = static_cast<std::uint8_t>(programs);
    h[3] = static_cast<std::uint8_t>(cells);
    PutBuiltTime(h + 4, source.GetPlaybackTime(b), in90k, tv, programs);
    const std::uint32_t uops = source.GetUserOperations(b);
    // User operations are stored low byte first: 0x01020304 becomes 04 03 02 01.
    h[8] = static_cast<std::uint8_t>(uops);
    h[9] = static_cast<std::uint8_t>(uops >> 8);
    h[10] = static_cast<std::uint8_t>(uops >> 16);
    h[11] = static_cast<std::uint8_t>(uops >> 24);
    source.FillAudioControl(b, h + 12);
    source.FillSubpictureControl(b, h + 28);
    // A chain without cells takes the colours of chain 0.
    source.FillColourTable(cells > 0 ? b : 0, h + 164);
  }
  // Each list gets its own area of 128 commands, at byte 0, 1024 and 2048, so that none can run
  // into the next. The clamped counts keep the copies below inside those areas.
  std::vector<std::uint8_t> commands(8 * kMaxCommands * 3, 0);
  const int pre = std::clamp(source.FillPreCommands(b, commands.data()), 0, static_cast<int>(kMaxCommands));
  const int post = std::clamp(source.FillPostCommands(b, commands.data() + 8 * kMaxCommands), 0, static_cast<int>(kMaxCommands));
  const int cellCommands =
      std::clamp(source.FillCellCommands(b, commands.data() + 16 * kMaxCommands), 0, static_cast<int>(kMaxCommands));
  const int total = pre + post + cellCommands;
  if (total > 0) {
    IfoPut16(out.data() + start + 0xE4, static_cast<std::uint32_t>(out.size() - start));
    const std::size_t t = IfoGrow(out, 8);
    IfoPut16(out.data() + t, static_cast<std::uint32_t>(pre));
    IfoPut16(out.data() + t + 2, static_cast<std::uint32_t>(post));
    IfoPut16(out.data() + t + 4, static_cast<std::uint32_t>(cellCommands));
    IfoPut16(out.data() + t + 6, static_cast<std::uint32_t>(8 * total + 7));
    IfoAppend(out, commands.data(), 8 * static_cast<std::size_t>(pre));
    IfoAppend(out, commands.data() + 8 * kMaxCommands, 8 * static_cast<std::size_t>(post));
    IfoAppend(out, commands.data() + 16 * kMaxCommands, 8 * static_cast<std::size_t>(cellCommands));
  }
  if (programs > 0) {
    IfoPut16(out.data() + start + 0xE6, static_cast<std::uint32_t>(out.size() - start));
    for (int p = 1; p <= programs; ++p) out.push_back(static_cast<std::uint8_t>(source.GetProgramEntryCell(b, p)));
    if (programs & 1) out.push_back(0);
  }
  if (cells > 0) {
    IfoPut16(out.data() + start + 0xE8, static_cast<std::uint32_t>(out.size() - start));
    for (int c = 1; c <= cells; ++c) {
      const std::size_t e = IfoGrow(out, 24);
      std::uint8_t* p = out.data() + e;
      p[0] = static_cast<std::uint8_t>((source.IsSeamless(b, c) ? 0x08 : 0) | (source.HasStcDiscontinuity(b, c) ? 0x02 : 0));
      p[1] = menu ? 0x20 : 0;
      // Still time 255 holds a menu cell until the viewer acts; other cells run on without a
      // still.
      p[2] = menu ? 255 : 0;
      PutBuiltTime(p + 4, source.GetCellPlaybackTime(b, c), in90k, tv, 1);
      IfoPut32(p + 8, source.GetCellFirstSector(b, c));
      IfoPut32(p + 16, source.GetCellLastVobuStart(b, c));
      IfoPut32(p + 20, source.GetCellLastSector(b, c));
    }
    IfoPut16(out.data() + start + 0xEA, static_cast<std::uint32_t>(out.size() - start));
    for (int c = 1; c <= cells; ++c) {
      const std::size_t e = IfoGrow(out, 4);
      IfoPut16(out.data() + e, static_cast<std::uint32_t>(source.GetCellVobId(b, c)));
      // The cell id sits in the last byte of the entry, where GetCellId looks for it.
      out[e + 3] = static_cast<std::uint8_t>(source.GetCellId(b, c));
    }
  }
  return out.size() - start;
}

// The 0 for an unknown program ends the loops of the two program totals before their first step.
int CPgc::GetProgramEntryCell(int program) const {
  return program >= 1 && program <= GetProgramCount() ? programMap_[program - 1] : 0;
}

int CPgc::GetProgramLastCell(int program) const {
  if (program < 1 || program > GetProgramCount()) return 0;
  if (program == GetProgramCount()) return GetCellCount();
  // The map counts from 0, so this index is the next program's entry. With entries 1 and 4 and 6
  // cells, program 1 ends at cell 3 and program 2 at cell 6.
  return programMap_[program] - 1;
}

std::uint16_t CPgc::GetCellVobId(int cell) const {
  return cell >= 1 && cell <= GetCellCount() ? IfoGet16(position_[cell - 1].data()) : 0;
}
std::uint8_t CPgc::GetCellId(int cell) const {
  return cell >= 1 && cell <= GetCellCount() ? position_[cell - 1][3] : 0;
}
std::uint32_t CPgc::GetCellFirstSector(int cell) const {
  return cell >= 1 && cell <= GetCellCount() ? IfoGet32(playback_[cell - 1].data() + 8) : 0;
}
std::uint32_t CPgc::GetCellLastSector(int cell) const {
  return cell >= 1 && cell <= GetCellCount() ? IfoGet32(playback_[cell - 1].data() + 20) : 0;
}

std::uint64_t CPgc::GetProgramDuration(int program, CIfoFile* file, bool menu) const {
  const int first = GetProgramEntryCell(program);
  // The limit keeps a program map that points past the last cell from reading beyond playback_.
  const int last = std::min(GetProgramLastCell(program), GetCellCount());
  std::uint64_t ms = 0;
  for (int c = first; c >= 1 && c <= last; ++c) {
    const std::uint8_t* e = playback_[c - 1].data();
    // A dropped cell lasts one frame, like the placeholder Write makes of it: 33 ms at rate 3,
    // else 40 ms.
    if (file != nullptr && file->IsCellDropped(menu, GetCellVobId(c), GetCellId(c))) ms += (e[7] >> 6) == 3 ? 33 : 40;
    else ms += IfoBcdTimeToMs(e + 4);
  }
  return ms;
}

std::uint32_t CPgc::GetProgramSectorCount(int program, CIfoFile* file, bool menu) const {
  const int first = GetProgramEntryCell(program);
  const int last = std::min(GetProgramLastCell(program), GetCellCount());
  std::uint32_t sectors = 0;
  for (int c = first; c >= 1 && c <= last; ++c) {
    // A dropped cell counts as a flat 10 sectors whatever its source size. For others the last
    // sector is inclusive, so 100 to 149 makes 50.
    if (file != nullptr && file->IsCellDropped(menu, GetCellVobId(c), GetCellId(c))) sectors += 10;
    else sectors += GetCellLastSector(c) - GetCellFirstSector(c) + 1;
  }
  return sectors;
}
