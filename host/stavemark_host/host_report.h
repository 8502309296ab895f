#pragma once

#include "host/session/host_session.h"

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <vector>

// The table printed after a run: one row per track with its detected and chosen source, its
// whole-track loudness, its applied gain and its state.
std::string FormatBalanceTable(std::span<const InstanceReport> reports);

// One line for each track that could not be learned, saying why and what became of it.
std::vector<std::string> UnlearnedTrackNotices(std::span<const InstanceReport> reports);

// The --report document: {"instances":[{"file","name","status","state"}...]}.
nlohmann::json ReportDocument(std::span<const InstanceReport> reports);
