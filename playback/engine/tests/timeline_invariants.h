#pragma once
// The timeline's layout rules, checked on a whole engine: an empty text
// when they all hold, else what broke.

#include <string>

class CTimelineEngine;

std::string CheckTimelineInvariants(CTimelineEngine& engine);
