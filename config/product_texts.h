#pragma once

#include <string_view>

// The product's legal notice line, shown in the editor's information.
inline constexpr std::string_view kCopyrightText =
    "Copyright (c) 2026 Brimel. All rights reserved.";

// The day the deliverable was built, in the compiler's form ("Dec 14 2026", a one-digit day
// after a space).
inline constexpr std::string_view kBuildDateText = __DATE__;
