// SPDX-License-Identifier: MIT
#pragma once

#include "masking/named.h"

namespace keyblot::cli {

using masking::choices;
using masking::Named;
using masking::nameOf;
using masking::valueOf;

} // namespace keyblot::cli
