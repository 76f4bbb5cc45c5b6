#pragma once
// The countries the channel tables are keyed by: 210 records of 72 bytes
// (GEOID, country code as tuners use it, analog TV standard flag,
// three-letter code, English name), in their fixed order.

#include <cstddef>
#include <cstdint>

struct SCountryRecord {
  std::int32_t geoId;
  std::int32_t code;
  std::uint32_t analogStandard;
  char letters[4];
  char name[56];
};
static_assert(sizeof(SCountryRecord) == 72);

constexpr std::size_t kCountryCount = 210;

// Position (0-209) of the first record with `code`; -1 when none.
int FindCountry(std::int32_t code);
// The record at `position`; null outside 0-209.
const SCountryRecord* CountryAt(int position);
// Copies the name (56 bytes) into `buffer`; null and nothing copied for a
// null buffer or a position outside the table.
const char* CountryNameAt(int position, char* buffer);
// The name for a country code into `buffer`; null when the code is unknown.
const char* CountryNameOf(std::int32_t code, char* buffer);
