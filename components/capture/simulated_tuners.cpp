/*
 * Builds pattern test devices from the text of an environment variable. The text is split at ';'
 * into tuners, each into name, channel range and stations, and what does not parse is dropped
 * without a message while the rest goes on. RegisterSimulatedTuners then registers the names not
 * yet known, so it can be called again and again without replacing a device.
 */
#include "components/capture/simulated_tuners.h"

#include <charconv>
#include <cstdlib>

namespace {

// Gives one part more than there are separators: empty text yields one empty part, which the
// callers then refuse as malformed.
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// A whole decimal number, nothing else.
bool ParseNumber(std::string_view text, int* value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // The whole text must be used up, so "12a" fails. from_chars does take a minus sign for an int,
  // which is why the callers check the range as well.
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseStation(std::string_view text, int low, int high, TunerStation* station) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  if (!ParseNumber(text.substr(0, equals), &station->channel)) return false;
  if (station->channel < low || station->channel > high) return false;
  const std::string_view rest = text.substr(equals + 1);
  const std::size_t at = rest.find('@');
  station->name = std::string(rest.substr(0, at));
  station->vbiFile = at == std::string_view::npos ? std::string() : std::string(rest.substr(at + 1));
  return true;
}

}  // namespace

std::vector<SimulatedTuner> ParseSimulatedTuners(std::string_view text) {
  std::vector<SimulatedTuner> tuners;
  for (std::string_view entry : SplitOn(text, ';')) {
    // The name ends at the first colon, the range at the second; the
    // stations (which may name files with colons) are the rest.
    const std::size_t first = entry.find(':');
    // Covers an entry without a colon, the empty entry after a trailing ';' and an empty name.
    if (first == 0 || first == std::string_view::npos) continue;
    const std::size_t second = entry.find(':', first + 1);
    const std::string_view range =
        entry.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    const std::size_t dash = range.find('-');
    SimulatedTuner tuner;
    tuner.name = std::string(entry.substr(0, first));
    if (dash == std::string_view::npos || !ParseNumber(range.substr(0, dash), &tuner.options.channelLow) ||
        !ParseNumber(range.substr(dash + 1), &tuner.options.channelHigh) || tuner.options.channelLow < 0 ||
        tuner.options.channelLow > tuner.options.channelHigh) {
      continue;
    }
    if (second != std::string_view::npos) {
      for (std::string_view item : SplitOn(entry.substr(second + 1), ',')) {
        TunerStation station;
        if (!ParseStation(item, tuner.options.channelLow, tuner.options.channelHigh, &station)) continue;
        bool twice = false;
        // The first station given for a channel wins; later ones are dropped.
        for (const TunerStation& s : tuner.options.stations) twice = twice || s.channel == station.channel;
        if (!twice) tuner.options.stations.push_back(std::move(station));
      }
    }
    tuner.options.inputTypes = {1, 2};
    tuner.options.kind = kAvDeviceKindUsbOther;
    bool known = false;
    // Two entries of the same name keep the first, even if their ranges differ.
    for (const SimulatedTuner& t : tuners) known = known || t.name == tuner.name;
    if (!known) tuners.push_back(std::move(tuner));
  }
  return tuners;
}

void RegisterSimulatedTuners() {
  const char* text = std::getenv("CORVALA_EXTRA_TUNERS");
  if (text == nullptr || *text == '\0') return;
  for (const SimulatedTuner& tuner : ParseSimulatedTuners(text)) {
    if (!FindTestDevice(tuner.name, nullptr)) RegisterTestDevice(tuner.name, tuner.options);
  }
}
